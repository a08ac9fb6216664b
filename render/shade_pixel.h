#pragma once
// The colour of one pixel: the eye ray through it meets the pixel's
// triangle, the surface is evaluated there with its textures, and the
// terms ambient, hemisphere ambient, diffuse, specular, translucency,
// emitted light and the lights' luminance buffers are summed, fogged,
// passed through the output filter and packed into a pixel word. Also the
// background and foreground of the picture.
//
// Everything works on the caller's shading state: the scanline loop sets
// the pixel position (in pixels of the shaded image) and makes the
// pixel's triangle current (Shade_state_triangle_set); the result is the
// state's colour and pixel word. Colours are floats nominally in [0, 1];
// a pixel word holds red in the low byte, then green, blue and alpha.
#include <cstdint>

struct ShadeLight;
struct ShadeState;
struct ShadeTexture;
struct ShadeTextureLayer;

// ---- the pixel word ----
// The one place a colour becomes a word: each channel times 255, clamped
// to [0, 255] (a lit channel above 1 must not spill into its neighbour, a
// negative one must not wrap), not-a-number taken as 0; alpha is
// (1 - transparency) times 255, clamped the same way.
uint32_t Shade_pixel_pack(const float* rgb, float transparency);
// The word back to floats / 255 (alpha left out).
void Shade_pixel_unpack(uint32_t word, float* rgb);

// ---- one pixel ----
// The pixel at the state's pixel position: eye ray, sample, foreground,
// output filter, pixel word.
void Shade_pixel_shade(ShadeState* state);
// The eye ray through the screen point (x, y) in [-1, 1].
void Shade_eye_ray_set(ShadeState* state, float x, float y);
// The colour (and transparency) along the state's eye ray on its triangle,
// transparent layers combined: no foreground, filter or packing.
void Shade_sample_shade(ShadeState* state);
// The colour of the hit point of the state's eye ray on its triangle;
// returns 1.
int Shade_surface_shade(ShadeState* state);
// One light's diffuse, specular and translucency terms added to the sums.
void Shade_light_shade(ShadeState* state, ShadeLight* light);
// The light of the light's luminance buffers at a scene point, times the
// diffuse colour, added to colour.
void Shade_lum_light_add(ShadeState* state, ShadeLight* light, const float* point, float* colour);
// Fog and mist on a colour at the state's hit point.
void Shade_fog_apply(ShadeState* state, float* colour);

// ---- textures on the terms ----
// The texture layers acting on the channels of the mask, each on its term:
// terms[0] ambient (1), [1] transparency (2), [2] hemisphere ambient (4),
// [3] diffuse (8), [4] specular (16), [5] translucency (32); a null term is
// left out.
void Shade_channel_textures_apply(ShadeState* state, ShadeTexture* texture, float* const* terms, uint32_t mask);
// The layers that shape the microscope term (channel 64) on a grey triple.
void Shade_microscope_texture_apply(ShadeState* state, ShadeTexture* texture, float* grey);
// One layer's value joined to a colour by its combiner, when the layer
// applies at (u, v).
void Shade_texture_combine(float* value, ShadeTexture* texture, ShadeTextureLayer* layer, float u, float v,
                           const float* layer_value, ShadeState* state);

// ---- background and foreground (screen points in [-1, 1]) ----
uint32_t Shade_background_pixel(float x, float y, ShadeState* state);
// colour[0..2] and the transparency colour[3] (1 for the background).
void Shade_background_color(float* colour, float x, float y, ShadeState* state);
uint32_t Shade_foreground_pixel(ShadeState* state, uint32_t word, float x, float y);
void Shade_foreground_apply(ShadeState* state, float* colour, float x, float y);

// ---- output filter ----
void Shade_output_filter_apply(float* colour);
// The gain curve with parameter p on three channels.
void Shade_gain_apply(float* colour, float p);

// ---- depth and focus of a scene point ----
// Distance in front of the camera along the viewing axis (view space
// looks along +y).
float Shade_depth_of_point(const float* point);
// (distance - focus distance) / half depth, or the distance from the focal
// plane when it has a normal; clamped to [-1, 1].
float Shade_focus_value(const float* point);

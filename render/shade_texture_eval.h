#pragma once
// Evaluating textures at a surface sample: the sample made current in a
// shading state (triangle, point, texture coordinates), texture coordinates
// of every mapping, a texture's image or generator with its placement,
// turbulence, modulators, colour list, mask, threshold, saturation and
// range, chains combined layer by layer, and normals perturbed by bumps.
//
// Colours are three floats, nominally in [0, 1]; an evaluation reads its
// out colour as the incoming colour and overwrites it. Image pixels read as
// byte / 255. The state may be null where a function does not read it
// (formula modulators then see no variables).
#include "render/shade_state.h"
#include "render/shade_texture.h"

// ---- the sample ----
// Makes a triangle of the engine's arrays current: vertices, edges, face
// normal, surface (when it has one), formula variables and its texture
// chain when prepared; vertex u values corrected at the seams.
void Shade_state_triangle_set(ShadeState* state, int triangle_number);
// The point at weights (a, b) of edges 1 and 2 (clamped into the triangle)
// and its interpolated normal (the face normal for a flat triangle).
void Shade_state_point_set(ShadeState* state, double a, double b);
// The texture coordinates at weights w1 = a, w2 = b, w0 = c.
void Shade_state_uv_set(ShadeState* state, double a, double b, double c);
// The first texture coordinate at weights (a, b, c) of the vertices' u
// values (seams already zeroed); a seamed triangle at a pole (mark 0x10) or
// on a one-point tube (0x20) takes it along its edge instead.
double Shade_u_interpolate(const float* u, uint16_t triangle_flags, bool seamed, double a, double b, double c);

// ---- applying a chain ----
// Every texture of the chain acting on channel changes value: a colour, or
// for SHADE_TEX_BUMP the normal.
void Shade_textures_apply(ShadeState* state, ShadeTexture* texture, uint32_t channel, float* value);

// ---- evaluation ----
// 1 when the texture made a colour; 0 outside its tiles, in an empty
// displacement cell, off its image, or when an eval texture is missing.
int Shade_texture_eval(ShadeTexture* t, const float* point, float u, float v, float* colour, int bump_image,
                       int alpha, ShadeState* state);
int Shade_texture_eval_at(ShadeState* state, ShadeTexture* t, float* colour, const float* uv, int alpha);
// (u, v) for the state's sample; 0 when the mapping gives none.
int Shade_texture_coords(ShadeState* state, ShadeTexture* t, float* uv);
// Sphere-map or cube-face coordinates of a point seen along a direction.
int Shade_texture_env_coords(const ShadeTexture* t, const float* point, const float* direction, float* uv,
                             ShadeState* state);
// 1 when the layer applies here (a blend layer's factor is computed into
// layer->blend); 0 when it does not.
int Shade_layer_weight(ShadeTexture* t, ShadeTextureLayer* layer, float u, float v, ShadeState* state);
void Shade_layer_combine(float* acc, const ShadeTexture* t, const ShadeTextureLayer* layer, const float* colour);
void Shade_modulator_apply_color(float* colour, const ShadeTexture* t, const ShadeModulator* m, const float* point,
                                 float u, float v, ShadeState* state);
int Shade_texture_image_sample(ShadeTexture* t, const Image* image, float u, float v, float* colour, int alpha,
                               ShadeState* state);
int Shade_layer_image_sample(const ShadeTexture* t, const Image* image, float u, float v, float* colour);
// 1 - alpha / 255 of the image at (u, v), nearest or (with the texture's
// smooth flag) bilinear; 0 without pixels or off the image.
float Shade_image_alpha_sample(const ShadeTexture* texture, const Image* image, float u, float v);
// A negative texture coordinate wrapped into [0, 1) (in floating point);
// others as they are.
double Shade_unit_wrap(double u);

// ---- generators ----
void Shade_texture_fbm_eval(const ShadeTexture* t, const float* point, float* colour);
// The eval generator at the working point; 0 without its first texture or
// when an evaluation of its chains fails.
int Shade_texture_eval_generator(ShadeTexture* t, const float* point, float u, float v, float* colour, int bump_image,
                                 ShadeState* state);
void Shade_texture_constant(const ShadeTexture* t, const float* point, float* colour);
void Shade_texture_noise(const ShadeTexture* t, const float* point, float* colour);
void Shade_texture_wood(const ShadeTexture* t, const float* point, float* colour);

// ---- stages ----
void Shade_texture_mask_apply(float* colour, const float* mask, int comparison);
void Shade_texture_threshold_apply(float* colour, const float* low, const float* high, int mode);
// Every channel becomes the mean of the three, which is returned.
float Shade_color_to_grey(float* colour);

// ---- bumps ----
void Shade_texture_bump_apply(ShadeTexture* t, const float* point, float* normal, ShadeState* state);
void Shade_texture_gradient(ShadeTexture* t, const float* point, float* gradient, ShadeState* state);
void Shade_texture_image_bump(ShadeState* state, ShadeTexture* t, float u, float v, float* normal);

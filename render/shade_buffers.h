#pragma once
// A light's view of the scene as an image. Its shadow buffer (ZBF) holds,
// per pixel of a grid over the light's projected scene, minus the depth of
// the nearest shadow-casting triangle (-1e20 where none blocks); its
// luminance buffer (CAZN) also holds that triangle's textured diffuse
// colour and its light-space normal. Buffers are made in memory or written
// as "<directory>/<light name>.cazn" and ".zbf" for later renders.
//
// Messages go to the standard output (report/). The file drivers set the
// engine up from the scene as it stands (textures prepared, lights
// resolved, everything projected); they write nothing when a triangle names
// a vertex the scene does not have.
struct Image;
struct ShadeLight;

// A width or height of 0 takes the light's buffer size. Null when the
// image cannot be made.
Image* Shade_lum_buffer_make(ShadeLight* light, int width, int height);
Image* Shade_shadow_buffer_make(ShadeLight* light, int width, int height);
// One light's file: 1 when written or skipped (no shadows, not
// directional, no name); 0 when it cannot be written or the light's name is
// no file name (it holds '/' or is "." or "..").
int Shade_lum_buffer_write(ShadeLight* light, const char* directory, int width, int height);
int Shade_shadow_buffer_write(ShadeLight* light, const char* directory, int width, int height);
// Every light's file (scene lights, then default lights); 1 when all were
// handled, 0 at the first that failed or when the scene cannot be set up.
int Shade_lum_buffers_write(void* unused, const char* directory, int width, int height);
int Shade_shadow_buffers_write(void* unused, const char* directory, int width, int height);
// The buffer of the first light of that name; null when none has it.
Image* Shade_lum_buffer_make_by_name(void* unused, const char* light_name, int width, int height);
Image* Shade_shadow_buffer_make_by_name(void* unused, const char* light_name, int width, int height);
// Registers a saved file with the named light; 0 when no light has the name.
int Shade_lum_buffer_file_add_by_name(const char* light_name, const char* file);
int Shade_shadow_buffer_file_add_by_name(const char* light_name, const char* file);

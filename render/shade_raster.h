#pragma once
// The index image: for every pixel of the picture the number of the nearest
// triangle whose projection covers the pixel's centre (0 where none does),
// in the low 24 bits of the pixel word, row 0 at the bottom. The render
// pass shades from it.
//
// Our own scan converter: both faces; coverage of the pixel centre with a
// top-left rule on the edges (a centre on an edge belongs to one of the two
// triangles sharing it); the nearest screen depth wins, ties to the lower
// triangle number; triangles cut by the near plane are clipped to it; hidden
// triangles (every vertex behind the near plane) and shadow-only objects
// are left out, as are triangles numbered beyond what 24 bits can name.
// It reads the vertices' projected positions and the triangles' near-plane
// marks, which it computes first (render/shade_projection.h).
#include "render/shade_model.h"

struct Image;
struct GLKamera;
struct cro_object;

// The index image of the scene's current view (Shade_scene's matrices) at
// width x height; null when the image cannot be made.
Image* Shade_index_image_make(ShadeTriangleList* triangles, ShadeVertexList* vertices, int width, int height);
// The render pass's entries: the index image at the working screen size,
// returned (null on failure) or written as a PPM file under the name (1
// when written, else 0).
Image* Shade_index_buffer_render(cro_object* root, GLKamera* view, ShadeTriangleList* triangles,
                                 ShadeVertexList* vertices);
int Shade_index_buffer_write(cro_object* root, GLKamera* view, ShadeTriangleList* triangles,
                             ShadeVertexList* vertices, const char* file);

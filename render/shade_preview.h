#pragma once
// OpenGL previews of the renderer's scene: single triangles drawn in the
// view's drawing style, the triangle lists counted as a preview would draw
// them, and the focal plane of the depth of field laid over the picture.
// They draw into the current OpenGL context with the global drawing flags
// (runtime/gfx.h: points 0x1, edges 0x2, faces 0x4, mask mode 0x80, flat
// 0x100, smooth 0x200).
#include "render/shade_model.h"
#include "runtime/object.h"

struct GLKamera;

// One triangle: vertices p0 p1 p2, the face normal n0 and the normals n1 n2
// of the second and third vertex. Faces are flat in the current display
// material's colour, or smooth (n0 at the first vertex), or, in mask mode,
// unlit in the edge colour and counted in DrawTriangleCount; edges are
// three lines, vertices points of 7 pixels.
void GLTriangleOut(GLKamera* view, const float* p0, const float* p1, const float* p2, const float* n0,
                   const float* n1, const float* n2);
// The same with texture coordinates t0 t1 t2 (two each); its edges are one
// closed loop.
void GLTriangleOutTextured(GLKamera* view, const float* p0, const float* p1, const float* p2, const float* n0,
                           const float* n1, const float* n2, const float* t0, const float* t1, const float* t2);

// Counts the scene's triangles (1 .. count - 1) in DrawTriangleCount with
// the material "Default" current; draws nothing. The object's drawing
// flags become the view's first.
void Shade_gl_triangles_draw(GLKamera* view, cro_object* object);
void Shade_gl_triangles_draw_list(GLKamera* view, cro_object* object, ShadeTriangleList* triangles,
                                  ShadeVertexList* vertices);
// The focal plane (y = focus distance in the renderer's camera frame, 20000
// wide along the focal-plane axes) blended over the picture with the
// material "DepthOfField"; nothing when the focus distance is 0. With bit 1
// of display_flags the back buffer is the one read.
void Shade_gl_depth_of_field_quad(GLKamera* view, int display_flags);

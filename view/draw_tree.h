#pragma once
// Drawing of the scene-graph tree with immediate-mode OpenGL for one pass
// of a view's redraw: the traversal keeps the current material and texture
// and switches them only when an object names others, decides per object
// whether it shows in this view and this transparency pass, culls whole
// subtrees and triangles behind the eye, and draws the rings' triangles
// (left by the geometry pass) as points, edges, normals, flat, smooth or
// textured triangles, plus imported meshes and lights.
//
// The drawing state is process-wide and lives from the start of a pass to
// its end; materials and textures stay selected in GL between passes and
// are reset at the start of each.
#include "runtime/object.h"
#include "runtime/tube.h"

#include <cstdint>

struct GLKamera;
struct CullSphere;

// Pass bits added to a view's display options while it draws.
enum : uint32_t {
    DRAW_PASS_OPAQUE = 0x8000,
    DRAW_PASS_BLENDED = 0x10000,
    DRAW_PASS_SORT_SHARED = 0x20000,
    DRAW_PASS_SORT_DEPTH = 0x40000,
    DRAW_BRUSH_STEP = 0x4000000,
    DRAW_SHOW_HIDDEN = 0x10000000,
};

// Colours of mask-mode triangles and edges, and of vertex points.
extern const uint8_t DRAW_MASK_COLOUR[4];
extern const uint8_t DRAW_VERTEX_COLOUR[4];

// One view pass; returns whether a transparent material or blended texture
// was met.
int DrawViewPass(cro_object* root, uint32_t flags, GLKamera* view);
// A tree without a view (no culling): textured when flags has 0x200000.
void DrawTreeFlags(cro_object* obj, uint32_t flags);
// The same after the geometry pass has rebuilt the tree's triangles.
void DrawTreeWithFlags(cro_object* obj, uint32_t flags);
void DrawResetDefaults();
void DrawTreeSetup(cro_object* obj);
void DrawTreePlain(cro_object* obj);
void DrawTreeTextured(cro_object* obj);
void DrawPointMesh(TubeRing* ring);
void DrawMeshTextured(TubeRing* ring, double t, double s_scale, double t_step, double s_offset);

// 1 when the object lies outside the current pass's view.
int CullBox(const CullSphere* sphere);
int CullPrimitive(cro_object* obj);
int CullImport(cro_object* obj);
int CullComponent(cro_object* obj);
int CullBrush(cro_object* obj);

// The view mask of a cull object (kind 0x4000): bit n shows it in view n.
uint16_t DrawViewMask(const cro_object* obj);
void DrawViewMaskSet(cro_object* obj, uint16_t mask);

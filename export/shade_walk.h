#pragma once
// The shared traversal of the older writers (VRML, DXF, the old OBJ
// writer) and of the renderer's scene conversion: a vertex pass that hands
// every vertex to a target and a triangle pass that hands every triangle,
// with the surface, texture and material in force, to the same target.
//
// Vertices come in a fixed order: ring points tube by tube, imported mesh
// vertices, and a further copy for every further use of a registered scene
// (placed where that use shows it). Triangles index them from 0. The
// triangle pass walks the tree in the same order; a triangle whose corners
// the vertex pass did not record is not handed on, nor one with a corner
// out of range (counted as left out); such a vertex is handed on with 0 for
// its numbers and a unit normal.
//
// The target is functions and data the caller passes to each pass; every
// function may be NULL. Names are kept by the pass, each with the handle
// the target resolves for it (the renderer's records; the writers may
// answer NULL). The passes keep their state for one call; the vertex
// indices they recorded stay until the next vertex pass.
#include "runtime/display_material.h"
#include "runtime/object.h"

#include <cstdint>

// Triangle flags.
enum : uint16_t {
    SHADE_FACE_SEAM_P = 0x0004,   // the seam applies to P (it is ring point 0 and A carries the seam)
    SHADE_FACE_SEAM_B = 0x0008,   // the seam applies to B
    SHADE_FACE_POLE_A = 0x0010,   // A lies on a one-point ring
    SHADE_FACE_SINGLE = 0x0020,   // the tube has a single ring point
    SHADE_FACE_FLAT = 0x0040,     // P is flat-shaded
    SHADE_FACE_ONE_SIDED = 0x0100, // the face state was on
    SHADE_FACE_SHADOW = 0x0200,   // inside a shadow object
};

// Traversal options: what the target takes from the tree.
enum : unsigned {
    SHADE_TEXTURE_BY_NAME = 0x1, // a node's texture name selects the texture
    SHADE_TEXTURE_BY_FILE = 0x2, // else its texture file does
    SHADE_PLACE_USES = 0x4,      // further uses of a defined scene go to scene(), not expanded
    SHADE_SEAM_TEXCOORD = 0x8,   // a closed ring gets one more texture coordinate after its points
    // A file is written: a vertex whose normal is of zero length is out of
    // range like one with a number no float holds (export/export_run.h).
    SHADE_NORMALS_CHECKED = 0x10,
};

enum ShadeNameKind { SHADE_SURFACE, SHADE_TEXTURE, SHADE_TEXTURE_FILE, SHADE_MATERIAL };
enum ShadeSceneEvent { SHADE_SCENE_BEGIN, SHADE_SCENE_END, SHADE_SCENE_USE };
// What changed in the state (a new node's or a restoration after a child).
enum : unsigned {
    SHADE_CHANGED_SURFACE = 0x1,
    SHADE_CHANGED_TEXTURE = 0x2,
    SHADE_CHANGED_MATERIAL = 0x4,
    SHADE_CHANGED_GROUP = 0x8,
    SHADE_CHANGED_BACK = 0x10, // a restoration after a node's subtree
    SHADE_CHANGED_USER = 0x20, // the user value an embedded child gives
    SHADE_CHANGED_TIME = 0x40, // the local time an Entity gives
};

struct ShadeWalkVertex {
    float position[3];
    float normal[3];
    float tex[3];    // u, the ring value, the running length coordinate
    float second[3]; // the unit sum of the ring edges at the point
};

// What is in force while the triangle pass walks a node.
struct ShadeWalkState {
    const char* surface;  // name of the current surface (none at the start of a pass)
    void* surface_handle;
    const char* texture;  // name of the current texture
    void* texture_handle;
    const MaterialEntry* material; // the display material of the nearest node with one
    const char* group;    // the export group of the nearest node with one (NULL: none)
    const cro_object* node; // the node that set the material (its component gives names)
    int user;         // of the nearest embedded child ("AG|GFX|EMB"): its birth number
    float local_time;
};

struct ShadeFace {
    int v[3]; // vertex indices of P, A, B (a mesh face: its three corners)
    int t[3]; // texture-coordinate indices
    uint16_t flags;
    int ring_points[2]; // point counts of P's and B's rings (0 for a mesh face)
};

struct ShadeTarget {
    void* data;
    unsigned options;
    float start_time; // the local time the triangle pass starts with
    // Vertex pass: room for count vertices; 0 refuses (the pass fails).
    int (*reserve)(void* data, int count);
    void (*vertex)(void* data, const ShadeWalkVertex* v);
    // With SHADE_SEAM_TEXCOORD: the extra texture coordinate of a closed ring.
    void (*seam_texcoord)(void* data, float u, float v);
    // A View node's matrix for its children; 0 (or no function): none.
    int (*view_matrix)(void* data, cro_object* view, float* out);
    // Triangle pass
    // The handle of a name; for SHADE_MATERIAL, of the node's display
    // material, and *name may be set to the surface name it takes
    // ("Default" unless the target gives one).
    void* (*resolve)(void* data, ShadeNameKind kind, const char** name, cro_object* node);
    void (*changed)(void* data, unsigned what, const ShadeWalkState* s);
    void (*face)(void* data, const ShadeFace* f, const ShadeWalkState* s);
    // First uses begin and end; with SHADE_PLACE_USES a further use of a
    // scene begun already is placed by matrix (16 floats, rows).
    void (*scene)(void* data, ShadeSceneEvent event, const char* name, const float* matrix);
};

// The registered scenes' first vertex indices forgotten (the vertex pass
// starts with it).
void Shade_instance_marks_reset(cro_object* root);
// 1, or 0 when the target refused the room (after "can't alloc
// vertex-list for %d vertices !!!"); count is the number the caller
// expects (the tree's ring points).
int Shade_vertices_traverse(cro_object* root, const ShadeTarget* target, int count);
int Shade_triangles_traverse(cro_object* root, const ShadeTarget* target);
// The vertex count of the last vertex pass.
int Shade_vertex_count();

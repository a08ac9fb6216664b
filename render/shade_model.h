#pragma once
// The renderer's model: one list of vertices and one of triangles, both
// records stored inline. Triangle number 0 stands for "no triangle" in the
// index image, so a triangle list starts with one unused record.
//
// The scene's two lists are replaced as a whole by Shade_model_lists_reset;
// the scene conversion and the scene text append to them. Growing moves the
// arrays: a pointer to a vertex or triangle is valid only until the next
// append or reservation.
#include "render/shade_list.h"

#include <cstdint>

struct ShadeSurface;
struct ShadeTexture;
struct GLKamera;

struct ShadeVertex {
    float projected[3]; // the engine's
    float position[3];
    float normal[3];
    float uvw[3];     // defaults to the position
    float second[3];  // second coordinate set; defaults to the position
};

// Triangle flags. Edge marks come from the scene text and the conversion.
enum : uint16_t {
    SHADE_TRI_HIDDEN = 0x01,  // engine: every vertex behind the near plane
    SHADE_TRI_CLIPPED = 0x02, // engine: the near plane crosses it
    SHADE_TRI_V0 = 0x04,
    SHADE_TRI_V2 = 0x08,
    SHADE_TRI_V10 = 0x10,
    SHADE_TRI_V02 = 0x20,
    SHADE_TRI_FLAT = 0x40,
    SHADE_TRI_BACK = 0x80, // engine: winding disagrees with the vertex normals
    SHADE_TRI_FACE = 0x100,
    SHADE_TRI_SHADOW_OBJECT = 0x200,
    SHADE_TRI_EDGE_MARKS = SHADE_TRI_V0 | SHADE_TRI_V2 | SHADE_TRI_V10 | SHADE_TRI_V02,
};

struct ShadeTriangle {
    int vertex[3];  // indices into the vertex list
    int texture_index[3];
    // engine data: screen edges from vertex 0, projected box, plane normal
    float edge1[3];
    float edge2[3];
    float box[4]; // x min, y min, x max, y max in [-1, 1] screen coordinates
    float normal[3];
    uint16_t flags;
    uint16_t user_value;
    float local_time;
    ShadeSurface* surface;
    ShadeTexture* texture; // head of a chain, or null
};

using ShadeVertexList = ShadeList<ShadeVertex>;
using ShadeTriangleList = ShadeList<ShadeTriangle>;

enum { SHADE_MODEL_LIST_STEP = 1000 };

// Empty lists of capacity 1000; the triangle list's count starts at 1.
ShadeVertexList* Shade_vertexlist_new();
ShadeTriangleList* Shade_trianglelist_new();
void Shade_vertexlist_free(ShadeVertexList* list);
void Shade_trianglelist_free(ShadeTriangleList* list);
// Room for n more records without changing the count: the array grows by
// max(1000, n) when count + n reaches the capacity. 0 on failure (negative
// n, no memory, a count no int can hold).
int Shade_vertexlist_reserve(ShadeVertexList* list, int n);
int Shade_trianglelist_reserve(ShadeTriangleList* list, int n);
// Appends n zero-filled records and returns the first; n = 0 returns the
// last record (null for an empty list). Null on failure.
ShadeVertex* Shade_vertexlist_grow(ShadeVertexList* list, int n);
ShadeTriangle* Shade_trianglelist_grow(ShadeTriangleList* list, int n);

// Replaces the scene's two lists by empty ones, clears the clipped-triangle
// counter and returns the new triangle list (null when a list could not be
// made; the scene's list pointers are then null).
ShadeTriangleList* Shade_model_lists_reset();
// The same for the view's renderer camera, which passes itself.
ShadeTriangleList* Shade_model_lists_reset_wrap(GLKamera* camera);

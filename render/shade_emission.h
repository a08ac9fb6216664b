#pragma once
// Light given off by emitting surfaces, carried to the scene's vertices
// before the passes: every emitting triangle lights the vertices within its
// reach, and each further step lets every lit triangle pass part of its
// light on. The result, one colour per vertex, joins the ambient term of
// the shading by the barycentric weights of a hit.
//
// Also the two small tools the pre-pass shares with the rest of the engine:
// a list of (index, key) entries sorted by key (the vertices along the
// scene's longest axis; the hits along an eye ray), and the intersection of
// a ray with a triangle's plane.
//
// The pre-pass's two lists are process-wide (Shade_engine.vertex_order and
// vertex_light); the render frees them after the render with
// Shade_emission_lists_free.
#include "render/shade_list.h"

struct ShadeState;

struct ShadeOrderEntry {
    int index;
    float key;
};

struct ShadeVertexOrder : ShadeList<ShadeOrderEntry> {};

enum : unsigned char { SHADE_VERTEX_LIT = 0x20 }; // received more than 1/255

struct ShadeVertexLightEntry {
    unsigned char flags;
    float previous[3]; // the light at the end of the step before
    float light[3];
};

struct ShadeVertexLight : ShadeList<ShadeVertexLightEntry> {};

// Least light a vertex counts as receiving: one level of a byte.
constexpr double SHADE_LIGHT_LEVEL = 0.0039215686;

// ---- lists ----
// Room for max(n, 1) entries, count 0; null when memory runs out.
ShadeVertexOrder* Shade_vertex_order_new(int n);
ShadeVertexLight* Shade_vertex_light_list_new(int n);
void Shade_vertex_order_free(ShadeVertexOrder* list); // null is accepted
void Shade_vertex_light_list_free(ShadeVertexLight* list);
// Appends an entry, growing by 100 when full; 0 (list unchanged) when it
// cannot grow.
int Shade_hit_list_push(ShadeVertexOrder* list, int index, float key);
// Ascending keys; equal keys in any order. O(n log n) also on lists that
// are already sorted, as the vertices of generated models often are.
void Shade_vertex_order_sort(ShadeVertexOrder* list);
void Shade_vertex_order_quicksort(ShadeVertexOrder* list, int first, int last);
// The last entry whose key is at most the value; -1 when the list is empty
// or every key is above it.
int Shade_vertex_order_search(const ShadeVertexOrder* list, float value);

// ---- the scene ----
// The box of every vertex position into box (min x, y, z, max x, y, z).
void Shade_vertex_bounds(ShadeState* state, double* box);
// One entry per vertex keyed by its coordinate on the box's longest axis,
// sorted; the axis (0, 1 or 2) is returned. Builds into the engine's vertex
// order, which must have room for every vertex.
int Shade_vertex_order_build(ShadeState* state);

// ---- the pre-pass ----
// "emission n" steps over the engine's arrays; the result stays in the
// engine's vertex light list. 0 when the lists cannot be made (then no
// vertex carries light).
int Shade_emission_prepass(ShadeState* state);
void Shade_emission_transfer(ShadeState* state, int step);
// The pre-pass's two lists freed and cleared.
void Shade_emission_lists_free();

// ---- rays ----
// The ray origin + t direction against the plane p0 + u e1 + v e2, by
// Cramer's rule: out = (u, v, t). 0 when the ray runs parallel to the plane
// (determinant below 1e-20); the triangle test also when (u, v) lies
// outside the triangle.
int Shade_ray_plane_hit(double* out, const float* p0, const float* e1, const float* e2, const float* origin,
                        const float* direction);
int Shade_ray_triangle_hit(double* out, const float* p0, const float* e1, const float* e2, const float* origin,
                           const float* direction);

#pragma once
// The engine's shading states: one record per render worker carrying the
// sample being shaded (triangle, point, normal, texture coordinates), and
// the process-wide table of them. This system has no workers: the table
// holds two states and only the first is used; every split of work into
// ranges runs on the calling thread.
//
// The table is made once (Shade_parallel_setup) and lives for the process.
// A state points into the engine's current triangle and vertex arrays,
// which the drivers name with Shade_engine_arrays_set before any state is
// set to a triangle; the pointers are valid until those lists grow.
#include "render/shade_model.h"
#include "runtime/formula.h"

#include <cstdint>

struct ShadeSurface;
struct ShadeTexture;
struct ShadeProjList;
struct ShadeVertexOrder;
struct ShadeVertexLight;

enum : uint32_t {
    SHADE_STATE_TRANSPARENT = 0x2, // a transparency texture gave more than 1/255
};

struct ShadeState {
    ShadeSurface* surface; // kept from the triangle before when a triangle has none
    ShadeTexture* texture; // head of the triangle's prepared chain, or null
    ShadeTriangle* triangle;
    int triangle_number;
    ShadeVertex* vertex[3];
    float edge[2][3];      // vertex 1 and vertex 2 minus vertex 0
    float face_normal[3];  // unit; negated for a back-facing triangle
    float vertex_u[3];     // first texture coordinate of each vertex, seams corrected
    double weight[3];      // w1, w2, w0 = 1 - w1 - w2
    float point[3];        // vertex 0 + w1 edge 1 + w2 edge 2
    double point_exact[3];
    float normal[3];       // interpolated, unit
    float view_direction[3];
    double view_cos;
    float uvw[3];          // interpolated texture coordinates
    SF_context variables;  // user value / 255, 0, local time: formula modulators see them
    uint32_t flags;
    double hit_weight[2];  // w1, w2 of the last projection entry a point was found in
    ShadeProjList* soft_shadows;

    // ---- one pixel's shading (view_direction is the eye ray, view_cos N.V) ----
    float pixel[2];        // position in the shaded image, in pixels
    float screen[3];       // x, y in [-1, 1] and the near-plane depth -1
    float ray_origin[3];   // the eye in scene space
    float shadow_origin[3];      // the hit point off the surface toward its front
    float back_shadow_origin[3]; // and toward its back (translucent surfaces)
    float colour[4];       // red, green, blue, transparency of the result
    uint32_t pixel_word;
    double light_cos;      // N.light
    float light_direction[3];
    float light_visibility;
    float occluder_distance;
    float diffuse_sum[3];
    float specular_sum[3];
    float translucency_sum[3];
    float transparency[3];
    float ambient_term[3];
    float hemis_term[3];
    float diffuse_colour[3];
    float specular_colour[3];
    float translucency_colour[3];
    float depth;           // nearest scene depth at the pixel (depth planes of the output)
    float focus;           // focus value of the nearest hit
    ShadeVertexOrder* hits;  // triangles along the eye ray, keyed by depth
    ShadeVertexOrder* order; // the pass's own vertex order
};

struct ShadeStateTable {
    int count;
    ShadeState** states;
};

// The engine's process-wide records.
struct ShadeEngine {
    int setup_mark;          // -1 until the state table exists, then 0
    int workers;             // extra render workers: 0 here
    ShadeStateTable* states;
    ShadeTriangleList* triangles; // the arrays states read
    ShadeVertexList* vertices;
    unsigned output_kind; // image kind bits of the file being written (alpha kept or not)
    // The emission pre-pass's results, read by the shading; null when it
    // did not run.
    ShadeVertexOrder* vertex_order;
    ShadeVertexLight* vertex_light;
};

extern ShadeEngine Shade_engine;

// Makes the table when it does not exist (worker count + 1 states, 2 with
// no workers) and returns it; the set-up mark becomes 0. Null when memory
// runs out (no table then).
ShadeStateTable* Shade_parallel_setup();
// The first state of the table; null before the set-up.
ShadeState* Shade_state_first();
void Shade_engine_arrays_set(ShadeTriangleList* triangles, ShadeVertexList* vertices);
// 1 when every triangle 1 .. count - 1 names three vertices of the list;
// else 0 after "triangle %d names vertex %d of %d !!!\n" on the error hook
// for the first one that does not.
int Shade_triangles_check(const ShadeTriangleList* triangles, const ShadeVertexList* vertices);
// The table and its states freed (tests; a process keeps its table).
void Shade_parallel_free();

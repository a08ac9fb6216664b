#pragma once
// The scene projected before shading: vertices and triangles into the
// screen (projected positions, screen edges, facing, near-plane state, a
// projected box per triangle), and every shadow-casting triangle into each
// light's space as an entry of the light's projection list, sorted by
// depth and indexed by the light grid. Shadow and luminance look-ups find
// the nearest entry that blocks the light at a light-space point. Also the
// per-light set-up: light matrix, scaled intensity, soft-shadow disc.
//
// Light space is the light's rotation only: z runs along the direction the
// light shines, and depth is z minus the light's own z. A light owns its
// projection list, disc and grid (render/shade_light.h).
#include "render/shade_model.h"
#include "render/shade_state.h"

struct Image;
struct ShadeLight;
struct ShadeTexture;

struct ShadeProjEntry {
    float origin[3]; // vertex 0 in light space
    float edge1[3];
    float edge2[3];
    float box[6]; // x min, y min, z min, x max, y max, z max
    int triangle; // 0: an entry to drop
};

struct ShadeProjList {
    int count;
    int capacity;
    ShadeProjEntry* items;
};

struct ShadeSample {
    float unit[2];   // offset on the unit disc
    float reserved;
    float scaled[2]; // times the radius
    float reserved2;
    int hit; // last triangle hit; -1 none
};

struct ShadeSampleDisc {
    int count;
    int capacity;
    ShadeSample* samples;
    int inner_count;
    float outer_count;
    float radius;
    float jitter; // divided by the count
    float spin;
    float spin_sin;
    float spin_cos;
};

// ---- the screen ----
// Distance of a scene point in front of the camera (view space looks along
// +y).
double Shade_camera_depth(const float* p);
// The part of a triangle in front of the near plane (vertex depths given),
// projected: 3 or 4 points in order into out, their count returned (0
// when every vertex lies behind it).
int Shade_triangle_near_clip(const ShadeVertex* const* v, const double* depth, double near_plane, float (*out)[3]);
void Shade_vertices_project(ShadeVertexList* vertices);
void Shade_vertices_project_range(ShadeVertexList* vertices, int first, int end);
void Shade_triangles_setup(ShadeTriangleList* triangles, ShadeVertexList* vertices);
void Shade_triangles_setup_range(ShadeTriangleList* triangles, ShadeVertexList* vertices, int first, int end);

// ---- the lights ----
// A scene point in the light's space: turned by the light matrix, its depth
// measured from the light.
void Shade_light_space(const ShadeLight* light, const float* p, float* out);
// Every light set up, their projection lists and grids built when shadows
// are on; shadows stay on only when some light casts them.
void Shade_lights_project(ShadeTriangleList* triangles, ShadeVertexList* vertices);
void Shade_light_setup(ShadeLight* light, ShadeTriangleList* triangles, ShadeVertexList* vertices);
void Shade_light_matrix_build(ShadeLight* light, const float* shine);
void Shade_light_disc_build(ShadeLight* light);
ShadeSampleDisc* Shade_sample_disc_new(int n, float radius, float jitter, float spin);
int Shade_sample_disc_fill(ShadeSampleDisc* disc, int n, float radius, float jitter, float spin);
void Shade_sample_disc_free(ShadeSampleDisc* disc);
void Shade_light_proj_build(ShadeLight* light, ShadeTriangleList* triangles, ShadeVertexList* vertices);
int Shade_proj_list_build(ShadeLight* light, ShadeTriangleList* triangles, ShadeVertexList* vertices);
void Shade_light_grid_update(ShadeLight* light);

// ---- projection lists ----
ShadeProjList* Shade_proj_list_new(int capacity); // room for at least 1; null when memory runs out
void Shade_proj_list_free(ShadeProjList* list);
// Ascending z min (equal keys in any order).
void Shade_proj_list_sort(ShadeProjList* list);
void Shade_proj_list_qsort(ShadeProjList* list, int first, int last); // the entries first .. last
void Shade_proj_entries_fill(ShadeLight* light, ShadeProjList* list, const ShadeTriangleList* triangles,
                             const ShadeVertexList* vertices, int first, int end);
// 0 for a null list; an empty one gives -0.1 .. 0.1 on every axis.
int Shade_proj_list_bounding_box(const ShadeProjList* list, float* minimum, float* maximum);

// ---- look-ups ----
// Minus the depth of the nearest entry blocking the light at (x, y), its
// triangle in *triangle; -1e20 when nothing blocks.
float Shade_proj_nearest_hit(ShadeState* state, ShadeLight* light, float x, float y, int* triangle);
int Shade_proj_entry_barycentric(ShadeState* state, const float* origin, const float* edge1, const float* edge2,
                                 const float* point);
// How much light the triangle lets through at weights w1, w2, in [0, 1].
float Shade_proj_entry_transparency(ShadeState* state, const ShadeLight* light, int triangle, double w1, double w2);

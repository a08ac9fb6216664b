/*
 * Prepares geometry for scanline shading and for shadows. On the camera side, vertices are
 * projected with the scene's view-projection matrix, and each triangle except slot 0 gets its
 * facing, projected edges, near-plane state and screen box. On the light side,
 * Shade_lights_project goes over both light lists in rounds: setup of every light, then projection
 * lists, then grids; at the end it keeps shadows on only if some light still casts them. A
 * directional light's projection list holds its shadow-casting triangles in light space, sorted by
 * lowest z. Shade_proj_nearest_hit searches that list, through the light's grid when present, for
 * the first occluder at a light-space x, y that transparency does not let through.
 */
#include "render/shade_projection.h"

#include "image/image.h"
#include "render/shade_grid.h"
#include "render/shade_light.h"
#include "render/shade_scene.h"
#include "render/shade_texture.h"
#include "render/shade_texture_eval.h"
#include "runtime/matrix.h"
#include "runtime/node_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Returned by the look-up when nothing occludes; it lies far below any depth a hit gives.
constexpr float kNoHit = -1e20f;

// Depth in front of the camera: view space looks along +y.
double camera_depth(const float* view, const float* p)
{
    // The second row of a column-major matrix applied to p; with an identity matrix the point (3,
    // 7, 2) has depth 7.
    return p[0] * view[1] + p[1] * view[5] + p[2] * view[9] + view[13];
}

// The box of points projected by the projection (x min, y min, x max, y max).
void box_of(float* box, const float (*points)[3], int n)
{
    // With n = 0 the box stays inverted, from infinity down to minus infinity.
    box[0] = box[1] = INFINITY;
    box[2] = box[3] = -INFINITY;
    for (int i = 0; i < n; ++i) {
        box[0] = std::min(box[0], points[i][0]);
        box[1] = std::min(box[1], points[i][1]);
        box[2] = std::max(box[2], points[i][0]);
        box[3] = std::max(box[3], points[i][1]);
    }
}

// Order of precedence. First, a surface with shadow_surfaces set, or one naming the light in its
// shadow_lights, casts. Next, a surface naming the light in noshadow_lights, or a light naming the
// surface in noshadow_surfaces, does not. Next, a light naming the surface in shadow_surfaces
// casts. Otherwise both the light's and the surface's shadow flags must be on.
bool casts_shadow(const ShadeLight* light, const ShadeSurface* s)
{
    if (s->shadow_surfaces || Shade_name_list_find(s->shadow_lights, light->name))
        return true;
    if (Shade_name_list_find(s->noshadow_lights, light->name) || Shade_name_list_find(light->noshadow_surfaces, s->name))
        return false;
    if (Shade_name_list_find(light->shadow_surfaces, s->name))
        return true;
    return (light->flags & SHADE_LIGHT_SHADOWS) && (s->flags & SHADE_SURFACE_SHADOWS);
}

// Entries numbered 0 dropped: the list's end fills the holes.
void compact(ShadeProjList* list)
{
    // Trailing empties are trimmed first, so the entry moved into a hole is never itself empty.
    auto drop_tail = [list] {
        while (list->count > 0 && list->items[list->count - 1].triangle == 0)
            --list->count;
    };
    drop_tail();
    // Order is not kept: [5, 0, 7, 0] trims to [5, 0, 7], then 7 fills the hole, leaving [5, 7].
    for (int i = 0; i < list->count; ++i)
        if (list->items[i].triangle == 0) {
            list->items[i] = list->items[list->count - 1];
            --list->count;
            drop_tail();
        }
}

template <typename Fn>
void each_light(Fn&& fn)
{
    // The scene's lights first, then its default lights; a null list is skipped.
    for (ShadeLightList* lights : {Shade_scene.lights, Shade_scene.deflights})
        for (int i = 0; lights && i < lights->count; ++i)
            fn(&lights->items[i]);
}

} // namespace

void Shade_light_space(const ShadeLight* light, const float* p, float* out)
{
    // p is turned as a direction by the light matrix, so x and y are not shifted by the light's
    // position; only z is made relative to it, by subtracting the turned position's z.
    M4_transform_vector_to(out, light->matrix, p);
    out[2] -= light->light_position[2];
}

// ---- the screen ----

int Shade_triangle_near_clip(const ShadeVertex* const* v, const double* depth, double near_plane, float (*out)[3])
{
    // Corners go into camera space through the view matrix; depth must hold their camera depths
    // for that same matrix, as Shade_camera_depth gives them.
    const float* view = Shade_scene.view_matrix;
    float camera[3][3];
    for (int i = 0; i < 3; ++i)
        M4_transform_point_to(camera[i], view, v[i]->position);
    float kept[4][3];
    int n = 0;
    // Each edge i→j keeps corner i when it is in front, and adds the point where the edge crosses
    // the near plane. One corner in front gives 3 points and two give 4, so out needs room for 4.
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const bool front_i = depth[i] >= near_plane, front_j = depth[j] >= near_plane;
        if (front_i)
            std::memcpy(kept[n++], camera[i], sizeof kept[0]);
        if (front_i != front_j) {
            // The crossing fraction along the edge: depths 0.5 and 2.5 with near plane 1 give s =
            // 0.25.
            const double s = (near_plane - depth[i]) / (depth[j] - depth[i]);
            for (int a = 0; a < 3; ++a)
                kept[n][a] = static_cast<float>(camera[i][a] + s * (camera[j][a] - camera[i][a]));
            ++n;
        }
    }
    // The kept points are already in camera space, so they go through the projection matrix alone,
    // not the view-projection.
    for (int i = 0; i < n; ++i)
        M4_transform_point_project(out[i], Shade_scene.projection, kept[i]);
    return n;
}

double Shade_camera_depth(const float* p)
{
    return camera_depth(Shade_scene.view_matrix, p);
}

void Shade_vertices_project(ShadeVertexList* vertices)
{
    if (vertices)
        Shade_vertices_project_range(vertices, 0, vertices->count);
}

void Shade_vertices_project_range(ShadeVertexList* vertices, int first, int end)
{
    // Fills each vertex's projected from its position; end is exclusive.
    for (int i = first; i < end; ++i)
        M4_transform_point_project(vertices->items[i].projected, Shade_scene.view_projection, vertices->items[i].position);
}

void Shade_triangles_setup(ShadeTriangleList* triangles, ShadeVertexList* vertices)
{
    if (triangles && vertices)
        Shade_triangles_setup_range(triangles, vertices, 1, triangles->count);
}

void Shade_triangles_setup_range(ShadeTriangleList* triangles, ShadeVertexList* vertices, int first, int end)
{
    const double near_plane = Shade_scene.camera.near_plane;
    // Slot 0 is never set up.
    for (int k = std::max(first, 1); k < end; ++k) {
        ShadeTriangle* t = &triangles->items[k];
        const ShadeVertex* v[3] = {&vertices->items[t->vertex[0]], &vertices->items[t->vertex[1]],
                                   &vertices->items[t->vertex[2]]};
        float e1[3], e2[3], n[3];
        for (int a = 0; a < 3; ++a) {
            e1[a] = v[1]->position[a] - v[0]->position[a];
            e2[a] = v[2]->position[a] - v[0]->position[a];
        }
        V3_cross(n, e1, e2);
        // Facing compares the geometric normal from the corner order with the sum of the vertex
        // normals; a negative product marks the triangle back-facing.
        double facing = 0;
        for (int a = 0; a < 3; ++a)
            facing += n[a] * (v[0]->normal[a] + v[1]->normal[a] + v[2]->normal[a]);
        t->flags = facing < 0 ? static_cast<uint16_t>(t->flags | SHADE_TRI_BACK)
                              : static_cast<uint16_t>(t->flags & ~SHADE_TRI_BACK);
        // Edges are taken from projected corners, so vertices must be projected before triangles
        // are set up.
        for (int a = 0; a < 3; ++a) {
            t->edge1[a] = v[1]->projected[a] - v[0]->projected[a];
            t->edge2[a] = v[2]->projected[a] - v[0]->projected[a];
        }
        // Both flags are cleared first, so a triangle that has come back in front loses them.
        t->flags &= static_cast<uint16_t>(~(SHADE_TRI_HIDDEN | SHADE_TRI_CLIPPED));
        double depth[3];
        int in_front = 0;
        for (int i = 0; i < 3; ++i) {
            depth[i] = camera_depth(Shade_scene.view_matrix, v[i]->position);
            in_front += depth[i] >= near_plane;
        }
        if (in_front == 0) {
            t->flags |= SHADE_TRI_HIDDEN; // its old box stays; no grid cell takes it
        } else if (in_front < 3) {
            t->flags |= SHADE_TRI_CLIPPED;
            // This scene counter only grows here; nothing in this range resets it.
            ++Shade_scene.clipped_triangles;
            float polygon[4][3];
            const int n = Shade_triangle_near_clip(v, depth, near_plane, polygon);
            // The box comes from the clipped polygon, whose points all lie at or beyond the near
            // plane, not from the corners' own projections.
            box_of(t->box, polygon, n);
        } else {
            const float projected[3][3] = {{v[0]->projected[0], v[0]->projected[1], v[0]->projected[2]},
                                           {v[1]->projected[0], v[1]->projected[1], v[1]->projected[2]},
                                           {v[2]->projected[0], v[2]->projected[1], v[2]->projected[2]}};
            box_of(t->box, projected, 3);
        }
    }
}

// ---- the lights ----

void Shade_lights_project(ShadeTriangleList* triangles, ShadeVertexList* vertices)
{
    each_light([&](ShadeLight* l) { Shade_light_setup(l, triangles, vertices); });
    // Lists and grids are built only when shadows were on before this call; otherwise setup has
    // already cleared every light's shadow flag.
    if (Shade_scene.options.shadows_on) {
        each_light([&](ShadeLight* l) { Shade_light_proj_build(l, triangles, vertices); });
        each_light([](ShadeLight* l) { Shade_light_grid_update(l); });
    }
    int any = 0;
    // Shadows stay on only if some light kept its flag through setup and list building.
    each_light([&any](ShadeLight* l) { any |= (l->flags & SHADE_LIGHT_SHADOWS) ? 1 : 0; });
    Shade_scene.options.shadows_on = any;
}

void Shade_light_setup(ShadeLight* light, ShadeTriangleList*, ShadeVertexList*)
{
    // The hit count restarts each time the lights are projected.
    light->hits = 0;
    // A light_factor of 0.5 and an intensity of 2 give an effective intensity of 1.
    light->effective_intensity = Shade_scene.options.light_factor * light->intensity;
    if (!Shade_scene.options.shadows_on) {
        light->flags &= static_cast<uint16_t>(~SHADE_LIGHT_SHADOWS);
        return;
    }
    Shade_light_matrix_build(light, light->shine);
    // Only directional lights get a sample disc.
    if (light->flags & SHADE_LIGHT_DIRECTIONAL)
        Shade_light_disc_build(light);
}

void Shade_light_matrix_build(ShadeLight* light, const float* shine)
{
    // A scratch object with an identity matrix is turned toward shine. Its matrix is kept as
    // rotation, and its transpose as the light matrix, which is the inverse when the turn is a
    // pure rotation.
    cro_object turn{};
    MatrixIdentity(turn.matrix);
    NodeRotateByMatrix(&turn, shine);
    std::memcpy(light->rotation, turn.matrix, sizeof light->rotation);
    M4_transpose(light->matrix, turn.matrix);
    // The light's position turned into the light frame; Shade_light_space subtracts its z.
    M4_transform_vector_to(light->light_position, light->matrix, light->position);
}

void Shade_light_disc_build(ShadeLight* light)
{
    Shade_sample_disc_free(light->disc);
    light->disc = nullptr;
    // A disc is made only for more than one sample and a non-zero radius.
    if (light->samples > 1 && light->disc_radius != 0.0f)
        light->disc = Shade_sample_disc_new(light->samples, light->disc_radius, light->jitter, light->spin);
    // With no disc, whether none was wanted or allocation failed, samples drops to 1.
    if (!light->disc)
        light->samples = 1;
}

ShadeSampleDisc* Shade_sample_disc_new(int n, float radius, float jitter, float spin)
{
    // The disc starts zeroed, so fill frees a null samples pointer.
    auto* disc = static_cast<ShadeSampleDisc*>(std::calloc(1, sizeof(ShadeSampleDisc)));
    if (disc && !Shade_sample_disc_fill(disc, n, radius, jitter, spin)) {
        std::free(disc);
        return nullptr;
    }
    return disc;
}

int Shade_sample_disc_fill(ShadeSampleDisc* disc, int n, float radius, float jitter, float spin)
{
    // An n below 1 fails with the disc untouched, and so does a failed allocation, which keeps the
    // old samples.
    if (n < 1)
        return 0;
    auto* samples = static_cast<ShadeSample*>(std::calloc(static_cast<size_t>(n), sizeof(ShadeSample)));
    if (!samples)
        return 0;
    std::free(disc->samples);
    disc->samples = samples;
    disc->count = disc->capacity = n;
    disc->radius = radius;
    // Jitter is stored per sample: jitter 2 with n = 8 becomes 0.25.
    disc->jitter = jitter / static_cast<float>(n);
    disc->spin = spin;
    disc->spin_sin = std::sin(spin);
    disc->spin_cos = std::cos(spin);
    // A third of the samples are inner, but at least 6 or all of them: n = 30 gives 10, n = 12
    // gives 6, n = 4 gives 4.
    disc->inner_count = n / 3;
    if (disc->inner_count < 6)
        disc->inner_count = std::min(n, 6);
    const double root_n = std::sqrt(static_cast<double>(n));
    const double golden = 3.883222185511432;
    // The last sample sits at (0, 1/√n) in unit coordinates.
    samples[n - 1].unit[0] = 0.0f;
    samples[n - 1].unit[1] = static_cast<float>(1.0 / root_n);
    for (int k = 0; k < n - 1; ++k) {
        // Sample k lies at radius √(k+2)/√n and turns by the angle step golden each time, so k = n
        // − 2 reaches radius 1. With n = 4 the radii are about 0.71, 0.87 and 1, and the last
        // sample sits at (0, 0.5).
        const double r = std::sqrt(k + 2.0) / root_n;
        samples[k].unit[0] = static_cast<float>(r * std::sin((k + 1) * golden));
        samples[k].unit[1] = static_cast<float>(r * std::cos((k + 1) * golden));
        samples[k].scaled[0] = radius * samples[k].unit[0];
        samples[k].scaled[1] = radius * samples[k].unit[1];
    }
    // Every sample's hit starts at -1.
    for (int k = 0; k < n; ++k)
        samples[k].hit = -1;
    // The remaining samples, as a float: n = 30 gives 20.
    disc->outer_count = static_cast<float>(n - disc->inner_count);
    return 1;
}

void Shade_sample_disc_free(ShadeSampleDisc* disc)
{
    if (!disc)
        return;
    std::free(disc->samples);
    std::free(disc);
}

void Shade_light_proj_build(ShadeLight* light, ShadeTriangleList* triangles, ShadeVertexList* vertices)
{
    // Only directional lights with shadows on rebuild their list.
    if (Shade_scene.options.shadows_on && (light->flags & SHADE_LIGHT_DIRECTIONAL))
        Shade_proj_list_build(light, triangles, vertices);
    // A light left without a list casts no shadows.
    if (!light->projection)
        light->flags &= static_cast<uint16_t>(~SHADE_LIGHT_SHADOWS);
}

int Shade_proj_list_build(ShadeLight* light, ShadeTriangleList* triangles, ShadeVertexList* vertices)
{
    // The old list is freed and the cached occluder is reset with it.
    Shade_proj_list_free(light->projection);
    light->projection = nullptr;
    light->cached_occluder = 0;
    const int n = triangles ? triangles->count : 0;
    ShadeProjList* list = Shade_proj_list_new(n);
    // When allocation fails this returns 0 with no list, and the caller then clears the light's
    // shadow flag.
    if (!list)
        return 0;
    light->projection = list;
    // One entry per triangle slot, so fill writes entry k for triangle k; empty slots are dropped
    // by compact.
    list->count = n;
    Shade_proj_entries_fill(light, list, triangles, vertices, 0, n);
    compact(list);
    // When no triangle casts, the list object stays but its items are freed and the light casts no
    // shadows; this still counts as success.
    if (list->count == 0) {
        std::free(list->items);
        list->items = nullptr;
        list->capacity = 0;
        light->flags &= static_cast<uint16_t>(~SHADE_LIGHT_SHADOWS);
        return 1;
    }
    Shade_proj_list_sort(list);
    // The list is shrunk to its count; when realloc fails, the larger block is kept and low memory
    // is flagged.
    auto* exact = static_cast<ShadeProjEntry*>(std::realloc(list->items, static_cast<size_t>(list->count) * sizeof(ShadeProjEntry)));
    if (exact) {
        list->items = exact;
        list->capacity = list->count;
    } else {
        Shade_lowmem_set(1);
    }
    return 1;
}

void Shade_light_grid_update(ShadeLight* light)
{
    if (light->flags & SHADE_LIGHT_DIRECTIONAL)
        Shade_light_grid_build(light);
}

// ---- projection lists ----

ShadeProjList* Shade_proj_list_new(int capacity)
{
    // Capacity is at least 1, so calloc is never asked for zero items; both blocks are made or
    // neither is.
    if (capacity < 1)
        capacity = 1;
    auto* list = static_cast<ShadeProjList*>(std::calloc(1, sizeof(ShadeProjList)));
    auto* items = static_cast<ShadeProjEntry*>(std::calloc(static_cast<size_t>(capacity), sizeof(ShadeProjEntry)));
    if (!list || !items) {
        std::free(list);
        std::free(items);
        return nullptr;
    }
    list->capacity = capacity;
    list->items = items;
    return list;
}

void Shade_proj_list_free(ShadeProjList* list)
{
    if (!list)
        return;
    std::free(list->items);
    std::free(list);
}

void Shade_proj_list_sort(ShadeProjList* list)
{
    if (list && list->count > 1)
        Shade_proj_list_qsort(list, 0, list->count - 1);
}

void Shade_proj_list_qsort(ShadeProjList* list, int first, int last)
{
    // Indices are inclusive; an out-of-range or empty range does nothing.
    if (!list || first < 0 || last >= list->count || first >= last)
        return;
    // Any order of equal keys will do; a key that is not a number sorts last.
    auto key = [](const ShadeProjEntry& e) { return std::isnan(e.box[2]) ? INFINITY : e.box[2]; };
    // Entries end up in ascending order of box[2], the lowest light-space z, which is the order
    // the look-up tries them in.
    std::sort(list->items + first, list->items + last + 1,
              [&key](const ShadeProjEntry& a, const ShadeProjEntry& b) { return key(a) < key(b); });
}

void Shade_proj_entries_fill(ShadeLight* light, ShadeProjList* list, const ShadeTriangleList* triangles,
                             const ShadeVertexList* vertices, int first, int end)
{
    for (int k = first; k < end; ++k) {
        ShadeProjEntry* e = &list->items[k];
        // Entry k stays 0, and is later dropped, for slot 0, for a triangle with no surface, or
        // for one whose surface does not cast for this light.
        e->triangle = 0;
        const ShadeTriangle* t = &triangles->items[k];
        if (k == 0 || !t->surface || !casts_shadow(light, t->surface))
            continue;
        float p[3][3];
        for (int i = 0; i < 3; ++i)
            Shade_light_space(light, vertices->items[t->vertex[i]].position, p[i]);
        for (int a = 0; a < 3; ++a) {
            e->origin[a] = p[0][a];
            e->edge1[a] = p[1][a] - p[0][a];
            e->edge2[a] = p[2][a] - p[0][a];
            // box[0..2] holds each axis's light-space minimum and box[3..5] its maximum.
            e->box[a] = std::min({p[0][a], p[1][a], p[2][a]});
            e->box[3 + a] = std::max({p[0][a], p[1][a], p[2][a]});
        }
        if (t->flags & SHADE_TRI_FACE) {
            // One-sided: a shadow only from the front.
            float n[3];
            // The normal comes from the light-space edges and is flipped for triangles marked
            // back-facing; a negative dot product with the origin corner skips the triangle.
            V3_cross(n, e->edge1, e->edge2);
            V3_normalize(n);
            if (t->flags & SHADE_TRI_BACK)
                for (float& c : n)
                    c = -c;
            if (n[0] * e->origin[0] + n[1] * e->origin[1] + n[2] * e->origin[2] < 0)
                continue;
        }
        e->triangle = k;
    }
}

int Shade_proj_list_bounding_box(const ShadeProjList* list, float* lo, float* hi)
{
    if (!list)
        return 0;
    // A null list returns 0; an empty list reports a cube from -0.1 to 0.1 instead of an inverted
    // box.
    if (list->count == 0) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = -0.1f;
            hi[a] = 0.1f;
        }
        return 1;
    }
    for (int a = 0; a < 3; ++a) {
        lo[a] = INFINITY;
        hi[a] = -INFINITY;
    }
    for (int i = 0; i < list->count; ++i)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], list->items[i].box[a]);
            hi[a] = std::max(hi[a], list->items[i].box[3 + a]);
        }
    return 1;
}

// ---- look-ups ----

float Shade_proj_nearest_hit(ShadeState* state, ShadeLight* light, float x, float y, int* triangle)
{
    const ShadeProjList* list = light->projection;
    if (!(light->flags & SHADE_LIGHT_DIRECTIONAL) || !list)
        return kNoHit;
    const ShadeIndexList* cell = nullptr;
    // With a grid, only the indices stored in the cell at (x, y) are tried, and a missing or empty
    // cell means no hit; without a grid every entry is tried.
    const bool grid = light->grid_on && light->grid;
    if (grid) {
        cell = Shade_light_grid_cell(light->grid, x, y);
        if (!cell || cell->count == 0)
            return kNoHit;
    }
    const int n = grid ? cell->count : list->count;
    const float point[2] = {x, y};
    double transmission = 1.0;
    for (int k = 0; k < n; ++k) {
        const ShadeProjEntry& e = list->items[grid ? cell->items[k] : k];
        // The entry's x, y box is tested first; the barycentric test then writes hit_weight for
        // the point.
        if (x < e.box[0] || x > e.box[3] || y < e.box[1] || y > e.box[4] ||
            !Shade_proj_entry_barycentric(state, e.origin, e.edge1, e.edge2, point))
            continue;
        if (Shade_scene.options.shadow_transp) {
            const double t = Shade_proj_entry_transparency(state, light, e.triangle, state->hit_weight[0], state->hit_weight[1]);
            // A triangle is passed while the light let through stays at 0.7 or more.
            // Transparencies 0.9, 0.8, 0.9 give 0.9 (passed), then 0.72 (passed), then 0.648, so
            // the third triangle is the occluder.
            if (t * transmission >= 0.7) {
                transmission *= t;
                continue;
            }
        }
        *triangle = e.triangle;
        const double w1 = state->hit_weight[0], w2 = state->hit_weight[1];
        // The result is the negated light-space z of the hit point, interpolated from the origin
        // by the two weights.
        return static_cast<float>(-(e.origin[2] + w1 * e.edge1[2] + w2 * e.edge2[2]));
    }
    return kNoHit;
}

int Shade_proj_entry_barycentric(ShadeState* state, const float* origin, const float* e1, const float* e2,
                                 const float* point)
{
    // Solves point − origin = w1·edge1 + w2·edge2 in x and y by Cramer's rule; a determinant below
    // 1e-20, or not a number, returns 0 without writing weights.
    const double d = static_cast<double>(e1[0]) * e2[1] - static_cast<double>(e1[1]) * e2[0];
    if (!(std::fabs(d) >= 1e-20))
        return 0;
    const double dx = point[0] - origin[0], dy = point[1] - origin[1];
    const double w1 = (dx * e2[1] - dy * e2[0]) / d;
    const double w2 = (dy * e1[0] - dx * e1[1]) / d;
    state->hit_weight[0] = w1;
    state->hit_weight[1] = w2;
    // Weights are stored even when the point is outside. For origin (0,0), edges (1,0) and (0,1)
    // and point (0.25, 0.5): d = 1, w1 = 0.25, w2 = 0.5, so the point is inside.
    return w1 >= 0 && w1 <= 1 && w2 >= 0 && w1 + w2 <= 1 ? 1 : 0;
}

float Shade_proj_entry_transparency(ShadeState*, const ShadeLight* light, int triangle, double w1, double w2)
{
    const ShadeTriangle* t = &Shade_engine.triangles->items[triangle];
    const ShadeSurface* s = t->surface;
    double r = 0;
    if (s) {
        const double ld = light->shadow_dim, sd = s->shadow_dim;
        const double m = (s->transparency[0] + s->transparency[1] + s->transparency[2]) / 3.0;
        // r combines the light's and surface's shadow_dim with the surface's mean transparency: ld
        // 0, sd 0.2 and mean 0.5 give 0.2 + 0.5·0.8 = 0.6. No surface gives 0.
        r = ld + (sd + m * (1 - sd)) * (1 - ld);
    }
    const ShadeTexture* q = t->texture;
    // Texture alpha counts only for a prepared texture with at least four channels, and in
    // transp_mode only for UV mapping.
    if (!q || !q->prepared || q->image.channels < 4 ||
        (Shade_scene.options.transp_mode && !(q->map & SHADE_MAP_UV)))
        return static_cast<float>(r);
    const ShadeVertex* v[3] = {&Shade_engine.vertices->items[t->vertex[0]], &Shade_engine.vertices->items[t->vertex[1]],
                               &Shade_engine.vertices->items[t->vertex[2]]};
    const double w0 = 1 - w1 - w2;
    // Without UVW mapping, the triangle's V0 and V2 flags set those corners' u to 0 before u is
    // interpolated across the seam.
    const bool seamed = !(q->map & SHADE_MAP_UVW);
    float raw[3] = {v[0]->uvw[0], v[1]->uvw[0], v[2]->uvw[0]};
    if (seamed && (t->flags & SHADE_TRI_V0))
        raw[0] = 0;
    if (seamed && (t->flags & SHADE_TRI_V2))
        raw[2] = 0;
    const double u = Shade_u_interpolate(raw, t->flags, seamed, w1, w2, w0);
    // v is interpolated from the third uvw component; w0 is corner 0's weight.
    const double vv = w1 * v[1]->uvw[2] + w2 * v[2]->uvw[2] + w0 * v[0]->uvw[2];
    const double a = Shade_image_alpha_sample(q, &q->image, static_cast<float>(u), static_cast<float>(vv));
    // Alpha and r combine as 1 − (1 − a)(1 − r): a = 0.5 and r = 0.6 give 0.8.
    return static_cast<float>(1 - (1 - a) * (1 - r));
}

/*
 * Works out how much of each light reaches a shading point. Shade_light_visibility picks soft
 * sampling over the light's disc or a hard test, then light_strength turns the visibility into a
 * strength and a colour. Hard tests look at shadow buffers first, then at the cached blocking
 * entry, then walk the projection entries (the whole list or one grid cell) downward from a depth
 * bisection. Soft tests first gather the point's candidates into the state's soft-shadow list,
 * then test jittered, rotating disc samples against them. A barycentric test leaves its weights in
 * the state for entry_depth and Shade_occluder_factor, so those must follow the test of the same
 * entry.
 */
#include "render/shade_shadow.h"

#include "image/image.h"
#include "render/shade_emission.h"
#include "render/shade_grid.h"
#include "render/shade_light.h"
#include "render/shade_report.h"
#include "render/shade_scene.h"
#include "render/shade_state.h"
#include "render/shade_surface.h"
#include "render/shade_value.h"
#include "runtime/formula.h"
#include "runtime/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Number of entries added to the soft-shadow candidate list each time it is full.
enum { kCandidateStep = 1000 };

double dot3(const float* a, const float* b)
{
    return static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] + static_cast<double>(a[2]) * b[2];
}

bool translucent(const ShadeState* s)
{
    return s->surface && (s->surface->flags & SHADE_SURFACE_TRANSLUCENT);
}

// Projection boxes hold the x, y, z minima in 0..2 and the maxima in 3..5; only x and y are
// compared here, so depth has to be tested separately.
bool in_box(const ShadeProjEntry& e, const float* q)
{
    return q[0] >= e.box[0] && q[0] <= e.box[3] && q[1] >= e.box[1] && q[1] <= e.box[4];
}

// Depth of the entry's plane at its last barycentric hit.
double entry_depth(const ShadeState* s, const ShadeProjEntry& e)
{
    // Reads the weights left in the state by the latest Shade_proj_entry_barycentric call, so it
    // holds only right after a successful test of this same entry.
    return e.origin[2] + s->hit_weight[0] * e.edge1[2] + s->hit_weight[1] * e.edge2[2];
}

// The entries to search at a light-space point: the grid cell under it or
// the whole list. False when nothing can block there.
struct Entries {
    const ShadeProjList* list;
    const ShadeIndexList* cell;
    int count() const { return cell ? cell->count : list->count; }
    // With a cell, k indexes the cell, whose items are indexes into the list; index() gives that
    // list position, which is what the occluder cache stores.
    const ShadeProjEntry& at(int k) const { return list->items[cell ? cell->items[k] : k]; }
    int index(int k) const { return cell ? cell->items[k] : k; }
    // Returns the last position, in cell or list order, whose z minimum is below the depth;
    // entries after it start at or beyond the point and cannot lie in front of it.
    int search(float depth) const
    {
        return cell ? Shade_depth_cell_search(cell, list, depth) : Shade_depth_list_search(list, depth);
    }
};

bool entries_at(const ShadeLight* light, const float* q, Entries* out)
{
    out->list = light->projection;
    out->cell = nullptr;
    // No projection list, or an empty one, means no occluder anywhere.
    if (!out->list || out->list->count == 0)
        return false;
    // With the grid on, only the cell under the point is searched; a missing or empty cell blocks
    // nothing.
    if (light->grid_on && light->grid) {
        out->cell = Shade_light_grid_cell(light->grid, q[0], q[1]);
        if (!out->cell || out->cell->count == 0)
            return false;
    }
    return true;
}

float buffer_depth_at(const ShadeShadowFile* f, const float* q)
{
    // Worked: a box starting at 0 with extent 10 over an image 100 pixels wide maps x 2.5 to
    // column 25.
    const int w = f->image->width, h = f->image->height;
    // An empty or infinite extent makes no number of the position: the
    // saturating conversion keeps the index a pixel of the buffer.
    const int col = std::clamp(Shade_trunc_int((q[0] - f->box[0]) / f->extents[0] * static_cast<float>(w)), 0, w - 1);
    const int row = std::clamp(Shade_trunc_int((q[1] - f->box[1]) / f->extents[1] * static_cast<float>(h)), 0, h - 1);
    return Image_depth_get(f->image, col, row);
}

bool buffer_usable(const ShadeShadowFile* f)
{
    // A buffer is used only when its image was loaded with depth values and has pixels.
    return f->image && f->image->depth && f->image->width > 0 && f->image->height > 0;
}

bool buffer_holds(const ShadeShadowFile* f, const float* q)
{
    // Shadow-file boxes are laid out as x min, y min, x max, y max, unlike projection boxes.
    return q[0] >= f->box[0] && q[0] <= f->box[2] && q[1] >= f->box[1] && q[1] <= f->box[3];
}

// ---- soft shadows over the disc ----

// Transmission of one disc sample (candidate units) against the candidates,
// starting with the one that blocked this sample last.
double sample_transmission(ShadeState* s, const ShadeLight* light, ShadeSample* sample, const float* at)
{
    const ShadeProjList* c = s->soft_shadows;
    // t is the product of the factors of every candidate covering the sample; once it reaches 0
    // the test ends at once.
    double t = 1.0;
    auto test = [&](int k) {
        const ShadeProjEntry& e = c->items[k];
        if (!in_box(e, at) || !Shade_proj_entry_barycentric(s, e.origin, e.edge1, e.edge2, at))
            return false;
        t *= Shade_occluder_factor(s, light, e.triangle, s->hit_weight[0], s->hit_weight[1]);
        return true;
    };
    // The remembered candidate is tried first as a quick exit; when it only dims, t is reset
    // because the loop below tests it again.
    if (sample->hit >= 0 && sample->hit < c->count && test(sample->hit) && t <= 0)
        return 0.0;
    t = 1.0;
    for (int k = c->count - 1; k >= 0; --k)
        if (test(k) && t <= 0) {
            // The sample sits in the light's disc, which every state reads, so it is written only
            // when there are no workers.
            if (Shade_engine.workers == 0)
                sample->hit = k;
            return 0.0;
        }
    return t;
}

// One phase over the samples [from, to] (downward); returns the summed
// shortfall (each sample's 1 - t).
double disc_phase(ShadeState* s, ShadeLight* light, const float* q, int from, int to, bool buffers, double reach)
{
    ShadeSampleDisc* d = light->disc;
    double shortfall = 0.0;
    // Samples run from the high index down; the caller splits the disc into an outer range and an
    // inner range.
    for (int k = from; k >= to; --k) {
        ShadeSample* sample = &d->samples[k];
        // Sample offsets are on the unit disc; the jitter step is in scene units.
        const double sx = sample->unit[0] * d->radius + (SF_random() - 0.5) * d->jitter;
        const double sy = sample->unit[1] * d->radius + (SF_random() - 0.5) * d->jitter;
        double t = 1.0;
        // When buffers cover the disc, the shifted point is depth-tested against each usable
        // buffer; a single hit blocks the sample fully and skips the candidates.
        if (buffers) {
            const float moved[3] = {static_cast<float>(q[0] + sx), static_cast<float>(q[1] + sy), q[2]};
            for (const ShadeShadowFile* f = light->shadow_files; f; f = f->next)
                if (buffer_usable(f) && Shade_shadow_buffer_blocks(f, moved)) {
                    t = 0.0;
                    break;
                }
        }
        if (t > 0) {
            // Candidates were stored relative to the point and divided by the reach, so the offset
            // is scaled the same way.
            const float at[2] = {static_cast<float>(sx / reach), static_cast<float>(sy / reach)};
            t = sample_transmission(s, light, sample, at);
        }
        shortfall += 1.0 - t;
        // A negative spin draws a new random angle for each sample, otherwise the stored angle is
        // reused. Each unit offset is then rotated in place, keeping its length, so the next
        // shading point sees a turned pattern.
        if (d->spin < 0) {
            const double turn = SF_random() * 2.0 * M_PI;
            d->spin_sin = static_cast<float>(std::sin(turn));
            d->spin_cos = static_cast<float>(std::cos(turn));
        }
        const float x = sample->unit[0], y = sample->unit[1];
        sample->unit[0] = x * d->spin_cos + y * d->spin_sin;
        sample->unit[1] = y * d->spin_cos - x * d->spin_sin;
    }
    return shortfall;
}

// The soft visibility of the state's point, or -1 when the light is not
// soft-shadowed here (no disc).
float soft_visibility(ShadeState* s, ShadeLight* light)
{
    ShadeSampleDisc* d = light->disc;
    const float eps = Shade_scene.options.shadow_epsilon;
    // A point facing away from the light is fully blocked unless its surface is translucent.
    if (s->light_cos < 0 && !translucent(s))
        return 0.0f;
    float q[3];
    int ok = 1;
    // Soft shadows reach here only for lights with a direction; the point flag adds a position.
    if (light->flags & SHADE_LIGHT_POINT) {
        float to[3];
        for (int a = 0; a < 3; ++a)
            to[a] = light->position[a] - s->shadow_origin[a];
        // k is how far the light lies in front of the point along its axis; a point past the
        // light's own plane, with k below 0, is taken as fully lit.
        const double k = dot3(to, light->toward);
        if (k < 0)
            return 1.0f;
        Shade_light_space(light, s->shadow_origin, q);
        // Moves the point slightly toward the light in light space, since candidates must lie
        // wholly nearer the light than this depth.
        q[2] -= 0.01f;
        if (s->soft_shadows)
            ok = Shade_softshadow_candidates_point(light, s->soft_shadows, q, static_cast<float>(k));
    } else {
        // Lifts the point along its normal by the sine of the light angle times the disc radius,
        // plus epsilon. Worked: light_cos 0.6 and radius 2 give a lift of 1.6 plus epsilon.
        const double lift = std::sqrt(std::max(0.0, 1.0 - s->light_cos * s->light_cos)) * d->radius + eps;
        float p[3];
        for (int a = 0; a < 3; ++a)
            p[a] = static_cast<float>(s->point[a] + lift * s->normal[a]);
        Shade_light_space(light, p, q);
        q[2] -= eps;
        if (s->soft_shadows)
            ok = Shade_softshadow_candidates_dir(light, s->soft_shadows, q);
    }
    // A failed allocation is reported, and shading goes on with the candidates gathered so far.
    if (!ok)
        Shade_error("can't create soft-shadow list !!!\n");
    // Buffers count only when one covers the whole square of half size radius around the point.
    const bool buffers = Shade_shadow_buffers_cover(light->shadow_files, q, d->radius) != 0;
    const int candidates = s->soft_shadows ? s->soft_shadows->count : 0;
    // Nothing can block here: fully lit.
    if (candidates == 0 && !buffers)
        return 1.0f;
    const double reach = d->radius + d->jitter;
    const int n = d->count;
    // Outer samples are tested first; if all block or none do, the inner ones are skipped. Worked:
    // n 16, inner_count 4, outer_count 12; an outer shortfall of 3 gives 9, an inner shortfall of
    // 1 adds 3 for 12, and 12 / 16 = 0.75 goes through SF_smooth.
    double visibility = d->outer_count - disc_phase(s, light, q, n - 1, d->inner_count, buffers, reach);
    if (visibility <= 0)
        return 0.0f;
    if (visibility >= d->outer_count)
        return 1.0f;
    visibility += d->inner_count - disc_phase(s, light, q, d->inner_count - 1, 0, buffers, reach);
    return static_cast<float>(SF_smooth(visibility / n));
}

float hard_visibility(ShadeState* s, ShadeLight* light)
{
    float visibility;
    // The occluder distance is zeroed, so the attenuation below sees a blocker at distance 0.
    if (s->light_cos < 0 && !translucent(s)) {
        visibility = 0.0f;
        s->occluder_distance = 0.0f;
    } else if (light->flags & SHADE_LIGHT_DIRECTIONAL) {
        // A light with both a direction and a position takes this projection and buffer test; one
        // with only a position casts rays; one with neither casts no shadow.
        visibility = Shade_shadow_test(s, light, s->shadow_origin);
    } else if (light->flags & SHADE_LIGHT_POINT) {
        visibility = Shade_point_light_shadow_test(s, light);
    } else {
        visibility = 1.0f;
    }
    if (visibility <= 0.0f) {
        visibility = 0.0f;
        // With shadow attenuation, a fully blocked point keeps 1 - 1 / (a0 + a1 d + a2 d²) of the
        // light, d being the occluder distance, so farther occluders shadow less; a negative
        // result stays 0. Worked: a {1, 0.5, 0} and d 2 give 0.5. Partial visibility is not
        // changed.
        if (light->flags & SHADE_LIGHT_SHADOW_ATTEN) {
            const double d = std::fabs(s->occluder_distance);
            const float* a = light->shadow_attenuation;
            const double v = 1.0 - 1.0 / (a[0] + d * (a[1] + d * a[2]));
            visibility = v > 0 ? static_cast<float>(v) : 0.0f;
        }
    }
    return visibility;
}

// Step 6 onward: direction, falloff, cone and range. Returns the strength.
float light_strength(ShadeState* s, ShadeLight* light, float* L, float* colour)
{
    float attenuation = 1.0f;
    if (light->flags & SHADE_LIGHT_POINT) {
        for (int a = 0; a < 3; ++a)
            L[a] = light->position[a] - s->point[a];
        // A positioned light with an axis measures along the axis: L becomes the offset's
        // projection onto it, so falloff uses that depth and the final direction is the axis
        // itself.
        if (light->flags & SHADE_LIGHT_DIRECTIONAL) {
            const double k = dot3(L, light->toward);
            if (k <= 0) {
                // The axis points away from the point: no light at all.
                colour[0] = colour[1] = colour[2] = 0.0f;
                s->light_visibility = 0.0f;
                V3_normalize(L);
                return 0.0f;
            }
            for (int a = 0; a < 3; ++a)
                L[a] = static_cast<float>(light->toward[a] * k);
        }
        // Falloff is 1 / (c0 + c1 r + c2 r²) with r the distance, and it is computed only when
        // some light gets through.
        if (s->light_visibility > 0) {
            const double r = V3_length(L);
            const float* c = light->attenuation;
            attenuation = static_cast<float>(1.0 / (c[0] + r * (c[1] + r * c[2])));
            if ((light->flags & SHADE_LIGHT_SPOT) && attenuation > 0) {
                float to[3];
                for (int a = 0; a < 3; ++a)
                    to[a] = light->position[a] - s->point[a];
                V3_normalize(to);
                const double cosine = dot3(to, light->toward);
                // Outside the cone there is no light; inside, strength ramps linearly from 0 at
                // the cone edge to 1 on the axis. Worked: cone_cos 0.8 and cosine 0.9 keep 0.5 of
                // the falloff.
                if (cosine < light->cone_cos) {
                    s->light_visibility = 0.0f;
                    attenuation = 0.0f;
                } else {
                    attenuation = static_cast<float>(attenuation * (cosine - light->cone_cos) / (1.0 - light->cone_cos));
                }
            }
        }
        if (s->light_visibility <= 0)
            attenuation = 0.0f;
        V3_normalize(L);
    } else {
        // A light without a position shines along its axis everywhere, with no falloff.
        V3_copy(L, light->toward);
    }
    // Maps intensity times visibility times falloff into range[0]..range[1], so a blocked point
    // still gets range[0].
    const double strength = light->range[0] + (light->range[1] - light->range[0]) * light->effective_intensity *
                                                  s->light_visibility * attenuation;
    for (int a = 0; a < 3; ++a)
        colour[a] = static_cast<float>(light->color[a] * strength);
    return static_cast<float>(strength);
}

} // namespace

float Shade_light_visibility(ShadeState* s, ShadeLight* light, float* L, float* colour)
{
    // N.light is taken from the axis; the shadow tests read it through the state.
    s->light_cos = dot3(s->normal, light->toward);
    if (!(light->flags & SHADE_LIGHT_SHADOWS)) {
        s->light_visibility = 1.0f;
    } else {
        float saved[3];
        // A translucent surface lit from behind tests its shadow from the back shadow origin, and
        // the front origin is restored afterward.
        const bool swapped = s->light_cos < 0 && translucent(s);
        if (swapped) {
            V3_copy(saved, s->shadow_origin);
            V3_copy(s->shadow_origin, s->back_shadow_origin);
        }
        // Disc sampling needs more than one sample, a disc and a direction flag; every other light
        // takes the hard test.
        if (light->samples > 1 && light->disc && (light->flags & SHADE_LIGHT_DIRECTIONAL))
            s->light_visibility = soft_visibility(s, light);
        else
            s->light_visibility = hard_visibility(s, light);
        if (swapped)
            V3_copy(s->shadow_origin, saved);
    }
    const float strength = light_strength(s, light, L, colour);
    // Unshadowed lights recompute N.light from the final direction, which for a plain positioned
    // light points at the light rather than along the axis.
    if (!(light->flags & SHADE_LIGHT_SHADOWS))
        s->light_cos = dot3(s->normal, L);
    // A translucent surface lit from behind gets no direct light, but colour_out keeps the
    // strength from the back-side test.
    if (s->light_cos < 0 && translucent(s)) {
        s->light_visibility = 0.0f;
        return 0.0f;
    }
    return strength;
}

float Shade_shadow_test(ShadeState* s, ShadeLight* light, const float* point)
{
    // Lights without an axis skip light space: a positioned one casts rays, and any other casts no
    // shadow.
    if (!(light->flags & SHADE_LIGHT_DIRECTIONAL))
        return (light->flags & SHADE_LIGHT_POINT) ? Shade_point_light_shadow_test(s, light) : 1.0f;
    float q[3];
    Shade_light_space(light, point, q);
    // Any usable buffer that holds the point and hides it blocks fully, before any triangle is
    // tested.
    for (const ShadeShadowFile* f = light->shadow_files; f; f = f->next)
        if (buffer_usable(f) && buffer_holds(f, q) && Shade_shadow_buffer_depth_test(s, f, q))
            return 0.0f;
    const float eps = Shade_scene.options.shadow_epsilon;
    const ShadeProjList* list = light->projection;
    double result = 1.0;
    // cached_occluder is a list index plus 1, with 0 for none. The cached entry is tried first;
    // unless it blocks fully it is cleared, even when it only dimmed the result, which is kept.
    if (light->cached_occluder > 0 && list && light->cached_occluder <= list->count) {
        const ShadeProjEntry& e = list->items[light->cached_occluder - 1];
        if (in_box(e, q) && Shade_proj_entry_barycentric(s, e.origin, e.edge1, e.edge2, q)) {
            const double g = entry_depth(s, e) - q[2];
            // The occluder's plane must lie nearer the light than the point by more than epsilon;
            // g is then negative and is stored as the occluder distance.
            if (g + eps < 0) {
                s->occluder_distance = static_cast<float>(g);
                result *= Shade_occluder_factor(s, light, e.triangle, s->hit_weight[0], s->hit_weight[1]);
                if (result <= 0)
                    return 0.0f;
            }
        }
        light->cached_occluder = 0;
    }
    Entries entries;
    if (!entries_at(light, q, &entries))
        return static_cast<float>(result);
    // An entry is cached only when there are no workers and no shadow attenuation, and only when
    // its surface's shadow dim is 0.
    const bool cache = Shade_engine.workers == 0 && !(light->flags & SHADE_LIGHT_SHADOW_ATTEN);
    // Walks down from the last entry that starts in front of the point; factors multiply, so two
    // occluders letting half through each leave 0.25.
    for (int k = entries.search(q[2]); k >= 0; --k) {
        const ShadeProjEntry& e = entries.at(k);
        if (!in_box(e, q) || !Shade_proj_entry_barycentric(s, e.origin, e.edge1, e.edge2, q))
            continue;
        const double g = entry_depth(s, e) - q[2];
        if (!(g + eps < 0))
            continue;
        s->occluder_distance = static_cast<float>(g);
        const ShadeSurface* surface = Shade_engine.triangles->items[e.triangle].surface;
        if (cache && surface && surface->shadow_dim == 0.0f)
            light->cached_occluder = entries.index(k) + 1;
        result *= Shade_occluder_factor(s, light, e.triangle, s->hit_weight[0], s->hit_weight[1]);
        if (result <= 0)
            return 0.0f;
    }
    return static_cast<float>(result);
}

float Shade_point_light_shadow_test(ShadeState* s, ShadeLight* light)
{
    float direction[3];
    for (int a = 0; a < 3; ++a)
        direction[a] = light->position[a] - s->shadow_origin[a];
    const double length = V3_length(direction);
    // A shadow origin at the light's position leaves no direction and counts as lit.
    if (!V3_normalize(direction))
        return 1.0f;
    const ShadeTriangleList* triangles = Shade_engine.triangles;
    const ShadeVertex* v = Shade_engine.vertices->items;
    const double eps = Shade_scene.options.shadow_epsilon;
    // Every triangle from index 1 is tested, with no grid or depth order; a hit counts only
    // between epsilon and the light's distance, which leaves out hits at the origin and beyond the
    // light.
    for (int k = 1; k < triangles->count; ++k) {
        const ShadeTriangle& t = triangles->items[k];
        const float* p0 = v[t.vertex[0]].position;
        float e1[3], e2[3];
        V3_sub(e1, v[t.vertex[1]].position, p0);
        V3_sub(e2, v[t.vertex[2]].position, p0);
        double hit[3];
        if (Shade_ray_triangle_hit(hit, p0, e1, e2, s->shadow_origin, direction) && hit[2] > eps && hit[2] < length)
            return 0.0f;
    }
    return 1.0f;
}

float Shade_occluder_factor(ShadeState* s, const ShadeLight* light, int triangle, double w1, double w2)
{
    // With the option set, the triangle's transmission at the weights decides. Otherwise the dims
    // mix: light dim 0.2 and surface dim 0.5 give 0.2 + 0.8 × 0.5 = 0.6; a triangle without a
    // surface passes only the light's dim.
    if (Shade_scene.options.shadow_transp)
        return Shade_proj_entry_transparency(s, light, triangle, w1, w2);
    const ShadeSurface* surface = Shade_engine.triangles->items[triangle].surface;
    const float dim = surface ? surface->shadow_dim : 0.0f;
    return light->shadow_dim + (1.0f - light->shadow_dim) * dim;
}

// ---- soft shadows ----

namespace {

// Appends a candidate from three light-space corners relative to the point
// (already divided by the reach); false when the list cannot grow.
bool candidate_add(ShadeProjList* list, const float (*p)[3], int triangle)
{
    // Grows by kCandidateStep through a copy, so when realloc fails the list keeps its old items,
    // capacity and count.
    if (list->count >= list->capacity) {
        ShadeProjList grown = *list;
        const int capacity = list->capacity + kCandidateStep;
        auto* items = static_cast<ShadeProjEntry*>(std::realloc(list->items, static_cast<size_t>(capacity) * sizeof(ShadeProjEntry)));
        if (!items)
            return false;
        grown.items = items;
        grown.capacity = capacity;
        *list = grown;
    }
    ShadeProjEntry& e = list->items[list->count++];
    // Stores the corners as first corner plus two edges with a six-value box, the same form as
    // projection entries, so the same box and barycentric tests apply.
    for (int a = 0; a < 3; ++a) {
        e.origin[a] = p[0][a];
        e.edge1[a] = p[1][a] - p[0][a];
        e.edge2[a] = p[2][a] - p[0][a];
        e.box[a] = std::min({p[0][a], p[1][a], p[2][a]});
        e.box[3 + a] = std::max({p[0][a], p[1][a], p[2][a]});
    }
    e.triangle = triangle;
    return true;
}

// Only x and y matter: after division by the reach, every disc sample lies in the square [-1, 1].
bool overlaps_unit(const float (*p)[3])
{
    for (int a = 0; a < 2; ++a) {
        const float lo = std::min({p[0][a], p[1][a], p[2][a]});
        const float hi = std::max({p[0][a], p[1][a], p[2][a]});
        if (lo > 1.0f || hi < -1.0f)
            return false;
    }
    return true;
}

// Every entry nearer the light than the point, with its corners mapped by
// `place` (false: left out); the overlapping ones become candidates.
template <typename Place>
int candidates_collect(ShadeLight* light, ShadeProjList* list, const float* q, Place place)
{
    // The list is emptied first, so a point with nothing to search ends with no candidates.
    list->count = 0;
    Entries entries;
    if (!entries_at(light, q, &entries))
        return 1;
    for (int k = entries.search(q[2]); k >= 0; --k) {
        const ShadeProjEntry& e = entries.at(k);
        // Only triangles wholly nearer the light, with their z maximum below the point's depth,
        // are kept; the hard test instead compares the plane's depth at one spot.
        if (!(e.box[5] < q[2]))
            continue;
        float p[3][3];
        for (int a = 0; a < 3; ++a) {
            p[0][a] = e.origin[a];
            p[1][a] = e.origin[a] + e.edge1[a];
            p[2][a] = e.origin[a] + e.edge2[a];
        }
        // place may reject a triangle outright; the mapped corners must then overlap the unit
        // square.
        if (!place(p) || !overlaps_unit(p))
            continue;
        if (!candidate_add(list, p, e.triangle))
            return 0;
    }
    return 1;
}

} // namespace

int Shade_softshadow_candidates_dir(ShadeLight* light, ShadeProjList* list, const float* q)
{
    if (!light->disc)
        return 1;
    const double reach = light->disc->radius + light->disc->jitter;
    // Worked: reach 2, corner x 5 and point x 4 give 0.5.
    return candidates_collect(light, list, q, [&](float (*p)[3]) {
        for (int i = 0; i < 3; ++i)
            for (int a = 0; a < 2; ++a)
                p[i][a] = static_cast<float>((p[i][a] - q[a]) / reach);
        return true;
    });
}

int Shade_softshadow_candidates_point(ShadeLight* light, ShadeProjList* list, const float* q, float distance)
{
    if (!light->disc)
        return 1;
    const double reach = light->disc->radius + light->disc->jitter;
    // The light sits at depth 0 over (lx, ly); corners are carried along
    // their rays from the light onto the point's plane.
    const float lx = light->light_position[0], ly = light->light_position[1];
    return candidates_collect(light, list, q, [&](float (*p)[3]) {
        for (int i = 0; i < 3; ++i) {
            // A corner at or behind the light's depth cannot be carried onto the plane, so its
            // triangle is left out.
            if (!(p[i][2] > 1e-5f))
                return false;
            // Carries each corner out from the light onto the point's plane. Worked: light x 0,
            // corner x 1 at depth 2 and distance 4 give x 2, before the point is subtracted and
            // the reach divides.
            const double scale = distance / p[i][2];
            p[i][0] = static_cast<float>((lx + (p[i][0] - lx) * scale - q[0]) / reach);
            p[i][1] = static_cast<float>((ly + (p[i][1] - ly) * scale - q[1]) / reach);
        }
        return true;
    });
}

// ---- shadow buffers ----

int Shade_shadow_buffers_cover(const ShadeShadowFile* files, const float* q, float reach)
{
    // The square q ± reach must lie wholly inside the buffer's box.
    for (const ShadeShadowFile* f = files; f; f = f->next)
        if (buffer_usable(f) && q[0] - reach >= f->box[0] && q[0] + reach <= f->box[2] && q[1] - reach >= f->box[1] &&
            q[1] + reach <= f->box[3])
            return 1;
    return 0;
}

int Shade_shadow_buffer_blocks(const ShadeShadowFile* f, const float* q)
{
    if (!buffer_usable(f) || !buffer_holds(f, q))
        return 0;
    // The stored value, less the buffer epsilon, is compared with the negated light-space depth; a
    // larger value hides the point.
    return buffer_depth_at(f, q) - Shade_scene.options.shadow_buffer_epsilon > -q[2] ? 1 : 0;
}

int Shade_shadow_buffer_depth_test(ShadeState* s, const ShadeShadowFile* f, const float* q)
{
    if (!Shade_shadow_buffer_blocks(f, q))
        return 0;
    // The negated buffer depth becomes the occluder distance that shadow attenuation reads.
    s->occluder_distance = -buffer_depth_at(f, q);
    return 1;
}

// ---- depth search ----

int Shade_depth_list_search(const ShadeProjList* list, float depth)
{
    if (!list)
        return -1;
    // Lower-bound bisection finds the first z minimum not below the depth, then steps back one;
    // entries must be sorted by z minimum. Worked: z minima 1, 3, 5 and depth 4 end at lo 2, so
    // entry 1.
    int lo = 0, hi = list->count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (list->items[mid].box[2] < depth)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

int Shade_depth_cell_search(const ShadeIndexList* cell, const ShadeProjList* list, float depth)
{
    if (!cell || !list)
        return -1;
    int lo = 0, hi = cell->count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        // Same bisection through the cell's indexes, which must keep list order for the keys to
        // stay sorted.
        if (list->items[cell->items[mid]].box[2] < depth)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

/*
 * Carries light from emitting triangles to the engine's vertices in a pre-pass, and supplies the
 * sorted (index, key) lists and the ray–triangle test that pass relies on. Shade_emission_prepass
 * makes the vertex order and vertex light lists, sorts the vertices along the longest axis of
 * their box (recording that axis in sort_axis), then runs Shade_emission_transfer once per step.
 * Each transfer turns every emitting triangle (and, after step 0, every triangle with a lit
 * corner) into an Emitter, works out how far it reaches, and walks the sorted vertices near its
 * centre, adding light to each through vertex_receive. Light accumulates across the steps and is
 * divided by the step count at the end.
 */
#include "render/shade_emission.h"

#include "render/shade_model.h"
#include "render/shade_scene.h"
#include "render/shade_state.h"
#include "render/shade_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// How many entries Shade_hit_list_push asks Shade_list_append to grow by when a list is full.
enum { kHitListStep = 100 };

// An empty list with room for max(n, 1) entries; null when memory runs out.
template <typename List>
List* list_new(int n)
{
    // The list header is zeroed by calloc, so count starts at 0; an n below 1 still gets one slot,
    // so a scene without vertices yields an empty list rather than null.
    auto* list = static_cast<List*>(std::calloc(1, sizeof(List)));
    if (list && !Shade_list_grow(list, std::max(n, 1))) {
        std::free(list);
        return nullptr;
    }
    return list;
}

double dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void cross(double* out, const double* a, const double* b)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The attenuation c2 r^2 + c1 r + c0 of an emitting surface.
struct Falloff {
    double c0, c1, c2;
    // Evaluated in Horner form: with c0 = 1, c1 = 0, c2 = 1 and r = 3 this is (1·3 + 0)·3 + 1 =
    // 10.
    double at(double r) const { return (c2 * r + c1) * r + c0; }
};

// One triangle's emission for a step: its colour, strength, geometry.
struct Emitter {
    // s is the colour given off, strength its largest channel, area half the length of the edge
    // cross product, normal a unit vector, centre the centroid and p the three corner positions.
    double s[3];
    double strength;
    double area;
    double normal[3];
    double centre[3];
    double p[3][3];
    Falloff falloff;
};

// True when any of the triangle's three corners was flagged lit by an earlier step; after step 0
// only such triangles pass light on.
bool vertex_lit(const ShadeVertexLight* light, const ShadeTriangle* t)
{
    for (int v : t->vertex)
        if (light->items[v].flags & SHADE_VERTEX_LIT)
            return true;
    return false;
}

// Colour and strength; false when the triangle gives nothing this step.
bool emitter_colour(Emitter* e, const ShadeTriangle* t, const ShadeVertexLight* light, int step)
{
    const ShadeSurface* surface = t->surface;
    const bool emits = surface && (surface->flags & SHADE_SURFACE_EMISSION);
    // An emitting surface gives its emission colour on every step, step 0 included; any other
    // triangle re-emits, from step 1 on, the mean of its corners' previous light.
    if (emits) {
        for (int i = 0; i < 3; ++i)
            e->s[i] = surface->emission[i];
    } else {
        if (step == 0 || !vertex_lit(light, t))
            return false;
        for (int i = 0; i < 3; ++i)
            e->s[i] = (light->items[t->vertex[0]].previous[i] + light->items[t->vertex[1]].previous[i] +
                       light->items[t->vertex[2]].previous[i]) / 3.0;
    }
    // Strength is the brightest channel: emission (0.2, 0.9, 0.4) gives 0.9, and that value sets
    // the emitter's reach.
    e->strength = std::max({e->s[0], e->s[1], e->s[2]});
    if (surface)
        e->falloff = {surface->emission_attenuation[0], surface->emission_attenuation[1],
                      surface->emission_attenuation[2]};
    else
        e->falloff = {1, 1, 1};
    return true;
}

void emitter_geometry(Emitter* e, const ShadeTriangle* t, const ShadeVertex* v)
{
    for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a)
            e->p[k][a] = v[t->vertex[k]].position[a];
    double e1[3], e2[3];
    for (int a = 0; a < 3; ++a) {
        e1[a] = e->p[1][a] - e->p[0][a];
        e2[a] = e->p[2][a] - e->p[0][a];
        e->centre[a] = (e->p[0][a] + e->p[1][a] + e->p[2][a]) / 3.0;
    }
    cross(e->normal, e1, e2);
    const double length = std::sqrt(dot(e->normal, e->normal));
    e->area = length / 2.0;
    const float* m = v[t->vertex[0]].normal;
    // The cross product's direction depends on the corner order, so it is turned to agree with the
    // stored normal of the first corner; vertex_receive tests which side a vertex lies on against
    // this normal.
    const double sign = e->normal[0] * m[0] + e->normal[1] * m[1] + e->normal[2] * m[2] < 0 ? -1.0 : 1.0;
    // A degenerate triangle (length 0) gets a zero normal and zero area, so strength·area is 0 and
    // vertex_receive's first cut-off stops it from adding light.
    for (double& c : e->normal)
        c = length > 0 ? sign * c / length : 0.0;
}

// The distance at which strength x area / attenuation falls to one level.
// A surface without a quadratic term has no finite reach: it lights
// nothing (its reach is never computed from a division by 0).
bool emitter_reach(const Emitter& e, double* reach)
{
    const Falloff& f = e.falloff;
    if (f.c2 == 0.0)
        return false;
    // Solves c2 r² + c1 r + c0 = strength·area/level for its larger root −p/2 + √q. With c0 = 1,
    // c1 = 0, c2 = 1 and strength·area = 1 the target is 255, so q = 254 and the reach is about
    // 15.94. A negative or NaN q means there is no real root, and the triangle is skipped.
    const double p = f.c1 / f.c2;
    const double q = p * p / 4.0 - (f.c0 - e.strength * e.area / SHADE_LIGHT_LEVEL) / f.c2;
    if (!(q >= 0.0))
        return false;
    *reach = std::sqrt(q) - p / 2.0;
    return std::isfinite(*reach);
}

// Light from the emitter onto one vertex (position q, normal m), added.
void vertex_receive(const Emitter& e, ShadeVertexLightEntry* out, const ShadeVertex& vertex,
                    const ShadeVertexLight* light, const ShadeTriangle* t, int step)
{
    const double q[3] = {vertex.position[0], vertex.position[1], vertex.position[2]};
    const double m[3] = {vertex.normal[0], vertex.normal[1], vertex.normal[2]};
    double d[3];
    for (int a = 0; a < 3; ++a)
        d[a] = q[a] - e.centre[a];
    // The first cut-off uses the distance to the centroid: a vertex where strength·area over the
    // attenuation is not above one level (or is NaN) receives nothing.
    const double r = std::sqrt(dot(d, d));
    if (!(e.strength * e.area / e.falloff.at(r) > SHADE_LIGHT_LEVEL))
        return;
    float p0[3], e1[3], e2[3], from[3], along[3];
    for (int a = 0; a < 3; ++a) {
        p0[a] = static_cast<float>(e.p[0][a]);
        e1[a] = static_cast<float>(e.p[1][a] - e.p[0][a]);
        e2[a] = static_cast<float>(e.p[2][a] - e.p[0][a]);
        from[a] = vertex.position[a];
        along[a] = static_cast<float>(e.normal[a]);
    }
    // The ray runs from the vertex along the emitter's unit normal, and hit holds (u, v, t). A t
    // below −1e-5 means the vertex sits in front of the triangle within its outline, at
    // perpendicular distance −t; there the light is area over the attenuation at that distance,
    // with no angle terms.
    double hit[3];
    if (Shade_ray_triangle_hit(hit, p0, e1, e2, from, along) && hit[2] < -1e-5) {
        // Straight in front of the triangle.
        const double f = e.area / e.falloff.at(-hit[2]);
        for (int i = 0; i < 3; ++i)
            out->light[i] += static_cast<float>(f * e.s[i]);
    } else {
        // Otherwise a is the vertex's height above the emitter's plane and b the cosine between
        // the direction from the centre and the vertex normal. Light arrives only on the front
        // side (a > 0) and at a vertex whose normal faces back toward the triangle (b < 0).
        const double a = dot(d, e.normal);
        const double b = r > 0 ? dot(d, m) / r : 0.0;
        if (a > 1e-5 && r > 1e-5 && b < 0) {
            // −a·b/r is the product of the two cosines, so centre = k·cos at the emitter·cos at
            // the vertex / attenuation. From step 1 the centroid carries 0.625 of the weight and
            // each corner 0.125 of its own previous light (0.625 + 3 × 0.125 = 1); on step 0 the
            // centroid carries all of it.
            const double k = step == 0 ? 1.0 : 0.625;
            const double centre = -k * a * b / r / e.falloff.at(r);
            double total[3] = {centre * e.s[0], centre * e.s[1], centre * e.s[2]};
            for (int v = 0; step > 0 && v < 3; ++v) {
                double dk[3];
                for (int i = 0; i < 3; ++i)
                    dk[i] = q[i] - e.p[v][i];
                const double rk = std::sqrt(dot(dk, dk));
                const double ak = dot(dk, e.normal);
                const double bk = rk > 0 ? dot(dk, m) / rk : 0.0;
                if (ak > 1e-5 && rk > 1e-5 && bk < 0) {
                    const double f = -0.125 * ak * bk / rk / e.falloff.at(rk);
                    for (int i = 0; i < 3; ++i)
                        total[i] += f * light->items[t->vertex[v]].previous[i];
                }
            }
            for (int i = 0; i < 3; ++i)
                out->light[i] += static_cast<float>(total[i] * e.area);
        }
    }
    // The vertex is flagged once its accumulated light tops one level, which lets the triangles it
    // belongs to re-emit on the next step.
    if (out->light[0] + out->light[1] + out->light[2] > SHADE_LIGHT_LEVEL)
        out->flags |= SHADE_VERTEX_LIT;
}

// Axis of the last Shade_vertex_order_build. Shade_emission_transfer reads it to compare emitter
// centres with the order keys, so the order must be built before any transfer.
int sort_axis = 0;

} // namespace

// ---- lists ----

ShadeVertexOrder* Shade_vertex_order_new(int n)
{
    return list_new<ShadeVertexOrder>(n);
}

ShadeVertexLight* Shade_vertex_light_list_new(int n)
{
    return list_new<ShadeVertexLight>(n);
}

void Shade_vertex_order_free(ShadeVertexOrder* list)
{
    Shade_list_release(list);
}

void Shade_vertex_light_list_free(ShadeVertexLight* list)
{
    Shade_list_release(list);
}

int Shade_hit_list_push(ShadeVertexOrder* list, int index, float key)
{
    ShadeOrderEntry* slot = Shade_list_append(list, kHitListStep);
    if (!slot)
        return 0;
    *slot = {index, key};
    return 1;
}

void Shade_vertex_order_sort(ShadeVertexOrder* list)
{
    if (!list || list->count < 2)
        return;
    // Two entries are put in order by a single swap, without calling the sort.
    if (list->count == 2) {
        if (list->items[1].key < list->items[0].key)
            std::swap(list->items[0], list->items[1]);
        return;
    }
    Shade_vertex_order_quicksort(list, 0, list->count - 1);
}

void Shade_vertex_order_quicksort(ShadeVertexOrder* list, int first, int last)
{
    // An out-of-range or empty span is ignored rather than clamped.
    if (!list || first < 0 || last >= list->count || first >= last)
        return;
    // An introspective sort keeps O(n log n) on sorted runs (vertices of a
    // generated model come in order along their stems); a key that is not
    // a number sorts last.
    auto key = [](const ShadeOrderEntry& e) { return std::isnan(e.key) ? INFINITY : e.key; };
    // std::sort needs a strict weak order, which NaN comparisons break; mapping NaN keys to
    // infinity restores one.
    std::sort(list->items + first, list->items + last + 1,
              [&key](const ShadeOrderEntry& a, const ShadeOrderEntry& b) { return key(a) < key(b); });
}

int Shade_vertex_order_search(const ShadeVertexOrder* list, float value)
{
    if (!list || list->count == 0)
        return -1;
    int lo = 0, hi = list->count; // the answer + 1 lies in [lo, hi]
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        // This finds an upper bound: lo ends at the first key above value. For keys 1, 2, 2, 5 and
        // value 2, lo ends at 3 and entry 2 is returned; for value 0 it ends at 0, giving −1.
        if (list->items[mid].key <= value)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

// ---- the scene ----

void Shade_vertex_bounds(ShadeState*, double* box)
{
    // With no vertices the box stays inverted (min 1e20, max −1e20), so every extent is equal and
    // the order builder picks axis 0.
    for (int a = 0; a < 3; ++a) {
        box[a] = 1e20;
        box[3 + a] = -1e20;
    }
    const ShadeVertexList* vertices = Shade_engine.vertices;
    for (int i = 0; vertices && i < vertices->count; ++i)
        for (int a = 0; a < 3; ++a) {
            box[a] = std::min(box[a], static_cast<double>(vertices->items[i].position[a]));
            box[3 + a] = std::max(box[3 + a], static_cast<double>(vertices->items[i].position[a]));
        }
}

int Shade_vertex_order_build(ShadeState* state)
{
    double box[6];
    Shade_vertex_bounds(state, box);
    int axis = 0;
    // Ties keep the lower axis: extents 4, 10, 10 choose axis 1.
    for (int a = 1; a < 3; ++a)
        if (box[3 + a] - box[a] > box[3 + axis] - box[axis])
            axis = a;
    sort_axis = axis;
    ShadeVertexOrder* order = Shade_engine.vertex_order;
    const ShadeVertexList* vertices = Shade_engine.vertices;
    // Vertices beyond the order's capacity are left out, and count becomes the number of entries
    // written.
    const int n = vertices ? std::min(vertices->count, order->capacity) : 0;
    for (int i = 0; i < n; ++i)
        order->items[i] = {i, vertices->items[i].position[axis]};
    order->count = n;
    Shade_vertex_order_sort(order);
    return axis;
}

// ---- the pre-pass ----

int Shade_emission_prepass(ShadeState* state)
{
    // Lists left by an earlier pre-pass are released first, so repeated calls do not leak them.
    Shade_emission_lists_free();
    const int n = Shade_engine.vertices ? Shade_engine.vertices->count : 0;
    Shade_engine.vertex_order = Shade_vertex_order_new(n);
    Shade_engine.vertex_light = Shade_vertex_light_list_new(n);
    if (!Shade_engine.vertex_order || !Shade_engine.vertex_light) {
        Shade_emission_lists_free();
        return 0;
    }
    // Both counts are set to n so that every vertex has an entry the transfers can index by vertex
    // number.
    Shade_engine.vertex_order->count = n;
    Shade_engine.vertex_light->count = n;
    Shade_vertex_order_build(state);
    // Step 0 lights vertices from emitting surfaces only.
    Shade_emission_transfer(state, 0);
    const int steps = Shade_scene.options.emission_count;
    ShadeVertexLight* light = Shade_engine.vertex_light;
    for (int step = 1; step < steps; ++step) {
        // light is never cleared between steps, so previous holds the running total and each step
        // adds onto it. With emission 3, steps 0, 1 and 2 run and the totals are then divided by
        // 3.
        for (int i = 0; i < light->count; ++i)
            std::copy(light->items[i].light, light->items[i].light + 3, light->items[i].previous);
        Shade_emission_transfer(state, step);
    }
    if (steps >= 2)
        for (int i = 0; i < light->count; ++i)
            for (float& c : light->items[i].light)
                c /= static_cast<float>(steps);
    return 1;
}

void Shade_emission_transfer(ShadeState*, int step)
{
    const ShadeTriangleList* triangles = Shade_engine.triangles;
    const ShadeVertexList* vertices = Shade_engine.vertices;
    ShadeVertexLight* light = Shade_engine.vertex_light;
    const ShadeVertexOrder* order = Shade_engine.vertex_order;
    if (!triangles || !vertices || !light || !order)
        return;
    // Entries are used from index 1 on; triangle 0 is skipped, as in the screen grid fill.
    for (int k = 1; k < triangles->count; ++k) {
        const ShadeTriangle* t = &triangles->items[k];
        Emitter e{};
        if (!emitter_colour(&e, t, light, step))
            continue;
        emitter_geometry(&e, t, vertices->items);
        double reach = 0;
        if (!emitter_reach(e, &reach))
            continue;
        const double centre = e.centre[sort_axis];
        // The walk starts at the last vertex keyed at or below centre − reach (at 0 when there is
        // none) and stops after the first vertex whose key lies reach or more from the centre;
        // vertex_receive applies its own distance cut-off to each vertex it visits.
        int i = std::max(0, Shade_vertex_order_search(order, static_cast<float>(centre - reach)));
        for (; i < order->count; ++i) {
            const int v = order->items[i].index;
            vertex_receive(e, &light->items[v], vertices->items[v], light, t, step);
            if (std::fabs(order->items[i].key - centre) >= reach)
                break;
        }
    }
}

void Shade_emission_lists_free()
{
    Shade_vertex_order_free(Shade_engine.vertex_order);
    Shade_vertex_light_list_free(Shade_engine.vertex_light);
    // Nulling the pointers lets a later pre-pass or a second call to this function run without
    // releasing the same lists again.
    Shade_engine.vertex_order = nullptr;
    Shade_engine.vertex_light = nullptr;
}

// ---- rays ----

namespace {

// Cramer's rule in the Möller–Trumbore arrangement, with p = d × e2 and q = s × e1, worked in
// double from the float inputs. The negated test also rejects a NaN determinant.
int ray_hit(double* out, const float* p0, const float* e1f, const float* e2f, const float* origin,
            const float* direction)
{
    const double e1[3] = {e1f[0], e1f[1], e1f[2]}, e2[3] = {e2f[0], e2f[1], e2f[2]};
    const double d[3] = {direction[0], direction[1], direction[2]};
    const double s[3] = {static_cast<double>(origin[0]) - p0[0], static_cast<double>(origin[1]) - p0[1],
                         static_cast<double>(origin[2]) - p0[2]};
    double p[3], q[3];
    cross(p, d, e2);
    const double det = dot(e1, p);
    if (!(std::fabs(det) >= 1e-20))
        return 0;
    cross(q, s, e1);
    out[0] = dot(s, p) / det;
    out[1] = dot(d, q) / det;
    out[2] = dot(e2, q) / det;
    return 1;
}

} // namespace

int Shade_ray_plane_hit(double* out, const float* p0, const float* e1, const float* e2, const float* origin,
                        const float* direction)
{
    return ray_hit(out, p0, e1, e2, origin, direction);
}

int Shade_ray_triangle_hit(double* out, const float* p0, const float* e1, const float* e2, const float* origin,
                           const float* direction)
{
    if (!ray_hit(out, p0, e1, e2, origin, direction))
        return 0;
    // t is not limited, so hits behind the origin count; vertex_receive relies on this when it
    // tests for a negative t.
    return out[0] >= 0 && out[0] <= 1 && out[1] >= 0 && out[0] + out[1] <= 1 ? 1 : 0;
}

/*
 * Collects the triangles of transparent point sets into one process-wide record list and orders it
 * for the current view. TriangleListCreate walks the tree with a stack of inherited material and
 * texture state, and appends one record per stored triangle with its texture coordinates. Each
 * scene reference's placement is copied into a matrix list, and records point at those copies.
 * TriangleListPrepare sorts the records: it puts every record's corners into sort space,
 * quicksorts a permutation held in the records' order fields by minimum z, then refines it with
 * pairwise comparisons. A new view only clears the prepared flag; TriangleListFree drops the
 * records and the matrices.
 */
#include "geometry/triangle_list.h"

#include "report/report.h"
#include "runtime/display_material.h"
#include "runtime/gfx.h"
#include "runtime/matrix.h"
#include "runtime/memory.h"
#include "runtime/node_transform.h"
#include "runtime/primitive.h"
#include "geometry/scene_walk.h"
#include "geometry/tube_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Records start with room for 100 and grow by at least 100 at a time; the matrix list starts at 10
// pointers and grows by 10.
constexpr int kRecordsFirst = 100;
constexpr int kRecordsStep = 100;
constexpr int kMatricesFirst = 10;
constexpr int kMatricesStep = 10;
constexpr double kTiny = 1e-10;
// Bit of the drawing flags that selects depth sorting over shared-edge sorting in
// TriangleListPrepare.
constexpr int kDrawDepthMode = 0x40000;

struct MatrixList {
    int32_t count;
    int32_t capacity;
    float** matrices; // each its own block, so records may point at them
};

TriangleList* g_list = nullptr;
MatrixList g_matrices = {0, 0, nullptr};
// Sort-space matrix; it stays the identity until TriangleListSetView stores a modelview.
M4 g_sort_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Set only after a sort with the current sort matrix; TriangleListSetView and TriangleListFree
// clear it.
bool g_prepared = false;
bool g_any_transparent = false;

// ------------------------------------------------------------ lists

void records_reserve(TriangleList* list, int needed)
{
    // Grows only when the needed records don't fit, and then by at least kRecordsStep. With count
    // 95, capacity 100 and needed 10, capacity becomes 200; with needed 250 it becomes 350. The
    // sum is taken in long long so that TriangleListGrow can refuse a capacity past INT_MAX.
    if (list->count + needed <= list->capacity)
        return;
    const long long capacity = static_cast<long long>(list->capacity) + std::max(kRecordsStep, needed);
    list->records = static_cast<TriangleRecord*>(
        TriangleListGrow(list->records, capacity, sizeof(TriangleRecord), "triangle-list"));
    list->capacity = static_cast<int32_t>(capacity);
}

// Appends a copy of m and returns it. The pointer array may move when it grows, but each copy is
// its own 16-float block that stays put until matrices_free.
const float* matrix_add(const float* m)
{
    MatrixList& l = g_matrices;
    if (l.count == l.capacity) {
        const long long capacity = static_cast<long long>(l.capacity) + (l.capacity ? kMatricesStep : kMatricesFirst);
        l.matrices = static_cast<float**>(TriangleListGrow(l.matrices, capacity, sizeof(float*), "matrix-list"));
        l.capacity = static_cast<int32_t>(capacity);
    }
    auto* copy = static_cast<float*>(TriangleListGrow(nullptr, 16, sizeof(float), "matrix-list"));
    M4_copy(copy, m);
    l.matrices[l.count++] = copy;
    return copy;
}

void matrices_free()
{
    for (int i = 0; i < g_matrices.count; ++i)
        Mem_free(g_matrices.matrices[i]);
    Mem_free(g_matrices.matrices);
    // Resetting to empty makes the next matrix_add start again at kMatricesFirst.
    g_matrices = {0, 0, nullptr};
}

// ------------------------------------------------------------ collecting

struct CollectState {
    // Placement of the enclosing scene reference, or null outside references. t is the texture t
    // of the next ring collected.
    const float* placement;
    float t, s_scale, t_scale, s_offset;
    bool transparent;
    MaterialEntry* material;
    const char* image_name;
    const char* texture_name;
};

// Fills s and t for V, B and C of record r, whose vertex is point i of ring. s is s_scale times
// the point's t minus s_offset. V gets the ring's t and B gets the next ring's t; C gets V's t
// when C is V's ring neighbour, otherwise B's t.
void texture_coords(TriangleRecord& r, const TubeRing* ring, int i, const CollectState& st, float t_step)
{
    const TubePoint* v = r.vertex;
    const TubePoint* b = r.entry->b;
    const TubePoint* c = r.entry->c;
    const TubePoint* next = &ring->points[(i + 1) % ring->count];
    auto s_of = [&](const TubePoint* p) { return st.s_scale * p->t - st.s_offset; };
    float sv = s_of(v), sb = s_of(b), sc = s_of(c);
    float tc = st.t + t_step;
    // -st.s_offset is the s that a point with t 0 would get. A closing B moves C to the start of
    // the s range when C is not V's neighbour, and moves V there when V is the first of several
    // points.
    if (b->ring_flags & TUBE_POINT_CLOSING) {
        if (c != next)
            sc = -st.s_offset;
        if (i == 0 && ring->count > 1)
            sv = -st.s_offset;
    }
    // C is the ring's next point after V, so it shares V's t; if V itself closes, C restarts the s
    // range.
    if (c == next) {
        tc = st.t;
        if (v->ring_flags & TUBE_POINT_CLOSING)
            sc = -st.s_offset;
    }
    const float st_pairs[3][2] = {{sv, st.t}, {sb, st.t + t_step}, {sc, tc}};
    std::memcpy(r.tex_coords, st_pairs, sizeof st_pairs);
}

void collect_ring(TubeRing* ring, CollectState& st)
{
    // A ring of weight 0, or a zero t_scale, adds no t.
    const float t_step = st.t_scale * ring->weight;
    for (int i = 0; i < ring->count; ++i) {
        TubePoint* v = &ring->points[i];
        // Reserving before r is taken keeps r valid: a grow inside the loop would move the
        // records.
        records_reserve(g_list, v->triangle_count);
        for (int k = 0; k < v->triangle_count; ++k) {
            // order starts as the identity permutation, and the triangle keeps its record index in
            // sort_index.
            const int index = g_list->count++;
            TriangleRecord& r = g_list->records[index];
            // Zeroing also clears corners, min and max, which the sort fills later.
            std::memset(&r, 0, sizeof r);
            r.vertex = v;
            r.entry = &v->triangles[k];
            r.material = st.material;
            r.image_name = st.image_name;
            r.texture_name = st.texture_name;
            r.order = index;
            r.placement = st.placement;
            texture_coords(r, ring, i, st, t_step);
            r.entry->sort_index = index;
        }
    }
    // An empty ring doesn't advance t.
    if (ring->count > 0)
        st.t += t_step;
}

// The state of obj's children from the state above obj.
void collect_node(cro_object* obj, CollectState& st)
{
    // Only GFX objects change the state. A material that differs from the inherited one sets
    // transparency from its alpha (below 1 is transparent). A named draw material is used only
    // when there is no material, and it makes the state opaque. An equal material keeps the
    // inherited transparency.
    GFX_ext* gfx = (obj->kind & CRO_KIND_GFX) ? GFX_get(obj) : nullptr;
    if (gfx) {
        if (gfx->material && gfx->material != st.material) {
            st.transparent = gfx->material->list[MAT_ALPHA] < 1.0f;
            if (st.transparent)
                g_any_transparent = true;
            st.material = gfx->material;
        } else if (!gfx->material && gfx->draw_material) {
            MaterialEntry* named = Material_find(gfx->draw_material);
            if (named && named != st.material) {
                st.transparent = false;
                st.material = named;
            }
        }
        // A texture takes over only the nonzero scales and keeps the inherited ones otherwise; it
        // restarts t at minus the t shift.
        if (gfx->texture) {
            if (gfx->tex_scale_s != 0)
                st.s_scale = 1.0f / gfx->tex_scale_s;
            if (gfx->tex_scale_t != 0)
                st.t_scale = 1.0f / gfx->tex_scale_t;
            st.image_name = gfx->texture;
            st.texture_name = gfx->material_name;
            st.t = -gfx->tex_shift_t;
            st.s_offset = gfx->tex_shift_s;
        }
        // Applied with or without a texture, to the t_scale copied from the parent's state.
        const float divisions = PrimitiveTextureDivisions(obj);
        if (divisions != 0)
            st.t_scale /= divisions;
    }
    // Only transparent state collects rings; the children of an opaque node are still visited.
    if (st.transparent)
        PointsEachRing(obj, [&](TubeRing* ring) { collect_ring(ring, st); });
}

void collect_tree(cro_object* root)
{
    std::vector<CollectState> stack;
    // Root state: no placement, t 0, unit scales, no offset, opaque, and no material or texture.
    stack.push_back({nullptr, 0, 1, 1, 0, false, nullptr, nullptr, nullptr});
    SceneTreeWalk(
        root, SceneTargetInRoot,
        [&](cro_object* o) {
            // Each node changes a copy of its parent's state, so the change reaches only its
            // subtree; the leave callback pops it.
            CollectState st = stack.back();
            collect_node(o, st);
            stack.push_back(st);
            return true;
        },
        [&](cro_object*) { stack.pop_back(); },
        [&](cro_object* ref, cro_object* target, auto&& walk) {
            // Entering a referenced scene: the placement is derived from the reference, the target
            // and the current placement. It is stored in the matrix list so records can point at
            // it, and it holds only while the target is walked.
            M4 p;
            SceneReferencePlacement(ref, target, stack.back().placement, p);
            CollectState st = stack.back();
            st.placement = matrix_add(p);
            stack.push_back(st);
            walk();
            stack.pop_back();
        });
}

// ------------------------------------------------------------ sorting

TriangleRecord& sorted(TriangleList* list, int k)
{
    // order is a permutation: sorted position k holds records[records[k].order]. Sorting moves
    // only order values, never records, so record pointers stay valid.
    return list->records[list->records[k].order];
}

void to_sort_space(TriangleRecord& r, const float* matrix)
{
    // Each corner is the point's world position, passed through the reference placement when there
    // is one and then through the sort matrix.
    const TubePoint* pts[3] = {r.vertex, r.entry->b, r.entry->c};
    for (int c = 0; c < 3; ++c) {
        V3 p;
        V3_copy(p, pts[c]->world);
        if (r.placement)
            M4_transform_point(p, r.placement, p);
        M4_transform_point(r.corners[c], matrix, p);
    }
    for (int a = 0; a < 3; ++a) {
        r.min[a] = std::min({r.corners[0][a], r.corners[1][a], r.corners[2][a]});
        r.max[a] = std::max({r.corners[0][a], r.corners[1][a], r.corners[2][a]});
    }
}

// Quicksort of the order by minimum z: partition around the last of the
// range, recurse into the smaller part, loop over the larger.
void quicksort(TriangleList* list, int lo, int hi)
{
    auto key = [&](int k) { return sorted(list, k).min[2]; };
    auto swap_at = [&](int a, int b) { std::swap(list->records[a].order, list->records[b].order); };
    while (lo < hi) {
        const float pivot = key(hi);
        int i = lo - 1, j = hi;
        for (;;) {
            // No bound check is needed here: key(hi) equals the pivot, so this scan stops at hi at
            // the latest.
            while (key(++i) < pivot) {
            }
            while (j > lo && pivot < key(--j)) {
            }
            if (i >= j)
                break;
            swap_at(i, j);
        }
        // The pivot goes to position i; keys before it are at most the pivot and keys after it are
        // at least the pivot.
        swap_at(i, hi);
        // Recursing only into the smaller side keeps the recursion depth near log2 of the count.
        if (i - lo < hi - i) {
            quicksort(list, lo, i - 1);
            lo = i + 1;
        } else {
            quicksort(list, i + 1, hi);
            hi = i - 1;
        }
    }
}

// For each position i, looks ahead for a record that compares before the current choice, then
// moves it to i by shifting order values i..n-1 up one slot. The first candidate, i+1, is checked
// with TriangleCompareDepth in either mode.
void refine(TriangleList* list, int mode)
{
    const int n_records = list->count;
    for (int i = 0; i + 1 < n_records; ++i) {
        int n = TriangleCompareDepth(&sorted(list, i + 1), &sorted(list, i)) < 0 ? i + 1 : i;
        for (int j = i + 2; j < n_records; ++j) {
            const TriangleRecord& rj = sorted(list, j);
            const TriangleRecord& rn = sorted(list, n);
            const int c = mode == TRIANGLE_SORT_DEPTH ? TriangleCompareDepth(&rj, &rn) : TriangleCompareShared(&rj, &rn);
            // A record that compares before the current choice becomes the new choice, and later
            // records are compared with it.
            if (c < 0) {
                n = j;
                continue;
            }
            // The scan ends once a record's min z passes the choice's max z (depth mode) or its
            // min z (shared mode); records further on, ordered by min z, go unchecked.
            const float limit = mode == TRIANGLE_SORT_DEPTH ? rn.max[2] : rn.min[2];
            if (rj.min[2] > limit)
                break;
        }
        // For example, with i 2 and n 5 the orders at 2, 3 and 4 move to 3, 4 and 5, and 5's order
        // goes to 2; the others keep their relative order.
        if (n > i) {
            const int32_t moved = list->records[n].order;
            for (int k = n; k > i; --k)
                list->records[k].order = list->records[k - 1].order;
            list->records[i].order = moved;
        }
    }
}

bool coincide(const float* p, const float* q)
{
    // Exact float equality, so corners that differ slightly are not shared.
    return p[0] == q[0] && p[1] == q[1] && p[2] == q[2];
}

// Is corner p of one triangle inside t (projected on x, y)? Then depth is
// t's depth there.
bool inside(const TriangleRecord* t, const float* p, double* depth)
{
    const float* a = t->corners[0];
    const double e1x = t->corners[1][0] - a[0], e1y = t->corners[1][1] - a[1];
    const double e2x = t->corners[2][0] - a[0], e2y = t->corners[2][1] - a[1];
    const double det = e1x * e2y - e1y * e2x;
    const double px = p[0] - a[0], py = p[1] - a[1];
    // u and v are p's barycentric weights along t's edges from corner 0, and det is twice the
    // signed projected area. Callers test degenerate first, so det is not near zero. Points on an
    // edge count as inside.
    const double u = (px * e2y - py * e2x) / det;
    const double v = (e1x * py - e1y * px) / det;
    if (u < 0 || v < 0 || u + v > 1)
        return false;
    *depth = a[2] + u * (t->corners[1][2] - a[2]) + v * (t->corners[2][2] - a[2]);
    return true;
}

bool degenerate(const TriangleRecord* t)
{
    const float* a = t->corners[0];
    const double e1x = t->corners[1][0] - a[0], e1y = t->corners[1][1] - a[1];
    const double e2x = t->corners[2][0] - a[0], e2y = t->corners[2][1] - a[1];
    // A triangle whose doubled projected area is at most kTiny is seen edge-on and decides
    // nothing.
    return std::fabs(e1x * e2y - e1y * e2x) <= kTiny;
}

// -1 when t1 is in front of t2 at a corner of t1 inside t2, 1 behind, 0 none.
int corners_inside(const TriangleRecord* t1, const TriangleRecord* t2, const bool shared1[3])
{
    if (degenerate(t2))
        return 0;
    for (int c = 0; c < 3; ++c) {
        double depth;
        // Shared corners have equal depth in both triangles and are skipped. The first other
        // corner of t1 inside t2 decides: -1 when t2's interpolated z there is greater than the
        // corner's z.
        if (shared1[c] || !inside(t2, t1->corners[c], &depth))
            continue;
        return depth > t1->corners[c][2] ? -1 : 1;
    }
    return 0;
}

int edges_crossing(const TriangleRecord* t1, const TriangleRecord* t2, const bool shared1[3], const bool shared2[3])
{
    for (int e = 0; e < 3; ++e) {
        const int e2 = (e + 1) % 3;
        const float* p = t1->corners[e];
        const float* p2 = t1->corners[e2];
        for (int f = 0; f < 3; ++f) {
            const int f2 = (f + 1) % 3;
            // Edge pairs that both touch a shared corner are skipped, since they meet there at
            // equal z.
            if ((shared1[e] || shared1[e2]) && (shared2[f] || shared2[f2]))
                continue;
            const float* q = t2->corners[f];
            const float* q2 = t2->corners[f2];
            const double dx = p2[0] - p[0], dy = p2[1] - p[1];
            const double ex = q2[0] - q[0], ey = q2[1] - q[1];
            const double det = dx * ey - dy * ex;
            if (std::fabs(det) < kTiny)
                continue;
            const double wx = q[0] - p[0], wy = q[1] - p[1];
            // a and b are where the crossing lies along t1's edge p→p2 and t2's edge q→q2; both
            // must be within 0..1, widened by kTiny. Near-parallel edges were skipped above.
            const double a = (wx * ey - wy * ex) / det;
            const double b = (wx * dy - wy * dx) / det;
            if (a < -kTiny || a > 1 + kTiny || b < -kTiny || b > 1 + kTiny)
                continue;
            const double z1 = p[2] + a * (p2[2] - p[2]);
            const double z2 = q[2] + b * (q2[2] - q[2]);
            // The first crossing where the two edges' z values differ decides: -1 when t1's z is
            // the smaller.
            if (z1 != z2)
                return z1 < z2 ? -1 : 1;
        }
    }
    return 0;
}

int separated(const TriangleRecord* t1, const TriangleRecord* t2)
{
    // z ranges that only touch already count as separated.
    if (t1->max[2] <= t2->min[2])
        return -1;
    if (t2->max[2] <= t1->min[2])
        return 1;
    return 0;
}

bool ranges_overlap(const TriangleRecord* t1, const TriangleRecord* t2, int axis)
{
    return t1->max[axis] >= t2->min[axis] && t2->max[axis] >= t1->min[axis];
}

void identities(const TriangleRecord* t, const TubePoint* out[3])
{
    out[0] = t->vertex;
    out[1] = t->entry->b;
    out[2] = t->entry->c;
}

} // namespace

// ------------------------------------------------------------ interface

void* TriangleListGrow(void* block, long long count, size_t size, const char* what)
{
    // Only counts from 1 to INT_MAX are allocated. Any other count, like a failed realloc, prints
    // the message, flushes stdout and calls cro_fatal(2).
    void* p = nullptr;
    if (count > 0 && count <= INT_MAX)
        p = Mem_realloc(block, static_cast<size_t>(count) * size);
    if (!p) {
        Report_out("can't grow %s\n", what);
        std::fflush(stdout);
        cro_fatal(2);
    }
    return p;
}

void TriangleListFree()
{
    // The records go, but the rings they pointed into are not touched here.
    if (g_list) {
        Mem_free(g_list->records);
        Mem_free(g_list);
        g_list = nullptr;
    }
    matrices_free();
    g_prepared = false;
}

void TriangleListCreate(cro_object* root)
{
    // The old list and its matrices are freed first. The records start zeroed with capacity
    // kRecordsFirst, and an allocation failure reaches cro_fatal(2).
    TriangleListFree();
    g_list = static_cast<TriangleList*>(Mem_calloc(1, sizeof(TriangleList)));
    if (g_list)
        g_list->records = static_cast<TriangleRecord*>(Mem_calloc(kRecordsFirst, sizeof(TriangleRecord)));
    if (!g_list || !g_list->records) {
        Report_out("can't create triangle-list\n");
        std::fflush(stdout);
        cro_fatal(2);
    }
    g_list->capacity = kRecordsFirst;
    // Reset before collecting, so the flag reflects only this tree.
    g_any_transparent = false;
    if (root)
        collect_tree(root);
}

void TriangleListPrepare(cro_object* root)
{
    // When a list already exists, root is not collected again; only the sort runs.
    if (!g_list)
        TriangleListCreate(root);
    if (!g_list)
        return;
    const int mode = (GFX_flags_get() & kDrawDepthMode) ? TRIANGLE_SORT_DEPTH : TRIANGLE_SORT_SHARED;
    TriangleListSort(g_list, g_sort_matrix, mode);
    g_prepared = true;
}

void TriangleListSetView(GLKamera*, const float* modelview)
{
    // Only the matrix is kept; the next prepare sorts again, starting from the permutation left by
    // the previous sort.
    M4_copy(g_sort_matrix, modelview);
    g_prepared = false;
}

const TriangleList* TriangleListGet()
{
    return g_list;
}

int TriangleListIsPrepared()
{
    return g_prepared;
}

int TriangleListAnyTransparent()
{
    return g_any_transparent;
}

const TriangleRecord* TriangleListSorted(int k)
{
    // Null for out-of-range k or when there is no list.
    if (!g_list || k < 0 || k >= g_list->count)
        return nullptr;
    return &sorted(g_list, k);
}

void TriangleListSort(TriangleList* list, const float* matrix, int mode)
{
    // With fewer than two records there is nothing to order, and corners are not computed.
    if (list->count < 2)
        return;
    // Every corner must be in sort space before either pass compares records.
    for (int k = 0; k < list->count; ++k)
        to_sort_space(list->records[k], matrix);
    quicksort(list, 0, list->count - 1);
    refine(list, mode);
}

int TriangleCompareDepth(const TriangleRecord* t1, const TriangleRecord* t2)
{
    // Stages run cheapest first: separated z ranges, then no overlap in x or y (0), then a corner
    // of one triangle inside the other, then crossing edges.
    if (const int s = separated(t1, t2))
        return s;
    if (!ranges_overlap(t1, t2, 0) || !ranges_overlap(t1, t2, 1))
        return 0;
    // Corners with equal coordinates are marked in both triangles, because tests at them could
    // only find equal depth.
    bool shared1[3] = {}, shared2[3] = {};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            if (coincide(t1->corners[a], t2->corners[b]))
                shared1[a] = shared2[b] = true;
    if (const int c = corners_inside(t1, t2, shared1))
        return c;
    // The roles are swapped here, so the sign is flipped.
    if (const int c = corners_inside(t2, t1, shared2))
        return -c;
    return edges_crossing(t1, t2, shared1, shared2);
}

int TriangleCompareShared(const TriangleRecord* t1, const TriangleRecord* t2)
{
    // Past separated z ranges, only triangles that overlap in y, have the same placement and share
    // exactly two points (an edge) are ordered. They compare by the z of their unshared corners,
    // and a tie gives 1.
    if (const int s = separated(t1, t2))
        return s;
    if (!ranges_overlap(t1, t2, 1) || t1->placement != t2->placement)
        return 0;
    const TubePoint* p1[3];
    const TubePoint* p2[3];
    identities(t1, p1);
    identities(t2, p2);
    int common = 0, free1 = -1, free2 = -1;
    bool used2[3] = {};
    for (int a = 0; a < 3; ++a) {
        bool found = false;
        for (int b = 0; b < 3; ++b)
            if (p1[a] == p2[b]) {
                found = used2[b] = true;
                ++common;
            }
        if (!found)
            free1 = a;
    }
    // VertexAddTriangle rejects repeated points, so two shared points leave exactly one free
    // corner on each side.
    if (common != 2)
        return 0;
    for (int b = 0; b < 3; ++b)
        if (!used2[b])
            free2 = b;
    return t1->corners[free1][2] >= t2->corners[free2][2] ? 1 : -1;
}

/*
 * Builds, in world space, the triangles between successive rings of points in the tree, and the
 * point normals from them. A geometry pass walks the tree with a stack holding the inherited
 * matrix, parent ring and kind. Each tube, area or point-array object moves its rings to world
 * space, resets their triangle counts and stitches them to the parent ring. Stitching is either
 * closed, wrapping around with an optional search for the start offset, or open, between rows that
 * don't wrap. Triangles are stored on one of their points in arrays grown two at a time, and a
 * second walk sums face normals into point normals. The pass also updates cull spheres and frees
 * the transparency list.
 */
#include "geometry/tube_geometry.h"

#include "runtime/cull_sphere.h"
#include "runtime/draw_counter.h"
#include "runtime/matrix.h"
#include "runtime/memory.h"
#include "runtime/mesh_import.h"
#include "runtime/primitive.h"
#include "geometry/scene_walk.h"
#include "geometry/triangle_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Scale for a primitive's cull-sphere axes; kComponentAxisScale plays the same role for
// components.
constexpr float kPrimitiveAxisScale = 0.8660255f;
constexpr double kComponentAxisScale = 1.4142135623730951;
// A new offset must cost less than this times the best so far to win, so near-ties keep the
// earlier offset.
constexpr double kTwistBetter = 0.9999999999;
constexpr int kTriangleCapacityMax = 65534; // 16-bit count, grown by 2
// Twist search: rings whose point counts multiply to at most this try
// every offset; larger ones the offsets within kTwistWindow of the start.
constexpr long long kTwistFullSearch = 1LL << 20;
constexpr int kTwistWindow = 8;

// True only during DrawTreeSorted's pass; world_node hands it to every scene step.
bool g_register_placements = false;

TubePoint* at(const TubeRing* r, long long k)
{
    // Wraps k into the ring, so closed stitches can ask for i + 1 at the last point and get point
    // 0; k must not be negative.
    return &r->points[k % r->count];
}

void unflag_regular(TubeRing* a, const TubeRing* b)
{
    // A loses TUBE_RING_BUILT when the rings differ in size or A's first point already stores
    // triangles.
    if (a->count != b->count || a->points[0].triangle_count)
        a->kind_flags &= static_cast<uint8_t>(~TUBE_RING_BUILT);
}

// The walks of the closed stitch with a > b (b > 1) and a == b, calling
// join(i, j) for every triangle (A[i]; B[j], A[i + 1]) and fan(i, j) for
// every (A[i + 1]; B[j], B[j + 1]) from B's point o. The cost and the
// stitch share them so that the search measures what gets built.
template <typename Join, typename Fan>
void walk_equal(int a, int o, Join&& join, Fan&& fan)
{
    // Point k of A pairs with point o + k of B, two triangles each, 2a in all.
    for (int k = 0; k < a; ++k) {
        join(k, o + k);
        fan(k, o + k);
    }
}

template <typename Join, typename Fan>
void walk_more(int a, int b, int o, Join&& join, Fan&& fan)
{
    // s spreads b's advances over a's points: each A step adds b, and once s reaches a, B advances
    // and s drops by a. With a 5, b 2 and o 0 there are joins at i 0, 1 and 2 on B 0, a fan at 2,
    // joins at 3 and 4 on B 1, and a fan at 4: a + b, 7 triangles.
    int i = 0, j = o, s = 0;
    while (i < a) {
        s += b;
        while (s < a && i < a) {
            join(i, j);
            ++i;
            s += b;
        }
        join(i, j);
        fan(i, j);
        ++j;
        ++i;
        s -= a;
    }
}

double distance(const TubePoint* p, const TubePoint* q)
{
    return V3_distance(p->world, q->world);
}

// Cost of joining the larger ring big to small from small's point o.
double cost_of(const TubeRing* big, const TubeRing* small, int o)
{
    double sum = 0;
    // Each join triangle adds the distances from its two big points to its small point; fans add
    // nothing.
    auto join = [&](int i, int j) {
        sum += distance(at(big, i), at(small, j)) + distance(at(big, i + 1), at(small, j));
    };
    auto none = [](int, int) {};
    if (big->count == small->count)
        walk_equal(big->count, o, join, none);
    else
        walk_more(big->count, small->count, o, join, none);
    return sum;
}

// small's point nearest to big's first point: where an untwisted join
// starts.
int nearest_to_first(const TubeRing* big, const TubeRing* small)
{
    // The first of equally near points wins.
    int best = 0;
    double d = distance(at(big, 0), at(small, 0));
    for (int j = 1; j < small->count; ++j) {
        const double e = distance(at(big, 0), at(small, j));
        if (e < d) {
            d = e;
            best = j;
        }
    }
    return best;
}

int twist_offset(const TubeRing* big, const TubeRing* small)
{
    // Every offset costs a walk of big: rings of many points search only
    // a window around where the join starts untwisted, so that a pair of
    // rings costs linear time rather than quadratic.
    const bool full = static_cast<long long>(big->count) * small->count <= kTwistFullSearch;
    const int first = full ? 0 : nearest_to_first(big, small) - kTwistWindow;
    const int tries = full ? small->count : std::min(small->count, 2 * kTwistWindow + 1);
    // The double modulo brings a negative first into range. With count 100 and nearest 2, first is
    // -6 and start is 94, so the 17 tries cover 94..99 and 0..10. A ring of under 17 points tries
    // every offset.
    const int start = (first % small->count + small->count) % small->count;
    int best_offset = start;
    double best = cost_of(big, small, start);
    for (int k = 1; k < tries; ++k) {
        const int o = (start + k) % small->count;
        const double c = cost_of(big, small, o);
        if (c < kTwistBetter * best) {
            best = c;
            best_offset = o;
        }
    }
    return best_offset;
}

bool has_edge(const TubePoint* v, const TubePoint* p, const TubePoint* q)
{
    // True when v stores a triangle whose other two points are p and q, in either order.
    for (int i = 0; i < v->triangle_count; ++i) {
        const TubeTriangle& t = v->triangles[i];
        if ((t.b == p && t.c == q) || (t.b == q && t.c == p))
            return true;
    }
    return false;
}

// ------------------------------------------------------------ world pass

struct PassState {
    // What a node hands to its children: the ring to join to, that ring's kind, and the
    // accumulated matrix.
    TubeRing* ring;
    uint32_t kind;
    M4 m;
};

void store_primitive_sphere(CullSphere* s, const float* m)
{
    // The axes are the rows of m's 3x3 part scaled by kPrimitiveAxisScale, the radius is the
    // longest axis, and the centre is m's translation at m + 12.
    s->radius = 0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            s->axes[3 * r + c] = m[4 * r + c] * kPrimitiveAxisScale;
        const double len = V3_length(s->axes + 3 * r);
        if (len > s->radius)
            s->radius = static_cast<float>(len);
    }
    V3_copy(s->centre, m + 12);
}

void ring_to_world(TubeRing* ring, const float* m)
{
    for (int i = 0; i < ring->count; ++i) {
        TubePoint* p = &ring->points[i];
        // The normal and the triangle count are reset so that only this pass's triangles
        // contribute.
        M4_transform_point(p->world, m, p->position);
        // The normal sums this pass's triangles only.
        p->normal[0] = p->normal[1] = p->normal[2] = 0;
        // The triangles start again; their array stays for this pass's.
        p->triangle_count = 0;
    }
}

uint16_t points_options(cro_object* obj)
{
    // The cast is unchecked, so only points objects may be passed.
    return reinterpret_cast<PointsObject*>(obj)->points_flags;
}

// Fills next (the state of obj's children) from the state above obj.
void world_node(cro_object* obj, const PassState& above, PassState& next)
{
    // Children inherit the ring and kind; the matrix is the parent's times obj's own when obj has
    // one set.
    next.ring = above.ring;
    next.kind = above.kind;
    if (obj->flags & CRO_FLAG_MATRIX_SET)
        M4_mult_affine(next.m, above.m, obj->matrix);
    else
        M4_copy(next.m, above.m);
    const float* m = next.m;
    TubeRing* parent = above.ring;

    if (obj->kind & CRO_KIND_POINTS) {
        if (obj->kind & CRO_KIND_PRIMITIVE)
            store_primitive_sphere(CullSphereGet(obj), m);
        const uint16_t options = points_options(obj);
        // A points object joins the ring above unless POINTS_FLAG_A is set or there is no ring
        // above; POINTS_FLAG_B turns the offset search off.
        const bool join = !(options & POINTS_FLAG_A) && parent;
        const int search = !(options & POINTS_FLAG_B);
        if (obj->kind & (CRO_KIND_TUBE | CRO_KIND_AREA)) {
            TubeRing* ring = PointsRing(obj);
            ring_to_world(ring, m);
            // An area on either side gives an open stitch; tubes on both sides give a closed one.
            // The new ring becomes the children's join target.
            if (join) {
                if ((obj->kind & CRO_KIND_AREA) || (above.kind & CRO_KIND_AREA))
                    RingStitchOpen(parent, ring);
                else
                    RingStitchClosed(parent, ring, search);
            }
            next.ring = ring;
            next.kind = obj->kind & (CRO_KIND_TUBE | CRO_KIND_AREA);
        } else if (obj->kind & CRO_KIND_POINTARRAY) {
            TubeRingArray* array = PointArrayRings(obj);
            // An empty array returns with next still carrying the ring from above.
            if (array->count < 1)
                return;
            for (int e = 0; e < array->count; ++e)
                ring_to_world(&array->rings[e], m);
            // Only this class path is stitched as closed tubes; other point arrays are stitched as
            // open rows, and their children see them as areas.
            const bool tubes = cro_is_class(obj, "AG|GFX|CM|Points|PointArray|TubeArray");
            if (join) {
                if (tubes && !(above.kind & CRO_KIND_AREA))
                    RingStitchClosed(parent, &array->rings[0], search);
                else
                    RingStitchOpen(parent, &array->rings[0]);
            }
            for (int e = 0; e + 1 < array->count; ++e) {
                if (tubes)
                    RingStitchClosed(&array->rings[e], &array->rings[e + 1], search);
                else
                    RingStitchOpen(&array->rings[e], &array->rings[e + 1]);
            }
            // The last ring of the array is what the children join to.
            next.ring = &array->rings[array->count - 1];
            next.kind = tubes ? CRO_KIND_TUBE : CRO_KIND_AREA;
        }
        // Points objects end here; the component, import and scene cases below are for other
        // objects.
        return;
    }
    if (obj->kind & CRO_KIND_SD) {
        CullSphere* s = CullSphereGet(obj);
        // A component whose sphere has radius 0 is left alone. Otherwise its axes come from m
        // scaled by kComponentAxisScale, and its stored centre is transformed in place.
        if (s->radius > 0) {
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    s->axes[3 * r + c] = static_cast<float>(m[4 * r + c] * kComponentAxisScale);
            M4_transform_point(s->centre, m, s->centre);
        }
    } else if (obj->kind & CRO_KIND_IMPORT) {
        store_primitive_sphere(CullSphereGet(obj), m);
        Import_matrix_set(reinterpret_cast<ImportObject*>(obj), m);
    } else if (obj->kind & CRO_KIND_SCENE) {
        SceneGeometryStep(obj, m, g_register_placements);
    }
}

void normals_of_ring(TubeRing* ring)
{
    for (int i = 0; i < ring->count; ++i) {
        TubePoint* v = &ring->points[i];
        for (int k = 0; k < v->triangle_count; ++k) {
            TubeTriangle& t = v->triangles[k];
            V3 e1, e2;
            V3_sub(e1, t.b->world, v->world);
            V3_sub(e2, t.c->world, v->world);
            // The face normal is the normalized cross product of V→B and V→C; it is added to all
            // three points, which may lie on another ring.
            V3_cross(t.normal, e1, e2);
            V3_normalize(t.normal);
            V3_add(v->normal, v->normal, t.normal);
            V3_add(t.b->normal, t.b->normal, t.normal);
            V3_add(t.c->normal, t.c->normal, t.normal);
        }
    }
}

void normalize_ring(TubeRing* ring)
{
    for (int i = 0; i < ring->count; ++i)
        V3_normalize(ring->points[i].normal);
}

int g_pass_triangles = 0;

void geometry_pass(cro_object* root, bool register_placements)
{
    DrawTriangleCount = 0;
    // The transparency list goes first because its records point into the triangles this pass
    // rebuilds.
    TriangleListFree();
    g_register_placements = register_placements;
    DrawPointsNode(root, nullptr, 0, M4_identity);
    DrawNormalsTree(root);
    g_register_placements = false;
    // DrawTriangleCount counted every VertexAddTriangle of the pass; DrawTreeTriangleCount reports
    // the saved value.
    g_pass_triangles = DrawTriangleCount;
}

// Installs the pass as the prototype primitives' draw-tree hook.
const bool g_hook_installed = [] {
    // Runs during static initialization, before main.
    PrimitiveDrawTreeHookSet(DrawTree);
    return true;
}();

} // namespace

// ------------------------------------------------------------ triangles

int VertexAddTriangle(TubePoint* v, TubePoint* a, TubePoint* b)
{
    // A triangle with a repeated point is refused, as is any triangle once v holds
    // kTriangleCapacityMax; both return 0 and leave the count unchanged. Growth adds two zeroed
    // slots at a time.
    if (v == a || v == b || a == b)
        return 0;
    if (v->triangle_count >= v->triangle_capacity) {
        if (v->triangle_capacity >= kTriangleCapacityMax)
            return 0;
        const int capacity = v->triangle_capacity + 2;
        const size_t bytes = static_cast<size_t>(capacity) * sizeof(TubeTriangle);
        auto* grown = static_cast<TubeTriangle*>(Mem_graph_realloc(v->triangles, bytes));
        if (!grown)
            TubeAllocFailed(static_cast<long long>(bytes));
        std::memset(grown + v->triangle_capacity, 0, 2 * sizeof(TubeTriangle));
        v->triangles = grown;
        v->triangle_capacity = static_cast<uint16_t>(capacity);
    }
    // A slot of an earlier pass starts as a new one would.
    v->triangles[v->triangle_count++] = TubeTriangle{a, b, {0, 0, 0}, 0};
    ++DrawTriangleCount;
    return 1;
}

int VertexAddTriangleOnce(TubePoint* v, TubePoint* a, TubePoint* b)
{
    if (!v || !a || !b)
        return 0;
    // Adds nothing when any of the three points already stores a triangle with the other two, in
    // any order.
    if (has_edge(v, a, b) || has_edge(a, v, b) || has_edge(b, v, a))
        return 0;
    return VertexAddTriangle(v, a, b);
}

void RingClearTriangles(TubeRing* ring)
{
    for (int i = 0; i < ring->count; ++i) {
        TubePoint* p = &ring->points[i];
        // Frees the arrays themselves, whereas ring_to_world only resets the counts.
        Mem_free(p->triangles);
        p->triangles = nullptr;
        p->triangle_count = p->triangle_capacity = 0;
    }
}

// ------------------------------------------------------------ stitching

double RingTwistCost(const TubeRing* a, const TubeRing* b, int offset)
{
    if (a->count < 1 || b->count < 1)
        return 0;
    return a->count >= b->count ? cost_of(a, b, offset) : cost_of(b, a, offset);
}

int RingTwistOffset(const TubeRing* a, const TubeRing* b)
{
    if (a->count < 2 || b->count < 2)
        return 0;
    // Rings of fewer than two points have only offset 0.
    return a->count >= b->count ? twist_offset(a, b) : twist_offset(b, a);
}

void RingStitchClosed(TubeRing* A, TubeRing* B, int search)
{
    const int a = A->count, b = B->count;
    if (a < 1 || b < 1)
        return;
    unflag_regular(A, B);
    // Without the search, the join starts at B's point 0.
    const int o = search ? RingTwistOffset(A, B) : 0;
    // Equal rings use VertexAddTriangle directly; every other case uses the Once form, which drops
    // triangles already stored.
    if (a == b) {
        walk_equal(
            a, o, [&](int k, int j) { VertexAddTriangle(at(A, k), at(B, j), at(A, k + 1)); },
            [&](int k, int j) { VertexAddTriangle(at(A, k + 1), at(B, j), at(B, j + 1)); });
        return;
    }
    if (a > b) {
        // A single B point gets a fan of a triangles around it.
        if (b == 1) {
            for (int i = 0; i < a; ++i)
                VertexAddTriangleOnce(at(A, i), at(B, 0), at(A, i + 1));
            return;
        }
        walk_more(
            a, b, o, [&](int i, int j) { VertexAddTriangleOnce(at(A, i), at(B, j), at(A, i + 1)); },
            [&](int i, int j) { VertexAddTriangleOnce(at(A, i + 1), at(B, j), at(B, j + 1)); });
        return;
    }
    if (a == 1) {
        for (int i = 0; i < b; ++i)
            VertexAddTriangleOnce(at(A, 0), at(B, i), at(B, i + 1));
        return;
    }
    // More B points than A points: the same spread with the roles swapped, with A's point m
    // advancing when s reaches b. With a 2, b 5 and o 0 this adds (A0;B0,B1), (A0;B1,B2),
    // (A0;B2,A1), (A1;B2,B3), (A1;B3,B4), (A1;B4,A0) and (A0;B4,B0): a + b, 7 triangles.
    int i = 0, m = o, s = 0;
    while (i < b) {
        s += a;
        while (s < b && i < b) {
            VertexAddTriangleOnce(at(A, m), at(B, i), at(B, i + 1));
            ++i;
            s += a;
        }
        VertexAddTriangleOnce(at(A, m), at(B, i), at(A, m + 1));
        VertexAddTriangleOnce(at(A, m + 1), at(B, i), at(B, i + 1));
        ++m;
        ++i;
        s -= b;
    }
}

void RingStitchOpen(TubeRing* A, TubeRing* B)
{
    const int a = A->count, b = B->count;
    if (a < 1 || b < 1)
        return;
    unflag_regular(A, B);
    // Open rows don't wrap, so indices are used directly and there is no offset search.
    TubePoint* p = A->points;
    TubePoint* q = B->points;
    if (a >= b) {
        if (b == 1) {
            for (int k = 0; k + 1 < a; ++k)
                VertexAddTriangle(&p[k], &q[0], &p[k + 1]);
            return;
        }
        // The walk covers b - 1 segments of B, and the i < a - 2 test keeps p[i + 1] in range.
        // With a 4 and b 2 it adds (p0;q0,p1), (p1;q0,p2) and (p2;q0,q1), then the tail adds
        // (p2;q1,p3): (a - 1) + (b - 1) triangles.
        int i = 0, j = 0, s = 0;
        for (int seg = 0; seg < b - 1 && i < a - 1; ++seg) {
            s += b;
            while (s < a && i < a - 2) {
                VertexAddTriangle(&p[i], &q[j], &p[i + 1]);
                s += b;
                ++i;
            }
            VertexAddTriangle(&p[i], &q[j], &p[i + 1]);
            VertexAddTriangle(&p[i + 1], &q[j], &q[j + 1]);
            ++j;
            s -= a;
            ++i;
        }
        // Rows of very different lengths: the walk stops short of the ends;
        // the rest of each row joins the other row's last point.
        for (; i < a - 1; ++i)
            VertexAddTriangle(&p[i], &q[b - 1], &p[i + 1]);
        for (; j < b - 1; ++j)
            VertexAddTriangle(&p[a - 1], &q[j], &q[j + 1]);
        return;
    }
    if (a == 1) {
        for (int k = 0; k + 1 < b; ++k)
            VertexAddTriangle(&p[0], &q[k], &q[k + 1]);
        return;
    }
    // Mirror case for more B points than A points: A's advances are spread over B.
    int i = 0, k = 0, s = 0;
    while (k < b - 1 && i < a - 1) {
        s += a;
        while (s < b && k < b - 2) {
            VertexAddTriangle(&p[i], &q[k], &q[k + 1]);
            s += a;
            ++k;
        }
        VertexAddTriangle(&p[i], &q[k], &p[i + 1]);
        VertexAddTriangle(&p[i + 1], &q[k], &q[k + 1]);
        ++k;
        s -= b;
        ++i;
    }
    for (; k < b - 1; ++k)
        VertexAddTriangle(&p[a - 1], &q[k], &q[k + 1]);
    for (; i < a - 1; ++i)
        VertexAddTriangle(&p[i], &q[b - 1], &p[i + 1]);
}

// ------------------------------------------------------------ passes

void DrawPointsNode(cro_object* obj, TubeRing* parent, uint32_t kind, const float* m)
{
    std::vector<PassState> stack;
    // Seeding with the caller's ring, kind and matrix lets a subtree join a ring and matrix from
    // outside; each entered node pushes its children's state, and leaving pops it.
    stack.push_back({parent, kind, {}});
    M4_copy(stack.back().m, m);
    cro_walk(
        obj,
        [&](cro_object* o) {
            PassState next;
            world_node(o, stack.back(), next);
            stack.push_back(next);
            return true;
        },
        [&](cro_object*) { stack.pop_back(); });
}

void DrawNormalsTree(cro_object* root)
{
    cro_walk(
        root,
        [](cro_object* o) {
            // For each object, all its rings sum their face normals before any is normalized.
            // Every stitch here stores its triangles on its first ring A, so the triangles of a
            // parent ring are summed when the parent's object is visited.
            PointsEachRing(o, normals_of_ring);
            PointsEachRing(o, normalize_ring);
            return true;
        },
        [](cro_object*) {});
}

void DrawTree(cro_object* root)
{
    // Plain pass: scene placements are not registered.
    geometry_pass(root, false);
}

int DrawTreeTriangleCount()
{
    return g_pass_triangles;
}

void DrawTreeSorted(cro_object* root)
{
    // The same pass with scene placements registered.
    geometry_pass(root, true);
}

#include "geometry/tube_geometry.h"

#include "runtime/draw_counter.h"
#include "runtime/primitive.h"
#include "tests/runtime/class_fixtures.h"
#include "tests/geometry/geometry_fixture.h"
#include "geometry/triangle_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <utility>

using namespace geometry_test;

namespace {

// A ring of n points on a circle of radius r at height z, turned by phase.
void circle(LooseRing& r, double radius, double z, double phase = 0)
{
    const int n = r.ring.count;
    for (int i = 0; i < n; ++i) {
        const double a = phase + 2 * M_PI * i / n;
        r.set(i, radius * std::sin(a), radius * std::cos(a), z);
    }
}

std::set<std::set<const TubePoint*>> distinct(const std::vector<Tri>& tris)
{
    std::set<std::set<const TubePoint*>> out;
    for (const Tri& t : tris)
        out.insert({t.v, t.a, t.b});
    return out;
}

TEST(TubeGeometry, StitchedTriangleCounts)
{
    struct Case {
        int a, b;
        bool closed;
        int triangles;
    };
    const Case cases[] = {
        {4, 4, true, 8},  // equal rings
        {1, 6, true, 6},  // closed fan from a single point
        {6, 1, true, 6},
        {6, 3, true, 9},  // fewer points above
        {3, 6, true, 9},
        {1, 1, true, 0},
        {5, 5, false, 8}, // two open rows
        {1, 1, false, 0},
        {1, 4, false, 3},
        {4, 1, false, 3},
        {4, 2, false, 4}, // rows of very different lengths still close up
        {2, 7, false, 7},
        {0, 4, true, 0},
    };
    for (const Case& c : cases) {
        LooseRing a(c.a), b(c.b);
        if (c.a)
            circle(a, 1, 0);
        if (c.b)
            circle(b, 1, 1);
        if (c.closed)
            RingStitchClosed(&a.ring, &b.ring, 1);
        else
            RingStitchOpen(&a.ring, &b.ring);
        const std::vector<Tri> tris = triangles_of(a.ring);
        EXPECT_EQ(static_cast<int>(tris.size()), c.triangles) << c.a << " to " << c.b;
        EXPECT_EQ(distinct(tris).size(), tris.size()) << c.a << " to " << c.b;
        EXPECT_EQ(b.triangles(), 0) << "stored at the earlier ring";
    }
}

TEST(TubeGeometry, RotatedRingIsJoinedWithOffsetOne)
{
    LooseRing a(4), b(4);
    circle(a, 1, 0);
    circle(b, 1, 1, -M_PI / 2); // b[k] above a[k - 1]
    EXPECT_EQ(RingTwistOffset(&a.ring, &b.ring), 1);
    RingStitchClosed(&a.ring, &b.ring, 1);
    ASSERT_GT(a[0].triangle_count, 0);
    EXPECT_EQ(a[0].triangles[0].b, &b[1]);
    EXPECT_EQ(a[0].triangles[0].c, &a[1]);

    LooseRing c(4), d(4);
    circle(c, 1, 0);
    circle(d, 1, 1, -M_PI / 2);
    RingStitchClosed(&c.ring, &d.ring, 0); // no search: point 0 to point 0
    EXPECT_EQ(c[0].triangles[0].b, &d[0]);
}

TEST(TubeGeometry, RegularFlagClearedByUnequalOrRepeatedJoins)
{
    LooseRing a(4), b(4), c(3);
    a.ring.kind_flags = TUBE_RING_BUILT;
    circle(a, 1, 0);
    circle(b, 1, 1);
    circle(c, 1, 1);
    RingStitchClosed(&a.ring, &b.ring, 1);
    EXPECT_TRUE(a.ring.kind_flags & TUBE_RING_BUILT);
    RingStitchClosed(&a.ring, &b.ring, 1); // a second join from the same ring
    EXPECT_FALSE(a.ring.kind_flags & TUBE_RING_BUILT);
    LooseRing e(4);
    e.ring.kind_flags = TUBE_RING_BUILT;
    circle(e, 1, 0);
    RingStitchOpen(&e.ring, &c.ring);
    EXPECT_FALSE(e.ring.kind_flags & TUBE_RING_BUILT);
}

TEST(TubeGeometry, AddingTriangles)
{
    LooseRing r(4);
    DrawTriangleCount = 0;
    EXPECT_EQ(VertexAddTriangle(&r[0], &r[0], &r[1]), 0); // a repeated point
    EXPECT_EQ(VertexAddTriangle(&r[0], &r[1], &r[1]), 0);
    EXPECT_EQ(VertexAddTriangle(&r[0], &r[1], &r[2]), 1);
    EXPECT_EQ(r[0].triangle_capacity, 2);
    EXPECT_EQ(DrawTriangleCount, 1);

    struct Case {
        int v, a, b;
        int stored;
    };
    // r0 stores (r1, r2): the edges 0-1, 1-2 and 2-0 exist at r0.
    const Case once[] = {
        {0, 2, 1, 0}, // the pair at v, in either order
        {1, 0, 2, 0}, // (v, b) at a
        {2, 1, 0, 0}, // (v, a) at b
        {3, 1, 2, 1}, // 1-2 is stored at r0, none of the three: not seen
    };
    for (const Case& c : once)
        EXPECT_EQ(VertexAddTriangleOnce(&r[c.v], &r[c.a], &r[c.b]), c.stored) << c.v << c.a << c.b;
    EXPECT_EQ(VertexAddTriangleOnce(nullptr, &r[1], &r[2]), 0);
    EXPECT_EQ(VertexAddTriangleOnce(&r[3], &r[0], nullptr), 0);

    RingClearTriangles(&r.ring);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r[i].triangles, nullptr);
        EXPECT_EQ(r[i].triangle_count, 0);
        EXPECT_EQ(r[i].triangle_capacity, 0);
    }
}

TEST(TubeGeometry, PointWithFullTriangleCountRefusesMore)
{
    // The count is 16 bits and grows by 2: 65534 is as far as it goes.
    LooseRing r(3);
    r[0].triangles = static_cast<TubeTriangle*>(Mem_calloc(65534, sizeof(TubeTriangle)));
    r[0].triangle_capacity = 65532;
    r[0].triangle_count = 65532;
    EXPECT_EQ(VertexAddTriangle(&r[0], &r[1], &r[2]), 1);
    EXPECT_EQ(VertexAddTriangle(&r[0], &r[1], &r[2]), 1);
    EXPECT_EQ(r[0].triangle_capacity, 65534);
    EXPECT_EQ(VertexAddTriangle(&r[0], &r[1], &r[2]), 0);
    EXPECT_EQ(r[0].triangle_count, 65534);
}

// --------------------------------------------------------------- tree pass

class GeometryPass : public testing::Test {
protected:
    void TearDown() override
    {
        if (root)
            cro_destroy(root);
        TriangleListFree();
    }
    cro_object* root = nullptr;
};

void expect_unit_normals(cro_object* root)
{
    int checked = 0;
    cro_walk(
        root,
        [&](cro_object* o) {
            PointsEachRing(o, [&](TubeRing* ring) {
                for (const Tri& t : triangles_of(*ring))
                    for (const TubePoint* p : {t.v, t.a, t.b}) {
                        EXPECT_NEAR(V3_length(p->normal), 1.0, 1e-5);
                        ++checked;
                    }
            });
            return true;
        },
        [](cro_object*) {});
    EXPECT_GT(checked, 0);
}

TEST_F(GeometryPass, ChainOfTubesGetsWorldPositionsTrianglesAndUnitNormals)
{
    M4 m;
    root = scene(nullptr);
    cro_object* t0 = tube(root, 6);
    cro_object* t1 = tube(t0, 6, moved(m, 0, 0, 1));
    cro_object* t2 = tube(t1, 3, moved(m, 0, 0, 1));
    tube(t2, 1, moved(m, 0, 0, 1));
    DrawTree(root);
    EXPECT_EQ(DrawTriangleCount, 12 + 9 + 3);
    EXPECT_FLOAT_EQ(PointsRing(t2)->points[0].world[2], 2.0f);
    EXPECT_EQ(PointsRing(t0)->points[0].triangle_count, 2);
    expect_unit_normals(root);
    // A side normal of the straight part points away from the axis.
    const TubePoint& p = PointsRing(t1)->points[0];
    EXPECT_GT(p.normal[1], 0.5);
}

// Three tubes of 8, 8 and 5 points up a bent axis below root; the middle
// one, its parent in *first.
cro_object* bent_chain(cro_object* root, cro_object** first)
{
    M4 m;
    *first = tube(root, 8);
    cro_object* t1 = tube(*first, 8, moved(m, 0, 0, 1));
    tube(t1, 5, moved(m, 0, 0.2f, 1));
    return t1;
}

// The world corners of the triangles stored at a ring's points.
std::vector<std::array<float, 9>> world_mesh(const TubeRing& ring)
{
    std::vector<std::array<float, 9>> mesh;
    for (const Tri& t : triangles_of(ring))
        mesh.push_back({t.v->world[0], t.v->world[1], t.v->world[2], t.a->world[0], t.a->world[1], t.a->world[2],
                        t.b->world[0], t.b->world[1], t.b->world[2]});
    return mesh;
}

TEST_F(GeometryPass, SecondPassRebuildsTheSameMesh)
{
    root = scene(nullptr);
    cro_object* t0 = nullptr;
    cro_object* t1 = bent_chain(root, &t0);
    DrawTree(root);
    const int first = DrawTriangleCount;
    const TubePoint p = PointsRing(t1)->points[3];
    DrawTree(root);
    EXPECT_EQ(DrawTriangleCount, first);
    const TubePoint& q = PointsRing(t1)->points[3];
    for (int a = 0; a < 3; ++a)
        EXPECT_FLOAT_EQ(q.normal[a], p.normal[a]);
    EXPECT_EQ(q.triangle_count, p.triangle_count);
}

TEST_F(GeometryPass, PassesAfterAJoinIsDroppedAndMadeAgain)
{
    // The points keep their triangle arrays from pass to pass: a pass with
    // fewer triangles leaves none of the old ones counted, and the join
    // made again gives the first pass's mesh.
    root = scene(nullptr);
    cro_object* t0 = nullptr;
    cro_object* t1 = bent_chain(root, &t0);
    DrawTree(root);
    const int first = DrawTriangleCount;
    const std::vector<std::array<float, 9>> mesh = world_mesh(*PointsRing(t1));
    const uint8_t built = PointsRing(t0)->kind_flags & TUBE_RING_BUILT;

    PointsSetFlagA(t1); // t1 no longer joins t0
    DrawTree(root);
    EXPECT_EQ(DrawTriangleCount, first - 16);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(PointsRing(t0)->points[i].triangle_count, 0) << i;

    PointsClearFlagA(t1);
    DrawTree(root);
    EXPECT_EQ(DrawTriangleCount, first);
    EXPECT_EQ(PointsRing(t0)->kind_flags & TUBE_RING_BUILT, built);
    EXPECT_EQ(world_mesh(*PointsRing(t1)), mesh);
    expect_unit_normals(root);
}

TEST_F(GeometryPass, JoinRulesOfAreasArraysAndOptions)
{
    struct Case {
        const char* what;
        int expected;
    };
    M4 m;
    // area under a tube: open rows (a ring of 5 and a row of 5 -> 8)
    root = scene(nullptr);
    cro_object* t = tube(root, 5);
    area(t, 5, moved(m, 0, 0, 1));
    DrawTree(root);
    EXPECT_EQ(DrawTriangleCount, 8);
    cro_destroy(root);

    // tube under an area: still open
    root = scene(nullptr);
    cro_object* a = area(root, 5);
    tube(a, 5, moved(m, 0, 0, 1));
    DrawTree(root);
    EXPECT_EQ(DrawTriangleCount, 8);
    cro_destroy(root);

    // not joined with option bit 0
    root = scene(nullptr);
    t = tube(root, 5);
    cro_object* loose = tube(t, 5, moved(m, 0, 0, 1));
    PointsSetFlagA(loose);
    DrawTree(root);
    EXPECT_EQ(DrawTriangleCount, 0);
    cro_destroy(root);

    // a tube array of 3 rings of 6: 2 joins of 12; its child joins the last ring
    root = scene(nullptr);
    cro_object* arr = ring_array(root, true, 3, 6);
    cro_object* child = tube(arr, 6, moved(m, 0, 0, 3));
    DrawTree(root);
    EXPECT_EQ(DrawTriangleCount, 36);
    EXPECT_EQ(PointArrayRings(arr)->rings[2].points[0].triangle_count, 2);
    EXPECT_EQ(PointsRing(child)->points[0].triangle_count, 0);
    cro_destroy(root);

    // an area array of 3 rows of 4 under a ring of 4: all open, 3 joins of 6
    root = scene(nullptr);
    t = tube(root, 4);
    ring_array(t, false, 3, 4, moved(m, 0, 0, 1));
    DrawTree(root);
    EXPECT_EQ(DrawTriangleCount, 18);
    cro_destroy(root);
    root = nullptr;
}

TEST_F(GeometryPass, CullingSpheresOfPrimitivesAndImports)
{
    root = fixtures::build(Sphere, PrimSphereParam(1, 8));
    cro_object* sphere = root->children[0].child;
    M4 m;
    M4_copy(m, M4_identity);
    m[0] = 2;
    m[12] = 5;
    place(root, m);
    DrawTree(root);
    const CullSphere* s = CullSphereGet(sphere);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->centre[0], 5 + sphere->matrix[12] * 2, 1e-5);
    EXPECT_NEAR(s->radius, V3_length(s->axes), 1e-5);
    EXPECT_GT(DrawTriangleCount, 0);
    expect_unit_normals(root);
}

TEST_F(GeometryPass, PrototypesAreBuiltThroughTheHook)
{
    PrimitiveClassesInit();
    EXPECT_TRUE(PointsHasTriangles(PrototypeSphere()->children[0].child) ||
                PointsHasTriangles(PrototypeSphere()));
    TriangleListCreate(nullptr);
    DrawTree(PrototypeBox());
    EXPECT_EQ(TriangleListGet(), nullptr) << "a pass discards the transparency list";
}

// ------------------------------------------------- reference on random rings

// The joining cost as described: the walk of equal rings or of the larger
// ring against the smaller from the smaller's point o, summing the
// distances of both larger-ring points of each triangle that has two of
// them to their smaller-ring point.
double reference_cost(const LooseRing& big, const LooseRing& small, int o)
{
    const int a = big.ring.count, b = small.ring.count;
    auto d = [&](long long i, long long j) {
        return V3_distance(big.ring.points[i % a].world, small.ring.points[j % b].world);
    };
    double sum = 0;
    if (a == b) {
        for (int k = 0; k < a; ++k)
            sum += d(k, o + k) + d(k + 1, o + k);
        return sum;
    }
    int i = 0, j = o, s = 0;
    while (i < a) {
        s += b;
        while (s < a && i < a) {
            sum += d(i, j) + d(i + 1, j);
            ++i;
            s += b;
        }
        sum += d(i, j) + d(i + 1, j);
        ++i;
        ++j;
        s -= a;
    }
    return sum;
}

// The offset a finished stitch used, read off its triangles.
int offset_used(const LooseRing& A, const LooseRing& B)
{
    const int a = A.ring.count, b = B.ring.count;
    if (a >= b)
        return static_cast<int>(A.ring.points[0].triangles[0].b - B.ring.points);
    for (int m = 0; m < a; ++m)
        for (int k = 0; k < A.ring.points[m].triangle_count; ++k)
            if (A.ring.points[m].triangles[k].b == &B.ring.points[0])
                return m;
    return -1;
}

TEST(TubeGeometryReference, RandomRingPairs)
{
    std::mt19937 rng(2718);
    std::uniform_int_distribution<int> count(1, 40);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int trial = 0; trial < 600; ++trial) {
        const int a = count(rng), b = count(rng);
        LooseRing A(a), B(b);
        circle(A, 0.5 + unit(rng), 0, 2 * M_PI * unit(rng));
        circle(B, 0.5 + unit(rng), 0.2 + unit(rng), 2 * M_PI * unit(rng));
        for (int i = 0; i < b; ++i) // a little noise, so that costs differ
            B[i].world[0] += static_cast<float>(0.05 * (unit(rng) - 0.5));
        RingStitchClosed(&A.ring, &B.ring, 1);
        const std::vector<Tri> tris = triangles_of(A.ring);
        std::map<std::pair<const TubePoint*, const TubePoint*>, int> directed, undirected;
        for (const Tri& t : tris) {
            const TubePoint* c[3] = {t.v, t.a, t.b};
            for (int e = 0; e < 3; ++e) {
                const TubePoint* p = c[e];
                const TubePoint* q = c[(e + 1) % 3];
                ++directed[{p, q}];
                ++undirected[{std::min(p, q), std::max(p, q)}];
            }
        }
        for (const auto& [edge, n] : undirected)
            EXPECT_LE(n, 2) << a << " to " << b;
        if (a > 1 && b > 1) {
            EXPECT_EQ(static_cast<int>(tris.size()), a + b) << a << " to " << b;
            for (const auto& [edge, n] : directed)
                ASSERT_EQ(n, 1) << "one orientation: " << a << " to " << b;
            // The search picks the first of the cheapest offsets.
            const LooseRing& big = a >= b ? A : B;
            const LooseRing& small = a >= b ? B : A;
            std::vector<double> costs;
            for (int o = 0; o < small.ring.count; ++o)
                costs.push_back(reference_cost(big, small, o));
            const double best = *std::min_element(costs.begin(), costs.end());
            const int used = offset_used(A, B);
            ASSERT_GE(used, 0);
            EXPECT_LE(costs[used], best * (1 + 1e-6)) << a << " to " << b;
            for (int o = 0; o < used; ++o)
                EXPECT_GE(costs[o], costs[used] * (1 - 1e-6)) << "an earlier offset was as cheap";
        }
    }
}

// Rings too large to try every offset are searched around where the join
// starts untwisted: a ring turned by k points is still joined with offset k.
TEST(TubeGeometryReference, LargeRingsFindTheirTurnNearTheUntwistedStart)
{
    struct Case {
        int a, b, turn;
    };
    const Case cases[] = {{2000, 2000, 700}, {3000, 1500, 400}, {1500, 3000, 1000}, {32767, 32767, 12345}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " to " + std::to_string(c.b));
        LooseRing A(c.a), B(c.b);
        // The smaller ring is turned so that its point `turn` lies above the
        // larger ring's point 0.
        const bool b_small = c.a >= c.b;
        const int small = b_small ? c.b : c.a;
        const double phase = -2 * M_PI * c.turn / small;
        circle(A, 1, 0, b_small ? 0 : phase);
        circle(B, 1, 1, b_small ? phase : 0);
        EXPECT_EQ(RingTwistOffset(&A.ring, &B.ring), c.turn);
    }
}

} // namespace

#include "tests/geometry/ring_forest.h"
#include "geometry/tree_stats.h"

namespace {

TEST(GeometryPassLarge, MillionTrianglesTwice)
{
    // 1008 chains of 32 rings of 16 points: 1008 * 31 * 32 triangles.
    cro_object* root = ring_forest::build(1008, 32, 16);
    for (int pass = 0; pass < 2; ++pass) {
        DrawTree(root);
        EXPECT_EQ(DrawTriangleCount, 1008 * 31 * 32) << "pass " << pass;
    }
    EXPECT_EQ(TreeTriangleTotal(root), 1008 * 31 * 32);
    cro_destroy(root);
}

} // namespace

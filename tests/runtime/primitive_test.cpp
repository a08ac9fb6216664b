/*
 * Checks the primitive shape classes by building each shape, flattening it into rings of
 * world-space points and comparing the result with expected counts, positions, surface equations,
 * object paths, kinds and callbacks. Built owns one built tree and destroys it at scope end. The
 * tree is read through fixtures::rings, which walks the tree in pre-order, and through shape(),
 * which returns the primitive object under the root. The last tests cover the prototypes made by
 * PrimitiveClassesInit. These live for the whole process, so that test checks the draw-tree hook
 * count only when no earlier code has already made them.
 */
#include "runtime/primitive.h"

#include "runtime/memory.h"
#include "tests/runtime/class_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using fixtures::Ring;
using fixtures::Vec;

constexpr double kPi = 3.14159265358979323846;

// Each Built makes one tree with fixtures::build and destroys it in its destructor, so every test
// case below frees its shape even when an ASSERT ends the case early.
struct Built {
    cro_object* root;
    explicit Built(cro_class_fn cls, void* param) : root(fixtures::build(cls, param)) {}
    ~Built() { cro_destroy(root); }
    // The root's first child is the primitive object itself, for example the Box with its six face
    // children, which the tests inspect for path, kind and children.
    cro_object* shape() const { return root->children[0].child; }
    // Flattens the tree again on each call, so a call made after cro_update sees the tree as it is
    // now rather than a cached copy.
    std::vector<Ring> rings() const { return fixtures::rings(root); }
};

double radius_xy(const Vec& p)
{
    // Distance from the z axis, used as the ring radius of circles, discs and sphere or cone
    // rings.
    return std::hypot(p[0], p[1]);
}

// ------------------------------------------------------------ rings, lines and points

struct ShapeCase {
    const char* name;
    cro_class_fn cls;
    std::function<void*()> param;
    std::vector<int> ring_points; // every non-empty ring in pre-order
};

// Concatenates times copies of block; times of zero or less gives an empty vector. For example,
// repeat({3, 3, 3}, 6) gives 18 entries: six box faces, each with three lines of three points.
std::vector<int> repeat(std::vector<int> block, int times)
{
    std::vector<int> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), block.begin(), block.end());
    return out;
}

// The resolution is truncated and then clamped to [1, 994] before the point counts are derived
// from it. Square 2.7 becomes 2, which gives three lines of res + 1 = 3 points. Circle rings hold
// res + 5 points, so resolution 1 gives 6, resolution 3 gives 8, and each circle ends with a
// one-point centre ring. SimpleCircle 5000 clamps to 994, which gives 994 + 5 = 999 points.
TEST(Primitive, RingCountsFollowTheTruncatedResolution)
{
    // Used below to check that a NaN resolution falls back to 1 rather than producing non-finite
    // points.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<ShapeCase> cases = {
        {"Square 1: two lines of two", Square, [] { return NewParam3(1, 1, 1); }, {2, 2}},
        {"Square 2.7: three lines of three", Square, [] { return NewParam3(1, 1, 2.7); }, {3, 3, 3}},
        {"Box 2: six faces of 2x2 cells", Box, [] { return PrimBoxParam(1, 1, 1, 2); }, repeat({3, 3, 3}, 6)},
        {"SimpleBox 1: two one-cell caps, two wall rings", SimpleBox, [] { return PrimSimpleBoxParam(1, 2, 3, 1); },
         {2, 2, 2, 2, 4, 4}},
        {"SimpleBox 7.5 ignores the resolution", SimpleBox, [] { return PrimSimpleBoxParam(1, 1, 1, 7.5); },
         {2, 2, 2, 2, 4, 4}},
        {"OpenBox 1: wall rings only", OpenBox, [] { return PrimOpenBoxParam(1, 1, 1, 1); }, {4, 4}},
        {"OpenBox 9: wall rings only", OpenBox, [] { return PrimOpenBoxParam(1, 1, 1, 9); }, {4, 4}},
        {"Circle 1: one ring of six and its centre", Circle, [] { return PrimCircleParam(0.5, 1); }, {6, 1}},
        {"Circle 3: two rings of eight", Circle, [] { return PrimCircleParam(0.5, 3); }, {8, 8, 1}},
        {"SimpleCircle 1", SimpleCircle, [] { return PrimSimpleCircleParam(0.5, 1); }, {6, 1}},
        {"Sphere 1: poles and two rings of five", Sphere, [] { return PrimSphereParam(0.5, 1); }, {1, 5, 5, 1}},
        {"MapSphere 1", MapSphere, [] { return PrimMapSphereParam(0.5, 1); }, {1, 5, 5, 1}},
        {"MapSphere 5", MapSphere, [] { return PrimMapSphereParam(0.5, 5); }, {1, 7, 7, 7, 7, 7, 7, 1}},
        {"Torus 1: five rings of six after the outer", Torus, [] { return PrimTorusParam(0.5, 0.2, 1); },
         {6, 6, 6, 6, 6, 6}},
        {"Cone 1: one wall ring, apex, bottom disc", Cone, [] { return PrimConeParam(1, 0.5, 1); }, {6, 1, 6, 1}},
        {"Cylinder 1: two wall rings, two discs", Cylinder, [] { return PrimCylinderParam(1, 0.5, 1); },
         {6, 6, 6, 1, 6, 1}},
        {"SquareDiscMorph 1", SquareDiscMorph, [] { return PrimSquareDiscMorphParam(1, 1, 0.5, 1); }, {6, 6}},
        {"Brush", Brush, [] { return PrimBrushParam(3); }, {1}},
        {"Triangle1: base edge, apex", Triangle1, [] { return PrimTriangle1Param(1, 4); }, {2, 1}},
        {"Triangle2: apex, base edge", Triangle2, [] { return PrimTriangle2Param(1, 4); }, {1, 2}},
        // Resolutions outside [1, 994] are clamped.
        {"Square 0 builds as 1", Square, [] { return NewParam3(1, 1, 0); }, {2, 2}},
        {"Square -4 builds as 1", Square, [] { return NewParam3(1, 1, -4); }, {2, 2}},
        {"Square NaN builds as 1", Square, [nan] { return NewParam3(1, 1, nan); }, {2, 2}},
        {"Circle 0.4 builds as 1", Circle, [] { return PrimCircleParam(0.5, 0.4); }, {6, 1}},
        {"SimpleCircle 5000 stays within the circle table", SimpleCircle,
         [] { return PrimSimpleCircleParam(0.5, 5000); }, {999, 1}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // param() is called once per case, so every build gets a freshly made parameter block.
        Built b(c.cls, c.param());
        EXPECT_EQ(fixtures::counts(b.rings()), c.ring_points);
        // Every world coordinate must be finite. This catches NaN or infinity that a clamped or
        // invalid resolution could push into the matrices; ASSERT stops the case at the first bad
        // value.
        for (const Ring& r : b.rings())
            for (const Vec& p : r.world)
                for (double x : p)
                    ASSERT_TRUE(std::isfinite(x));
    }
}

// The path lists the class chain from Base down to the shape. Brush differs from the other shapes
// in its kind bits. The texture divisions do not simply follow the resolution: SimpleBox reports 0
// even at resolution 5.
TEST(Primitive, OuterClassesReportPathKindAndTextureDivisions)
{
    struct Case {
        cro_class_fn cls;
        void* param;
        const char* path;
        uint32_t kind;
        float divisions;
    };
    // Each parameter block is made once here and handed to exactly one Built in the loop.
    const Case cases[] = {
        {Square, NewParam3(1, 1, 2.7), "Base|AG|GFX|CM|Points|Tube|Primitive|Square", 0x4F, 2},
        {SquareDiscMorph, PrimSquareDiscMorphParam(1, 1, 0, 4), "Base|AG|GFX|CM|Points|Tube|Primitive|SquareDiscMorph",
         0x4F, 2},
        {Circle, PrimCircleParam(1, 3), "Base|AG|GFX|CM|Points|Tube|Primitive|Circle", 0x4F, 2},
        {Box, PrimBoxParam(1, 1, 1, 2.5), "Base|AG|GFX|CM|Points|Tube|Primitive|Box", 0x4F, 2},
        {Sphere, PrimSphereParam(0.5, 1), "Base|AG|GFX|CM|Points|Tube|Primitive|Sphere", 0x4F, 3},
        {Torus, PrimTorusParam(0.5, 0.1, 1), "Base|AG|GFX|CM|Points|Tube|Primitive|Torus", 0x4F, 5},
        {Cylinder, PrimCylinderParam(1, 1, 3), "Base|AG|GFX|CM|Points|Tube|Primitive|Cylinder", 0x4F, 2},
        {Cone, PrimConeParam(1, 1, 3.9), "Base|AG|GFX|CM|Points|Tube|Primitive|Cone", 0x4F, 3},
        {Brush, PrimBrushParam(0), "Base|AG|GFX|CM|Points|Tube|Primitive|Brush", 0x4004F, 1},
        {SimpleBox, PrimSimpleBoxParam(1, 1, 1, 5), "Base|AG|GFX|CM|Points|Tube|Primitive|SimpleBox", 0x4F, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Built b(c.cls, c.param);
        EXPECT_STREQ(b.shape()->path, c.path);
        EXPECT_EQ(b.shape()->kind, c.kind);
        EXPECT_EQ(PrimitiveTextureDivisions(b.shape()), c.divisions);
    }
}

// At resolution 3, the cylinder's first child is a point array with free and size callbacks. That
// array's first child is a plain node with kind 0 and no callbacks. Square lines, by contrast, use
// PointsFree, and the whole tree reports a positive size.
TEST(Primitive, ChildKindsAndCallbacks)
{
    Built b(Cylinder, PrimCylinderParam(1, 0.5, 3));
    cro_object* wall = b.shape()->children[0].child;
    EXPECT_EQ(wall->kind, 0x1007u);
    EXPECT_EQ(wall->destroy, PointArrayFree);
    EXPECT_EQ(wall->size, PointArraySize);
    cro_object* top = wall->children[0].child;
    EXPECT_STREQ(top->path, "Base|CylinderTop");
    EXPECT_EQ(top->kind, 0u);
    EXPECT_EQ(top->destroy, nullptr);
    EXPECT_EQ(top->size, nullptr);
    Built s(Square, NewParam3(1, 1, 1));
    cro_object* line = s.shape()->children[0].child;
    EXPECT_EQ(line->kind, 0x17u);
    EXPECT_EQ(line->destroy, PointsFree);
    EXPECT_GT(cro_tree_size(s.root), 0);
}

// Because expand runs again on each update, it has to recognise the children it already built;
// otherwise every cro_update would append another set of faces.
TEST(Primitive, UpdatingABuiltShapeAddsNothing)
{
    // The runtime runs expand again on every update of an object.
    Built b(Box, PrimBoxParam(1, 1, 1, 2));
    const size_t before = b.rings().size();
    cro_update(b.root);
    cro_update(b.root);
    EXPECT_EQ(b.rings().size(), before);
    // The expected count 1 + 1 + 6 * 3 = 20 is taken from the freshly built box and must not
    // change after two updates.
    EXPECT_EQ(cro_number(b.root, 1), 1 + 1 + 6 * 3);
}

// ------------------------------------------------------------ shapes in detail

TEST(Primitive, SquareCoversTheUnitSquareInTheXyPlane)
{
    // A 2 by 3 square at resolution 1 is centred on the origin, so each point is a corner at x =
    // ±1, y = ±1.5, z = 0: half the width and half the height.
    Built b(Square, NewParam3(2, 3, 1));
    const auto rs = b.rings();
    ASSERT_EQ(rs.size(), 2u);
    for (const Ring& r : rs)
        for (const Vec& p : r.world) {
            EXPECT_NEAR(std::fabs(p[0]), 1.0, 1e-6);
            EXPECT_NEAR(std::fabs(p[1]), 1.5, 1e-6);
            EXPECT_NEAR(p[2], 0.0, 1e-6);
        }
    // The first points of the two lines have opposite y, so the lines lie on the bottom and top
    // edges rather than on the same one.
    EXPECT_NEAR(rs[0].world[0][1], -rs[1].world[0][1], 1e-6); // the two lines on opposite edges
}

// At resolution 3 the circle has an outer ring and an inner ring of eight points each, plus a
// centre point.
TEST(Primitive, CircleInnerRingHasAQuarterRadius)
{
    Built b(Circle, PrimCircleParam(1, 3));
    const auto rs = b.rings();
    ASSERT_EQ(rs.size(), 3u);
    for (int i = 0; i < 8; ++i) {
        const float* local = rs[1].ring->points[i].position;
        // The inner ring is stored at local radius 0.25 but lies at world radius 0.5, so that
        // ring's matrix scales it by 2 while the outer ring reaches radius 1.
        EXPECT_NEAR(std::hypot(local[0], local[1]), 0.25, 1e-6);
        EXPECT_NEAR(radius_xy(rs[0].world[i]), 1.0, 1e-5);
        EXPECT_NEAR(radius_xy(rs[1].world[i]), 0.5, 1e-5);
    }
    EXPECT_NEAR(radius_xy(rs[2].world[0]), 0.0, 1e-9);
}

// At resolution 1 the sphere has two latitude rings at polar angles pi/3 and 2pi/3. For k = 1 and
// r = 0.5, that gives z = -0.5·cos 60° = -0.25 and a ring radius of 0.5·sin 60° ≈ 0.433.
TEST(Primitive, SphereAtResolutionOneHasRingsAtThirds)
{
    const double r = 0.5;
    Built b(Sphere, PrimSphereParam(r, 1));
    const auto rs = b.rings();
    ASSERT_EQ(rs.size(), 4u);
    EXPECT_NEAR(rs[0].world[0][2], -r, 1e-6); // south pole
    EXPECT_NEAR(rs[3].world[0][2], r, 1e-6);  // north pole
    for (int k = 1; k <= 2; ++k) {
        const double phi = k * kPi / 3;
        for (const Vec& p : rs[k].world) {
            EXPECT_NEAR(p[2], -r * std::cos(phi), 1e-6);
            EXPECT_NEAR(radius_xy(p), r * std::sin(phi), 1e-5);
        }
    }
}

// The torus's sixth ring repeats the first point by point, which closes the tube around the major
// circle.
TEST(Primitive, TorusLastRingClosesOnTheOuterRing)
{
    Built b(Torus, PrimTorusParam(0.5, 0.2, 1));
    const auto rs = b.rings();
    ASSERT_EQ(rs.size(), 6u);
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rs[5].world[i][k], rs[0].world[i][k], 1e-5);
}

// The sizes come back exactly as passed in. For any class other than a torus, the call returns 0
// and zeroes both outputs, overwriting the -1 starting values.
TEST(Primitive, TorusSizesAreReadBackOnlyFromATorus)
{
    Built torus(Torus, PrimTorusParam(0.75, 0.125, 1));
    float major = -1, minor = -1;
    EXPECT_EQ(PrimitiveTorusSizes(torus.shape(), &major, &minor), 1);
    EXPECT_FLOAT_EQ(major, 0.75f);
    EXPECT_FLOAT_EQ(minor, 0.125f);
    Built cone(Cone, PrimConeParam(2, 0.5, 1));
    EXPECT_EQ(PrimitiveTorusSizes(cone.shape(), &major, &minor), 0);
    EXPECT_EQ(major, 0.0f);
    EXPECT_EQ(minor, 0.0f);
}

// The cone is centred on its height: with height 2, the base ring lies at z = -1 with radius 0.5,
// and the one-point apex ring lies at z = +1 on the axis.
TEST(Primitive, ConeAtResolutionOneJoinsItsBaseRingToTheApex)
{
    Built b(Cone, PrimConeParam(2, 0.5, 1));
    const auto rs = b.rings();
    ASSERT_EQ(rs.size(), 4u);
    for (const Vec& p : rs[0].world) {
        EXPECT_NEAR(p[2], -1.0, 1e-6);
        EXPECT_NEAR(radius_xy(p), 0.5, 1e-5);
    }
    EXPECT_NEAR(rs[1].world[0][2], 1.0, 1e-6);
    EXPECT_NEAR(radius_xy(rs[1].world[0]), 0.0, 1e-9);
}

// At resolution 3 the morph has b = 3 lines of c = 8 points, which is res + 5.
TEST(Primitive, SquareDiscMorphBlendsAGridIntoADisc)
{
    const int b = 3, c = 8; // resolution 3
    {
        // Morph 0 is a flat grid running from +0.5 to -0.5 in x along a line and in y across the
        // lines. For example, j = 7 gives x = 0.5 - 7/7 = -0.5, and i = 1 gives y = 0.
        Built flat(SquareDiscMorph, PrimSquareDiscMorphParam(1, 1, 0, 3));
        const auto rs = flat.rings();
        ASSERT_EQ(static_cast<int>(rs.size()), b);
        for (int i = 0; i < b; ++i)
            for (int j = 0; j < c; ++j) {
                const float* p = rs[i].ring->points[j].position;
                EXPECT_NEAR(p[0], 0.5 - static_cast<double>(j) / (c - 1), 1e-6);
                EXPECT_NEAR(p[1], 0.5 - static_cast<double>(i) / (b - 1), 1e-6);
                EXPECT_EQ(p[2], 0.0f);
            }
    }
    // At morph 1, the first line collapses to the centre, the last line lies on a circle of radius
    // 0.5, and its first and last points coincide, which closes the circle.
    Built disc(SquareDiscMorph, PrimSquareDiscMorphParam(1, 1, 1, 3));
    const auto rs = disc.rings();
    for (int j = 0; j < c; ++j) {
        const float* p = rs[0].ring->points[j].position;
        EXPECT_NEAR(std::hypot(p[0], p[1]), 0.0, 1e-6); // first line collapsed
        const float* q = rs[b - 1].ring->points[j].position;
        EXPECT_NEAR(std::hypot(q[0], q[1]), 0.5, 1e-6);
    }
    const float* first = rs[b - 1].ring->points[0].position;
    const float* last = rs[b - 1].ring->points[c - 1].position;
    EXPECT_NEAR(first[0], last[0], 1e-6);
    EXPECT_NEAR(first[1], last[1], 1e-6);
}

// Fractional resolutions such as 3.5 are included. Every point must lie on the sphere of radius
// 0.5, and the weights of all rings except the north pole must be positive and add up to 1.
TEST(Primitive, MapSphereBandWeightsSumToOne)
{
    for (double res : {1.0, 2.0, 3.5, 7.0, 20.0, 49.0}) {
        SCOPED_TRACE(res);
        Built b(MapSphere, PrimMapSphereParam(0.5, res));
        // Every ring but the north pole begins a band.
        const auto rs = b.rings();
        double sum = 0;
        // The bound i + 1 < size leaves out the last ring, the north pole, which carries no band
        // weight.
        for (size_t i = 0; i + 1 < rs.size(); ++i) {
            EXPECT_GT(rs[i].ring->weight, 0.0f);
            sum += rs[i].ring->weight;
        }
        EXPECT_NEAR(sum, 1.0, 1e-5);
        for (const Ring& r : rs)
            for (const Vec& p : r.world)
                EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 0.5, 1e-5);
    }
}

// ------------------------------------------------------------ surface equations over resolutions and sizes

double norm(const Vec& p)
{
    return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
}

TEST(PrimitiveSurface, SpherePointsLieOnTheSphere)
{
    for (double r : {0.5, 0.05, 3.7})
        for (int res = 1; res <= 50; ++res) {
            // Adding 0.25 to each whole resolution checks that truncation gives the same sphere.
            // The tolerance scales with r so that both the tiny and the large radius are held to a
            // relative error.
            Built b(Sphere, PrimSphereParam(r, res + 0.25));
            for (const Ring& ring : b.rings())
                for (const Vec& p : ring.world)
                    ASSERT_NEAR(norm(p), r, 2e-5 * r) << "radius " << r << " resolution " << res;
        }
}

// The torus parameters are diameters: the major radius is D/2 and the tube radius is d/2. Every
// point must satisfy (ρ - R)² + z² = r², where ρ is the distance from the z axis.
TEST(PrimitiveSurface, TorusPointsSatisfyTheTorusEquation)
{
    const double sizes[][2] = {{0.5, 0.2}, {2.0, 0.1}, {1.0, 0.9}};
    for (const auto& s : sizes) {
        const double big = s[0] / 2, small = s[1] / 2;
        for (int res = 1; res <= 50; ++res) {
            Built b(Torus, PrimTorusParam(s[0], s[1], res));
            int points = 0;
            for (const Ring& ring : b.rings())
                for (const Vec& p : ring.world) {
                    const double d = radius_xy(p) - big;
                    ASSERT_NEAR(d * d + p[2] * p[2], small * small, 2e-5) << "D " << s[0] << " resolution " << res;
                    ++points;
                }
            // The point count is (res + 5)², which means res + 5 rings of res + 5 points each. At
            // resolution 1 this gives 36.
            ASSERT_EQ(points, (res + 5) * (res + 5));
        }
    }
}

// Disc rings are recognised by their class names Circle1 and Circle2. They must lie on the base
// plane z = -h/2 and inside radius r.
TEST(PrimitiveSurface, ConeRadiusShrinksLinearlyToTheApex)
{
    const double sizes[][2] = {{1, 0.5}, {3, 0.2}, {0.4, 2}};
    for (const auto& s : sizes) {
        const double h = s[0], r = s[1];
        for (int res = 1; res <= 50; ++res) {
            Built b(Cone, PrimConeParam(h, r, res));
            for (const Ring& ring : b.rings()) {
                const bool disc = cro_is_a(ring.obj, "Circle1") || cro_is_a(ring.obj, "Circle2");
                for (const Vec& p : ring.world) {
                    if (disc) {
                        ASSERT_NEAR(p[2], -h / 2, 1e-5 * h);
                        ASSERT_LE(radius_xy(p), r * (1 + 1e-5));
                    } else {
                        ASSERT_GE(p[2], -h / 2 - 1e-6);
                        ASSERT_LE(p[2], h / 2 + 1e-6);
                        // A wall point's radius falls linearly from r at z = -h/2 to 0 at the
                        // apex. For example, h = 1, r = 0.5 and z = 0 give 0.5·(0.5 - 0) = 0.25.
                        ASSERT_NEAR(radius_xy(p), r * (0.5 - p[2] / h), 2e-5 * std::max(r, h))
                            << "h " << h << " resolution " << res;
                    }
                }
            }
        }
    }
}

// The cylinder discs lie at |z| = h/2 within radius r; the wall points lie exactly on radius r
// between the two discs.
TEST(PrimitiveSurface, CylinderWallAndDiscs)
{
    for (int res = 1; res <= 50; ++res) {
        const double h = 2.5, r = 0.3;
        Built b(Cylinder, PrimCylinderParam(h, r, res));
        for (const Ring& ring : b.rings()) {
            const bool disc = cro_is_a(ring.obj, "Circle1") || cro_is_a(ring.obj, "Circle2");
            for (const Vec& p : ring.world) {
                if (disc) {
                    ASSERT_NEAR(std::fabs(p[2]), h / 2, 1e-5);
                    ASSERT_LE(radius_xy(p), r * (1 + 1e-5));
                } else {
                    ASSERT_NEAR(radius_xy(p), r, 1e-5);
                    ASSERT_LE(std::fabs(p[2]), h / 2 + 1e-6);
                }
            }
        }
    }
}

TEST(PrimitiveSurface, BoxPointsLieOnTheBoxFaces)
{
    const double sizes[][3] = {{1, 1, 1}, {2, 0.5, 3}, {0.1, 4, 1}};
    // All three classes are built from PrimBoxParam. SimpleBox and OpenBox are stepped by 7
    // because their ring counts do not depend on the resolution.
    const cro_class_fn classes[] = {Box, SimpleBox, OpenBox};
    for (cro_class_fn cls : classes)
        for (const auto& s : sizes)
            for (int res = 1; res <= 50; res += (cls == Box ? 1 : 7)) {
                Built b(cls, PrimBoxParam(s[0], s[1], s[2], res));
                // faces[k][side] records whether any point touched the negative face (index 0) or
                // the positive face (index 1) on axis k; a bool used as an index gives 0 or 1.
                bool faces[3][2] = {};
                for (const Ring& ring : b.rings())
                    for (const Vec& p : ring.world) {
                        int on_face = 0;
                        for (int k = 0; k < 3; ++k) {
                            // The tolerance grows with the side length but never drops below 1e-5,
                            // so the 0.1 side of a box keeps an absolute tolerance.
                            const double half = s[k] / 2, tol = 1e-5 * std::max(1.0, s[k]);
                            ASSERT_LE(std::fabs(p[k]), half + tol);
                            if (std::fabs(std::fabs(p[k]) - half) <= tol) {
                                ++on_face;
                                faces[k][p[k] > 0] = true;
                            }
                        }
                        ASSERT_GE(on_face, 1) << "point off every face";
                    }
                for (int k = 0; k < 3; ++k)
                    for (int side = 0; side < 2; ++side)
                        EXPECT_TRUE(faces[k][side] || (cls == OpenBox && k == 2)) << "face " << k << side;
            }
}

// Each face child is walked with the box's own matrix, so the nine points come out in box space,
// as three lines of three.
TEST(PrimitiveSurface, BoxFacesAtResolutionTwoAreThreeByThreeGrids)
{
    Built b(Box, PrimBoxParam(1, 1, 1, 2));
    cro_object* box = b.shape();
    ASSERT_EQ(box->child_count, 6);
    std::vector<std::string> planes;
    for (int f = 0; f < 6; ++f) {
        std::vector<Ring> face;
        fixtures::walk(face, box->children[f].child, fixtures::matrix_of(box));
        ASSERT_EQ(fixtures::counts(face), (std::vector<int>{3, 3, 3}));
        // All nine points share one coordinate at +-0.5: the face's plane.
        for (int k = 0; k < 3; ++k) {
            bool all = true;
            for (const Ring& r : face)
                for (const Vec& p : r.world)
                    all = all && std::fabs(std::fabs(p[k]) - 0.5) < 1e-5 && (p[k] > 0) == (face[0].world[0][k] > 0);
            if (all)
                planes.push_back(std::string(1, "xyz"[k]) + (face[0].world[0][k] > 0 ? "+" : "-"));
        }
    }
    std::sort(planes.begin(), planes.end());
    // Sorting, then comparing with all six labels, shows that no two faces share a plane and none
    // is missing.
    EXPECT_EQ(planes, (std::vector<std::string>{"x+", "x-", "y+", "y-", "z+", "z-"}));
}

// ------------------------------------------------------------ prototypes

int g_draw_tree_calls = 0;
// Counts the draw-tree calls made while the prototypes are being built.
void count_draw_tree(cro_object* root)
{
    ++g_draw_tree_calls;
    EXPECT_NE(root, nullptr);
}

int plain_class(cro_object* obj, int value, cro_object* parent, void* param)
{
    // Gives the test a class function with the cro_class_fn signature that simply defers to the
    // fixtures' holder class.
    return fixtures::holder_class(obj, value, parent, param);
}

TEST(PrimitivePrototype, MadeOnceKeptAndShared)
{
    // The prototypes persist for the whole process. If another test made them first,
    // initialisation does not build them again and the count of 7 is not checked.
    const bool fresh = PrototypeBox() == nullptr;
    PrimitiveDrawTreeHookSet(count_draw_tree);
    PrimitiveClassesInit();
    if (fresh) {
        EXPECT_EQ(g_draw_tree_calls, 7);
    }
    cro_object* const protos[] = {PrototypeBox(), PrototypeSimpleBox(), PrototypeSquare(), PrototypeCircle(),
                                  PrototypeSphere(), PrototypeCylinder(), PrototypeCone()};
    const char* const paths[] = {"Base|PBox", "Base|PSimpleBox", "Base|PSquare", "Base|PCircle",
                                 "Base|PSphere", "Base|PCylinder", "Base|PCone"};
    const char* const shapes[] = {"Box", "SimpleBox", "Square", "Circle", "Sphere", "Cylinder", "Cone"};
    // Each of the seven prototypes is a kept node of kind 0 with exactly one child, and that child
    // is the shape class of the same name.
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(paths[i]);
        ASSERT_NE(protos[i], nullptr);
        EXPECT_STREQ(protos[i]->path, paths[i]);
        EXPECT_EQ(protos[i]->kind, 0u);
        EXPECT_TRUE(protos[i]->flags & CRO_FLAG_KEEP);
        ASSERT_EQ(protos[i]->child_count, 1);
        EXPECT_TRUE(cro_is_a(protos[i]->children[0].child, shapes[i]));
    }
    // A second start-up keeps them.
    g_draw_tree_calls = 0;
    PrimitiveClassesInit();
    EXPECT_EQ(g_draw_tree_calls, 0);
    EXPECT_EQ(PrototypeSphere(), protos[4]);
    // Removing the hook keeps later initialisation from calling count_draw_tree.
    PrimitiveDrawTreeHookSet(nullptr);

    // Attached to a tree, they survive its destruction.
    const size_t sphere_rings = fixtures::rings(PrototypeSphere()).size();
    cro_object* tree = cro_object_new(plain_class, 2, nullptr);
    // Attaching puts the prototype object itself under the tree rather than a new shape, so the
    // tree's child is the same pointer that PrototypeSphere returns.
    EXPECT_EQ(PrototypeAttachSphere(tree), 1);
    EXPECT_EQ(PrototypeAttachBox(tree), 1);
    EXPECT_EQ(PrototypeAttachCone(tree), 1);
    ASSERT_EQ(tree->child_count, 3);
    EXPECT_EQ(tree->children[0].child, PrototypeSphere());
    cro_update(tree); // an update of the tree leaves the shared shapes as they are
    EXPECT_EQ(fixtures::rings(PrototypeSphere()).size(), sphere_rings);
    cro_destroy(tree);
    // Because of its keep flag, the sphere keeps its rings after the tree that held it is
    // destroyed. The box keeps its one child, and attaching to a null tree returns 0.
    EXPECT_EQ(fixtures::rings(PrototypeSphere()).size(), sphere_rings);
    EXPECT_EQ(PrototypeBox()->child_count, 1);
    EXPECT_EQ(PrototypeAttachSphere(nullptr), 0);
}

} // namespace

/*
 * Builds tube cross-sections: circle rings and straight lines of points, each carrying a position,
 * a t value and flags. It then reshapes them with value lists, position lists, flag lists and
 * transforms, and groups them into ring arrays. Ring functions act on a bare TubeRing. The Points
 * and PointArray functions act on a cro_object made through tube_class, which sets the kind bits,
 * destroy hook and size hook those calls rely on. The Object helper owns one such object and
 * destroys it at scope end, freeing any triangle lists hung on its points.
 */
#include "runtime/tube.h"

#include "runtime/memory.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Class function handed to cro_object_new. Called without an object, it answers the object size
// for value 0 and CRO_ALLOC_HEAP otherwise. Called with an object, it fills the path, kind bits
// and hooks, then initialises the point array.
int tube_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(PointArrayObject)) : CRO_ALLOC_HEAP;
    obj->path = "Base|AG|GFX|CM|Points|PointArray|TubeArray|Test";
    obj->class_fn = tube_class;
    obj->kind = CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_POINTARRAY;
    obj->destroy = PointArrayFree;
    obj->size = PointArraySize;
    obj->parent = parent;
    obj->value = value;
    PointArrayInit(obj);
    return 0;
}

struct Object {
    // Created with value 1 and no parent.
    cro_object* obj = cro_object_new(tube_class, 1, nullptr);
    ~Object() { cro_destroy(obj); }
    // Reaches the object's own ring through PointsRing; valid only while obj lives.
    TubeRing& ring() const { return *PointsRing(obj); }
};

void expect_position(const TubePoint& p, float x, float y, float z, float tolerance = 1e-6f)
{
    EXPECT_NEAR(p.position[0], x, tolerance);
    EXPECT_NEAR(p.position[1], y, tolerance);
    EXPECT_NEAR(p.position[2], z, tolerance);
}

TEST(Tube, CircleRingsOfZeroOneAndFourPoints)
{
    TubeRing ring{};
    // A count of zero builds nothing: the call returns nullptr and leaves the ring empty with no
    // flags.
    EXPECT_EQ(TubeInitRing(&ring, 0.5, 0), nullptr);
    EXPECT_EQ(ring.count, 0);
    EXPECT_EQ(ring.points, nullptr);
    EXPECT_EQ(ring.kind_flags, 0);
    EXPECT_EQ(TubeInitRing(&ring, 0.5, -3), nullptr); // as 0
    EXPECT_EQ(ring.count, 0);

    // A one-point ring sits at the origin with t 0.5 and the SINGLE flag. It is still marked
    // closed and built, with room for 10 points.
    ASSERT_EQ(TubeInitRing(&ring, 0.5, 1), &ring);
    ASSERT_EQ(ring.count, 1);
    EXPECT_EQ(ring.capacity, 10);
    expect_position(ring.points[0], 0, 0, 0);
    EXPECT_EQ(ring.points[0].t, 0.5f);
    EXPECT_EQ(ring.points[0].ring_flags, TUBE_POINT_SINGLE);
    EXPECT_EQ(ring.kind_flags, TUBE_RING_CLOSED | TUBE_RING_BUILT);
    EXPECT_EQ(ring.weight, 1.0f);

    // Built again: four points, not five.
    ASSERT_EQ(TubeInitRing(&ring, 0.5, 4), &ring);
    ASSERT_EQ(ring.count, 4);
    // Points start at (0, r) and go clockwise, with x = r sin a and y = r cos a. t falls from 1 in
    // steps of 1/n, so for n = 4 it is 1, 0.75, 0.5, 0.25. Only the last point carries CLOSING.
    const float expected[4][2] = {{0, 0.5f}, {0.5f, 0}, {0, -0.5f}, {-0.5f, 0}};
    const float t[4] = {1, 0.75f, 0.5f, 0.25f};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        expect_position(ring.points[k], expected[k][0], expected[k][1], 0, 1e-6f);
        EXPECT_EQ(ring.points[k].t, t[k]);
        EXPECT_EQ(ring.points[k].ring_flags, k == 3 ? TUBE_POINT_CLOSING : 0);
    }
    TubeRingFree(&ring);
}

TEST(Tube, CircleRingsLieOnTheirCircleUpTo2000Points)
{
    const double r = 0.75;
    TubeRing ring{};
    // n = 1 is the single point at the origin (above).
    for (int n = 2; n <= 2000; ++n) {
        TubeInitRing(&ring, r, n);
        ASSERT_EQ(ring.count, n);
        // The incremental float rotation gains about an epsilon per step.
        const double tolerance = r * FLT_EPSILON * (4 + 2.0 * n);
        for (int k = 0; k < n; ++k) {
            const double a = 2 * kPi * k / n;
            const float* p = ring.points[k].position;
            ASSERT_NEAR(p[0], r * std::sin(a), tolerance) << "n " << n << " k " << k;
            ASSERT_NEAR(p[1], r * std::cos(a), tolerance) << "n " << n << " k " << k;
            ASSERT_EQ(p[2], 0.0f);
        }
    }
    TubeRingFree(&ring);
}

TEST(Tube, RingsNeverPassTheSixteenBitCount)
{
    TubeRing ring{};
    // A request of 40000 is clamped to TUBE_RING_MAX. The last point is checked loosely because
    // the rotation drifts over that many steps.
    TubeInitRing(&ring, 1.0, 40000);
    EXPECT_EQ(ring.count, TUBE_RING_MAX);
    const float* last = ring.points[TUBE_RING_MAX - 1].position;
    const double a = 2 * kPi * (TUBE_RING_MAX - 1) / TUBE_RING_MAX;
    EXPECT_NEAR(last[0], std::sin(a), 1e-2);
    EXPECT_NEAR(last[1], std::cos(a), 1e-2);
    const float p[3] = {1, 2, 3};
    // Appending to a full ring leaves the count at the maximum. A 50000-point line is clamped the
    // same way.
    TubeRingAppend(&ring, p);
    EXPECT_EQ(ring.count, TUBE_RING_MAX);
    TubeInitLine(&ring, 1.0, 50000);
    EXPECT_EQ(ring.count, TUBE_RING_MAX);
    TubeRingFree(&ring);
}

TEST(Tube, LinesOfOneAndThreePoints)
{
    TubeRing ring{};
    EXPECT_EQ(TubeInitLine(&ring, 1.0, 0), nullptr);
    ASSERT_EQ(TubeInitLine(&ring, 1.0, 1), &ring);
    ASSERT_EQ(ring.count, 1);
    EXPECT_EQ(ring.points[0].t, 0.5f);
    EXPECT_EQ(ring.points[0].ring_flags, TUBE_POINT_SINGLE);

    // A line of n points spans r from -r/2 to r/2 along x, with t from 1 down to 0. It is built
    // but not closed, and its points carry no ring flags.
    ASSERT_EQ(TubeInitLine(&ring, 1.0, 3), &ring);
    ASSERT_EQ(ring.count, 3);
    EXPECT_EQ(ring.kind_flags, TUBE_RING_BUILT);
    const float x[3] = {-0.5f, 0, 0.5f};
    const float t[3] = {1, 0.5f, 0};
    for (int k = 0; k < 3; ++k) {
        expect_position(ring.points[k], x[k], 0, 0);
        EXPECT_EQ(ring.points[k].t, t[k]);
        EXPECT_EQ(ring.points[k].ring_flags, 0);
    }
    TubeRingFree(&ring);
}

TEST(Tube, ValueListsEndAt1e10AndRepeat)
{
    struct Case {
        std::vector<float> values;
        float factors[4];
    } cases[] = {
        {{2, 1e10f}, {2, 2, 2, 2}},
        {{2, 3, 1e10f}, {2, 3, 2, 3}},
        {{1e10f, 5}, {1, 1, 1, 1}},
        {{1, 2, 3, 4, 5, 6, 1e10f}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        Object o;
        PointsInitRing(o.obj, 4);
        for (int k = 0; k < 4; ++k)
            o.ring().points[k].position[2] = 7;
        const std::vector<TubePoint> before(o.ring().points, o.ring().points + 4);
        PointsSetValues(o.obj, c.values.data());
        for (int k = 0; k < 4; ++k) {
            expect_position(o.ring().points[k], before[k].position[0] * c.factors[k],
                            before[k].position[1] * c.factors[k], 7);
        }
    }
    Object o;
    PointsInitLine(o.obj, 3);
    const float heights[] = {4, 5, 1e10f};
    // On a line, the values set y instead. With the list {4, 5}, points 0, 1 and 2 get y = 4, 5
    // and 4. A null list changes nothing.
    PointsSetRingValues(o.obj, heights);
    EXPECT_EQ(o.ring().points[0].position[1], 4.0f);
    EXPECT_EQ(o.ring().points[1].position[1], 5.0f);
    EXPECT_EQ(o.ring().points[2].position[1], 4.0f);
    PointsSetValues(o.obj, nullptr);
    EXPECT_EQ(o.ring().points[2].position[1], 4.0f);
}

TEST(Tube, PositionListsStopAtTheirEndMarkOrTheRingsEnd)
{
    Object o;
    PointsInitRing(o.obj, 4);
    o.ring().points[1].shade_flags = TUBE_POINT_FLAT;
    const std::vector<TubePoint> before(o.ring().points, o.ring().points + 4);
    const V3 list[] = {{1, 2, 3}, {4, 5, 6}, {1e10f, 0, 0}, {7, 8, 9}};
    // The 1e10 x value ends the list, so points 2 and 3 keep their positions. Setting positions
    // leaves the shade flags untouched.
    PointsSetPositions(o.obj, list);
    expect_position(o.ring().points[0], 1, 2, 3);
    expect_position(o.ring().points[1], 4, 5, 6);
    EXPECT_EQ(o.ring().points[1].shade_flags, TUBE_POINT_FLAT);
    for (int k = 2; k < 4; ++k)
        expect_position(o.ring().points[k], before[k].position[0], before[k].position[1], before[k].position[2]);

    const V3 longer[] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}};
    // A list longer than the ring stops at the ring's last point.
    PointsSetPositions(o.obj, longer);
    expect_position(o.ring().points[3], 4, 4, 4);
}

TEST(Tube, ShadeFlagListsRepeatFromTheirStart)
{
    Object o;
    PointsInitLine(o.obj, 5);
    const int flags[] = {1, 0x102, 0};
    // Zero ends the flag list, which repeats from its start. Only the low byte is stored, so 0x102
    // lands as 2.
    PointsSetFlagsFrom(o.obj, flags);
    const uint8_t expected[] = {1, 2, 1, 2, 1};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(o.ring().points[k].shade_flags, expected[k]);
    // ORs into every point's flags: point 1 goes from 2 to 6.
    PointsOrFlags(o.obj, 4);
    EXPECT_EQ(o.ring().points[1].shade_flags, 6);
    const int none[] = {0, 3};
    // A list that starts with 0 is empty and leaves the flags as they were.
    PointsSetFlagsFrom(o.obj, none);
    EXPECT_EQ(o.ring().points[1].shade_flags, 6);
}

TEST(Tube, ShapingOperationsMoveEveryPoint)
{
    Object o;
    PointsInitRing(o.obj, 4);
    PointsRotate(o.obj, 0, 0, 0);
    expect_position(o.ring().points[0], 0, 0.5f, 0);

    // Point 0 goes from (0, 0.5) to (0, 2), and point 1 from (0.5, 0) to (1, 0). The translation
    // then moves point 1 to (2, 1, 1).
    PointsScale(o.obj, 2, 4, 1);
    expect_position(o.ring().points[0], 0, 2, 0);
    expect_position(o.ring().points[1], 1, 0, 0, 1e-6f);
    PointsTranslate(o.obj, 1, 1, 1);
    expect_position(o.ring().points[1], 2, 1, 1, 1e-6f);
    // A quarter turn about z, row vectors: (2, 1) -> (1, -2).
    PointsRotate(o.obj, 0, 0, kPi / 2);
    expect_position(o.ring().points[1], 1, -2, 1, 1e-6f);
    // The bare-ring rotation by the opposite angle undoes the object rotation.
    TubeRingRotate(&o.ring(), 0, 0, -kPi / 2);
    expect_position(o.ring().points[1], 2, 1, 1, 1e-6f);

    float m[16];
    M4_translate(m, M4_identity, 0, 0, 5);
    PointsTransform(o.obj, m);
    expect_position(o.ring().points[1], 2, 1, 6, 1e-6f);

    // Aligned to +x, the ring's z axis turns onto x.
    Object a;
    PointsInitLine(a.obj, 3);
    for (int k = 0; k < 3; ++k) {
        const float p[3] = {0, 0, static_cast<float>(k)};
        TubePointSet(&a.ring().points[k], p);
    }
    const float dir[3] = {1, 0, 0};
    // The line runs along z from 0 to 2, so after alignment its last point lies at x = 2.
    PointsAlign(a.obj, dir);
    expect_position(a.ring().points[2], 2, 0, 0, 1e-6f);

    Object c;
    PointsInitRing(c.obj, 8);
    PointsScale(c.obj, 3, 1, 1);
    // Placing the ring puts every point back on its radius-0.5 circle, undoing the stretch along
    // x.
    PointsPlaceRing(c.obj);
    for (int k = 0; k < 8; ++k)
        expect_position(c.ring().points[k], static_cast<float>(0.5 * std::sin(2 * kPi * k / 8)),
                        static_cast<float>(0.5 * std::cos(2 * kPi * k / 8)), 0, 1e-6f);
}

TEST(Tube, MapByAngleHandsEachPointsAngleAboutZ)
{
    Object o;
    PointsInitRing(o.obj, 4);
    const V3 at[] = {{0, 0.5f, 2}, {0.5f, 0, 2}, {0, -0.5f, 2}, {0, 0, 2}, {1e10f, 0, 0}};
    PointsSetPositions(o.obj, at); // the last on the axis: left alone
    // Static, because a capture-less lambda is needed for the callback and it can only reach
    // storage that outlives the call.
    static std::vector<double> angles;
    angles.clear();
    // The angle is measured from +x toward +y in the range [0, 2π). The callback's out[0] and
    // out[1] replace x and y, and z keeps its 2.
    PointsMapByAngle(o.obj, [](float* out, double angle) {
        angles.push_back(angle);
        out[0] = static_cast<float>(angle);
        out[1] = 0;
    });
    ASSERT_EQ(angles.size(), 3u);
    EXPECT_NEAR(angles[0], kPi / 2, 1e-6);  // (0, 0.5)
    EXPECT_NEAR(angles[1], 0.0, 1e-6);      // (0.5, 0)
    EXPECT_NEAR(angles[2], 3 * kPi / 2, 1e-6); // (0, -0.5): below the x axis
    expect_position(o.ring().points[0], static_cast<float>(kPi / 2), 0, 2, 1e-6f);
    expect_position(o.ring().points[3], 0, 0, 2);
}

TEST(Tube, ArraysFlagsTrianglesAndSizes)
{
    Object o;
    EXPECT_EQ(PointsHasTriangles(o.obj), 0);
    // Measured before the object's own ring is built, so the sizes below count its 6 points plus
    // the 3 × 5 array points, 21 in all.
    const int bare = PointArraySize(o.obj);
    PointsInitRing(o.obj, 6);
    PointArrayInitRings(o.obj, 3, 5);
    TubeRingArray* array = PointArrayRings(o.obj);
    ASSERT_EQ(array->count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(array->rings[i].count, 5);
        EXPECT_EQ(array->rings[i].kind_flags, TUBE_RING_CLOSED | TUBE_RING_BUILT);
    }
    EXPECT_EQ(PointArraySize(o.obj), bare + 21 * static_cast<int>(sizeof(TubePoint)) +
                                         3 * static_cast<int>(sizeof(TubeRing)));
    PointArrayTranslate(o.obj, 0, 0, 1);
    // Translating the array moves the points of every ring in it.
    EXPECT_EQ(array->rings[2].points[4].position[2], 1.0f);
    EXPECT_EQ(PointsHasTriangles(o.obj), 0);

    // A triangle list as the view leaves it: freed with the object.
    TubePoint& p = array->rings[1].points[2];
    // Counted in the size by capacity (4), not by count (1).
    p.triangles = static_cast<TubeTriangle*>(Mem_calloc(4, sizeof(TubeTriangle)));
    p.triangle_capacity = 4;
    p.triangle_count = 1;
    EXPECT_EQ(PointsHasTriangles(o.obj), 1);
    EXPECT_EQ(PointArraySize(o.obj), bare + 21 * static_cast<int>(sizeof(TubePoint)) +
                                         3 * static_cast<int>(sizeof(TubeRing)) +
                                         4 * static_cast<int>(sizeof(TubeTriangle)));
    // The triangle check only applies to objects carrying the CRO_KIND_POINTS bit.
    o.obj->kind &= ~CRO_KIND_POINTS;
    EXPECT_EQ(PointsHasTriangles(o.obj), 0);
    o.obj->kind |= CRO_KIND_POINTS;

    // Re-initialising as lines reuses the same array: two lines of three points, the last at x
    // 0.5.
    PointArrayInitLines(o.obj, 2, 3);
    EXPECT_EQ(array->count, 2);
    EXPECT_EQ(array->rings[1].points[2].position[0], 0.5f);

    PointsSetFlagA(o.obj);
    PointsSetFlagB(o.obj);
    auto* po = reinterpret_cast<PointsObject*>(o.obj);
    EXPECT_EQ(po->points_flags, POINTS_FLAG_A | POINTS_FLAG_B);
    PointsClearFlagA(o.obj);
    EXPECT_EQ(po->points_flags, POINTS_FLAG_B);
    PointsClearFlagB(o.obj);
    EXPECT_EQ(po->points_flags, 0);
    EXPECT_NE(PointsIsPoints(o.obj), 0);
}

} // namespace

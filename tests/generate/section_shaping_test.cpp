/*
 * Tests how a primitive shapes the points of rings and lines: the point count taken from the
 * quality factor, profile samples and profile points written into positions, the flat and
 * triangulation flags with the primitive's transform, and displacement functions. Each test sets
 * the primitive of one Simple node with primitive_of, makes fresh ring or line objects in a Tree,
 * runs a primitive_apply function and compares positions before and after. state->quality below 1
 * switches to the reduced sample and profile buffers once they hold data.
 */
#include "generate/section_shaping.h"

#include "model/name_table.h"
#include "model/node.h"
#include "model/primitive.h"
#include "model/start_tables.h"
#include "runtime/point_list.h"
#include "view_glue_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace view_glue_test;

namespace {

// Fixture holding one Simple node, created in SetUp and freed before the base teardown, and a Tree
// whose root the point objects hang from.
class Shaping : public GenerateTest {
protected:
    void SetUp() override
    {
        GenerateTest::SetUp();
        node = SD_node_create("Simple", "S");
        ASSERT_NE(node, nullptr);
    }
    void TearDown() override
    {
        SD_node_free(node);
        GenerateTest::TearDown();
    }

    // A fresh ring or line of n points below the tree's root.
    cro_object* points(bool ring, int n)
    {
        // Rings use the tube class, lines the area class.
        cro_object* obj = tree.add(ring ? tube_class : area_class);
        if (ring)
            PointsInitRing(obj, n);
        else
            PointsInitLine(obj, n);
        return obj;
    }
    std::vector<std::array<float, 3>> positions(cro_object* obj)
    {
        // Positions are copied out so they can be compared before and after shaping.
        std::vector<std::array<float, 3>> out;
        const TubeRing* r = PointsRing(obj);
        for (int i = 0; i < r->count; ++i)
            out.push_back({r->points[i].position[0], r->points[i].position[1], r->points[i].position[2]});
        return out;
    }
    // Sample buffer of the primitive: the values, then the end value.
    void set_samples(float* SD_Primitive::*buffer, std::vector<float> values, bool ended = true)
    {
        SD_Primitive* p = node->primitive;
        // With ended, 1e10 is appended as the end marker: {1, 2, 3} is written as 1, 2, 3, 1e10.
        // All values must fit point_buffer_count; buffer selects which sample array of the
        // primitive is written.
        if (ended)
            values.push_back(1e10f);
        ASSERT_LE(static_cast<int>(values.size()), p->point_buffer_count);
        for (size_t i = 0; i < values.size(); ++i)
            (p->*buffer)[i] = values[i];
    }

    SD_Struct* node = nullptr;
    Tree tree;
};

TEST_F(Shaping, PointCountFollowsTheQualityFactor)
{
    struct Case {
        const char* kind;
        int points;
        float quality;
        int expected;
    };
    // Full quality keeps the count. At 0.5 a 12-point tube gives 7, 5 gives 4 and 3 stays 3; a
    // 10-point area gives 6, and 2 points stay 2 even at 0.3.
    const Case cases[] = {
        {"Tube", 12, 1.0f, 12}, {"Tube", 12, 0.5f, 7}, {"Tube", 3, 0.5f, 3}, {"Tube", 5, 0.5f, 4},
        {"Area", 10, 0.5f, 6},  {"Area", 2, 0.3f, 2},  {"Area", 10, 1.0f, 10},
    };
    for (const Case& c : cases) {
        SD_Primitive* p = primitive_of(node, c.kind, c.points);
        state->quality = c.quality;
        EXPECT_EQ(primitive_resolution(p), c.expected) << c.kind << " " << c.points << " at " << c.quality;
    }
}

TEST_F(Shaping, SimpleTubeRingHasTheReducedPointCount)
{
    primitive_of(node, "Tube", 12);
    state->quality = 0.5f;
    // The reduced count reaches the ring of a SimpleT2 child built at each quality.
    cro_object* ring = SD_child_add(tree.root, SimpleT2, SD_build_params_new(node, 1, -1));
    EXPECT_EQ(PointsRing(ring)->count, 7);
    state->quality = 1.0f;
    ring = SD_child_add(tree.root, SimpleT2, SD_build_params_new(node, 1, -1));
    EXPECT_EQ(PointsRing(ring)->count, 12);
}

TEST_F(Shaping, ProfileSamplesRepeatAroundTheRing)
{
    SD_Primitive* p = primitive_of(node, "Tube", 8);
    p->profile_flags = SD_PROFILE_APPLY;
    // Three samples repeat around eight ring points as 1, 2, 3, 1, 2, 3, 1, 2; each scales x and y
    // of its point and leaves z.
    set_samples(&SD_Primitive::point_sizes, {1, 2, 3});
    cro_object* ring = points(true, 8);
    const auto before = positions(ring);
    primitive_apply_ring_options(ring, node);
    const auto after = positions(ring);
    const float expected[8] = {1, 2, 3, 1, 2, 3, 1, 2};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(after[i][0], before[i][0] * expected[i]) << i;
        EXPECT_FLOAT_EQ(after[i][1], before[i][1] * expected[i]) << i;
        EXPECT_FLOAT_EQ(after[i][2], before[i][2]) << i;
    }

    // On a line a sample is the point's height.
    cro_object* line = points(false, 5);
    // On a line each sample replaces the y of its point.
    primitive_apply_line_options(line, node);
    const float heights[5] = {1, 2, 3, 1, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(PointsRing(line)->points[i].position[1], heights[i]) << i;
}

// The reduced buffer point_second takes over below full quality only once it holds samples.
TEST_F(Shaping, ReducedSamplesBelowFullQualityUnlessNeverMade)
{
    SD_Primitive* p = primitive_of(node, "Tube", 8);
    p->profile_flags = SD_PROFILE_APPLY;
    set_samples(&SD_Primitive::point_sizes, {2});
    state->quality = 0.5f;

    // The quality pass left no reduced samples: the full ones serve.
    cro_object* ring = points(true, 4);
    auto before = positions(ring);
    primitive_apply_ring_options(ring, node);
    EXPECT_FLOAT_EQ(positions(ring)[0][1], before[0][1] * 2);

    // With point_second set, a fresh ring's y is tripled instead of doubled.
    set_samples(&SD_Primitive::point_second, {3});
    ring = points(true, 4);
    before = positions(ring);
    primitive_apply_ring_options(ring, node);
    EXPECT_FLOAT_EQ(positions(ring)[0][1], before[0][1] * 3);
}

TEST_F(Shaping, ProfilePointsGivePositionsUntilEitherEnds)
{
    SD_Primitive* p = primitive_of(node, "Tube", 8);
    // APPLY_3D copies profile points into ring positions.
    p->profile_flags = SD_PROFILE_APPLY_3D;
    ASSERT_EQ(Points_resample(p->profile, 3, 0), 1);
    for (int i = 0; i < 3; ++i) {
        p->profile->points[i][0] = static_cast<float>(i + 1);
        p->profile->points[i][1] = 10.0f;
        p->profile->points[i][2] = 20.0f;
    }
    // A ring of 5 against a profile of 3: the first three points take (i + 1, 10, 20), the last
    // two keep their positions.
    cro_object* ring = points(true, 5);
    const auto before = positions(ring);
    primitive_apply_ring_options(ring, node);
    const auto after = positions(ring);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(after[i], (std::array<float, 3>{static_cast<float>(i + 1), 10.0f, 20.0f})) << i;
    for (int i = 3; i < 5; ++i)
        EXPECT_EQ(after[i], before[i]) << i;

    // Below full quality the reduced copy is the profile.
    state->quality = 0.5f;
    // Below full quality profile_rest stands in for profile; its one point sets x to 7.
    ASSERT_EQ(Points_resample(p->profile_rest, 1, 0), 1);
    p->profile_rest->points[0][0] = 7.0f;
    ring = points(true, 5);
    primitive_apply_ring_options(ring, node);
    EXPECT_FLOAT_EQ(positions(ring)[0][0], 7.0f);
}

TEST_F(Shaping, FlagsAndTheTransformOfTheRing)
{
    SD_Primitive* p = primitive_of(node, "Tube", 4);
    // Flat profile, simple triangulation and a 1.5 x translate are set together.
    p->profile_flags = SD_PROFILE_FLAT;
    p->simple_triangulation = 1;
    p->transform->translate.x.value = 1.5f;
    SD_transform_update(p->transform);
    // Confirms the update marked the transform as non-identity before shaping.
    ASSERT_TRUE(p->transform->not_identity);
    cro_object* ring = points(true, 4);
    const auto before = positions(ring);
    primitive_apply_ring_options(ring, node);
    // Together these give the object POINTS_FLAG_B and each point TUBE_POINT_FLAT, and the
    // translate shifts each x by 1.5.
    EXPECT_TRUE(reinterpret_cast<PointsObject*>(ring)->points_flags & POINTS_FLAG_B);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(PointsRing(ring)->points[i].shade_flags & TUBE_POINT_FLAT) << i;
        EXPECT_FLOAT_EQ(positions(ring)[i][0], before[i][0] + 1.5f) << i;
    }

    p->profile_flags = 0;
    p->simple_triangulation = 0;
    // With the flags cleared and an identity transform, shaping leaves positions and both flags as
    // they were.
    SD_transform_reset(p->transform);
    SD_transform_update(p->transform);
    ring = points(true, 4);
    const auto plain = positions(ring);
    primitive_apply_ring_options(ring, node);
    EXPECT_EQ(positions(ring), plain);
    EXPECT_FALSE(reinterpret_cast<PointsObject*>(ring)->points_flags & POINTS_FLAG_B);
    EXPECT_FALSE(PointsRing(ring)->points[0].shade_flags & TUBE_POINT_FLAT);
}

TEST_F(Shaping, DisplaceScalesRingsAndLiftsLines)
{
    struct Case {
        const char* function; // null: none
        float begin, end;
        bool ring;
        double (*expected)(int i, int n); // d of point i; NAN: untouched
    };
    const int n = 6;
    // d is the displacement of point i of n = 6. On a ring it scales all three coordinates by 1 +
    // d; on a line it adds d to y. With no function over 0..1, d is i/n: point 3 gets 0.5, so a
    // ring point is scaled by 1.5 and a line point raised by 0.5. cos over 0..0 gives 1
    // everywhere; sin over 0..3 gives sin(3i/6), e.g. sin(1) at point 2. rnd, and no function over
    // 0..0, leave points untouched.
    const Case cases[] = {
        {"rnd", 0, 0, true, [](int, int) -> double { return NAN; }},
        {nullptr, 0, 0, true, [](int, int) -> double { return NAN; }},
        {"cos", 0, 0, true, [](int, int) { return 1.0; }},
        {nullptr, 0, 1, true, [](int i, int m) { return static_cast<double>(i) / m; }},
        {"cos", 0, 0, false, [](int, int) { return 1.0; }},
        {nullptr, 0, 1, false, [](int i, int m) { return static_cast<double>(i) / m; }},
        {"sin", 0, 3, false, [](int i, int m) { return std::sin(3.0 * i / m); }},
    };
    primitive_of(node, "Tube", 4);
    for (const Case& c : cases) {
        Range& r = node->primitive->displace;
        // The function is looked up by name in the global table; null means none.
        r.func = c.function ? SD_functable_find(SD_function_table(), c.function)->function : nullptr;
        r.begin = c.begin;
        r.end = c.end;
        cro_object* obj = points(c.ring, n);
        const auto before = positions(obj);
        primitive_apply_displace(obj, node);
        const auto after = positions(obj);
        for (int i = 0; i < n; ++i) {
            const double d = c.expected(i, n);
            auto want = before[i];
            // NaN marks an untouched point, whose expected position stays as before.
            if (std::isnan(d)) {
            } else if (c.ring) {
                for (float& v : want)
                    v = static_cast<float>(v * (1 + d));
            } else {
                want[1] = static_cast<float>(want[1] + d);
            }
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(after[i][k], want[k], 1e-5)
                    << (c.function ? c.function : "none") << " " << c.begin << ".." << c.end << " point " << i;
        }
    }
}

} // namespace

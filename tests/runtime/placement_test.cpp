/*
 * Tests the CM placement record that segment objects carry: a base with its own record, and a
 * chain of segments below it that each take one CMStep. Ranges, drivers, extra channels, paths and
 * flags are set on the base, and the chain is grown afterwards, so each new segment starts from
 * what its parent's record holds. Steps are checked through the translation and axes in an
 * object's matrix, or through NodeWorldMatrix for positions along the chain. Path tests check both
 * the resampling that CMSetSteps triggers and the lookups segments make into the base's lists.
 */
#include "runtime/placement.h"

#include "runtime/gfx.h"
#include "runtime/node_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

// Used only to build the per-segment turn of the closing-circle test.
constexpr double kPi = 3.14159265358979323846;

// With a null obj it answers a size query: sizeof(CMObject) for value 0, otherwise CRO_ALLOC_HEAP.
// With an object it fills in the path, kind, destroy and size hooks, links the parent, and leaves
// the record to CM_init.
int segment_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(CMObject)) : CRO_ALLOC_HEAP;
    obj->path = "Base|AG|GFX|CM|Segment";
    obj->class_fn = segment_class;
    obj->kind = CRO_KIND_GFX | CRO_KIND_CM;
    obj->destroy = CM_class_destroy;
    obj->size = CM_size;
    obj->parent = parent;
    obj->value = value;
    CM_init(obj);
    return 0;
}

// A chain base with a fresh record; segments hang one below the other.
struct Chain {
    // The base gets value 1 and no parent, and the constructor gives it a record at once. A
    // segment made by add has no record until its first CM call.
    cro_object* base = cro_object_new(segment_class, 1, nullptr);
    std::vector<cro_object*> segments;
    Chain() { CM_alloc(base); }
    ~Chain() { cro_destroy(base); }
    cro_object* add()
    {
        // Each segment hangs below the last one made, so segment k sits at depth k + 1 and its
        // record index follows that depth.
        cro_object* parent = segments.empty() ? base : segments.back();
        // The slot's class and value must be set before cro_child_create, which builds the child
        // under parent and leaves it in slot->child.
        cro_child* slot = cro_children_add(parent, 1);
        slot->class_fn = segment_class;
        slot->value = 1;
        cro_child_create(slot, parent);
        segments.push_back(slot->child);
        return slot->child;
    }
    // Adds n segments that each take one step.
    void grow(int n)
    {
        for (int i = 0; i < n; ++i)
            CMStep(add());
    }
};

// The matrix is 16 floats with the translation in elements 12 to 14 and the z axis in 8 to 10, as
// the checks below read them.
const float* translation(const cro_object* obj)
{
    return obj->matrix + 12;
}

void expect_translation(const cro_object* obj, float x, float y, float z, float tolerance = 1e-6f)
{
    EXPECT_NEAR(translation(obj)[0], x, tolerance);
    EXPECT_NEAR(translation(obj)[1], y, tolerance);
    EXPECT_NEAR(translation(obj)[2], z, tolerance);
}

// A fresh record holds one step, index 0 and a z move of 1, so a single step moves exactly (0, 0,
// 1).
TEST(Placement, FreshRecordStepsOneAlongZAndTheNextSegmentHasIndexOne)
{
    Chain chain;
    const CM_ext* r = CM_get(chain.base);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->steps, 1.0f);
    EXPECT_EQ(r->index, 0);
    EXPECT_EQ(r->move_z.current, 1.0f);

    CMStep(chain.base);
    expect_translation(chain.base, 0, 0, 1);
    // No turn: the axes are untouched.
    EXPECT_EQ(chain.base->matrix[0], 1.0f);
    EXPECT_EQ(chain.base->matrix[5], 1.0f);
    EXPECT_EQ(chain.base->matrix[10], 1.0f);

    cro_object* seg = chain.add();
    EXPECT_EQ(CM_get(seg), nullptr); // nothing until its first CM operation
    CMStep(seg);
    ASSERT_NE(CM_get(seg), nullptr);
    // The index counts depth below the base: 1 for the first segment, 2 for the next.
    EXPECT_EQ(CM_get(seg)->index, 1);
    expect_translation(seg, 0, 0, 1);
    CMStep(chain.add());
    EXPECT_EQ(CM_get(chain.segments.back())->index, 2);
}

// The resampled count is floor(steps) + 1: 2.5 and 2.0 give 3 points, while 0.999, 0.25 and 0 give
// 1. The rest step moves by the fractional part, which is 0.5 for 2.5 and 0 for 2.0.
TEST(Placement, StepsGiveResampledPointsAndTheRestStep)
{
    const V3 path1[] = {{1, 1, 1}, {1, 1, 3}, {1, 1, 5}};
    const V3 path2[] = {{3, 0, 0}, {5, 0, 0}, {9, 0, 0}};
    struct Case {
        double steps;
        int resampled;
        double rest_move; // z move of the rest step with move_z 1; < 0: not checked
    } cases[] = {
        {2.5, 3, 0.5},
        {2.0, 3, 0.0},
        {0.999, 1, 0.999},
        {0.25, 1, 0.25},
        {0.0, 1, -1.0}, // increments of 0 / 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        Chain chain;
        // Path 1 is stored relative to its first point, so its source z values become 0, 2 and 4.
        CMSetPath(chain.base, path1, 3);
        CM_path2_set(chain.base, path2, 3);
        CMSetSteps(chain.base, c.steps);
        const CM_ext* r = CM_get(chain.base);
        ASSERT_EQ(r->path1.resampled.count, c.resampled);
        ASSERT_EQ(r->path2.resampled.count, c.resampled);
        EXPECT_EQ(r->path1.current, &r->path1.resampled);
        EXPECT_EQ(r->path1.owner, chain.base);
        // Path 1 is made relative to its first point; path 2 is kept.
        EXPECT_FLOAT_EQ(r->path1.resampled.points[0][2], 0.0f);
        EXPECT_FLOAT_EQ(r->path2.resampled.points[0][0], 3.0f);
        EXPECT_FLOAT_EQ(r->path1.source.points[2][2], 4.0f);
        // Only with three points does the last resampled point reach the end of the source, at z =
        // 4.
        if (c.resampled == 3) {
            EXPECT_NEAR(r->path1.resampled.points[2][2], 4.0f, 1e-5f);
        }

        // With steps 0 the increments come from 0 / 0, so the rest step is not checked.
        if (c.rest_move < 0)
            continue;
        CMStepRest(chain.base);
        expect_translation(chain.base, 0, 0, static_cast<float>(c.rest_move), 1e-5f);
    }
}

// With the flag set, the scale of 10 over 5 steps gives a factor of 2, which doubles both the set
// range and the default z move of 1. A move_x of 0.5 ends at (1, 0, 2); a rot_x of 0.1 turns by
// 0.2 first and then moves 2 along the turned z, to (0, 2 sin 0.2, 2 cos 0.2).
TEST(Placement, ScalePerStepFlagDividesTheScaleByTheSteps)
{
    struct Case {
        void (*set)(cro_object*, double, double);
        double value;
        float x, y, z; // where one step with factor 2 ends
    } cases[] = {
        {CMSetMoveXRange, 0.5, 1.0f, 0.0f, 2.0f},
        {CMSetRotXRange, 0.1, 0.0f, static_cast<float>(2 * std::sin(0.2)), static_cast<float>(2 * std::cos(0.2))},
    };
    for (const Case& c : cases) {
        Chain chain;
        CMSetFlags(chain.base, CM_FLAG_SCALE_PER_STEP);
        CM_scale_set(chain.base, 10.0);
        CMSetSteps(chain.base, 5.0);
        // The same min and max make the channel constant.
        c.set(chain.base, c.value, c.value);
        CMStep(chain.base);
        expect_translation(chain.base, c.x, c.y, c.z, 1e-5f);
    }
}

// After CMSetSteps(4), the move_x and move_y increments stay at their full spans of 4 and 8. Every
// other channel, the extra one included, is recomputed to (4 - 0) / 4 = 1.
TEST(Placement, RangesSetBeforeStepsKeepOrRecomputeTheirIncrements)
{
    Chain chain;
    CMSetMoveXRange(chain.base, 0, 4);
    CMSetMoveYRange(chain.base, 0, 8);
    CMSetMoveZRange(chain.base, 0, 4);
    CMSetRotXRange(chain.base, 0, 4);
    CMSetRotYRange(chain.base, 0, 4);
    CMSetRotZRange(chain.base, 0, 4);
    CMSetSeventhRange(chain.base, 0, 4);
    // Extra channels have to be allocated before CMSetExtraRange, which returns 1 once the index
    // is accepted.
    CM_channels_alloc(chain.base, 1);
    ASSERT_EQ(CMSetExtraRange(chain.base, 0, 0, 4), 1);
    CMSetSteps(chain.base, 4);
    const CM_ext* r = CM_get(chain.base);
    EXPECT_EQ(r->move_x.increment, 4.0f);
    EXPECT_EQ(r->move_y.increment, 8.0f);
    for (const CM_channel* ch : std::initializer_list<const CM_channel*>{&r->move_z, &r->rot_x, &r->rot_y, &r->rot_z, &r->seventh, &r->extras[0]})
        EXPECT_EQ(ch->increment, 1.0f);
}

// Steps 4 over the move_z range 1 to 3 give an increment of 0.5. Extra channel 1 runs 10 to 18 in
// steps of 2, and its driver multiplies by the arg 3, so the base reads 3 * 10 = 30.
TEST(Placement, ChannelsAdvanceAndDriversShapeTheirValues)
{
    Chain chain;
    CMSetSteps(chain.base, 4);
    CMSetMoveZRange(chain.base, 1, 3); // 1, 1.5, 2, 2.5
    CM_channels_alloc(chain.base, 2);
    CMSetExtraRange(chain.base, 1, 10, 18);
    CMSetExtraDriver(chain.base, 1, [](double v, int arg) { return v * arg; });
    CMSetExtraArg(chain.base, 1, 3);
    EXPECT_DOUBLE_EQ(CMChannelValue(chain.base, 1), 30.0);
    chain.grow(3);
    // Each segment steps with the channels its parent advanced.
    expect_translation(chain.segments[0], 0, 0, 1.0f);
    expect_translation(chain.segments[1], 0, 0, 1.5f);
    expect_translation(chain.segments[2], 0, 0, 2.0f);
    // The third segment has index 3, so extra 1 is at 10 + 3 * 2 = 16, which the driver turns into
    // 48. Extra 0 was never set and stays 0.
    EXPECT_DOUBLE_EQ(CMChannelValue(chain.segments[2], 1), 3 * 16.0);
    EXPECT_DOUBLE_EQ(CMChannelValue(chain.segments[2], 0), 0.0);
    // Each segment owns its copy of the extra channels.
    EXPECT_NE(CM_get(chain.segments[2])->extras, CM_get(chain.segments[1])->extras);

    // A driver set on a segment passes down the chain with the record.
    CMSetMoveZDriver(chain.segments[2], [](double v, int arg) { return v + arg; });
    CMSetMoveZArg(chain.segments[2], 7);
    // The new segment inherits move_z 2.5 from its parent, and the driver adds the arg 7.
    cro_object* seg = chain.add();
    CMStep(seg);
    expect_translation(seg, 0, 0, 2.5f + 7.0f);
}

// Index 2 equals the extra count of 2. Every extra setter refuses it with 0, the value read is 0,
// and extras[1] is left as it was.
TEST(Placement, ExtraChannelIndexAtTheCountIsRefused)
{
    Chain chain;
    CM_channels_alloc(chain.base, 2);
    const CM_ext* r = CM_get(chain.base);
    const CM_channel before = r->extras[1];
    EXPECT_EQ(CMSetExtraRange(chain.base, 2, 5, 6), 0);
    EXPECT_EQ(CMSetExtraDriver(chain.base, 2, nullptr), 0);
    EXPECT_EQ(CMSetExtraArg(chain.base, 2, 1), 0);
    EXPECT_EQ(CMSetExtraConst(chain.base, 2, 1), 0);
    EXPECT_EQ(CMChannelValue(chain.base, 2), 0.0);
    EXPECT_EQ(r->extras[1].current, before.current);
    EXPECT_EQ(r->extra_count, 2);
    EXPECT_EQ(CMSetExtraRange(chain.base, 1, 5, 6), 1);
    EXPECT_EQ(r->extras[1].current, 5.0f);
    // Clearing drops the extras array and resets the count to 0.
    CM_channels_clear(chain.base);
    EXPECT_EQ(r->extra_count, 0);
    EXPECT_EQ(r->extras, nullptr);
}

// With no path the value is 1. Path 2 holds x values 1, 2 and 7 at steps 1.5, which gives
// floor(1.5) + 1 = 2 resampled points.
TEST(Placement, PathValueBeyondTheResampledPointsIsTheLastSourcePoint)
{
    Chain chain;
    EXPECT_EQ(CMPathValue(chain.base), 1.0); // no path
    const V3 path2[] = {{1, 0, 0}, {2, 0, 0}, {7, 0, 0}};
    CM_path2_set(chain.base, path2, 3);
    CMSetSteps(chain.base, 1.5); // two resampled points
    const PointList& resampled = CM_get(chain.base)->path2.resampled;
    ASSERT_EQ(resampled.count, 2);
    EXPECT_FLOAT_EQ(static_cast<float>(CMPathValue(chain.base)), 1.0f);
    chain.grow(5);
    // Segment 0 has index 1 and reads resampled point 1. That point stays short of the last source
    // x of 7, because 1.5 steps do not reach the end of the path.
    EXPECT_FLOAT_EQ(static_cast<float>(CMPathValue(chain.segments[0])), resampled.points[1][0]);
    EXPECT_LT(resampled.points[1][0], 6.9f);
    for (int i : {1, 2, 4}) // indexes 2, 3 and 5: past the resampled points
        EXPECT_FLOAT_EQ(static_cast<float>(CMPathValue(chain.segments[i])), 7.0f);
    // Segments follow the base's list; they own none.
    EXPECT_EQ(CM_get(chain.segments[4])->path2.current, &CM_get(chain.base)->path2.resampled);
    EXPECT_EQ(CM_get(chain.segments[4])->path2.source.points, nullptr);
    CM_path2_clear(chain.base);
    EXPECT_EQ(CMPathValue(chain.base), 1.0);
}

// Four path points with 3 steps resample to 4 points. In world space, segment k - 1 sits on
// resampled point k.
TEST(Placement, PathStepsPlaceSegmentsOnThePathPoints)
{
    Chain chain;
    const V3 path[] = {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 2, 2}};
    CMSetPath(chain.base, path, 4);
    CMSetSteps(chain.base, 3);
    CMSetFlags(chain.base, CM_FLAG_FOLLOW_PATH);
    const PointList& resampled = CM_get(chain.base)->path1.resampled;
    ASSERT_EQ(resampled.count, 4);
    chain.grow(3);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        float world[16];
        NodeWorldMatrix(chain.segments[k - 1], world);
        EXPECT_NEAR(world[12], resampled.points[k][0], 1e-4f);
        EXPECT_NEAR(world[13], resampled.points[k][1], 1e-4f);
        EXPECT_NEAR(world[14], resampled.points[k][2], 1e-4f);
    }
    // The segment's z axis points along its last move.
    float world[16];
    NodeWorldMatrix(chain.segments[2], world);
    float from[16];
    NodeWorldMatrix(chain.segments[1], from);
    float d[3] = {world[12] - from[12], world[13] - from[13], world[14] - from[14]};
    V3_normalize(d);
    EXPECT_NEAR(world[8], d[0], 1e-4f);
    EXPECT_NEAR(world[9], d[1], 1e-4f);
    EXPECT_NEAR(world[10], d[2], 1e-4f);
}

// Every step goes onto the same point, so the move has zero length. Neither the step nor the aim
// changes the matrix, and no NaN appears in it.
TEST(Placement, PathStepOntoTheSamePointLeavesTheMatrixUnchanged)
{
    Chain chain;
    const V3 path[] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    CMSetPath(chain.base, path, 3);
    CMSetSteps(chain.base, 2);
    CMSetFlags(chain.base, CM_FLAG_FOLLOW_PATH);
    cro_object* seg = chain.add();
    const std::vector<float> before(seg->matrix, seg->matrix + 16);
    CMStep(seg);
    EXPECT_EQ(std::vector<float>(seg->matrix, seg->matrix + 16), before);
    for (float v : before)
        EXPECT_TRUE(std::isfinite(v));
    CMPathAim(seg);
    EXPECT_EQ(std::vector<float>(seg->matrix, seg->matrix + 16), before);
}

// At index 0 the aim target is point 1, at (3, 0, 0). The z axis turns to +x while the translation
// stays at the origin.
TEST(Placement, PathAimTurnsWithoutMoving)
{
    Chain chain;
    const V3 path[] = {{0, 0, 0}, {3, 0, 0}};
    CMSetPath(chain.base, path, 2);
    CMPathAim(chain.base); // index 0: aims at point 1
    expect_translation(chain.base, 0, 0, 0);
    EXPECT_NEAR(chain.base->matrix[8], 1.0f, 1e-6f); // z axis now along +x
    EXPECT_NEAR(chain.base->matrix[10], 0.0f, 1e-6f);
}

// Without a path or extras the size equals GFX_size. Two source points plus four resampled points
// add 6 V3, and three extras add 3 channels.
TEST(Placement, SizeCountsPathPointsAndExtraChannels)
{
    Chain chain;
    const int bare = CM_size(chain.base);
    EXPECT_EQ(bare, GFX_size(chain.base));
    const V3 path[] = {{0, 0, 0}, {0, 0, 1}};
    CMSetPath(chain.base, path, 2);
    CMSetSteps(chain.base, 3); // four resampled points
    CM_channels_alloc(chain.base, 3);
    EXPECT_EQ(CM_size(chain.base),
              bare + 6 * static_cast<int>(sizeof(V3)) + 3 * static_cast<int>(sizeof(CM_channel)));
}

// Each segment turns by 2 pi / 360 about y and then moves 1. After 360 segments the chain has
// turned through a full circle.
TEST(Placement, ChainOf360TurningSegmentsClosesOnACircle)
{
    const int n = 360;
    // The channel holds the angle as a float.
    const double theta = static_cast<float>(2 * kPi / n);
    Chain chain;
    CMSetRotYRange(chain.base, theta, theta);
    chain.grow(n);
    // World matrices are float products of up to 360 float matrices on a
    // circle of radius 57: their rounding reaches a few 1e-4 at the far side.
    const double tolerance = 1e-3;
    // Segment k has turned k times and moved 1 along each new z axis
    // (sin j.theta, 0, cos j.theta): a sum of sines and cosines.
    const double h = std::sin(theta / 2);
    for (int k = 1; k <= n; ++k) {
        SCOPED_TRACE(k);
        // Both coordinates share the factor sin(k theta / 2) / sin(theta / 2). Summing sin(j
        // theta) and cos(j theta) for j = 1..k leaves it multiplied by sin or cos of (k + 1) theta
        // / 2.
        const double common = std::sin(k * theta / 2) / h;
        const double x = common * std::sin((k + 1) * theta / 2);
        const double z = common * std::cos((k + 1) * theta / 2);
        float world[16];
        NodeWorldMatrix(chain.segments[k - 1], world);
        ASSERT_NEAR(world[12], x, tolerance);
        ASSERT_NEAR(world[13], 0.0, tolerance);
        ASSERT_NEAR(world[14], z, tolerance);
    }
    // At k = 360, sin(k theta / 2) is sin(pi), which is 0, so the last segment returns to the
    // origin.
    float end[16];
    NodeWorldMatrix(chain.segments.back(), end);
    EXPECT_NEAR(end[12], 0.0, tolerance); // closed
    EXPECT_NEAR(end[14], 0.0, tolerance);
}

} // namespace

// Leaf blades and Leaf_Heart outlines: step counts by quality, widths and
// positions along the blade, the roll checked as a turn about its centre,
// the tip's children, the request for the tropism pass and the mirrored
// heart outline.
#include "generate/horn.h"
#include "generate/leaf.h"
#include "generate/rebuild.h"
#include "generate_fixture.h"
#include "distributor_support.h"
#include "model/leaf_records.h"
#include "runtime/point_list.h"

using namespace sylvo_test;

namespace {

// Paths of the blade's segment objects, of its one base object and of the Leaf_Heart outline.
constexpr const char* kSeg = "Base|AG|GFX|CM|Points|Area|LeafN|LeafNormSeg";
constexpr const char* kBase = "Base|AG|GFX|CM|Points|Area|LeafN|LeafNormBase";
constexpr const char* kHeart = "Base|AG|GFX|CM|Points|Tube|LeafHeart";

class LeafTest : public GenerateTest {
protected:
    // A straight blade: one unit per step, width 1 at the base narrowing to
    // 0 at the tip, no roll, no tropism.
    SD_Struct* leaf(const char* name, double segments, int points = 5)
    {
        SD_Struct* n = add(name, "Leaf");
        set_primitive(n, "Area");
        // Five points across each section; the roll and scale tests expect them at x = −0.5,
        // −0.25, 0, 0.25, 0.5 before any scaling.
        n->primitive->points[0].value = points;
        SD_Leaf* r = record(n);
        r->segments[0].value = static_cast<float>(segments);
        r->dense[0] = SD_range_default(1, 1, -10, 10);
        for (Range& rot : r->rot[0].r)
            rot = SD_range_default(0, 0, -10, 10);
        r->shape[0] = SD_range_default(1, 1, -10, 10);
        // A length equal to the segment count makes each step one unit long, which the position
        // test reads as z = 1, 2, 3, 4.
        r->length[0].value = static_cast<float>(segments);
        r->move_scale.value = 1;
        r->rad_deform[0].value = 0;
        r->scale[0].x.value = r->scale[0].y.value = r->scale[0].z.value = 1;
        // apply_shape 0 takes widths from the Shape range, and top 0 keeps a full ring at the tip.
        r->apply_shape = 0;
        r->top = 0;
        // Flat zero curves, which the tropism test shows ask for no tropism pass.
        set_curve(r->phototropism, {{0, 0}, {1, 0}});
        set_curve(r->gravitropism, {{0, 0}, {1, 0}});
        return n;
    }
    static SD_Leaf* record(SD_Struct* n) { return static_cast<SD_Leaf*>(n->type_record); }
    std::vector<cro_object*> all(const char* path) { return objects_of(parent, path); }
    // Segment objects are read as LeafObject for their width and position.
    static const LeafObject* leaf_object(cro_object* o) { return reinterpret_cast<const LeafObject*>(o); }
    // Copies each ring point's position into plain triples for comparison.
    static std::vector<std::array<float, 3>> points_of(cro_object* o)
    {
        std::vector<std::array<float, 3>> out;
        const TubeRing* ring = PointsRing(o);
        for (int i = 0; i < ring->count; ++i)
            out.push_back({ring->points[i].position[0], ring->points[i].position[1], ring->points[i].position[2]});
        return out;
    }
};

TEST_F(LeafTest, StepsFollowSegmentsAndQuality)
{
    struct Case {
        double segments;
        float quality;
        size_t steps;
    };
    // Above two segments the counts fit trunc((segments − 2) × quality + 2.4): 10 at 1 gives 10.4
    // → 10, 5 at 1 gives 5.4 → 5 and 2.5 at 0.5 gives 2.65 → 2.
    const Case cases[] = {
        {1, 1, 1}, {2, 1, 2}, {2, 0.5f, 2}, {1.5, 0.25f, 1}, // two or less: at any quality
        {10, 0.5f, 6},                                        // (10 - 2) 0.5 + 2.4
        {10, 1, 10}, {5, 1, 5}, {2.5f, 0.5f, 2},
        {0.5, 1, 1}, // below one step there would be no tip
    };
    SD_Struct* tip = add("Tip");
    set_primitive(tip, "Sphere");
    int i = 0;
    for (const Case& c : cases) {
        cro_children_destroy(parent);
        SD_Struct* n = leaf(("L" + std::to_string(i++)).c_str(), c.segments);
        // mr_resolution carries the quality for this node.
        n->mr_resolution = c.quality;
        SD_node_add_child(n, "Tip");
        // The 7 passed to rebuild comes back as the tip child's value.
        ASSERT_NE(rebuild(n, 7), 0);
        auto segs = all(kSeg);
        EXPECT_EQ(segs.size(), c.steps) << c.segments << " at " << c.quality;
        // One base whatever the step count.
        ASSERT_EQ(all(kBase).size(), 1u);
        // One tip child, below the last segment, with the Leaf's own
        // instance number.
        auto tips = all("Base|AG|GFX|Cull|SD|Simple");
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0]->parent, segs.back());
        EXPECT_EQ(SD_node_object(tips[0])->value, 7);
        // Each segment is nested in the previous one.
        for (size_t k = 1; k < segs.size(); ++k)
            EXPECT_EQ(segs[k]->parent, segs[k - 1]);
    }
}

TEST_F(LeafTest, SegmentsStepAlongTheBladeWithPositionsAndWidths)
{
    SD_Struct* n = leaf("L", 4);
    ASSERT_NE(rebuild(n), 0);
    auto segs = all(kSeg);
    ASSERT_EQ(segs.size(), 4u);
    // Quality 1: s = 4.4, divisor S = 3.4; level values 4, 3, 2, 1.
    const double s = 4.4, divisor = s - 1;
    for (size_t k = 0; k < segs.size(); ++k) {
        const int level = 4 - static_cast<int>(k);
        const LeafObject* o = leaf_object(segs[k]);
        // For the first segment (3.4 − 4) / 3.4 ≈ −0.18, for the last (3.4 − 1) / 3.4 ≈ 0.71;
        // widths run 0.75, 0.5, 0.25 and reach 0 at the tip.
        EXPECT_NEAR(o->position, (divisor - level) / divisor, 1e-6) << k;
        // Width (level - 1) / 4: Shape 1 less its end value 1 times the
        // share still to go.
        EXPECT_NEAR(o->width, (level - 1) / 4.0, 1e-6) << k;
        EXPECT_TRUE(segs[k]->user & SD_OBJ_LEAF_SEGMENT);
        // Length 4 over 4 steps: one unit up z each.
        EXPECT_NEAR(world_of(segs[k]).z(), k + 1.0, 1e-5);
    }
    // The base stands outside the level formula: full width 1 at position 0.
    const LeafObject* base = leaf_object(all(kBase)[0]);
    EXPECT_EQ(base->width, 1.0f);
    EXPECT_EQ(base->position, 0.0f);
    EXPECT_TRUE(all(kBase)[0]->user & SD_OBJ_LEAF_SEGMENT);
}

TEST_F(LeafTest, ApplyShapeTakesWidthsFromTheOutline)
{
    SD_Struct* n = leaf("L", 4);
    SD_Leaf* r = record(n);
    r->apply_shape = 1;
    // Replaces the record's outline with three points, all at x = 0.5.
    Points_free(r->shape_knots.points);
    r->shape_knots.points = Points_new();
    for (float y : {0.0f, 0.5f, 1.0f}) {
        const float p[3] = {0.5f, y, 0};
        Points_append(r->shape_knots.points, p);
    }
    ASSERT_NE(rebuild(n), 0);
    auto segs = all(kSeg);
    ASSERT_EQ(segs.size(), 4u);
    // A flat outline at 0.5, its last point's first coordinate the end.
    for (size_t k = 0; k < segs.size(); ++k) {
        const int level = 4 - static_cast<int>(k);
        // First segment 0.5 − 0.25 × 0.5 = 0.375, last 0.5 − 1 × 0.5 = 0.
        EXPECT_NEAR(leaf_object(segs[k])->width, 0.5 - (1 - (level - 1) / 4.0) * 0.5, 1e-5) << k;
    }
}

TEST_F(LeafTest, TopEndsTheBladeInOnePoint)
{
    for (int top : {0, 1}) {
        cro_children_destroy(parent);
        SD_Struct* n = leaf(top ? "T1" : "T0", 3);
        record(n)->top = static_cast<int16_t>(top);
        ASSERT_NE(rebuild(n), 0);
        auto segs = all(kSeg);
        ASSERT_EQ(segs.size(), 3u);
        // top 1 collapses only the last section to one point; the first keeps all five.
        EXPECT_EQ(PointsRing(segs.back())->count, top ? 1 : 5);
        EXPECT_EQ(PointsRing(segs.front())->count, 5);
    }
}

TEST_F(LeafTest, NoRollLeavesSectionsFlatAndOnlyScales)
{
    SD_Struct* n = leaf("L", 3);
    SD_Leaf* r = record(n);
    r->scale[0].x.value = 2;
    r->scale[0].y.value = 3;
    r->scale[0].z.value = 4;
    ASSERT_NE(rebuild(n), 0);
    for (cro_object* seg : all(kSeg)) {
        const double w = leaf_object(seg)->width;
        auto pts = points_of(seg);
        ASSERT_EQ(pts.size(), 5u);
        for (size_t i = 0; i < pts.size(); ++i) {
            const double x0 = -0.5 + 0.25 * static_cast<double>(i);
            // The x scale 2 times half the width: at width 0.5 the first point lands at −0.5 × 2 ×
            // 0.25 = −0.25.
            EXPECT_NEAR(pts[i][0], x0 * 2 * w * 0.5, 1e-6);
            // Without roll y and z stay exactly 0, so the y and z scales have nothing to act on.
            EXPECT_EQ(pts[i][1], 0.0f);
            EXPECT_EQ(pts[i][2], 0.0f);
        }
    }
    // The base's line is not part of the roll.
    auto base = points_of(all(kBase)[0]);
    // With width 1 the base's first point stays at −0.5.
    EXPECT_NEAR(base.front()[0], -0.5, 1e-6);
}

// The roll turns each point of a section about a centre on the middle line
// (behind the base forward, ahead of the tip backward) by RadDeform times
// its angle there, keeping its distance; the middle point stays.
TEST_F(LeafTest, RollTurnsAboutTheCentreAndKeepsTheMiddleLine)
{
    // Positive, negative and full roll; a negative value puts the centre ahead of the blade
    // instead of behind it.
    for (float alpha : {0.6f, -0.6f, 1.0f}) {
        cro_children_destroy(parent);
        SD_Struct* n = leaf(alpha > 0 ? (alpha == 1 ? "R1" : "Rp") : "Rm", 4);
        record(n)->rad_deform[0].value = alpha;
        ASSERT_NE(rebuild(n), 0);
        auto segs = all(kSeg);
        ASSERT_EQ(segs.size(), 4u);
        bool moved = false;
        for (size_t k = 0; k < segs.size(); ++k) {
            // The centre: behind the base by the z steps from the base
            // through this segment, or ahead by those after it to the tip.
            double behind = 0, ahead = 0;
            // matrix[14] is each nested segment's local z step, one unit here, so for alpha 0.6
            // the first segment's centre is at z = −1 and for −0.6 at z = 3.
            for (size_t j = 0; j < segs.size(); ++j)
                (j <= k ? behind : ahead) += segs[j]->matrix[14];
            const double sign = alpha >= 0 ? 1 : -1;
            const double centre = alpha >= 0 ? -behind : ahead;
            const double w = leaf_object(segs[k])->width;
            // The tip section has width 0, and the division by the width below would fail on it.
            if (w == 0)
                continue;
            auto pts = points_of(segs[k]);
            for (size_t i = 0; i < pts.size(); ++i) {
                const double x0 = -0.5 + 0.25 * static_cast<double>(i);
                // Undo the blade scale.
                const double x = pts[i][0] / (w * 0.5), z = pts[i][2] / w;
                // The distance from the centre, in blade units, is kept by the turn.
                EXPECT_NEAR(x * x + (z - centre) * (z - centre), x0 * x0 + centre * centre, 1e-4)
                    << alpha << " " << k << " " << i;
                const double before = std::atan2(x0, -sign * centre);
                const double after = std::atan2(x, sign * (z - centre));
                // The turned angle is the starting angle times 1 + |alpha|.
                EXPECT_NEAR(after, before * (1 + std::fabs(alpha)), 1e-4) << alpha << " " << k << " " << i;
                // The middle point, x0 = 0, must stay exactly at the origin.
                if (i == 2) {
                    EXPECT_EQ(pts[i][0], 0.0f);
                    EXPECT_EQ(pts[i][2], 0.0f);
                } else if (std::fabs(pts[i][2]) > 1e-4) {
                    moved = true;
                }
            }
        }
        // Guards against a build with no roll at all, where every check above would hold
        // trivially.
        EXPECT_TRUE(moved) << alpha;
    }
}

TEST_F(LeafTest, OnlyNonZeroTropismCurvesAskForThePass)
{
    struct Case {
        std::vector<std::pair<float, float>> photo, gravi;
        int pass;
    };
    // Zero curves, empty curves, a photo curve rising to 0.2 mid-way and a gravi curve starting at
    // −0.1: only the last two ask for the pass.
    const std::vector<Case> cases = {
        {{{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}, 0},
        {{}, {}, 0},
        {{{0, 0}, {0.5f, 0.2f}, {1, 0}}, {{0, 0}, {1, 0}}, 1},
        {{{0, 0}, {1, 0}}, {{0, -0.1f}, {1, 0}}, 1},
    };
    int i = 0;
    for (const Case& c : cases) {
        cro_children_destroy(parent);
        SD_Struct* n = leaf(("P" + std::to_string(i++)).c_str(), 3);
        set_curve(record(n)->phototropism, c.photo);
        set_curve(record(n)->gravitropism, c.gravi);
        // treePass is global, so it is zeroed before each build and again after the loop for later
        // tests.
        SD_global->treePass = 0;
        ASSERT_NE(rebuild(n), 0);
        EXPECT_EQ(SD_global->treePass, c.pass) << i;
    }
    SD_global->treePass = 0;
}

TEST_F(LeafTest, HeartOutlineIsClosedAndMirrored)
{
    SD_Struct* tip = add("Tip");
    set_primitive(tip, "Sphere");
    SD_Struct* n = add("H", "Leaf_Heart");
    set_primitive(n, "Tube");
    // Four points per half give an eight-point ring mirrored about x = 0.
    n->primitive->points[0].value = 4;
    auto* h = static_cast<SD_Leaf_Heart*>(n->type_record);
    h->shape_y[0] = SD_range_default(0.2f, 1.0f, -10, 10);
    h->shape_z[0] = SD_range_default(-1.0f, 0.6f, -10, 10);
    h->scale[0].x.value = 2;
    h->scale[0].y.value = 1;
    h->scale[0].z.value = 1;
    SD_node_add_child(n, "Tip");
    ASSERT_NE(rebuild(n, 3), 0);
    auto hearts = all(kHeart);
    ASSERT_EQ(hearts.size(), 1u);
    ASSERT_EQ(all("Base|AG|GFX|CM|Points|Tube|LeafHeartBase").size(), 1u);
    auto pts = points_of(hearts[0]);
    ASSERT_EQ(pts.size(), 8u);
    // Point 0 just below the origin; point k at k/4 of both ranges.
    EXPECT_NEAR(pts[0][0], 0, 1e-6);
    EXPECT_NEAR(pts[0][1], 0, 1e-6);
    EXPECT_NEAR(pts[0][2], -0.01, 1e-6);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_NEAR(pts[k][0], 2 * std::sin(k * M_PI / 4), 1e-5) << k;
        // Only the spans show up, 1.0 − 0.2 = 0.8 in y and 0.6 − (−1) = 1.6 in z, not the range
        // starts; x is the scale 2 times sin(kπ/4), so point 4 is back on x = 0 at y = 0.8.
        EXPECT_NEAR(pts[k][1], 0.8 * k / 4, 1e-5) << k;
        EXPECT_NEAR(pts[k][2], 1.6 * k / 4 - 0.01, 1e-5) << k;
    }
    // Mirror symmetry about x = 0: point k and point 8 - k.
    for (int k = 1; k < 8; ++k) {
        EXPECT_NEAR(pts[k][0], -pts[8 - k][0], 1e-5) << k;
        EXPECT_EQ(pts[k][1], pts[8 - k][1]) << k;
        EXPECT_EQ(pts[k][2], pts[8 - k][2]) << k;
    }
    // The children hang at the outline with instance number r + 1.
    auto tips = all("Base|AG|GFX|Cull|SD|Simple");
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0]->parent, hearts[0]);
    // The 3 passed to rebuild comes back as 5.
    EXPECT_EQ(SD_node_object(tips[0])->value, 5);
}

TEST_F(LeafTest, HeartTakesThePrimitiveTransformAndNoOutlineWithoutResolution)
{
    SD_Struct* n = add("H", "Leaf_Heart");
    set_primitive(n, "Tube");
    // Two points per half give four ring points.
    n->primitive->points[0].value = 2;
    auto* h = static_cast<SD_Leaf_Heart*>(n->type_record);
    h->shape_y[0] = SD_range_default(0, 0, -10, 10);
    h->shape_z[0] = SD_range_default(0, 0, -10, 10);
    SD_Transform* t = n->primitive->transform;
    t->scale.x.value = 3;
    t->translate.z.value = 5;
    SD_transform_update(t);
    ASSERT_NE(rebuild(n), 0);
    auto pts = points_of(all(kHeart)[0]);
    ASSERT_EQ(pts.size(), 4u);
    // The primitive's x scale 3 and z move 5 reach the outline points.
    EXPECT_NEAR(pts[1][0], 3, 1e-5);
    EXPECT_NEAR(pts[3][0], -3, 1e-5);
    for (auto& p : pts)
        EXPECT_NEAR(p[2], 5 - 0.01, 1e-5);

    cro_children_destroy(parent);
    // With no points the heart object is still built, its ring empty.
    n->primitive->points[0].value = 0;
    ASSERT_NE(rebuild(n), 0);
    ASSERT_EQ(all(kHeart).size(), 1u);
    EXPECT_EQ(PointsRing(all(kHeart)[0])->count, 0);
}

TEST_F(LeafTest, SegmentsAboveTheLimitAreCutWithOneMessage)
{
    SD_Struct* n = leaf("L", SD_HORN_SEGMENT_LIMIT + 500.0);
    record(n)->length[0].value = 1;
    testing::internal::CaptureStdout();
    ASSERT_NE(rebuild(n), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // A single line naming the node and both counts, and the segment objects capped at the limit.
    EXPECT_EQ(out, "Leaf 'L': " + std::to_string(SD_HORN_SEGMENT_LIMIT + 500) + " segments, built with " +
                       std::to_string(SD_HORN_SEGMENT_LIMIT) + " !!!\n");
    EXPECT_EQ(all(kSeg).size(), static_cast<size_t>(SD_HORN_SEGMENT_LIMIT));
}

TEST_F(LeafTest, TwoFramesGiveTheSameGraph)
{
    // Roll, a rotation range, a nonzero photo curve and a Leaf_Heart child are combined so the
    // dump compares a full build.
    SD_Struct* n = leaf("L", 6);
    record(n)->rad_deform[0].value = 0.4f;
    record(n)->rot[0].r[0] = SD_range_default(0.1f, 0.4f, -10, 10);
    set_curve(record(n)->phototropism, {{0, 0.1f}, {1, 0.3f}});
    SD_Struct* h = add("H", "Leaf_Heart");
    set_primitive(h, "Tube");
    SD_node_add_child(root, "L");
    SD_node_add_child(n, "H");
    frame();
    const std::string first = graph_dump_all();
    // A second frame must give the same dump as the first.
    frame();
    EXPECT_EQ(graph_dump_all(), first);
    EXPECT_NE(first.find("LeafNormSeg"), std::string::npos);
    EXPECT_NE(first.find("LeafHeart"), std::string::npos);
}

} // namespace

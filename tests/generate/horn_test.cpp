// Horn chains: segment counts, ribs, tips, the restored formula variables
// and the segment limit, checked against world positions where the motion
// is plain.
#include "generate/embedded_age.h"
#include "generate/horn.h"
#include "generate_fixture.h"
#include "distributor_support.h"
#include "model/horn_record.h"
#include "model/name_list.h"
#include "runtime/tube.h"

using namespace sylvo_test;

namespace {

class HornTest : public GenerateTest {
protected:
    // Builds a Horn with the given primitive and segment count and fixes every other setting, so
    // that positions in the tests can be checked by hand.
    SD_Struct* horn(const char* name, const char* primitive, double segments)
    {
        SD_Struct* h = add(name, "Horn");
        set_primitive(h, primitive);
        SD_Horn* r = record(h);
        r->segments[0].value = static_cast<float>(segments);
        // Straight up one unit per segment, nothing else.
        r->dense[0].begin = r->dense[0].end = 1;
        r->shape[0].begin = r->shape[0].end = 1;
        r->mode = SD_HORN_PLAIN;
        r->move_scale.value = 1;
        r->top = 0;
        return h;
    }
    static SD_Horn* record(SD_Struct* h) { return static_cast<SD_Horn*>(h->type_record); }
    // The rib name list is made only with the first rib; later ribs are appended to it.
    static void add_rib(SD_Struct* h, const char* name)
    {
        SD_Horn* r = record(h);
        if (!r->ribs)
            r->ribs = SD_namelist_new();
        SD_namelist_add(r->ribs, name);
    }
    // The objects below the test parent whose class path is path.
    std::vector<cro_object*> all(const char* path) { return objects_of(parent, path); }
};

TEST_F(HornTest, SegmentCountsGiveFullAndFractionalSteps)
{
    struct Case {
        double segments;
        size_t segs;  // HornSegC objects
        size_t prims; // CPrimitiv objects
        double tip_z;
    };
    // Fractional counts round up in objects but not in height: 5.5 gives six segments with the tip
    // at 5.5, and 0.5 gives one segment, two CPrimitiv objects and the tip at 0.5.
    const Case cases[] = {{0.5, 1, 2, 0.5}, {1, 1, 1, 1}, {3, 3, 3, 3}, {5.5, 6, 6, 5.5}};
    SD_Struct* tip = add("Tip");
    set_primitive(tip, "Sphere");
    for (const Case& c : cases) {
        // The parent is emptied each round, so the counts cover one build only.
        cro_children_destroy(parent);
        // Each case gets its own node name, because the nodes of earlier rounds stay in the scene.
        SD_Struct* h = horn(("H" + std::to_string(c.segments)).c_str(), "Sphere", c.segments);
        SD_node_add_child(h, "Tip");
        // Rebuilding with value 7 lets the check below see the instance number passed on to the
        // tip.
        ASSERT_NE(rebuild(h, 7), 0);
        EXPECT_EQ(all("Base|AG|GFX|CM|HornSegC").size(), c.segs) << c.segments;
        EXPECT_EQ(all("Base|AG|GFX|CM|HornC|HornBaseC").size(), 1u);
        EXPECT_EQ(all("Base|CPrimitiv").size(), c.prims) << c.segments;
        auto tips = all("Base|AG|GFX|Cull|SD|Simple");
        ASSERT_EQ(tips.size(), 1u) << c.segments;
        // The tip child keeps the Horn's instance number.
        EXPECT_EQ(SD_node_object(tips[0])->value, 7);
        EXPECT_NEAR(world_of(tips[0]).z(), c.tip_z, 1e-5) << c.segments;
        EXPECT_NEAR(world_of(tips[0]).x(), 0, 1e-6);
    }
}

TEST_F(HornTest, RibsFollowStepsAndCarryTheirNumbers)
{
    struct Case {
        float steps;
        std::vector<int> numbers;
    };
    // Five segments give ribs numbered from 1: a step of 1 or 0.5 gives four, a step of 2 gives
    // two, and a step of 3 gives one.
    const Case cases[] = {{1, {1, 2, 3, 4}}, {0.5f, {1, 2, 3, 4}}, {2, {1, 2}}, {3, {1}}};
    SD_Struct* leaf = add("Leaf");
    set_primitive(leaf, "Box");
    SD_Struct* h = horn("H", "Sphere", 5);
    add_rib(h, "Leaf");
    for (const Case& c : cases) {
        cro_children_destroy(parent);
        record(h)->steps[0].begin = record(h)->steps[0].end = c.steps;
        // Each rib prints one line with its scale and number, so stdout is captured and compared
        // line by line.
        testing::internal::CaptureStdout();
        ASSERT_NE(rebuild(h), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        auto ribs = all("Base|AG|GFX|EMB|RibBase");
        ASSERT_EQ(ribs.size(), c.numbers.size()) << c.steps;
        std::string expected;
        for (size_t i = 0; i < ribs.size(); ++i) {
            const EMB_Age* age = emb_age_record(ribs[i]);
            ASSERT_NE(age, nullptr);
            EXPECT_EQ(age->number, c.numbers[i]);
            EXPECT_TRUE(ribs[i]->user & SD_OBJ_AGE);
            // The rib's component is rebuilt with the rib number.
            ASSERT_EQ(ribs[i]->child_count, 1);
            EXPECT_EQ(SD_node_object(ribs[i]->children[0].child)->value, c.numbers[i]);
            expected += "scale : 1 - iteration : " + std::to_string(c.numbers[i]) + "\n";
        }
        EXPECT_EQ(out, expected);
    }
}

TEST_F(HornTest, EmptyRibsAndZeroScaleRibs)
{
    SD_Struct* leaf = add("Leaf");
    set_primitive(leaf, "Box");
    SD_Struct* h = horn("H", "Sphere", 4);
    ASSERT_NE(rebuild(h), 0);
    EXPECT_TRUE(all("Base|AG|GFX|EMB|RibBase").empty());

    cro_children_destroy(parent);
    add_rib(h, "Leaf");
    // A zero scale still makes the ribs, three for four segments, but each one is left without its
    // component, and the printed scale reads 0.
    record(h)->scale[0].begin = record(h)->scale[0].end = 0;
    testing::internal::CaptureStdout();
    ASSERT_NE(rebuild(h), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    auto ribs = all("Base|AG|GFX|EMB|RibBase");
    ASSERT_EQ(ribs.size(), 3u);
    for (cro_object* r : ribs)
        EXPECT_EQ(r->child_count, 0);
    EXPECT_EQ(out, "scale : 0 - iteration : 1\nscale : 0 - iteration : 2\nscale : 0 - iteration : 3\n");
}

TEST_F(HornTest, RibsTurnUprightAndScale)
{
    SD_Struct* leaf = add("Leaf");
    set_primitive(leaf, "Box");
    SD_Struct* h = horn("H", "Sphere", 2);
    add_rib(h, "Leaf");
    // A scale of 2 over two segments gives a single rib whose matrix carries the scale in each
    // nonzero entry checked.
    record(h)->scale[0].begin = record(h)->scale[0].end = 2;
    testing::internal::CaptureStdout();
    ASSERT_NE(rebuild(h), 0);
    testing::internal::GetCapturedStdout();
    auto ribs = all("Base|AG|GFX|EMB|RibBase");
    ASSERT_EQ(ribs.size(), 1u);
    // Quarter turn about x after the scale: the local y axis becomes z.
    const float* m = ribs[0]->matrix;
    EXPECT_NEAR(m[0], 2, 1e-5);
    EXPECT_NEAR(m[6], -2, 1e-5);
    EXPECT_NEAR(m[9], 2, 1e-5);
    // The rib sits one unit up, at the end of the first segment.
    EXPECT_NEAR(world_of(ribs[0]).z(), 1, 1e-5);
}

TEST_F(HornTest, TopEndsTubeAndAreaHornsInOnePointOnly)
{
    struct Case {
        const char* primitive;
        const char* segment;
    };
    const Case cases[] = {{"Tube", "Base|AG|GFX|CM|Points|Tube|HornSegT"},
                          {"Area", "Base|AG|GFX|CM|Points|Area|HornSegA"}};
    for (const Case& c : cases) {
        // Top is tried off and on for each primitive; only the last segment's ring is expected to
        // change.
        for (int top = 0; top <= 1; ++top) {
            cro_children_destroy(parent);
            SD_Struct* h = horn((std::string(c.primitive) + std::to_string(top)).c_str(), c.primitive, 3);
            record(h)->top = static_cast<int16_t>(top);
            ASSERT_NE(rebuild(h), 0);
            auto segs = all(c.segment);
            ASSERT_EQ(segs.size(), 3u) << c.primitive;
            // The first segment's ring has more than one point and the second matches it, so only
            // the last ring can differ.
            const int n = PointsRing(segs[0])->count;
            EXPECT_GT(n, 1);
            EXPECT_EQ(PointsRing(segs[1])->count, n);
            // With top set, the last ring shrinks to a single point.
            EXPECT_EQ(PointsRing(segs[2])->count, top ? 1 : n) << c.primitive << top;
        }
    }
    // The compound Horn ignores Top.
    for (int top = 0; top <= 1; ++top) {
        cro_children_destroy(parent);
        SD_Struct* h = horn(("C" + std::to_string(top)).c_str(), "Sphere", 3);
        record(h)->top = static_cast<int16_t>(top);
        ASSERT_NE(rebuild(h), 0);
        // The compound chain makes three CPrimitiv objects whether top is set or not.
        EXPECT_EQ(all("Base|CPrimitiv").size(), 3u);
    }
}

TEST_F(HornTest, TubeRingsScaleWithShape)
{
    SD_Struct* h = horn("H", "Tube", 2);
    record(h)->shape[0].begin = 1;
    record(h)->shape[0].end = 3;
    ASSERT_NE(rebuild(h), 0);
    auto base = all("Base|AG|GFX|CM|Points|Tube|HornT|HornBaseT");
    auto segs = all("Base|AG|GFX|CM|Points|Tube|HornSegT");
    ASSERT_EQ(base.size(), 1u);
    ASSERT_EQ(segs.size(), 2u);
    // The radius is the first ring point's distance from the z axis.
    auto radius = [](cro_object* o) {
        const float* p = PointsRing(o)->points[0].position;
        return std::hypot(p[0], p[1]);
    };
    // Shape runs from 1 to 3 over two steps; each ring takes the value
    // after its own step.
    const double r0 = radius(base[0]);
    EXPECT_NEAR(radius(segs[0]) / r0, 2, 1e-4);
    EXPECT_NEAR(radius(segs[1]) / r0, 3, 1e-4);
}

TEST_F(HornTest, IterAndRecAreRestoredAfterTheChain)
{
    SD_Struct* leaf = add("Leaf");
    set_primitive(leaf, "Box");
    SD_Struct* h = horn("H", "Sphere", 6);
    add_rib(h, "Leaf");
    SD_node_add_child(h, "Leaf");
    testing::internal::CaptureStdout();
    // Value 3 is the instance number that the chain must leave in SF_iter when it ends, with
    // SF_rec back at 0, after building both a rib and a child.
    ASSERT_NE(rebuild(h, 3), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(SF_iter, 3);
    EXPECT_EQ(SF_rec, 0);
}

TEST_F(HornTest, HugeSegmentCountsAreCutToTheLimit)
{
    // 1e7 segments exceed SD_HORN_SEGMENT_LIMIT, so the chain is cut to that many and one warning
    // line is printed with the count that was asked for.
    SD_Struct* h = horn("H", "Tube", 1e7);
    testing::internal::CaptureStdout();
    ASSERT_NE(rebuild(h), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(all("Base|AG|GFX|CM|Points|Tube|HornSegT").size(), static_cast<size_t>(SD_HORN_SEGMENT_LIMIT));
    EXPECT_EQ(out, "Horn 'H': 1e+07 segments, built with " + std::to_string(SD_HORN_SEGMENT_LIMIT) + " !!!\n");
    // A whole frame builds, draws and frees it.
    SD_node_add_child(root, "H");
    frame();
    EXPECT_EQ(objects_of(rootBase(), "Base|AG|GFX|CM|Points|Tube|HornSegT").size(),
              static_cast<size_t>(SD_HORN_SEGMENT_LIMIT));
}

} // namespace

// Hydra and Wreath copies: counts, numbering, and the angles, twists and
// distances recomputed from the copies' world matrices.
#include "generate/embedded_age.h"
#include "generate/hydra_wreath.h"
#include "generate_fixture.h"
#include "distributor_support.h"
#include "model/value_records.h"

using namespace sylvo_test;

namespace {

// Path of the embedded objects a Hydra leaves for each kept copy; the tests read the list from
// all() in copy order, so the first copy is copies[0].
constexpr const char* kHydraChild = "Base|AG|GFX|EMB|HydraChild";
constexpr const char* kWreathChild = "Base|AG|GFX|EMB|WreathChild";

class DistributorTest : public GenerateTest {
protected:
    // Adds a Hydra with a Box primitive whose fan, twist, spin, trans and flap ranges are all 0 to
    // 0 and scale 1 to 1, so a test sets only the range it checks and every other copy property
    // stays neutral.
    SD_Struct* hydra(const char* name, float number)
    {
        SD_Struct* n = add(name, "Hydra");
        set_primitive(n, "Box");
        SD_Hydra* h = hydra_of(n);
        h->number[0].value = number;
        for (Range* r : {&h->fan[0], &h->twist[0], &h->spin[0], &h->trans[0], &h->flap[0]})
            set(r, 0, 0);
        set(&h->scale[0], 1, 1);
        return n;
    }
    // Adds a Wreath with a Box primitive; the radius goes into translation, which the equal-angles
    // test expects back as each copy's distance from the z axis.
    SD_Struct* wreath(const char* name, float number, float radius)
    {
        SD_Struct* n = add(name, "Wreath");
        set_primitive(n, "Box");
        auto* w = static_cast<SD_Wreath*>(n->type_record);
        w->number[0].value = number;
        w->translation[0].value = radius;
        return n;
    }
    static SD_Hydra* hydra_of(SD_Struct* n) { return static_cast<SD_Hydra*>(n->type_record); }
    // Makes the range run from a to b with func cleared, so no function is attached and the begin
    // and end given here are what the tests check.
    static void set(Range* r, float a, float b)
    {
        r->begin = a;
        r->end = b;
        r->func = nullptr;
    }
    std::vector<cro_object*> all(const char* path) { return objects_of(parent, path); }
};

TEST_F(DistributorTest, HydraMakesAtLeastOneCopy)
{
    const float numbers[] = {0.5f, 0, -3};
    for (float number : numbers) {
        // Clears the previous number's copies, since all() looks at every object under parent.
        cro_children_destroy(parent);
        SD_Struct* n = hydra(("H" + std::to_string(number)).c_str(), number);
        // Increments divide by 1: the single copy starts at Trans' start.
        set(&hydra_of(n)->trans[0], 2, 10);
        ASSERT_NE(rebuild(n), 0);
        auto copies = all(kHydraChild);
        // 0.5, 0 and −3 all give exactly one copy rather than none.
        ASSERT_EQ(copies.size(), 1u) << number;
        EXPECT_NEAR(world_of(copies[0]).z(), 2, 1e-5);
    }
}

// With a constant 0.1 over 3 copies the angles are 0.1, 0.3, 0.6, the running sums of 0.1, 0.2,
// 0.3; from 0 to 0.3 they are the running sums of 0, 0.1, 0.2, so the angle grows with the square
// of the copy index.
TEST_F(DistributorTest, HydraTwistGrowsQuadratically)
{
    struct Case {
        float start, end, number;
        std::vector<double> twists;
    };
    const Case cases[] = {{0.1f, 0.1f, 3, {0.1, 0.3, 0.6}},
                          {0, 0.3f, 3, {0, 0.1, 0.3}},
                          {0.2f, 0.2f, 2, {0.2, 0.6}}};
    for (const Case& c : cases) {
        cro_children_destroy(parent);
        SD_Struct* n = hydra(("T" + std::to_string(c.start) + std::to_string(c.end)).c_str(), c.number);
        set(&hydra_of(n)->twist[0], c.start, c.end);
        ASSERT_NE(rebuild(n), 0);
        auto copies = all(kHydraChild);
        ASSERT_EQ(copies.size(), c.twists.size());
        for (size_t i = 0; i < copies.size(); ++i)
            EXPECT_NEAR(world_of(copies[i]).angle_z(), c.twists[i], 1e-5) << i;
        // Spin is accumulated the same way.
        cro_children_destroy(parent);
        set(&hydra_of(n)->twist[0], 0, 0);
        set(&hydra_of(n)->spin[0], c.start, c.end);
        // Twist was reset to 0 first, so the same expected angles must come from Spin alone.
        ASSERT_NE(rebuild(n), 0);
        copies = all(kHydraChild);
        for (size_t i = 0; i < copies.size(); ++i)
            EXPECT_NEAR(world_of(copies[i]).angle_z(), c.twists[i], 1e-5) << i;
    }
}

TEST_F(DistributorTest, ZeroScaleHydraCopyIsMissingButCounted)
{
    SD_Struct* child = add("Child");
    set_primitive(child, "Sphere");
    SD_Struct* n = hydra("H", 3);
    SD_node_add_child(n, "Child");
    // Scales 1, 0, -1; distances 0, 1, 2.
    set(&hydra_of(n)->scale[0], 1, -2);
    set(&hydra_of(n)->trans[0], 0, 3);
    // The ranges step by (end − begin) / number: scale (−2 − 1) / 3 = −1 per copy and Trans (3 −
    // 0) / 3 = 1 per copy.
    ASSERT_NE(rebuild(n), 0);
    auto copies = all(kHydraChild);
    // The copy with scale 0 makes no object, yet the numbering still counts it, leaving numbers 1
    // and 3.
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(emb_age_record(copies[0])->number, 1);
    EXPECT_EQ(emb_age_record(copies[1])->number, 3);
    EXPECT_NEAR(copies[1]->matrix[14], -2, 1e-5); // the move is scaled too
    // A scale of −1 flips the x axis of the third copy's matrix.
    EXPECT_NEAR(copies[1]->matrix[0], -1, 1e-5);
    // The children are rebuilt with the copy number.
    auto kids = all("Base|AG|GFX|Cull|SD|Simple");
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(SD_node_object(kids[0])->value, 1);
    EXPECT_EQ(SD_node_object(kids[1])->value, 3);
}

// Fan 0.4 to 0.8 over 2 copies steps by (0.8 − 0.4) / 2 = 0.2, giving tilts 0.4 and 0.6 of a unit
// Trans move.
TEST_F(DistributorTest, HydraFanTiltsAboutX)
{
    SD_Struct* n = hydra("H", 2);
    set(&hydra_of(n)->fan[0], 0.4f, 0.8f);
    set(&hydra_of(n)->trans[0], 1, 1);
    ASSERT_NE(rebuild(n), 0);
    auto copies = all(kHydraChild);
    ASSERT_EQ(copies.size(), 2u);
    const double fans[] = {0.4, 0.6};
    for (size_t i = 0; i < 2; ++i) {
        const WorldFrame w = world_of(copies[i]);
        // The unit move along z, tilted by the fan about x (M4_rotation_x
        // takes z towards +y).
        EXPECT_NEAR(std::atan2(w.y(), w.z()), fans[i], 1e-5) << i;
        EXPECT_NEAR(std::hypot(w.y(), w.z()), 1, 1e-5);
    }
}

TEST_F(DistributorTest, WreathSetsCopiesAtEqualAngles)
{
    struct Case {
        float number;
        int copies;
    };
    // The copy count is the number truncated: 4.5 gives 4 and 0.5 gives none.
    const Case cases[] = {{4.5f, 4}, {3, 3}, {1, 1}, {0.5f, 0}};
    // Added once before the loop and attached to each new Wreath in turn.
    SD_Struct* child = add("Child");
    set_primitive(child, "Sphere");
    for (const Case& c : cases) {
        cro_children_destroy(parent);
        SD_Struct* n = wreath(("W" + std::to_string(c.number)).c_str(), c.number, 2);
        SD_node_add_child(n, "Child");
        ASSERT_NE(rebuild(n), 0);
        auto copies = all(kWreathChild);
        ASSERT_EQ(copies.size(), static_cast<size_t>(c.copies)) << c.number;
        for (int i = 0; i < c.copies; ++i) {
            const WorldFrame w = world_of(copies[static_cast<size_t>(i)]);
            // The angle divides by the unrounded number, so the four copies of 4.5 sit 2π / 4.5 ≈
            // 1.40 rad apart and leave a gap before the first.
            const double a = i * 2 * M_PI / c.number;
            EXPECT_NEAR(std::remainder(w.angle_z() - a, 2 * M_PI), 0, 1e-5) << c.number << " " << i;
            EXPECT_NEAR(w.radius_xy(), 2, 1e-5);
            // x = 2 sin a and y = 2 cos a: the first copy lies on +y and later ones turn towards
            // +x.
            EXPECT_NEAR(w.x(), 2 * std::sin(a), 1e-5);
            EXPECT_NEAR(w.y(), 2 * std::cos(a), 1e-5);
            EXPECT_EQ(emb_age_record(copies[static_cast<size_t>(i)])->number, i + 1);
        }
        // Each copy rebuilds Child, whose Simple object holds that copy's number 1, 2 and so on.
        auto kids = all("Base|AG|GFX|Cull|SD|Simple");
        ASSERT_EQ(kids.size(), static_cast<size_t>(c.copies));
        for (int i = 0; i < c.copies; ++i)
            EXPECT_EQ(SD_node_object(kids[static_cast<size_t>(i)])->value, i + 1);
    }
}

} // namespace

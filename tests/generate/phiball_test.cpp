// PhiBall copies over a ball zone: heights, radii and turns recomputed
// from the copies' world matrices for even and weighted spacing, rings,
// discs and the degenerate Angle and scale values.
#include "generate/embedded_age.h"
#include "generate/phiball.h"
#include "generate_fixture.h"
#include "distributor_support.h"
#include "model/value_records.h"

using namespace sylvo_test;

namespace {

constexpr const char* kChild = "Base|AG|GFX|EMB|PhiBallChild";

class PhiBallTest : public GenerateTest {
protected:
    // Adds a PhiBall with a Box primitive, influence 0 for even spacing, scale 1, no translation
    // and Angle 1, which the Angle test shows gives no turn; fan0 and fan1 bound the zone of the
    // ball.
    SD_Struct* ball(const char* name, float number, float radius, float fan0, float fan1)
    {
        SD_Struct* n = add(name, "PhiBall");
        set_primitive(n, "Box");
        SD_PhiBall* r = record(n);
        r->number[0].value = number;
        r->radius[0].value = radius;
        r->influence[0].value = 0;
        set(&r->fan[0], fan0, fan1);
        set(&r->scale[0], 1, 1);
        set(&r->trans[0], 0, 0);
        set(&r->angle[0], 1, 1);
        return n;
    }
    static SD_PhiBall* record(SD_Struct* n) { return static_cast<SD_PhiBall*>(n->type_record); }
    static void set(Range* r, float a, float b)
    {
        r->begin = a;
        r->end = b;
        r->func = nullptr;
    }
    // Clears parent before each rebuild so the list holds only this build's copies; EXPECT is used
    // because a helper returning a value cannot use ASSERT.
    std::vector<cro_object*> build(SD_Struct* n)
    {
        cro_children_destroy(parent);
        EXPECT_NE(rebuild(n), 0);
        return objects_of(parent, kChild);
    }
    static double distance(const WorldFrame& w) { return std::sqrt(w.x() * w.x() + w.y() * w.y() + w.z() * w.z()); }
    // Turn about z of the copy's position (the runtime's sense).
    static double azimuth(const WorldFrame& w) { return std::atan2(w.x(), w.y()); }
    // Length of the first matrix column, the copy's x scale.
    static double scale_of(const cro_object* o) { return std::sqrt(o->matrix[0] * o->matrix[0] + o->matrix[1] * o->matrix[1] + o->matrix[2] * o->matrix[2]); }
};

TEST_F(PhiBallTest, FullBallSpacesCosElevationEvenly)
{
    const int counts[] = {2, 5, 8};
    for (int count : counts) {
        SD_Struct* n = ball(("B" + std::to_string(count)).c_str(), static_cast<float>(count), 2, 0, static_cast<float>(M_PI));
        auto c = build(n);
        ASSERT_EQ(c.size(), static_cast<size_t>(count));
        for (int i = 1; i <= count; ++i) {
            const WorldFrame w = world_of(c[static_cast<size_t>(i - 1)]);
            // For count 5, copy 1 has x = 1 and sits at z = −2, copy 3 has x = 0 at z = 0 and copy
            // 5 is at z = 2: equal steps in height.
            const double x = 2.0 * (count - i) / (count - 1) - 1;
            EXPECT_NEAR(w.z(), -2 * x, 1e-4) << count << " " << i;
            EXPECT_NEAR(distance(w), 2, 1e-4);
            EXPECT_EQ(emb_age_record(c[static_cast<size_t>(i - 1)])->number, i);
        }
    }
}

TEST_F(PhiBallTest, WeightedSpacingFollowsTheScales)
{
    SD_Struct* n = ball("W", 4, 1, 0, static_cast<float>(M_PI));
    record(n)->influence[0].value = 1;
    set(&record(n)->scale[0], 1, 3);
    auto c = build(n);
    ASSERT_EQ(c.size(), 4u);
    // Scale 1 to 3 over 4 copies steps by 2/3.
    const double s[] = {1, 5.0 / 3, 7.0 / 3, 3};
    // Squares of the first three scales, 1 + 25/9 + 49/9 = 83/9; the last scale never enters the
    // sum.
    const double total = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
    double q = total;
    for (size_t i = 0; i < 4; ++i) {
        const WorldFrame w = world_of(c[i]);
        EXPECT_NEAR(scale_of(c[i]), s[i], 1e-4);
        // The scale does not move the copy.
        EXPECT_NEAR(w.z(), -(2 * q / total - 1), 1e-4) << i;
        // q drops by each scale's square, so copy 1 sits at −(2 × 74/83 − 1) ≈ −0.78 and copy 3,
        // with q = 0, at z = 1.
        if (i < 3)
            q -= s[i] * s[i];
    }
}

TEST_F(PhiBallTest, AllStartScalesZeroSpaceEvenly)
{
    SD_Struct* n = ball("Z", 5, 1, 0, static_cast<float>(M_PI));
    record(n)->influence[0].value = 0.5f;
    set(&record(n)->scale[0], 0, 1);
    // With a start scale of 0 the heights stay even despite influence 0.5; the scales step by
    // 0.25.
    auto c = build(n);
    ASSERT_EQ(c.size(), 5u);
    // The first copy has scale 0 and stays empty; the others keep their
    // numbers and the even heights.
    EXPECT_EQ(c[0]->child_count, 0);
    for (size_t i = 1; i < 5; ++i) {
        const double scale = 0.25 * static_cast<double>(i);
        const double x = 2.0 * (5 - static_cast<double>(i + 1)) / 4 - 1;
        EXPECT_NEAR(world_of(c[i]).z(), -x, 1e-4) << i;
        EXPECT_NEAR(scale_of(c[i]), scale, 1e-5);
        EXPECT_EQ(emb_age_record(c[i])->number, static_cast<int>(i + 1));
        EXPECT_GT(c[i]->child_count, 0);
    }
}

TEST_F(PhiBallTest, AngleTurnsEachCopyAfterItsPredecessor)
{
    struct Case {
        float angle;
        double step;
    };
    // Angle a turns each copy by 2π / a after the one before; 4 gives π/2, while 0 and 1 give no
    // turn.
    const Case cases[] = {{2.618034f, 2 * M_PI / 2.618034}, {4, M_PI / 2}, {0, 0}, {1, 0}};
    for (const Case& k : cases) {
        SD_Struct* n = ball(("A" + std::to_string(k.angle)).c_str(), 6, 1, 0.5f, 2.5f);
        set(&record(n)->angle[0], k.angle, k.angle);
        auto c = build(n);
        ASSERT_EQ(c.size(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            const double expected = static_cast<double>(i) * k.step;
            EXPECT_NEAR(std::remainder(azimuth(world_of(c[i])) - expected, 2 * M_PI), 0, 1e-4) << k.angle << " " << i;
        }
    }
}

TEST_F(PhiBallTest, EqualFanAnglesMakeARingAtHeightZero)
{
    // Fan 1 to 1 puts every copy at height 0 with the full radius 3.
    SD_Struct* n = ball("R", 5, 3, 1, 1);
    set(&record(n)->angle[0], 5, 5);
    auto c = build(n);
    ASSERT_EQ(c.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        const WorldFrame w = world_of(c[i]);
        EXPECT_NEAR(w.z(), 0, 1e-4);
        EXPECT_NEAR(w.radius_xy(), 3, 1e-4);
    }
}

TEST_F(PhiBallTest, PolarCapBecomesADisc)
{
    SD_Struct* n = ball("D", 5, 2, 0, 0.004f);
    auto c = build(n);
    ASSERT_EQ(c.size(), 5u);
    EXPECT_NEAR(distance(world_of(c[0])), 0, 1e-5);
    // Radii 2√(3/4) ≈ 1.73, 2√(2/4) ≈ 1.41, 1 and 0 for copies 1 to 4, after copy 0 at the centre.
    const double a = 4; // N - 1
    for (size_t i = 1; i < 5; ++i) {
        const WorldFrame w = world_of(c[i]);
        EXPECT_NEAR(w.z(), 0, 1e-4);
        EXPECT_NEAR(w.radius_xy(), 2 * std::sqrt((a - static_cast<double>(i)) / a), 1e-4) << i;
    }
}

TEST_F(PhiBallTest, NumberOneAndBelow)
{
    SD_Struct* n = ball("One", 1, 2, 0, static_cast<float>(M_PI));
    set(&record(n)->scale[0], 2, 5);
    set(&record(n)->trans[0], 1, 9);
    auto c = build(n);
    ASSERT_EQ(c.size(), 1u);
    // A single copy takes the start of each range: scale 2 and translation 1.
    EXPECT_NEAR(scale_of(c[0]), 2, 1e-5);
    // At the -z pole, then moved by the start translation.
    EXPECT_NEAR(world_of(c[0]).z(), -2 + 1, 1e-4);
    // Below one there are no copies, unlike a Hydra.
    record(n)->number[0].value = 0.9f;
    EXPECT_TRUE(build(n).empty());
}

} // namespace

// Set 2 on the default subworld and on the puppet's, and its compute
// functions driven frame by frame through the joint controllers.
#include "installation/controller_sets.h"
#include "installation/posture_match.h"
#include "installation/subworld.h"
#include "installation/world.h"

#include "tests/installation/controller_fixture.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using figure_test::ControllerTest;
using figure_test::named;

// The puppet with every built-in set, every controller enabled.
class MovementSet : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        sylvo_test::ReportCapture quiet; // no geometry or movement files here
        figure = puppet_create(1, 0);
        FIG_tree_update_matrices(figure);
        subworld = puppet_register_computes(figure);
        subworld_enable_all(subworld);
    }
    void value(int id, float v) { subworld_controller_preset(subworld, id, v); }
    float run(int id)
    {
        subworld_controller_preset(subworld, id, -1.0f);
        return subworld_controller_value(subworld, id);
    }
    void all_joints(float v)
    {
        for (int id = 1; id <= 27; ++id)
            value(id, v);
    }
};

TEST_F(MovementSet, DefaultSubworldHoldsBothSetsWithOnlyJointsAndSelectorsEnabled)
{
    for (FIG_SubWorld* s : {subworld_default(), puppet_register_computes(figure)}) {
        int stored = 0, enabled = 0;
        for (FIG_Controller* c = subworld_first_controller(s); c; c = subworld_next_controller(s)) {
            ++stored;
            const bool joint = c->id <= 33;
            const bool selector = c->id >= 180 && c->id <= 191;
            EXPECT_EQ(c->is_enabled, joint || selector ? 1 : 0) << c->name;
            enabled += c->is_enabled;
        }
        EXPECT_EQ(stored, 34 + 25 + 110);
        EXPECT_EQ(enabled, 34 + 12);
        EXPECT_EQ(controller_find_by_name(s, "left_leg_azimuth")->abbreviation, "AZA_L");
        EXPECT_EQ(controller_find_by_name(s, "elbow_flex")->movement_filename, "elbow-flex.kfig");
        EXPECT_EQ(controller_find_by_name(s, "repetition")->compute, controller_repetition);
        if (s != subworld_default())
            subworld_free(s);
    }
}

TEST_F(MovementSet, OnsetSwitchesOnAfterThreeMovingFramesAndOffAfterTwoStill)
{
    // Joint 10 moves 0.01 a frame (above the threshold 0.001, below 50 times
    // it) for three frames, then rests. A jump of 0.2 switches on at once.
    const struct {
        float step;
        float onset;
    } frames[] = {{0.01f, 0}, {0.01f, 0}, {0.01f, 0.05f}, {0, 1}, {0, 1}, {0, 0}, {0, 0}, {0.2f, 1}, {0, 1}};
    float joint = 0.2f;
    value(10, joint);
    value(10, joint);
    for (const auto& f : frames) {
        joint += f.step;
        value(10, joint);
        EXPECT_NEAR(run(140), f.onset, 1e-5) << "step " << f.step; // left_elbow_on
    }
    // The left arm's onset is the largest of its joints' detectors.
    for (int frame = 0; frame < 3; ++frame)
        value(10, joint += 0.01f);
    EXPECT_GT(run(117), 0.0f);
}

TEST_F(MovementSet, StopFiresOnceWithThePeakOnTheSecondStillFrame)
{
    const struct {
        float step;
        float stop;
    } frames[] = {{0.05f, 0}, {0.1f, 0}, {0, 0}, {0, 0.5f}, {0, 0}, {0, 0}, {0.5f, 0}, {0, 0}, {0, 1}};
    float joint = 0.1f;
    value(20, joint);
    value(20, joint);
    for (const auto& f : frames) {
        joint += f.step;
        value(20, joint);
        EXPECT_NEAR(run(137), f.stop, 1e-6) << "step " << f.step; // right_elbow_stop
    }
}

TEST_F(MovementSet, DominanceSketchAndScrub)
{
    const struct {
        float head, left_arm, right_arm, left_leg, right_leg;
        float dominance;
    } energies[] = {
        {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 5}, {0.9f, 0.1f, 0.2f, 0.3f, 0.4f, 0}, {0.1f, 0.8f, 0.2f, 0.3f, 0.8f, 1},
        {0, 0, 0, 0, 0.1f, 4},             {0.5f, 0.5f, 0.5f, 0.5f, 0.4f, 0},
    };
    for (const auto& e : energies) {
        const int ids[] = {97, 41, 44, 48, 51};
        const float values[] = {e.head, e.left_arm, e.right_arm, e.left_leg, e.right_leg};
        for (int i = 0; i < 5; ++i)
            subworld_controller_value_set(subworld, ids[i], values[i]);
        EXPECT_EQ(run(106), e.dominance);
    }


    // Sums of joint values by id, taken modulo 1 with the sum's sign:
    // sketch_x odd ids, sketch_y even ids, scrub_x/y/z ids mod 3 = 0, 1, 2.
    const struct {
        std::vector<std::pair<int, float>> joints; // the others 0, or all 0.5
        float sketch_x, sketch_y, scrub_x, scrub_y, scrub_z;
    } postures[] = {
        {{{1, 0.75f}, {3, 0.75f}, {5, 0.75f}}, 0.25f, 0, 0.75f, 0.75f, 0.75f},
        {{{3, -0.75f}, {6, -0.5f}}, -0.75f, -0.5f, -0.25f, 0, 0},
        {{}, 0, 0.5f, 0.5f, 0.5f, 0.5f}, // all 27 at 0.5: 14, 13 and 9, 9, 9 of them
    };
    for (const auto& p : postures) {
        all_joints(p.joints.empty() ? 0.5f : 0.0f);
        for (const auto& [id, v] : p.joints)
            value(id, v);
        EXPECT_NEAR(run(109), p.sketch_x, 1e-6);
        EXPECT_NEAR(run(110), p.sketch_y, 1e-6);
        EXPECT_NEAR(run(129), p.scrub_x, 1e-6);
        EXPECT_NEAR(run(130), p.scrub_y, 1e-6);
        EXPECT_NEAR(run(131), p.scrub_z, 1e-6);
    }
}

TEST_F(MovementSet, SelectorsReportTheWorldAndSubworldIndices)
{
    for (int id = 180; id <= 187; ++id)
        EXPECT_EQ(run(id), 0.0f) << "no world";
    FIG_World* world = world_create(figure);
    world->index = 3;
    FIG_SubWorld* own = puppet_register_computes(figure);
    subworld_enable_all(own);
    world_subworld_set(world, own, 2);
    for (int id = 180; id <= 191; ++id) {
        subworld_controller_preset(own, id, -1.0f);
        const bool on = id == 183 || id == 190;
        EXPECT_EQ(subworld_controller_value(own, id), on ? 1.0f : 0.0f) << id;
    }
    world_free(world);
    world_default_reset();
}

TEST_F(MovementSet, VelocitiesAndJerk)
{
    // Changes of joint 10 (left elbow) frame by frame.
    const struct {
        float change;
        float abs_velocity, velocity, jerk;
    } frames[] = {
        {0.1f, 0.5f, 1.0f, 0},    // no turn yet
        {-0.1f, 0.5f, 0, 0.352f}, // turned by 0.2: smooth(0.4)
        {-0.02f, 0.1f, 0.4f, 0},  // same direction
        {0.5f, 1.0f, 1.0f, 1.0f}, // turned by 0.52, clamped
        {0, 0, 0.5f, 1.0f},       // a stop after moving up turns too
    };
    float joint = 0.3f;
    value(10, joint);
    value(10, joint);
    for (const auto& f : frames) {
        joint += f.change;
        value(10, joint);
        SCOPED_TRACE(f.change);
        EXPECT_NEAR(run(144), f.abs_velocity, 1e-5);
        EXPECT_NEAR(run(132), f.velocity, 1e-5);
        EXPECT_NEAR(run(123), f.abs_velocity, 1e-5); // the only arm joint moving
        EXPECT_NEAR(run(99), f.jerk, 1e-3);
    }
    // The body's velocity is the largest of the limbs' and the head's.
    subworld_controller_value_set(subworld, 126, 0.7f);
    EXPECT_FLOAT_EQ(run(128), 0.7f);
}

TEST_F(MovementSet, ScenesKeepTheirPresetsAndTheGongFollowsTheSize)
{
    value(192, 0.3f);
    value(192, 0.7f);
    EXPECT_FLOAT_EQ(run(192), 0.3f);
    EXPECT_FLOAT_EQ(run(192), 0.7f);
    subworld_controller(subworld, 193)->smoothed = 0.4f;
    EXPECT_FLOAT_EQ(run(226), 0.4f);
}

TEST_F(MovementSet, TracesSpreadAndHands)
{
    all_joints(0.5f);
    for (int id = 1; id <= 27; ++id)
        subworld_controller(subworld, id)->smoothed = 0;
    EXPECT_EQ(run(81), 0.0f);
    subworld_controller(subworld, 10)->smoothed = 0.01f;
    EXPECT_NEAR(run(81), 0.028, 1e-6); // smooth(0.1)
    EXPECT_NEAR(run(82), 0.028, 1e-6);
    EXPECT_EQ(run(83), 0.0f);

    // Standing symmetric the hands are as far left as right of the face.
    EXPECT_NEAR(run(98), 0.5, 1e-3);
    const float at_rest = run(80);
    EXPECT_GT(at_rest, 0.0f);
    FIG_joint_value_set(FIG_find_by_name(figure, "l_shoulder_abduct"), 80);
    FIG_joint_value_set(FIG_find_by_name(figure, "r_shoulder_abduct"), 80);
    FIG_tree_update_matrices(figure);
    EXPECT_NE(run(80), at_rest);

    // Without the nodes: 0.
    FIG_SubWorld* bare = subworld_create(nullptr);
    controllers_register_movement(bare);
    subworld_enable_all(bare);
    for (int id : {80, 98, 88, 89}) {
        FIG_Controller* c = subworld_controller(bare, id);
        EXPECT_EQ(c->compute(c, bare), 0.0f) << id;
    }
    subworld_free(bare);
}

TEST_F(MovementSet, HeadEnergyRisesWithTheNeckAndDecaysSlowly)
{
    all_joints(0.5f);
    all_joints(0.5f);
    FIG_Controller* energy = subworld_controller(subworld, 97);
    energy->state[0] = 0.005f;
    EXPECT_NEAR(run(97), 0.004, 1e-6);
    EXPECT_NEAR(run(97), 0.003, 1e-6);
    value(6, 0.6f); // c = 2 * 0.1 * 0.2 = 0.04
    EXPECT_NEAR(run(97), 0.003 + 0.04 + 0.01, 1e-6);
    for (int i = 0; i < 30; ++i)
        value(6, i % 2 ? 0.0f : 1.0f);
    EXPECT_LE(run(97), 1.0f);
}

// Directions from figures whose world matrices are set by hand.
class Directions : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        figure_with({{4, -90, 90}, {7, -90, 90}, {11, -90, 90}});
        controllers_register_movement(subworld);
        subworld_enable_all(subworld);
    }
    void place(int id, const float* p)
    {
        float m[16];
        M4_copy(m, M4_identity);
        m[12] = p[0], m[13] = p[1], m[14] = p[2];
        FIG_node_world_matrix_set(subworld_joint_slot(subworld, id), m);
    }
    float run(int id)
    {
        subworld_controller_preset(subworld, id, -1.0f);
        return subworld_controller_value(subworld, id);
    }
};

TEST_F(Directions, AzimuthAndElevationOfTheLeftArm)
{
    // v = W(11) - W(7); azimuth over [0.5, 1.5) from the y axis, elevation 1
    // pointing up and 0 pointing down. A vertical arm has no azimuth: the
    // controller keeps its value.
    const struct {
        float v[3];
        float azimuth, elevation;
    } cases[] = {
        {{1, 0, 0}, 1.25f, 0.5f}, {{0, 1, 0}, 1.0f, 0.5f},  {{0, -1, 0}, 1.5f, 0.5f},
        {{-1, 0, 0}, 0.75f, 0.5f}, {{0, 0, 2}, 0.75f, 1.0f}, {{0, 0, -1}, 0.75f, 0.0f},
        {{3, 3, 0}, 1.125f, 0.5f},
    };
    const float origin[3] = {0.5f, -1, 2};
    place(7, origin);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v[0] << " " << c.v[1] << " " << c.v[2]);
        const float end[3] = {origin[0] + c.v[0], origin[1] + c.v[1], origin[2] + c.v[2]};
        place(11, end);
        EXPECT_NEAR(run(88), c.azimuth, 1e-5);
        EXPECT_NEAR(run(89), c.elevation, 1e-5);
    }
}

TEST_F(Directions, TheHeadFacesAlongTheThirdRowOfTheNeckRotation)
{
    const struct {
        float row[3];
        float azimuth, elevation;
    } cases[] = {{{0, 1, 0}, 1.0f, 0.5f}, {{1, 0, 0}, 1.25f, 0.5f}, {{0, 0, 1}, 1.25f, 0.0f}};
    for (const auto& c : cases) {
        float m[16];
        M4_copy(m, M4_identity);
        m[8] = c.row[0], m[9] = c.row[1], m[10] = c.row[2];
        FIG_node_world_matrix_set(subworld_joint_slot(subworld, 4), m);
        EXPECT_NEAR(run(86), c.azimuth, 1e-5);
        EXPECT_NEAR(run(87), c.elevation, 1e-5);
    }
}

} // namespace

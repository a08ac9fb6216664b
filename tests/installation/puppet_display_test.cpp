// The puppet display without a window: the editing callbacks (navigate,
// pick, drag, query, reset), the puppet devices on model nodes, and a
// channel session from a physical puppet replayed through a pseudo-terminal.
#include "installation/figure_walk.h"
#include "installation/installation_switches.h"
#include "installation/puppet_channels.h"
#include "installation/puppet_display.h"
#include "installation/controller_sets.h"
#include "installation/state_exchange.h"
#include "installation/subworld.h"
#include "installation/subworld_hooks.h"

#include "devices/device_driver.h"
#include "devices/filter.h"
#include "devices/node_records.h"
#include "fuzz/puppet_lines_harness.h"
#include "generate/entry_stubs.h"
#include "generate/state.h"
#include "model/compound_param.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/start_tables.h"
#include "model/unit.h"
#include "runtime/matrix.h"
#include "tests/installation/input_fixture.h"
#include "tests/installation/unit_queue.h"
#include "tests/support/fuzz_corpus.h"
#include "tests/support/pty_pair.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

class PuppetDisplay : public input_test::InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        SD_puppet_channels_reset();
        ASSERT_TRUE(line.ok());
        SD_puppet_line_set(line.path().c_str());
    }
    void TearDown() override
    {
        puppet_display_clear();
        SD_puppet_line_set("");
        SD_puppet_channels_reset();
        SD_installation_entries_set(nullptr);
        InputTest::TearDown();
    }
    // The display with its puppet, connected to the pseudo-terminal.
    FIG_Node* open()
    {
        sylvo_test::ReportCapture quiet; // the scratch directory has no puppet geometry
        EXPECT_EQ(puppet_init(nullptr, 0, 0), 1);
        FIG_Node* p = puppet_display_puppet();
        EXPECT_NE(p, nullptr);
        if (p)
            FIG_tree_update_matrices(p);
        return p;
    }
    FIG_Node* find(const char* name) { return FIG_find_by_name(puppet_display_puppet(), name); }
    sylvo_test::PtyPair line;
};

TEST_F(PuppetDisplay, NavigatingWalksTheTreeAndWraps)
{
    open();
    SD_puppet_select(find("l_shoulder_tsf"));
    struct Step {
        int direction;
        const char* lands_on;
    };
    const Step steps[] = {
        {0, "spine"},           // the parent
        {2, "neck_rotation"},   // its first child
        {1, "wrist_geom"},      // the previous sibling of the first child wraps to the last
        {3, "neck_rotation"},   // and the next one back to the first
        {7, "neck_rotation"},   // an unknown direction changes nothing
        {2, "neck_lr"},         //
    };
    for (const Step& s : steps) {
        SD_puppet_navigate(s.direction);
        ASSERT_NE(puppet_display_selected(), nullptr);
        EXPECT_STREQ(FIG_node_name(puppet_display_selected()), s.lands_on) << s.direction;
    }
    // A node without children stays selected going down.
    SD_puppet_select(find("head_geom"));
    SD_puppet_navigate(2);
    EXPECT_STREQ(FIG_node_name(puppet_display_selected()), "head_geom");
}

TEST_F(PuppetDisplay, PickingTakesTheNearestJointWithinReach)
{
    FIG_Node* puppet = open();
    // Every joint far away but two, placed by hand; the projection is the identity.
    FIG_walk(puppet, [](FIG_Node* n) {
        M4 far;
        M4_translate(far, M4_identity, 50, 50, 0);
        FIG_node_world_matrix_set(n, far);
    });
    const auto place = [](FIG_Node* n, float x) {
        M4 m;
        M4_translate(m, M4_identity, x, 0, 0);
        FIG_node_world_matrix_set(n, m);
    };
    FIG_Node* first = find("spine");   // walked before the elbow
    FIG_Node* second = find("l_elbow");
    struct Case {
        float a, b, target;
        FIG_Node* want;
    };
    const Case cases[] = {
        {0.35f, 5.0f, 0.0f, nullptr},   // 0.35 away: out of reach
        {0.1f, 0.1005f, 0.0f, first},   // within 0.001 of each other: the first walked
        {0.1005f, 0.1f, 0.0f, first},   // even when the later one is a hair nearer
        {0.2f, 0.1f, 0.0f, second},     // clearly nearer wins
    };
    for (const Case& c : cases) {
        SD_puppet_select(nullptr);
        place(first, c.a);
        place(second, c.b);
        SD_puppet_pick(c.target, 0.0f, M4_identity);
        EXPECT_EQ(puppet_display_selected(), c.want) << c.a << " " << c.b;
    }
}

TEST_F(PuppetDisplay, ADragTurnsTheJointsThatShareAPlace)
{
    open();
    FIG_Node* roll = find("l_shoulder_roll");
    FIG_Node* abduct = find("l_shoulder_abduct");
    FIG_Node* flexion = find("l_shoulder_flexion");
    FIG_Node* elbow = find("l_elbow");
    const double before[4] = {FIG_joint_value(roll), FIG_joint_value(abduct), FIG_joint_value(flexion),
                              FIG_joint_value(elbow)};
    SD_puppet_select(roll);
    M4 rotation;
    M4_rotate_xyz(rotation, M4_identity, 10 * kDegree, 15 * kDegree, 20 * kDegree);
    SD_puppet_drag(rotation, 0);
    EXPECT_NE(FIG_joint_value(roll), before[0]);
    EXPECT_NE(FIG_joint_value(abduct), before[1]);
    EXPECT_NE(FIG_joint_value(flexion), before[2]);
    EXPECT_EQ(FIG_joint_value(elbow), before[3]) << "the elbow has a length of its own";
    // Query gives the selected node's place; reset puts every joint back.
    float at[3];
    SD_puppet_query(at);
    const float* w = FIG_node_world_matrix(roll);
    EXPECT_EQ(at[0], w[12]);
    EXPECT_EQ(at[2], w[14]);
    SD_puppet_reset();
    EXPECT_EQ(FIG_joint_value(roll), before[0]);
    EXPECT_EQ(FIG_joint_value(flexion), before[2]);
    SD_puppet_select(nullptr);
    SD_puppet_query(at);
    EXPECT_EQ(at[0], 0.0f);
    EXPECT_EQ(at[1], 0.0f);
    // Without a joint selected a drag changes nothing.
    SD_puppet_select(find("l_shoulder_tsf"));
    SD_puppet_drag(rotation, 0);
    EXPECT_EQ(FIG_joint_value(roll), before[0]);
}

TEST_F(PuppetDisplay, DragAnglesAboutEachAxis)
{
    // A lone joint (no transform ancestor) seen through the identity: a turn
    // of 30 degrees about the joint's own axis changes its value by 30, the
    // opposite turn by -30.
    struct Case {
        int axis;
        void (*rotation)(float*, double);
    };
    const Case cases[] = {{0, M4_rotation_x}, {1, M4_rotation_y}, {2, M4_rotation_z}};
    for (const Case& c : cases) {
        figure_test::TreeOwner joint {FIG_joint_new()};
        FIG_joint_axis_set(joint.root, c.axis);
        FIG_joint_min_set(joint.root, -90);
        FIG_joint_max_set(joint.root, 90);
        M4 r;
        c.rotation(r, 30 * kDegree);
        FIG_joint_drag_rotate(joint.root, r, M4_identity);
        const double turned = FIG_joint_value(joint.root);
        EXPECT_NEAR(std::fabs(turned), 30.0, 1e-3) << c.axis;
        c.rotation(r, -30 * kDegree);
        FIG_joint_drag_rotate(joint.root, r, M4_identity);
        FIG_joint_drag_rotate(joint.root, r, M4_identity);
        EXPECT_NEAR(FIG_joint_value(joint.root), -turned, 1e-3) << c.axis;
    }
    // A turn that leaves the measured row without length changes nothing:
    // about x by 90 degrees, the row measured for axis 2 points along z,
    // which that axis drops.
    figure_test::TreeOwner joint {FIG_joint_new()};
    FIG_joint_axis_set(joint.root, 2);
    FIG_joint_min_set(joint.root, -90);
    FIG_joint_max_set(joint.root, 90);
    FIG_joint_value_set(joint.root, 12);
    const double set = FIG_joint_value(joint.root);
    M4 r = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    FIG_joint_drag_rotate(joint.root, r, M4_identity);
    EXPECT_EQ(FIG_joint_value(joint.root), set);
}

// Devices the puppet's ids name: a matrix at 'k', a vector at 'E', a
// position at '`'.
int make_puppet_devices(int)
{
    SD_device_set_type(SD_device_create('k', 0, nullptr, "hand matrix"), 16);
    SD_device_set_type(SD_device_create('E', 0, nullptr, "head turn"), 2);
    SD_device_create('`', 0.25f, nullptr, "slider");
    return 1;
}

TEST_F(PuppetDisplay, PuppetDevicesMoveNodesOnlyWithAPuppet)
{
    SD_node_records_install();
    file(".puppet_ids.device", "");
    ASSERT_NE(device_driver_register("puppet_ids", make_puppet_devices, nullptr, nullptr), nullptr);
    ASSERT_EQ(SD_devices_init(), 1);
    float* m = SD_device_get('k')->type_data;
    for (int k = 0; k < 16; ++k)
        m[k] = 0.5f + k / 16.0f;
    const float v[3] = {0.3f, 0.4f, 0.5f};
    std::memcpy(SD_device_get('E')->type_data, v, sizeof v);
    SD_Scene* scene = SD_scene_new();
    SD_Struct* node = SD_scene_create_node(scene, "Simple", "moved");
    ASSERT_TRUE(node && node->transform);
    const SD_Transform rest = *node->transform;
    SD_Filter entry {};
    struct Case {
        int id, claimed;
    };
    const Case cases[] = {{'k', 1}, {'M', 0}, {'E', 1}, {'`', 1}, {'h', 0}, {':', 1}};
    for (const Case& c : cases) {
        entry.Device = static_cast<int16_t>(c.id);
        EXPECT_EQ(puppet_device_id_claimed(&entry), c.claimed) << c.id;
        EXPECT_EQ(SD_node_apply_device(node, &entry), c.claimed) << c.id;
    }
    EXPECT_EQ(SD_node_apply_device(nullptr, &entry), 0);
    EXPECT_EQ(SD_node_apply_device(node, nullptr), 0);
    EXPECT_EQ(puppet_device_id_claimed(nullptr), 0);
    EXPECT_EQ(std::memcmp(node->transform->matrix, rest.matrix, sizeof rest.matrix), 0) << "no puppet: no change";
    EXPECT_EQ(node->transform->rotate.x.value, rest.rotate.x.value);

    open();
    entry.Device = 'k';
    EXPECT_EQ(SD_node_apply_device(node, &entry), 1);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(node->transform->matrix[k], m[k]) << k;
    EXPECT_EQ(node->transform->not_identity, 1);
    entry.Device = 'E';
    EXPECT_EQ(SD_node_apply_device(node, &entry), 1);
    EXPECT_FLOAT_EQ(node->transform->rotate.x.value, 0.3f);
    EXPECT_FLOAT_EQ(node->transform->rotate.y.value, 0.4f);
    entry.Device = '`';
    EXPECT_EQ(SD_node_apply_device(node, &entry), 1);
    EXPECT_NE(node->transform->rotate.z.value, rest.rotate.z.value);
    entry.Device = ':'; // claimed, but no such device: still 1, nothing changed
    EXPECT_EQ(SD_node_apply_device(node, &entry), 1);
    SD_scene_free(scene);
}

TEST_F(PuppetDisplay, AChannelSessionPosesTheJoints)
{
    SD_option_set_puppet_mode(1); // the one-puppet set-up: the channels drive the joints
    FIG_Node* puppet = open();
    ASSERT_NE(puppet, nullptr);
    FIG_Node* elbow = find("l_elbow"); // id 10, 0 .. 125 degrees
    FIG_joint_raw_low_set(elbow, 20);
    FIG_joint_raw_high_set(elbow, 220);
    FIG_Node* wrist = find("l_wrist"); // id 11, an empty raw range
    FIG_joint_raw_low_set(wrist, 50);
    FIG_joint_raw_high_set(wrist, 50);
    ASSERT_EQ(SD_puppet_connect(puppet, 0, 0), 1); // the scales from the new ranges
    float scale = 0, offset = 0;
    SD_puppet_joint_scale(wrist, &scale, &offset);
    EXPECT_EQ(scale, 0.0f);
    SD_subworld_hooks_install();
    ASSERT_TRUE(line.send("10 120\r\n11 99\n57 2\nbad line\n4"));
    SD_puppet_frame();
    EXPECT_NEAR(FIG_joint_value(elbow), 62.5, 1e-4) << "raw 120 of 20 .. 220 is half of 0 .. 125";
    EXPECT_NEAR(FIG_joint_value(wrist), -100.0, 1e-4) << "an empty raw range rests at the minimum";
    EXPECT_EQ(SD_puppet_channel_raw(SD_PUPPET_UNIT_CHANNEL), 2.0f);
    EXPECT_EQ(SD_puppet_connection_lines()->dropped, 1);
    // The rest of a line arrives with the next read: "4" and "0 7".
    ASSERT_TRUE(line.send("0 7\n"));
    SD_puppet_frame();
    EXPECT_EQ(SD_puppet_channel_raw(40), 7.0f);
    EXPECT_EQ(SD_puppet_connection_lines()->readings, 4);
    SD_option_set_puppet_mode(0);
}

TEST_F(PuppetDisplay, AJointWhoseChannelHasNotSpokenKeepsItsPose)
{
    SD_option_set_puppet_mode(1); // the one-puppet set-up: every frame applies the channels
    struct ModeBack {
        ~ModeBack() { SD_option_set_puppet_mode(0); }
    } mode_back;
    FIG_Node* puppet = open();
    ASSERT_NE(puppet, nullptr);
    SD_subworld_hooks_install();
    // The puppet's rest pose, and the joints that must keep it while their
    // channels are silent: elbows and knees bent at 125, the rest at 0.
    const struct {
        const char* joint;
        double rest;
    } silent[] = {
        {"l_elbow", 125}, {"r_elbow", 125}, {"l_knee", 125}, {"r_knee", 125},
        {"neck_rotation", 0}, {"neck_lr", 0}, {"neck_fb", 0}, {"l_shoulder_roll", 0},
        {"r_shoulder_abduct", 0}, {"skel_root_x", 0},
    };
    for (const auto& j : silent)
        ASSERT_NEAR(FIG_joint_value(find(j.joint)), j.rest, 1e-4) << j.joint;
    ASSERT_TRUE(line.send("11 99\n")); // the left wrist, alone
    for (int frame = 0; frame < 3; ++frame)
        SD_puppet_frame();
    for (const auto& j : silent)
        EXPECT_NEAR(FIG_joint_value(find(j.joint)), j.rest, 1e-4) << j.joint;
    float scale = 0, offset = 0;
    SD_puppet_joint_scale(find("l_wrist"), &scale, &offset);
    EXPECT_NEAR(FIG_joint_value(find("l_wrist")), 99 * scale + offset, 1e-4);
    // Once a channel has spoken its joint follows it.
    ASSERT_TRUE(line.send("10 127\n"));
    SD_puppet_frame();
    SD_puppet_joint_scale(find("l_elbow"), &scale, &offset);
    EXPECT_NEAR(FIG_joint_value(find("l_elbow")), 127 * scale + offset, 1e-4);
    EXPECT_NEAR(FIG_joint_value(find("r_elbow")), 125, 1e-4);
}

TEST_F(PuppetDisplay, FramesStepTheControllersAndPublish)
{
    SD_option_set_sound(1);
    FIG_Node* puppet = open();
    ASSERT_NE(puppet, nullptr);
    subworld_default_reset();
    FIG_SubWorld* subworld = subworld_create(puppet);
    SD_subworld_current_set(subworld);
    controllers_register_default(subworld);
    SD_subworld_hooks_install();
    const int ring = subworld->ring_position;
    EXPECT_EQ(SD_exchange_slot(1, 2), 0.0f);
    SD_puppet_frame(); // the first frame recomputes the puppet: the subworld's frame
    EXPECT_EQ(puppet_display_redraw_pending(), 0);
    EXPECT_EQ(subworld->ring_position, (ring + 1) % subworld_ring_length());
    EXPECT_EQ(SD_exchange_slot(1, 2), 3.0f) << "published: no unit plays";
    // Then the controllers step, with the puppet's matrices from its joints.
    FIG_Node* elbow = find("l_elbow");
    FIG_Node* wrist = find("l_wrist");
    const float before = FIG_node_world_matrix(wrist)[14];
    FIG_joint_value_set(elbow, 30);
    SD_puppet_frame();
    EXPECT_EQ(subworld->ring_position, (ring + 2) % subworld_ring_length());
    EXPECT_NE(FIG_node_world_matrix(wrist)[14], before);
    SD_subworld_current_set(nullptr);
    subworld_free(subworld);
    subworld_default_reset();
    SD_option_set_sound(0);
}

TEST_F(PuppetDisplay, ChannelFiftySevenSelectsTheUnit)
{
    SD_node_records_install();
    SD_UnitList* queue = unit_queue::make_current(3);
    svGlobalState* s = SD_global;
    open();
    ASSERT_TRUE(line.send("57 2\n"));
    SD_puppet_connection_poll();
    puppet_scene_switch();
    EXPECT_EQ(s->unitPosition, 2);
    EXPECT_EQ(s->unit, SD_unitlist_at(queue, 1));
    // A unit chosen by number waits as pending until the next switch.
    SD_puppet_channel_raw_set(SD_PUPPET_UNIT_CHANNEL, -1);
    s->numberedUnit = SD_unitlist_at(queue, 2);
    puppet_scene_switch();
    EXPECT_EQ(s->unit, SD_unitlist_at(queue, 2));
    EXPECT_EQ(s->numberedUnit, nullptr);
    SD_switches_reset();
    unit_queue::release(queue);
}

TEST_F(PuppetDisplay, WithoutAPuppetNothingHappens)
{
    SD_subworld_hooks_install();
    SD_puppet_frame();
    SD_puppet_frame_run();
    puppet_scene_switch();
    SD_puppet_navigate(0);
    SD_puppet_drag(nullptr, 0);
    EXPECT_EQ(puppet_display_puppet(), nullptr);
    // A line that cannot be opened fails the start with its message.
    SD_puppet_line_set("/no/such/line");
    sylvo_test::ReportCapture capture;
    EXPECT_EQ(puppet_init(nullptr, 0, 0), 0);
    EXPECT_NE(capture.err().find("Can't connect to puppet !!!\n"), std::string::npos);
    EXPECT_EQ(puppet_display_puppet(), nullptr);
}

TEST_F(PuppetDisplay, ChannelLinesReadAsTheyShould)
{
    struct Case {
        const char* line;
        int ok, channel;
        float value;
    };
    const Case cases[] = {
        {"3 0.5", 1, 3, 0.5f},     {"  299\t-12", 1, 299, -12.0f}, {"57 +2", 1, 57, 2.0f},
        {"300 1", 0, 0, 0},        {"-1 1", 0, 0, 0},              {"3", 0, 0, 0},
        {"3 1 2", 0, 0, 0},        {"3 nan", 0, 0, 0},             {"3 inf", 0, 0, 0},
        {"x 1", 0, 0, 0},          {"3x 1", 0, 0, 0},              {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        int channel = -5;
        float value = -5;
        EXPECT_EQ(SD_puppet_line_parse(c.line, static_cast<long>(std::strlen(c.line)), &channel, &value), c.ok)
            << c.line;
        if (c.ok) {
            EXPECT_EQ(channel, c.channel) << c.line;
            EXPECT_EQ(value, c.value) << c.line;
        }
    }
    EXPECT_GT(sylvo_test::replay_corpus_quietly("puppet_lines", puppet_lines_fuzz_one), 0);
}

} // namespace

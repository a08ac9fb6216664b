// The installation host's switches: selecting and cycling units, trigger
// bits, loading the units' figures, the mutation step, and the start flags
// the core's start-up reads.
#include "installation/installation_switches.h"

#include "devices/node_records.h"
#include "generate/entry_stubs.h"
#include "generate/state.h"
#include "installation/figure_file.h"
#include "installation/figure_key.h"
#include "installation/figure_node.h"
#include "installation/phase_clock.h"
#include "installation/sound_link.h"
#include "installation/subworld_hooks.h"
#include "model/key.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/param_follow.h"
#include "model/start_tables.h"
#include "model/unit.h"
#include "tests/installation/figure_fixture.h"
#include "tests/support/gl_context.h"
#include "tests/installation/unit_queue.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Each test starts in a scratch directory with the node records installed, the tables made, a
// fresh core state in s and the phase clock initialised. A failed state creation stops the test in
// SetUp. TearDown resets the switches and frees the queue only when units() made one.
class Switches : public figure_test::InScratch {
protected:
    void SetUp() override
    {
        InScratch::SetUp();
        SD_node_records_install();
        SD_tables_create();
        s = SD_state_create();
        ASSERT_NE(s, nullptr);
        SD_phaseclock_init();
    }
    void TearDown() override
    {
        SD_switches_reset();
        if (queue)
            unit_queue::release(queue);
        InScratch::TearDown();
    }
    // A queue of n default units, the first current.
    void units(int n) { queue = unit_queue::make_current(n); }
    // Follows unit i to its first entity, that entity's first key and the key's scene, and returns
    // the scene's model, which is the table the puppet key file is set on and figures are looked
    // up by. The index counts from 0, while the switches take positions counting from 1.
    SD_StructTable* model_of(int i)
    {
        SD_Entity* e = SD_unit_first_entity(SD_unitlist_at(queue, i));
        return SD_keyseq_first_key(e->seq)->scene->model;
    }
    svGlobalState* s = nullptr;
    SD_UnitList* queue = nullptr;
};

// A position p from 2 to 33 gives the single bit 1 << (p - 2), so 4 gives 4 and 33 gives bit 31.
// Positions below 2 or above 33 give no bits.
TEST_F(Switches, TriggerBitsOfPositions)
{
    struct Case {
        int position, bits;
    };
    const Case cases[] = {{-1, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 4}, {33, static_cast<int>(1u << 31)}, {34, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SD_switch_trigger_bits(c.position), c.bits) << c.position;
}

// Positions count from 1: position 3 selects the unit at index 2, and the state records both the
// position and the unit.
TEST_F(Switches, SelectingAUnitMakesItCurrent)
{
    units(3);
    SD_switch_select_unit(3);
    EXPECT_EQ(s->unitPosition, 3);
    EXPECT_EQ(s->unit, SD_unitlist_at(queue, 2));
    // Beyond the count: position 0 and the first unit.
    SD_switch_select_unit(4);
    EXPECT_EQ(s->unitPosition, 0);
    EXPECT_EQ(s->unit, SD_unitlist_at(queue, 0));
    SD_switch_select_unit(2);
    EXPECT_EQ(s->unit, SD_unitlist_at(queue, 1));
    // Nothing to select without a queue.
    s->queue = nullptr;
    SD_switch_select_unit(1);
    // With the queue pointer cleared the call changes nothing, and the unit stays the one position
    // 2 chose.
    EXPECT_EQ(s->unit, SD_unitlist_at(queue, 1));
    s->queue = queue;
}

// With one unit the cycle switch stays off and nothing moves. With three units it turns on, the
// position is recomputed, and the first unit plays until the switch goes off again.
TEST_F(Switches, CyclingNeedsTwoUnits)
{
    units(1);
    SD_switch_cycle_units(1);
    EXPECT_EQ(SD_switch_cycling(), 0);
    EXPECT_EQ(s->unit, SD_unitlist_at(queue, 0));
    EXPECT_EQ(s->unitPosition, 0);
    SD_unitlist_add_unit(queue, SD_unit_create_default());
    SD_unitlist_add_unit(queue, SD_unit_create_default());
    // The position is set by hand so the value recomputed on switching on is known beforehand.
    s->unitPosition = 1;
    SD_switch_cycle_units(1);
    EXPECT_EQ(SD_switch_cycling(), 1);
    EXPECT_EQ(s->unitPosition, 2) << "((1 - 1) mod 2) + 2";
    EXPECT_EQ(s->unit, SD_unitlist_at(queue, 0)) << "the first unit plays while cycling";
    SD_switch_cycle_units(1); // already on
    EXPECT_EQ(s->unitPosition, 2);
    SD_switch_cycle_units(0);
    EXPECT_EQ(SD_switch_cycling(), 0);
    EXPECT_EQ(s->unit, SD_unitlist_at(queue, 1)) << "back to the unit at the position";
}

// The three units name arm.fig, a missing file and no file. Each attempt is reported, only the
// figure that reads is counted, and a second load reads nothing because model 0's figure is kept.
TEST_F(Switches, FiguresAreLoadedOncePerModel)
{
    units(3);
    figure_test::TreeOwner figure {FIG_joint_new()};
    FIG_node_set_name(figure.root, "arm");
    ASSERT_EQ(SD_figure_write(figure.root, "arm.fig"), 1);
    SD_nodes_set_puppet_key_file(model_of(0), "arm.fig");
    SD_nodes_set_puppet_key_file(model_of(1), "missing.fig"); // the third names none
    sylvo_test::ReportCapture capture;
    // The count is of figures read in this call: the missing file is reported as failed but not
    // counted, and the third model is skipped.
    EXPECT_EQ(SD_switch_load_figures(), 1);
    EXPECT_NE(capture.out().find("read: arm.fig ok\n"), std::string::npos) << capture.out();
    EXPECT_NE(capture.out().find("read: missing.fig failed !!!\n"), std::string::npos) << capture.out();
    ASSERT_NE(SD_switch_figure_of(model_of(0)), nullptr);
    EXPECT_STREQ(FIG_node_name(SD_switch_figure_of(model_of(0))), "arm");
    EXPECT_EQ(SD_switch_figure_of(model_of(2)), nullptr);
    EXPECT_EQ(SD_switch_load_figures(), 0) << "loaded ones are kept";
}

// Clock 0 is ticked until it reaches phase 3, capped at 400 ticks so a clock that never gets there
// fails the ASSERT instead of looping. The step puts it back to an earlier phase at time 0 and
// leaves the position at 2.
TEST_F(Switches, AMutationStepRestartsThePhaseClock)
{
    units(2);
    SD_Struct* root = SD_nodes_find(model_of(0), "Root");
    ASSERT_NE(root, nullptr);
    for (int i = 0; i < 400 && SD_phaseclock_phase(0) != 3; ++i)
        SD_phaseclock_tick();
    ASSERT_EQ(SD_phaseclock_phase(0), 3);
    SD_switch_select_unit(2);
    SD_switch_step_mutation();
    EXPECT_NE(SD_phaseclock_phase(0), 3);
    EXPECT_EQ(SD_phaseclock_time(0), 0.0f);
    EXPECT_EQ(s->unitPosition, 2) << "the position counted again";
}

// Both units last 50 frames. ticked carries over from one row of want to the next, so each row's
// tick count is measured from the step, not from the row before.
TEST_F(Switches, AMutationStepRestartsClocksZeroAndOneAndTimesClockOneByTheUnit)
{
    units(2);
    for (int i = 0; i < 2; ++i)
        SD_unitlist_at(queue, i)->frames.value = 50; // 50 frames: a middle phase of 2
    for (int i = 0; i < 400 && SD_phaseclock_phase(0) != 3; ++i)
        SD_phaseclock_tick();
    ASSERT_EQ(SD_phaseclock_phase(0), 3);
    ASSERT_EQ(SD_phaseclock_phase(1), 3) << "clock 1 starts finished";
    SD_switch_step_mutation();
    // Clock 1 runs its marks 1, 1.5, 3.5, 4; clock 0 keeps 0, 1, 1, 2.
    const struct {
        int ticks; // since the step
        int phase0, phase1;
        // The table expects a progress of -1 exactly where clock 1 is at phase -1 or phase 3.
        float progress1;
    } want[] = {
        {0, 0, -1, -1.0f}, {30, 2, 0, 0.4f}, {60, 3, 1, 0.45f}, {90, 3, 2, 0.2f}, {110, 3, 3, -1.0f},
    };
    int ticked = 0;
    for (const auto& w : want) {
        SCOPED_TRACE(w.ticks);
        for (; ticked < w.ticks; ++ticked)
            SD_phaseclock_tick();
        EXPECT_EQ(SD_phaseclock_phase(0), w.phase0);
        EXPECT_EQ(SD_phaseclock_phase(1), w.phase1);
        EXPECT_NEAR(SD_phaseclock_progress(1), w.progress1, 1e-4);
    }
}

// moves.fig holds two keys, the elbow at 0 and then at 90, and still.fig holds one key at 30. Both
// load, but the one-key sequence reports an error. At frame 50 the elbow is at 90 × 50 / 99, about
// 45.45, so the track ends at frame 99, and frame 120 holds 90.
TEST_F(Switches, LoadingFiguresInterpolatesTheirKeySequences)
{
    // A sequence of an elbow at 0 and at 90 degrees, keys at 0 and 1: the
    // joint's track runs evenly between them over the sequence's 100 frames.
    const std::string key = "NODE KEY { Time %s }\nNODE TSF { Name \"arm\" }\n"
                            "NODE JOINT { Name \"elbow\" Parent \"arm\" DOF { Min -180 Max 180 Value %s } }\n";
    const auto key_text = [&](const char* time, const char* value) {
        char text[512];
        std::snprintf(text, sizeof text, key.c_str(), time, value);
        return std::string(text);
    };
    file("moves.fig", "NODE KEYSEQ { }\n" + key_text("0", "0") + key_text("1", "90"));
    file("still.fig", "NODE KEYSEQ { }\n" + key_text("0", "30"));
    units(2);
    SD_nodes_set_puppet_key_file(model_of(0), "moves.fig");
    SD_nodes_set_puppet_key_file(model_of(1), "still.fig");
    sylvo_test::ReportCapture report;
    EXPECT_EQ(SD_switch_load_figures(), 2);
    // All of stderr is compared, so the two-key sequence must interpolate without any message.
    EXPECT_EQ(report.err(), "Error: interpolating KEYSEQ !!!\n") << "a sequence of one key has nothing to interpolate";
    FIG_Node* seq = SD_switch_figure_of(model_of(0));
    ASSERT_EQ(FIG_node_type(seq), FIG_KEYSEQ);
    FIG_Node* elbow = FIG_find_by_name(FIG_keyseq_figure(seq), "elbow");
    ASSERT_NE(elbow, nullptr);
    const struct {
        int frame;
        double degrees;
    } poses[] = {{0, 0}, {50, 90 * 50 / 99.0}, {99, 90}, {120, 90}};
    for (const auto& p : poses) {
        FIG_keyseq_apply_frame(seq, p.frame, nullptr);
        EXPECT_NEAR(FIG_joint_value(elbow), p.degrees, 1e-3) << "frame " << p.frame;
    }
}

// The puppet and behaviour switches write the core state, and the midi-out and link switches, with
// the link's device and speed, reach the sound link. The reset is checked only for the midi-out
// and link flags, so puppet, behaviour and the link settings are put back by hand.
TEST_F(Switches, FlagsReachTheCoreAndTheDevices)
{
    SD_switch_puppet_set(1);
    SD_switch_behaviour_set(1);
    EXPECT_EQ(s->puppet, 1);
    EXPECT_EQ(s->behaviour, 1);
    SD_switch_midi_out_set(1);
    EXPECT_EQ(SD_midi_out_enabled(), 1);
    SD_switch_link_set(1);
    EXPECT_EQ(SD_link_enabled(), 1);
    SD_switch_link_device("/dev/ttyS3");
    SD_switch_link_speed(9600);
    EXPECT_EQ(SD_link_settings()->serial_device, "/dev/ttyS3");
    EXPECT_EQ(SD_link_settings()->serial_speed, 9600);
    SD_switches_reset();
    EXPECT_EQ(SD_midi_out_enabled(), 0);
    EXPECT_EQ(SD_link_enabled(), 0);
    SD_switch_puppet_set(0);
    SD_switch_behaviour_set(0);
    SD_link_clear();
}

TEST_F(Switches, TheLinkFlagStartsTheLinkWithTheCore)
{
    static sylvo_test::OffscreenGL gl; // the start-up draws a first frame
    ASSERT_TRUE(gl.ok());
    file(".velmaris.config", "DEVICE FILE\nFILE \"link.dat\"\nFLOAT_RANGE 1 253\n");
    SD_switch_link_set(1);
    SD_subworld_hooks_install();
    sylvo_test::ReportCapture capture;
    SD_init(0);
    EXPECT_NE(capture.out().find("writing to file: link.dat\n"), std::string::npos) << capture.out();
    ASSERT_TRUE(std::filesystem::exists(dir + "/link.dat"));
    SD_Scene* scene = SD_scene_new();
    SD_Struct* n = SD_scene_create_node(scene, "Simple", "sounding");
    n->gene_id = 100;
    SD_link_frame(scene->model);
    SD_link_stop();
    // Closed: what was sent is in the file, INSERT then DYNAMIC.
    const std::string sent = figure_test::read_text(dir + "/link.dat");
    // The file holds six bytes of the first message and twenty-three of the second. The checks
    // read bytes 0 and 1 of the first message and byte 1 of the second, at offset 7.
    ASSERT_EQ(sent.size(), 6u + 23u);
    EXPECT_EQ(static_cast<unsigned char>(sent[0]), 254);
    EXPECT_EQ(static_cast<unsigned char>(sent[1]), 2);
    EXPECT_EQ(static_cast<unsigned char>(sent[7]), 4);
    SD_scene_free(scene);
    SD_link_clear();
    SD_installation_entries_set(nullptr);
}

} // namespace

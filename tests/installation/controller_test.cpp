// Controllers and their table: storing, evaluating, the per-frame update
// and the posture ring, controller files.
#include "installation/controller.h"
#include "installation/gesture.h"
#include "installation/posture_match.h"
#include "installation/subworld.h"

#include "fuzz/controller_file_harness.h"
#include "tests/installation/controller_fixture.h"
#include "tests/support/fuzz_corpus.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using figure_test::ControllerTest;
using figure_test::read_text;
using sylvo_test::ReportCapture;

// A bare controller with only id, type and name set. The caller owns it until it is stored in a
// subworld table.
FIG_Controller* made(int id, const char* name, int type = 0)
{
    FIG_Controller* c = controller_new();
    c->id = id;
    c->type = type;
    c->name = name;
    return c;
}

// A compute function giving the controller's id / 100.
float id_hundredths(FIG_Controller* c, FIG_SubWorld*)
{
    // Gives each slot a distinct, predictable value; for example, id 13 gives 0.13.
    return c->id / 100.0f;
}

TEST_F(ControllerTest, TheTableKeepsOneControllerASlot)
{
    figure_with({});
    ReportCapture capture;
    controller_add(subworld, made(5, "old"));
    FIG_Controller* fresh = made(5, "new");
    // Storing into an occupied slot frees the record already there and prints one line naming both
    // records.
    controller_add(subworld, fresh); // the old record is freed (the sanitizer would see it leak)
    EXPECT_EQ(capture.out(), "DISPOSING OLD CONTROLLER old FOR new\n");
    EXPECT_EQ(subworld_controller(subworld, 5), fresh);
    EXPECT_EQ(fresh->subworld, subworld);
    // The pointer already in the slot is not disposed of, so no second line appears.
    controller_add(subworld, fresh); // the same record again: nothing to dispose of
    EXPECT_EQ(capture.out(), "DISPOSING OLD CONTROLLER old FOR new\n");

    // The table accepts slot 1500 below but not 2000 or -1. A refused controller is not stored and
    // keeps a null subworld, so the loop must free it.
    for (int index : {2000, -1}) {
        FIG_Controller* outside = made(index, "outside");
        controller_set(subworld, outside, index);
        EXPECT_EQ(outside->subworld, nullptr) << index;
        EXPECT_EQ(subworld_controller(subworld, index), nullptr);
        controller_free(outside);
    }
    controller_set(subworld, nullptr, 3);
    EXPECT_EQ(subworld_controller(subworld, 3), nullptr);

    // Neighbours wrap around the table; a lone controller is its own.
    EXPECT_EQ(subworld_next_controller_of(subworld, fresh), fresh);
    EXPECT_EQ(subworld_prev_controller_of(subworld, fresh), fresh);
    FIG_Controller* high = made(1500, "high");
    FIG_Controller* low = made(3, "low");
    controller_add_reset(subworld, high);
    controller_add_reset(subworld, low);
    // Neighbours follow slot order (3, 5, 1500) and wrap at both ends.
    const struct {
        FIG_Controller* from;
        FIG_Controller* next;
        FIG_Controller* prev;
    } neighbours[] = {{low, fresh, high}, {fresh, high, low}, {high, low, fresh}};
    for (const auto& n : neighbours) {
        EXPECT_EQ(subworld_next_controller_of(subworld, n.from), n.next) << n.from->name;
        EXPECT_EQ(subworld_prev_controller_of(subworld, n.from), n.prev) << n.from->name;
    }
    std::vector<std::string> order;
    for (FIG_Controller* c = subworld_first_controller(subworld); c; c = subworld_next_controller(subworld))
        order.push_back(c->name);
    EXPECT_EQ(order, (std::vector<std::string> {"low", "new", "high"}));
    EXPECT_EQ(controller_find_by_name(subworld, "high"), high);
    EXPECT_EQ(controller_find_by_name(subworld, "nobody"), nullptr);
    // Searches upward from the given slot for the first empty one: slot 3 is taken and 4 is not.
    // Slot 0 is empty, so it is returned as is.
    EXPECT_EQ(subworld_free_slot(subworld, 3), 4);
    EXPECT_EQ(subworld_free_slot(subworld, 0), 0);

    FIG_Controller* anywhere = made(77, "anywhere");
    controller_add_free_slot(subworld, anywhere);
    // The controller is moved to the first free slot, here 0, and its id is rewritten to match,
    // whatever it was before.
    EXPECT_EQ(anywhere->id, 0);
    // Removal empties the slot. The controllers still stored are freed by subworld_free in the
    // fixture's teardown.
    controller_remove(subworld, low);
    EXPECT_EQ(subworld_controller(subworld, 3), nullptr);
}

TEST_F(ControllerTest, EvaluationFollowsTheResetAndTheEnabledFlag)
{
    figure_with({});
    const struct {
        int type;
        float preset;
        int enabled;
        float value;
    } cases[] = {{0, 0.3f, 1, 0.3f}, {0x80, 0.3f, 0, 0.0f}, {0x81, -1.0f, 0, 0.0f}, {0x100, -1.0f, 1, 0.0f}};
    for (const auto& k : cases) {
        FIG_Controller* c = made(1, "c", k.type);
        controller_reset(c);
        EXPECT_EQ(c->is_enabled, k.enabled) << k.type;
        ReportCapture capture;
        controller_evaluate(c, subworld, FIG_Time {7, 8}, k.preset);
        EXPECT_EQ(c->value, k.value) << k.type;
        if (k.enabled) {
            // The first evaluation sets both extremes.
            EXPECT_EQ(c->min, k.value);
            EXPECT_EQ(c->max, k.value);
            EXPECT_EQ(c->time.seconds, 7);
            EXPECT_EQ(capture.out(), k.preset == -1.0f ? "NO COMPUTE FUNCTION FOR c\n" : "");
        } else {
            // The reset's sentinel extremes stay in place when evaluation is skipped.
            EXPECT_EQ(c->min, 1e10f);
            EXPECT_EQ(c->max, -1e10f);
        }
        controller_free(c);
    }

    FIG_Controller* c = made(1, "c");
    c->compute = id_hundredths;
    controller_reset(c);
    EXPECT_FLOAT_EQ(c->decay, 0.9f);
    EXPECT_FLOAT_EQ(c->threshold, 0.001f);
    EXPECT_FLOAT_EQ(c->tolerance, 0.1f);
    // A preset of 0.5 followed by a computed 0.01: the change is the difference, and
    // previous_change is the first step up from 0. The smoothed value is 0.1 times the value plus
    // 0.9 times the old smoothed value 0.05, which gives 0.046.
    controller_evaluate(c, subworld, FIG_Time {}, 0.5f);
    controller_evaluate(c, subworld, FIG_Time {}, -1.0f);
    EXPECT_FLOAT_EQ(c->value, 0.01f);
    EXPECT_FLOAT_EQ(c->previous_value, 0.5f);
    EXPECT_FLOAT_EQ(c->change, 0.01f - 0.5f);
    EXPECT_FLOAT_EQ(c->previous_change, 0.5f);
    EXPECT_FLOAT_EQ(c->smoothed, 0.01f * 0.1f + 0.9f * (0.5f * 0.1f));
    EXPECT_FLOAT_EQ(c->min, 0.01f);
    EXPECT_FLOAT_EQ(c->max, 0.5f);
    controller_free(c);
}

TEST_F(ControllerTest, TheUpdateFillsRingRowsOneToTwentySevenAndComesRound)
{
    figure_with({});
    for (int id : {0, 1, 13, 27, 28, 40}) {
        FIG_Controller* c = made(id, "c");
        c->compute = id_hundredths;
        controller_add_reset(subworld, c);
    }
    // Each update advances ring_position by one and writes one posture row.
    const int start = subworld->ring_position;
    subworld_update(subworld);
    const float* row = subworld_posture(subworld);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(subworld->ring_position, start + 1);
    for (int i = 0; i < FIG_POSTURE; ++i)
        EXPECT_FLOAT_EQ(row[i], i == 1 || i == 13 || i == 27 ? i / 100.0f : 0.0f) << i;
    EXPECT_EQ(subworld_controller(subworld, 0)->time.seconds, 0); // slot 0 is not evaluated
    EXPECT_EQ(subworld_controller(subworld, 0)->value, 0.0f);
    EXPECT_FLOAT_EQ(subworld_controller_value(subworld, 40), 0.4f);
    EXPECT_FLOAT_EQ(subworld_controller_value(subworld, 28), 0.28f);
    EXPECT_EQ(subworld_previous_posture(subworld), subworld_posture_back(subworld, 1));
    // FIG_RING updates in total bring the position back to where it started.
    for (int i = 1; i < FIG_RING; ++i)
        subworld_update(subworld);
    EXPECT_EQ(subworld->ring_position, start);
    EXPECT_EQ(subworld_ring_length(), 1000);
}

TEST_F(ControllerTest, JointControllersReadTheFigureAndDriveItBack)
{
    // Joint 8 has min equal to max, a span of 0, which the normalisation must not divide by.
    figure_with({{7, 0, 100}, {8, 10, 10}, {12, -50, 150}});
    FIG_joint_value_set(FIG_find_by_name(figure, "j7"), 30);
    FIG_joint_value_set(FIG_find_by_name(figure, "j12"), 0);
    for (int id : {7, 8, 12})
        registered(FIG_SET_JOINTS, id);
    FIG_Controller* hand = registered(FIG_SET_JOINTS, 28); // a named slot: no joint entry
    subworld_controller_preset(subworld, 28, 0.6f);
    subworld_update(subworld);
    // The value is (angle - min) / span. For j7 that is 30 / 100; for j12 it is (0 - -50) / 200 =
    // 0.25.
    EXPECT_FLOAT_EQ(subworld_controller_value(subworld, 7), 0.3f);
    EXPECT_EQ(subworld_controller_value(subworld, 8), 0.0f); // span 0
    EXPECT_FLOAT_EQ(subworld_controller_value(subworld, 12), 0.25f);
    EXPECT_FLOAT_EQ(hand->value, 0.6f); // kept
    EXPECT_FLOAT_EQ(subworld_joint_angle(subworld, 12), 0.0f);
    // Slots map to joints by node id; slot 33 maps to the root, and slot 34 maps to nothing.
    EXPECT_EQ(subworld_joint_slot(subworld, 7), FIG_find_by_name(figure, "j7"));
    EXPECT_EQ(subworld_joint_slot(subworld, 33), figure); // "skel_root"
    EXPECT_EQ(subworld_joint_slot(subworld, 34), nullptr);

    subworld_controller_value_set(subworld, 7, 0.75f);
    subworld_controllers_to_figure(subworld, figure);
    // The reverse mapping is min + value * span: 0 + 0.75 * 100 = 75 degrees.
    EXPECT_NEAR(FIG_joint_value(FIG_find_by_name(figure, "j7")), 75, 1e-3);
    subworld_reset_extremes(subworld);
    EXPECT_EQ(hand->max, -1e10f);
    hand->is_enabled = 0;
    subworld_enable_all(subworld);
    EXPECT_EQ(hand->is_enabled, 1);
}

TEST_F(ControllerTest, ACopiedSubworldTakesTheControllersAndLeavesCopies)
{
    figure_with({{7, 0, 100}});
    FIG_Controller* original = registered(FIG_SET_JOINTS, 7);
    original->mask = std::make_shared<std::vector<int32_t>>(FIG_POSTURE, 1);
    // The copy takes the original controller records and the ring. The source subworld is given
    // fresh copies whose mask pointer is the same shared object.
    FIG_SubWorld* copy = subworld_copy(subworld);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(subworld_controller(copy, 7), original);
    EXPECT_EQ(original->subworld, copy);
    FIG_Controller* left = subworld_controller(subworld, 7);
    ASSERT_NE(left, nullptr);
    EXPECT_NE(left, original);
    EXPECT_EQ(left->subworld, subworld);
    EXPECT_EQ(left->mask, original->mask); // shared, freed with the last
    EXPECT_EQ(copy->ring, subworld->ring);
    subworld_free(copy);
    // The mask is still readable after the copy is freed, because the surviving controller shares
    // ownership of it.
    EXPECT_EQ(controller_mask(left)[3], 1);
    // The first subworld made the default one with set 1.
    ASSERT_NE(subworld_default(), nullptr);
    EXPECT_NE(subworld_controller(subworld_default(), 54), nullptr);
    EXPECT_NE(subworld_shared_ranges(), nullptr);
}

TEST(EntryList, KindsFixTheEntrySize)
{
    const struct {
        int kind;
        int size;
    } kinds[] = {{1, 20}, {2, 8}, {3, 16}, {0, 0}, {4, 0}};
    for (const auto& k : kinds) {
        FIG_EntryList* list = FIG_entry_list_new(k.kind);
        EXPECT_EQ(list ? list->entry_size : 0, k.size) << k.kind;
        FIG_entry_list_free(list);
    }
    FIG_EntryList* list = FIG_entry_list_new(2);
    for (int16_t i = 0; i < 11; ++i) {
        const FIG_JointAngle a {i, i * 1.5f};
        ASSERT_EQ(FIG_entry_list_append(list, &a), 1);
    }
    // After eleven appends of kind 2 the capacity is 20. Entry 10 holds 10 * 1.5 = 15 degrees, and
    // index 11 is past the count.
    EXPECT_EQ(list->capacity, 20);
    EXPECT_EQ(static_cast<FIG_JointAngle*>(FIG_entry_list_at(list, 10))->degrees, 15.0f);
    EXPECT_EQ(FIG_entry_list_at(list, 11), nullptr);
    // Resizing to 3 sets both the count and the capacity to 3.
    ASSERT_EQ(FIG_entry_list_resize(list, 3), 1);
    EXPECT_EQ(list->count, 3);
    EXPECT_EQ(list->capacity, 3);
    FIG_entry_list_clear(list);
    EXPECT_EQ(list->count, 0);
    FIG_entry_list_free(list);
}

TEST_F(ControllerTest, RecordsShareTheirTablesWithCopies)
{
    figure_with({});
    // Three mask lines fill entries 1, 2 and 3, so the first line of the file lands at index 1.
    file("m.mask", "1\n0\n1\n");
    file("g.gst", "TestType 1\n");
    FIG_Controller* c = made(300, "shared", FIG_CTRL_REPETITION);
    c->mask_filename = "m.mask";
    c->gesture_filename = "g.gst";
    controller_reset(c);
    ASSERT_NE(controller_mask(c), nullptr);
    EXPECT_EQ(controller_mask(c)[1], 1);
    EXPECT_EQ(controller_mask(c)[2], 0);
    EXPECT_EQ(controller_mask(c)[3], 1);
    EXPECT_NE(controller_gesture(c), nullptr);
    ASSERT_NE(c->match, nullptr);
    EXPECT_EQ(c->match->returns.size(), 1000u);
    // A repetition-type controller gets match arrays with 1000 returns, and its compute function
    // is the repetition matcher.
    EXPECT_EQ(c->compute, controller_repetition); // set up last
    FIG_Controller* copy = controller_copy(c);
    EXPECT_EQ(copy->mask, c->mask);
    EXPECT_EQ(copy->name, "shared");
    // The match arrays outlive a reset; the copy keeps the shared tables.
    c->match->state[5] = 4;
    FIG_MatchArrays* arrays = c->match.get();
    controller_reset(c);
    EXPECT_EQ(c->match.get(), arrays);
    EXPECT_EQ(c->match->state[5], 4);
    // Freeing the original leaves the copy's shared mask and match arrays alive.
    controller_free(c);
    EXPECT_EQ(controller_mask(copy)[3], 1);
    EXPECT_EQ(copy->match->state[5], 4);
    controller_free(copy);

    // A gesture file that does not read still makes a gesture matcher, of 0.
    ReportCapture capture;
    FIG_Controller* missing = made(301, "missing");
    missing->gesture_filename = "none.gst";
    missing->mask_filename = "none.mask";
    // Both files are missing. Each is reported, the gesture stays null, and the mask reads as all
    // zeros.
    controller_reset(missing);
    EXPECT_NE(capture.err().find("can't open 'none.gst'"), std::string::npos) << capture.err();
    EXPECT_NE(capture.err().find("MASK none.mask NOT FOUND\n"), std::string::npos);
    EXPECT_EQ(controller_gesture(missing), nullptr);
    EXPECT_EQ(missing->compute(missing, subworld), 0.0f);
    for (int i = 0; i < FIG_POSTURE; ++i)
        EXPECT_EQ(controller_mask(missing)[i], 0);
    controller_free(missing);
}

// ---------------------------------------------------------------- files

TEST_F(ControllerTest, ControllerFilesRoundTripAndReadTheFirstWordOfAValue)
{
    FIG_Controller* c = made(42, "left_arm_change");
    c->abbreviation = "CHA_L";
    c->type = 0x81;
    c->midi_channel = 1;
    c->midi_note = 13;
    c->mask_filename = "arms.mask";
    controller_reset(c);
    c->min = -0.5f;
    c->max = 2;
    // The directory is given with its trailing slash and the name without ".ctrl". The file is one
    // tab-separated line per field, in a fixed order, with floats printed to six decimals and the
    // type in decimal. No gesture_filename line is written, and reading back leaves it empty.
    ASSERT_EQ(controller_write_file("", "left_arm_change", c), 1);
    EXPECT_EQ(read_text("left_arm_change.ctrl"), "name\tleft_arm_change\nabbreviation\tCHA_L\nid\t42\n"
                                                 "decay\t0.900000\nmin\t-0.500000\nmax\t2.000000\n"
                                                 "threshold\t0.001000\nmask_filename\tarms.mask\ntype\t129\n"
                                                 "is_enabled\t0\nis_midi_enabled\t0\nspeed_limit\t0\n"
                                                 "midi_channel\t1\nmidi_note\t13\n");
    FIG_Controller* back = controller_new();
    ASSERT_EQ(controller_find_file("", "left_arm_change", back), 1);
    EXPECT_EQ(back->name, "left_arm_change");
    EXPECT_EQ(back->abbreviation, "CHA_L");
    EXPECT_EQ(back->id, 42);
    EXPECT_EQ(back->type, 0x81);
    EXPECT_EQ(back->midi_note, 13);
    EXPECT_EQ(back->min, -0.5f);
    EXPECT_EQ(back->mask_filename, "arms.mask");
    EXPECT_EQ(back->gesture_filename, "");

    // Only the first word of a value is read. Unknown keys and blank lines are skipped, a later
    // line overrides an earlier one, "+0.5" is accepted, and "12abc" reads as 12.
    file("odd.ctrl", "name my ctrl\nunknown 5\nid 7\n\nid 8 9\ndecay +0.5\nmidi_note 12abc\n");
    ASSERT_EQ(controller_find_file("", "odd", back), 1);
    EXPECT_EQ(back->name, "my");
    EXPECT_EQ(back->id, 8); // a later line wins
    EXPECT_EQ(back->decay, 0.5f);
    EXPECT_EQ(back->midi_note, 12);

    mkdir("sub", 0700);
    ASSERT_EQ(controller_write_file("sub/", "inside", c), 1);
    EXPECT_EQ(controller_find_file("sub/", "inside", back), 1);

    ReportCapture capture;
    EXPECT_EQ(controller_find_file("", "missing", back), 0);
    EXPECT_EQ(capture.err(), "CTRL missing.ctrl NOT FOUND\n");
    // An empty name, a name with a slash, a name starting with a dot, or a null name is refused by
    // both the writer and the reader, with one report each.
    for (const char* bad : std::initializer_list<const char*> {"", "a/b", ".hidden", "../up", "..", nullptr}) {
        ReportCapture refused;
        EXPECT_EQ(controller_write_file("sub/", bad, c), 0) << (bad ? bad : "null");
        EXPECT_EQ(controller_find_file("sub/", bad, back), 0);
        EXPECT_NE(refused.err().find("can't use controller name"), std::string::npos);
    }
    struct stat st;
    // Neither refused name created a file outside the given directory.
    EXPECT_NE(stat("up.ctrl", &st), 0);
    EXPECT_NE(stat("sub/a/b.ctrl", &st), 0);

    // Numbers a field cannot hold leave the controller as it was.
    for (const char* text : {"name changed\ndecay nan\n", "name changed\nid 99999999999\n", "max 1e39\n"}) {
        file("bad.ctrl", text);
        ReportCapture refused;
        // A NaN, an id too large for int and a float beyond float range each make the read fail.
        // The name set from the earlier line of the same file is then not applied either; it still
        // holds the name read from sub/inside.ctrl.
        EXPECT_EQ(controller_find_file("", "bad", back), 0) << text;
        EXPECT_NE(refused.err().find("number out of range"), std::string::npos);
        EXPECT_EQ(back->name, "left_arm_change");
    }
    controller_free(back);
    controller_free(c);
}

TEST_F(ControllerTest, TheKeptFuzzCorpusReadsCleanly)
{
    // Replays the saved corpus inputs through the fuzz entry point; the count of inputs replayed
    // must be positive.
    EXPECT_GT(sylvo_test::replay_corpus_quietly("controller_file", controller_file_fuzz_one), 0);
}

} // namespace

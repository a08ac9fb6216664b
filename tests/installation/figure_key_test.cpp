// Key frames and key sequences: time order, interpolation into tracks and
// posing at a frame.
#include "installation/figure_key.h"

#include "tests/installation/figure_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using figure_test::named;
using figure_test::TreeOwner;

// Builds a key with no figure. The time goes through the setter, so it is held to the unit range
// exactly as the first test checks.
FIG_Node* key_at(double time, const char* gesture = "")
{
    FIG_Node* key = FIG_key_new();
    FIG_key_time_set(key, time);
    FIG_key_gesture_set(key, gesture);
    return key;
}

std::vector<std::string> gestures_in_order(FIG_Node* seq)
{
    // FIG_keyseq_next_key takes only the sequence, so the walk's position is kept inside the
    // sequence. A second walk over the same sequence started inside this loop would share that
    // position.
    std::vector<std::string> out;
    for (FIG_Node* key = FIG_keyseq_first_key(seq); key; key = FIG_keyseq_next_key(seq))
        out.push_back(FIG_key_gesture(key));
    return out;
}

// A key whose figure is a TSF holding the joints "elbow" (id 10) and
// "wrist" (id 40, outside any mask) at the given values.
FIG_Node* pose_key(double time, double elbow, double wrist)
{
    // The wrist hangs under the elbow, so a lookup by name from the figure's root reaches both
    // joints. The two ids let a mask pick the elbow alone.
    FIG_Node* key = key_at(time);
    FIG_Node* root = named(FIG_tsf_new, "root");
    FIG_Node* e = named(FIG_joint_new, "elbow", root);
    FIG_node_id_set(e, 10);
    FIG_joint_value_set(e, elbow);
    FIG_Node* w = named(FIG_joint_new, "wrist", e);
    FIG_node_id_set(w, 40);
    FIG_joint_value_set(w, wrist);
    // The figure becomes the key's child, as the copy test's child count shows. Deleting the key
    // therefore takes the figure with it.
    FIG_key_figure_set(key, root);
    return key;
}

double posed(FIG_Node* seq, const char* joint)
{
    // Reads the pose from the sequence's own figure, not from any key. Interpolation builds that
    // figure, and FIG_keyseq_apply_frame writes into it.
    return FIG_joint_value(FIG_find_by_name(FIG_keyseq_figure(seq), joint));
}

TEST(FigureKey, TimesAreHeldToTheUnitRange)
{
    const struct {
        double set;
        float stored;
    } cases[] = {{1.5, 1.0f}, {-0.2, 0.0f}, {0.25, 0.25f}, {NAN, 0.0f}, {INFINITY, 1.0f}};
    for (const auto& c : cases) {
        FIG_Node* key = key_at(c.set);
        EXPECT_EQ(FIG_key_time(key), c.stored) << c.set;
        FIG_node_delete(key);
    }
}

TEST(FigureKey, ACopyHasItsOwnFigureAndNoMark)
{
    FIG_Node* key = pose_key(0.3, 20, 5);
    TreeOwner own {key};
    FIG_key_mark_set(key, 7);
    FIG_key_gesture_set(key, "wave");
    FIG_Node* copy = FIG_key_copy(key);
    TreeOwner own_copy {copy};
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(FIG_key_time(copy), FIG_key_time(key));
    EXPECT_STREQ(FIG_key_gesture(copy), "wave");
    // The mark and the ref belong to the original key only; the copy starts with 0 and null.
    EXPECT_EQ(FIG_key_mark(copy), 0);
    EXPECT_EQ(FIG_key_ref(copy), nullptr);
    ASSERT_NE(FIG_key_figure(copy), nullptr);
    // The figure is copied deeply. A different root pointer that still carries the elbow value of
    // 20 shows the copy owns its own tree.
    EXPECT_NE(FIG_key_figure(copy), FIG_key_figure(key));
    EXPECT_NEAR(FIG_joint_value(FIG_find_by_name(FIG_key_figure(copy), "elbow")), 20, 1e-4);
    // A new figure replaces the old one.
    FIG_key_figure_set(copy, named(FIG_core_new, "other"));
    EXPECT_STREQ(FIG_node_name(FIG_key_figure(copy)), "other");
    // Still one child: the new figure takes the old one's place instead of being added beside it.
    EXPECT_EQ(FIG_node_child_count(copy), 1);
}

TEST(FigureKeyseq, KeysStayInTimeOrder)
{
    FIG_Node* seq = FIG_keyseq_new();
    TreeOwner own {seq};
    // A new sequence starts at 100 frames.
    EXPECT_EQ(FIG_keyseq_frames(seq), 100);
    // A null key is refused with 0 and changes nothing.
    EXPECT_EQ(FIG_keyseq_add_key(seq, nullptr), 0);
    FIG_Node* first_half = key_at(0.5, "a");
    for (FIG_Node* key : {first_half, key_at(0.1, "b"), key_at(0.9, "c")})
        EXPECT_EQ(FIG_keyseq_add_key(seq, key), 1);
    EXPECT_EQ(gestures_in_order(seq), (std::vector<std::string> {"b", "a", "c"}));
    FIG_keyseq_add_key(seq, key_at(0.5, "d"));
    // A key whose time equals an existing key's goes after it: d at 0.5 follows a at 0.5.
    EXPECT_EQ(gestures_in_order(seq), (std::vector<std::string> {"b", "a", "d", "c"}));
    EXPECT_EQ(FIG_keyseq_add_key(seq, first_half), 0); // held once only
    EXPECT_EQ(FIG_keyseq_key_count(seq), 4);
    EXPECT_STREQ(FIG_key_gesture(FIG_keyseq_last_key(seq)), "c");

    // A removed key leaves a free slot that the next key takes.
    FIG_keyseq_remove_key(seq, first_half);
    EXPECT_EQ(FIG_keyseq_key_count(seq), 3);
    // Reads the raw slot count of the sequence's key table to see whether adding a key grows it.
    const int32_t slots = reinterpret_cast<FIG_Keyseq*>(seq)->keys->count;
    FIG_keyseq_add_key(seq, key_at(0.95, "e"));
    EXPECT_EQ(reinterpret_cast<FIG_Keyseq*>(seq)->keys->count, slots);
    // e at 0.95 sorts last even though it took the slot a left in the middle of the table.
    EXPECT_EQ(gestures_in_order(seq), (std::vector<std::string> {"b", "d", "c", "e"}));
}

TEST(FigureKeyseq, OneKeyGivesNothingToInterpolate)
{
    FIG_Node* seq = FIG_keyseq_new();
    TreeOwner own {seq};
    FIG_keyseq_add_key(seq, pose_key(0, 10, 0));
    // One key has no second pose to move toward, so this returns 0. The sequence figure is still
    // built, but no joint gets a track.
    EXPECT_EQ(SD_figure_joint_values(seq), 0);
    ASSERT_NE(FIG_keyseq_figure(seq), nullptr);
    EXPECT_EQ(FIG_joint_track(FIG_find_by_name(FIG_keyseq_figure(seq), "elbow")), nullptr);
    // A null sequence also gives 0 rather than failing.
    EXPECT_EQ(SD_figure_joint_values(nullptr), 0);
}

TEST(FigureKeyseq, TracksPoseTheSequenceFigureFrameByFrame)
{
    FIG_Node* seq = FIG_keyseq_new();
    TreeOwner own {seq};
    // The keys are added latest first; time order, not order of adding, decides which key is frame
    // 0.
    FIG_keyseq_add_key(seq, pose_key(1, 90, -40));
    FIG_keyseq_add_key(seq, pose_key(0, 0, 40));
    FIG_keyseq_frames_set(seq, 11);
    ASSERT_EQ(SD_figure_joint_values(seq), 1);
    const FIG_ValueTrack* track = FIG_joint_track(FIG_find_by_name(FIG_keyseq_figure(seq), "elbow"));
    ASSERT_NE(track, nullptr);
    // One sample per frame: 11 frames give 11 samples, for frames 0 to 10.
    EXPECT_EQ(track->count, 11);

    // Two keys: a straight line from one value to the other.
    const struct {
        int frame;
        double elbow;
        double wrist;
    } frames[] = {{0, 0, 40}, {5, 45, 0}, {10, 90, -40}, {50, 90, -40}, {-3, 0, 40}};
    for (const auto& f : frames) {
        EXPECT_EQ(FIG_keyseq_apply_frame(seq, f.frame, nullptr), 1);
        EXPECT_NEAR(posed(seq, "elbow"), f.elbow, 1e-3) << f.frame;
        EXPECT_NEAR(posed(seq, "wrist"), f.wrist, 1e-3) << f.frame;
    }

    // A mask selects by joint id; ids beyond it are left alone.
    int mask[FIG_MASK_SIZE] = {};
    mask[10] = 1;
    FIG_keyseq_apply_frame(seq, 5, mask);
    EXPECT_NEAR(posed(seq, "elbow"), 45, 1e-3);
    // Only id 10 is selected, so the wrist keeps the value 40 it got at frame -3 in the loop
    // above.
    EXPECT_NEAR(posed(seq, "wrist"), 40, 1e-3);
    mask[10] = 0;
    FIG_keyseq_apply_frame(seq, 10, mask);
    // With the mask all zeros no joint moves, and the elbow stays at the 45 set just before.
    EXPECT_NEAR(posed(seq, "elbow"), 45, 1e-3);

    // Frames set after the interpolation: the last sample poses the rest.
    FIG_keyseq_frames_set(seq, 30);
    FIG_keyseq_apply_frame(seq, 25, nullptr);
    // The track still holds 11 samples, so frame 25 reads the last one, 90.
    EXPECT_NEAR(posed(seq, "elbow"), 90, 1e-3);
}

TEST(FigureKeyseq, AJointMissingFromAKeyFailsTheInterpolation)
{
    FIG_Node* seq = FIG_keyseq_new();
    TreeOwner own {seq};
    FIG_keyseq_add_key(seq, pose_key(0, 0, 0));
    FIG_Node* second = pose_key(1, 30, 10);
    FIG_node_delete(FIG_find_by_name(FIG_key_figure(second), "wrist"));
    FIG_keyseq_add_key(seq, second);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SD_figure_joint_values(seq), 0);
    // The missing wrist is in the second key by time, which the message counts from 0 as frame 1.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't find node 'wrist' in frame 1\n");
    // The joint before the failure keeps its new track.
    EXPECT_NE(FIG_joint_track(FIG_find_by_name(FIG_keyseq_figure(seq), "elbow")), nullptr);
    // The wrist's track stays null because interpolation stopped at it.
    EXPECT_EQ(FIG_joint_track(FIG_find_by_name(FIG_keyseq_figure(seq), "wrist")), nullptr);
}

TEST(FigureKeyseq, LengthsScaleInEveryKeyAndTheSequenceFigure)
{
    FIG_Node* seq = FIG_keyseq_new();
    TreeOwner own {seq};
    FIG_Node* a = pose_key(0, 0, 0);
    FIG_Node* b = pose_key(1, 0, 0);
    FIG_tsf_length_set(FIG_find_by_name(FIG_key_figure(a), "wrist"), 2);
    FIG_tsf_length_set(FIG_find_by_name(FIG_key_figure(b), "wrist"), 3);
    FIG_keyseq_add_key(seq, a);
    FIG_keyseq_add_key(seq, b);
    // Figure walks go in key time order, and next_figure returns null once past the last key.
    EXPECT_EQ(FIG_keyseq_first_figure(seq), FIG_key_figure(a));
    EXPECT_EQ(FIG_keyseq_next_figure(seq), FIG_key_figure(b));
    EXPECT_EQ(FIG_keyseq_next_figure(seq), nullptr);
    EXPECT_EQ(FIG_keyseq_last_figure(seq), FIG_key_figure(b));
    // The built figure carries the first key's wrist length, 2. That is why after scaling by 0.5
    // it reads 1, matching a and not b's 1.5.
    FIG_Node* figure = FIG_keyseq_build_figure(seq);
    FIG_keyseq_scale_lengths(seq, 0.5);
    EXPECT_EQ(FIG_tsf_length(FIG_find_by_name(FIG_key_figure(a), "wrist")), 1.0f);
    EXPECT_EQ(FIG_tsf_length(FIG_find_by_name(FIG_key_figure(b), "wrist")), 1.5f);
    EXPECT_EQ(FIG_tsf_length(FIG_find_by_name(figure, "wrist")), 1.0f);
}

} // namespace

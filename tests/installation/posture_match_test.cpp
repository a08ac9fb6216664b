// Postures, masks, recorded movements and the two matchers, played
// through a subworld's posture ring frame by frame.
#include "installation/controller_sets.h"
#include "installation/figure_key.h"
#include "installation/posture_match.h"
#include "installation/subworld.h"

#include "fuzz/mask_file_harness.h"
#include "tests/installation/controller_fixture.h"
#include "tests/support/fuzz_corpus.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using figure_test::ControllerTest;
using figure_test::named;
using figure_test::read_text;
using sylvo_test::ReportCapture;

FIG_Posture posture_with(std::initializer_list<std::pair<int, float>> values)
{
    FIG_Posture p {};
    for (const auto& [id, v] : values)
        p[id] = v;
    return p;
}

TEST(PostureMatch, ClosenessSearchesAndTheRingsWrap)
{
    const FIG_Posture a = posture_with({{7, 0.5f}, {9, 0.25f}});
    const FIG_Posture b = posture_with({{7, 0.25f}, {9, 0.25f}});
    std::vector<int32_t> only9(FIG_POSTURE, 0), zero(FIG_POSTURE, 0);
    only9[9] = 1;
    const struct {
        const char* label;
        float tolerance;
        const int32_t* mask;
        int close;
    } cases[] = {
        {"a difference equal to the tolerance", 0.25f, nullptr, 1},
        {"one beyond it", 0.2499f, nullptr, 0},
        {"a mask leaving the joint out", 0.0f, only9.data(), 1},
        {"an all-zero mask", 0.0f, zero.data(), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FIG_posture_close(a.data(), b.data(), c.tolerance, c.mask), c.close) << c.label;
    EXPECT_EQ(FIG_posture_close(nullptr, b.data(), 1, nullptr), 0);

    // A ring of 1000 postures whose slot 1 alone holds joint 7 at 0.5.
    std::vector<FIG_Posture> ring(FIG_RING);
    ring[1] = a;
    const float* rows = ring[0].data();
    FIG_SearchResult found = FIG_posture_search(1, 998, 3, FIG_RING, rows, a.data(), 0.01f, nullptr);
    EXPECT_EQ(found.outcome, FIG_MATCH_FOUND);
    EXPECT_EQ(found.index, 1); // 998, 999, 0, 1
    found = FIG_posture_search(0, 998, 3, FIG_RING, rows, a.data(), 0.01f, nullptr);
    EXPECT_EQ(found.outcome, FIG_MATCH_LOST); // only 998 was tried
    EXPECT_EQ(found.index, 0);
    const FIG_Posture rest {};
    EXPECT_EQ(FIG_posture_all_close(999, 1, FIG_RING, rows, rest.data(), 0.01f, nullptr), 1); // 999, 0
    EXPECT_EQ(FIG_posture_all_close(999, 2, FIG_RING, rows, rest.data(), 0.01f, nullptr), 0); // and 1
    EXPECT_EQ(FIG_posture_all_close(1000, 2, FIG_RING, rows, rest.data(), 0.01f, nullptr), 0);
    EXPECT_EQ(FIG_posture_all_close(5, 1001, FIG_RING, rows, rest.data(), 0.01f, nullptr), 0);
}

TEST(PostureMatch, ACandidateAtTheFirstPostureNeverCompletes)
{
    // Every movement posture is the current one, but a candidate that
    // stays on posture 0 is never past the first.
    const std::vector<FIG_Posture> movement(4, posture_with({{7, 0.5f}}));
    const FIG_Posture current = posture_with({{7, 0.5f}});
    auto arrays = FIG_match_arrays_new(false);
    for (int frame = 1; frame <= 50; ++frame)
        EXPECT_EQ(posture_sequence_match(arrays.get(), frame, movement[0].data(), 4, current.data(), 0.1f, nullptr),
                  0)
            << frame;
    EXPECT_EQ(arrays->state[10], 1);
    EXPECT_EQ(arrays->position[10], 0);
    EXPECT_EQ(arrays->steps[10], 41);
    EXPECT_EQ(arrays->state[900], 2); // never started: idle
}

TEST_F(ControllerTest, MasksReadLineByLine)
{
    file("m.mask", "1\n\n 3\n-2 trailing\nnot a number\n");
    const std::vector<int32_t> mask = FIG_mask_read("m.mask");
    ASSERT_EQ(mask.size(), 28u);
    EXPECT_EQ(mask[0], 0);
    EXPECT_EQ(mask[1], 1);
    EXPECT_EQ(mask[2], 0);
    EXPECT_EQ(mask[3], 3);
    EXPECT_EQ(mask[4], -2);
    EXPECT_EQ(mask[5], 0);
    std::vector<int32_t> written(FIG_POSTURE, 0);
    for (int j = 1; j < FIG_POSTURE; ++j)
        written[j] = j % 2;
    ASSERT_EQ(FIG_mask_write("w.mask", written.data()), 1);
    std::string want;
    for (int j = 1; j < FIG_POSTURE; ++j)
        want += std::to_string(j % 2) + "\n";
    EXPECT_EQ(read_text("w.mask"), want);
    EXPECT_EQ(FIG_mask_read("w.mask"), written);
    ReportCapture capture;
    EXPECT_EQ(FIG_mask_read("none.mask"), std::vector<int32_t>(FIG_POSTURE, 0));
    EXPECT_EQ(capture.err(), "MASK none.mask NOT FOUND\n");
}

// A figure of one joint j7 with the range 0..100 degrees; a movement of it
// from 0 to 100 degrees in five frames (0, 0.25, 0.5, 0.75, 1 of its range).
class Movement : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        figure_with({{7, 0, 100}});
        joint = FIG_find_by_name(figure, "j7");
        registered(FIG_SET_JOINTS, 7);
    }
    FIG_Node* recorded(std::initializer_list<std::pair<float, float>> keys, int frames)
    {
        FIG_Node* seq = FIG_keyseq_new();
        for (const auto& [time, degrees] : keys) {
            FIG_Node* key = FIG_key_new();
            FIG_key_time_set(key, time);
            FIG_Node* root = named(FIG_tsf_new, "root");
            FIG_Node* j = named(FIG_joint_new, "j7", root);
            FIG_node_id_set(j, 7);
            FIG_joint_max_set(j, 180);
            FIG_joint_value_set(j, degrees);
            FIG_key_figure_set(key, root);
            FIG_keyseq_add_key(seq, key);
        }
        FIG_keyseq_frames_set(seq, frames);
        return seq;
    }
    // One frame with j7 at these degrees; the matcher's message, if any.
    std::string frame(double degrees)
    {
        FIG_joint_value_set(joint, degrees);
        ReportCapture capture;
        subworld_update(subworld);
        return capture.out();
    }
    FIG_Node* joint = nullptr;
};

TEST_F(Movement, TheConversionGivesOnePostureAFrame)
{
    FIG_Controller* c = controller_movement_new(200, "MV___", "lift", recorded({{0, 0}, {1, 100}}, 5));
    ASSERT_NE(controller_movement(c), nullptr);
    ASSERT_EQ(c->movement->count, 5);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < FIG_POSTURE; ++i)
            EXPECT_NEAR(c->movement->postures[j * FIG_POSTURE + i], i == 7 ? j * 0.25 : 0.0, 1e-5) << j << " " << i;
    EXPECT_EQ(c->match->state[0], 2);
    controller_free(c);

    // A movement that cannot be interpolated is not kept: its matcher gives 0.
    ReportCapture capture;
    FIG_Controller* single = controller_movement_new(201, "", "single", recorded({{0, 0}}, 5));
    EXPECT_EQ(capture.err(), "Error: interpolating KEYSEQ !!!\n");
    EXPECT_EQ(controller_movement(single), nullptr);
    controller_add_reset(subworld, single);
    EXPECT_EQ(frame(0), "");
    EXPECT_EQ(single->value, 0.0f);
}

TEST_F(Movement, AMovementPlayedThroughTheRingMatchesOnItsLastPosture)
{
    FIG_Controller* c = controller_movement_new(200, "MV___", "lift", recorded({{0, 0}, {1, 100}}, 5));
    controller_add_reset(subworld, c);
    // Lead-in far from the movement, then the movement: a candidate starts
    // at 0, follows 25, 50, 75 and completes at 100, the last posture.
    const struct {
        double degrees;
        bool matched;
    } frames[] = {{60, false}, {60, false}, {0, false},  {25, false}, {50, false},
                  {75, false}, {100, true}, {100, false}, {0, false}, {25, false},
                  {50, false}, {75, false}, {100, true}};
    for (size_t f = 0; f < std::size(frames); ++f) {
        const std::string out = frame(frames[f].degrees);
        EXPECT_EQ(out, frames[f].matched ? "---------------- MATCHED ------------------------ \n" : "") << f;
        EXPECT_EQ(c->value, frames[f].matched ? 1.0f : 0.0f) << f;
    }

    // An all-zero mask makes every posture close to every other: a
    // candidate never leaves posture 0, and nothing is matched.
    FIG_Controller* masked = controller_movement_new(201, "MV___", "masked", recorded({{0, 0}, {1, 100}}, 5));
    masked->mask = std::make_shared<std::vector<int32_t>>(FIG_POSTURE, 0);
    controller_add_reset(subworld, masked);
    for (double degrees : {0, 25, 50, 75, 100, 0, 100, 50})
        frame(degrees);
    EXPECT_EQ(masked->max, 0.0f);
}

TEST_F(Movement, ALoopPlayedTwiceIsARepetition)
{
    FIG_Controller* c = controller_new();
    c->id = 108;
    c->name = "repetition";
    c->type = FIG_CTRL_REPETITION;
    controller_add_reset(subworld, c);
    ASSERT_EQ(c->compute, controller_repetition);
    // Worked out by hand with tolerance 0.1: the posture of the loop's
    // first frame is left (farther than 0.2), met again one loop later, and
    // retraced; the loop is complete when its start comes round a third
    // time, and again every loop after.
    const double loop[] = {0, 25, 50, 75};
    const struct {
        double degrees;
        bool repeated;
    } lead_in[] = {{100, false}, {100, false}};
    for (const auto& f : lead_in)
        EXPECT_EQ(frame(f.degrees), "");
    std::vector<int> repeated_at;
    for (int f = 0; f < 16; ++f)
        if (frame(loop[f % 4]) == "-------- REPETITION --------\n")
            repeated_at.push_back(f);
    EXPECT_EQ(repeated_at, (std::vector<int> {8, 12}));
    // The arrays outlive a reset.
    const std::vector<int32_t> state = c->match->state;
    controller_reset(c);
    EXPECT_EQ(c->match->state, state);
}

TEST_F(ControllerTest, TheKeptMaskCorpusReadsCleanly)
{
    EXPECT_GT(sylvo_test::replay_corpus_quietly("mask_file", mask_file_fuzz_one), 0);
}

} // namespace

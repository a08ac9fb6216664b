// Keys and key sequences: the default sequence, slot walks with holes,
// ordering and time scaling, the sample grid of a single interpolated
// frame, preparation and its retry after a failure, take-over.
#include "model/key.h"

#include "model/key_sampling.h"
#include "model/primitive.h"
#include "model/scene_history.h"
#include "runtime/memory.h"
#include "tests/devices/key_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using sylvo_test::make_key;
using sylvo_test::make_seq;
using sylvo_test::node_in;
using sylvo_test::NodeTest;
using Seq = std::unique_ptr<SD_KeySequence, sylvo_test::SeqDeleter>;
using Key = std::unique_ptr<SD_Key, sylvo_test::KeyDeleter>;

// Collects the times of the live keys in index order; SD_keyseq_key_at counts only filled slots
// (once slot 1 is emptied, index 2 reaches the last key), so holes never show up in the result.
std::vector<float> times_of(const SD_KeySequence* seq)
{
    std::vector<float> out;
    // Either the null check or the key-count limit ends the walk. They agree because key_at counts
    // live keys and returns null past the last one.
    for (int i = 0; SD_keyseq_key_at(seq, i) && i < SD_keyseq_key_count(seq); ++i)
        out.push_back(SD_keyseq_key_at(seq, i)->time);
    return out;
}

using KeySequenceTest = NodeTest;

// In a new sequence, each of the two keys holds a Root node and one undo entry in its own history.
// The sequence-level undo count still reads 1, so it is not the sum of the keys' counts.
TEST_F(KeySequenceTest, DefaultSequenceHasTwoKeysWithRootAndOneHistoryEntryEach)
{
    Seq seq(SD_keyseq_create_default());
    ASSERT_TRUE(seq);
    EXPECT_STREQ(seq->name, "Sequence");
    EXPECT_EQ(seq->frames.value, 100);
    EXPECT_EQ(seq->prepared_samples, 0);
    ASSERT_TRUE(seq->work);
    // The working key exists from the start but holds no scene. Only a successful
    // SD_keyseq_prepare fills it.
    EXPECT_EQ(seq->work->scene, nullptr);
    ASSERT_EQ(SD_keyseq_key_count(seq.get()), 2);
    EXPECT_EQ(times_of(seq.get()), (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(SD_keyseq_current_key(seq.get()), SD_keyseq_key_at(seq.get(), 0));
    for (int k = 0; k < 2; ++k) {
        SD_Key* key = SD_keyseq_key_at(seq.get(), k);
        EXPECT_TRUE(SD_key_has_node(key, "Root"));
        EXPECT_EQ(SD_scenehist_undo_count(key->history), 1);
    }
    EXPECT_EQ(SD_keyseq_undo_count(seq.get()), 1);
}

// Deleting empties a slot without shifting the others: count stays 4 while key_count drops to 3.
// The first/next walk, key_at and last_key all step over the hole, and only a copy compacts the
// slots.
TEST_F(KeySequenceTest, WalksSkipHolesAndCopiesCloseThem)
{
    Seq seq(make_seq({0.0f, 0.25f, 0.5f, 1.0f}, {"A"}));
    SD_Key* second = SD_keyseq_key_at(seq.get(), 1);
    EXPECT_EQ(SD_keyseq_delete_key(seq.get(), second), 1);
    // A key of no sequence: deleting it returns 0, and it stays owned by its Key handle.
    Key stranger(make_key(0.5f, {}));
    EXPECT_EQ(SD_keyseq_delete_key(seq.get(), stranger.get()), 0);

    EXPECT_EQ(SD_keyseq_key_count(seq.get()), 3);
    EXPECT_EQ(seq->count, 4); // the emptied slot stays
    std::vector<float> walked;
    for (SD_Key* k = SD_keyseq_first_key(seq.get()); k; k = SD_keyseq_next_key(seq.get()))
        walked.push_back(k->time);
    EXPECT_EQ(walked, (std::vector<float>{0.0f, 0.5f, 1.0f}));
    // A negative index yields the first key. Index 3 lies past the three live keys and yields
    // null.
    EXPECT_EQ(SD_keyseq_key_at(seq.get(), -3)->time, 0.0f);
    EXPECT_EQ(SD_keyseq_key_at(seq.get(), 2)->time, 1.0f);
    EXPECT_EQ(SD_keyseq_key_at(seq.get(), 3), nullptr);
    EXPECT_EQ(SD_keyseq_last_key(seq.get())->time, 1.0f);

    // Preparing first gives the sequence a filled working key and prepared_samples 10. The checks
    // below then show the copy shares neither: it starts unprepared, with its own working key and
    // its own nodes.
    ASSERT_EQ(SD_keyseq_prepare(seq.get(), 10), 1);
    Seq copy(SD_keyseq_copy(seq.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->count, 3);
    EXPECT_EQ(copy->prepared_samples, 0);
    ASSERT_TRUE(copy->work);
    EXPECT_NE(copy->work, seq->work);
    EXPECT_TRUE(SD_key_has_node(copy->work, "A"));
    EXPECT_NE(node_in(copy.get(), 0, "A"), node_in(seq.get(), 0, "A"));
    EXPECT_EQ(times_of(copy.get()), (std::vector<float>{0.0f, 0.5f, 1.0f}));
}

TEST_F(KeySequenceTest, AddedKeysAreSortedAndTheNearestKeyPrefersTheLater)
{
    Seq seq(make_seq({0.0f, 1.0f}));
    // No Key handle wraps it because after SD_keyseq_add_key the sequence is its only holder.
    SD_Key* mid = make_key(0.3f, {});
    SD_keyseq_add_key(seq.get(), mid);
    // Added at 0.3 between keys at 0 and 1, it lands in slot 1, so adding keeps the slots in time
    // order.
    EXPECT_EQ(SD_keyseq_key_at(seq.get(), 1), mid);

    Seq pair(make_seq({0.4f, 0.6f}));
    // 0.5 lies 0.1 from both keys, and the tie goes to the later key at 0.6. 0.45 lies 0.05 from
    // 0.4 and 0.15 from 0.6, so the earlier key wins.
    EXPECT_FLOAT_EQ(SD_keyseq_nearest_key(pair.get(), 0.5f)->time, 0.6f);
    EXPECT_FLOAT_EQ(SD_keyseq_nearest_key(pair.get(), 0.45f)->time, 0.4f);
    Seq empty(SD_keyseq_new());
    EXPECT_EQ(SD_keyseq_nearest_key(empty.get(), 0.5f), nullptr);
}

// Selecting a key clears both select bits on the other keys (key 0 had them set), sets both on the
// chosen key and makes it current. Clearing the selection makes the first key current again.
TEST_F(KeySequenceTest, SelectionSetsAndClearsBothBits)
{
    Seq seq(make_seq({0.0f, 0.5f, 1.0f}));
    SD_Key* last = SD_keyseq_key_at(seq.get(), 2);
    SD_keyseq_key_at(seq.get(), 0)->flags |= SD_KEY_SELECT_BITS;
    EXPECT_EQ(SD_keyseq_select_key(seq.get(), last), 1);
    EXPECT_EQ(SD_keyseq_key_at(seq.get(), 0)->flags & SD_KEY_SELECT_BITS, 0);
    EXPECT_EQ(last->flags & SD_KEY_SELECT_BITS, SD_KEY_SELECT_BITS);
    EXPECT_EQ(SD_keyseq_current_key(seq.get()), last);
    SD_keyseq_clear_selection(seq.get());
    EXPECT_EQ(SD_keyseq_current_key(seq.get()), SD_keyseq_key_at(seq.get(), 0));
}

TEST_F(KeySequenceTest, NamesAndInfoRefuseTextsThatDoNotFit)
{
    Seq seq(SD_keyseq_new());
    Key key(SD_key_new());
    // The pairs show the limits: names take 29 characters but not 30, and info takes 199 but not
    // 200. A refused text leaves the previous one in place.
    const std::string n29(29, 'n'), n30(30, 'n'), i199(199, 'i'), i200(200, 'i');
    EXPECT_EQ(SD_keyseq_set_name(seq.get(), n29.c_str()), 1);
    EXPECT_EQ(SD_keyseq_set_name(seq.get(), n30.c_str()), 0);
    EXPECT_EQ(seq->name, n29);
    EXPECT_EQ(SD_keyseq_set_info(seq.get(), i199.c_str()), 1);
    EXPECT_EQ(SD_keyseq_set_info(seq.get(), i200.c_str()), 0);
    EXPECT_EQ(seq->info, i199);
    EXPECT_EQ(SD_key_set_name(key.get(), n30.c_str()), 0);
    EXPECT_STREQ(key->name, "Key");
    EXPECT_EQ(SD_key_set_name(key.get(), "K2"), 1);
    EXPECT_STREQ(key->name, "K2");
}

// One time-scaling case: the starting times, the slot of the moved key, its new time t, which
// variant runs, and the times expected afterwards in slot order. what is only a label, since cases
// are named by index.
struct ScaleCase {
    const char* what;
    std::vector<float> times;
    int key;
    float t;
    bool before;
    std::vector<float> expected;
};

class TimeScaleTest : public NodeTest, public testing::WithParamInterface<ScaleCase> {};

TEST_P(TimeScaleTest, MovesTheKeyAndStretchesOneSide)
{
    const ScaleCase& c = GetParam();
    Seq seq(make_seq(c.times));
    SD_Key* key = SD_keyseq_key_at(seq.get(), c.key);
    if (c.before)
        EXPECT_EQ(SD_keyseq_set_time_scale_before(seq.get(), key, c.t), 1);
    else
        EXPECT_EQ(SD_keyseq_set_time_scale_after(seq.get(), key, c.t), 1);
    const std::vector<float> got = times_of(seq.get());
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // NaN is checked as well as nearness because some cases put two keys at the same time 0 or
        // 1, leaving a side with no span to stretch.
        EXPECT_FALSE(std::isnan(got[i])) << i;
        EXPECT_NEAR(got[i], c.expected[i], 1e-6) << i;
    }
}

// Take keys 0.2, 0.4, 1: moving key 1 to 0.2 scales the earlier keys by 0.2/0.4, so 0.2 becomes
// 0.1. Take keys 0, 0.5, 0.75, 1: moving key 1 to 0.75 maps 0.5..1 onto 0.75..1, so 0.75 becomes
// 0.75 + 0.5 × 0.25 = 0.875.
INSTANTIATE_TEST_SUITE_P(
    Keys, TimeScaleTest,
    testing::Values(ScaleCase{"first key at 0 moves alone", {0, 0.5f, 1}, 0, 0.2f, true, {0.2f, 0.5f, 1}},
                    ScaleCase{"keys before shrink", {0.2f, 0.4f, 1}, 1, 0.2f, true, {0.1f, 0.2f, 1}},
                    ScaleCase{"t near 0 keeps the others", {0.2f, 0.4f, 1}, 1, 0.00001f, true, {0.2f, 0.00001f, 1}},
                    ScaleCase{"key at 0 with a key at 0 before it", {0, 0, 1}, 1, 0.3f, true, {0, 0.3f, 1}},
                    ScaleCase{"keys after stretch", {0, 0.5f, 0.75f, 1}, 1, 0.75f, false, {0, 0.75f, 0.875f, 1}},
                    ScaleCase{"t near 1 keeps the others", {0, 0.5f, 0.75f, 1}, 1, 0.99999f, false,
                              {0, 0.99999f, 0.75f, 1}},
                    ScaleCase{"key at 1 with a key at 1 after it", {0, 1, 1}, 1, 0.9f, false, {0, 0.9f, 1}}),
    [](const testing::TestParamInfo<ScaleCase>& info) { return "case" + std::to_string(info.index); });

// Keys whose node "A" has photo values 0, 1, 0.5, ... so every sample differs.
SD_KeySequence* photo_seq(const std::vector<float>& times)
{
    SD_KeySequence* seq = make_seq(times, {"A"});
    for (int k = 0; k < int(times.size()); ++k)
        node_in(seq, k, "A")->photo[0].value = 0.1f + 0.3f * float(k % 3);
    return seq;
}

// One frame-grid case: key times, frame time t, the expected length of node A's photo sample
// array, and the index of the sample that becomes its value.
struct GridCase {
    std::vector<float> times;
    float t;
    int samples;
    int index;
};

class FrameGridTest : public NodeTest, public testing::WithParamInterface<GridCase> {};

TEST_P(FrameGridTest, PicksTheSmallestGridHoldingT)
{
    const GridCase& c = GetParam();
    Seq seq(photo_seq(c.times));
    Key frame(SD_keyseq_interpol_frame(seq.get(), c.t));
    ASSERT_TRUE(frame);
    EXPECT_EQ(seq->key_count.value, int(c.times.size()));
    const FValue& photo = SD_scene_find_node(frame->scene, "A")->photo[0];
    ASSERT_NE(photo.samples, nullptr);
    EXPECT_EQ(photo.samples->count, c.samples);
    EXPECT_EQ(photo.value, photo.samples->data[c.index]);
}

// In each case index/(samples − 1) is t's fraction of the span from the first to the last key: 0/4
// = 0, 13/52 = 0.25, 25/50 = 0.5. For keys 0.2 and 1 at t 0.6, 25/50 = (0.6 − 0.2)/0.8.
INSTANTIATE_TEST_SUITE_P(Keys, FrameGridTest,
                         testing::Values(GridCase{{0, 1}, 0.0f, 5, 0}, GridCase{{0.2f, 1}, 0.2f, 5, 0},
                                         GridCase{{0, 0.5f, 1}, 0.25f, 53, 13},
                                         GridCase{{0, 0.5f, 1}, 0.5f, 51, 25},
                                         GridCase{{0.2f, 1}, 0.6f, 51, 25}));

TEST_F(KeySequenceTest, AtOrAfterTheLastKeyAndWithOneKeyTheFrameIsACopy)
{
    struct Case {
        std::vector<float> times;
        float t;
    };
    // 0.99995 lies below the last key at 1 yet still yields a copy. A single key yields a copy at
    // any t, before it or after it.
    for (const Case& c : {Case{{0, 1}, 1.0f}, Case{{0, 1}, 0.99995f}, Case{{0.5f}, 0.2f}, Case{{0.5f}, 0.9f}}) {
        Seq seq(photo_seq(c.times));
        Key frame(SD_keyseq_interpol_frame(seq.get(), c.t));
        ASSERT_TRUE(frame);
        const SD_Struct* last = node_in(seq.get(), int(c.times.size()) - 1, "A");
        const SD_Struct* a = SD_scene_find_node(frame->scene, "A");
        EXPECT_NE(a, last);
        EXPECT_EQ(a->photo[0].value, last->photo[0].value) << c.t;
        if (c.times.size() > 1) {
            EXPECT_EQ(a->photo[0].samples, nullptr) << c.t; // no interpolation at all
        EXPECT_EQ(frame->time, c.times.back());
        }
    }
    Seq empty(SD_keyseq_new());
    EXPECT_EQ(SD_keyseq_interpol_frame(empty.get(), 0.5f), nullptr);
}

// Interpolation walks the first key's nodes. One missing from a later key prints the message and
// yields no frame, while a node only the later key holds is left out.
TEST_F(KeySequenceTest, ANodeMissingInALaterKeyStopsInterpolationAndPreparation)
{
    Seq seq(make_seq({0, 1}, {"A"}));
    SD_scene_remove_node(SD_keyseq_key_at(seq.get(), 1)->scene, "A");
    SD_scene_create_node(SD_keyseq_key_at(seq.get(), 1)->scene, "Simple", "OnlyLater");

    testing::internal::CaptureStdout();
    EXPECT_EQ(SD_keyseq_interpol_frame(seq.get(), 0.5f), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " cannot find struct 'A'\n");

    ASSERT_EQ(SD_scene_create_node(SD_keyseq_key_at(seq.get(), 1)->scene, "Simple", "A") != nullptr, true);
    Key frame(SD_keyseq_interpol_frame(seq.get(), 0.5f));
    ASSERT_TRUE(frame); // nodes only the later key has play no part
    EXPECT_FALSE(SD_key_has_node(frame.get(), "OnlyLater"));
}

TEST_F(KeySequenceTest, PreparationSamplesEveryNodeAndAFailureLeavesNothingToSkip)
{
    Seq seq(photo_seq({0, 0.5f, 1}));
    // Undo states of the keys are theirs: the working key copies none.
    ASSERT_EQ(SD_keyseq_push_history(seq.get()), 1);
    ASSERT_EQ(SD_keyseq_prepare(seq.get(), 100), 1);
    ASSERT_TRUE(seq->work);
    EXPECT_EQ(SD_scenehist_undo_count(seq->work->history), 0);
    EXPECT_GE(SD_keyseq_undo_count(seq.get()), 1);
    EXPECT_EQ(seq->prepared_samples, 100);
    EXPECT_EQ(seq->key_count.value, 3);
    ASSERT_TRUE(seq->work && seq->work->scene);
    EXPECT_EQ(SD_scene_find_node(seq->work->scene, "A")->photo[0].samples->count, 100);
    // reset_heaps returns 1 while a prepared working key exists. It returns 0 once a failed
    // preparation has dropped that key.
    EXPECT_EQ(SD_keyseq_reset_heaps(seq.get()), 1);

    // A key without A: the old working key is gone, count 0, no partial key.
    SD_scene_remove_node(SD_keyseq_key_at(seq.get(), 2)->scene, "A");
    testing::internal::CaptureStdout();
    // A failed preparation discards the earlier working key rather than keeping old samples or a
    // half-built key.
    EXPECT_EQ(SD_keyseq_prepare(seq.get(), 50), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " cannot find struct 'A'\n");
    EXPECT_EQ(seq->work, nullptr);
    EXPECT_EQ(seq->prepared_samples, 0);
    EXPECT_EQ(SD_keyseq_reset_heaps(seq.get()), 0);

    // Mended, the next preparation succeeds.
    SD_scene_create_node(SD_keyseq_key_at(seq.get(), 2)->scene, "Simple", "A");
    EXPECT_EQ(SD_keyseq_prepare(seq.get(), 50), 1);
    EXPECT_EQ(seq->prepared_samples, 50);

    // A zero sample count is refused, and the working key is dropped as well.
    EXPECT_EQ(SD_keyseq_prepare(seq.get(), 0), 0);
    EXPECT_EQ(seq->work, nullptr);
}

// Overriding copies the edited node's hide flag to its namesakes in the other keys, and its colour
// settings to the working key's twin. A key lacking the namesake makes the plain override fail. A
// one-key sequence has nothing to change and succeeds.
TEST_F(KeySequenceTest, OverrideCarriesSettingsToTheOtherKeysOnly)
{
    Seq seq(make_seq({0, 0.5f, 1}, {"A"}));
    SD_Struct* edited = node_in(seq.get(), 1, "A");
    edited->hide = 1;
    SD_primitive_set_color(edited->primitive, "Red");
    edited->primitive->use_gfx_color = 1;
    ASSERT_EQ(SD_keyseq_prepare(seq.get(), 10), 1);
    EXPECT_EQ(SD_keyseq_override_struct_colour(seq.get(), edited), 1);
    EXPECT_EQ(node_in(seq.get(), 0, "A")->hide, 1);
    EXPECT_EQ(node_in(seq.get(), 2, "A")->hide, 1);
    const SD_Struct* twin = SD_scene_find_node(seq->work->scene, "A");
    EXPECT_STREQ(twin->primitive->color_name, edited->primitive->color_name);
    EXPECT_EQ(twin->primitive->use_gfx_color, 1);

    SD_scene_remove_node(SD_keyseq_key_at(seq.get(), 0)->scene, "A");
    testing::internal::CaptureStdout();
    EXPECT_EQ(SD_keyseq_override_struct(seq.get(), edited), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " cannot find struct 'A'\n");

    Seq single(make_seq({0}, {"A"}));
    EXPECT_EQ(SD_keyseq_override_struct(single.get(), node_in(single.get(), 0, "A")), 1);
}

// A key copy keeps time and flags but gets its own scene and a one-entry history. With its scene
// cleared, binding materials and reloading files still return 1.
TEST_F(KeySequenceTest, KeyCopiesAndSceneSettingAreDeep)
{
    Key key(make_key(0.4f, {"A"}));
    key->flags = SD_KEY_SELECT_BITS;
    Key copy(SD_key_copy(key.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->time, 0.4f);
    EXPECT_EQ(copy->flags, SD_KEY_SELECT_BITS);
    EXPECT_NE(copy->scene, key->scene);
    EXPECT_NE(copy->history, key->history);
    EXPECT_EQ(SD_scenehist_undo_count(copy->history), 1);
    EXPECT_TRUE(SD_key_has_node(copy.get(), "A"));

    EXPECT_EQ(SD_key_set_scene(copy.get(), nullptr), 1);
    EXPECT_EQ(copy->scene, nullptr);
    EXPECT_FALSE(SD_key_has_node(copy.get(), "A"));
    EXPECT_EQ(SD_key_bind_materials(copy.get(), 1), 1);
    EXPECT_EQ(SD_key_reload_files(copy.get()), 1);
}

} // namespace

namespace {

// Every allocation of the operation failing in turn, until one run meets no
// failure: each run must leave whole records (the sanitizers see leaks and
// stray frees).
template <class Run>
void each_allocation_failing(Run run)
{
    for (int n = 1; n < 5000; ++n) {
        // Following the comment above, n grows by one each run, so each allocation point of the
        // operation fails once before a run gets through.
        Mem_fail_next(n);
        const bool done = run();
        // Reset straight after the run so the checks that follow and the next run's setup allocate
        // normally.
        Mem_fail_next(0);
        if (done)
            return;
    }
    ADD_FAILURE() << "never completed";
}

using KeyFailureTest = NodeTest;

TEST_F(KeyFailureTest, FailedAllocationsLeaveWholeRecords)
{
    each_allocation_failing([] {
        // Output is captured and thrown away because failing paths may print.
        testing::internal::CaptureStdout();
        Seq seq(SD_keyseq_create_default());
        testing::internal::GetCapturedStdout();
        if (seq) {
            EXPECT_EQ(SD_keyseq_key_count(seq.get()), 2);
        }
        return seq != nullptr;
    });

    Seq seq(photo_seq({0, 0.5f, 1}));
    each_allocation_failing([&] {
        testing::internal::CaptureStdout();
        const int ok = SD_keyseq_prepare(seq.get(), 20);
        testing::internal::GetCapturedStdout();
        // After any failed preparation the sequence is left unprepared with no working key, the
        // same state a missing node produces.
        if (!ok) {
            EXPECT_EQ(seq->work, nullptr);
            EXPECT_EQ(seq->prepared_samples, 0);
        }
        return ok == 1;
    });
    EXPECT_EQ(seq->prepared_samples, 20);

    each_allocation_failing([&] {
        Seq copy(SD_keyseq_copy(seq.get()));
        if (copy) {
            EXPECT_EQ(SD_keyseq_key_count(copy.get()), 3);
        }
        return copy != nullptr;
    });

    each_allocation_failing([&] {
        const int before = SD_keyseq_undo_count(seq.get());
        const int ok = SD_keyseq_push_history(seq.get());
        // A push that fails part-way may leave the undo count unchanged or one higher, never more.
        EXPECT_LE(SD_keyseq_undo_count(seq.get()), before + 1);
        return ok == 1;
    });
    each_allocation_failing([&] {
        SD_Scene* kept = SD_keyseq_key_at(seq.get(), 0)->scene;
        SD_keyseq_undo(seq.get());
        // Every key holds a scene, its own or its previous one.
        for (int k = 0; k < 3; ++k)
            EXPECT_NE(SD_keyseq_key_at(seq.get(), k)->scene, nullptr);
        // The run counts as done once key 0 holds a different scene than before, meaning the undo
        // went through.
        return SD_keyseq_key_at(seq.get(), 0)->scene != kept;
    });
}

} // namespace

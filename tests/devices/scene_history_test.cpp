// Undo history of keys: the ring's limits, redo after undo, per-sequence
// undo with keys of different depth, and random push/undo/redo runs (steps
// made after their edit, dropped for a failed one) beside a plain pair of
// stacks.
#include "model/scene_history.h"

#include "tests/devices/key_fixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using sylvo_test::make_key;
using sylvo_test::make_seq;
using sylvo_test::NodeTest;
using Seq = std::unique_ptr<SD_KeySequence, sylvo_test::SeqDeleter>;

// A scene labelled by its one non-root node.
SD_Scene* state(const std::string& label)
{
    SD_Scene* s = SD_scene_new();
    SD_scene_add_root(s);
    SD_scene_create_node(s, "Simple", label.c_str());
    return s;
}

// The label of a scene: its one node besides "Root"; "" for none.
std::string label_of(const SD_Scene* s)
{
    if (!s)
        return "";
    for (int32_t i = 0; i < s->model->count; ++i)
        if (s->model->nodes[i] && std::string(s->model->nodes[i]->name) != "Root")
            return s->model->nodes[i]->name;
    return "";
}

// Pops or redoes and returns the label, freeing the scene.
std::string take(SD_Scene* s)
{
    std::string l = s ? label_of(s) : "null";
    SD_scene_free(s);
    return l;
}

class SceneHistoryTest : public NodeTest {
protected:
    void TearDown() override { SD_scenehist_free(hist); }
    void push(const std::string& label)
    {
        SD_Scene* s = state(label);
        EXPECT_EQ(SD_scenehist_push(hist, s), 1);
        SD_scene_free(s);
    }
    std::string undo_from(const std::string& current)
    {
        SD_Scene* s = state(current);
        std::string l = take(SD_scenehist_pop(hist, s));
        SD_scene_free(s);
        return l;
    }
    SD_SceneHistory* hist = SD_scenehist_new(SD_KEY_HISTORY_CELLS);
};

TEST_F(SceneHistoryTest, SixPushesKeepTheLastFiveAndUndoWalksThemBack)
{
    for (int i = 1; i <= 6; ++i)
        push("S" + std::to_string(i));
    EXPECT_EQ(SD_scenehist_undo_count(hist), 5);
    EXPECT_EQ(SD_scenehist_redo_count(hist), 0);
    std::vector<std::string> got;
    got.push_back(undo_from("S7"));
    for (int i = 6; i >= 2; --i)
        got.push_back(undo_from("S" + std::to_string(i)));
    EXPECT_EQ(got, (std::vector<std::string>{"S6", "S5", "S4", "S3", "S2", "null"}));
    EXPECT_EQ(SD_scenehist_redo_count(hist), 5);
    // Redo walks forward again up to the scene replaced by the first undo.
    std::vector<std::string> redone;
    for (int i = 0; i < 6; ++i)
        redone.push_back(take(SD_scenehist_redo(hist)));
    EXPECT_EQ(redone, (std::vector<std::string>{"S3", "S4", "S5", "S6", "S7", "null"}));
}

TEST_F(SceneHistoryTest, RedoAfterUndoAndAPushDiscardingIt)
{
    push("S1");
    push("S2");
    EXPECT_EQ(undo_from("S3"), "S2");
    EXPECT_EQ(take(SD_scenehist_redo(hist)), "S3");
    EXPECT_EQ(take(SD_scenehist_redo(hist)), "null");

    EXPECT_EQ(undo_from("S3"), "S2");
    push("S2b");
    EXPECT_EQ(SD_scenehist_redo_count(hist), 0);
    EXPECT_EQ(take(SD_scenehist_redo(hist)), "null");
    EXPECT_EQ(undo_from("S4"), "S2b");
}

TEST_F(SceneHistoryTest, ClearingAndCopyingAndNullArguments)
{
    push("S1");
    push("S2");
    SD_SceneHistory* copy = SD_scenehist_copy(hist);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->cursor, 2);
    EXPECT_EQ(copy->top, 2);
    EXPECT_NE(copy->cells[0], hist->cells[0]);

    SD_scenehist_clear(hist);
    EXPECT_EQ(SD_scenehist_undo_count(hist), 0);
    EXPECT_EQ(SD_scenehist_redo_count(hist), 0);
    EXPECT_EQ(undo_from("S3"), "null");

    SD_Scene* s = state("X");
    EXPECT_EQ(take(SD_scenehist_pop(copy, s)), "S2");
    SD_scenehist_free(copy);

    EXPECT_EQ(SD_scenehist_push(nullptr, s), 0);
    EXPECT_EQ(SD_scenehist_push(hist, nullptr), 0);
    EXPECT_EQ(SD_scenehist_pop(nullptr, s), nullptr);
    EXPECT_EQ(SD_scenehist_redo(nullptr), nullptr);
    EXPECT_EQ(SD_scenehist_undo_count(nullptr), 0);
    EXPECT_EQ(SD_scenehist_redo_count(nullptr), 0);
    EXPECT_EQ(SD_scenehist_new(1), nullptr);
    SD_scene_free(s);
}

TEST_F(SceneHistoryTest, PopTakingKeepsTheGivenSceneItselfForRedo)
{
    push("S1");
    SD_Scene* current = state("S2");
    SD_Scene* previous = SD_scenehist_pop_taking(hist, current);
    EXPECT_EQ(hist->cells[1], current); // no copy: the history owns it now
    EXPECT_EQ(take(previous), "S1");
    EXPECT_EQ(take(SD_scenehist_redo(hist)), "S2");

    // Nothing to undo: the scene stays the caller's.
    SD_scenehist_clear(hist);
    SD_Scene* kept = state("S3");
    EXPECT_EQ(SD_scenehist_pop_taking(hist, kept), nullptr);
    EXPECT_EQ(take(kept), "S3");
    EXPECT_EQ(SD_scenehist_pop_taking(nullptr, nullptr), nullptr);
}

// Renames the label node of every key's scene to label.
void relabel(SD_KeySequence* seq, const std::string& label)
{
    for (int k = 0; k < SD_keyseq_key_count(seq); ++k) {
        SD_Key* key = SD_keyseq_key_at(seq, k);
        SD_scene_rename_node(key->scene, label_of(key->scene).c_str(), (label + "_" + std::to_string(k)).c_str());
    }
}

using SequenceHistoryTest = NodeTest;

TEST_F(SequenceHistoryTest, CountsFollowTheFirstKeyAndShorterHistoriesKeepTheirScene)
{
    Seq seq(make_seq({0, 1}, {"L"}));
    relabel(seq.get(), "A");
    ASSERT_EQ(SD_keyseq_push_history(seq.get()), 1);
    relabel(seq.get(), "B");
    // A key added now has only its creation state.
    SD_Key* late = make_key(0.5f, {"late"});
    SD_keyseq_add_key(seq.get(), late);
    EXPECT_EQ(SD_keyseq_undo_count(seq.get()), 2);

    EXPECT_EQ(SD_keyseq_undo(seq.get()), 1); // every key back one step
    EXPECT_EQ(label_of(SD_keyseq_key_at(seq.get(), 0)->scene), "A_0");
    EXPECT_EQ(label_of(late->scene), "late");
    EXPECT_EQ(SD_keyseq_undo(seq.get()), 1); // the late key has nothing left
    EXPECT_EQ(label_of(SD_keyseq_key_at(seq.get(), 0)->scene), "L");
    EXPECT_EQ(label_of(late->scene), "late");
    EXPECT_EQ(SD_keyseq_undo_count(seq.get()), 0);
    EXPECT_EQ(SD_keyseq_redo_count(seq.get()), 2);

    EXPECT_EQ(SD_keyseq_redo(seq.get()), 1);
    EXPECT_EQ(label_of(SD_keyseq_key_at(seq.get(), 0)->scene), "A_0");
    SD_keyseq_clear_history(seq.get());
    EXPECT_EQ(SD_keyseq_undo_count(seq.get()), 0);
    EXPECT_EQ(SD_keyseq_redo_count(seq.get()), 0);
    EXPECT_EQ(SD_keyseq_undo(seq.get()), 1);
    EXPECT_EQ(label_of(SD_keyseq_key_at(seq.get(), 0)->scene), "A_0");

    Seq empty(SD_keyseq_new());
    EXPECT_EQ(SD_keyseq_undo_count(empty.get()), 0);
    EXPECT_EQ(SD_keyseq_undo(nullptr), 0);
}

// The reference: at most five states to undo, a stack of redo states that
// every push empties; redo puts the current state back onto the undo side.
struct Reference {
    std::deque<std::string> undo;
    std::vector<std::string> redo;
    std::string current;

    void push()
    {
        undo.push_back(current);
        if (undo.size() > 5)
            undo.pop_front();
        redo.clear();
    }
    void step_back()
    {
        if (undo.empty())
            return;
        redo.push_back(current);
        current = undo.back();
        undo.pop_back();
    }
    void step_forward()
    {
        if (redo.empty())
            return;
        undo.push_back(current);
        current = redo.back();
        redo.pop_back();
    }
};

TEST_F(SequenceHistoryTest, RandomPushUndoRedoFollowsAReferenceOfTwoStacks)
{
    std::mt19937 rng(2112);
    for (int run = 0; run < 20; ++run) {
        Seq seq(make_seq({0, 0.5f, 1}, {"S0"}));
        relabel(seq.get(), "S0");
        SD_keyseq_clear_history(seq.get());
        Reference ref;
        ref.current = "S0";
        int next = 1;
        for (int step = 0; step < 60; ++step) {
            switch (rng() % 5) {
            case 0: // an edit: remember, then change every key
                ASSERT_EQ(SD_keyseq_push_history(seq.get()), 1);
                ref.push();
                ref.current = "S" + std::to_string(next++);
                relabel(seq.get(), ref.current);
                break;
            case 3: { // an edit whose step is made once it is done
                SD_PendingStep* pending = SD_keyseq_begin_step(seq.get());
                ASSERT_NE(pending, nullptr);
                ref.push();
                ref.current = "S" + std::to_string(next++);
                relabel(seq.get(), ref.current);
                ASSERT_EQ(SD_keyseq_end_step(seq.get(), pending), 1);
                break;
            }
            case 4: // an edit that failed: its step is dropped, redo kept
                SD_pendingstep_free(SD_keyseq_begin_step(seq.get()));
                break;
            case 1:
                ASSERT_EQ(SD_keyseq_undo(seq.get()), 1);
                ref.step_back();
                break;
            default:
                ASSERT_EQ(SD_keyseq_redo(seq.get()), 1);
                ref.step_forward();
                break;
            }
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(label_of(SD_keyseq_key_at(seq.get(), k)->scene), ref.current + "_" + std::to_string(k))
                    << "run " << run << " step " << step;
            ASSERT_EQ(SD_keyseq_undo_count(seq.get()), int(ref.undo.size()));
            ASSERT_EQ(SD_keyseq_redo_count(seq.get()), int(ref.redo.size()));
        }
    }
}

} // namespace

// Structural edits over every key of a sequence: duplicates and their
// names, creation and removal, links, subtree copies, carrying a parameter
// or a node to chosen keys, merging sequences, and random runs of edits
// after which every key still holds the same node names.
#include "model/keyseq_edit.h"

#include "devices/keyseq_rules.h"
#include "model/camera_record.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/scene_history.h"
#include "runtime/point_list.h"
#include "tests/devices/key_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using sylvo_test::make_key;
using sylvo_test::make_seq;
using sylvo_test::node_in;
using sylvo_test::names_of;
using sylvo_test::NodeTest;
using sylvo_test::sorted_names;
using Seq = std::unique_ptr<SD_KeySequence, sylvo_test::SeqDeleter>;
using Key = std::unique_ptr<SD_Key, sylvo_test::KeyDeleter>;
using Names = std::vector<std::string>;

// Every key holds the names of the first key.
void expect_same_names(const SD_KeySequence* seq)
{
    // Names are sorted before comparing, so scenes listing the same nodes in another order still
    // match.
    const Names first = sorted_names(SD_keyseq_key_at(seq, 0));
    for (int k = 1; k < SD_keyseq_key_count(seq); ++k)
        EXPECT_EQ(sorted_names(SD_keyseq_key_at(seq, k)), first) << "key " << k;
}

using KeySeqEditTest = NodeTest;

// One duplication case: node specs passed to make_seq as they stand (some with a type prefix), the
// node to duplicate, and the name its copies should get.
struct DuplicateCase {
    Names existing;
    const char* duplicated;
    const char* expected; // null: refused
};

class DuplicateNameTest : public NodeTest, public testing::WithParamInterface<DuplicateCase> {};

TEST_P(DuplicateNameTest, CopiesGetTheSameFreeNameInEveryKey)
{
    const DuplicateCase& c = GetParam();
    Seq seq(make_seq({0, 0.5f, 1}, c.existing));
    testing::internal::CaptureStdout();
    const char* given = SD_keyseq_duplicate_struct(seq.get(), c.duplicated);
    const std::string out = testing::internal::GetCapturedStdout();
    if (!c.expected) {
        EXPECT_EQ(given, nullptr);
        // A copy that cannot be named is reported in every key; a missing
        // node silently.
        const std::string line = std::string("can't create ") + c.duplicated + "\n";
        const bool exists = std::count(c.existing.begin(), c.existing.end(), c.duplicated) > 0;
        EXPECT_EQ(out, exists ? line + line + line : "");
        return;
    }
    // The returned name must exist in all three keys, and the keys must still hold equal name
    // sets.
    ASSERT_NE(given, nullptr);
    EXPECT_STREQ(given, c.expected);
    for (int k = 0; k < 3; ++k)
        EXPECT_NE(node_in(seq.get(), k, c.expected), nullptr) << k;
    expect_same_names(seq.get());
}

// Horn gives Horn_copy, or Horn_copy1 once Horn_copy is taken. Duplicating Horn_copy also gives
// Horn_copy1, and Horn_copy1 gives Horn_copy2, yet Horn_copy12 gives Horn_copy12_copy. The
// 25-letter name gets no copy.
INSTANTIATE_TEST_SUITE_P(
    Keys, DuplicateNameTest,
    testing::Values(DuplicateCase{{"Horn:Horn"}, "Horn", "Horn_copy"},
                    DuplicateCase{{"Horn:Horn", "Horn:Horn_copy"}, "Horn", "Horn_copy1"},
                    DuplicateCase{{"Horn:Horn", "Horn:Horn_copy"}, "Horn_copy", "Horn_copy1"},
                    DuplicateCase{{"Horn:Horn", "Horn:Horn_copy", "Horn:Horn_copy1"}, "Horn_copy1", "Horn_copy2"},
                    DuplicateCase{{"Horn_copy12"}, "Horn_copy12", "Horn_copy12_copy"},
                    DuplicateCase{{"ABCDEFGHIJKLMNOPQRSTUVWXY"}, "ABCDEFGHIJKLMNOPQRSTUVWXY", nullptr},
                    DuplicateCase{{"A"}, "Missing", nullptr}));

TEST_F(KeySeqEditTest, DuplicatingTwiceNamesTheCopiesInTurn)
{
    Seq seq(make_seq({0, 1}, {"Horn:Horn"}));
    node_in(seq.get(), 0, "Horn")->hide = 1;
    // The second duplicate of Horn finds Horn_copy taken and becomes Horn_copy1. Each key's copy
    // takes its settings from that key's own Horn, so hide differs between keys 0 and 1.
    EXPECT_STREQ(SD_keyseq_duplicate_struct(seq.get(), "Horn"), "Horn_copy");
    EXPECT_STREQ(SD_keyseq_duplicate_struct(seq.get(), "Horn"), "Horn_copy1");
    EXPECT_EQ(node_in(seq.get(), 0, "Horn_copy1")->hide, 1);
    EXPECT_EQ(node_in(seq.get(), 1, "Horn_copy1")->hide, 0);
    EXPECT_EQ(node_in(seq.get(), 1, "Horn_copy1")->type_code, SD_TYPE_HORN);
}

// Creation and removal go through every key and return 0 when any key disagrees, without undoing
// the keys where they worked.
TEST_F(KeySeqEditTest, CreatingAndRemovingReportKeysThatDisagree)
{
    Seq seq(make_seq({0, 0.5f, 1}));
    SD_scene_create_node(SD_keyseq_key_at(seq.get(), 1)->scene, "Simple", "N");
    // Key 1 already has a Simple N and keeps it, while keys 0 and 2 get the new Horn N, so the
    // call reports 0.
    EXPECT_EQ(SD_keyseq_create_struct(seq.get(), "Horn", "N"), 0);
    EXPECT_EQ(node_in(seq.get(), 0, "N")->type_code, SD_TYPE_HORN);
    EXPECT_EQ(node_in(seq.get(), 1, "N")->type_code, SD_TYPE_SIMPLE);
    EXPECT_EQ(node_in(seq.get(), 2, "N")->type_code, SD_TYPE_HORN);
    EXPECT_EQ(SD_keyseq_create_struct(seq.get(), "Leaf", "L"), 1);
    EXPECT_TRUE(SD_keyseq_has_struct(seq.get(), "L"));

    SD_scene_remove_node(SD_keyseq_key_at(seq.get(), 2)->scene, "L");
    // Key 2 already lacks L: removal reports 0 yet still removes L from the keys that had it.
    EXPECT_EQ(SD_keyseq_remove_struct(seq.get(), "L"), 0);
    EXPECT_FALSE(SD_keyseq_has_struct(seq.get(), "L"));
    EXPECT_EQ(SD_keyseq_remove_struct(seq.get(), "N"), 1);
    expect_same_names(seq.get());
    EXPECT_EQ(SD_keyseq_create_struct(nullptr, "Simple", "X"), 0);
}

TEST_F(KeySeqEditTest, LinksAndRenamesRunInEveryKey)
{
    Seq seq(make_seq({0, 1}, {"A", "B"}));
    // A second identical link reports 0 because the link already exists.
    EXPECT_EQ(SD_keyseq_link(seq.get(), "A", "B", SD_LINK_CHILDREN), 1);
    EXPECT_EQ(SD_keyseq_link(seq.get(), "A", "B", SD_LINK_CHILDREN), 0);
    EXPECT_EQ(SD_keyseq_set_link_flag(seq.get(), "A", "B", SD_LINK_CHILDREN, 0), 1);
    EXPECT_EQ(SD_node_child_flag(node_in(seq.get(), 1, "A"), "B"), 0);
    // Renaming B updates the child lists that refer to it in every key, so A's child becomes C.
    EXPECT_EQ(SD_keyseq_rename_struct(seq.get(), "B", "C"), 1);
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(names_of(node_in(seq.get(), k, "A")->children), Names{"C"});
    SD_keyseq_unlink(seq.get(), "A", "C", SD_LINK_CHILDREN);
    EXPECT_EQ(SD_node_child_count(node_in(seq.get(), 1, "A")), 0);
    EXPECT_EQ(SD_keyseq_link(seq.get(), "Missing", "C", SD_LINK_CHILDREN), 0);

    SD_keyseq_link(seq.get(), "Root", "A", SD_LINK_CHILDREN);
    // remove_name_refs drops A from Root's children in every key while A itself stays, so
    // delete_subtree can remove it next.
    EXPECT_EQ(SD_keyseq_remove_name_refs(seq.get(), "A"), 1);
    EXPECT_EQ(SD_node_child_count(node_in(seq.get(), 1, "Root")), 0);
    EXPECT_EQ(SD_keyseq_delete_subtree(seq.get(), "A"), 1);
    EXPECT_FALSE(SD_keyseq_has_struct(seq.get(), "A"));
    expect_same_names(seq.get());
}

TEST_F(KeySeqEditTest, SubtreeCopiesLinkTheirCopiesAndInstancesKeptByNameClash)
{
    Seq seq(make_seq({0, 1}, {"A", "B", "Instance:Ivy"}));
    SD_keyseq_link(seq.get(), "Root", "A", SD_LINK_CHILDREN);
    SD_keyseq_link(seq.get(), "A", "B", SD_LINK_CHILDREN);
    SD_keyseq_link(seq.get(), "B", "Ivy", SD_LINK_CHILDREN);
    // copy_subtree copies A and its descendants as a linked set of _copy nodes without attaching
    // the new root under A's parent. With the third argument 0 no Ivy_copy appears; with 1 below,
    // it does.
    EXPECT_EQ(SD_keyseq_copy_subtree(seq.get(), "A", 0), 1);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(names_of(node_in(seq.get(), k, "A_copy")->children), Names{"B_copy"});
        // The Instance kept its name: its copy clashed and was dropped.
        EXPECT_EQ(names_of(node_in(seq.get(), k, "B_copy")->children), Names{"Ivy"});
        EXPECT_EQ(node_in(seq.get(), k, "Ivy_copy"), nullptr);
        EXPECT_EQ(names_of(node_in(seq.get(), k, "Root")->children), Names{"A"});
    }
    EXPECT_EQ(SD_keyseq_copy_subtree(seq.get(), "B", 1), 1);
    EXPECT_NE(node_in(seq.get(), 1, "Ivy_copy"), nullptr);
    expect_same_names(seq.get());
}

TEST_F(KeySeqEditTest, CopyingASubtreeNoKeyHoldsFails)
{
    Seq seq(make_seq({0, 1}, {"A"}));
    // A subtree root found in no key reports 0 and creates no copy.
    EXPECT_EQ(SD_keyseq_copy_subtree(seq.get(), "Ghost", 0), 0);
    EXPECT_EQ(node_in(seq.get(), 0, "Ghost_copy"), nullptr);
    expect_same_names(seq.get());
}

// A copy that fails in one key is made in none, and said.
TEST_F(KeySeqEditTest, CopyingASubtreeOneKeyLacksChangesNoKey)
{
    Seq seq(SD_keyseq_new());
    // Keys are added one by one so key 2 can lack A from the start.
    SD_keyseq_add_key(seq.get(), make_key(0, {"A", "B"}));
    SD_keyseq_add_key(seq.get(), make_key(0.5f, {"A", "B"}));
    SD_keyseq_add_key(seq.get(), make_key(1, {"B"}));
    SD_keyseq_link(seq.get(), "A", "B", SD_LINK_CHILDREN);
    // Each key's names are recorded first to show that keys 0 and 1, which could have taken the
    // copy, are unchanged too.
    std::vector<Names> before;
    for (int k = 0; k < 3; ++k)
        before.push_back(sorted_names(SD_keyseq_key_at(seq.get(), k)));
    // The refusal is reported on stderr, not stdout.
    testing::internal::CaptureStderr();
    EXPECT_EQ(SD_keyseq_copy_subtree(seq.get(), "A", 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "'A': its subtree cannot be copied in every key, not copied !!!\n");
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(sorted_names(SD_keyseq_key_at(seq.get(), k)), before[k]) << "key " << k;
    EXPECT_EQ(names_of(node_in(seq.get(), 0, "A")->children), Names{"B"});
}

struct PropagateCase {
    const char* what;
    int home;       // key holding the edited node
    int from;       // the key handed over; -1: a key of no sequence
    int mode;
    std::vector<int> changed;
};

class PropagateModeTest : public NodeTest, public testing::WithParamInterface<PropagateCase> {};

TEST_P(PropagateModeTest, ChangesTheChosenKeysOnly)
{
    const PropagateCase& c = GetParam();
    Seq seq(make_seq({0, 0.3f, 0.6f, 1}, {"A"}));
    Key stranger(make_key(0.5f, {}));
    SD_Struct* node = node_in(seq.get(), c.home, "A");
    // 7 marks the carried value; keys left out must keep a different one.
    node->recursion[0].value = 7;
    SD_Key* from = c.from < 0 ? stranger.get() : SD_keyseq_key_at(seq.get(), c.from);
    // The fourth argument 1 picks the recursion parameter's kind. The call reports 1 in every
    // case, even when no key is reached.
    EXPECT_EQ(SD_keyseq_propagate_param(seq.get(), node, &node->recursion[0], 1, from, c.mode), 1);
    for (int k = 0; k < 4; ++k) {
        const bool expect = k == c.home || std::count(c.changed.begin(), c.changed.end(), k) > 0;
        EXPECT_EQ(node_in(seq.get(), k, "A")->recursion[0].value == 7, expect) << c.what << ": key " << k;
    }
}

// Mode 0 reaches the handed key and each later key: from key 0, with A edited in key 1, keys 0, 2
// and 3 change. Mode 1 reaches the earlier keys and mode 2 only the handed key. With a stranger,
// mode 1 reaches every other key and mode 0 none.
INSTANTIATE_TEST_SUITE_P(
    Keys, PropagateModeTest,
    testing::Values(PropagateCase{"mode 1 from the third key", 2, 2, 1, {0, 1}},
                    PropagateCase{"mode 0 from the third key", 2, 2, 0, {3}},
                    PropagateCase{"mode 0 from the first key", 1, 0, 0, {0, 2, 3}},
                    PropagateCase{"mode 2 alone", 0, 1, 2, {1}},
                    PropagateCase{"mode 1 from a stranger", 0, -1, 1, {1, 2, 3}},
                    PropagateCase{"mode 0 from a stranger", 0, -1, 0, {}}),
    [](const testing::TestParamInfo<PropagateCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(KeySeqEditTest, PropagatedTransformValuesRecomputeTheTransform)
{
    Seq seq(make_seq({0, 1}, {"A"}));
    SD_Struct* node = node_in(seq.get(), 0, "A");
    node->transform[0].translate.x.value = 2.5f;
    // Kind 2 carries a transform component.
    EXPECT_EQ(SD_keyseq_propagate_param(seq.get(), node, &node->transform[0].translate.x, 2,
                                        SD_keyseq_key_at(seq.get(), 0), 0),
              1);
    const SD_Transform& t = node_in(seq.get(), 1, "A")->transform[0];
    EXPECT_EQ(t.translate.x.value, 2.5f);
    // Element 12 holds the x translation, so this shows the receiving key rebuilt its matrix from
    // the new component.
    EXPECT_FLOAT_EQ(t.matrix[12], 2.5f);
}

TEST_F(KeySeqEditTest, ProfileCountsResizeTheRecordsOfTheEditedKind)
{
    Seq seq(make_seq({0, 0.5f, 1}, {"Leaf:L", "Leaf_Heart:H", "Horn:M"}));
    // One key's namesake of M is no Horn: it is left alone.
    SD_Scene* odd = SD_keyseq_key_at(seq.get(), 2)->scene;
    SD_scene_remove_node(odd, "M");
    SD_scene_create_node(odd, "Simple", "M");

    SD_Struct* leaf = node_in(seq.get(), 0, "L");
    auto* record = static_cast<SD_Leaf*>(leaf->type_record);
    record->shape_knot_count[0].value = 9;
    // The edited leaf's own points are resized to the new count before the count is carried over.
    SD_leaf_resize_points(record);
    EXPECT_EQ(SD_keyseq_propagate_param(seq.get(), leaf, &record->shape_knot_count[0], 16,
                                        SD_keyseq_key_at(seq.get(), 0), 0),
              1);
    for (int k = 1; k < 3; ++k) {
        auto* r = static_cast<SD_Leaf*>(node_in(seq.get(), k, "L")->type_record);
        EXPECT_EQ(r->shape_knot_count[0].value, 9);
        // Receiving keys get both the count 9 and a point list of 9 entries.
        EXPECT_EQ(r->shape_knots.points->count, 9) << k;
    }

    // Kinds 16 and 17 know no Leaf_Heart record; 12 needs Horns on both sides.
    SD_Struct* heart = node_in(seq.get(), 0, "H");
    heart->recursion[0].value = 5;
    // Kind 16 on a Leaf_Heart's recursion value still reports 1 but leaves key 1 unchanged.
    EXPECT_EQ(SD_keyseq_propagate_param(seq.get(), heart, &heart->recursion[0], 16, SD_keyseq_key_at(seq.get(), 0), 0),
              1);
    EXPECT_NE(node_in(seq.get(), 1, "H")->recursion[0].value, 5);
    SD_Struct* horn = node_in(seq.get(), 0, "M");
    auto* horn_record = static_cast<SD_Horn*>(horn->type_record);
    horn_record->knot_count[0].value = 6;
    // Kind 13 with the Horn knot count reaches key 1's Horn, while key 2's Simple M keeps its
    // type.
    EXPECT_EQ(SD_keyseq_propagate_param(seq.get(), horn, &horn_record->knot_count[0], 13,
                                        SD_keyseq_key_at(seq.get(), 0), 0),
              1);
    EXPECT_EQ(static_cast<SD_Horn*>(node_in(seq.get(), 1, "M")->type_record)->knot_count[0].value, 6);
    EXPECT_EQ(node_in(seq.get(), 2, "M")->type_code, SD_TYPE_SIMPLE);

    // Kinds 0 and 18 are refused, and so is a null sequence below.
    for (int kind : {0, 18})
        EXPECT_EQ(SD_keyseq_propagate_param(seq.get(), leaf, &record->shape_knot_count[0], kind,
                                            SD_keyseq_key_at(seq.get(), 0), 0),
                  0)
            << kind;
    EXPECT_EQ(SD_keyseq_propagate_param(nullptr, leaf, &record->shape_knot_count[0], 1, nullptr, 0), 0);
}

TEST_F(KeySeqEditTest, NodesAndSubtreesCarriedToChosenKeys)
{
    Seq seq(make_seq({0, 0.5f, 1}, {"A", "B"}));
    SD_keyseq_link(seq.get(), "A", "B", SD_LINK_CHILDREN);
    SD_Struct* a = node_in(seq.get(), 1, "A");
    SD_Struct* b = node_in(seq.get(), 1, "B");
    a->hide = 1;
    b->hide = 1;
    // Mode 0 from key 1 carries A's hide flag to key 2 only and leaves key 0 alone; the call
    // returns 2 here.
    EXPECT_EQ(SD_keyseq_copy_struct_to_keys(seq.get(), a, SD_keyseq_key_at(seq.get(), 1), 0), 2);
    EXPECT_EQ(node_in(seq.get(), 2, "A")->hide, 1);
    EXPECT_EQ(node_in(seq.get(), 0, "A")->hide, 0);
    EXPECT_EQ(names_of(node_in(seq.get(), 2, "A")->children), Names{"B"});

    // Mode 1 from key 1 carries A and its descendant B to key 0. The receiving B keeps no
    // SD_MARK_SUBTREE mark.
    EXPECT_EQ(SD_keyseq_copy_subtree_to_keys(seq.get(), a, SD_keyseq_key_at(seq.get(), 1), 1), 1);
    EXPECT_EQ(node_in(seq.get(), 0, "A")->hide, 1);
    EXPECT_EQ(node_in(seq.get(), 0, "B")->hide, 1);
    EXPECT_EQ(node_in(seq.get(), 0, "B")->marks & SD_MARK_SUBTREE, 0);
    expect_same_names(seq.get());

    SD_scene_remove_node(SD_keyseq_key_at(seq.get(), 2)->scene, "B");
    // With B gone from key 2, the subtree cannot be carried from key 0 onward and the call reports
    // 0.
    EXPECT_EQ(SD_keyseq_copy_subtree_to_keys(seq.get(), a, SD_keyseq_key_at(seq.get(), 0), 0), 0);
}

TEST_F(KeySeqEditTest, MergingASequenceGivesEachKeyTheOtherModelAtItsTime)
{
    Seq seq(make_seq({0, 0.5f, 1}, {"A"}));
    Seq other(make_seq({0, 1}, {"M"}));
    node_in(other.get(), 0, "M")->photo[0].value = 0.0f;
    node_in(other.get(), 1, "M")->photo[0].value = 1.0f;
    // Interpolation writes into the sequence it runs on (key_count, for one), so a copy is probed
    // and other stays untouched for the merge.
    Seq probe(SD_keyseq_copy(other.get()));
    Key middle(SD_keyseq_interpol_frame(probe.get(), 0.5f));

    // Each key of seq gets other's model interpolated at that key's time: 0 at time 0, the probed
    // midpoint at 0.5, and 1 at time 1.
    EXPECT_EQ(SD_keyseq_merge_sequence(seq.get(), other.get()), 1);
    EXPECT_EQ(node_in(seq.get(), 0, "M")->photo[0].value, 0.0f);
    EXPECT_EQ(node_in(seq.get(), 1, "M")->photo[0].value,
              SD_scene_find_node(middle->scene, "M")->photo[0].value);
    EXPECT_GT(node_in(seq.get(), 1, "M")->photo[0].value, 0.0f);
    EXPECT_EQ(node_in(seq.get(), 2, "M")->photo[0].value, 1.0f);
    EXPECT_NE(node_in(seq.get(), 1, "Root"), nullptr);
    expect_same_names(seq.get());
}

TEST_F(KeySeqEditTest, PassesThatIncludeTheWorkingKey)
{
    Seq seq(make_seq({0, 1}, {"A", "HyperPatch:P"}));
    ASSERT_EQ(SD_keyseq_prepare(seq.get(), 10), 1);
    // The brush constant lands on the Root camera record of every key and of the working key.
    SD_keyseq_set_brush_constant(seq.get(), 3);
    for (SD_Key* key : {SD_keyseq_key_at(seq.get(), 0), SD_keyseq_key_at(seq.get(), 1), seq->work})
        EXPECT_EQ(static_cast<SD_Camera*>(SD_scene_find_node(key->scene, "Root")->type_record)->brush_constant, 3);

    SD_keyseq_set_env_select(seq.get(), "env");
    EXPECT_STREQ(SD_keyseq_key_at(seq.get(), 1)->scene->model->shade_env_select, "env");
    // A 30-character selector is refused, leaving "env". A null one clears it to empty.
    SD_keyseq_set_env_select(seq.get(), std::string(30, 'e').c_str());
    EXPECT_STREQ(SD_keyseq_key_at(seq.get(), 1)->scene->model->shade_env_select, "env");
    SD_keyseq_set_env_select(seq.get(), nullptr);
    EXPECT_STREQ(SD_keyseq_key_at(seq.get(), 1)->scene->model->shade_env_select, "");

    EXPECT_EQ(SD_keyseq_hpatch_reset(seq.get(), node_in(seq.get(), 0, "P")), 1);
    // Only a HyperPatch has a lattice; A's record is something else.
    EXPECT_EQ(SD_keyseq_hpatch_reset(seq.get(), node_in(seq.get(), 0, "A")), 0);
    // The horn mode change also returns 0 for A, which is no Horn.
    EXPECT_EQ(SD_keyseq_horn_set_mode(seq.get(), node_in(seq.get(), 0, "A"), 1), 0);

    // These passes run over every key and must leave all name sets equal. Binding materials is
    // tried both with a model and with none.
    SD_keyseq_compile_rules(seq.get());
    SD_keyseq_reset_scripts(seq.get());
    SD_keyseq_reload_files(seq.get());
    SD_keyseq_rebind_devices(seq.get());
    SD_keyseq_realign_cameras(seq.get());
    SD_keyseq_bind_materials(seq.get(), SD_keyseq_key_at(seq.get(), 0)->scene->model);
    SD_keyseq_bind_materials(seq.get(), nullptr);
    expect_same_names(seq.get());
}

TEST_F(KeySeqEditTest, SceneForEveryKeyAndMergedScenes)
{
    Seq seq(make_seq({0, 1}, {"A"}));
    SD_Scene* extra = SD_scene_new();
    SD_scene_create_node(extra, "Simple", "E");
    // merge_scene adds E to every key while A stays.
    EXPECT_EQ(SD_keyseq_merge_scene(seq.get(), extra), 1);
    EXPECT_NE(node_in(seq.get(), 1, "E"), nullptr);
    EXPECT_EQ(SD_keyseq_set_scene_all(seq.get(), extra), 1); // frees extra
    // Every key's scene is replaced: A is gone, and E is still present after extra was freed, so
    // the keys hold their own copies.
    EXPECT_EQ(node_in(seq.get(), 0, "A"), nullptr);
    EXPECT_NE(node_in(seq.get(), 1, "E"), nullptr);
    EXPECT_EQ(SD_keyseq_undo_count(seq.get()), 2);
}

// Random runs of edits: whatever reports success leaves equal names.
TEST_F(KeySeqEditTest, RandomEditsKeepEveryKeysNodeNamesEqual)
{
    // A fixed seed makes every run repeat the same edits, so a failing step can be reproduced.
    std::mt19937 rng(125);
    const char* kinds[] = {"Simple", "Horn", "Tree", "Leaf", "Instance", "Revo"};
    // Counts per edit kind, so the final check shows each kind succeeded at least once across 8
    // runs of 40 steps.
    int succeeded[8] = {};
    for (int run = 0; run < 8; ++run) {
        Seq seq(make_seq({0, 0.4f, 1}, {"A", "B"}));
        int fresh = 0;
        for (int step = 0; step < 40; ++step) {
            // Operands come from key 0's names, which may include Root; rename and delete skip
            // Root.
            const Names names = sorted_names(SD_keyseq_key_at(seq.get(), 0));
            const std::string pick = names[rng() % names.size()];
            const std::string other = names[rng() % names.size()];
            bool ok = false;
            const int op = int(rng() % 8);
            switch (op) {
            case 0:
                // fresh numbers every new name, so N, R, M and S names never collide with earlier
                // ones.
                ok = SD_keyseq_create_struct(seq.get(), kinds[rng() % 6], ("N" + std::to_string(fresh++)).c_str());
                break;
            case 1:
                ok = SD_keyseq_duplicate_struct(seq.get(), pick.c_str()) != nullptr;
                break;
            case 2:
                if (pick != "Root")
                    ok = SD_keyseq_rename_struct(seq.get(), pick.c_str(), ("R" + std::to_string(fresh++)).c_str());
                break;
            case 3:
                ok = SD_keyseq_link(seq.get(), pick.c_str(), other.c_str(), SD_LINK_CHILDREN);
                break;
            case 4:
                ok = SD_keyseq_copy_subtree(seq.get(), pick.c_str(), int(rng() % 2));
                break;
            case 5:
                if (pick != "Root")
                    ok = SD_keyseq_delete_subtree(seq.get(), pick.c_str());
                break;
            case 6: {
                // The merged sequence holds one new node and one name the target already has (A in
                // place of Root), so the merge must handle a clash.
                Seq piece(make_seq({0, 1}, {"M" + std::to_string(fresh++), pick == "Root" ? "A" : pick}));
                ok = SD_keyseq_merge_sequence(seq.get(), piece.get());
                break;
            }
            default: {
                // The scene holds an existing name and a new one. The test frees it after merging,
                // whereas set_scene_all above frees its argument itself.
                SD_Scene* s = SD_scene_new();
                SD_scene_create_node(s, "Simple", other.c_str());
                SD_scene_create_node(s, "Simple", ("S" + std::to_string(fresh++)).c_str());
                ok = SD_keyseq_merge_scene(seq.get(), s);
                SD_scene_free(s);
                break;
            }
            }
            if (ok) {
                expect_same_names(seq.get());
                ++succeeded[op];
            }
            // The test stops at the first failing step, so one broken edit doesn't bury the output
            // under the failures it causes.
            if (HasFailure())
                return;
        }
    }
    for (int op = 0; op < 8; ++op)
        EXPECT_GT(succeeded[op], 0) << "edit " << op << " never succeeded";
}

} // namespace

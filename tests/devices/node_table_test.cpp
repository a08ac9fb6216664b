// The model table and scene: slots and holes, lookups, parents and
// subtrees (also on cyclic links), renames that carry the links, unique
// names, merges and extraction.
#include "model/node_table.h"

#include "devices/filter.h"
#include "devices/name_cell.h"
#include "model/horn_record.h"
#include "model/material.h"
#include "model/primitive.h"
#include "runtime/memory.h"
#include "tests/devices/node_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using sylvo_test::add_node;
using sylvo_test::names_of;
using sylvo_test::node_names;
using sylvo_test::NodeTest;
using Names = std::vector<std::string>;

// Fixture that builds a fresh scene for each test on top of NodeTest's setup and frees it
// afterwards. table() is the scene's model, and find() looks a name up through the table.
class SceneTest : public NodeTest {
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        scene = SD_scene_new();
        // A fatal failure here keeps the test body from running, so no test touches a null scene.
        ASSERT_NE(scene, nullptr);
    }
    void TearDown() override { SD_scene_free(scene); }
    SD_StructTable* table() const { return scene->model; }
    SD_Struct* find(const char* name) const { return SD_nodes_find(table(), name); }
    SD_Scene* scene = nullptr;
};

// These are the values a freshly made table and scene start with, checked one field each.
TEST_F(SceneTest, DefaultsOfTableAndScene)
{
    EXPECT_FLOAT_EQ(table()->mutation_speed, 1);
    EXPECT_FLOAT_EQ(table()->transition_time, 4);
    EXPECT_NE(table()->sub_trigger, nullptr);
    EXPECT_FLOAT_EQ(scene->param[2].value, 2.2f);
    EXPECT_FLOAT_EQ(scene->gravity[2].min, -10);
    EXPECT_FLOAT_EQ(scene->daempfung.value, 0.995f);
    EXPECT_EQ(scene->passes.max, 2000);
}

// Five nodes leave the table with eight slots. Removing b and d leaves holes at slots 1 and 3, so
// count stays 5 while the used count drops to 3.
TEST_F(SceneTest, HolesAreRefilledAndSkipped)
{
    for (const char* n : {"a", "b", "c", "d", "e"})
        add_node(scene, n);
    EXPECT_EQ(table()->capacity, 8);
    EXPECT_EQ(SD_scene_remove_node(scene, "b"), 1);
    EXPECT_EQ(SD_scene_remove_node(scene, "d"), 1);
    EXPECT_EQ(table()->count, 5);
    EXPECT_EQ(SD_nodes_used_count(table()), 3);
    Names walked;
    // SD_nodes_next takes only the table, so the walk position lives in the table itself. The walk
    // steps over the null holes.
    for (SD_Struct* n = SD_nodes_first(table()); n; n = SD_nodes_next(table()))
        walked.emplace_back(n->name);
    EXPECT_EQ(walked, (Names{"a", "c", "e"}));
    EXPECT_EQ(find("b"), nullptr);
    // A new node goes into the lowest hole, slot 1, not onto the end.
    add_node(scene, "f");
    EXPECT_EQ(table()->nodes[1], find("f"));
    // Compaction drops the remaining hole at slot 3 and shifts e down while keeping slot order, so
    // count goes from 5 to 4.
    EXPECT_EQ(SD_scene_compact(scene), 1);
    EXPECT_EQ(table()->count, 4);
    EXPECT_EQ(node_names(table()), (Names{"a", "f", "c", "e"}));
}

TEST_F(SceneTest, FirstOfEqualNamesIsTheOneActedOn)
{
    SD_Struct* first = add_node(scene, "x");
    // The second node also named x is put in straight through the table, which SD_nodes_add
    // allows.
    SD_Struct* second = SD_node_create("Simple", "x");
    ASSERT_EQ(SD_nodes_add(table(), second), 1); // no name check
    EXPECT_EQ(find("x"), first);
    // Rename, find and delete_named all act on the first match in slot order. After the rename,
    // the lookup for x moves on to the second node.
    EXPECT_EQ(SD_nodes_rename(table(), "x", "y"), 1);
    EXPECT_EQ(find("y"), first);
    EXPECT_EQ(find("x"), second);
    EXPECT_EQ(SD_nodes_delete_named(table(), "x"), 1);
    EXPECT_EQ(find("y"), first);
    // The scene answers 2, not the success code 1, when it is handed a node it already holds under
    // that name.
    EXPECT_EQ(SD_scene_add_node(scene, SD_nodes_find(table(), "y")), 2);
}

// The table's name index against a scan in slot order, after each kind of
// change a table goes through: additions that refill holes, equal names,
// renames through the table and past it, replacement, deletion of
// subtrees, compaction, and renames in a copy of the model.
TEST_F(SceneTest, LookupsAnswerAsASlotOrderScanAfterEveryChange)
{
    // This is the reference answer: the first non-null slot whose name matches, which is what the
    // index must agree with.
    auto scan = [](const SD_StructTable* t, const std::string& name) -> SD_Struct* {
        for (int i = 0; i < t->count; ++i)
            if (t->nodes[i] && name == t->nodes[i]->name)
                return t->nodes[i];
        return nullptr;
    };
    // The pool also holds names that appear only after some steps, plus one that never appears, so
    // stale and missing entries are caught too.
    const Names pool = {"a", "b", "c", "d", "e", "f", "g", "x", "y", "z", "missing"};
    auto check = [&](const SD_StructTable* t, const char* step) {
        for (const std::string& name : pool)
            EXPECT_EQ(SD_nodes_find(t, name.c_str()), scan(t, name)) << step << ": " << name;
    };
    // Only c gets a child (d), so the subtree step later removes both c and d.
    for (const char* n : {"a", "b", "c", "d", "e"})
        add_node(scene, n, std::string(n) == "c" ? std::vector<std::string>{"d"} : std::vector<std::string>{});
    check(table(), "added");

    // Each change is labelled so that a failed check names the step that broke lookups.
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    // twin is kept so the end of the test can show that b's lookup fell through to it once the
    // first b was deleted.
    SD_Struct* twin = nullptr;
    // Order matters. Slot 1 holds the first b when it is deleted, and x then refills that hole.
    // Renames through SD_node_set_name bypass the table, yet lookups must still follow them.
    const Step steps[] = {
        {"equal name after the first", [&] { SD_nodes_add(table(), twin = SD_node_create("Simple", "b")); }},
        {"first of two deleted", [&] { SD_nodes_delete(table(), table()->nodes[1]); }},
        {"hole refilled", [&] { add_node(scene, "x"); }},
        {"renamed through the table", [&] { SD_nodes_rename(table(), "a", "y"); }},
        {"renamed past the table", [&] { SD_node_set_name(find("e"), "z"); }},
        {"renamed back past the table", [&] { SD_node_set_name(find("z"), "e"); }},
        {"replaced", [&] { SD_nodes_replace(table(), find("y"), SD_node_create("Simple", "f")); }},
        {"subtree deleted", [&] { SD_nodes_delete_subtree(table(), "c"); }},
        {"compacted", [&] { SD_nodes_compact(table()); }},
        {"added after compaction", [&] { add_node(scene, "g"); }},
    };
    SD_Struct* replaced = nullptr;
    for (const Step& s : steps) {
        // The node about to be replaced is taken first, because afterwards the table no longer
        // holds it.
        if (std::string(s.what) == "replaced")
            replaced = find("y");
        s.run();
        check(table(), s.what);
    }
    SD_node_free(replaced); // the table lets go of a replaced node
    EXPECT_EQ(find("b"), twin);
    // Trace: the table holds a b c d e b, then a _ c d e b, then a x c d e b. The renames give y x
    // c d e b. The replacement keeps the name y in slot 0. Deleting c's subtree leaves y x _ _ e
    // b, compaction gives y x e b, and g goes on the end.
    EXPECT_EQ(node_names(table()), (Names{"y", "x", "e", "b", "g"}));

    // A copy's rename leaves the model's own lookups as they were.
    SD_Scene* copy = SD_scene_copy(scene);
    ASSERT_NE(copy, nullptr);
    // The copy's nodes are separate objects, so renaming x to a there must leave x findable in the
    // model.
    SD_node_set_name(SD_nodes_find(copy->model, "x"), "a");
    check(copy->model, "copy renamed");
    check(table(), "model after the copy's rename");
    EXPECT_NE(find("x"), nullptr);
    SD_scene_free(copy);
}

// Renaming a missing name still returns 1 and changes nothing. A 30-character name is refused with
// 0, and both the node and its parent's child link stay as they were.
TEST_F(SceneTest, RenameMissingAndTooLong)
{
    add_node(scene, "a", {"b"});
    add_node(scene, "b");
    EXPECT_EQ(SD_scene_rename_node(scene, "missing", "z"), 1);
    EXPECT_EQ(node_names(table()), (Names{"a", "b"}));
    EXPECT_EQ(SD_scene_rename_node(scene, "b", std::string(30, 'z').c_str()), 0);
    EXPECT_EQ(node_names(table()), (Names{"a", "b"}));
    EXPECT_EQ(names_of(find("a")->children), Names{"b"});
}

// One rename must follow b into the children list, the leafs list, the Horn's type list and the
// trigger filters.
TEST_F(SceneTest, RenameCarriesEveryLinkAndFilter)
{
    SD_Struct* horn = add_node(scene, "h", {"b"}, "Horn");
    // SD_node_type_list reaches the per-type name list of the Horn node, which is a third place
    // that names b.
    SD_namelist_add(SD_node_type_list(horn), "b");
    SD_node_add_leaf(horn, "b");
    add_node(scene, "b");
    // The model's SubTrigger filters: a used slot naming b and an unused one.
    SD_FilterList* list = SD_filterlist_new();
    SD_Filter* used = SD_filterlist_add(list);
    used->Device = 3;
    std::strcpy(used->StructName, "b");
    SD_Filter* unused = SD_filterlist_add(list);
    std::strcpy(unused->StructName, "b");
    unused->Device = 0;
    // The list is hung on the model's sub_trigger so the rename pass can reach it.
    table()->sub_trigger->filters = list;
    EXPECT_EQ(SD_scene_rename_node(scene, "b", "c"), 1);
    EXPECT_EQ(names_of(horn->children), Names{"c"});
    EXPECT_EQ(names_of(horn->leafs), Names{"c"});
    EXPECT_EQ(names_of(SD_node_type_list(horn)), Names{"c"});
    EXPECT_STREQ(list->filters[0].StructName, "c");
    // Only the filter with a nonzero Device is renamed. The one with Device 0 keeps b.
    EXPECT_STREQ(list->filters[1].StructName, "b");
}

// A leaf link counts for has_parent but not for find_parent, and mark_subtree does not follow it.
TEST_F(SceneTest, LeafsOnlyLinkMakesNoParent)
{
    SD_Struct* a = add_node(scene, "a");
    SD_Struct* b = add_node(scene, "b");
    add_node(scene, "c");
    SD_node_add_leaf(a, "b");
    EXPECT_EQ(SD_nodes_find_parent(table(), b), nullptr);
    EXPECT_EQ(SD_nodes_has_parent(table(), b), 1);
    // Marks stay set between calls, so they are cleared before each marking pass.
    SD_nodes_clear_marks(table());
    EXPECT_EQ(SD_nodes_mark_subtree(table(), "a"), 1);
    EXPECT_EQ(b->marks & SD_MARK_SUBTREE, 0);
    SD_nodes_clear_marks(table());
    EXPECT_EQ(SD_nodes_mark_subtree(table(), "missing"), 0);
    // Linking returns 1 when it adds the name and 0 when the link is already there.
    EXPECT_EQ(SD_nodes_link(table(), "a", "c", SD_LINK_CHILDREN), 1);
    EXPECT_EQ(SD_nodes_link(table(), "a", "c", SD_LINK_CHILDREN), 0);
    EXPECT_EQ(SD_nodes_find_parent(table(), find("c")), a);
    EXPECT_EQ(SD_node_links(a, find("c")), 1);
    // A type-list kind on a node of another kind reaches no list.
    EXPECT_EQ(SD_nodes_link(table(), "a", "c", SD_LINK_HORN), 0);
    // The flag on an existing link can be set and read back by parent name, child name and link
    // kind.
    EXPECT_EQ(SD_nodes_set_link_flag(table(), "a", "c", SD_LINK_CHILDREN, 0), 1);
    EXPECT_EQ(SD_nodes_link_flag(table(), "a", "c", SD_LINK_CHILDREN), 0);
    SD_nodes_unlink(table(), "a", "c", SD_LINK_CHILDREN);
    EXPECT_EQ(SD_nodes_find_parent(table(), find("c")), nullptr);
}

// a and b name each other as children, and c names a. Every walk here must stop on the cycle
// rather than loop.
TEST_F(SceneTest, TwoNodesNamingEachOther)
{
    SD_Struct* a = add_node(scene, "a", {"b"});
    SD_Struct* b = add_node(scene, "b", {"a"});
    SD_Struct* c = add_node(scene, "c", {"a"});
    SD_Struct* d = add_node(scene, "d");
    SD_nodes_clear_marks(table());
    // Marking a's subtree reaches b and stops at the cycle. c only points into the cycle, so it
    // stays unmarked.
    EXPECT_EQ(SD_nodes_mark_subtree(table(), "a"), 1);
    EXPECT_NE(a->marks & SD_MARK_SUBTREE, 0);
    EXPECT_NE(b->marks & SD_MARK_SUBTREE, 0);
    EXPECT_EQ(c->marks & SD_MARK_SUBTREE, 0);
    SD_nodes_clear_marks(table());
    // The upward walk ends and answers 1 only when it met the ancestor.
    EXPECT_EQ(SD_nodes_is_ancestor(table(), b, a), 1);
    EXPECT_EQ(SD_nodes_is_ancestor(table(), a, b), 1);
    EXPECT_EQ(SD_nodes_is_ancestor(table(), d, a), 0);
    EXPECT_EQ(SD_nodes_is_ancestor(table(), c, a), 0); // a's first parent is b
    // Only nodes on the loop count as in a cycle. c leads into it and d stands alone, so both
    // answer 0.
    EXPECT_EQ(SD_nodes_in_cycle(table(), "a"), 1);
    EXPECT_EQ(SD_nodes_in_cycle(table(), "c"), 0);
    EXPECT_EQ(SD_nodes_in_cycle(table(), "d"), 0);
    // The ancestor and cycle queries leave no marks behind.
    for (SD_Struct* n : {a, b, c, d})
        EXPECT_EQ(n->marks, 0);
    // Deleting a takes a and b, and also strips a from c's children.
    EXPECT_EQ(SD_scene_delete_subtree(scene, "a"), 1);
    EXPECT_EQ(node_names(table()), (Names{"c", "d"}));
    EXPECT_TRUE(names_of(c->children).empty());
}

// b is deleted with a's subtree even though x also lists it as a child. x survives because only
// b's leaf link points at it.
TEST_F(SceneTest, DeleteSubtreeRemovesTheNameFromItsParent)
{
    SD_Struct* root = add_node(scene, "r", {"a", "x"});
    add_node(scene, "a", {"b"});
    SD_Struct* b = add_node(scene, "b");
    SD_Struct* x = add_node(scene, "x", {"b"}); // b is shared
    SD_node_add_leaf(root, "b");
    SD_node_add_leaf(b, "x"); // a leaf is not part of b's subtree
    // After the subtree goes, every remaining child or leaf entry naming a or b is removed: root
    // loses a and its leaf b, and x loses its child b.
    EXPECT_EQ(SD_scene_delete_subtree(scene, "a"), 1);
    EXPECT_EQ(node_names(table()), (Names{"r", "x"}));
    EXPECT_EQ(names_of(root->children), Names{"x"});
    EXPECT_TRUE(names_of(root->leafs).empty());
    EXPECT_TRUE(names_of(x->children).empty());
    EXPECT_EQ(SD_scene_delete_subtree(scene, "missing"), 0);
}

TEST_F(SceneTest, UniqueNames)
{
    // Worked rules: an existing suffix is cut before the suffix is added again, a trailing digit
    // is cut only together with a suffix right before it, and numbers 1, 2, and so on are tried
    // while a name is taken. With 23 letters, _copy gives 28 characters and _copy9 gives 29; the
    // next try would need 30.
    struct Case {
        const char* node;
        Names taken;
        const char* suffix;
        const char* result; // null: fails
    } const cases[] = {
        {"Horn", {}, "_copy", "Horn_copy"},
        {"Horn", {"Horn_copy"}, "_copy", "Horn_copy1"},
        {"Horn", {"Horn_copy", "Horn_copy1"}, "_copy", "Horn_copy2"},
        {"Horn_copy", {}, "_copy", "Horn_copy"},
        {"Horn_copy3", {}, "_copy", "Horn_copy"},
        {"Horn_copy12", {}, "_copy", "Horn_copy1_copy"}, // one trailing digit is cut
        {"Horn3", {}, "_copy", "Horn3_copy"},             // no suffix in the name: nothing is cut
        {"Horn", {}, "", "Horn"},
        {"Horn", {"Horn"}, "", "Horn1"},
        {"abcdefghijklmnopqrstuvwxy", {}, "_copy", nullptr}, // 30 characters
        {"abcdefghijklmnopqrstuvw", {}, "_copy", "abcdefghijklmnopqrstuvw_copy"},
        {"abcdefghijklmnopqrstuvw", {"abcdefghijklmnopqrstuvw_copy"}, "_copy", "abcdefghijklmnopqrstuvw_copy1"},
        {"abcdefghijklmnopqrstuvw",
         {"abcdefghijklmnopqrstuvw_copy", "abcdefghijklmnopqrstuvw_copy1", "abcdefghijklmnopqrstuvw_copy2",
          "abcdefghijklmnopqrstuvw_copy3", "abcdefghijklmnopqrstuvw_copy4", "abcdefghijklmnopqrstuvw_copy5",
          "abcdefghijklmnopqrstuvw_copy6", "abcdefghijklmnopqrstuvw_copy7", "abcdefghijklmnopqrstuvw_copy8",
          "abcdefghijklmnopqrstuvw_copy9"},
         "_copy",
         nullptr}, // the next would need 30 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.node) + " " + c.suffix);
        SD_Scene* target = SD_scene_new();
        for (const std::string& t : c.taken)
            add_node(target, t);
        SD_Struct* node = SD_node_create("Simple", c.node);
        // out starts as unchanged so the failure cases can show that nothing was written.
        char out[SD_NODE_NAME_SIZE] = "unchanged";
        // With no source scene there are no other source nodes to skip.
        const int ok = SD_scene_unique_name(target, nullptr, node, out, c.suffix);
        if (c.result) {
            EXPECT_EQ(ok, 1);
            EXPECT_STREQ(out, c.result);
        } else {
            EXPECT_EQ(ok, 0);
            EXPECT_STREQ(out, "unchanged");
        }
        SD_node_free(node);
        SD_scene_free(target);
    }
}

// The node's own name in the source is not treated as taken. The source's other names are, so once
// the target holds Horn, Horn1 is passed over and Horn2 comes back.
TEST_F(SceneTest, UniqueNameSkipsOtherSourceNodesButNotItself)
{
    SD_Scene* target = SD_scene_new();
    SD_Struct* horn = add_node(scene, "Horn");
    add_node(scene, "Horn1");
    char out[SD_NODE_NAME_SIZE];
    ASSERT_EQ(SD_scene_unique_name(target, scene, horn, out, ""), 1);
    EXPECT_STREQ(out, "Horn");
    add_node(target, "Horn");
    ASSERT_EQ(SD_scene_unique_name(target, scene, horn, out, ""), 1);
    EXPECT_STREQ(out, "Horn2");
    SD_scene_free(target);
}

TEST_F(SceneTest, MergeKeepsTheTargetRootAndRenamesWithLinks)
{
    SD_Struct* root = SD_scene_add_root(scene);
    ASSERT_NE(root, nullptr);
    // Only one root may be added. The second call gets nullptr.
    EXPECT_EQ(SD_scene_add_root(scene), nullptr);
    SD_node_add_child(root, "Horn");
    add_node(scene, "Horn", {"Leaf"});
    SD_Scene* source = SD_scene_new();
    SD_Struct* sroot = SD_scene_add_root(source);
    SD_node_add_child(sroot, "Horn");
    add_node(source, "Horn", {"Leaf"});
    add_node(source, "Leaf");
    add_node(source, "inst", {}, "Instance");
    // With the _copy suffix even Leaf, which the target lacks, becomes Leaf_copy, and Horn_copy's
    // link follows it. The Instance node keeps inst, the source's root is not merged, and the
    // target root's children are left alone.
    ASSERT_EQ(SD_scene_merge(scene, source, "_copy", 0), 1);
    EXPECT_EQ(node_names(table()), (Names{"Root", "Horn", "Horn_copy", "Leaf_copy", "inst"}));
    EXPECT_EQ(find("Root"), root);
    EXPECT_EQ(names_of(root->children), Names{"Horn"});
    EXPECT_EQ(names_of(find("Horn_copy")->children), Names{"Leaf_copy"});
    // The source keeps its nodes under their new names, without Root.
    EXPECT_EQ(node_names(source->model), (Names{"Horn_copy", "Leaf_copy", "inst"}));
    SD_scene_free(source);
}

// Merging goes on past a refused node. The refused inst copy is freed, a is added, and the merge
// still returns 1.
TEST_F(SceneTest, MergeFreesCopiesWhoseNameIsTaken)
{
    add_node(scene, "inst", {}, "Instance");
    SD_Scene* source = SD_scene_new();
    add_node(source, "inst", {}, "Instance"); // keeps its name: refused
    add_node(source, "a");
    ASSERT_EQ(SD_scene_merge_plain(scene, source), 1);
    EXPECT_EQ(node_names(table()), (Names{"inst", "a"}));
    SD_scene_free(source);
}

// Merging under a parent uses no suffix. Horn is taken and becomes Horn1, Leaf keeps its name, and
// the source root's child hangs under p instead of under a root.
TEST_F(SceneTest, MergeUnderAParent)
{
    SD_Struct* parent = add_node(scene, "p");
    add_node(scene, "Horn");
    SD_Scene* source = SD_scene_new();
    SD_Struct* sroot = SD_scene_add_root(source);
    SD_node_add_child(sroot, "Horn");
    add_node(source, "Horn", {"Leaf"});
    add_node(source, "Leaf");
    ASSERT_EQ(SD_scene_merge_under(scene, parent, source), 1);
    EXPECT_EQ(node_names(table()), (Names{"p", "Horn", "Horn1", "Leaf"}));
    EXPECT_EQ(names_of(parent->children), Names{"Horn1"});
    EXPECT_EQ(names_of(find("Horn1")->children), Names{"Leaf"});
    SD_scene_free(source);
}

// Extraction copies a and what a's children reach, here b through the cycle, but not r or other.
// Marks are cleared in both scenes afterwards.
TEST_F(SceneTest, ExtractSubtreeKeepsNamesAndClearsMarks)
{
    add_node(scene, "r", {"a"});
    add_node(scene, "a", {"b"});
    add_node(scene, "b", {"a"}); // cyclic
    add_node(scene, "other");
    SD_Scene* part = SD_scene_extract_subtree(scene, "a");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(node_names(part->model), (Names{"a", "b"}));
    for (int i = 0; i < table()->count; ++i)
        EXPECT_EQ(table()->nodes[i]->marks, 0);
    for (int i = 0; i < part->model->count; ++i)
        EXPECT_EQ(part->model->nodes[i]->marks, 0);
    SD_scene_free(part);
}

// A name the scene lacks has no subtree: extracting it fails quietly
// instead of copying nothing and reporting success, and so does copying it
// in every key.
TEST_F(SceneTest, ExtractingAMissingNameFails)
{
    add_node(scene, "a");
    // Stdout is captured to prove that the failures print nothing.
    testing::internal::CaptureStdout();
    EXPECT_EQ(SD_scene_extract_subtree(scene, "ghost"), nullptr);
    EXPECT_EQ(SD_scene_extract_subtree(scene, ""), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(node_names(table()), Names{"a"});
    for (int i = 0; i < table()->count; ++i)
        EXPECT_EQ(table()->nodes[i]->marks, 0);
}

// A copy zeroes both puppet flags but keeps the seed, the transition time, the key gesture and the
// env select. It gets its own sub_trigger and its own nodes.
TEST_F(SceneTest, CopiedModelsDropThePuppetFlags)
{
    add_node(scene, "a", {"b"});
    table()->puppet_visible = 1;
    table()->puppet_shadow_visible = 1;
    table()->seed = 9;
    table()->transition_time = 2;
    SD_nodes_set_key_gesture(table(), "wave");
    // The stored env select has the leading spaces dropped, which is why the copy reads env.
    SD_nodes_set_env_select(scene->model, "   env");
    SD_Scene* copy = SD_scene_copy(scene);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->model->puppet_visible, 0);
    EXPECT_EQ(copy->model->puppet_shadow_visible, 0);
    EXPECT_EQ(copy->model->seed, 9);
    EXPECT_FLOAT_EQ(copy->model->transition_time, 2);
    EXPECT_STREQ(copy->model->key_gesture, "wave");
    EXPECT_STREQ(copy->model->shade_env_select, "env");
    EXPECT_NE(copy->model->sub_trigger, table()->sub_trigger);
    EXPECT_NE(SD_nodes_find(copy->model, "a"), find("a"));
    SD_scene_free(copy);
}

// Each model text has a size limit. A refused text returns 0 and leaves the old value: 199
// characters fit the key gesture but 200 do not, 29 fit the env select but 30 do not, and null
// clears the env select with 1.
TEST_F(SceneTest, ModelTextsThatDoNotFitAreRefused)
{
    const std::string long200(200, 'k');
    const std::string fits199(199, 'k');
    EXPECT_EQ(SD_nodes_set_key_gesture(table(), fits199.c_str()), 1);
    EXPECT_EQ(SD_nodes_set_key_gesture(table(), long200.c_str()), 0);
    EXPECT_EQ(std::string(table()->key_gesture), fits199);
    EXPECT_EQ(SD_nodes_set_puppet_key_file(table(), long200.c_str()), 0);
    EXPECT_STREQ(table()->puppet_key_file, "");
    EXPECT_EQ(SD_scene_set_env_select(scene, std::string(29, 'e').c_str()), 1);
    EXPECT_EQ(SD_scene_set_env_select(scene, std::string(30, 'f').c_str()), 0);
    EXPECT_EQ(std::string(table()->shade_env_select), std::string(29, 'e'));
    EXPECT_EQ(SD_scene_set_env_select(scene, nullptr), 1);
    EXPECT_STREQ(table()->shade_env_select, "");
}

TEST_F(SceneTest, TableThatCannotGrowKeepsItsNodes)
{
    // The shared cursor is 16 bits: the table stops at 32,767 slots.
    SD_StructTable* t = table();
    SD_Struct* marker = add_node(scene, "first");
    const int32_t start = SD_NODES_MAX_SLOTS - 7;
    // The array is cut to exactly start slots and capacity is set to match, so every further add
    // must grow the table.
    t->nodes = static_cast<SD_Struct**>(Mem_realloc(t->nodes, sizeof(SD_Struct*) * size_t(start)));
    for (int i = t->count; i < start; ++i)
        t->nodes[i] = marker; // stands in for other nodes
    t->capacity = t->count = start;
    // Four adds take count and capacity from SD_NODES_MAX_SLOTS - 7 to SD_NODES_MAX_SLOTS - 3. The
    // fifth is refused at that limit.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(SD_nodes_add(t, marker), 1);
    EXPECT_EQ(t->capacity, SD_NODES_MAX_SLOTS - 3);
    SD_Struct* extra = SD_node_create("Simple", "extra");
    EXPECT_EQ(SD_nodes_add(t, extra), 0);
    EXPECT_EQ(t->capacity, SD_NODES_MAX_SLOTS - 3);
    EXPECT_EQ(t->count, SD_NODES_MAX_SLOTS - 3);
    // A refused growth keeps the array and all earlier slots as they were.
    EXPECT_EQ(t->nodes[0], marker);
    EXPECT_EQ(t->nodes[t->count - 1], marker);
    SD_node_free(extra);
    // marker fills every slot, so count is set back to the one slot that really holds it before
    // the scene is freed.
    t->count = 1; // only the first slot holds a node of its own
}

TEST_F(SceneTest, PassesOverAllNodes)
{
    // These passes each return how many nodes they acted on, checked here over a Horn, a Script
    // and a Camera.
    SD_Struct* h = add_node(scene, "h", {}, "Horn");
    add_node(scene, "s", {}, "Script");
    add_node(scene, "c", {}, "Camera");
    h->primitive->use_gfx_color = 1;
    h->primitive->new_alpha_def = 1;
    h->primitive->alpha[0].value = 0.25f;
    // Binding with 1 gives the Horn a render material whose alpha entry takes the primitive's
    // alpha of 0.25, because use_gfx_color and new_alpha_def are set.
    EXPECT_EQ(SD_nodes_bind_materials(table(), 1), table()->count);
    ASSERT_NE(h->primitive->material->render, nullptr);
    EXPECT_FLOAT_EQ(h->primitive->material->render->list[MAT_ALPHA], 0.25f);
    SD_nodes_bind_materials(table(), 0);
    EXPECT_EQ(SD_nodes_update_transforms(table()), 3);
    EXPECT_EQ(SD_scene_reset_scripts(scene), 3);
    EXPECT_EQ(SD_scene_run_script_init(scene), 3);
    EXPECT_EQ(SD_nodes_realign_cameras(table()), 3);
    EXPECT_EQ(SD_nodes_reload_files(table()), 3);
    // Only one of the three nodes is counted by the heap reset.
    EXPECT_EQ(SD_nodes_reset_heaps(table()), 1);
    SD_nodes_clear_second_marks(table());
    EXPECT_EQ(SD_nodes_second_mark(table(), "h"), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(SD_nodes_print(table()), 3);
    // The camera node prints as Camera, not the c it was added under.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "name: h\nname: s\nname: Camera\n");
}

// Creation is refused for a taken name and for an unknown type. A Camera is always named Camera,
// so a second one collides with the first.
TEST_F(SceneTest, CreateNodeRefusesTakenNames)
{
    add_node(scene, "a");
    EXPECT_EQ(SD_scene_create_node(scene, "Horn", "a"), nullptr);
    EXPECT_NE(SD_scene_create_node(scene, "Camera", "x"), nullptr); // named "Camera"
    EXPECT_EQ(SD_scene_create_node(scene, "Camera", "y"), nullptr);  // "Camera" again
    EXPECT_EQ(SD_scene_create_node(scene, "Bush", "b"), nullptr);
    EXPECT_EQ(node_names(table()), (Names{"a", "Camera"}));
}

} // namespace

// Entities, units and the unit list: defaults, selection, walks, copies,
// preparation of the entities' sequences, and the structural edits that
// carry entities along with Instance nodes.
#include "devices/unit_rules.h"
#include "model/key.h"
#include "model/key_sampling.h"
#include "model/keyseq_edit.h"
#include "model/scene_history.h"
#include "model/unit.h"
#include "runtime/memory.h"
#include "tests/devices/node_fixture.h"
#include "tests/support/stdout_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sylvo_test::add_node;
using sylvo_test::names_of;
using sylvo_test::node_names;

// A sequence with a key at each time, each key holding a copy of scene.
SD_KeySequence* seq_of(const SD_Scene* scene, const std::vector<float>& times = {0, 1})
{
    // Keys are added in the order of times, so index i of the sequence holds the key made for
    // times[i]; the defaults {0, 1} give two keys.
    SD_KeySequence* s = SD_keyseq_new();
    for (float t : times) {
        SD_Key* k = SD_key_new();
        k->time = t;
        // EXPECT rather than ASSERT, because a helper returning a pointer cannot use ASSERT; a
        // failed step is reported and building continues.
        EXPECT_EQ(SD_key_set_scene(k, scene), 1);
        EXPECT_EQ(SD_keyseq_add_key(s, k), 1);
    }
    return s;
}

// Root -> Branch -> (Ivy: Instance, Twig); Twig -> Leaf.
SD_Scene* branch_scene()
{
    SD_Scene* s = SD_scene_new();
    SD_node_add_child(SD_scene_add_root(s), "Branch");
    add_node(s, "Branch", {"Ivy", "Twig"});
    add_node(s, "Ivy", {}, "Instance");
    add_node(s, "Twig", {"Leaf"});
    add_node(s, "Leaf");
    return s;
}

// Root -> Tendril: the animation an Instance entity plays.
SD_Scene* ivy_scene()
{
    SD_Scene* s = SD_scene_new();
    SD_node_add_child(SD_scene_add_root(s), "Tendril");
    add_node(s, "Tendril");
    return s;
}

// Builds an entity targeting the node named target and animating scene at the given times; scene
// is freed here once every key holds its copy, so callers pass a freshly built scene and must not
// use it after the call.
SD_Entity* entity_of(SD_Scene* scene, const char* target, const std::vector<float>& times = {0, 1})
{
    SD_Entity* e = SD_entity_new();
    // The entity takes the new sequence; none of these tests frees a sequence made here on its
    // own.
    SD_entity_set_keyseq(e, seq_of(scene, times));
    SD_entity_set_name(e, target);
    SD_scene_free(scene);
    return e;
}

// Slots of a sequence can be null, so count is the slot count, not the key count; the walk skips
// the empty slots.
std::vector<SD_Key*> keys_of(SD_KeySequence* s)
{
    std::vector<SD_Key*> out;
    for (int i = 0; i < s->count; ++i)
        if (s->keys[i])
            out.push_back(s->keys[i]);
    return out;
}

// Same walk over a unit's entity slots, keeping slot order, so the tests can compare target lists
// with holes left out.
std::vector<std::string> targets_of(const SD_Unit* u)
{
    std::vector<std::string> out;
    for (int i = 0; i < u->count; ++i)
        if (u->entities[i])
            out.emplace_back(u->entities[i]->target);
    return out;
}

// Each test gets a fresh empty unit; entities the tests add to it are not freed separately, only
// the unit is freed in TearDown.
class UnitTest : public sylvo_test::NodeTest {
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        unit = SD_unit_new();
    }
    void TearDown() override { SD_unit_free(unit); }

    // A unit animating branch_scene with an entity for Ivy.
    SD_Entity* with_branch()
    {
        // Root gets three keys (0, 0.5, 1), so key index 2 is its last key; the Ivy entity keeps
        // the default two keys. Root lands in slot 0 and Ivy in slot 1, which later tests rely on.
        SD_Entity* root = entity_of(branch_scene(), "Root", {0, 0.5f, 1});
        SD_unit_add_entity(unit, root);
        SD_unit_add_entity(unit, entity_of(ivy_scene(), "Ivy"));
        return root;
    }

    SD_Unit* unit = nullptr;
};

TEST_F(UnitTest, DefaultsOfANewAnimation)
{
    // Unlike SD_unitlist_alloc, SD_unitlist_new builds a whole default animation: one selected
    // unit holding one selected entity with a two-key sequence.
    SD_UnitList* l = SD_unitlist_new();
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->name, "Sequence_List");
    EXPECT_STREQ(l->info, "");
    EXPECT_EQ(l->frames.value, 100);
    EXPECT_EQ(l->frames.min, 2);
    EXPECT_EQ(l->frames.max, 2000);
    ASSERT_EQ(SD_unitlist_count(l), 1);
    SD_Unit* u = SD_unitlist_current(l);
    EXPECT_EQ(u, SD_unitlist_at(l, 0));
    EXPECT_STREQ(u->name, "Unit");
    EXPECT_STREQ(u->info, "");
    EXPECT_EQ(u->start, 0);
    EXPECT_EQ(u->end, 1);
    EXPECT_EQ(u->flags, SD_UNIT_SELECTED | SD_UNIT_ANIMATE_CAMERA | SD_UNIT_ACTIVE);
    EXPECT_EQ(u->alpha_quality, 0);
    EXPECT_EQ(u->frames.value, 100);
    ASSERT_NE(u->fader, nullptr);
    EXPECT_EQ(u->fader->level, 0);
    EXPECT_FLOAT_EQ(u->fader->step, 0.01f);
    EXPECT_EQ(u->fader->state, 0);
    EXPECT_EQ(u->fader->hold, 0);
    EXPECT_EQ(u->fader->trigger_type, 0);
    ASSERT_EQ(SD_unit_entity_count(u), 1);
    SD_Entity* e = SD_unit_selected_entity(u);
    EXPECT_EQ(e->flags & SD_KEY_SELECT_BITS, SD_KEY_SELECT_BITS);
    EXPECT_STREQ(e->target, "Root");
    EXPECT_EQ(SD_keyseq_key_count(e->seq), 2);
    // The keyseq walk keeps a cursor: first and last both see the only sequence, and next after
    // last finds nothing further.
    EXPECT_EQ(SD_unitlist_first_keyseq(l), e->seq);
    EXPECT_EQ(SD_unitlist_last_keyseq(l), e->seq);
    EXPECT_EQ(SD_unitlist_next_keyseq(l), nullptr);
    SD_unitlist_free(l);

    // SD_entity_new makes an entity without a sequence, while SD_entity_create_default (used
    // below) comes with one; both target "Root".
    SD_Entity* bare = SD_entity_new();
    EXPECT_EQ(bare->seq, nullptr);
    EXPECT_STREQ(bare->target, "Root");
    SD_entity_free(bare);
}

TEST_F(UnitTest, AllocationFailuresLeaveNothingBehind)
{
    // Each allocation of a new animation in turn fails: the constructor
    // returns null or a whole list, frees what it does not hand out (the
    // leak checker watches) and names the step that failed.
    std::string messages;
    int made = 0;
    // n runs from the first allocation to well past the number the constructor makes, so early
    // runs fail at each step in turn and later runs succeed; made > 0 proves the range reached the
    // succeeding case.
    for (int n = 1; n < 1500; ++n) {
        sylvo_test::StdoutCapture out;
        Mem_fail_next(n);
        SD_UnitList* l = SD_unitlist_new();
        // Disarmed before the checks below, so the test's own allocations are not the ones that
        // fail.
        Mem_fail_next(0);
        // Messages are gathered over all runs, since each run can only reach the failure message
        // of its own step.
        messages += out.text();
        if (l) {
            ++made;
            EXPECT_EQ(SD_unitlist_count(l), 1);
            EXPECT_EQ(SD_unit_entity_count(SD_unitlist_current(l)), 1);
        }
        SD_unitlist_free(l);
    }
    EXPECT_GT(made, 0);
    // Each of the four failure points must have been hit by some n.
    for (const char* m : {"can't create unit !!\n", "can't create entity !!\n", "can't set unit !!\n",
                          "can't set entity !!\n"})
        EXPECT_NE(messages.find(m), std::string::npos) << m;
}

TEST_F(UnitTest, SelectionAndCurrent)
{
    // An empty unit has no entity to report.
    EXPECT_EQ(SD_unit_selected_entity(unit), nullptr);
    SD_Entity* a = SD_entity_new();
    SD_Entity* b = SD_entity_new();
    SD_unit_add_entity(unit, a);
    SD_unit_add_entity(unit, b);
    // Only a was selected by this point (or the first slot is taken), so the first of two fresh
    // entities is reported.
    EXPECT_EQ(SD_unit_selected_entity(unit), a);
    SD_unit_select_entity(unit, b);
    EXPECT_EQ(SD_unit_selected_entity(unit), b);
    // Selecting does not clear other entities; with a and b both selected, the one in the lower
    // slot wins.
    SD_unit_select_entity(unit, a); // callers clear first: both stay selected
    EXPECT_EQ(b->flags & SD_KEY_SELECT_BITS, SD_KEY_SELECT_BITS);
    EXPECT_EQ(SD_unit_selected_entity(unit), a);
    SD_unit_clear_selection(unit);
    // Clearing zeroes the whole flag word of each entity, not only the selection bits.
    EXPECT_EQ(a->flags | b->flags, 0);

    // An allocated list is empty, so there is no current unit.
    SD_UnitList* l = SD_unitlist_alloc();
    EXPECT_EQ(SD_unitlist_current(l), nullptr);
    SD_Unit* u[3];
    for (SD_Unit*& x : u)
        SD_unitlist_add_unit(l, x = SD_unit_new());
    EXPECT_EQ(SD_unitlist_current(l), u[0]);
    SD_unitlist_select(l, u[2]);
    SD_unitlist_select(l, u[1]);
    // As with entities, the first selected unit in slot order is current, even though u[2] is also
    // still selected.
    EXPECT_EQ(SD_unitlist_current(l), u[1]);
    EXPECT_TRUE(u[2]->flags & SD_UNIT_SELECTED);
    SD_unitlist_clear_selection(l);
    // With nothing selected the first unit becomes current.
    EXPECT_EQ(SD_unitlist_current(l), u[0]);
    // Clearing drops only SD_UNIT_SELECTED; the camera and active flags a new unit starts with
    // stay.
    EXPECT_EQ(u[2]->flags, SD_UNIT_ANIMATE_CAMERA | SD_UNIT_ACTIVE);
    SD_unitlist_free(l);
}

TEST_F(UnitTest, WalksAndPositionsSkipHoles)
{
    SD_UnitList* l = SD_unitlist_alloc();
    SD_Unit* u[3];
    for (SD_Unit*& x : u) {
        SD_unitlist_add_unit(l, x = SD_unit_new());
        SD_unit_add_entity(x, SD_entity_create_default());
    }
    struct Case {
        int i;
        SD_Unit* want;
    } cases[] = {{-3, u[0]}, {0, u[0]}, {1, u[1]}, {2, u[2]}, {3, nullptr}, {5, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(SD_unitlist_at(l, c.i), c.want) << c.i;

    EXPECT_EQ(SD_unitlist_delete_unit(l, u[1]), 1);
    // The second delete finds nothing to remove and returns 0.
    EXPECT_EQ(SD_unitlist_delete_unit(l, u[1]), 0);
    // The slot of u[1] stays as a hole, but counts and indexes skip it: index 1 now names u[2].
    EXPECT_EQ(SD_unitlist_count(l), 2);
    EXPECT_EQ(SD_unitlist_at(l, 1), u[2]);
    EXPECT_EQ(SD_unitlist_last(l), u[2]);
    EXPECT_EQ(SD_unitlist_first(l), u[0]);
    // next continues the cursor set by first and steps over the hole.
    EXPECT_EQ(SD_unitlist_next(l), u[2]);
    EXPECT_EQ(SD_unitlist_next(l), nullptr);
    EXPECT_EQ(SD_unitlist_first_keyseq(l), u[0]->entities[0]->seq);
    EXPECT_EQ(SD_unitlist_next_keyseq(l), u[2]->entities[0]->seq);
    EXPECT_EQ(SD_unitlist_last_keyseq(l), u[2]->entities[0]->seq);
    // A new unit fills the hole.
    SD_Unit* v = SD_unit_new();
    SD_unitlist_add_unit(l, v);
    // The new unit takes the first free slot instead of going to the end.
    EXPECT_EQ(l->units[1], v);
    // With the hole filled, the keyseq walk reaches v before u[2].
    EXPECT_EQ(SD_unitlist_first_keyseq(l), u[0]->entities[0]->seq);
    EXPECT_EQ(SD_unitlist_next_keyseq(l), nullptr); // v has no entity
    SD_unitlist_free(l);

    SD_Entity* e[3];
    for (SD_Entity*& x : e)
        SD_unit_add_entity(unit, x = SD_entity_new());
    SD_entity_set_name(e[2], "Ivy");
    // Entities are found by target name.
    EXPECT_EQ(SD_unit_find_entity(unit, "Ivy"), e[2]);
    EXPECT_EQ(SD_unit_has_entity(unit, "Moss"), 0);
    // Removal by name succeeds once; the second call finds no "Ivy".
    EXPECT_EQ(SD_unit_remove_entity(unit, "Ivy"), 1);
    EXPECT_EQ(SD_unit_remove_entity(unit, "Ivy"), 0);
    // Deletion by pointer; after it only e[1] is left, so first and last both give it and next
    // gives null.
    EXPECT_EQ(SD_unit_delete_entity(unit, e[0]), 1);
    EXPECT_EQ(SD_unit_entity_count(unit), 1);
    EXPECT_EQ(SD_unit_first_entity(unit), e[1]);
    EXPECT_EQ(SD_unit_next_entity(unit), nullptr);
    EXPECT_EQ(SD_unit_last_entity(unit), e[1]);
}

TEST_F(UnitTest, SwapsAndSort)
{
    SD_Entity* e[3];
    for (SD_Entity*& x : e)
        SD_unit_add_entity(unit, x = SD_entity_new());
    SD_Entity* stranger = SD_entity_new();
    // Slot 0 is fixed, so any swap that involves the first entity returns 0.
    EXPECT_EQ(SD_unit_swap_entities(unit, e[0], e[1]), 0); // the first never moves
    // An entity that is not in the unit cannot be swapped.
    EXPECT_EQ(SD_unit_swap_entities(unit, e[1], stranger), 0);
    // Swapping an entity with itself counts as success and moves nothing.
    EXPECT_EQ(SD_unit_swap_entities(unit, e[1], e[1]), 1);
    // Exchanges slots 2 and 1.
    EXPECT_EQ(SD_unit_swap_entities(unit, e[2], e[1]), 1);
    EXPECT_EQ(unit->entities[1], e[2]);
    EXPECT_EQ(unit->entities[2], e[1]);
    // The stranger was never added to the unit, so the test frees it.
    SD_entity_free(stranger);

    SD_UnitList* l = SD_unitlist_alloc();
    const float starts[] = {0.5f, -1, 0.2f, 0.9f, 0.1f};
    std::vector<SD_Unit*> u;
    for (float s : starts) {
        u.push_back(SD_unit_new());
        u.back()->start = s;
        SD_unitlist_add_unit(l, u.back());
    }
    // Slots now hold 0.5, hole, 0.2, 0.9, 0.1.
    SD_unitlist_delete_unit(l, u[1]); // a hole stays where it is
    // Exchanges slots 0 and 4, giving 0.1, hole, 0.2, 0.9, 0.5.
    EXPECT_EQ(SD_unitlist_swap(l, u[0], u[4]), 1);
    EXPECT_EQ(l->units[0], u[4]);
    EXPECT_EQ(SD_unitlist_swap(l, u[0], u[0]), 1);
    // Sorting by start moves only the filled slots; from 0.1, hole, 0.2, 0.9, 0.5 it only
    // exchanges 0.9 and 0.5, and the hole stays in slot 1.
    EXPECT_EQ(SD_unitlist_sort(l), 1);
    std::vector<float> order;
    for (int i = 0; i < l->count; ++i)
        order.push_back(l->units[i] ? l->units[i]->start : -1);
    EXPECT_EQ(order, (std::vector<float>{0.1f, -1, 0.2f, 0.5f, 0.9f}));
    SD_unitlist_free(l);
}

TEST_F(UnitTest, NamesAndInfoMustFit)
{
    SD_UnitList* l = SD_unitlist_new();
    SD_Unit* u = SD_unitlist_current(l);
    SD_Entity* e = SD_unit_selected_entity(u);
    // 29 characters are accepted and 30 rejected for names; 199 are accepted and 200 rejected for
    // info texts.
    const std::string n29(29, 'n'), n30(30, 'n'), i199(199, 'i'), i200(200, 'i');
    struct Case {
        const char* what;
        int (*set)(SD_UnitList*, const char*);
        const std::string& text;
        int want;
    } cases[] = {
        {"list name", SD_unitlist_set_name, n29, 1},
        {"list name", SD_unitlist_set_name, n30, 0},
        {"unit name", [](SD_UnitList* x, const char* t) { return SD_unit_set_name(SD_unitlist_current(x), t); }, n29, 1},
        {"unit name", [](SD_UnitList* x, const char* t) { return SD_unit_set_name(SD_unitlist_current(x), t); }, n30, 0},
        {"target", [](SD_UnitList* x, const char* t) { return SD_entity_set_name(SD_unitlist_current(x)->entities[0], t); }, n29, 1},
        {"target", [](SD_UnitList* x, const char* t) { return SD_entity_set_name(SD_unitlist_current(x)->entities[0], t); }, n30, 0},
        {"list info", SD_unitlist_set_info, i199, 1},
        {"list info", SD_unitlist_set_info, i200, 0},
        {"unit info", [](SD_UnitList* x, const char* t) { return SD_unit_set_info(SD_unitlist_current(x), t); }, i200, 0},
        {"entity info", [](SD_UnitList* x, const char* t) { return SD_entity_set_info(SD_unitlist_current(x)->entities[0], t); }, i200, 0},
    };
    // A rejected text leaves the earlier value, so every name still holds the 29-character text
    // afterwards.
    for (const Case& c : cases)
        EXPECT_EQ(c.set(l, c.text.c_str()), c.want) << c.what << " " << c.text.size();
    EXPECT_EQ(l->name, n29);
    EXPECT_EQ(u->name, n29);
    EXPECT_EQ(e->target, n29);
    // The list's info reached every unit and every entity's sequence.
    EXPECT_EQ(u->info, i199);
    EXPECT_EQ(e->seq->info, i199);
    // Unit info is also passed down to its entities' sequences.
    EXPECT_EQ(SD_unit_set_info(u, "short"), 1);
    EXPECT_STREQ(e->seq->info, "short");
    // A null text and a null unit are both rejected with 0.
    EXPECT_EQ(SD_unitlist_set_name(l, nullptr), 0);
    EXPECT_EQ(SD_unit_set_info(nullptr, "x"), 0);

    SD_unit_set_env_select(u, "shade");
    // The value reaches the scene model of each key; key 1 is the last of the default two-key
    // sequence.
    EXPECT_STREQ(SD_keyseq_key_at(e->seq, 1)->scene->model->shade_env_select, "shade");
    SD_unit_set_env_select(u, n30.c_str());
    // A 30-character value is rejected and leaves "shade" in place.
    EXPECT_STREQ(SD_keyseq_key_at(e->seq, 1)->scene->model->shade_env_select, "shade");
    SD_unitlist_free(l);
}

TEST_F(UnitTest, FadeTypeSetsTheStep)
{
    struct Case {
        int32_t type;
        float step;
    } cases[] = {{4, 0.04f},     {8, 0.015f},     {16, 0.015f},    {32, 0.015f},    {64, 0.02f},    {128, 0.02f},
                 {4096, 0.02f},  {8192, 0.02f},   {256, 0.03f},    {512, 0.03f},    {1024, 0.03f},  {0x4000, 0.03f},
                 {0x8000, 0.03f}, {0x10000, 0.03f}, {0x20000, 0.03f}, {2048, 1},        {0, 1},         {2, 1}};
    for (const Case& c : cases) {
        // Every type is accepted and stored as given, even ones without a step of their own.
        EXPECT_EQ(SD_unit_set_fade_type(unit, c.type), 1);
        EXPECT_FLOAT_EQ(unit->fader->step, c.step) << c.type;
        EXPECT_EQ(unit->fader->trigger_type, c.type);
    }
    // Only a null unit is refused.
    EXPECT_EQ(SD_unit_set_fade_type(nullptr, 4), 0);
}

TEST_F(UnitTest, CopiesAreDeepWithHolesClosed)
{
    SD_Entity* root = with_branch();
    SD_Entity* middle = SD_entity_create_default();
    SD_unit_add_entity(unit, middle);
    SD_unit_add_entity(unit, entity_of(ivy_scene(), "Moss"));
    // Slots are now Root, Ivy, hole, Moss: four slots, three entities.
    SD_unit_delete_entity(unit, middle);
    unit->frames.value = 55;
    unit->start = 0.25f;
    unit->fader->level = 0.5f;
    unit->fader->hold = 1;
    SD_unit_set_name(unit, "Spring");
    SD_Unit* c = SD_unit_copy(unit);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "Spring");
    EXPECT_EQ(c->frames.value, 55);
    EXPECT_EQ(c->start, 0.25f);
    // The fader is a new object carrying the same level and hold.
    EXPECT_NE(c->fader, unit->fader);
    EXPECT_EQ(c->fader->level, 0.5f);
    EXPECT_EQ(c->fader->hold, 1);
    // The copy closes the hole: its three entities fill slots 0 to 2 in order.
    EXPECT_EQ(c->count, 3);
    EXPECT_EQ(targets_of(c), (std::vector<std::string>{"Root", "Ivy", "Moss"}));
    // Sequences are copied, not shared, yet key 2 (the last of Root's three keys) holds the same
    // nodes.
    EXPECT_NE(c->entities[0]->seq, root->seq);
    EXPECT_EQ(node_names(SD_keyseq_key_at(c->entities[0]->seq, 2)->scene->model),
              node_names(SD_keyseq_key_at(root->seq, 2)->scene->model));

    SD_UnitList* l = SD_unitlist_alloc();
    // l takes c, so freeing l below also frees c.
    SD_unitlist_add_unit(l, c);
    SD_UnitList* lc = SD_unitlist_copy(l);
    ASSERT_NE(lc, nullptr);
    EXPECT_EQ(SD_unitlist_count(lc), 1);
    // A list copy copies its units as well.
    EXPECT_NE(lc->units[0], c);
    EXPECT_EQ(targets_of(lc->units[0]), targets_of(c));
    SD_unitlist_free(lc);
    SD_unitlist_free(l);
    EXPECT_EQ(SD_unit_copy(nullptr), nullptr);
}

TEST_F(UnitTest, PrepareSequencesTakesTheLargerFrameCount)
{
    struct Case {
        int frames;
        int want;
    } further[] = {{120, 120}, {30, 50}, {50, 50}};
    SD_unit_add_entity(unit, entity_of(branch_scene(), "Root"));
    for (const Case& c : further) {
        SD_Entity* e = entity_of(ivy_scene(), "Ivy");
        e->seq->frames.value = c.frames;
        SD_unit_add_entity(unit, e);
    }
    // The first entity gets exactly the sample count passed, even with a larger frame count of its
    // own.
    unit->entities[0]->seq->frames.value = 200; // the first takes samples as given
    EXPECT_EQ(SD_unit_prepare_sequences(unit, 50), 1);
    EXPECT_EQ(unit->entities[0]->seq->prepared_samples, 50);
    for (int i = 0; i < 3; ++i) {
        SD_KeySequence* s = unit->entities[i + 1]->seq;
        // Each further sequence gets the larger of its frames and the passed count: 120 vs 50
        // gives 120, 30 vs 50 gives 50, 50 vs 50 gives 50.
        EXPECT_EQ(s->prepared_samples, further[i].want) << further[i].frames;
        // Preparing leaves a working key with its own scene on each sequence.
        ASSERT_NE(s->work, nullptr);
        EXPECT_NE(s->work->scene, nullptr);
    }
}

TEST_F(UnitTest, PrepareMissingOnlyWhatIsMissing)
{
    with_branch();
    EXPECT_EQ(SD_unit_prepare_missing(unit, 50), 1);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(unit->entities[i]->seq->work, nullptr);
        EXPECT_EQ(unit->entities[i]->seq->prepared_samples, 50);
        unit->entities[i]->seq->work->scene->model->seed = 99; // a mark on the working key
    }
    // The same count again prepares nothing.
    EXPECT_EQ(SD_unit_prepare_missing(unit, 50), 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(unit->entities[i]->seq->work->scene->model->seed, 99);
    // Only the sequence prepared for another count, or without a working
    // key, is prepared again.
    SD_KeySequence* s0 = unit->entities[0]->seq;
    SD_KeySequence* s1 = unit->entities[1]->seq;
    // s1 is now prepared for 60 while s0 still holds 50.
    EXPECT_EQ(SD_keyseq_prepare(s1, 60), 1);
    EXPECT_EQ(SD_unit_prepare_missing(unit, 60), 1);
    // s0 was prepared for a different count, so it is rebuilt with a fresh working key whose seed
    // is 0.
    EXPECT_EQ(s0->prepared_samples, 60);
    EXPECT_EQ(s0->work->scene->model->seed, 0);
    // Dropping the working key makes s0 count as missing again even though its count already
    // matches.
    SD_key_free(s0->work);
    s0->work = nullptr;
    s1->work->scene->model->seed = 99;
    EXPECT_EQ(SD_unit_prepare_missing(unit, 60), 1);
    ASSERT_NE(s0->work, nullptr);
    // s1 matched 60 and had a working key, so its mark survives.
    EXPECT_EQ(s1->work->scene->model->seed, 99);
}

TEST_F(UnitTest, PreparationRetriesAfterAFailure)
{
    SD_Entity* root = with_branch();
    // The last key lacks Leaf: interpolation over the keys cannot work.
    SD_Key* last = SD_keyseq_last_key(root->seq);
    // The first two keys still hold Leaf, the last does not.
    ASSERT_EQ(SD_scene_remove_node(last->scene, "Leaf"), 1);
    {
        sylvo_test::StdoutCapture out;
        EXPECT_EQ(SD_unit_prepare_missing(unit, 50), 0);
        EXPECT_EQ(SD_unit_prepare_sequences(unit, 50), 0);
        EXPECT_NE(out.text().find(" cannot find struct 'Leaf'"), std::string::npos);
    }
    // A failed sequence stays marked as unprepared (no working key, zero samples), so the next
    // call will try it again.
    EXPECT_EQ(root->seq->work, nullptr);
    EXPECT_EQ(root->seq->prepared_samples, 0);
    // One entity failing does not stop the others from being prepared.
    EXPECT_NE(unit->entities[1]->seq->work, nullptr); // the other entity is prepared
    // Once the key is mended the same call prepares it.
    add_node(last->scene, "Leaf");
    EXPECT_EQ(SD_unit_prepare_missing(unit, 50), 1);
    ASSERT_NE(root->seq->work, nullptr);
    EXPECT_EQ(root->seq->prepared_samples, 50);
    // Heaps are reset after preparation succeeds.
    EXPECT_EQ(SD_unit_reset_heaps(unit), 1);
}

TEST_F(UnitTest, RenameReachesTargetsAndEveryKey)
{
    SD_Entity* root = with_branch();
    SD_Entity* ivy = unit->entities[1];
    // Renames the node in every key of every sequence and updates any entity whose target had the
    // old name.
    EXPECT_EQ(SD_unit_rename_struct(unit, "Ivy", "Ivy2"), 1);
    EXPECT_STREQ(ivy->target, "Ivy2");
    EXPECT_STREQ(root->target, "Root");
    for (SD_Key* k : keys_of(root->seq)) {
        EXPECT_EQ(SD_scene_find_node(k->scene, "Ivy"), nullptr);
        ASSERT_NE(SD_scene_find_node(k->scene, "Ivy2"), nullptr);
        // The renamed node keeps its place among its parent's children.
        EXPECT_EQ(names_of(SD_scene_find_node(k->scene, "Branch")->children),
                  (std::vector<std::string>{"Ivy2", "Twig"}));
    }
    // A 30-character new name is too long and the rename is refused.
    EXPECT_EQ(SD_unit_rename_struct(unit, "Twig", std::string(30, 't').c_str()), 0);
}

TEST_F(UnitTest, CountsOfEntitiesHoldingANode)
{
    SD_UnitList* l = SD_unitlist_alloc();
    for (int u = 0; u < 2; ++u) {
        SD_Unit* x = SD_unit_new();
        // Unit 0 gets Root, Ivy and Other; unit 1 gets only Root and Ivy.
        SD_unit_add_entity(x, entity_of(branch_scene(), "Root"));
        SD_unit_add_entity(x, entity_of(ivy_scene(), "Ivy"));
        if (u == 0)
            SD_unit_add_entity(x, entity_of(branch_scene(), "Other"));
        SD_unitlist_add_unit(l, x);
    }
    // Unit 0 has two entities built from branch_scene, so two sequences hold Twig.
    EXPECT_EQ(SD_unit_find_struct_count(l->units[0], "Twig"), 2);
    // Across both units three branch_scene entities hold Twig.
    EXPECT_EQ(SD_unitlist_count_struct(l, "Twig"), 3);
    EXPECT_EQ(SD_units_count_struct(l, "Tendril"), 2);
    // Every entity's scene has a Root node: 3 in unit 0 plus 2 in unit 1 gives 5.
    EXPECT_EQ(SD_units_count_struct(l, "Root"), 5);
    EXPECT_EQ(SD_units_count_struct(l, "Moss"), 0);
    EXPECT_EQ(SD_units_count_struct(nullptr, "Twig"), 0);
    EXPECT_EQ(SD_units_count_struct(l, nullptr), 0);
    SD_unitlist_free(l);
}

TEST_F(UnitTest, SubtreeCopyCarriesInstanceEntities)
{
    SD_Entity* root = with_branch();
    SD_Entity* ivy = unit->entities[1];
    // The Branch subtree is copied into every key of Root's sequence, with each copied node named
    // with a _copy suffix.
    EXPECT_EQ(SD_unit_copy_subtree(unit, root->seq, "Branch"), 1);
    for (SD_Key* k : keys_of(root->seq)) {
        EXPECT_EQ(node_names(k->scene->model),
                  (std::vector<std::string>{"Root", "Branch", "Ivy", "Twig", "Leaf", "Branch_copy", "Ivy_copy",
                                            "Twig_copy", "Leaf_copy"}));
        EXPECT_EQ(names_of(SD_scene_find_node(k->scene, "Branch_copy")->children),
                  (std::vector<std::string>{"Ivy_copy", "Twig_copy"}));
    }
    // Ivy is an Instance node with an entity, so its copy gets a new entity targeting Ivy_copy.
    EXPECT_EQ(targets_of(unit), (std::vector<std::string>{"Root", "Ivy", "Ivy_copy"}));
    SD_Entity* copy = SD_unit_find_entity(unit, "Ivy_copy");
    // The new entity has its own sequence, with the same Tendril animation as Ivy's.
    EXPECT_NE(copy->seq, ivy->seq);
    EXPECT_EQ(node_names(SD_keyseq_key_at(copy->seq, 0)->scene->model), (std::vector<std::string>{"Root", "Tendril"}));

    // A second copy names the copies after the first ones.
    EXPECT_EQ(SD_unit_copy_subtree(unit, root->seq, "Branch"), 1);
    EXPECT_TRUE(SD_unit_has_entity(unit, "Ivy_copy1"));
    EXPECT_TRUE(SD_keyseq_has_struct(root->seq, "Ivy_copy1"));
    // An Instance without an entity only gets its copy.
    SD_unit_remove_entity(unit, "Ivy");
    EXPECT_EQ(SD_unit_copy_subtree(unit, root->seq, "Branch"), 1);
    // The Instance node Ivy no longer has an entity, so its third copy gets none; the count stays
    // at Root, Ivy_copy and Ivy_copy1.
    EXPECT_EQ(SD_unit_entity_count(unit), 3);
    // Without a sequence there is nothing to copy into.
    EXPECT_EQ(SD_unit_copy_subtree(unit, nullptr, "Branch"), 0);
}

// A copy one key cannot take is made nowhere: no node, no entity.
TEST_F(UnitTest, SubtreeCopyThatFailsInOneKeyLeavesTheUnitAsItWas)
{
    SD_Entity* root = with_branch();
    const std::vector<SD_Key*> keys = keys_of(root->seq);
    ASSERT_GE(keys.size(), 2u);
    // The last key now lacks Branch, so the copy cannot be made there.
    SD_scene_remove_node(keys.back()->scene, "Branch");
    // The snapshot is taken after the removal, so it is the state the failed copy must leave
    // untouched.
    std::vector<std::vector<std::string>> before;
    for (SD_Key* k : keys)
        before.push_back(node_names(k->scene->model));
    testing::internal::CaptureStderr();
    EXPECT_EQ(SD_unit_copy_subtree(unit, root->seq, "Branch"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("'Branch': its subtree cannot be copied"),
              std::string::npos);
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(node_names(keys[i]->scene->model), before[i]) << "key " << i;
    EXPECT_EQ(targets_of(unit), (std::vector<std::string>{"Root", "Ivy"}));
}

TEST_F(UnitTest, SubtreeDeletionDropsInstanceEntities)
{
    SD_Entity* root = with_branch();
    SD_unit_add_entity(unit, entity_of(ivy_scene(), "Moss"));
    // The subtree goes from every key, and Ivy's entity goes with its Instance node; Moss has no
    // node under Branch and stays.
    EXPECT_EQ(SD_unit_delete_subtree(unit, root->seq, "Branch"), 1);
    EXPECT_EQ(targets_of(unit), (std::vector<std::string>{"Root", "Moss"}));
    for (SD_Key* k : keys_of(root->seq))
        EXPECT_EQ(node_names(k->scene->model), (std::vector<std::string>{"Root"}));

    // The entity owning the sequence is never freed by its own deletion.
    SD_Entity* ivy = entity_of(branch_scene(), "Ivy");
    SD_unit_add_entity(unit, ivy);
    // This sequence's Branch holds an Instance named Ivy, so deletion would drop the Ivy entity,
    // but that entity owns the sequence and is kept.
    EXPECT_EQ(SD_unit_delete_subtree(unit, ivy->seq, "Branch"), 1);
    EXPECT_TRUE(SD_unit_has_entity(unit, "Ivy"));
}

TEST_F(UnitTest, SubtreeBecomesAnInstanceEntity)
{
    // Root -> Other -> Branch -> (Ivy, Twig -> Leaf): Branch is not a child of Root.
    SD_Scene* s = SD_scene_new();
    SD_node_add_child(SD_scene_add_root(s), "Other");
    add_node(s, "Other", {"Branch"});
    // group is set here so the test can check below that the cut-out copy is not grouped.
    add_node(s, "Branch", {"Ivy", "Twig"})->group = 1;
    add_node(s, "Ivy", {}, "Instance");
    add_node(s, "Twig", {"Leaf"});
    add_node(s, "Leaf");
    SD_Entity* root = entity_of(s, "Root");
    SD_unit_add_entity(unit, root);
    // Moves Branch's subtree into a new entity's sequence and leaves an Instance node named Branch
    // in its place.
    ASSERT_EQ(SD_unit_make_instance(unit, root, "Branch"), 1);

    ASSERT_EQ(SD_unit_entity_count(unit), 2);
    // The new entity is added after the existing one, in slot 1.
    SD_Entity* cut = unit->entities[1];
    EXPECT_STREQ(cut->target, "Branch");
    for (SD_Key* k : keys_of(root->seq)) {
        EXPECT_EQ(node_names(k->scene->model), (std::vector<std::string>{"Root", "Other", "Branch"}));
        SD_Struct* b = SD_scene_find_node(k->scene, "Branch");
        // In the original keys Branch stays under Other but has become a childless Instance node.
        EXPECT_STREQ(b->type_name, "Instance");
        EXPECT_EQ(names_of(SD_scene_find_node(k->scene, "Other")->children), (std::vector<std::string>{"Branch"}));
    }
    for (SD_Key* k : keys_of(cut->seq)) {
        // In the new sequence Branch hangs directly under Root, with its whole subtree below it.
        EXPECT_EQ(node_names(k->scene->model), (std::vector<std::string>{"Root", "Branch", "Ivy", "Twig", "Leaf"}));
        EXPECT_EQ(names_of(SD_scene_find_node(k->scene, "Root")->children), (std::vector<std::string>{"Branch"}));
        // The cut-out node loses the group flag it had in the original.
        EXPECT_EQ(SD_scene_find_node(k->scene, "Branch")->group, 0);
    }
    // An unknown node is refused and no entity is added.
    EXPECT_EQ(SD_unit_make_instance(unit, root, "Nothing"), 0);
    EXPECT_EQ(SD_unit_entity_count(unit), 2);
}

TEST_F(UnitTest, ForwardersOverEveryEntity)
{
    SD_Entity* root = with_branch();
    SD_Entity* ivy = unit->entities[1];
    EXPECT_EQ(SD_entity_has_struct(root, "Twig"), 1);
    EXPECT_EQ(SD_entity_has_struct(ivy, "Twig"), 0);
    EXPECT_EQ(SD_unit_push_history(unit), 1);
    // One push records history on every entity's sequence.
    EXPECT_EQ(SD_keyseq_undo_count(root->seq), 2);
    EXPECT_EQ(SD_keyseq_undo_count(ivy->seq), 2);
    SD_keyseq_create_struct(root->seq, "Simple", "Moss");
    // Unit undo and redo act on the sequence that gained Moss.
    EXPECT_EQ(SD_unit_undo(unit), 1);
    EXPECT_EQ(SD_entity_has_struct(root, "Moss"), 0);
    EXPECT_EQ(SD_unit_redo(unit), 1);
    EXPECT_EQ(SD_entity_has_struct(root, "Moss"), 1);
    EXPECT_EQ(SD_entity_push_history(root), 1);
    EXPECT_EQ(SD_entity_undo(root), 1);
    EXPECT_EQ(SD_entity_redo(root), 1);

    // The remaining forwarders return nothing to check; the test only runs them over every entity.
    SD_StructTable* own = SD_keyseq_key_at(root->seq, 1)->scene->model;
    SD_unit_bind_materials(unit, own);
    SD_unit_set_brush_constant(unit, 1);
    SD_unit_rebind_devices(unit);
    SD_unit_realign_cameras(unit);
    SD_unit_reset_scripts(unit);
    SD_unit_reload_files(unit);
    EXPECT_EQ(SD_unit_compile_rules(unit), 1);
    SD_UnitList* l = SD_unitlist_alloc();
    // An empty list compiles and resets with success.
    EXPECT_EQ(SD_unitlist_compile_rules(l), 1);
    EXPECT_EQ(SD_unitlist_reset_heaps(l), 1);
    SD_unitlist_free(l);

    // A zero-initialized entity has no sequence, so the entity forwarders return 0.
    SD_Entity bare{};
    EXPECT_EQ(SD_entity_compile_rules(&bare), 0);
    EXPECT_EQ(SD_entity_reset_scripts(&bare), 0);
    EXPECT_EQ(SD_entity_set_env_select(&bare, "x"), 0);
    EXPECT_EQ(SD_entity_push_history(nullptr), 0);

    // A new sequence replaces and frees the old one.
    EXPECT_EQ(SD_entity_set_keyseq(ivy, SD_keyseq_create_default()), 1);
    // The default sequence has no Tendril, which shows the old sequence is no longer the one in
    // use.
    EXPECT_EQ(SD_entity_has_struct(ivy, "Tendril"), 0);
}

} // namespace

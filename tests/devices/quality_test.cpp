// Quality lists, the goal program and its blend, copies and the quality pass.
#include "devices/events.h"
#include "devices/quality.h"
#include "devices/rules.h"
#include "model/horn_record.h"
#include "model/param_follow.h"
#include "tests/devices/node_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using sylvo_test::NodeTest;

namespace {

// A place is the same triple a parameter carries, offset, kind and owner flags, so a goal made
// from it names exactly that parameter.
template <class Param>
SD_ParamPlace place_of(const Param& v)
{
    return {v.offset, v.kind, v.owner_flags};
}

// A goal on a place with the follower settings the blend reads.
SD_Goal* add_goal(SD_Quality* q, SD_ParamPlace place, float base, float nominal, float accel, float random)
{
    // The goal list is created on first use.
    if (!q->goals)
        q->goals = SD_goallist_new();
    SD_Goal* g = SD_qualities_add(q->goals);
    g->place = place;
    g->follower.base = base;
    g->follower.nominal_speed = nominal;
    g->follower.accel = accel;
    g->follower.random = random;
    // The end follower copies the goal's follower with half its base. A shape goal with base 0.4
    // therefore gives an end base of 0.2.
    g->end_follower = g->follower;
    g->end_follower.base = base / 2;
    return g;
}

} // namespace

TEST(QualityList, NamesTildesAndReuse)
{
    SD_QualityList* list = SD_qualitylist_new();
    SD_Quality* plain = SD_qualitylist_get(list, "Happy");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->plain, 1);
    // "~Happy" is stored as a separate entry named "Happy" with plain 0. Lookups tell the two
    // sides apart by the tilde and by exact case.
    SD_Quality* tilde = SD_qualitylist_get(list, "~Happy");
    ASSERT_NE(tilde, nullptr);
    EXPECT_EQ(list->count, 2);
    EXPECT_STREQ(list->entries[1].name, "Happy");
    EXPECT_EQ(list->entries[1].plain, 0);
    EXPECT_EQ(SD_qualitylist_find(list, "Happy"), &list->entries[0]);
    EXPECT_EQ(SD_qualitylist_find(list, "~Happy"), &list->entries[1]);
    EXPECT_EQ(SD_qualitylist_find(list, "happy"), nullptr);

    SD_Quality* normal = SD_qualitylist_get(list, "Normal");
    // Only a plain "Normal" starts at 1; all other entries start at 0.
    EXPECT_FLOAT_EQ(normal->value.value, 1.0f);
    EXPECT_FLOAT_EQ(list->entries[0].value.value, 0.0f);

    // Getting again clears goals and value.
    SD_Quality* again = &list->entries[0];
    again->value.value = 0.6f;
    add_goal(again, {4, 2, 2}, 0.5f, 0, 0, 0);
    // Getting an existing name returns the same entry, clears its goals and value, and does not
    // grow the list, so count stays 3.
    EXPECT_EQ(SD_qualitylist_get(list, "Happy"), again);
    EXPECT_EQ(again->goals, nullptr);
    EXPECT_FLOAT_EQ(again->value.value, 0.0f);
    EXPECT_EQ(list->count, 3);

    // A free entry is taken before the list grows.
    list->entries[1].used = 0;
    EXPECT_EQ(SD_qualitylist_get(list, "Calm"), &list->entries[1]);
    EXPECT_EQ(list->count, 3);
    SD_qualitylist_free(list);
}

TEST(QualityList, OverlongNamesAreRefused)
{
    SD_QualityList* list = SD_qualitylist_new();
    std::string longest(81, 'q');
    // 81 characters are accepted with or without the tilde, so the tilde does not count toward the
    // limit; 82 characters or more are refused.
    EXPECT_NE(SD_qualitylist_get(list, longest.c_str()), nullptr);
    EXPECT_NE(SD_qualitylist_get(list, ("~" + longest).c_str()), nullptr);
    EXPECT_EQ(SD_qualitylist_get(list, (longest + "q").c_str()), nullptr);
    EXPECT_EQ(SD_qualitylist_get(list, std::string(5000, 'x').c_str()), nullptr);
    EXPECT_EQ(list->count, 2);
    // A refused rename leaves the old name in place.
    EXPECT_EQ(SD_quality_set_name(&list->entries[0], std::string(82, 'n').c_str()), 0);
    EXPECT_EQ(std::string(list->entries[0].name), longest);
    EXPECT_EQ(SD_qualitylist_get(nullptr, "a"), nullptr);
    EXPECT_EQ(SD_qualitylist_get(list, nullptr), nullptr);
    SD_qualitylist_free(list);
}

TEST(QualityList, NullNameReinitialises)
{
    SD_QualityList* list = SD_qualitylist_new();
    SD_Quality* q = SD_qualitylist_get(list, "~Normal");
    EXPECT_FLOAT_EQ(q->value.value, 0.0f); // only the plain "Normal" starts at 1
    add_goal(q, {4, 2, 2}, 0.5f, 0, 0, 0);
    // A null name resets the entry: its goals are dropped and its name is emptied, but the entry
    // stays in use.
    EXPECT_EQ(SD_quality_set_name(q, nullptr), 1);
    EXPECT_EQ(q->goals, nullptr);
    EXPECT_STREQ(q->name, "");
    EXPECT_EQ(q->used, 1);
    SD_qualitylist_free(list);
}

// Worked by hand from the five steps: Normal gives the base; a quality with
// both sides blends them by the plain value and replaces the base; one-sided
// qualities blend from the base; the sum is divided by the additions.
TEST_F(NodeTest, GoalProgramBlendsWorkedByHand)
{
    struct Case {
        const char* what;
        bool with_pair;
        float base, nominal, accel;
    };
    const Case cases[] = {
        // base N; Sad: blend(N, S, 0.5); one addition.
        {"Normal and Sad", false, 0.35f, 0.25f, 0.1f},
        // Happy pair: blend(T, H, 0.25) = base 0.25, nominal 0.3, accel 0 -> the base;
        // Sad: blend(base, S, 0.5) = 0.225, 0.35, 0; (pair + Sad) / 2.
        {"Normal, Happy and ~Happy, Sad", true, 0.2375f, 0.325f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SD_Struct* node = SD_node_create("Horn", "h");
        auto* horn = static_cast<SD_Horn*>(node->type_record);
        SD_ParamPlace length = place_of(horn->length[0]);
        SD_ParamPlace shape = place_of(horn->shape[0]);
        // Each case builds its own node and list, so the two cases share no goals.
        SD_QualityRecord* r = node->quality;
        r->qualities = SD_qualitylist_new();
        // Entries move while the list grows: made first, then found.
        for (const char* name : {"Normal", "~Happy", "Happy", "Sad"})
            if (c.with_pair || std::strstr(name, "Happy") == nullptr)
                SD_qualitylist_get(r->qualities, name);
        SD_Quality* normal = SD_quality_find(r, "Normal");
        add_goal(normal, length, 0.5f, 0.1f, 0.2f, 0);
        add_goal(normal, shape, 0.4f, 0, 0, 0);
        if (c.with_pair) {
            SD_Quality* tilde = SD_quality_find(r, "~Happy");
            add_goal(tilde, length, 0.0f, 0.2f, 0, 0);
            SD_Quality* happy = SD_quality_find(r, "Happy");
            add_goal(happy, length, 1.0f, 0.6f, 0, 0);
            happy->value.value = 0.25f;
            tilde->value.value = 0.9f; // the "~" side's value is not a weight
        }
        SD_Quality* sad = SD_quality_find(r, "Sad");
        add_goal(sad, length, 0.2f, 0.4f, 0, 0);
        sad->value.value = 0.5f;
        ASSERT_EQ(SD_quality_compile(r), 1);
        ASSERT_NE(r->program, nullptr);
        // Two program entries, one each for length and shape, the two places named by goals,
        // however many qualities name them.
        EXPECT_EQ(r->program->count, 2);
        horn->length[0].follower.offset = 0.3f; // cleared by the blend
        SD_quality_eval_program(r, node);
        const SD_Follower& f = horn->length[0].follower;
        EXPECT_NEAR(f.base, c.base, 1e-6);
        EXPECT_NEAR(f.nominal_speed, c.nominal, 1e-6);
        EXPECT_NEAR(f.accel, c.accel, 1e-6);
        EXPECT_FLOAT_EQ(f.offset, 0.0f);
        // Only Normal names the shape: no addition, it takes Normal's goal,
        // begin and end.
        EXPECT_FLOAT_EQ(horn->shape[0].begin_follower.base, 0.4f);
        EXPECT_FLOAT_EQ(horn->shape[0].end_follower.base, 0.2f);
        SD_node_free(node);
    }
}

TEST_F(NodeTest, CopiesCarryQualitiesAndProgramButNoRules)
{
    SD_Struct* node = SD_node_create("Horn", "h");
    auto* horn = static_cast<SD_Horn*>(node->type_record);
    SD_QualityRecord* r = node->quality;
    // The hand-down flag is set so the copy can be seen to carry the flags.
    r->flags = SD_QUALITY_HAND_DOWN;
    r->qualities = SD_qualitylist_new();
    SD_Quality* q = SD_qualitylist_get(r->qualities, "~Happy");
    q->value.value = 0.75f;
    add_goal(q, place_of(horn->length[0]), 0.5f, 0.1f, 0, 0);
    // The script declares one timer and one Collision event, so parsing the copy's rules must make
    // one of each.
    ASSERT_EQ(SD_node_set_script(node, "Declare Timer: t; on (Collision) { Set Quality: Happy = 1; }"), 1);
    ASSERT_EQ(SD_rules_parse_node(node), 1);
    ASSERT_EQ(SD_quality_compile(r), 1);

    SD_Struct* copy = SD_node_copy(node);
    ASSERT_NE(copy, nullptr);
    SD_QualityRecord* c = copy->quality;
    EXPECT_EQ(c->flags, SD_QUALITY_HAND_DOWN);
    ASSERT_NE(c->qualities, nullptr);
    ASSERT_EQ(c->qualities->count, 1);
    // The copy has its own entries and goals, so changes to the source list do not reach it.
    EXPECT_NE(c->qualities->entries, r->qualities->entries);
    EXPECT_STREQ(c->qualities->entries[0].name, "Happy");
    EXPECT_EQ(c->qualities->entries[0].plain, 0);
    EXPECT_FLOAT_EQ(c->qualities->entries[0].value.value, 0.75f);
    ASSERT_NE(c->qualities->entries[0].goals, nullptr);
    EXPECT_NE(c->qualities->entries[0].goals, q->goals);
    ASSERT_NE(c->program, nullptr);
    ASSERT_EQ(c->program->count, 1);
    // The program points into the copy's own list.
    EXPECT_EQ(c->program->entries[0].pairs[0].tilde, &c->qualities->entries[0]);
    // Events and timers are not copied; they are made only when the copy's rules are parsed.
    EXPECT_EQ(c->events, nullptr);
    EXPECT_EQ(c->timers, nullptr);
    // Compiling the copy's rules makes them.
    EXPECT_EQ(SD_rules_parse_node(copy), 1);
    EXPECT_EQ(c->events->count, 1);
    EXPECT_EQ(c->timers->count, 1);
    SD_node_free(node);
    SD_node_free(copy);
}

TEST_F(NodeTest, QualityPassHandsValuesDownAndStepsTheRest)
{
    for (int direct : {0, 1}) {
        SCOPED_TRACE(direct ? "direct links only" : "whole subtree");
        SD_Scene* scene = SD_scene_new();
        // The links form a chain a, b, c with d linked to none. This shows how far values travel
        // from a, and that an unlinked node gets nothing.
        SD_Struct* a = sylvo_test::add_node(scene, "a", {"b"});
        SD_Struct* b = sylvo_test::add_node(scene, "b", {"c"});
        SD_Struct* c = sylvo_test::add_node(scene, "c");
        SD_Struct* d = sylvo_test::add_node(scene, "d");
        for (SD_Struct* n : {a, b, c, d}) {
            n->quality->qualities = SD_qualitylist_new();
            SD_qualitylist_get(n->quality->qualities, "Mood");
            SD_qualitylist_get(n->quality->qualities, "~Mood");
            ASSERT_EQ(SD_node_set_script(n, "Declare Timer: t 0.5;"), 1);
            ASSERT_EQ(SD_rules_parse_node(n), 1);
        }
        a->quality->flags = SD_QUALITY_HAND_DOWN | (direct ? SD_QUALITY_DIRECT : 0);
        // Entry 0 is "Mood" and entry 1 is "~Mood", in the order they were got.
        SD_fvalue_set_displaced(&a->quality->qualities->entries[0].value, 0.7f);
        SD_fvalue_set_displaced(&a->quality->qualities->entries[1].value, 0.2f);
        SD_quality_pass(scene->model);
        auto mood = [](SD_Struct* n, int i) { return n->quality->qualities->entries[i].value.value; };
        auto timer = [](SD_Struct* n) { return n->quality->timers->entries[0].value; };
        EXPECT_FLOAT_EQ(mood(b, 0), 0.7f);
        EXPECT_FLOAT_EQ(mood(b, 1), 0.2f);
        // With the direct flag only b, linked straight from a, receives the values; without it c,
        // one step further, receives them too.
        EXPECT_FLOAT_EQ(mood(c, 0), direct ? 0.0f : 0.7f);
        EXPECT_FLOAT_EQ(mood(d, 0), 0.0f);
        // The originating node and the unmarked ones run their timers; the
        // nodes that received values do not.
        EXPECT_FLOAT_EQ(timer(a), 0.5f);
        EXPECT_FLOAT_EQ(timer(b), 1.0f);
        EXPECT_FLOAT_EQ(timer(c), direct ? 0.5f : 1.0f);
        EXPECT_FLOAT_EQ(timer(d), 0.5f);
        SD_scene_free(scene);
    }
}

TEST(QualityRecord, CompileWithoutListAndFreeingNull)
{
    SD_QualityRecord* r = SD_quality_new();
    // With no quality list, compiling succeeds and leaves no program, while a null record is
    // refused.
    EXPECT_EQ(SD_quality_compile(r), 1);
    EXPECT_EQ(r->program, nullptr);
    EXPECT_EQ(SD_quality_compile(nullptr), 0);
    // With no program there is nothing to apply, so a null node is accepted. Freeing null and
    // finding in a null record are also accepted.
    SD_quality_eval_program(r, nullptr);
    SD_quality_free(r);
    SD_quality_free(nullptr);
    EXPECT_EQ(SD_quality_find(nullptr, "x"), nullptr);
}

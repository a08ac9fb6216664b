// Compiling rule texts, running their statements and the formula resolver.
#include "devices/events.h"
#include "devices/quality.h"
#include "devices/rules.h"
#include "model/horn_record.h"
#include "model/param_follow.h"
#include "model/primitive.h"
#include "runtime/formula.h"
#include "runtime/text_reader.h"
#include "tests/devices/node_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// A Horn node with the qualities Happy and ~Happy and the records installed.
class RuleTest : public sylvo_test::NodeTest {
protected:
    // Each test starts with a fresh Horn node. `horn` views its type record as SD_Horn, so
    // parameters can be set and read directly.
    void SetUp() override
    {
        NodeTest::SetUp();
        node = SD_node_create("Horn", "h");
        ASSERT_NE(node, nullptr);
        horn = static_cast<SD_Horn*>(node->type_record);
        node->quality->qualities = SD_qualitylist_new();
        SD_qualitylist_get(node->quality->qualities, "Happy");
        SD_qualitylist_get(node->quality->qualities, "~Happy");
    }
    void TearDown() override { SD_node_free(node); }

    // Compiles a rule text; the result, with everything printed meanwhile.
    int compile(const std::string& text, std::string* messages = nullptr)
    {
        // Returns 1 or 0 from SD_rules_parse_node. Stdout and stderr are captured together, so a
        // message can be matched whichever stream it went to.
        SD_node_set_script(node, text.c_str());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int r = SD_rules_parse_node(node);
        std::string out = testing::internal::GetCapturedStdout();
        out += testing::internal::GetCapturedStderr();
        if (messages)
            *messages = out;
        return r;
    }
    // Dispatches a collision of that distance; what the statements printed.
    std::string collide(float distance = 0.5f, int* ran = nullptr)
    {
        // The normal's y is -0.5, so Collision:NormalY echoes -0.5. No other object is given, and
        // Collision:Other reads 0.
        SD_CollisionEvent ev{"Collision", {0.25f, -0.5f, 1.0f}, distance, nullptr};
        testing::internal::CaptureStdout();
        int r = SD_collision_dispatch(node, &ev);
        if (ran)
            *ran = r;
        return testing::internal::GetCapturedStdout();
    }
    // Looks up the quality without a null check, so the name must exist.
    float quality(const char* name) { return SD_quality_find(node->quality, name)->value.value; }

    SD_Struct* node = nullptr;
    SD_Horn* horn = nullptr;
};

} // namespace

// The accel is preset after compiling to show that Speed leaves it alone. The memcmp calls check
// that the neighbouring length[1] and the segments are untouched.
TEST_F(RuleTest, SpeedStatementChangesOnlyThatFollowersSpeed)
{
    ASSERT_EQ(compile("on (Collision) { Speed Horn: Length = 0.3; }"), 1);
    FValue before = horn->length[0];
    SD_Horn whole = *horn;
    horn->length[0].follower.accel = 0.125f;
    collide();
    const SD_Follower& f = horn->length[0].follower;
    EXPECT_FLOAT_EQ(f.speed, 0.3f);
    EXPECT_FLOAT_EQ(f.nominal_speed, 0.3f);
    EXPECT_FLOAT_EQ(f.accel, 0.125f);
    EXPECT_FLOAT_EQ(horn->length[0].value, before.value);
    EXPECT_EQ(std::memcmp(&horn->length[1], &whole.length[1], sizeof(FValue)), 0);
    EXPECT_EQ(std::memcmp(&horn->segments[0], &whole.segments[0], sizeof(FValue)), 0);
}

// Worked values: Happy is set to 2, clamped to 1, then to -3 + 1 = -2, clamped to 0. Accel 4 is
// clamped to 1. The expected Shape comes from SD_range_set_goal on a copy, with both ends at 0.75.
TEST_F(RuleTest, StatementsOnQualitiesTimersAndParameters)
{
    ASSERT_EQ(compile("Declare Timer: t;\n"
                      "on (Collision) {\n"
                      "  Set Quality: Happy = 2;\n"
                      "  set Quality: Happy = -3 + Quality:Happy;\n"
                      "  Goal Timer: t = 2;\n"
                      "  Set Horn: Length = 0.5;\n"
                      "  Goal Horn: Shape = 0.75;\n"
                      "  Accel Primitiv: Points = 4;\n"
                      "}"),
              1);
    Range shape = horn->shape[0];
    SD_range_set_goal(&shape, 0.75f, 0.75f);
    collide();
    EXPECT_FLOAT_EQ(quality("Happy"), 0.0f); // 1, then -2 clamped

    EXPECT_FLOAT_EQ(SD_timertable_find(node->quality->timers, "t")->value, 2.0f);
    const FValue& len = horn->length[0];
    // Set takes a normalised value: 0.5 lands halfway between min and max.
    EXPECT_FLOAT_EQ(len.value, len.min + 0.5f * (len.max - len.min));
    EXPECT_FLOAT_EQ(node->primitive->points[0].follower.accel, 1.0f); // clamped to 1
    EXPECT_EQ(std::memcmp(&horn->shape[0].begin_follower, &shape.begin_follower, sizeof(SD_Follower)), 0);
    EXPECT_EQ(std::memcmp(&horn->shape[0].end_follower, &shape.end_follower, sizeof(SD_Follower)), 0);
}

TEST_F(RuleTest, CompileOutcomes)
{
    // `events` and `timers` are the table counts left after compiling, including after failed
    // compiles.
    struct Case {
        const char* text;
        int ok;
        const char* message; // part of what is printed; "" for nothing
        int events, timers;
    };
    // Top-level errors carry "Line N:". Entries compiled before an error stay, so "a 1 2 3" leaves
    // one timer. "~Happy" is rejected as an lvalue, and "on (Timer)" without a name is accepted.
    const Case cases[] = {
        {"", 1, "", 0, 0},
        {"Declare Timer: a 0.25 2; declare Timer: b;", 1, "", 0, 2},
        {"Declare Other\non (Spot) { }", 1, "", 1, 0},
        {"On (Timer: a) { Echo 1; } on (Timer) {}", 1, "", 2, 0},
        {"on (Collision) { Set Horn: Nothing = 1; }", 0, "undefined parameter for lvalue: 'Horn:Nothing'", 1, 0},
        {"on (Collision) { Set Horn   :   Length = 1; }", 1, "", 1, 0},
        {"on (Collision) { Set Quality: q = 1 +; }", 0, "rvalue: parsing error at 'Set'", 1, 0},
        {"on (Collision) { Echo ; }", 0, "missing rvalue", 1, 0},
        {"on (Collision) { Set Quality q = 1; }", 0, "missing ':'", 1, 0},
        {"on (Collision) { Set Quality: = 1; }", 0, "missing lvalue", 1, 0},
        {"on (Collision) { Set Quality: ~Happy = 1; }", 0, "missing lvalue", 1, 0},
        {"on (Collision) { Set : q = 1; }", 0, "missing lvalue", 1, 0},
        {"on (Collision) { Set Quality: q 1; }", 0, "missing '='", 1, 0},
        {"on (Collision) { Jump Quality: q = 1; }", 0, "unknown command:  Jump", 1, 0},
        {"on (Collision) { ; }", 0, "unknown command:  ;", 1, 0},
        {"Declare Timer a;", 0, "missing ':'", 0, 0},
        {"Declare Timer: ;", 0, "missing lvalue", 0, 0},
        {"Declare Timer: a 1 2 3;", 0, "missing ';'", 0, 1},
        {"on Collision {}", 0, "Line 1: missing '('", 0, 0},
        {"on (Bump) {}", 0, "Line 1: unknown event 'Bump'", 0, 0},
        {"\non (Collision {}", 0, "Line 2: missing ')'", 0, 0},
        {"on (Collision) Set", 0, "Line 1: missing 'text'", 0, 0},
        {"Forget it;", 0, "Line 1: unknown command:  Forget", 0, 0},
        {"; on", 0, "Line 1: unknown command:  ; on", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string messages;
        EXPECT_EQ(compile(c.text, &messages), c.ok);
        // An empty expected message means nothing at all may be printed.
        if (*c.message)
            EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        else
            EXPECT_EQ(messages, "");
        EXPECT_EQ(node->quality->events->count, c.events);
        EXPECT_EQ(node->quality->timers->count, c.timers);
    }
}

TEST_F(RuleTest, OverlongNamesFailWithAMessage)
{
    // The limits tested are timer names of 31 characters versus 32, event names after "Timer:" of
    // 25 versus 26, quality names of 79 versus 80, and a parameter "Horn:" plus 75 letters, 80
    // characters in all, which fails.
    std::string t31(31, 't'), t32(32, 't');
    std::string e25(25, 'e'), e26(26, 'e');
    std::string q79(79, 'q'), q80(80, 'q');
    std::string p = "Horn:" + std::string(75, 'L');
    struct Case {
        std::string text;
        int ok;
    };
    const Case cases[] = {
        {"Declare Timer: " + t31 + ";", 1},
        {"Declare Timer: " + t32 + ";", 0},
        {"on (Timer: " + e25 + ") {}", 1},
        {"on (Timer: " + e26 + ") {}", 0},
        {"on (Spot) { Set Quality: " + q79 + " = 1; }", 1},
        {"on (Spot) { Set Quality: " + q80 + " = 1; }", 0},
        {"on (Spot) { Set Timer: " + std::string(5000, 'x') + " = 1; }", 0},
        {"on (Spot) { Set " + p + " = 1; }", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::string messages;
        EXPECT_EQ(compile(c.text, &messages), c.ok);
        if (!c.ok) {
            EXPECT_NE(messages.find("too long"), std::string::npos) << messages;
        }
        // Whatever compiled, every stored event name stays shorter than SD_EVENT_NAME_SIZE.
        for (int i = 0; i < node->quality->events->count; ++i)
            EXPECT_LT(std::strlen(node->quality->events->entries[i].name), size_t{SD_EVENT_NAME_SIZE});
    }
}

TEST_F(RuleTest, ANodeWithoutRuleTextKeepsItsTables)
{
    ASSERT_EQ(compile("Declare Timer: t; on (Spot) {}"), 1);
    SD_EventTable* events = node->quality->events;
    SD_TimerTable* timers = node->quality->timers;
    // With no rule text, parsing succeeds and keeps the earlier event and timer tables. A null
    // node gives 0.
    SD_node_set_script(node, nullptr);
    EXPECT_EQ(SD_rules_parse_node(node), 1);
    EXPECT_EQ(node->quality->events, events);
    EXPECT_EQ(node->quality->timers, timers);
    EXPECT_EQ(SD_rules_parse_node(nullptr), 0);
}

TEST_F(RuleTest, CollisionValuesOnlyDuringACollision)
{
    ASSERT_EQ(compile("on (Collision) { Echo Collision:Distance; Echo Collision:NormalY; Echo Collision:Other; }\n"
                      "on (Spot) { Echo Collision:Distance; }"),
              1);
    int ran = 0;
    EXPECT_EQ(collide(0.75f, &ran), "Event: 'Collision' result: 0.75\n"
                                    "Event: 'Collision' result: -0.5\n"
                                    "Event: 'Collision' result: 0\n");
    EXPECT_EQ(ran, 1);
    testing::internal::CaptureStdout();
    // Outside a collision dispatch, Collision values read 0. Dispatching by the name "Collision"
    // runs the three statements with no record, so each prints 0.
    EXPECT_EQ(SD_event_dispatch(node->quality->events, node, "Spot"), 1);
    // The name alone is no collision record.
    EXPECT_EQ(SD_event_dispatch(node->quality->events, node, "Collision"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Event: 'Spot' result: 0\n"
                                                      "Event: 'Collision' result: 0\n"
                                                      "Event: 'Collision' result: 0\n"
                                                      "Event: 'Collision' result: 0\n");
}

TEST_F(RuleTest, TwoCollisionEntriesRunInOrder)
{
    // Both Collision blocks run in text order, and the Spot block between them is skipped.
    ASSERT_EQ(compile("on (Collision) { Echo 1; } on (Spot) { Echo 2; } on (Collision) { Echo 3; }"), 1);
    EXPECT_EQ(collide(), "Event: 'Collision' result: 1\nEvent: 'Collision' result: 3\n");
}

TEST_F(RuleTest, RunTimeMissingTargetsPrintAndSkip)
{
    ASSERT_EQ(compile("on (Collision) { Set Quality: Sad = 1; Set Timer: t = 1; Set Quality: Happy = 0.5; }"), 1);
    // Missing targets print a message and are skipped, so the third statement still sets Happy.
    EXPECT_EQ(collide(), "can't access Quality 'Sad'\ncan't access Timer 't'\n");
    EXPECT_FLOAT_EQ(quality("Happy"), 0.5f);
}

TEST_F(RuleTest, ResolverReadsQualitiesTimersAndParameters)
{
    horn->length[0].min = 0;
    horn->length[0].max = 4;
    horn->length[0].value = 1;
    IValue& points = node->primitive->points[0];
    points.min = 2;
    points.max = 10;
    points.value = 4;
    ASSERT_EQ(compile("Declare Timer: t;\n"
                      "on (Collision) {\n"
                      "  Set Quality: Happy = 0.25;\n"
                      "  Set Timer: t = Quality:Happy * 8;\n"
                      "  Echo Timer:t; Echo Horn:Length; Echo Primitiv:Points; Echo Nothing:Here;\n"
                      "}"),
              1);
    // Worked values: Timer t is 0.25 × 8 = 2. Horn:Length reads normalised, (1 - 0) / (4 - 0) =
    // 0.25. An unknown name reads 0.
    EXPECT_EQ(collide(), "Event: 'Collision' result: 2\n"
                         "Event: 'Collision' result: 0.25\n"
                         "Event: 'Collision' result: 0.28125\n"
                         "Event: 'Collision' result: 0\n");
    // The context stays after the event.
    EXPECT_DOUBLE_EQ(SD_formula_var_value("Quality:Happy"), 0.25);
    EXPECT_DOUBLE_EQ(SD_formula_var_value("Quality:~Happy"), 0.0);
}

TEST_F(RuleTest, ResolverGivesZeroForEmptyRanges)
{
    ASSERT_EQ(compile("on (Collision) { Echo Horn:Length; Echo Primitiv:Points; Echo Horn:Shape; }"), 1);
    // Degenerate ranges read 0: a length with min equal to max, points with min above max, and a
    // shape whose begin ends are equal.
    horn->length[0].min = horn->length[0].max = 2;
    horn->length[0].value = 3;
    node->primitive->points[0].min = 5;
    node->primitive->points[0].max = 4;
    horn->shape[0].begin_min = horn->shape[0].begin_max = 1;
    EXPECT_EQ(collide(), "Event: 'Collision' result: 0\n"
                         "Event: 'Collision' result: 0\n"
                         "Event: 'Collision' result: 0\n");
}

TEST_F(RuleTest, ContextIsDroppedWithItsRecord)
{
    ASSERT_EQ(compile("on (Collision) { Set Quality: Happy = 1; }"), 1);
    collide();
    EXPECT_DOUBLE_EQ(SD_formula_var_value("Quality:Happy"), 1.0);
    // Freeing the node drops the resolver context, so the same name then reads 0. A null name also
    // reads 0.
    SD_node_free(node);
    node = nullptr;
    EXPECT_DOUBLE_EQ(SD_formula_var_value("Quality:Happy"), 0.0);
    EXPECT_DOUBLE_EQ(SD_formula_var_value(nullptr), 0.0);
}

TEST_F(RuleTest, InstalledResolverServesFormulas)
{
    ASSERT_EQ(compile("on (Collision) { Set Quality: Happy = 0.5; }"), 1);
    collide();
    SF_func* f = SF_func_new();
    // Formulas parsed outside rules resolve names through the same context: 0.5 × 4 = 2.
    ASSERT_EQ(SF_func_parse_refs(f, "Quality:Happy * 4"), 1);
    EXPECT_DOUBLE_EQ(SF_func_eval(0, f), 2.0);
    SF_func_free(f);
}

TEST_F(RuleTest, CompilingInsideAnotherReadLeavesItIntact)
{
    ASSERT_EQ(Text_string_open("first second third\n\n"), 1);
    EXPECT_STREQ(Text_word_get(), "first");
    // The reader must return to the outer text afterwards, so the next word is still "second".
    EXPECT_EQ(compile("Declare Timer: t; on (Spot) { Echo 1; }"), 1);
    EXPECT_STREQ(Text_word_get(), "second");
    Text_string_close();
}

TEST_F(RuleTest, SceneCompileGoesOnPastFailures)
{
    SD_Scene* scene = SD_scene_new();
    SD_Struct* a = sylvo_test::add_node(scene, "a");
    SD_Struct* b = sylvo_test::add_node(scene, "b");
    SD_node_set_script(a, "on (Bump) {}");
    SD_node_set_script(b, "on (Spot) {}");
    testing::internal::CaptureStderr();
    // Compiling the scene goes on after node a fails, so b still gets its Spot event. A null scene
    // gives 0.
    EXPECT_EQ(SD_scene_compile_rules(scene), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown event 'Bump'"), std::string::npos);
    EXPECT_EQ(b->quality->events->count, 1);
    EXPECT_EQ(SD_scene_compile_rules(nullptr), 0);
    SD_scene_free(scene);
}

TEST_F(RuleTest, ValuesBeyondTheFloatsSaturateAndNoNumberWritesNothing)
{
    // 1e300 * 1e300 overflows to infinity, so the difference is not a number.
    const std::string no_number = "(1e300 * 1e300) - (1e300 * 1e300)";
    ASSERT_EQ(compile("Declare Timer: t;\n"
                      "on (Collision) {\n"
                      "  Set Quality: Happy = 0.5; Set Horn: Length = 0.25;\n"
                      "  Set Timer: t = -1e300;\n"
                      "  Set Quality: Happy = " + no_number + ";\n"
                      "  Set Horn: Length = " + no_number + ";\n"
                      "  Goal Horn: Shape = 1e300;\n"
                      "}"),
              1);
    Range shape = horn->shape[0];
    SD_range_set_goal(&shape, 1.0f, 1.0f);
    collide();
    // Worked values: -1e300 saturates to -HUGE_VALF. The not-a-number writes leave Happy at 0.5
    // and Length at 0.25. Goal 1e300 matches a goal of 1.
    EXPECT_EQ(SD_timertable_find(node->quality->timers, "t")->value, -HUGE_VALF);
    EXPECT_FLOAT_EQ(quality("Happy"), 0.5f);
    const FValue& len = horn->length[0];
    EXPECT_FLOAT_EQ(len.value, len.min + 0.25f * (len.max - len.min));
    EXPECT_EQ(std::memcmp(&horn->shape[0].begin_follower, &shape.begin_follower, sizeof(SD_Follower)), 0);
}

TEST_F(RuleTest, PercentStaysTheFormulasOperator)
{
    // Lines starting with '#' are comments, and '%' is the remainder operator: 7 % 4 = 3.
    ASSERT_EQ(compile("# a comment line\non (Collision) { Echo 7 % 4; } # and one after\n"), 1);
    EXPECT_EQ(collide(), "Event: 'Collision' result: 3\n");
}

// The Script component's record: its source, recompilation with kept
// values, the "time" source, copies, animation and take-over.
#include "model/script_record.h"

#include "model/script_compile.h"
#include "model/script_value.h"
#include "runtime/formula.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using ScriptPtr = std::unique_ptr<SD_Script, int (*)(SD_Script*)>;

// Builds a script with SD_script_free as its deleter. With a source, it sets and rebuilds it,
// expecting success and an empty stderr.
ScriptPtr make(const char* source = nullptr)
{
    ScriptPtr s(SD_script_new(), SD_script_free);
    EXPECT_TRUE(s);
    if (source) {
        EXPECT_EQ(SD_script_set_source(s.get(), source), 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(SD_script_rebuild(s.get()), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    return s;
}

// Looks up a script parameter by name in its environment, null when absent.
SD_Value* param(SD_Script* s, const char* name)
{
    return SD_valuetable_find(s->env->parameters, name);
}

// Reads a global's current value, or -1 when it is missing, so absent and zero are told apart.
float global(const char* name)
{
    SD_Value* e = SD_valuetable_find(SD_script_globals()->parameters, name);
    return e ? e->current : -1;
}

// A float and a range parameter, plus an init function that rebuild runs to set size to 0.25.
const char* kSource = "fvalue size; Range band;\n(defun init (assign size 0.25))\n";

TEST(ScriptRecord, SourcesEndWithAnEmptyLine)
{
    struct Case {
        const char* text;
        const char* stored;
    };
    // Stored text always ends in "\n\n". Text already ending so is kept; otherwise "\n\n" is
    // appended, so "a\n" becomes "a\n\n\n" and "" becomes "\n\n".
    const Case cases[] = {
        {"a\n\n", "a\n\n"}, {"a\n", "a\n\n\n"}, {"", "\n\n"}, {"a", "a\n\n"}, {"\n\n", "\n\n"}, {"\n", "\n\n\n"},
    };
    ScriptPtr s = make();
    for (const Case& c : cases) {
        ASSERT_EQ(SD_script_set_source(s.get(), c.text), 1);
        EXPECT_STREQ(s->text, c.stored) << c.text;
    }
    // A null source clears the text; a null script is refused with 0.
    ASSERT_EQ(SD_script_set_source(s.get(), nullptr), 1);
    EXPECT_EQ(s->text, nullptr);
    EXPECT_EQ(SD_script_set_source(nullptr, "a"), 0);
}

TEST(ScriptRecord, RebuildDefinesTheGlobalsAndRunsInit)
{
    // Scene time becomes the global ftime on rebuild.
    SF_scene_time = 0.375;
    ScriptPtr s = make();
    // The script's number value becomes the global Number on rebuild.
    s->number[0].value = 42;
    ASSERT_EQ(SD_script_set_source(s.get(), kSource), 1);
    ASSERT_EQ(SD_script_rebuild(s.get()), nullptr);
    ASSERT_NE(param(s.get(), "size"), nullptr);
    ASSERT_NE(param(s.get(), "band"), nullptr);
    EXPECT_FLOAT_EQ(param(s.get(), "size")->param.f.value, 0.25f);
    EXPECT_FLOAT_EQ(global("Number"), 42);
    EXPECT_FLOAT_EQ(global("piter"), 1);
    EXPECT_FLOAT_EQ(global("ftime"), 0.375f);
    // No device layer here: the Time device reads 0.
    EXPECT_FLOAT_EQ(global("time"), 0);
    // An installed time source sets the global time; setting it back to null returns time to 0.
    SD_script_time_source_set([] { return 0.75f; });
    ASSERT_EQ(SD_script_rebuild(s.get()), nullptr);
    EXPECT_FLOAT_EQ(global("time"), 0.75f);
    SD_script_time_source_set(nullptr);
    ASSERT_EQ(SD_script_rebuild(s.get()), nullptr);
    EXPECT_FLOAT_EQ(global("time"), 0);
}

TEST(ScriptRecord, RebuildKeepsParameterValues)
{
    // Rebuilding keeps the value and bounds of surviving parameters. A new one starts at 0, and
    // saved stays null.
    ScriptPtr s = make("fvalue size; ivalue count;\n");
    SD_value_assign(param(s.get(), "size"), 0.6f, 0.6f);
    param(s.get(), "size")->param.f.max = 4;
    SD_value_assign(param(s.get(), "count"), 7, 7);
    ASSERT_EQ(SD_script_set_source(s.get(), "fvalue size; ivalue count; fvalue more;\n"), 1);
    ASSERT_EQ(SD_script_rebuild(s.get()), nullptr);
    EXPECT_FLOAT_EQ(param(s.get(), "size")->param.f.value, 0.6f);
    EXPECT_FLOAT_EQ(param(s.get(), "size")->param.f.max, 4);
    EXPECT_EQ(param(s.get(), "count")->param.i.value, 7);
    EXPECT_FLOAT_EQ(param(s.get(), "more")->param.f.value, 0);
    EXPECT_EQ(s->saved, nullptr);
}

TEST(ScriptRecord, RebuildReportsWhereCompilationStopped)
{
    // The stop pointer must lie inside the stored text, which includes the appended empty line.
    ScriptPtr s = make();
    ASSERT_EQ(SD_script_set_source(s.get(), "(dump 1)\n(frob 2)\n"), 1);
    testing::internal::CaptureStderr();
    const char* stop = SD_script_rebuild(s.get());
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(stop, nullptr);
    EXPECT_GE(stop, s->text);
    EXPECT_LE(stop, s->text + std::strlen(s->text));
    EXPECT_NE(err.find("unknown command:  frob"), std::string::npos) << err;
    // Without a source there is nothing to compile and nothing to report.
    ScriptPtr empty = make();
    // With no source, rebuild reports nothing and run_init returns 1.
    EXPECT_EQ(SD_script_rebuild(empty.get()), nullptr);
    EXPECT_EQ(SD_script_run_init(empty.get()), 1);
}

TEST(ScriptRecord, CopiesAreIndependent)
{
    // The copy duplicates text, environment and saved values, and still rebuilds after the
    // original is freed.
    ScriptPtr s = make(kSource);
    s->saved = SD_valuetable_copy(s->env->parameters);
    ScriptPtr c(SD_script_copy(s.get()), SD_script_free);
    ASSERT_TRUE(c);
    EXPECT_NE(c->text, s->text);
    EXPECT_STREQ(c->text, s->text);
    EXPECT_NE(c->env, s->env);
    EXPECT_NE(c->saved, s->saved);
    EXPECT_FLOAT_EQ(param(c.get(), "size")->param.f.value, 0.25f);
    s.reset();
    EXPECT_EQ(SD_script_rebuild(c.get()), nullptr);
    EXPECT_FLOAT_EQ(param(c.get(), "size")->param.f.value, 0.25f);
}

// Interpolates between two keys at times 0 and 1. Sample 2 lands halfway (size (0.2+0.8)/2 = 0.5,
// Number (10+20)/2 = 15) and sample 4 on the second key (0.8).
TEST(ScriptRecord, ParameterValuesAnimateWithNumber)
{
    ScriptPtr a = make(kSource);
    ScriptPtr b(SD_script_copy(a.get()), SD_script_free);
    SD_value_assign(param(a.get(), "size"), 0.2f, 0.2f);
    SD_value_assign(param(b.get(), "size"), 0.8f, 0.8f);
    a->number[0].value = 10;
    b->number[0].value = 20;
    void* keys[2] = {a.get(), b.get()};
    const float times[2] = {0, 1};
    ASSERT_EQ(SD_script_interpolate(a.get(), keys, times, 2, 5, 0), 1);
    ASSERT_EQ(SD_script_set_sample(a.get(), 2), 1);
    EXPECT_NEAR(param(a.get(), "size")->param.f.value, 0.5f, 1e-5);
    EXPECT_NEAR(a->number[0].value, 15, 1e-4);
    ASSERT_EQ(SD_script_set_sample(a.get(), 4), 1);
    EXPECT_NEAR(param(a.get(), "size")->param.f.value, 0.8f, 1e-5);
}

TEST(ScriptRecord, TakeOverHandsOnTheProgramButKeepsValues)
{
    // The target gets the source's text and parameter set in its own environment: gone appears and
    // other is dropped. The target's own size 0.1 stays, min is lowered from 0.4 to 0.1 to hold
    // it, and max 2 and the number bound come from the source. The source is itself among the
    // targets.
    ScriptPtr s = make("fvalue size; fvalue gone;\n(defun init (assign size 0.5))\n");
    ScriptPtr t = make("fvalue size; fvalue other;\n");
    param(s.get(), "size")->param.f.min = 0.4f;
    param(s.get(), "size")->param.f.max = 2;
    SD_value_assign(param(t.get(), "size"), 0.1f, 0.1f);
    s->number[0].max = 300;
    void* targets[2] = {t.get(), s.get()};
    ASSERT_EQ(SD_script_take_over(s.get(), targets, 2), 1);
    EXPECT_STREQ(t->text, s->text);
    EXPECT_NE(t->env, s->env);
    ASSERT_NE(param(t.get(), "gone"), nullptr);
    EXPECT_EQ(param(t.get(), "other"), nullptr);
    // Own value kept, the source's bounds widened to hold it.
    EXPECT_FLOAT_EQ(param(t.get(), "size")->param.f.value, 0.1f);
    EXPECT_FLOAT_EQ(param(t.get(), "size")->param.f.min, 0.1f);
    EXPECT_FLOAT_EQ(param(t.get(), "size")->param.f.max, 2);
    EXPECT_FLOAT_EQ(t->number[0].max, 300);
    EXPECT_EQ(t->saved, nullptr);

    // Values kept aside by the target are the ones it keeps.
    t->saved = SD_valuetable_copy(t->env->parameters);
    SD_value_assign(SD_valuetable_find(t->saved, "size"), 0.9f, 0.9f);
    ASSERT_EQ(SD_script_take_over(s.get(), targets, 2), 1);
    EXPECT_FLOAT_EQ(param(t.get(), "size")->param.f.value, 0.9f);
    EXPECT_EQ(t->saved, nullptr);
    EXPECT_EQ(SD_script_take_over(s.get(), targets, 0), 0);
}

TEST(ScriptRecord, TakeOverSpreadsTheSourcesArrays)
{
    // A bound set on the array's first entry reaches every element, in the source and in the
    // target.
    ScriptPtr s = make("fvalue row[3];\n");
    SD_Value* first = param(s.get(), "row");
    first->param.f.max = 5;
    ScriptPtr t = make("fvalue row[3];\n");
    void* targets[1] = {t.get()};
    ASSERT_EQ(SD_script_take_over(s.get(), targets, 1), 1);
    EXPECT_FLOAT_EQ(first[2].param.f.max, 5);
    EXPECT_FLOAT_EQ(param(t.get(), "row")[2].param.f.max, 5);
}

TEST(ScriptRecord, TakeSourceCopiesOnlyADifferentText)
{
    // Equal text keeps the target's buffer; differing text is copied with the trailing empty line
    // added.
    ScriptPtr a = make("(dump 1)\n");
    ScriptPtr b = make("(dump 1)\n");
    char* before = b->text;
    ASSERT_EQ(SD_script_take_source(b.get(), a.get()), 1);
    EXPECT_EQ(b->text, before);
    ASSERT_EQ(SD_script_set_source(a.get(), "(dump 2)"), 1);
    ASSERT_EQ(SD_script_take_source(b.get(), a.get()), 1);
    EXPECT_STREQ(b->text, "(dump 2)\n\n");
}

} // namespace

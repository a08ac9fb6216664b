/*
 * Checks that each value-line writer and reader agree: range ("R") lines, float, integer and
 * triple values, name lists and escaped quoted texts. Most tests build a record with the make_*
 * helpers, write it through model_write_* into text captured by stream_text, and compare that text
 * exactly. They then drop the keyword, read the rest back with read_from, and check the fields and
 * that "Next" is left unread. VersionScope sets the global model_read_version_number for one test
 * and restores it afterwards. The global switches model_namelists_enabled and extended mutation
 * are turned back off inside the tests that change them.
 */
#include "model/value_line.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/stream_text.h"

#include "model/model_format.h"
#include "model/name_list.h"
#include "model/name_table.h"
#include "runtime/formula.h"
#include "runtime/text_reader.h"
#include "tests/support/paths.h"

namespace {

// What a writer puts on a stream, as text.
// Runs a reader over text (followed by a keyword line, so that a reader
// that runs too far is seen) and returns what the tokenizer has left.
std::string read_from(const std::string& text, const std::function<void()>& read)
{
    // The keyword line after the text is what a reader that stops at its own line end leaves for
    // Text_word_peek, so reading too little or too much changes the result.
    std::string input = text + "Next\n\n";
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only compile in functions returning
    // void.
    EXPECT_EQ(Text_string_open(input.c_str()), 1);
    read();
    // Copied into a std::string before the tokenizer is closed; "Next" means the reader stopped
    // exactly at the end of its line.
    std::string rest = Text_word_peek();
    Text_string_close();
    return rest;
}

// The default member initializer runs before the constructor body, so saved holds the version in
// force before v is set.
struct VersionScope {
    int saved = model_read_version_number;
    explicit VersionScope(int v) { model_read_version_number = v; }
    ~VersionScope() { model_read_version_number = saved; }
};

// Weights are copied before SD_fvalue_init, which is given the value itself as base with index 0;
// the triple test later passes an array base and index 1 instead.
FValue make_fvalue(float value, float min, float max)
{
    FValue v{};
    v.value = value;
    v.min = min;
    v.max = max;
    v.style = 3;
    v.func_code = 3;
    std::memcpy(v.weights, SD_default_weights, sizeof v.weights);
    SD_fvalue_init(&v, &v, 0);
    return v;
}

IValue make_ivalue(int value, int min, int max)
{
    IValue v{};
    v.value = value;
    v.min = min;
    v.max = max;
    std::memcpy(v.weights, SD_default_weights, sizeof v.weights);
    SD_ivalue_init(&v, &v, 0);
    return v;
}

Range make_range(float b, float e, float min, float max)
{
    Range r{};
    r.begin = b;
    r.end = e;
    r.begin_min = r.end_min = min;
    r.begin_max = r.end_max = max;
    r.func_code = 3;
    std::memcpy(r.default_weights, SD_default_weights, sizeof r.default_weights);
    SD_range_init(&r, &r, 0);
    return r;
}

// Null for a name missing from the model's function table, so checks compare function pointers
// directly.
SD_ShapeFn table_fn(const char* name)
{
    const SD_FuncEntry* e = SD_functable_find(model_function_table(), name);
    return e ? e->function : nullptr;
}

// Has the shape of a table function but is not in the table, so the writer has no name for it and
// writes a bare NULL.
double not_in_table(double x, SF_func*) { return x; }

// A failed ASSERT here returns only from this helper, not from the test that calls it.
void set_formula(SD_ShapeFn* fn, SF_func** formula, const char* text)
{
    *formula = SF_func_new();
    ASSERT_EQ(SF_func_parse(*formula, text), 1);
    *fn = SF_func_eval;
}

// Parameters follow the order of the first six numbers after "Mutation" in a written line; goal is
// kept in stored_offset.
void set_mutation(SD_Follower* f, float speed, float random, float accel, float home, float goal,
                  float goal_speed)
{
    f->nominal_speed = speed;
    f->random = random;
    f->accel = accel;
    f->home = home;
    f->stored_offset = goal;
    f->goal_speed = goal_speed;
}

} // namespace

// ---- range lines ---------------------------------------------------------------

TEST(ValueLine, RangeLinesWriteAndReadBack)
{
    // Written and read at the current version, so the reader expects every field the writer puts
    // out.
    VersionScope version(MODEL_WRITE_VERSION);
    struct Case {
        const char* what;
        std::function<void(Range*)> setup;
        const char* text;
        std::function<void(const Range&)> check;
    };
    const Case cases[] = {
        {"no function is written as id", [](Range*) {}, "R  0.25, 0.75,\"id\", 0, 1\n",
         [](const Range& r) { EXPECT_EQ(r.func, nullptr); }},
        {"table function", [](Range* r) { r->func = table_fn("sin"); },
         "R  0.25, 0.75,\"sin\", 0, 1\n",
         [](const Range& r) {
             EXPECT_EQ(r.func, table_fn("sin"));
             EXPECT_EQ(r.formula, nullptr);
         }},
        {"formula", [](Range* r) { set_formula(&r->func, &r->formula, "x*2"); },
         "R  0.25, 0.75, \"x*2\", 0, 1\n",
         [](const Range& r) {
             ASSERT_NE(r.formula, nullptr);
             EXPECT_STREQ(r.formula->text, "x*2");
             EXPECT_EQ(r.func, SF_func_eval);
         }},
        {"unknown function is a bare NULL that reads as none",
         [](Range* r) { r->func = not_in_table; }, "R  0.25, 0.75, NULL, 0, 1\n",
         [](const Range& r) { EXPECT_EQ(r.func, nullptr); }},
        {"weight", [](Range* r) { r->default_weights[0] = 0.75f; },
         "R  0.25, 0.75,\"id\", 0, 1, 0.75\n",
         [](const Range& r) {
             EXPECT_FLOAT_EQ(r.default_weights[0], 0.75f);
             EXPECT_FLOAT_EQ(r.begin_weights[0], 0.75f);
             EXPECT_FLOAT_EQ(r.end_weights[0], 0.75f);
         }},
        {"mutation",
         [](Range* r) {
             // Only the settings follower is set in full; end_follower's different home and offset
             // are why the line carries ", 0.6, 0.02" after the six settings values.
             set_mutation(&r->settings_follower, 0.5f, 0.1f, 0.2f, 0.3f, 0.05f, 0.4f);
             r->begin_follower.nominal_speed = 0.5f;
             r->end_follower.home = 0.6f;
             r->end_follower.stored_offset = 0.02f;
         },
         "R  0.25, 0.75,\"id\", 0, 1 Mutation 0.5, 0.1, 0.2, 0.3, 0.05, 0.4 , 0.6, 0.02\n",
         [](const Range& r) {
             const SD_Follower& s = r.settings_follower;
             EXPECT_FLOAT_EQ(s.nominal_speed, 0.5f);
             // After reading, speed equals nominal speed and base equals home, as the checks below
             // require.
             EXPECT_FLOAT_EQ(s.speed, 0.5f);
             EXPECT_FLOAT_EQ(s.random, 0.1f);
             EXPECT_FLOAT_EQ(s.accel, 0.2f);
             EXPECT_FLOAT_EQ(s.home, 0.3f);
             EXPECT_FLOAT_EQ(s.base, 0.3f);
             EXPECT_FLOAT_EQ(s.stored_offset, 0.05f);
             EXPECT_FLOAT_EQ(s.goal_speed, 0.4f);
             EXPECT_FLOAT_EQ(r.begin_follower.nominal_speed, 0.5f);
             // begin_follower takes its home, offset and random from the settings values on the
             // line, not from a separate field.
             EXPECT_FLOAT_EQ(r.begin_follower.home, 0.3f);
             EXPECT_FLOAT_EQ(r.begin_follower.stored_offset, 0.05f);
             EXPECT_FLOAT_EQ(r.begin_follower.random, 0.1f);
             EXPECT_FLOAT_EQ(r.end_follower.speed, 0.5f);
             EXPECT_FLOAT_EQ(r.end_follower.home, 0.6f);
             EXPECT_FLOAT_EQ(r.end_follower.base, 0.6f);
             EXPECT_FLOAT_EQ(r.end_follower.stored_offset, 0.02f);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Range r = make_range(0.25f, 0.75f, 0, 1);
        c.setup(&r);
        EXPECT_EQ(sylvo_test::stream_text([&](FILE* f) { model_write_parameter("R", &r, f); }), c.text);

        // Zero begin and end and limits of -5 to 5, so every field checked afterwards must come
        // from the line.
        Range back = make_range(0, 0, -5, 5);
        int ok = 0;
        // Drops "R " and keeps the second blank, the way a block reader would leave the line after
        // reading the keyword.
        std::string line = std::string(c.text).substr(2); // after the keyword
        EXPECT_EQ(read_from(line, [&] { ok = model_read_parameter(&back); }), "Next");
        EXPECT_EQ(ok, 1);
        EXPECT_FLOAT_EQ(back.begin, 0.25f);
        EXPECT_FLOAT_EQ(back.end, 0.75f);
        EXPECT_FLOAT_EQ(back.begin_min, 0);
        EXPECT_FLOAT_EQ(back.begin_max, 1);
        EXPECT_FLOAT_EQ(back.end_min, 0);
        EXPECT_FLOAT_EQ(back.end_max, 1);
        c.check(back);
        // What was read is written again the same way.
        if (r.func != not_in_table) {
            EXPECT_EQ(sylvo_test::stream_text([&](FILE* f) { model_write_parameter("R", &back, f); }), c.text);
        }
        SD_range_free(&r);
        SD_range_free(&back);
    }
}

TEST(ValueLine, OldRangeAndMutationFormsKeepReading)
{
    struct Case {
        int version;
        const char* text;
        float home, goal_offset, goal_speed, end_home;
    };
    // Goal offset and goal speed keep what the record held (0.9) when the
    // file's version does not carry them.
    const Case cases[] = {
        {90, "0.5, 1 Mutation 0.5, 0.1, 0.2, 0.3 , 0.6\n", 0.3f, 0.9f, 0.9f, 0.6f},
        {91, "0.5, 1 Mutation 0.5, 0.1, 0.2, 0.3, 0.05 , 0.6, 0.07\n", 0.3f, 0.05f, 0.9f, 0.6f},
        {93, "0.5, 1 Mutation 0.5, 0.1, 0.2, 0.3, 0.05, 0.4 , 0.6, 0.07\n", 0.3f, 0.05f, 0.4f, 0.6f},
        {93, "0.5, 1, \"NULL\", 0, 2\n", 0.25f, 0.9f, 0.9f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        VersionScope version(c.version);
        Range r = make_range(0, 0, 0, 2);
        r.settings_follower.stored_offset = 0.9f;
        r.settings_follower.goal_speed = 0.9f;
        int ok = 0;
        EXPECT_EQ(read_from(c.text, [&] { ok = model_read_parameter(&r); }), "Next");
        EXPECT_EQ(ok, 1);
        EXPECT_FLOAT_EQ(r.begin, 0.5f);
        EXPECT_FLOAT_EQ(r.end, 1);
        EXPECT_FLOAT_EQ(r.settings_follower.home, c.home);
        EXPECT_FLOAT_EQ(r.settings_follower.stored_offset, c.goal_offset);
        EXPECT_FLOAT_EQ(r.settings_follower.goal_speed, c.goal_speed);
        EXPECT_FLOAT_EQ(r.end_follower.home, c.end_home);
    }
}

TEST(ValueLine, BadFormulasFailWithTheParserMessage)
{
    VersionScope version(MODEL_WRITE_VERSION);
    Range r = make_range(0, 0, 0, 1);
    testing::internal::CaptureStderr();
    int ok = 1;
    // "sin x" is not a table name, so it goes to the formula parser, which rejects it.
    read_from("0, 1, \"sin x\", 0, 1\n", [&] { ok = model_read_parameter(&r); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, 0);
    // The message names where parsing stopped, here before "x", with no line end.
    EXPECT_EQ(err, "Parsing Function ERROR: ->x ");

    FValue v = make_fvalue(0, 0, 1);
    testing::internal::CaptureStderr();
    // Only the message prefix is checked for "2**"; the record must not keep a formula that failed
    // to parse.
    read_from("{ 1 \"2**\", 0, 1 }\n", [&] { ok = model_read_fvalue(&v); });
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(err.rfind("Parsing Function ERROR: ->", 0), 0u);
    EXPECT_EQ(v.formula, nullptr);
    // Only the range is freed; v holds no formula after the failed read.
    SD_range_free(&r);
}

// ---- float, integer and triple lines -------------------------------------------

TEST(ValueLine, FloatValuesWriteAndReadBack)
{
    VersionScope version(MODEL_WRITE_VERSION);
    struct Case {
        const char* what;
        const char* keyword;
        std::function<void(FValue*)> setup;
        const char* text;
        std::function<void(const FValue&)> check;
    };
    // The keyword "Photo " brings its own blank and the writer adds one more, so two blanks
    // precede the brace.
    const Case cases[] = {
        {"plain", "F", [](FValue*) {}, "F { 0.5, 0, 2 }\n", [](const FValue& v) { EXPECT_EQ(v.func, nullptr); }},
        {"keyword with its own blank", "Photo ", [](FValue*) {}, "Photo  { 0.5, 0, 2 }\n", [](const FValue&) {}},
        {"table function", "F", [](FValue* v) { v->func = table_fn("cos"); },
         "F { 0.5 \"cos\", 0, 2 }\n", [](const FValue& v) { EXPECT_EQ(v.func, table_fn("cos")); }},
        {"formula", "F", [](FValue* v) { set_formula(&v->func, &v->formula, "x^2"); },
         "F { 0.5 \"x^2\", 0, 2 }\n",
         [](const FValue& v) {
             ASSERT_NE(v.formula, nullptr);
             EXPECT_STREQ(v.formula->text, "x^2");
         }},
        {"first weight equal to the default still written", "F",
         [](FValue* v) { v->weights[2] = 2; }, "F { 0.5, 0, 2 , 0.5 }\n",
         [](const FValue& v) { EXPECT_FLOAT_EQ(v.weights[0], 0.5f); }},
        {"mutation", "F",
         [](FValue* v) { set_mutation(&v->follower, 0.5f, 0, 0.1f, 0.25f, 0.125f, 0); },
         "F { 0.5, 0, 2  Mutation 0.5, 0, 0.1, 0.25, 0.125, 0 }\n",
         [](const FValue& v) {
             EXPECT_FLOAT_EQ(v.follower.speed, 0.5f);
             EXPECT_FLOAT_EQ(v.follower.base, 0.25f);
             EXPECT_FLOAT_EQ(v.follower.stored_offset, 0.125f);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FValue v = make_fvalue(0.5f, 0, 2);
        c.setup(&v);
        EXPECT_EQ(sylvo_test::stream_text([&](FILE* f) { model_write_fvalue(c.keyword, &v, f); }), c.text);

        FValue back = make_fvalue(0, -1, 1);
        int ok = 0;
        // Strips the keyword by its own length, including the trailing blank of "Photo ".
        std::string body = std::string(c.text).substr(std::strlen(c.keyword));
        EXPECT_EQ(read_from(body, [&] { ok = model_read_fvalue(&back); }), "Next");
        EXPECT_EQ(ok, 1);
        EXPECT_FLOAT_EQ(back.value, 0.5f);
        EXPECT_FLOAT_EQ(back.min, 0);
        EXPECT_FLOAT_EQ(back.max, 2);
        c.check(back);
        // Rewrites only when the weights read back equal those written; in the weights[2] case
        // they differ and the comparison is skipped.
        if (std::memcmp(back.weights, v.weights, sizeof v.weights) == 0) {
            EXPECT_EQ(sylvo_test::stream_text([&](FILE* f) { model_write_fvalue(c.keyword, &back, f); }), c.text);
        }
        SD_fvalue_free(&v);
        SD_fvalue_free(&back);
    }
}

TEST(ValueLine, FloatValueBareFormAndMissingBrace)
{
    VersionScope version(MODEL_WRITE_VERSION);
    FValue v = make_fvalue(0, 0, 10);
    int ok = 0;
    // A bare number sets only the value; the limits stay as they were (max 10).
    EXPECT_EQ(read_from("1.5\n", [&] { ok = model_read_fvalue(&v); }), "Next");
    EXPECT_EQ(ok, 1);
    EXPECT_FLOAT_EQ(v.value, 1.5f);
    EXPECT_FLOAT_EQ(v.max, 10);

    // Three bare numbers without braces are taken as value, min and max.
    EXPECT_EQ(read_from("1, 2, 3\n", [&] { ok = model_read_fvalue(&v); }), "Next");
    EXPECT_FLOAT_EQ(v.value, 1);
    EXPECT_FLOAT_EQ(v.min, 2);
    EXPECT_FLOAT_EQ(v.max, 3);

    // A missing closing brace fails the read, but the value 2 is already stored by then.
    read_from("{ 2, 0, 5\n", [&] { ok = model_read_fvalue(&v); });
    EXPECT_EQ(ok, 0);
    EXPECT_FLOAT_EQ(v.value, 2);
}

TEST(ValueLine, IntegerValuesWriteAndReadBack)
{
    VersionScope version(MODEL_WRITE_VERSION);
    struct Case {
        const char* what;
        std::function<void(IValue*)> setup;
        const char* text;
        // Expected first weight after reading; cases that leave it alone get the default, 0.5.
        float weight;
    };
    const Case cases[] = {
        {"plain", [](IValue*) {}, "I { 3, 0, 10 }\n", 0.5f},
        {"weight", [](IValue* v) { v->weights[0] = 0.75f; }, "I { 3, 0, 10, 0.75 }\n", 0.75f},
        {"mutation", [](IValue* v) { set_mutation(&v->follower, 1, 0.5f, 0, 0.3f, 0, 0); },
         "I { 3, 0, 10  Mutation 1, 0.5, 0, 0.3, 0, 0 }\n", 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IValue v = make_ivalue(3, 0, 10);
        c.setup(&v);
        EXPECT_EQ(sylvo_test::stream_text([&](FILE* f) { model_write_ivalue("I", &v, f); }), c.text);
        IValue back = make_ivalue(0, -1, 1);
        // Drops the "I"; this reader's result is not checked, only what it stores and leaves
        // unread.
        EXPECT_EQ(read_from(std::string(c.text).substr(1), [&] { model_read_ivalue(&back); }), "Next");
        EXPECT_EQ(back.value, 3);
        EXPECT_EQ(back.min, 0);
        EXPECT_EQ(back.max, 10);
        EXPECT_FLOAT_EQ(back.weights[0], c.weight);
        EXPECT_FLOAT_EQ(back.follower.nominal_speed, v.follower.nominal_speed);
        EXPECT_FLOAT_EQ(back.follower.random, v.follower.random);
        EXPECT_EQ(sylvo_test::stream_text([&](FILE* f) { model_write_ivalue("I", &back, f); }), c.text);
    }
}

TEST(ValueLine, BareIntegerLeavesTheBlockBrace)
{
    IValue v = make_ivalue(0, 0, 100);
    // 7.9 is cut to 7, and the peek gives "" because the next item is the block's "}", not a word.
    EXPECT_EQ(read_from("7.9\n}\n", [&] { model_read_ivalue(&v); }), "");
    EXPECT_EQ(v.value, 7);
    // The block's closing brace is still there for the block reader.
    std::string input = "7\n}\n\n";
    Text_string_open(input.c_str());
    model_read_ivalue(&v);
    EXPECT_EQ(Text_char_peek(), '}');
    Text_string_close();
    // Absurd numbers are limited, never undefined.
    read_from("{ 1e30, 0, 10 }\n", [&] { model_read_ivalue(&v); });
    EXPECT_EQ(v.value, INT32_MAX);
    read_from("{ -1e30, 0, 10 }\n", [&] { model_read_ivalue(&v); });
    EXPECT_EQ(v.value, INT32_MIN);
}

TEST(ValueLine, TriplesBraceAndBareFormsReadAlike)
{
    VersionScope version(MODEL_WRITE_VERSION);
    SD_FVec3 v{make_fvalue(1, 0, 2), make_fvalue(2, 0, 2), make_fvalue(3, 0, 5)};
    const std::string text = sylvo_test::stream_text([&](FILE* f) { model_write_fvec3("T", &v, f); });
    // Each component is written as its own braced float value, separated by commas.
    EXPECT_EQ(text, "T    { 1, 0, 2 },  { 2, 0, 2 },  { 3, 0, 5 }\n");

    // The written form, comma-separated bare numbers and blank-separated bare numbers must all
    // give 1, 2 and 3.
    for (const std::string& body : {text.substr(1), std::string("1, 2, 3\n"), std::string("1 2 3\n")}) {
        SCOPED_TRACE(body);
        SD_FVec3 back{make_fvalue(0, 0, 10), make_fvalue(0, 0, 10), make_fvalue(0, 0, 10)};
        EXPECT_EQ(read_from(body, [&] { model_read_fvec3(&back); }), "Next");
        EXPECT_FLOAT_EQ(back.x.value, 1);
        EXPECT_FLOAT_EQ(back.y.value, 2);
        EXPECT_FLOAT_EQ(back.z.value, 3);
    }

    // The saved form copies the triple into the one behind it.
    SD_FVec3 pair[2] = {{make_fvalue(0, 0, 10), make_fvalue(0, 0, 10), make_fvalue(0, 0, 10)},
                        {make_fvalue(0, 0, 10), make_fvalue(0, 0, 10), make_fvalue(0, 0, 10)}};
    // Sets pair[1].x up as index 1 behind pair, giving it an offset that the saved read must leave
    // alone.
    SD_fvalue_init(&pair[1].x, pair, 1);
    const int32_t saved_offset = pair[1].x.offset;
    EXPECT_EQ(read_from(text.substr(1), [&] { model_read_fvec3_saved(pair); }), "Next");
    EXPECT_FLOAT_EQ(pair[1].x.value, 1);
    EXPECT_FLOAT_EQ(pair[1].z.value, 3);
    // A max of 5 can only come from the third braced group, so the full braced form reached
    // pair[1].
    EXPECT_FLOAT_EQ(pair[1].z.max, 5);
    EXPECT_EQ(pair[1].x.offset, saved_offset);
}

// ---- name lists ----------------------------------------------------------------

TEST(ValueLine, NameListsWriteAndReadBack)
{
    SD_NameList* list = SD_namelist_new();
    for (const char* n : {"Stem", "Leaf_1", "Bud"})
        SD_namelist_add(list, n);
    // Removing the middle name leaves Stem and Bud, in insertion order.
    SD_namelist_remove(list, "Leaf_1");
    const std::string text = sylvo_test::stream_text([&](FILE* f) { model_write_namelist(list, "Children", f); });
    EXPECT_EQ(text, "Children {\n  \"Stem\"\n  \"Bud\"\n}\n\n");

    SD_NameList* back = nullptr;
    // Skips "Children " (eight letters and a blank), so the reader starts at the "{".
    EXPECT_EQ(read_from(text.substr(9), [&] { back = model_read_namelist(); }), "Next");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(SD_namelist_count(back), 2);
    EXPECT_STREQ(SD_namelist_nth(back, 0)->name, "Stem");
    EXPECT_STREQ(SD_namelist_nth(back, 1)->name, "Bud");
    SD_namelist_free(back);

    // Switched off, or an empty list: nothing is written.
    model_namelists_enabled = 0;
    EXPECT_EQ(sylvo_test::stream_text([&](FILE* f) { model_write_namelist(list, "Children", f); }), "");
    // Turned back on right away, since the rest of the test writes name lists.
    model_namelists_enabled = 1;
    SD_NameList* empty = SD_namelist_new();
    EXPECT_EQ(sylvo_test::stream_text([&](FILE* f) { model_write_namelist(empty, "Leafs", f); }), "");
    SD_namelist_free(empty);
    SD_namelist_free(list);
}

TEST(ValueLine, NameListReadingCases)
{
    const std::string long_name(30, 'n');
    struct Case {
        std::string text;
        std::vector<std::string> names; // empty with ok false: rejected
        bool ok;
        const char* out;
    };
    // Commas between names are optional, and Camera and Kamera are left out of the list. A stray
    // word before "}" is echoed with its line number. A 30-character name rejects the list without
    // a message.
    const Case cases[] = {
        {"{ \"A\", \"Camera\", \"B\" \"Kamera\" }\n", {"A", "B"}, true, ""},
        {"{\n}\n", {}, true, ""},
        {"\"A\" }\n", {}, false, "Line 1: missing '{' !!!\n"},
        {"{ \"A\"\nStray }\n", {}, false, "Stray }\nLine 2: missing '}' !!!\n"},
        {"{ \"" + long_name + "\" }\n", {}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SD_NameList* list = nullptr;
        testing::internal::CaptureStdout();
        read_from(c.text, [&] { list = model_read_namelist(); });
        // The reader prints through C stdio, so buffered output is flushed before the capture
        // ends.
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(list != nullptr, c.ok);
        if (!list)
            continue;
        ASSERT_EQ(SD_namelist_count(list), static_cast<int>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); i++)
            EXPECT_EQ(SD_namelist_nth(list, static_cast<int>(i))->name, c.names[i]);
        SD_namelist_free(list);
    }
}

// ---- quoted texts --------------------------------------------------------------

TEST(ValueLine, EscapedTextsComeBackUnchanged)
{
    // Covers quotes, line breaks, literal backslash-n, a trailing backslash, mixed escapes and the
    // empty text.
    const std::vector<std::string> texts = {
        "plain words",
        "say \"hi\" twice",
        "two\nlines\n",
        "a backslash-n \\n stays",
        "ends in a backslash \\",
        "\\\" both \\\\ kinds",
        "",
    };
    const std::string dir = sylvo_test::scratch_dir();
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const std::string body = sylvo_test::stream_text([&](FILE* f) { model_write_escaped(f, text.c_str()); });
        // The "Next 1" line checks that the quoted reader stops at the closing quote.
        const std::string file_text = "Comment \"" + body + "\"\nNext 1\n";
        // Read back from a file (continuation lines joined) and from a string.
        const std::string path = dir + "/t.svr";
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before Text_open reads it.
        std::ofstream(path) << file_text;
        for (int from_file = 1; from_file >= 0; from_file--) {
            SCOPED_TRACE(from_file);
            if (from_file)
                ASSERT_EQ(Text_open(path.c_str()), 1);
            else
                ASSERT_EQ(Text_string_open((file_text + "\n").c_str()), 1);
            EXPECT_STREQ(Text_word_get(), "Comment");
            char* q = Text_quoted_get();
            ASSERT_NE(q, nullptr);
            // Unescaping works in place on the buffer the quoted reader returned.
            model_unescape(q);
            EXPECT_EQ(std::string(q), text);
            std::free(q);
            EXPECT_STREQ(Text_word_get(), "Next");
            if (from_file)
                Text_close();
            else
                Text_string_close();
        }
    }
    // A line break is written as backslash, n, backslash and a line end.
    EXPECT_EQ(sylvo_test::stream_text([](FILE* f) { model_write_escaped(f, "a\"b\nc\\"); }), "a\\\"b\\n\\\nc\\\\");
}

// With the extended switch on, the follower's move state travels too.
TEST(ValueLine, ExtendedMutationRoundTrip)
{
    VersionScope version(MODEL_WRITE_VERSION);
    model_set_extended_mutation(1);
    FValue v = make_fvalue(0.5f, 0, 2);
    set_mutation(&v.follower, 0.5f, 0, 0.1f, 0.25f, 0.125f, 0.3f);
    v.follower.offset = 0.1f;
    v.follower.length = 0.2f;
    v.follower.progress = 0.05f;
    v.follower.spare = 7;
    v.follower.direction = -1;
    const std::string text = sylvo_test::stream_text([&](FILE* f) { model_write_fvalue("F", &v, f); });
    // With the switch on, offset, length, progress, spare and direction follow the six usual
    // values after the blank-comma.
    EXPECT_EQ(text, "F { 0.5, 0, 2  Mutation 0.5, 0, 0.1, 0.25, 0.125, 0.3 , 0.1, 0.2, 0.05, 7, -1 }\n");
    FValue back = make_fvalue(0, 0, 1);
    EXPECT_EQ(read_from(text.substr(1), [&] { model_read_fvalue(&back); }), "Next");
    EXPECT_FLOAT_EQ(back.follower.goal_speed, 0.3f);
    EXPECT_FLOAT_EQ(back.follower.length, 0.2f);
    // Spare is compared as a float, matching how it is written as 7.
    EXPECT_FLOAT_EQ(back.follower.spare, 7);
    EXPECT_EQ(back.follower.direction, -1);

    Range r = make_range(0.25f, 0.75f, 0, 1);
    set_mutation(&r.settings_follower, 1, 0, 0, 0.5f, 0, 0);
    r.settings_follower.direction = 1;
    r.end_follower.length = 0.4f;
    r.end_follower.direction = -1;
    const std::string line = sylvo_test::stream_text([&](FILE* f) { model_write_parameter("R", &r, f); });
    Range rb = make_range(0, 0, 0, 1);
    EXPECT_EQ(read_from(line.substr(2), [&] { model_read_parameter(&rb); }), "Next");
    // The begin follower's direction of 1 comes from the settings follower, like its other
    // settings fields.
    EXPECT_EQ(rb.begin_follower.direction, 1);
    EXPECT_FLOAT_EQ(rb.end_follower.length, 0.4f);
    EXPECT_EQ(rb.end_follower.direction, -1);
    EXPECT_EQ(sylvo_test::stream_text([&](FILE* f) { model_write_parameter("R", &rb, f); }), line);
    // No ASSERT precedes this reset, so the switch is always turned back off when the test ends.
    model_set_extended_mutation(0);
}

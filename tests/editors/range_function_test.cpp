// The range function over a Range record: table names and formulas typed as
// a user types them, the message of a formula that does not parse, the
// clamping after every apply, formulas the record owns alone; the kept fuzz
// corpus replayed.
#include "editors/range_function.h"
#include "fuzz/range_function_harness.h"
#include "model/name_table.h"
#include "model/param.h"
#include "model/value_line.h"
#include "runtime/formula.h"
#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A range over 0..1 holding begin and end; freed with its formula.
struct OwnRange {
    Range r;
    OwnRange(float begin, float end) : r(SD_range_default(begin, end, 0.0f, 1.0f)) { SD_range_init(&r, &r, 0); }
    ~OwnRange() { SD_range_free(&r); }
};

// Looks a name up in the model's function table, giving the function and the mode word that a
// table name should store.
const SD_FuncEntry* entry(const char* name)
{
    return SD_functable_find(model_function_table(), name);
}

} // namespace

// Names are indexed from 0 to 32; "ceil" appears at both 15 and 30, and index 33 or a negative
// index gives null.
TEST(RangeFunction, TheTableInOrder)
{
    EXPECT_EQ(RangeFunction::count(), SD_FUNC_BUILTIN_COUNT);
    EXPECT_STREQ(RangeFunction::name(0), "id");
    EXPECT_STREQ(RangeFunction::name(15), "ceil");
    EXPECT_STREQ(RangeFunction::name(30), "ceil");
    EXPECT_STREQ(RangeFunction::name(32), "clamp");
    EXPECT_EQ(RangeFunction::name(33), nullptr);
    EXPECT_EQ(RangeFunction::name(-1), nullptr);
}

TEST(RangeFunction, TypedTextsApplyOrSayWhereParsingStopped)
{
    struct Case {
        const char* typed;
        const char* message; // "" when the text applies
        const char* name;    // functionName afterwards
        bool formula;
    };
    const Case cases[] = {
        {"sin", "", "sin", false},
        {"PHI", "", "phi", false},
        {"id", "", "id", false},
        {"x*2", "", "x*2", true},
        {"sin(x)+0.5", "", "sin(x)+0.5", true},
        {"x*", "Parsing ERROR: x*??? ", "sin", false},
        {"", "Parsing ERROR: ??? ", "sin", false},
        {"custom..", "Parsing ERROR: custom???.. ", "sin", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        OwnRange range(0.5f, 0.5f);
        RangeFunctionClamped function(&range.r);
        ASSERT_EQ(function.setCustomFunction("sin"), "");
        const std::string message = function.setCustomFunction(c.typed);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(function.functionName(), c.name);
        // A formula is recognised by SF_func_eval and mode word 2. A table name stores its entry's
        // function and code, and no formula.
        if (c.formula) {
            ASSERT_NE(range.r.formula, nullptr);
            EXPECT_EQ(range.r.func, &SF_func_eval);
            EXPECT_EQ(range.r.func_code, 2);
        } else {
            EXPECT_EQ(range.r.formula, nullptr);
            EXPECT_EQ(range.r.func, entry(c.name)->function);
            EXPECT_EQ(range.r.func_code, entry(c.name)->code);
        }
    }
}

// With func null, the function reports "id". Applying entry 0 then clamps both values into 0..1: 2
// and -1 become 1 and 0, -3 and 3 become 0 and 1.
TEST(RangeFunction, EveryApplyClampsBothValues)
{
    struct Case {
        float begin, end, clamped_begin, clamped_end;
    };
    const Case cases[] = {{2, -1, 1, 0}, {0.25f, 0.75f, 0.25f, 0.75f}, {-3, 3, 0, 1}};
    for (const Case& c : cases) {
        OwnRange range(c.begin, c.end);
        range.r.func = nullptr;
        RangeFunctionClamped function(&range.r);
        EXPECT_EQ(function.functionName(), "id") << "no evaluator is the identity";
        function.apply(*SD_funcentry_builtin(0));
        EXPECT_FLOAT_EQ(range.r.begin, c.clamped_begin);
        EXPECT_FLOAT_EQ(range.r.end, c.clamped_end);
    }
}

// Entry 30 stores entry 15's function pointer together with entry 30's own code, and it is
// reported by the first name, "ceil".
TEST(RangeFunction, EqualFunctionsShowTheirFirstName)
{
    OwnRange range(0.5f, 0.5f);
    RangeFunctionClamped function(&range.r);
    function.apply(*SD_funcentry_builtin(30));
    EXPECT_EQ(range.r.func, SD_funcentry_builtin(15)->function);
    EXPECT_EQ(range.r.func_code, SD_funcentry_builtin(30)->code) << "the mode word of the entry chosen";
    EXPECT_EQ(function.functionName(), "ceil");
}

// Replacing b's formula with "cos" must leave a's alone, and a still evaluates 0.5 + 1 = 1.5. A
// failed parse on a also keeps a's formula.
TEST(RangeFunction, EachRecordOwnsItsFormula)
{
    OwnRange a(0.5f, 0.5f), b(0.5f, 0.5f);
    RangeFunctionClamped fa(&a.r), fb(&b.r);
    ASSERT_EQ(fa.setCustomFunction("x+1"), "");
    ASSERT_EQ(fb.setCustomFunction("x*3"), "");
    ASSERT_EQ(fb.setCustomFunction("cos"), "") << "b's formula is freed";
    ASSERT_NE(a.r.formula, nullptr);
    // The evaluator takes the input value and the record's formula.
    EXPECT_DOUBLE_EQ(a.r.func(0.5, a.r.formula), 1.5);
    ASSERT_EQ(fa.setCustomFunction("x*"), "Parsing ERROR: x*??? ");
    EXPECT_DOUBLE_EQ(a.r.func(0.5, a.r.formula), 1.5) << "a failed parse keeps the formula";
}

// Replays the stored inputs through the fuzz harness; each must return true, and an empty corpus
// fails the count check.
TEST(RangeFunction, KeptFuzzCorpusReplaysClean)
{
    const int replayed = sylvo_test::replay_corpus_quietly("range_function", [](const uint8_t* data, size_t size) {
        EXPECT_TRUE(range_function_fuzz::run_one(data, size));
    });
    EXPECT_GT(replayed, 0);
}

/*
 * Tests the script compiler through a helper that compiles text into a fresh environment while
 * capturing stderr. Each case can then compare the exact diagnostic lines and the returned stop
 * pointer. Error cases check that a failing compile returns a pointer inside the source text.
 * Success cases check declared parameters, implicitly created variables, functions, the program
 * tree and a deep copy. Further tests cover registered global functions and the automatic flag,
 * null and empty input, the nesting limit, and compiling without disturbing an outer text read.
 */
#include "model/script_compile.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "runtime/formula.h"
#include "runtime/text_reader.h"

namespace {

// Lets unique_ptr release environments through SD_scriptenv_free, so an environment is freed even
// when an assertion leaves a test early.
struct EnvDeleter {
    void operator()(SD_ScriptEnv* e) const { SD_scriptenv_free(e); }
};
using EnvPtr = std::unique_ptr<SD_ScriptEnv, EnvDeleter>;

// Result of one compilation: the owning environment, the stop pointer (null when the whole text
// compiled) and everything written to stderr meanwhile.
struct Compiled {
    EnvPtr env;
    const char* stop;
    std::string err;
};

Compiled compile(const char* text)
{
    // The environment is created before capture begins, so err holds only what the compile call
    // itself prints.
    Compiled c{EnvPtr(SD_scriptenv_new()), nullptr, {}};
    // Capture must start before SD_script_text_compile and be collected right after it, or
    // messages would leak to the console or mix with other output.
    testing::internal::CaptureStderr();
    c.stop = SD_script_text_compile(c.env.get(), text);
    c.err = testing::internal::GetCapturedStderr();
    return c;
}

// Has the signature SD_globals_set_function expects; it returns 0 because the tests compare only
// its address, never its result.
float dummy_global(int32_t, SD_ScriptEnv*, SD_ScriptNode*, float*, void*) { return 0; }

} // namespace

TEST(ScriptCompile, ErrorsCarryTheirMessages)
{
    struct Case {
        const char* text;
        const char* err;
    };
    const Case cases[] = {
        {"(set a 1 2)", "Line 1: set: argument number mismatch\nLine 1: unknown command:  set\n"},
        {"(assign a)", "Line 1: set: argument number mismatch\nLine 1: unknown command:  assign\n"},
        {"(goal a 1 b)", "Line 1: set: argument number mismatch\nLine 1: unknown command:  goal\n"},
        {"(set 1 2)", "Line 1: set: first argument must be variable\nLine 1: unknown command:  set\n"},
        {"(setel a 1)", "Line 1: setel: argument number mismatch\nLine 1: unknown command:  setel\n"},
        {"(goalel 1 2 3)", "Line 1: goalel: first argument must be variable\nLine 1: unknown command:  goalel\n"},
        {"(++ 1)", "Line 1: ++: first argument must be variable\nLine 1: unknown command:  ++\n"},
        {"(pred a 2)", "Line 1: pred: first argument must be variable\nLine 1: unknown command:  pred\n"},
        {"(while 1)", "Line 1: while: argument number mismatch\nLine 1: unknown command:  while\n"},
        {"(for 1 2 3)", "Line 1: for: argument number mismatch\nLine 1: unknown command:  for\n"},
        {"(if 1)", "Line 1: if: argument number mismatch\nLine 1: unknown command:  if\n"},
        {"(scale 1 2)", "Line 1: scale: argument number mismatch\nLine 1: unknown command:  scale\n"},
        {"(rotate 1 2)", "Line 1: rotate: argument number mismatch\nLine 1: unknown command:  rotate\n"},
        {"(not)", "Line 1: not: argument number mismatch\nLine 1: unknown command:  not\n"},
        {"(getn 3)", "Line 1: getn: first argument must be variable\nLine 1: unknown command:  getn\n"},
        {"(call f)\n(defun f 1)", "Line 1: call: undefined function 'f'\nLine 1: unknown command:  call\n"},
        {"(term x)", "Line 1: missing '''\nLine 1: unknown command:  term\n"},
        {"(term 'sin x' 1)", "Line 1: term: parse error ->x\nLine 1: unknown command:  term\n"},
        {"(frob 1)", "Line 1: unknown command:  frob\n"},
        {"(dump 1)\n\n(+ 1 (* 2 (set a)))",
         "Line 3: set: argument number mismatch\nLine 3: unknown command:  set\n"
         "Line 3: unknown command:  *\nLine 3: unknown command:  +\n"},
        {"(dump 1 ;)", "Line 1: unknown command:  dump\n"},
        {"(dump (+ 1 2)", "Line 2: unknown command:  \n"},
        {"ivalue a[0];", "Line 1: unknown command:  ivalue\n"},
        {"fvalue a[-4];", "Line 1: unknown command:  fvalue\n"},
        {"range a[40000];", "Line 1: unknown command:  range\n"},
        {"fvalue a[2;", "Line 1: unknown command:  fvalue\n"},
        {"fvalue a", "Line 2: unknown command:  fvalue\n"},
        {"fvalue abcdefghijklmnopqrst;", "Line 1: unknown command:  fvalue\n"},
        {"float a;", "Line 1: unknown command:  float\n"},
        {"(dump abcdefghijklmnopqrst)", "Line 1: unknown command:  dump\n"},
        {"(defun abcdefghijklmnopqrstuv 1)", "Line 1: unknown command:  defun\n"},
        {"(getel abcdefghijklmnopqrst 1)", "Line 1: unknown command:  getel\n"},
    };
    // For every failing case the stop pointer must be non-null and lie within the text, anywhere
    // from its first character up to its terminating NUL.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Compiled r = compile(c.text);
        EXPECT_EQ(r.err, c.err);
        // ASSERT rather than EXPECT, so the pointer comparisons below never run on a null pointer.
        ASSERT_NE(r.stop, nullptr);
        EXPECT_GE(r.stop, c.text);
        EXPECT_LE(r.stop, c.text + std::strlen(c.text));
    }
}

TEST(ScriptCompile, ProgramsBuildTheirTreesAndValues)
{
    // One program mixing declarations (including a repeated v[3]), a defun, a call, a quoted
    // formula, element access and a dump of string, constant and iter/rec operands; it must
    // compile with no message.
    Compiled r = compile(
        "# values\n"
        "ivalue n; fvalue v[3]; Range r;\n"
        "fvalue v[3];\n"
        "(defun twice (* x 2))\n"
        "(set y (twice) z 'x*2') (succel y)\n"
        "(getel w 1) (dump \"Stem.Length\" PI iter rec)\n"
        "trailing text after the last group is ignored\n");
    EXPECT_EQ(r.stop, nullptr);
    EXPECT_EQ(r.err, "");
    SD_ScriptEnv* env = r.env.get();
    EXPECT_EQ(env->automatic, 1);
    // Five entries: n, r and three for the elements of v, so repeating "fvalue v[3]" adds nothing;
    // "Range" with a capital still declares a range.
    ASSERT_EQ(env->parameters->count, 5);
    EXPECT_EQ(SD_valuetable_find(env->parameters, "n")->type, SD_VALUE_IVALUE);
    EXPECT_EQ(SD_valuetable_find(env->parameters, "v")->count, 3);
    EXPECT_EQ(SD_valuetable_find(env->parameters, "r")->type, SD_VALUE_RANGE);
    // Undeclared names become FValue variables, starting at 0.
    for (const char* name : {"x", "y", "z", "w"}) {
        SD_Value* e = SD_valuetable_find(env->variables, name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->type, SD_VALUE_FVALUE);
        EXPECT_EQ(e->current, 0);
    }
    ASSERT_EQ(env->functions->count, 1);
    EXPECT_STREQ(env->functions->children[0].name, "twice");
    EXPECT_EQ(env->functions->children[0].type, SD_SN_DEFUN);

    // Four top-level statements: set, succel, getel and dump; the defun is stored in functions,
    // not in the program.
    ASSERT_EQ(env->program->count, 4);
    const SD_ScriptNode& set = env->program->children[0];
    EXPECT_EQ(set.type, SD_SN_SET);
    // Two name/value pairs give four children: y, the call to twice, z and the compiled formula.
    ASSERT_EQ(set.count, 4);
    EXPECT_EQ(set.children[1].type, SD_SN_CALL);
    EXPECT_STREQ(set.children[1].name, "twice");
    EXPECT_EQ(set.children[3].type, SD_SN_FORMULA);
    ASSERT_NE(set.children[3].formula, nullptr);
    EXPECT_EQ(env->program->children[1].type, SD_SN_SUCCEL);
    EXPECT_EQ(env->program->children[2].type, SD_SN_GETEL);
    EXPECT_STREQ(env->program->children[2].name, "w");
    const SD_ScriptNode& dump = env->program->children[3];
    ASSERT_EQ(dump.count, 4);
    EXPECT_EQ(dump.children[0].type, SD_SN_STRING);
    EXPECT_STREQ(dump.children[0].text, "Stem.Length");
    EXPECT_EQ(dump.children[1].type, SD_SN_NUMBER);
    // PI compiles to a number node holding pi as a float.
    EXPECT_FLOAT_EQ(dump.children[1].number, 3.14159274f);
    EXPECT_EQ(dump.children[2].type, SD_SN_ITER);
    EXPECT_EQ(dump.children[3].type, SD_SN_REC);

    // A copy is deep and equal.
    EnvPtr copy(SD_scriptenv_copy(env));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->program->count, 4);
    // Distinct formula pointers show the copy duplicated the compiled formula instead of sharing
    // it.
    EXPECT_NE(copy->program->children[0].children[3].formula, set.children[3].formula);
    EXPECT_STREQ(copy->program->children[3].children[0].text, "Stem.Length");
}

TEST(ScriptCompile, GlobalFunctionsAndTheAutomaticFlag)
{
    // Registration returns 1 on success; the third argument is the user value the node keeps.
    ASSERT_EQ(SD_globals_set_function("segment", dummy_global, 3), 1);
    ASSERT_EQ(SD_globals_set_function("primitiv", dummy_global, 4), 1);
    // A name this long is refused with 0.
    EXPECT_EQ(SD_globals_set_function("a_global_name_too_long", dummy_global, 4), 0);
    struct Case {
        const char* text;
        int automatic;
    };
    // The automatic flag stays 1 for a top-level global call and for a plain dump, but is 0 when a
    // defun body calls the global segment.
    for (const Case c : {Case{"(primitiv 1 2)", 1}, Case{"(defun f (segment))", 0}, Case{"(dump 1)", 1}}) {
        Compiled r = compile(c.text);
        EXPECT_EQ(r.stop, nullptr) << c.text;
        EXPECT_EQ(r.env->automatic, c.automatic) << c.text;
    }
    Compiled r = compile("(primitiv 1 2)");
    const SD_ScriptNode& g = r.env->program->children[0];
    EXPECT_EQ(g.type, SD_SN_GLOBAL);
    EXPECT_EQ(g.fn, dummy_global);
    // The node carries the registered function pointer, its user value 4 and one child per
    // argument.
    EXPECT_EQ(g.user, 4);
    EXPECT_EQ(g.count, 2);
}

TEST(ScriptCompile, NestingAndNullInputs)
{
    EnvPtr env(SD_scriptenv_new());
    // A null environment, null text or empty text all return null without a message check.
    EXPECT_EQ(SD_script_text_compile(nullptr, "(dump 1)"), nullptr);
    EXPECT_EQ(SD_script_text_compile(env.get(), nullptr), nullptr);
    EXPECT_EQ(SD_script_text_compile(env.get(), ""), nullptr);

    // Deep nesting is refused, not a stack overflow.
    std::string deep;
    // 100000 unclosed "(+ " groups must be refused with a stop pointer, not overflow the stack.
    for (int i = 0; i < 100000; i++)
        deep += "(+ ";
    Compiled r = compile(deep.c_str());
    EXPECT_NE(r.stop, nullptr);
    // "(dump " plus 50 "(+ 1 " opens 51 groups, closed by 51 ')'; that depth still compiles
    // cleanly.
    std::string fine = "(dump ";
    for (int i = 0; i < 50; i++)
        fine += "(+ 1 ";
    fine += std::string(51, ')');
    Compiled ok = compile(fine.c_str());
    EXPECT_EQ(ok.stop, nullptr);
    EXPECT_EQ(ok.err, "");
}

// A script compiled while a model file is being read leaves that read where it was.
TEST(ScriptCompile, CompilingInsideAnOuterReadKeepsIt)
{
    // Starts an outer read. Once "Text" is read, Text_string_get yields the quoted script, and
    // after compiling it the outer read must resume at "Next".
    ASSERT_EQ(Text_string_open("Text \"(dump 1)\" Next\n\n"), 1);
    EXPECT_STREQ(Text_word_get(), "Text");
    std::string source = Text_string_get();
    Compiled r = compile(source.c_str());
    EXPECT_EQ(r.stop, nullptr);
    EXPECT_EQ(r.env->program->count, 1);
    EXPECT_STREQ(Text_word_get(), "Next");
    // Closes the outer read so later tests start without one.
    Text_string_close();
}

/*
 * Tests running compiled scripts. run_program compiles text into a fresh environment, sets the
 * global "Number", runs it against an optional matrix and captures stdout and stderr, so each case
 * compares what dump prints. Cases cover arithmetic, comparison and logic forms, variables and
 * growing elements, matrix transforms, and registered global functions with a context pointer.
 * They also cover string references resolved through an installed resolver, the recursion and step
 * limits, and golden files compared with hand-worked output.
 */
#include "model/script_eval.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "runtime/formula.h"
#include "runtime/matrix.h"
#include "tests/support/paths.h"

namespace {

// Frees environments through SD_scriptenv_free when the owning pointer goes out of scope.
struct EnvDeleter {
    void operator()(SD_ScriptEnv* e) const { SD_scriptenv_free(e); }
};
using EnvPtr = std::unique_ptr<SD_ScriptEnv, EnvDeleter>;

// Captured stdout and stderr of one run.
struct Output {
    std::string out;
    std::string err;
};

// Compiles and runs a program the way the Script component does, with the
// global "Number" set first; what it prints is the result.
Output run_program(const std::string& text, float* matrix = nullptr, float number = 3)
{
    // A new environment per call, so no variable or function carries over between cases.
    EnvPtr env(SD_scriptenv_new());
    // Number is set before compiling; with the default 3, "(iterate ...)" runs its body three
    // times.
    SD_globals_set_fvalue(number, "Number");
    const char* stop = SD_script_text_compile(env.get(), text.c_str());
    EXPECT_EQ(stop, nullptr) << text;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    SD_script_run(env.get(), matrix, nullptr, nullptr);
    // Flushes buffered printf output so it reaches the capture before it is read back.
    std::fflush(stdout);
    Output r{testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    // A run can change the iteration and recursion counters, so both go back to 1 before the next
    // case.
    SF_iter = 1;
    SF_rec = 1;
    return r;
}

// Reads a whole file into a string for comparison with printed output.
std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns the user value plus the value of each child, evaluated with the same matrix and context,
// and counts its calls through context when one is given. Registered with 10, "(primitiv 1 2)"
// gives 10+1+2 = 13.
float add_children(int32_t user, SD_ScriptEnv* env, SD_ScriptNode* node, float* matrix, void* context)
{
    float sum = static_cast<float>(user);
    for (int i = 0; i < node->count; i++)
        sum += SD_script_eval(env, &node->children[i], matrix, context);
    if (context)
        ++*static_cast<int*>(context);
    return sum;
}

// Hold what resolve hands back and count its calls.
int g_resolved = 0;
IValue g_ivalue;
FValue g_fvalue;

// Accepts only the nodes "Stem" and "My.Stem": "Segments" yields an integer value and "Length" a
// float. Any other parameter returns NO_PARAM and any other node NO_STRUCT.
int resolve(SD_StructTable*, const char* node, const char* param, void** value, int* kind)
{
    g_resolved++;
    if (std::strcmp(node, "Stem") != 0 && std::strcmp(node, "My.Stem") != 0)
        return SD_SCRIPT_REF_NO_STRUCT;
    if (std::strcmp(param, "Segments") == 0) {
        *value = &g_ivalue;
        *kind = SD_KIND_IVALUE;
        return SD_SCRIPT_REF_FOUND;
    }
    if (std::strcmp(param, "Length") == 0) {
        *value = &g_fvalue;
        *kind = SD_KIND_FVALUE;
        return SD_SCRIPT_REF_FOUND;
    }
    return SD_SCRIPT_REF_NO_PARAM;
}

} // namespace

TEST(ScriptEval, FormsGiveTheirValues)
{
    struct Case {
        const char* program;
        const char* out;
    };
    // dump prints each value as it is evaluated. That is why "(if 1 (dump 9))" makes the inner
    // dump's "9 \n" appear before the outer one ends. Worked values: "(- 5)" gives 5, "(% -7 3)"
    // gives 2, an empty and gives 1 and an empty or gives 0. Without a resolver, a string
    // reference reads 0.
    const Case cases[] = {
        {"(dump (+) (*) (+ 1 2 3) (- 10 1 2) (- 5) (* 2 3 4) (/ 12 2 3))", "0 1 6 7 5 24 2 \n"},
        {"(dump (% 7 3) (% -7 3) (mod 7 -3) (plus 1 1) (minus 1) (mult 2 2) (div 1 4))",
         "1 2 1 2 1 4 0.25 \n"},
        {"(dump (<= 1 2 2) (< 1 2 2) (= 3 3 4) (= 0 0) (eq 2))", "1 0 0 1 1 \n"},
        {"(dump (<> 1 2 1) (!= 1 1) (> 3 2 1) (gt 3 3) (>= 3 3 1) (gtq 1 2) (le 1 2) (leq 2 2))",
         "1 0 1 0 1 0 1 1 \n"},
        {"(dump (and 1 2) (and 1 0) (and) (or 0 2) (or 0 0) (or) (! 0) (not 5))",
         "1 0 1 1 0 0 1 0 \n"},
        {"fvalue a; (set a 5) (dump (++ a) a (-- a) a (succ a a) a (pred a))", "5 6 5 5 6 7 6 \n"},
        {"(dump (if 0 1 2) (? 1 7) (cond 0 3) (if 1 (dump 9)))", "2 7 0 9 \n9 \n"},
        {"(dump (while 0 1) (exec 1 2 3) (set a 1 b 2))", "0 3 2 \n"},
        {"(dump (term 'x*2+1' 3) 'x^2' PI M_PI (term 'sin(x)' 0))", "7 0 3.14159 3.14159 0 \n"},
        {"(dump iter rec (iter) (rec))", "1 1 1 1 \n"},
        {"(defun d (* x 2)) (set x 4) (dump (d) (call d))", "8 8 \n"},
        {"(defun e) (dump (e) (call e))", "0 0 \n"},
        {"(succel a) (predel a) (dump 1)", "invalid token: 44\ninvalid token: 43\n1 \n"},
        {"(dump \"Stem.Length\" \"nodot\")", "0 0 \n"},
        {"(iterate (dump iter)) (dump Number iter)", "1 \n2 \n3 \n0 3 \n"},
    };
    // Every case must leave stderr empty; even the invalid-token notes go to stdout.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        Output r = run_program(c.program);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST(ScriptEval, ValuesAndElements)
{
    struct Case {
        const char* program;
        const char* out;
        const char* err;
    };
    // In these cases getn gives the value divided by 100 (37.9 gives 0.379, 500 gives 5), and an
    // ivalue keeps its fraction. setel past the end grows the array. Negative indices, 1e9 and
    // 32767 fail with one message each and read 0. goal leaves the printed range value unchanged.
    const Case cases[] = {
        {"ivalue n; (assign n 37.9) (dump n (getn n))", "37.9 0.379 \n", ""},
        {"ivalue n; (assign n 500) (dump n (getn n))", "500 5 \n", ""},
        {"fvalue v[3]; (setel v 0 1.5 v 2 4) (dump (getel v 0) (getel v 1) (getel v 2))", "1.5 0 4 \n", ""},
        {"fvalue v[2]; (dump (setel v 4 8) (getel v 4) (getel v 3))", "8 8 0 \n", ""},
        {"fvalue v; (assignel v 0 0.5 v 1 2) (dump (getnel v 0) (getnel v 1) (getel v 1))", "0.5 2 2 \n", ""},
        {"fvalue v; (dump (getel v -1) (getnel v -3))", "0 0 \n",
         "Grow index -1 of variable 'v' fails !!!\nGrow index -3 of variable 'v' fails !!!\n"},
        {"fvalue v; (dump (getel v 1e9) (setel v 32767 1))", "0 0 \n",
         "Grow index 1000000000 of variable 'v' fails !!!\nGrow index 32767 of variable 'v' fails !!!\n"},
        {"(dump (getel w 2) (getel w 0))", "0 0 \n", ""},
        {"range r; (assign r 0.25) (goal r 0.75) (dump r)", "0.25 \n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        Output r = run_program(c.program);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(ScriptEval, MatrixForms)
{
    struct Case {
        const char* program;
        float expect[16];
        const char* out;
    };
    // Translation sits in elements 12 to 14. After rscale 1 2 3, rtranslate 1 1 1 lands as 1 2 3,
    // while ltranslate 1 0 0 after scale 2 stays 1 0 0. Each dump prints the form's last argument.
    const Case cases[] = {
        {"(dump (scale 2))", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, "2 \n"},
        {"(dump (translate 1 2 3))", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, "3 \n"},
        {"(rscale 1 2 3) (rtranslate 1 1 1)", {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 1, 2, 3, 1}, ""},
        {"(scale 2) (ltranslate 1 0 0)", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        M4 m;
        // Every case starts from the identity matrix.
        std::memcpy(m, M4_identity, sizeof m);
        Output r = run_program(c.program, m);
        EXPECT_EQ(r.out, c.out);
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(m[i], c.expect[i], 1e-6) << i;
    }
    // A quarter turn about z takes x to y.
    M4 m;
    std::memcpy(m, M4_identity, sizeof m);
    run_program("(rotate 0 0 (/ PI 2))", m);
    float p[3] = {1, 0, 0};
    float out[3];
    for (int j = 0; j < 3; j++)
        out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j];
    EXPECT_NEAR(out[0], 0, 1e-6);
    // Only the magnitude of the y result is checked, not the turn's direction.
    EXPECT_NEAR(std::fabs(out[1]), 1, 1e-6);
    // Without a matrix the forms still give their value.
    EXPECT_EQ(run_program("(dump (rotate 1 2 3))", nullptr).out, "3 \n");
}

TEST(ScriptEval, GlobalFunctionsAndStringReferences)
{
    // User value 10 is the starting sum in add_children.
    SD_globals_set_function("primitiv", add_children, 10);
    EnvPtr env(SD_scriptenv_new());
    ASSERT_EQ(SD_script_text_compile(env.get(), "(dump (primitiv 1 2))"), nullptr);
    int calls = 0;
    testing::internal::CaptureStdout();
    // The address of calls is the run's context, which reaches add_children and is incremented
    // once.
    SD_script_run(env.get(), nullptr, &calls, nullptr);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "13 \n");
    EXPECT_EQ(calls, 1);

    // String references go through the installed resolver with a model.
    g_ivalue = IValue{};
    // These values and bounds make the two resolved references print 0.425 and 0.25.
    g_ivalue.value = 4;
    g_ivalue.max = 10;
    g_fvalue = FValue{};
    g_fvalue.value = 3;
    g_fvalue.min = 2;
    g_fvalue.max = 6;
    SD_script_ref_resolver_set(resolve);
    EnvPtr refs(SD_scriptenv_new());
    ASSERT_EQ(SD_script_text_compile(refs.get(),
                                     "(dump \"Stem.Segments\" \"My.Stem.Length\" \"Leaf.Size\" \"Stem.Nope\")"),
              nullptr);
    auto* model = reinterpret_cast<SD_StructTable*>(&calls);
    testing::internal::CaptureStdout();
    SD_script_run(refs.get(), nullptr, nullptr, model);
    std::fflush(stdout);
    // Messages for an unknown struct and an unknown parameter are printed on stdout in the middle
    // of the dump line, and each of those references reads 0.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "0.425 0.25 struct 'Leaf' undefined\n0 struct 'Stem' parameter 'Nope' undefined\n0 \n");
    // One resolver call per string reference, four in all.
    EXPECT_EQ(g_resolved, 4);
    // Removes the resolver so later tests run without one.
    SD_script_ref_resolver_set(nullptr);
}

TEST(ScriptEval, RunawayRecursionStops)
{
    // f calls itself with no base case; the run must still end, printing something and nothing on
    // stderr.
    Output r = run_program("(defun f (+ 1 (f))) (dump (f))");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.out.empty());
}

// Program text is outside input: a loop that never ends stops after its
// count of steps, each statement of a run with a count of its own unless a
// hold spans them.
TEST(ScriptEval, EndlessLoopsStopWithOneMessage)
{
    struct Case {
        const char* text;
        const char* out;
    };
    const Case cases[] = {
        {"(while 1 (set a 1)) (dump 5)", "5 \n"},
        {"(for (set i 0) 1 (set i (+ i 1)) (set a i)) (dump 6)", "6 \n"},
        {"(iterate (set a 1)) (dump 7)", "7 \n"},
    };
    // The message names the step limit, so the test follows SD_SCRIPT_STEPS_MAX.
    const std::string message = "Script stopped after " + std::to_string(SD_SCRIPT_STEPS_MAX) + " steps !!!\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Number 1e30 makes iterate's count so large that only the step limit stops it.
        Output r = run_program(c.text, nullptr, 1e30f);
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(r.out, c.out) << "the next statement runs afresh";
    }
    EnvPtr env(SD_scriptenv_new());
    ASSERT_EQ(SD_script_text_compile(env.get(), "(while 1 (set a 1)) (dump 8)"), nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Under a hold the step count spans the whole run instead of restarting per statement. Once
    // the loop exhausts it, the following dump never prints.
    SD_script_steps_hold(1);
    SD_script_run(env.get(), nullptr, nullptr, nullptr);
    // After the run, SD_script_stopped reports 1.
    EXPECT_EQ(SD_script_stopped(), 1);
    // Releases the hold so later runs count steps per statement again.
    SD_script_steps_hold(0);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "under a hold the rest of the run is stopped too";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), message);
}

// Programs whose printed output was worked out by hand from the rules.
TEST(ScriptEval, GoldenPrograms)
{
    // Runs each .sv file and compares its output with the .out file of the same name.
    const auto dir = std::filesystem::path(sylvo_test::source_path("tests/model/golden/script"));
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".sv")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        auto expected = entry.path();
        expected.replace_extension(".out");
        Output r = run_program(slurp(entry.path()));
        EXPECT_EQ(r.out, slurp(expected));
        EXPECT_EQ(r.err, "");
        seen++;
    }
    // Fails when the directory has no .sv files, so an empty directory cannot pass.
    EXPECT_GT(seen, 0);
}

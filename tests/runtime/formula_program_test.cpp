// The prepared form of a formula against the tree walk it replaces: the same
// bits (NaN as NaN), the same random draws, the same warnings, over the kept
// fuzz corpus and over generated formulas.
#include "runtime/formula.h"
#include "runtime/formula3d.h"

#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Shared by kXs so both sides meet infinities and a quiet NaN at every x.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The x values take in signed zeros, a subnormal (1e-310), values near overflow and both
// infinities, where a prepared evaluation most easily drifts from the walk. run_xyz also takes y
// and z from this table, so its 29 entries set both loops' lengths.
const double kXs[] = {0.0,  -0.0, 1.0,     -1.0,  0.5,    -0.5,    2.0,   3.7,    -2.25, 0.1,
                      1e-3, 7.0,  -13.0,   100.0, 1e6,    -1e9,    1e300, -1e300, 1e-310, 0.999999,
                      kInf, -kInf, kNaN,   0.25,  1.5707963267948966, -3.141592653589793, 42.0, 1e-20,
                      0x1.5f116bbbe65e8p+0}; // squares differently by pow and by x*x

// References give a value that depends on the order they are read in.
int g_ref_reads = 0;
// Each call bumps the shared counter before using it, so the same reference gives a new value on
// every read. For "a:b", the first read gives 1*0.5+3 = 3.5 and the second 2*0.5+3 = 4.0. Two
// sides that read references in a different order or a different number of times therefore
// disagree.
double counting_reference(const char* ref)
{
    return ++g_ref_reads * 0.5 + static_cast<double>(std::strlen(ref));
}

uint64_t bits(double v)
{
    // Apart from NaN, values are compared bit for bit, so 0.0 and -0.0 count as different results.
    if (std::isnan(v))
        return 0x7ff8000000000000ull; // every NaN alike
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// What one side gave: every value and everything printed.
struct Outcome {
    std::vector<uint64_t> values;
    std::string printed;
    // The defaulted comparison needs every value and the whole captured text to match.
    bool operator==(const Outcome&) const = default;
};

enum class Side { PREPARED, WALK };

// Values at every x, with and without a context, the random sequence and the
// reference counter restarted first.
Outcome run_x(SF_func* f, Side side)
{
    // Built from the fields in order, this context gives iter 2, rec 3 and normalised time 0.25,
    // as the context test in formula_test reads them. Each of these differs from the fixture's
    // globals, so a side that ignores the context shows up.
    static const SF_context ctx{2.0f, 3.0f, 0.25f};
    Outcome o;
    // Both sides must start from the same draw sequence and reference count. Otherwise the second
    // run would continue where the first stopped and differ even when both are right.
    SF_random_seed(11);
    g_ref_reads = 0;
    // Warnings printed while evaluating become part of the outcome, so their number and order are
    // compared too.
    testing::internal::CaptureStdout();
    for (double x : kXs) {
        if (side == Side::PREPARED) {
            // Each x yields two values, one without and one with the context. Both are taken from
            // the same side, with the walk's nullptr playing the part of plain SF_func_eval.
            o.values.push_back(bits(SF_func_eval(x, f)));
            o.values.push_back(bits(SF_func_eval_ctx(x, f, &ctx)));
        } else {
            o.values.push_back(bits(SF_func_walk(x, f, nullptr)));
            o.values.push_back(bits(SF_func_walk(x, f, &ctx)));
        }
    }
    // This draw after all evaluations matches only if both sides used up the same number of draws.
    // That catches draws whose value is hidden, as in rnd(1)*0.
    o.values.push_back(bits(SF_random()));
    o.printed = testing::internal::GetCapturedStdout();
    return o;
}

Outcome run_xyz(SF3D_func* f, Side side)
{
    Outcome o;
    SF_random_seed(11);
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < std::size(kXs); ++i) {
        // y and z are scattered over the same table by index. With 29 entries, i = 0 gives y =
        // kXs[3] = -1.0 and z = kXs[1] = -0.0.
        double x = kXs[i], y = kXs[(i * 7 + 3) % std::size(kXs)], z = kXs[(i * 5 + 1) % std::size(kXs)];
        o.values.push_back(bits(side == Side::PREPARED ? SF3D_func_eval(x, y, z, f) : SF3D_func_walk(x, y, z, f)));
    }
    o.values.push_back(bits(SF_random()));
    o.printed = testing::internal::GetCapturedStdout();
    return o;
}

// Compares both sides for every parser that takes the text; returns how
// many took it.
int compare_text(const std::string& text)
{
    // Failures raised inside the run helpers carry the formula text.
    SCOPED_TRACE("formula '" + text + "'");
    int parsed = 0;
    // refs 0 uses the plain parser and refs 1 the one that accepts references, each on a fresh
    // SF_func so no state carries between them.
    for (int refs = 0; refs < 2; ++refs) {
        SF_func* f = SF_func_new();
        if (refs ? SF_func_parse_refs(f, text.c_str()) : SF_func_parse(f, text.c_str())) {
            ++parsed;
            // A successful parse must leave a prepared program behind, or the prepared side would
            // have nothing to run.
            EXPECT_NE(f->program, nullptr);
            EXPECT_TRUE(run_x(f, Side::PREPARED) == run_x(f, Side::WALK));
        }
        SF_func_free(f);
    }
    SF3D_func* g = SF3D_func_new();
    // The 3D parser accepts y and z, which both 1D parsers reject. The result therefore ranges
    // from 0 to 3.
    if (SF3D_func_parse(g, text.c_str())) {
        ++parsed;
        EXPECT_NE(g->program, nullptr);
        EXPECT_TRUE(run_xyz(g, Side::PREPARED) == run_xyz(g, Side::WALK));
    }
    SF3D_func_free(g);
    return parsed;
}

// Animation variables, the resolver and one named formula of each kind set
// to values that show when they are read; all put back afterwards.
class FormulaProgram : public testing::Test {
protected:
    void SetUp() override
    {
        // Every animation global gets a distinct, nonzero value, so reading the wrong one, or a
        // default, changes the result.
        SF_scene_time = 0.3;
        SF_time = 1.25;
        SF_frame = 7;
        SF_frames = 24;
        SF_pass = 2;
        SF_chdrn = 3;
        SF_rec = 5;
        SF_iter = 6;
        SF_ref_resolver_set(counting_reference);
        list_ = SF_func_list_new();
        // Each named "wob" draws a random number, so a named call made, skipped or repeated shows
        // up in the closing draw of run_x or run_xyz.
        SF_func* wob = SF_func_new();
        SF_func_parse(wob, "rnd(x)+x*2");
        SF_func_name_set(wob, "wob");
        SF_func_list_append(list_, wob);
        // The lists must be current before any formula is parsed, so that Generator's "wob" calls
        // resolve.
        SF_func_list_current = list_;
        list3_ = SF3D_func_list_new();
        SF3D_func* wob3 = SF3D_func_new();
        SF3D_func_parse(wob3, "x*y-rndabs(z)");
        SF3D_func_name_set(wob3, "wob");
        SF3D_func_list_append(list3_, wob3);
        SF3D_func_list_current = list3_;
    }
    void TearDown() override
    {
        // The current pointers are cleared before the lists are freed, so no global points at
        // freed lists even briefly.
        SF_func_list_current = nullptr;
        SF3D_func_list_current = nullptr;
        SF_func_list_free(list_);
        SF3D_func_list_free(list3_);
        SF_ref_resolver_set(nullptr);
        // These are the defaults formula_test expects of untouched globals: rec and iter 1, the
        // rest 0.
        SF_scene_time = SF_time = SF_frame = SF_frames = SF_pass = SF_chdrn = 0;
        SF_rec = SF_iter = 1;
        SF_random_seed(1);
    }
    SF_func_list* list_ = nullptr;
    SF3D_func_list* list3_ = nullptr;
};

TEST_F(FormulaProgram, KeptFuzzCorpusMatchesTheTreeWalk)
{
    int parsed = 0;
    int replayed = sylvo_test::replay_corpus("formula", [&](const uint8_t* data, size_t size) {
        std::string input(reinterpret_cast<const char*>(data), size);
        // The loop runs while start <= size, so the piece after a final newline, and an empty
        // input, is also tried as an (empty) formula. For "x\n", the pieces are "x" and "".
        size_t start = 0;
        while (start <= input.size()) {
            size_t stop = input.find('\n', start);
            if (stop == std::string::npos)
                stop = input.size();
            std::string text = input.substr(start, stop - start);
            // Text from the first embedded NUL onward is cut off, since the parsers read C strings
            // and would stop there anyway.
            text.resize(std::strlen(text.c_str()));
            parsed += compare_text(text);
            start = stop + 1;
        }
    });
    EXPECT_GT(replayed, 0);
    EXPECT_GT(parsed, 0);
}

// Small random formulas over every construct of the language.
class Generator {
public:
    // A fixed seed gives the same formulas on every run, so a failure can be reproduced.
    explicit Generator(unsigned seed) : rng_(seed) {}

    // The top-level depth is 1 to 5.
    std::string formula() { return expr(static_cast<int>(pick(5)) + 1); }

private:
    std::mt19937 rng_;

    // Returns a uniform index from 0 to n-1, so n must be at least 1.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

    std::string atom()
    {
        // "x" appears three times to weight it. "y" and "z" parse only in 3D, and "Quality:speed"
        // and "a:b" only with references, so each parser also sees text it must refuse.
        static const char* const kAtoms[] = {"x",   "x",  "x",    "y",     "z",      "0",      "1",   "2",
                                             "0.5", "3",  ".25",  "7.",    "1e3",    "0.1",    "4",   "1e308",
                                             "1e-320", "13", "Quality:speed", "a:b", "100", "2.5e-1"};
        return kAtoms[pick(std::size(kAtoms))];
    }

    std::string call(int depth)
    {
        static const char* const kNames[] = {
            "sin",   "cos",   "rnd",    "PHI",    "phi",    "PI",   "pi",   "rad",  "ftime", "ltime",
            "rec",   "iter",  "chdrn",  "rndabs", "abs",    "sqr",  "sqrt", "log",  "exp",   "exp2",
            "tan",   "asin",  "acos",   "atan",   "sinh",   "cosh", "tanh", "asinh", "acosh", "atanh",
            "ceil",  "floor", "clamp",  "smooth", "fntime", "lntime", "time", "frame", "pass", "frames",
            "wob"};
        std::string name = kNames[pick(std::size(kNames))];
        // One call in six gets an empty argument, which exercises the rule that an empty operand
        // is 0.
        if (pick(6) == 0)
            return name + "()";
        return name + "(" + expr(depth - 1) + ")";
    }

    std::string expr(int depth)
    {
        if (depth <= 0)
            return atom();
        static const char kOps[] = {'+', '-', '*', '/', '%', '^'};
        // Choices 0 to 6 map to: an atom (1 in 7), a call (2 in 7), a negation (1 in 7), a
        // bracketed left operand (1 in 7), and a plain binary operation (2 in 7). Every branch
        // lowers the depth, so recursion ends at an atom.
        switch (pick(7)) {
        case 0:
            return atom();
        case 1:
        case 2:
            return call(depth);
        case 3:
            return "-" + expr(depth - 1);
        case 4:
            return "(" + expr(depth - 1) + ")" + kOps[pick(6)] + expr(depth - 1);
        default:
            return expr(depth - 1) + kOps[pick(6)] + expr(depth - 1);
        }
    }
};

TEST_F(FormulaProgram, GeneratedFormulasMatchTheTreeWalk)
{
    Generator gen(20261214);
    int parsed = 0;
    for (int i = 0; i < 3000; ++i)
        parsed += compare_text(gen.formula());
    // More parses than formulas is expected, because one text can be taken by up to three parsers.
    EXPECT_GT(parsed, 3000);
}

TEST_F(FormulaProgram, FoldingLeavesWarningsDrawsAndVariablesToEachEvaluation)
{
    const char* const texts[] = {
        "sqrt(0-4)+x",          // warns at every evaluation, not once when parsed
        "log(2-3)*asin(2)*acos(-2)",
        "rnd(1)*0+rnd(1)",      // two draws however it multiplies
        "pi(1)*2+rndabs(pi(2))",
        "iter(rnd(1))+rec(1)+fntime(2)+time(3)+frame()+frames()+pass()+chdrn()+ftime()",
        "asinh(rnd(1))+atanh(x)", // never evaluated arguments: no draw
        "wob(rnd(1))+wob()",    // nor for named calls
        "Quality:speed-a:b",   // references read right to left
        "0/0+1%0+0^0-(-8)^(1/3)",
    };
    for (const char* text : texts)
        EXPECT_GT(compare_text(text), 0) << text;

    SF_func* f = SF_func_new();
    testing::internal::CaptureStdout();
    // Parsing alone must print nothing; the warning belongs to evaluation.
    ASSERT_EQ(SF_func_parse(f, "sqrt(0-4)+x"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    // sqrt(-4) contributes 0, so the sum equals x.
    EXPECT_EQ(SF_func_eval(1, f), 1.0);
    EXPECT_EQ(SF_func_eval(2, f), 2.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "warning: sqrt(-4) not defined !!!\nwarning: sqrt(-4) not defined !!!\n");
    SF_func_free(f);
}

TEST_F(FormulaProgram, SquaresStayPowers)
{
    // The library's pow is not always the correctly rounded x*x: "x^2" must
    // keep calling it.
    double (*volatile power)(double, double) = std::pow;
    const double x = 0x1.5f116bbbe65e8p+0;
    SF_func* f = SF_func_new();
    ASSERT_EQ(SF_func_parse(f, "x^2"), 1);
    EXPECT_EQ(bits(SF_func_eval(x, f)), bits(power(x, 2)));
    EXPECT_EQ(bits(SF_func_eval(x, f)), bits(SF_func_walk(x, f, nullptr)));
    SF_func_free(f);
}

// Each of the 300 levels adds one operator. With "left" the pending operand sits on the left of
// every subtraction, and with "right" it sits on the right of every sum.
TEST_F(FormulaProgram, DeepFormulasMatchToo)
{
    // Left-nested sums of calls keep one value waiting per level.
    std::string left = "sin(x)";
    std::string right = "x";
    for (int i = 0; i < 300; ++i) {
        left = "(" + left + ")-cos(x*" + std::to_string(i) + ")";
        right = "rnd(x)+(" + right + ")";
    }
    // 3 means the plain, the reference and the 3D parser each accepted the deep text.
    EXPECT_EQ(compare_text(left), 3);
    EXPECT_EQ(compare_text(right), 3);
}

TEST_F(FormulaProgram, CopiesArePreparedAndFailedParsesLeaveNone)
{
    SF_func* f = SF_func_new();
    ASSERT_EQ(SF_func_parse(f, "x*3-rnd(2)"), 1);
    SF_func* c = SF_func_copy(f);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->program, nullptr);
    // The copy must own its program, not share the original's pointer.
    EXPECT_NE(c->program, f->program);
    // The copy's program is checked against the original's walk, so a copy that was prepared
    // wrongly would disagree.
    EXPECT_TRUE(run_x(c, Side::PREPARED) == run_x(f, Side::WALK));
    // A failed parse must drop the old program, and evaluation then gives 0.
    EXPECT_EQ(SF_func_parse(f, "x*("), 0);
    EXPECT_EQ(f->program, nullptr);
    EXPECT_EQ(SF_func_eval(1, f), 0.0);
    SF_func_free(c);
    SF_func_free(f);

    SF3D_func* g = SF3D_func_new();
    ASSERT_EQ(SF3D_func_parse(g, "x*y+z"), 1);
    SF3D_func* h = SF3D_func_copy(g);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->program, nullptr);
    // 2*3+4 = 10.
    EXPECT_EQ(SF3D_func_eval(2, 3, 4, h), 10.0);
    SF3D_func_free(h);
    SF3D_func_free(g);
}

} // namespace

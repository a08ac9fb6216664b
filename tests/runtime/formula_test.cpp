/*
 * Exercises the single-variable formula parser and evaluator, mostly through tables of cases.
 * check parses each case with a given parser, then either evaluates it at x or confirms where
 * parsing stopped and that the function was left empty. Other tests cover printed warnings,
 * animation globals and the evaluation context, evaluation order seen through random draws, the
 * reference resolver, limits on name length and nesting, copying, named functions from the current
 * list, and the keyword and operator tables. Tests that set the animation globals, the resolver or
 * the current list put them back before returning, because later cases expect the defaults.
 */
#include "runtime/formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Every failure offset is 0 or more, so -1 cannot be mistaken for one.
constexpr int kParses = -1;

struct Case {
    const char* text;
    double x;
    double value;    // when it parses
    int fail_at;     // kParses, or the offset where parsing stops
};

// The parser reports, through its third argument, where it stopped, and must set that pointer on
// both success and failure. Values are compared with EXPECT_DOUBLE_EQ, so results that differ only
// in the last few bits still pass.
void check(const Case& c, int (*parse)(SF_func*, const char*, const char**))
{
    SCOPED_TRACE(std::string("formula '") + c.text + "'");
    SF_func* f = SF_func_new();
    ASSERT_NE(f, nullptr);
    const char* end = nullptr;
    int ok = parse(f, c.text, &end);
    ASSERT_NE(end, nullptr);
    if (c.fail_at == kParses) {
        ASSERT_EQ(ok, 1) << "stopped at '" << end << "'";
        EXPECT_EQ(*end, '\0');
        // On success the function keeps its own copy of the whole text.
        EXPECT_STREQ(f->text, c.text);
        EXPECT_DOUBLE_EQ(SF_func_eval(c.x, f), c.value);
    } else {
        EXPECT_EQ(ok, 0);
        // The offset counts characters from the start of the text, so "x2" fails at 1, the digit.
        EXPECT_EQ(end - c.text, c.fail_at);
        // A failed parse leaves no tree and no text, and evaluation then gives 0.
        EXPECT_EQ(f->tree, nullptr);
        EXPECT_EQ(f->text, nullptr);
        EXPECT_EQ(SF_func_eval(c.x, f), 0.0);
    }
    SF_func_free(f);
}

TEST(Formula, PrecedenceAssociativityAndUnaryMinus)
{
    // Traces from these cases: "2^3^2" is (2^3)^2 = 64. A leading minus swallows what follows, so
    // "-1+2" is -(1+2) = -3, and "-x*2+1" at x = 1 is -(2+1) = -3. "2^-1*3" is 2^-(1*3) = 0.125.
    // In "1+*5" the empty operand before '*' makes 0*5, leaving 1.
    const Case cases[] = {
        {"x", 0.25, 0.25, kParses},
        {"2*x+1", 1, 3, kParses},
        {"x^2", 3, 9, kParses},
        {"1+2*3", 0, 7, kParses},
        {"(1+2)*3", 0, 9, kParses},
        {"10-4/2", 0, 8, kParses},
        {"2*3^2", 0, 18, kParses},
        {"1+2^2*3", 0, 13, kParses},
        // every operator associates to the left, '^' too
        {"2^3^2", 0, 64, kParses},
        {"8/2/2", 0, 2, kParses},
        {"1-2-3", 0, -4, kParses},
        {"12%7%3", 0, 2, kParses},
        // a leading minus negates the whole rest of its expression
        {"-1+2", 0, -3, kParses},
        {"(-1)+2", 0, 1, kParses},
        {"-x*2+1", 1, -3, kParses},
        {"(-x)*2+1", 1, -1, kParses},
        {"-(2)^2", 0, -4, kParses},
        {"--1", 0, 1, kParses},
        // after an operator it takes what binds at least as tightly
        {"2*-1+3", 0, 1, kParses},
        {"2+-1*3", 0, -1, kParses},
        {"2^-1+1", 0, 1.5, kParses},
        {"2^-1*3", 0, 0.125, kParses},
        {"2^-2^2", 0, 16, kParses},
        {"1-(-2)", 0, 3, kParses},
        // empty operands are 0
        {"+5", 0, 5, kParses},
        {"*5", 0, 0, kParses},
        {"()+1", 0, 1, kParses},
        {"1+*5", 0, 1, kParses},
        {"sin()", 0, 0, kParses},
    };
    for (const Case& c : cases)
        check(c, SF_func_parse);
}

TEST(Formula, DivisionAndRemainder)
{
    // Division by zero gives 0, even 0/0, so no infinity or NaN arises here. The remainders are
    // not C's fmod: (-7)%3 gives 2 and (-7)%(-3) gives -4, where fmod gives -1 for both. "-7%3" is
    // -(7%3) by the leading-minus rule.
    const Case cases[] = {
        {"1/0", 0, 0, kParses},
        {"x/0", 5, 0, kParses},
        {"0/0", 0, 0, kParses},
        {"x/(x-1)", 1, 0, kParses},
        {"7%3", 0, 1, kParses},
        {"(-7)%3", 0, 2, kParses},
        {"7%-3", 0, 1, kParses},
        {"-7%3", 0, -1, kParses},
        {"(-7)%(-3)", 0, -4, kParses},
        {"7.5%2", 0, 1.5, kParses},
        {"x%0", 5, 0, kParses},
        {"(-x)%0", 5, 0, kParses},
        {"1e300%3", 0, std::fmod(1e300, 3), kParses},
    };
    for (const Case& c : cases)
        check(c, SF_func_parse);
}

TEST(Formula, LexicalRules)
{
    // Blanks and tabs are skipped between tokens. A bare "e" after digits is dropped, so "1e"
    // reads as 1. An empty or blank text fails at its end, and so does "()", even though "()"
    // gives 0 when it is an operand, as in "()+1".
    const Case cases[] = {
        {"  x  ", 2, 2, kParses},
        {"\tx\t*\t2", 2, 4, kParses},
        {"sin ( x )", 0, 0, kParses},
        {"1e2+1", 0, 101, kParses},
        {"1.5E-1", 0, 0.15, kParses},
        {".5", 0, 0.5, kParses},
        {"5.", 0, 5, kParses},
        {"1e", 0, 1, kParses},
        {"2.5.5", 0, 0, 3},
        {"x2", 0, 0, 1},
        {"xy", 0, 0, 2},
        {"x_", 0, 0, 2},
        {"x y", 0, 0, 2},
        {"2 3", 0, 0, 2},
        {"x:y", 0, 0, 1},
        {"y", 0, 0, 1},
        {"1 # 2", 0, 0, 2},
        {"", 0, 0, 0},
        {"   ", 0, 0, 3},
        {"()", 0, 0, 2},
        {"( )", 0, 0, 3},
    };
    for (const Case& c : cases)
        check(c, SF_func_parse);
}

TEST(Formula, SyntaxErrorsStopWhereTheyAre)
{
    // A name must be followed directly by '(' after optional spaces, so "sin x" fails at the x and
    // "time" at its end. clamp takes one argument and fails at the comma. An unknown name fails at
    // its '(', offset 7 in "unknown(1)", not at its first letter. A surplus ')' fails where it
    // stands.
    const Case cases[] = {
        {"sin x", 0, 0, 4},
        {"exp2(x)", 0, 0, 3},  // a digit ends the name "exp"
        {"Sin(x)", 0, 0, 3},   // names are case-sensitive
        {"time", 0, 0, 4},
        {"time + 1", 0, 0, 5},
        {"clamp(x, 2)", 0, 0, 7},
        {"unknown(1)", 0, 0, 7},
        {"a", 0, 0, 1},
        {"Quality : speed * 2", 0, 0, 8},
        {"1+", 0, 0, 2},
        {"1+ ", 0, 0, 3},
        {"1+)", 0, 0, 2},
        {"-", 0, 0, 1},
        {"- )", 0, 0, 2},
        {"2*-", 0, 0, 3},
        {"(1+2", 0, 0, 4},
        {"sin(x", 0, 0, 5},
        {"1)", 0, 0, 1},
        {"(1))", 0, 0, 3},
    };
    for (const Case& c : cases)
        check(c, SF_func_parse);
}

TEST(Formula, BuiltinsAndConstants)
{
    // pi, PI, phi, PHI and rad scale their argument, so "pi()" is 0. asinh, acosh and atanh sum to
    // 0 here. smooth at 0.25 gives 3*0.0625 - 2*0.015625 = 0.15625, and at 2 it is held at 1, as
    // clamp holds values to the range 0 to 1.
    const Case cases[] = {
        {"pi(1)", 0, 3.1415927410125732, kParses},
        {"PI(x)", 2, 2 * 3.1415927410125732, kParses},
        {"pi()", 0, 0, kParses},
        {"phi(1)", 0, 1.618033988749895, kParses},
        {"PHI(2)", 0, 2 * 1.618033988749895, kParses},
        {"rad(180)", 0, 180 * 0.017453293005625408, kParses},
        {"sin(x)", 0.5, std::sin(0.5), kParses},
        {"cos(x)", 0.5, std::cos(0.5), kParses},
        {"tan(x)", 0.5, std::tan(0.5), kParses},
        {"atan(x)", 0.5, std::atan(0.5), kParses},
        {"asin(x)", 0.5, std::asin(0.5), kParses},
        {"acos(x)", 0.5, std::acos(0.5), kParses},
        {"sinh(x)+cosh(x)+tanh(x)", 0.5, std::sinh(0.5) + std::cosh(0.5) + std::tanh(0.5), kParses},
        {"asinh(x)+acosh(x)+atanh(x)", 0.5, 0, kParses},
        {"exp(x)", 1, std::exp(1.0), kParses},
        {"log(x)", 2, std::log(2.0), kParses},
        {"sqrt(x)", 16, 4, kParses},
        {"sqr(x)", -3, 9, kParses},
        {"abs(x)", -3, 3, kParses},
        {"ceil(x)", 1.2, 2, kParses},
        {"floor(x)", -1.2, -2, kParses},
        {"clamp(x)", 1.5, 1, kParses},
        {"clamp(x)", -1.5, 0, kParses},
        {"clamp(x)", 0.25, 0.25, kParses},
        {"smooth(0.5)", 0, 0.5, kParses},
        {"smooth(x)", 0.25, 0.15625, kParses},
        {"smooth(x)", 2, 1, kParses},
        {"sin(x*pi(1))*0.5+0.5", 0.5, std::sin(0.5 * 3.1415927410125732) * 0.5 + 0.5, kParses},
    };
    for (const Case& c : cases)
        check(c, SF_func_parse);
}

TEST(Formula, GuardedBuiltinsWarnAndGiveZero)
{
    struct Warn {
        const char* text;
        double value;
        const char* output;
    };
    // Out-of-domain sqrt, log, asin and acos print the offending argument and give 0. log(0) gives
    // -infinity without a word, and the edge values sqrt(0) and asin(1) are accepted silently.
    const Warn cases[] = {
        {"sqrt(-4)", 0, "warning: sqrt(-4) not defined !!!\n"},
        {"log(-1)", 0, "warning: log(-1) not defined !!!\n"},
        {"asin(1.5)", 0, "warning: asin(1.5) not defined !!!\n"},
        {"acos(-2)", 0, "warning: acos(-2) not defined !!!\n"},
        {"log(0)", -std::numeric_limits<double>::infinity(), ""},
        {"sqrt(0)+asin(1)", std::asin(1.0), ""},
    };
    for (const Warn& w : cases) {
        SCOPED_TRACE(w.text);
        SF_func* f = SF_func_new();
        ASSERT_EQ(SF_func_parse(f, w.text), 1);
        testing::internal::CaptureStdout();
        double v = SF_func_eval(0, f);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), w.output);
        EXPECT_EQ(v, w.value);
        SF_func_free(f);
    }
}

TEST(Formula, AnimationVariablesReadTheirGlobals)
{
    // Before anything writes them, rec and iter are 1 and the others 0.
    const Case fresh[] = {
        {"rec()", 0, 1, kParses},
        {"iter()", 0, 1, kParses},
        {"time()+frame()+frames()+pass()+chdrn()+ftime()+ltime()", 0, 0, kParses},
        {"fntime()", 0, -1, kParses},
    };
    for (const Case& c : fresh)
        check(c, SF_func_parse);

    SF_scene_time = 0.75;
    SF_time = 0.25;
    SF_frame = 12;
    SF_frames = 50;
    SF_pass = 2;
    SF_chdrn = 3;
    SF_rec = 4;
    SF_iter = 5;
    // Both fntime readings fit 2*t-1: a scene time of 0 gives -1 and 0.75 gives 0.5. ftime(1) and
    // iter(x) show that the argument plays no part in the value.
    const Case set[] = {
        {"ftime(1)", 0, 0.75, kParses},
        {"ltime()", 0, 0.75, kParses},
        {"fntime()", 0, 0.5, kParses},
        {"lntime()", 0, 0.5, kParses},
        {"time()", 0, 0.25, kParses},
        {"frame()", 0, 12, kParses},
        {"frames()", 0, 50, kParses},
        {"pass()", 0, 2, kParses},
        {"chdrn()", 0, 3, kParses},
        {"rec()", 0, 4, kParses},
        {"iter(x)", 9, 5, kParses},
    };
    for (const Case& c : set)
        check(c, SF_func_parse);
    // Restores the defaults that other tests assume.
    SF_scene_time = SF_time = SF_frame = SF_frames = SF_pass = SF_chdrn = 0;
    SF_rec = SF_iter = 1;
}

TEST(Formula, ContextReplacesIterRecAndNormalisedTime)
{
    SF_scene_time = 0.75;
    SF_func* f = SF_func_new();
    ASSERT_EQ(SF_func_parse(f, "iter()+rec()*10+fntime()*100+ftime()*1000"), 1);
    // The fields are iter 1, rec 2 and normalised time 3: 1 + 2*10 + 3*100 + 0.75*1000. Without
    // the context, the globals give 1 + 1*10 + (2*0.75-1)*100 + 750. ftime is read from
    // SF_scene_time in both.
    SF_context ctx{1, 2, 3};
    EXPECT_DOUBLE_EQ(SF_func_eval_ctx(0, f, &ctx), 1 + 20 + 300 + 750);
    EXPECT_DOUBLE_EQ(SF_func_eval(0, f), 1 + 10 + 50 + 750);
    EXPECT_DOUBLE_EQ(SF_func_eval_ctx(0, f, nullptr), SF_func_eval(0, f));

    // With a context these three leave their argument unevaluated: no draw.
    ASSERT_EQ(SF_func_parse(f, "iter(rnd(1))+rec(rnd(1))+lntime(rnd(1))"), 1);
    SF_random_seed(7);
    SF_func_eval_ctx(0, f, &ctx);
    double next_ctx = SF_random();
    SF_random_seed(7);
    // The first draw after reseeding is still unused, so the context path drew nothing.
    EXPECT_EQ(next_ctx, SF_random());
    SF_random_seed(7);
    SF_func_eval(0, f); // without one, all three arguments draw
    double next_plain = SF_random();
    SF_random_seed(7);
    SF_random();
    SF_random();
    SF_random();
    // Three draws skipped by hand must match the three the plain evaluation made.
    EXPECT_EQ(next_plain, SF_random());
    SF_func_free(f);
    SF_scene_time = 0;
}

TEST(Formula, RightOperandIsEvaluatedFirst)
{
    SF_func* f = SF_func_new();
    ASSERT_EQ(SF_func_parse(f, "rnd(1)-rndabs(10)"), 1);
    SF_random_seed(3);
    // The expected value draws the right operand, rndabs(10), first and rnd(1) second, the same
    // order the evaluator must use.
    double right = SF_rndabs(10);
    double left = SF_rnd(1);
    SF_random_seed(3);
    EXPECT_EQ(SF_func_eval(0, f), left - right);

    // Every built-in but asinh, acosh and atanh draws inside its argument.
    ASSERT_EQ(SF_func_parse(f, "pi(rnd(1))*0+asinh(rnd(1))+time(rnd(1))"), 1);
    SF_random_seed(3);
    SF_func_eval(0, f);
    // pi and time draw inside their arguments and asinh does not, so exactly two draws come before
    // this one.
    double after = SF_random();
    SF_random_seed(3);
    SF_random();
    SF_random();
    EXPECT_EQ(after, SF_random());
    SF_func_free(f);
}

// Unknown references resolve to their length, so "Timer:t_" gives 8 and a 199-character reference
// gives 199.
double resolve(const char* ref)
{
    std::string r = ref;
    if (r == "Quality:speed")
        return 4;
    if (r == "Timer:t_1")
        return 10;
    return r.size();
}

TEST(Formula, ReferencesWhenSwitchedOn)
{
    const Case unresolved[] = {
        {"Quality : speed * 2", 0, 0, kParses},
    };
    for (const Case& c : unresolved)
        check(c, SF_func_parse_refs);

    SF_ref_resolver_set(resolve);
    // Blanks around ':' and the names are dropped before the resolver sees the text, so "Quality :
    // speed" resolves to 4, doubled to 8. A colon with nothing after it, a digit after it, a '('
    // after the reference or a second ':' stops the parse there.
    const Case cases[] = {
        {"Quality : speed * 2", 0, 8, kParses},
        {"Quality:speed+Timer:t_", 0, 4 + 8, kParses},
        {"-Quality:speed*x", 2, -8, kParses},
        {"sin(x)+Quality:speed", 0, 4, kParses},
        {"Quality:", 0, 0, 8},
        {"Quality: 5", 0, 0, 9},
        {"Quality:speed(1)", 0, 0, 13},
        {"Quality", 0, 0, 7},
        {"Quality:speed:more", 0, 0, 13},
    };
    for (const Case& c : cases)
        check(c, SF_func_parse_refs);
    // The same text without references stops at the ':'.
    check({"Quality : speed * 2", 0, 0, 8}, SF_func_parse);
    SF_ref_resolver_set(nullptr);
    // Clearing the resolver does not make references fail to parse.
    check({"Quality:speed", 0, 0, kParses}, SF_func_parse_refs);
}

TEST(Formula, OverlongNamesFailCleanly)
{
    std::string n199(199, 'a');
    std::string n200(200, 'a');
    std::string half(99, 'q');
    SF_ref_resolver_set(resolve);
    struct Long {
        std::string text;
        int (*parse)(SF_func*, const char*, const char**);
        int fail_at;
    };
    const Long cases[] = {
        {n199 + "(x)", SF_func_parse, 199},           // unknown, not too long
        {n200 + "(x)", SF_func_parse, 0},
        {"1+" + std::string(5000, 'z') + "(x)", SF_func_parse, 2},
        {half + ":" + half, SF_func_parse_refs, kParses},  // 199 characters in all
        {half + ":" + half + "q", SF_func_parse_refs, 0},
        {n200 + ":b", SF_func_parse_refs, 0},
        {"b:" + n200, SF_func_parse_refs, 0},
        {"x*" + std::string(100000, 'k') + ":" + std::string(100000, 'v'), SF_func_parse_refs, 2},
    };
    for (const Long& c : cases) {
        SF_func* f = SF_func_new();
        const char* end = nullptr;
        int ok = c.parse(f, c.text.c_str(), &end);
        if (c.fail_at == kParses) {
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(SF_func_eval(0, f), 199);
        } else {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(end - c.text.c_str(), c.fail_at);
        }
        SF_func_free(f);
    }
    SF_ref_resolver_set(nullptr);
}

TEST(Formula, DeepNestingFailsInsteadOfOverflowing)
{
    auto nested = [](int n) { return std::string(n, '(') + "x" + std::string(n, ')'); };
    auto chain = [](int n) {
        std::string s = "x";
        for (int i = 0; i < n; ++i)
            s += "+x";
        return s;
    };
    struct Deep {
        std::string text;
        int ok;
    };
    // Nesting of brackets, operator chains and leading minuses has a limit: 500 levels parse and
    // 100000 fail instead of exhausting the stack. Copying and evaluating a function whose parse
    // failed must also work.
    const Deep cases[] = {
        {nested(500), 1},
        {nested(100000), 0},
        {chain(500), 1},
        {chain(100000), 0},
        {std::string(500, '-') + "x", 1},
        {std::string(100000, '-') + "x", 0},
        {"sin(" + nested(990) + ")", 1},
        {std::string(100000, '('), 0},
    };
    for (const Deep& c : cases) {
        SF_func* f = SF_func_new();
        EXPECT_EQ(SF_func_parse(f, c.text.c_str()), c.ok) << c.text.substr(0, 20) << " (" << c.text.size() << ")";
        SF_func* copy = SF_func_copy(f);
        // Both sides give the same value whether the parse succeeded or failed, since a failed
        // parse leaves nothing to copy.
        EXPECT_EQ(SF_func_eval(1, copy), SF_func_eval(1, f));
        SF_func_free(copy);
        SF_func_free(f);
    }
}

TEST(Formula, FailedParseEmptiesAndReparseReplaces)
{
    SF_func* f = SF_func_new();
    EXPECT_EQ(SF_func_eval(2, f), 0);
    ASSERT_EQ(SF_func_parse(f, "x*3"), 1);
    EXPECT_EQ(SF_func_eval(2, f), 6);
    EXPECT_EQ(SF_func_parse(f, "x*"), 0);
    EXPECT_EQ(f->tree, nullptr);
    EXPECT_EQ(f->text, nullptr);
    EXPECT_EQ(SF_func_eval(2, f), 0);
    ASSERT_EQ(SF_func_parse(f, "x+1"), 1);
    // Parsing its own text again keeps it.
    const char* end = nullptr;
    // The text passed in belongs to the function being reparsed, so the parser must still read it
    // while replacing it.
    ASSERT_EQ(SF_func_parse(f, f->text, &end), 1);
    EXPECT_STREQ(f->text, "x+1");
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(SF_func_eval(2, f), 3);
    // Null functions or null text are refused with 0; free and eval accept null too.
    EXPECT_EQ(SF_func_parse(nullptr, "x"), 0);
    EXPECT_EQ(SF_func_parse(f, nullptr), 0);
    EXPECT_EQ(SF_func_eval(1, nullptr), 0);
    SF_func_free(f);
    SF_func_free(nullptr);
}

TEST(Formula, CopyIsDeepAndLeavesTheNameBehind)
{
    SF_ref_resolver_set(resolve);
    SF_func* f = SF_func_new();
    ASSERT_EQ(SF_func_parse_refs(f, "sin(x)*Quality:speed-(2^x)%3"), 1);
    ASSERT_EQ(SF_func_name_set(f, "shape"), 1);
    SF_func* c = SF_func_copy(f);
    ASSERT_NE(c, nullptr);
    // The name is not copied, so a copy can be appended to a list without clashing with the
    // original.
    EXPECT_EQ(c->name, nullptr);
    EXPECT_STREQ(c->text, f->text);
    EXPECT_NE(c->text, f->text);
    double expected = SF_func_eval(1.5, f);
    SF_func_free(f);
    // The copy still evaluates after the original is freed, so it shares neither tree nor text.
    EXPECT_DOUBLE_EQ(SF_func_eval(1.5, c), expected);
    SF_func_free(c);
    EXPECT_EQ(SF_func_copy(nullptr), nullptr);
    SF_func* empty = SF_func_new();
    // Copying an unparsed function gives a new, still empty function, not null.
    SF_func* empty_copy = SF_func_copy(empty);
    ASSERT_NE(empty_copy, nullptr);
    EXPECT_EQ(empty_copy->tree, nullptr);
    SF_func_free(empty_copy);
    SF_func_free(empty);
    SF_ref_resolver_set(nullptr);
}

TEST(Formula, NamedFunctionsFromTheCurrentList)
{
    SF_func_list* list = SF_func_list_new();
    ASSERT_NE(list, nullptr);
    const char* names[] = {"g", "h", "k", "m", "n"}; // a fifth grows the slots
    for (const char* name : names) {
        SF_func* g = SF_func_new();
        ASSERT_EQ(SF_func_parse(g, "x*2+iter()"), 1);
        ASSERT_EQ(SF_func_name_set(g, name), 1);
        ASSERT_EQ(SF_func_list_append(list, g), 1);
    }
    EXPECT_EQ(list->count, 5);
    // Appending the fifth function grows the list's storage from four to eight slots.
    EXPECT_EQ(list->capacity, 8);

    EXPECT_EQ(SF_is_builtin("g"), 0);
    SF_func* f = SF_func_new();
    // Named functions exist only while their list is current, so "g" is neither a built-in nor
    // parseable here.
    EXPECT_EQ(SF_func_parse(f, "g(5)+1"), 0);
    SF_func_list_current = list;
    EXPECT_EQ(SF_is_builtin("n"), 1);
    ASSERT_EQ(SF_func_parse(f, "n(5)+1"), 1); // the argument is not used
    EXPECT_EQ(f->tree->right->kind, SF_NODE_CONSTANT);
    EXPECT_EQ(f->tree->left->kind, SF_NODE_NAMED);
    // At x = 3, n is 3*2 + iter() = 7, plus 1 gives 8. The argument 5 is ignored, and x is handed
    // through to n. The context's iter of 10 makes it 6+10+1 = 17.
    EXPECT_DOUBLE_EQ(SF_func_eval(3, f), 8);
    SF_context ctx{10, 0, 0};
    EXPECT_DOUBLE_EQ(SF_func_eval_ctx(3, f, &ctx), 17);
    SF_func_list_current = nullptr;
    EXPECT_EQ(SF_func_eval(3, f), 1); // no list: the call gives 0
    SF_func_free(f);
    SF_func_list_free(list);
    SF_func_list_free(nullptr);
}

TEST(Formula, KeywordTable)
{
    const char* names[] = {"sin", "cos", "rnd", "PHI", "phi", "PI", "pi", "rad", "ftime", "ltime",
                           "rec", "iter", "chdrn", "rndabs", "abs", "sqr", "sqrt", "log", "exp", "exp2",
                           "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh", "asinh", "acosh", "atanh",
                           "ceil", "floor", "clamp", "smooth", "fntime", "lntime", "time", "frame", "pass", "frames"};
    // Synonyms share a token: PHI and phi, PI and pi, ftime and ltime, fntime and lntime.
    const int tokens[] = {1, 2, 3, 4, 4, 5, 5, 6, 7, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                          18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 31, 32, 33, 33, 34, 35, 36, 37};
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(SF_keyword_token(names[i]), tokens[i]) << names[i];
        EXPECT_EQ(SF_is_builtin(names[i]), 1) << names[i];
    }
    for (const char* other : {"", "Sin", "sine", "x", "e", "exp3", "TIME"}) {
        EXPECT_EQ(SF_keyword_token(other), 0) << other;
        EXPECT_EQ(SF_is_builtin(other), 0) << other;
    }
    EXPECT_EQ(SF_keyword_token(nullptr), 0);

    const char ops[] = {'+', '-', '*', '/', '%', '^'};
    // With 7 and 2, '/' gives 3.5 and '%' gives 1, matching the evaluator's operators.
    const double results[] = {9, 5, 14, 3.5, 1, 49};
    for (size_t i = 0; i < std::size(ops); ++i) {
        SF_op_fn op = SF_operator_function(ops[i]);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op(7, 2), results[i]) << ops[i];
    }
    // Characters that are not operators, the NUL included, get no function.
    for (int c : {int('a'), int(' '), int('('), int(':'), 0})
        EXPECT_EQ(SF_operator_function(c), nullptr);
}

} // namespace

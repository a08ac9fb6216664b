/*
 * Checks the three-variable formula parser and evaluator. SF3D_func_parse builds a tree from text
 * over x, y and z and reports where it stopped, and SF3D_func_eval computes the value at a point.
 * A failed parse leaves no tree, and evaluating it gives 0. A named function in
 * SF3D_func_list_current can be called by name only while that list is set, and it is evaluated at
 * the caller's point.
 */
#include "runtime/formula3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr int kParses = -1;

struct Case {
    const char* text;
    double x, y, z;
    double value;
    int fail_at; // kParses, or the offset where parsing stops
};

TEST(Formula3D, ParseAndEvaluate)
{
    // With x = 1 and y = 2, -x+y gives -3, so the minus applies to x+y as a whole. x%y/z gives 0
    // because 1/0 evaluates to 0. An unknown word stops parsing just past it (xy at 2, asinh at
    // 5). Otherwise parsing stops at the character that cannot follow, such as the 2 of x2 at 1 or
    // the comma of sin(x, y) at 5.
    const Case cases[] = {
        {"x+y*z", 1, 2, 3, 7, kParses},
        {"x^2+y^2", 3, 4, 0, 25, kParses},
        {"y", 0, 5, 0, 5, kParses},
        {" z ", 0, 0, -2, -2, kParses},
        {"sin(x)+z", 0, 0, 1.5, 1.5, kParses},
        {"-x+y", 1, 2, 0, -3, kParses},
        {"x%y/z", 7, 3, 0, 0, kParses},
        {"(x-0.5)*2^y", 1, 3, 0, 4, kParses},
        {"smooth(x)+clamp(y)", 0.25, 7, 0, 1.15625, kParses},
        {"pi(1)+phi(z)", 0, 0, 0, 3.1415927410125732, kParses},
        {"rec()+iter()", 0, 0, 0, 2, kParses},
        {"x2", 0, 0, 0, 0, 1},
        {"xy", 0, 0, 0, 0, 2},
        {"yz+1", 0, 0, 0, 0, 2},
        {"z_", 0, 0, 0, 0, 2},
        {"w", 0, 0, 0, 0, 1},
        {"rad(x)", 0, 0, 0, 0, 3},
        {"asinh(x)", 0, 0, 0, 0, 5},
        {"acosh(x)", 0, 0, 0, 0, 5},
        {"atanh(x)", 0, 0, 0, 0, 5},
        {"Quality:speed", 0, 0, 0, 0, 7},
        {"x y", 0, 0, 0, 0, 2},
        {"sin(x, y)", 0, 0, 0, 0, 5},
        {"()", 0, 0, 0, 0, 2},
        {"x+", 0, 0, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SF3D_func* f = SF3D_func_new();
        ASSERT_NE(f, nullptr);
        const char* end = nullptr;
        int ok = SF3D_func_parse(f, c.text, &end);
        if (c.fail_at == kParses) {
            ASSERT_EQ(ok, 1) << "stopped at '" << end << "'";
            EXPECT_EQ(*end, '\0');
            EXPECT_STREQ(f->text, c.text);
            EXPECT_DOUBLE_EQ(SF3D_func_eval(c.x, c.y, c.z, f), c.value);
        } else {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(end - c.text, c.fail_at);
            // A failed parse leaves no tree, and evaluation then gives 0.
            EXPECT_EQ(f->tree, nullptr);
            EXPECT_EQ(SF3D_func_eval(c.x, c.y, c.z, f), 0);
        }
        SF3D_func_free(f);
    }
}

TEST(Formula3D, CallableNames)
{
    const char* names[] = {"sin", "cos", "rnd", "abs", "rndabs", "PHI", "phi", "PI", "pi", "sqrt", "sqr", "log",
                           "exp", "exp2", "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh", "ceil",
                           "floor", "ftime", "ltime", "fntime", "lntime", "time", "frame", "frames", "pass",
                           "rec", "iter", "chdrn", "clamp", "smooth"};
    for (const char* n : names)
        EXPECT_EQ(SF3D_is_builtin(n), 1) << n;
    for (const char* n : {"rad", "asinh", "acosh", "atanh", "x", "y", "Sin", ""})
        EXPECT_EQ(SF3D_is_builtin(n), 0) << n;
}

TEST(Formula3D, LifecycleAndNamedFunctions)
{
    SF3D_func* f = SF3D_func_new();
    ASSERT_EQ(SF3D_func_parse(f, "x*y-z"), 1);
    // The copy keeps its own tree, so reparsing f afterwards, even unsuccessfully, leaves the copy
    // evaluating 2*3-4 = 2.
    SF3D_func* c = SF3D_func_copy(f);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(SF3D_func_parse(f, "x*"), 0);
    EXPECT_EQ(SF3D_func_eval(2, 3, 4, f), 0);
    EXPECT_EQ(SF3D_func_eval(2, 3, 4, c), 2);
    EXPECT_EQ(SF3D_func_eval(2, 3, 4, nullptr), 0);
    EXPECT_EQ(SF3D_func_copy(nullptr), nullptr);

    // A name of the current list is callable and evaluated at the same point.
    SF3D_func_list* list = SF3D_func_list_new();
    ASSERT_EQ(SF3D_func_name_set(c, "rad"), 1);
    ASSERT_EQ(SF3D_func_list_append(list, c), 1);
    // rad is not callable without a current list, as the parse cases above also show.
    EXPECT_EQ(SF3D_func_parse(f, "rad(0)+1"), 0);
    SF3D_func_list_current = list;
    ASSERT_EQ(SF3D_func_parse(f, "rad(0)+1"), 1);
    // rad evaluates c at the caller's point and ignores its argument 0, giving (2*3-4)+1 = 3.
    EXPECT_EQ(SF3D_func_eval(2, 3, 4, f), 3);
    SF3D_func* copy = SF3D_func_copy(c);
    // A copy does not carry the name.
    EXPECT_EQ(copy->name, nullptr);
    SF3D_func_free(copy);
    SF3D_func_list_current = nullptr;
    // With the list unset, the call part gives 0, leaving 1.
    EXPECT_EQ(SF3D_func_eval(2, 3, 4, f), 1);
    SF3D_func_list_free(list);
    SF3D_func_free(f);
}

} // namespace

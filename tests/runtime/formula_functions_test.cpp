/*
 * Checks the formula runtime's numeric helpers. These are the fixed random sequence with its rnd
 * and rndabs scalings, the shaping functions, and floored modulo with its zero-divisor and
 * non-finite cases. They also include the domain-guarded math functions, which warn on stdout, and
 * the variable getters. The generator state, SF_scene_time and SF_frames are globals, so tests
 * reseed or reset them where results depend on them.
 */
#include "runtime/formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(FormulaFunctions, GeneratorSequenceIsFixed)
{
    // The first ten results from state 1; generated geometry depends on them.
    const int results[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    SF_random_seed(1);
    for (int r : results)
        EXPECT_EQ(SF_random(), r * 3.051850947599719e-05) << r;
    SF_random_seed(1);
    EXPECT_DOUBLE_EQ(SF_random(), 41.0 / 32767);

    // Reseeding repeats; rnd and rndabs scale one draw each, also for 0.
    SF_random_seed(12345);
    double a = SF_random(), b = SF_random();
    SF_random_seed(12345);
    // rnd(n) maps a draw r to (r-0.5)*2*n, which lies between -n and n. rndabs(n) gives r*n,
    // between 0 and n.
    EXPECT_EQ(SF_rnd(2), (a - 0.5) * 2 * 2);
    EXPECT_EQ(SF_rndabs(2), b * 2);
    SF_random_seed(12345);
    // A zero range still consumes one draw per call, so after rnd(0) and rndabs(0) the next value
    // is the third draw.
    EXPECT_EQ(SF_rnd(0), 0);
    EXPECT_EQ(SF_rndabs(0), 0);
    double third = SF_random();
    SF_random_seed(12345);
    SF_random();
    SF_random();
    EXPECT_EQ(third, SF_random());

    SF_random_seed(99);
    for (int i = 0; i < 2000; ++i) {
        double r = SF_rnd(2);
        double s = SF_rndabs(2);
        ASSERT_TRUE(r >= -2 && r <= 2) << r;
        ASSERT_TRUE(s >= 0 && s <= 2) << s;
    }
}

TEST(FormulaFunctions, ShapingFunctions)
{
    struct Case {
        const char* what;
        double got;
        double expected;
    };
    // The trapezoid over 0, 1, 2, 3 rises from 0 to 1, holds 1 up to 2 and falls back to 0 at 3.
    // The smooth form applies 3t²-2t³: t = 0.25 gives 0.1875-0.03125 = 0.15625, and at 2.75 the
    // falling side gives 1-0.84375. bias(b, 0.5) gives b, gain(0.5, x) gives x, and gamma(2, 0.25)
    // gives 0.5.
    const Case cases[] = {
        {"step below", SF_step(1, 0.5), 0},
        {"step at edge", SF_step(1, 1), 1},
        {"pulse at ends", SF_pulse(0, 1, 1) + SF_pulse(0, 1, 0), 2},
        {"pulse outside", SF_pulse(0, 1, 1.01), 0},
        {"clamp", SF_clamp(0, 2, 3) + SF_clamp(0, 2, -1) + SF_clamp(0, 2, 1.5), 3.5},
        {"ramp at b", SF_ramp(0, 1, 1), 1},
        {"ramp inside", SF_ramp(2, 4, 3), 0.5},
        {"ramp below", SF_ramp(2, 4, 1.9), 0},
        {"trapezoid falling", SF_trapezoid(0, 1, 2, 3, 2.5), 0.5},
        {"trapezoid rising", SF_trapezoid(0, 1, 2, 3, 0.25), 0.25},
        {"trapezoid top", SF_trapezoid(0, 1, 2, 3, 2), 1},
        {"trapezoid outside", SF_trapezoid(0, 1, 2, 3, 3.5) + SF_trapezoid(0, 1, 2, 3, -0.5), 0},
        {"smooth trapezoid rising", SF_smooth_trapezoid(0, 1, 2, 3, 0.25), 0.15625},
        {"smooth trapezoid falling", SF_smooth_trapezoid(0, 1, 2, 3, 2.75), 1 - 0.84375},
        {"smoothstep", SF_smoothstep(0, 2, 0.5), 0.15625},
        {"smoothstep ends", SF_smoothstep(0, 2, -1) + SF_smoothstep(0, 2, 2), 1},
        {"smooth", SF_smooth(0.5) + SF_smooth(-1) + SF_smooth(1), 1.5},
        {"bias 0.5 is identity", SF_bias(0.5, 0.3), 0.3},
        {"bias", SF_bias(0.25, 0.5), 0.25},
        {"bias of 0", SF_bias(0.25, 0), 0},
        {"gain 0.5 is identity", SF_gain(0.5, 0.3) + SF_gain(0.5, 0.8), 1.1},
        {"gain of 1", SF_gain(0.2, 1), 1},
        {"gamma", SF_gamma(2, 0.25), 0.5},
        {"gamma of 0", SF_gamma(2, 0), 0},
        {"mix", SF_mix(2, 6, 0.25), 3},
        {"phi", SF_phi(2), (std::sqrt(5.0) + 1) * 2 * 0.5},
        {"pi", SF_pi(1), 3.1415927410125732},
        {"rad", SF_rad(90), 90 * 0.017453293005625408},
        {"sqr", SF_sqr(-3), 9},
        {"exp2 squares", SF_exp2(3), 9},
        {"identity", SF_identity(-4.5), -4.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.got, c.expected) << c.what;
}

TEST(FormulaFunctions, ModuloSignsAndZeroDivisor)
{
    struct Case {
        double a, b, mod, floor_multiple;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // In every row mod plus floor_multiple gives a back; for example, -7 and 3 give 2 + (-9) = -7.
    // A zero divisor therefore gives mod 0 and floor_multiple a.
    const Case cases[] = {
        {7, 3, 1, 6},
        {-7, 3, 2, -9},
        {7, -3, 1, 6},
        {-7, -3, -4, -3},
        {7.5, 2, 1.5, 6},
        {6, 3, 0, 6},
        {-6, 3, 0, -6},
        {0.5, 0.25, 0, 0.5},
        // a divisor of 0 gives 0, as '/' does
        {7, 0, 0, 7},
        {-7, 0, 0, -7},
        {0, 0, 0, 0},
        // quotients beyond 32 bits or not finite are never converted to an integer
        {1e300, 3, std::fmod(1e300, 3), 1e300 - std::fmod(1e300, 3)},
        {-1e12 - 1, 7, 5, -1e12 - 6},
        {inf, 3, nan, nan},
        {nan, 3, nan, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " % " + std::to_string(c.b));
        double m = SF_mod(c.a, c.b);
        double f = SF_floor_multiple(c.a, c.b);
        // A NaN expectation requires both results to be NaN; EXPECT_DOUBLE_EQ cannot compare NaNs.
        if (std::isnan(c.mod)) {
            EXPECT_TRUE(std::isnan(m));
            EXPECT_TRUE(std::isnan(f));
            continue;
        }
        EXPECT_DOUBLE_EQ(m, c.mod);
        EXPECT_DOUBLE_EQ(f, c.floor_multiple);
    }
}

TEST(FormulaFunctions, GuardedFunctionsWarnOutsideTheirDomain)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double (*fn)(double);
        double v;
        double result;
        std::string output;
    };
    // An input out of domain or NaN prints one warning line and returns 0. Boundary inputs such as
    // asin(-1), acos(1) and log(0) print nothing, and log(0) gives minus infinity.
    const Case cases[] = {
        {SD_safe_asin, 1.5, 0, "warning: asin(1.5) not defined !!!\n"},
        {SD_safe_asin, -1, std::asin(-1.0), ""},
        {SD_safe_acos, -1.25, 0, "warning: acos(-1.25) not defined !!!\n"},
        {SD_safe_acos, 1, 0, ""},
        {SD_safe_log, -2, 0, "warning: log(-2) not defined !!!\n"},
        {SD_safe_log, 0, -std::numeric_limits<double>::infinity(), ""},
        {SD_safe_log, 1, 0, ""},
        {SD_safe_sqrt, -4, 0, "warning: sqrt(-4) not defined !!!\n"},
        {SD_safe_sqrt, 9, 3, ""},
        {SD_safe_sqrt, nan, 0, "warning: sqrt(nan) not defined !!!\n"},
        {SD_safe_asin, nan, 0, "warning: asin(nan) not defined !!!\n"},
        {SD_safe_acos, nan, 0, "warning: acos(nan) not defined !!!\n"},
        {SD_safe_log, nan, 0, "warning: log(nan) not defined !!!\n"},
    };
    for (const Case& c : cases) {
        // Capture restarts for each case, so every call's output is compared on its own.
        testing::internal::CaptureStdout();
        double r = c.fn(c.v);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(r, c.result) << c.v;
    }
}

TEST(FormulaFunctions, VariableGettersIgnoreTheirArgument)
{
    // rec and iter give 1 and the other getters give 0, whatever argument is passed.
    EXPECT_EQ(SF_var_rec_get(7), 1);
    EXPECT_EQ(SF_var_iter_get(7), 1);
    EXPECT_EQ(SF_var_scene_time_get(7) + SF_var_time_get(7) + SF_var_frame_get(7) + SF_var_frames_get(7) +
                  SF_var_pass_get(7) + SF_var_chdrn_get(7),
              0);
    // The normalised scene time is 2*t-1: -1 at t = 0 and -0.5 at t = 0.25.
    EXPECT_EQ(SF_var_scene_ntime_get(7), -1);
    SF_scene_time = 0.25;
    SF_frames = 100;
    EXPECT_EQ(SF_var_scene_ntime_get(0), -0.5);
    EXPECT_EQ(SF_var_frames_get(0), 100);
    // Restores the globals so that later tests see the defaults again.
    SF_scene_time = 0;
    SF_frames = 0;
}

} // namespace

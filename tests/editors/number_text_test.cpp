// Numbers as the editors write and read them, and the conversions into the
// model's int and float stores; the kept fuzz corpus replayed.
#include "editors/number_text.h"
#include "fuzz/number_text_harness.h"
#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

TEST(NumberText, ReadingTexts)
{
    struct Case {
        const char* text;
        double value;
    };
    // Surrounding spaces are accepted, but text that is not a whole finite number reads as 0:
    // trailing letters, a comma, nan, inf, and 1e999, which overflows a double.
    const Case cases[] = {
        {"1.5", 1.5},   {" 2 ", 2},     {"-0.25", -0.25}, {"1e20", 1e20}, {"1e-07", 1e-7},
        {"", 0},        {"abc", 0},     {"1.5x", 0},      {"0,5", 0},     {"nan", 0},
        {"NaN", 0},     {"inf", 0},     {"-inf", 0},      {"1e999", 0},   {"-1e999", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberFromText(QString::fromLatin1(c.text)), c.value) << '"' << c.text << '"';
}

TEST(NumberText, WritingNumbers)
{
    struct Case {
        double value;
        int digits;
        const char* text;
    };
    // The middle column is the count of significant digits; 0 behaves as one digit (12 gives
    // 1e+01), and -1 writes 0.25 in full.
    const Case cases[] = {
        {0.1234567, 6, "0.123457"}, {0.0000001, 6, "1e-07"}, {1.5, 6, "1.5"},   {100000, 6, "100000"},
        {1e6, 6, "1e+06"},          {-2, 6, "-2"},           {1.23456, 3, "1.23"}, {2147483647, 10, "2147483647"},
        {0.5, 0, "0.5"},            {12, 0, "1e+01"},        {0.25, -1, "0.25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberText(c.value, c.digits), c.text) << c.value << " with " << c.digits;
    const struct {
        double value;
        const char* text;
    } short_forms[] = {{1.5, "1.5"}, {2, "2"}, {0.25, "0.25"}, {-10, "-10"}, {0.1234567, "0.123"}, {-0.0001, "-0"}};
    for (const auto& c : short_forms)
        EXPECT_EQ(shortNumberText(c.value), c.text) << c.value;
}

TEST(NumberText, StoresNeverLeaveTheirRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double v;
        int n;
    } ints[] = {{2.9, 2}, {-2.9, -2}, {1e20, INT_MAX}, {-1e20, INT_MIN}, {nan, 0}, {inf, INT_MAX}, {-inf, INT_MIN}};
    for (const auto& c : ints)
        EXPECT_EQ(intFromNumber(c.v), c.n) << c.v;
    const struct {
        double v;
        float f;
    } floats[] = {{0.5, 0.5f}, {1e20, 1e20f}, {1e300, FLT_MAX}, {-1e300, -FLT_MAX}, {nan, 0}, {inf, FLT_MAX}};
    for (const auto& c : floats)
        EXPECT_EQ(floatFromNumber(c.v), c.f) << c.v;
}

TEST(NumberText, KeptFuzzCorpusReplaysClean)
{
    // run_one is called once for each kept corpus input, and each call must return true.
    const int replayed = sylvo_test::replay_corpus("number_text", [](const uint8_t* data, size_t size) {
        EXPECT_TRUE(number_text_fuzz::run_one(data, size));
    });
    // Requiring at least one input keeps an empty or unfound corpus from passing with nothing run.
    EXPECT_GT(replayed, 0);
}

// The float path of the export lines: it must write the very bytes of the
// general "%g" path (and of printf in the "C" locale) for every float,
// above all where six digits round across a power of ten, at exact ties,
// at the switch between fixed and exponent form, and at the ends of the
// float range.
#include "export/text_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

std::string general(float v)
{
    TextLine line;
    line.g(v);
    return std::string(line.data(), line.size());
}

std::string fast(float v)
{
    TextLine line;
    line.gf(v);
    return std::string(line.data(), line.size());
}

std::string printed(float v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

float from_bits(uint32_t bits)
{
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

TEST(TextLineFloat, TrickyValuesReadAsTheGeneralPathAndPrintf)
{
    using limits = std::numeric_limits<float>;
    const struct {
        float value;
        const char* text; // what "%g" prints
    } cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f, "1"},
        {-2.5f, "-2.5"},
        {0.1f, "0.1"},
        {0.0001f, "0.0001"},       // just below 1e-4, rounds up to it: still fixed
        {0.000099999f, "9.9999e-05"},
        {0.00001f, "1e-05"},
        {9.999995f, "10"},         // six digits carry into a new one
        {9.99999f, "9.99999"},
        {99999.95f, "100000"},     // a little above the tie: carries, still fixed
        {123456.5f, "123456"},     // exact tie: to the even digit
        {123457.5f, "123458"},
        {999999.0f, "999999"},
        {999999.5f, "1e+06"},      // exact tie that carries into the exponent form
        {1e6f, "1e+06"},
        {16777216.0f, "1.67772e+07"},
        {1234567.0f, "1.23457e+06"},
        {1e-30f, "1e-30"},
        {3.5e-7f, "3.5e-07"},
        {limits::max(), "3.40282e+38"},
        {-limits::max(), "-3.40282e+38"},
        {limits::min(), "1.17549e-38"},
        {limits::denorm_min(), "1.4013e-45"},
        {from_bits(0x007fffff), "1.17549e-38"}, // largest subnormal
        {limits::infinity(), "inf"},
        {-limits::infinity(), "-inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fast(c.value), c.text);
        EXPECT_EQ(fast(c.value), general(c.value));
        EXPECT_EQ(fast(c.value), printed(c.value));
    }
    const float nan = std::nanf("");
    EXPECT_EQ(fast(nan), general(nan));
    EXPECT_EQ(fast(-nan), general(-nan));
}

TEST(TextLineFloat, ASweepOfTheWholeFloatRangeReadsAsTheGeneralPath)
{
    // Every 4099th bit pattern (a prime step, so every exponent and
    // many mantissa endings come by) and the neighbours of each power of ten.
    int differences = 0;
    for (uint64_t bits = 0; bits < (uint64_t{1} << 32) && differences < 5; bits += 4099) {
        const float v = from_bits(static_cast<uint32_t>(bits));
        if (std::isnan(v))
            continue;
        if (fast(v) != general(v)) {
            ADD_FAILURE() << "bits " << std::hex << bits << ": " << fast(v) << " against " << general(v);
            ++differences;
        }
    }
    for (int n = -45; n <= 38 && differences < 5; ++n) {
        const float p = std::strtof(("1e" + std::to_string(n)).c_str(), nullptr);
        for (float v : {std::nextafter(p, 0.0f), p, std::nextafter(p, std::numeric_limits<float>::infinity())})
            if (fast(v) != general(v) || fast(-v) != general(-v)) {
                ADD_FAILURE() << "near 1e" << n << ": " << fast(v) << " against " << general(v);
                ++differences;
            }
    }
}

TEST(TextLineFloat, TheFloatPathKeepsTheLineAndItsRoomRule)
{
    TextLine line;
    line.str("v ").gf(1.5f).str(" ").gf(-0.25f).str(" ").gf(1e-7f);
    EXPECT_EQ(std::string(line.data(), line.size()), "v 1.5 -0.25 1e-07");
    // A line too full for a number takes none, as g() does.
    TextLine full;
    while (full.room() >= TextLine::kMaxNumber)
        full.str("x");
    const size_t before = full.size();
    full.gf(1.0f);
    EXPECT_EQ(full.size(), before);
}

} // namespace

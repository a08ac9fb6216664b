// The noise library against an independent Python reference, and the
// structural properties of its tables and sums.
#include "render/noise.h"
#include "runtime/formula.h"
#include "tests/image/image_test_util.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <sstream>
#include <vector>

namespace {

class Noise : public testing::Test {
protected:
    // Every test initialises the tables afresh, so no test depends on what an earlier one did.
    void SetUp() override { Noise_init(); }
};

TEST_F(Noise, AgreesWithTheIndependentReferenceAtFixedPoints)
{
    std::string out;
    // The reference script prints one line per point: the coordinates, then the four noise values
    // in the order they are read below.
    ASSERT_EQ(image_test::run_program({"/usr/bin/python3", sylvo_test::source_path("tests/render/noise_reference.py")},
                                      &out),
              0);
    std::istringstream lines(out);
    int points = 0;
    double x, y, z, n3, value, gradient, spline;
    // The loop stops at the first line that does not hold seven numbers, so a short or garbled
    // output shows up as a wrong count below.
    while (lines >> x >> y >> z >> n3 >> value >> gradient >> spline) {
        const float p[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
        SCOPED_TRACE(testing::Message() << "at (" << x << ", " << y << ", " << z << ")");
        EXPECT_NEAR(Noise3(p), n3, 1e-6);
        EXPECT_NEAR(NoiseValue(p), value, 1e-6);
        EXPECT_NEAR(Noise_gradient(p[0], p[1], p[2]), gradient, 1e-6);
        EXPECT_NEAR(Noise_value_spline(p[0], p[1], p[2]), spline, 1e-6);
        ++points;
    }
    EXPECT_EQ(points, 100);
}

TEST_F(Noise, TablesOfTheHashedLatticeNoise)
{
    const int16_t* perm = Noise_permutation();
    // 4096 entries, 4096 distinct values, the smallest 0 and the largest 4095: the table is a
    // permutation of 0..4095.
    std::set<int> seen(perm, perm + 4096);
    EXPECT_EQ(seen.size(), 4096u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 4095);

    const float* hash = Noise_hash_table();
    EXPECT_EQ(hash[0], -1.0f) << "the CRC of twelve zero bytes is 0";
    // The first 267 hash entries must lie in [-1, 1).
    for (int i = 0; i < 267; ++i) {
        EXPECT_GE(hash[i], -1.0f);
        EXPECT_LT(hash[i], 1.0f);
    }
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Noise_crc16(check, sizeof check), 0xBB3Du) << "the CRC-16/ARC check value";
}

TEST_F(Noise, LatticePointsSelectOneCorner)
{
    // At a lattice point the weights pick the corner itself, whose offsets
    // are 0: the value is half its first hash entry (Noise3); the gradient
    // families are 0 there.
    const float points[][3] = {{0, 0, 0}, {3, -2, 7}, {-15, 40, -1}, {255, 256, 257}};
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << p[0] << " " << p[1] << " " << p[2]);
        // The corner's hash index is rebuilt here the way Noise3 must reach it. The coordinates
        // are shifted by 1000000 so that negative ones such as -15 are positive before the 0xFFF
        // mask. Three nested permutation lookups follow, and the result is cut to 0..255.
        const int i = static_cast<int>(p[0]) + 1000000, j = static_cast<int>(p[1]) + 1000000,
                  k = static_cast<int>(p[2]) + 1000000;
        const int16_t* perm = Noise_permutation();
        const int h = perm[(k & 0xFFF) ^ perm[(j & 0xFFF) ^ perm[i & 0xFFF]]] & 0xFF;
        EXPECT_FLOAT_EQ(Noise3(p), 0.5f * Noise_hash_table()[h]);
        EXPECT_FLOAT_EQ(Noise_grad1(p[0]), 0.0f);
        EXPECT_FLOAT_EQ(Noise_grad2(p), 0.0f);
        EXPECT_FLOAT_EQ(NoiseValue(p), 0.0f);
        EXPECT_FLOAT_EQ(Noise_gradient(p[0], p[1], p[2]), 0.0f);
    }
    // Continuous across a lattice plane.
    const float below[3] = {2.0f - 1e-4f, 0.3f, 0.7f}, above[3] = {2.0f + 1e-4f, 0.3f, 0.7f};
    // Points 1e-4 either side of x = 2 must agree to 1e-3.
    EXPECT_NEAR(Noise3(below), Noise3(above), 1e-3);
}

TEST_F(Noise, FractalSumsScaleThePointPerOctave)
{
    float p[3] = {0.3f, 0.2f, 0.1f};
    // Zero octaves add nothing, and the point is left as it was.
    EXPECT_EQ(Turbulence(p, 0), 0.0f);
    EXPECT_EQ(p[0], 0.3f) << "no octave, no scaling";
    const float q[3] = {0.3f, 0.2f, 0.1f};
    float expected = 0.0f;
    // Octave o samples at the point times 2^o and adds |Noise3| divided by 2^o.
    for (int o = 0; o < 3; ++o) {
        const float s = static_cast<float>(1 << o);
        const float at[3] = {q[0] * s, q[1] * s, q[2] * s};
        expected += std::fabs(Noise3(at)) / s;
    }
    EXPECT_FLOAT_EQ(Turbulence(p, 3), expected);
    // Turbulence doubles the caller's point after each octave, so three octaves leave it scaled by
    // 8: 0.3 becomes 2.4 and 0.1 becomes 0.8.
    EXPECT_FLOAT_EQ(p[0], 2.4f);
    EXPECT_FLOAT_EQ(p[2], 0.8f);

    float m[3] = {0.25f, 0.5f, 0.125f};
    const float marble = Noise_marble(m);
    EXPECT_GE(marble, 0.0f);
    EXPECT_LE(marble, 1.0f);
    EXPECT_FLOAT_EQ(m[2], 8.0f) << "six octaves leave the point scaled by 64";
}

TEST_F(Noise, VectorFbmStopsWhenTheAmplitudeIsSpent)
{
    const float start[3] = {0.11f, 0.23f, 0.37f};
    float p[3] = {start[0], start[1], start[2]}, sum[3];
    // With an amplitude factor of 0.5 and a budget of 100, the sum runs 17 octaves, leaving the
    // point scaled by 2^16 = 65536.
    Noise_vector_fbm(p, 0.5f, 2.0f, 100.0f, sum);
    EXPECT_FLOAT_EQ(p[0], start[0] * 65536.0f) << "17 octaves, the last one not followed by scaling";
    float expected[3] = {0, 0, 0};
    // Each octave adds the vector noise at the point times 2^o, divided by 2^o.
    for (int o = 0; o < 17; ++o) {
        const float s = std::ldexp(1.0f, o);
        const float at[3] = {start[0] * s, start[1] * s, start[2] * s};
        float v[3];
        Noise3_vector(at, v);
        for (int m = 0; m < 3; ++m)
            expected[m] += v[m] / s;
    }
    for (int m = 0; m < 3; ++m)
        EXPECT_NEAR(sum[m], expected[m], 1e-5);

    float q[3] = {1, 2, 3};
    // A budget of 0 gives a zero sum and leaves the point untouched.
    Noise_vector_fbm(q, 0.5f, 2.0f, 0.0f, sum);
    EXPECT_EQ(sum[0], 0.0f);
    EXPECT_EQ(q[0], 1.0f);
    // A count that never reaches 0 with an amplitude that never falls.
    Noise_vector_fbm(q, 1.0f, 1.0f, 2.5f, sum);
    EXPECT_TRUE(std::isfinite(sum[0]));
}

TEST_F(Noise, ClassicTurbulenceAndWeightedSums)
{
    const float p[3] = {0.4f, 1.3f, -0.6f};
    // The second argument is the top frequency. A value below 1 and an infinite one both give 0.
    EXPECT_EQ(Noise_turbulence3(p, 0.5f), 0.0f);
    EXPECT_EQ(Noise_turbulence3(p, std::numeric_limits<float>::infinity()), 0.0f);
    double expected = 0.0;
    // An argument of 8 sums the frequencies 8, 4, 2 and 1, each term |NoiseValue| divided by its
    // frequency.
    for (float q : {8.0f, 4.0f, 2.0f, 1.0f}) {
        const float at[3] = {q * p[0], q * p[1], q * p[2]};
        expected += std::fabs(NoiseValue(at)) / q;
    }
    EXPECT_NEAR(Noise_turbulence3(p, 8.0f), expected, 1e-6);

    const float weights[4] = {1.0f, 0.5f, 0.25f, 0.125f};
    float w[3] = {p[0], p[1], p[2]};
    const float first = NoiseValue(p);
    const float second_at[3] = {p[0] * 3, p[1] * 3, p[2] * 3};
    const float second = NoiseValue(second_at);
    // With 2.7 octaves at a lacunarity of 3, two terms are expected here: weight 1 at scale 1 and
    // weight 0.5 at scale 3.
    EXPECT_NEAR(Noise_fbm_weighted(w, weights, 3.0f, 2.7f), first + second * 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(w[0], p[0] * 9) << "two octaves of 2.7";

    float m[3] = {p[0], p[1], p[2]};
    double product = 1.0;
    float at[3] = {p[0], p[1], p[2]};
    // The expected multifractal is the product of 2 * NoiseValue over three whole octaves at
    // scales 1, 3 and 9. The half octave left of 2.5 then adds 0.5 * NoiseValue at scale 27, times
    // weights[3].
    for (int i = 0; i < 3; ++i) {
        product *= NoiseValue(at) * 2.0f;
        for (float& c : at)
            c *= 3.0f;
    }
    product += 0.5 * NoiseValue(at) * weights[3];
    EXPECT_NEAR(Noise_multifractal(m, weights, 3.0f, 2.5f, 2.0f), product, 1e-6);
}

TEST_F(Noise, LatticeNoiseTablesAndKernel)
{
    for (int i = 0; i < 256; ++i) {
        // INDEX(i, 0, 0) runs through every entry.
        const float v = Noise_value_lattice(i, 0, 0);
        EXPECT_GE(v, -1.0f);
        EXPECT_LE(v, 1.0f);
        // Dotting the gradient with each unit axis recovers its three components, and every one of
        // the 256 gradients must have length 1.
        const float gx = Noise_gradient_lattice(i, 0, 0, 1, 0, 0);
        const float gy = Noise_gradient_lattice(i, 0, 0, 0, 1, 0);
        const float gz = Noise_gradient_lattice(i, 0, 0, 0, 0, 1);
        EXPECT_NEAR(std::sqrt(gx * gx + gy * gy + gz * gz), 1.0, 1e-5);
    }
    const struct {
        float d, kernel;
    } kernel[] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {4.0f, 0.0f}, {9.0f, 0.0f}, {-1.0f, 0.0f}};
    for (const auto& k : kernel)
        EXPECT_FLOAT_EQ(Noise_catrom2(k.d), k.kernel) << "at " << k.d;
    // The mixed noise is 0.7 of the gradient noise plus 0.3 of the value spline.
    EXPECT_FLOAT_EQ(Noise_mixed(0.3f, 0.6f, 0.9f),
                    0.7f * Noise_gradient(0.3f, 0.6f, 0.9f) + 0.3f * Noise_value_spline(0.3f, 0.6f, 0.9f));
    EXPECT_TRUE(std::isfinite(Noise_value_convolution(0.3f, -4.6f, 12.9f)));
}

TEST_F(Noise, InitialisingAgainReseedsAndChangesNothing)
{
    const float p[3] = {1.7f, -2.2f, 0.9f};
    const float before = Noise3(p), value = NoiseValue(p);
    // After seed 1, one draw is kept and a second is taken. Noise_init must return the generator
    // to seed 1, so the next draw repeats the first.
    SF_random_seed(1);
    const int first = SF_random_draw();
    SF_random_draw();
    Noise_init();
    EXPECT_EQ(SF_random_draw(), first) << "the generator is back at seed 1";
    EXPECT_EQ(Noise3(p), before);
    EXPECT_EQ(NoiseValue(p), value);
}

TEST_F(Noise, CoordinatesOutsideEveryLatticeStayDefined)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The points are infinite, NaN, far beyond 32-bit range and far negative. The results are not
    // checked: the test passes when every call returns.
    const float points[][3] = {{inf, 0, 0}, {nan, 1, 2}, {3e9f, -3e9f, 1e30f}, {-1e7f, 0.5f, 0.5f}};
    for (const auto& p : points) {
        Noise3(p);
        NoiseValue(p);
        Noise_gradient(p[0], p[1], p[2]);
        Noise_value_spline(p[0], p[1], p[2]);
        Noise_value_convolution(p[0], p[1], p[2]);
        float v[3];
        Noise3_vector(p, v);
    }
    SUCCEED();
}

} // namespace

/*
 * Tests key sampling, which runs a Hermite cubic through keyed float or int32 values, each read at
 * a byte offset inside its owner record. The curve is sampled at n evenly spaced times from the
 * first key time to the last, and the result comes back as SD_Samples, which the caller frees. The
 * tests cover tangent builders for float, int and point-list keys, the clamp flag that flattens
 * tangents at turning keys, argument checks, and sample copy and free. Double-precision reference
 * functions rebuild the curve from its definition, and random trials compare the library's samples
 * against them.
 */
#include "model/key_sampling.h"

#include "runtime/point_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// A stand-in owner record: the sampled values sit at an offset inside it.
struct Owner {
    // pad keeps f and i away from the start of the record, so the offset passed to the sampler
    // actually matters.
    int32_t pad;
    float f;
    int32_t i;
};

// Holds the key records, pointers to them and their times. All owners are sized before any pointer
// is taken, and the vector never grows afterwards, so ptrs stay valid. Keys without a given float
// or int value get 0.
struct Keys {
    std::vector<Owner> owners;
    std::vector<void*> ptrs;
    std::vector<float> times;

    Keys(const std::vector<float>& t, const std::vector<float>& fv, const std::vector<int32_t>& iv = {})
        : owners(t.size()), times(t)
    {
        for (size_t k = 0; k < t.size(); ++k) {
            owners[k].f = k < fv.size() ? fv[k] : 0;
            owners[k].i = k < iv.size() ? iv[k] : 0;
        }
        for (auto& o : owners)
            ptrs.push_back(&o);
    }
    int count() const { return static_cast<int>(times.size()); }
};

// Requires that the samples are allocated to exactly their count. The samples are freed here once
// copied, so callers get a plain vector, and a null result becomes an empty vector.
std::vector<float> take(SD_Samples* s)
{
    std::vector<float> out;
    if (!s)
        return out;
    EXPECT_EQ(s->capacity, s->count);
    out.assign(s->data, s->data + s->count);
    SD_samples_free(s);
    return out;
}

// A null weights pointer lets the sampler use its default weight for every key.
std::vector<float> sample_float(const Keys& k, int n, const float* weights = nullptr, int clamp = 0)
{
    return take(SD_keys_sample_float_weighted(k.ptrs.data(), k.times.data(), offsetof(Owner, f),
                                              k.count(), n, weights, clamp));
}

std::vector<float> sample_int(const Keys& k, int n, int clamp = 0)
{
    return take(SD_keys_sample_int(k.ptrs.data(), k.times.data(), offsetof(Owner, i), k.count(), n, clamp));
}

TEST(KeySampling, FloatSamplesOverKeys)
{
    struct Case {
        const char* name;
        std::vector<float> times;
        std::vector<float> values;
        int n;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        // Unit weights 0.5 give g = 1.25 and tangents of 10: a straight line.
        {"two keys make a line", {0, 1}, {0, 10}, 5, {0, 2.5f, 5, 7.5f, 10}},
        {"one sample is the first key", {0, 0.5f, 1}, {3, 7, 1}, 1, {3}},
        {"one key fills every sample", {0.2f}, {4}, 3, {4, 4, 4}},
        {"constant keys stay constant", {0, 0.3f, 1}, {2, 2, 2}, 4, {2, 2, 2, 2}},
        {"keys hit exactly at their times", {0, 0.5f, 1}, {0, 10, 0}, 3, {0, 10, 0}},
        {"span not starting at zero", {0.5f, 1}, {-4, 4}, 3, {-4, 0, 4}},
    };
    // In the last case the span is 0.5 to 1, so three samples fall at 0.5, 0.75 and 1 and give -4,
    // 0 and 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Keys k(c.times, c.values);
        auto got = sample_float(k, c.n);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-5) << "sample " << i;
    }
}

// A null key array, a key count of 0 and a sample count of 0 each return null. The literal offsets
// are never reached because the arguments are rejected first.
TEST(KeySampling, BadArgumentsGiveNull)
{
    Keys k({0, 1}, {0, 1}, {0, 1});
    EXPECT_EQ(SD_keys_sample_float_weighted(nullptr, k.times.data(), 4, 2, 5, nullptr, 0), nullptr);
    EXPECT_EQ(SD_keys_sample_float_weighted(k.ptrs.data(), k.times.data(), 4, 0, 5, nullptr, 0), nullptr);
    EXPECT_EQ(SD_keys_sample_float_weighted(k.ptrs.data(), k.times.data(), 4, 2, 0, nullptr, 0), nullptr);
    EXPECT_EQ(SD_keys_sample_int(nullptr, k.times.data(), 8, 2, 5, 0), nullptr);
    EXPECT_EQ(SD_keys_sample_int(k.ptrs.data(), k.times.data(), 8, 2, 0, 0), nullptr);
}

// Keys that share a time used to give infinite tangents; every sample must
// stay finite and the curve must still pass through the end keys.
TEST(KeySampling, EqualKeyTimesGiveFiniteSamples)
{
    struct Case {
        const char* name;
        std::vector<float> times;
        std::vector<float> values;
    };
    const std::vector<Case> cases = {
        {"pair in the middle", {0, 0.5f, 0.5f, 1}, {0, 5, 8, 10}},
        {"pair at the start", {0, 0, 1}, {1, 4, 9}},
        {"pair at the end", {0, 1, 1}, {1, 4, 9}},
        {"all keys at one time", {0.5f, 0.5f, 0.5f}, {1, 4, 9}},
        {"two keys at one time", {0.3f, 0.3f}, {2, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The four integer values are given to every case, and cases with fewer keys use only as
        // many as they have times.
        Keys k(c.times, c.values, {0, 5, 8, 10});
        for (int clamp = 0; clamp <= 1; ++clamp) {
            for (int n : {2, 3, 7, 40}) {
                auto f = sample_float(k, n, nullptr, clamp);
                auto i = sample_int(k, n, clamp);
                ASSERT_EQ(f.size(), static_cast<size_t>(n));
                ASSERT_EQ(i.size(), static_cast<size_t>(n));
                for (int s = 0; s < n; ++s) {
                    EXPECT_TRUE(std::isfinite(f[s])) << "float n=" << n << " sample " << s;
                    EXPECT_TRUE(std::isfinite(i[s])) << "int n=" << n << " sample " << s;
                }
                // At a time shared by several keys the curve takes the last of them.
                size_t first = 0;
                while (first + 1 < c.times.size() && c.times[first + 1] == c.times[0])
                    ++first;
                EXPECT_NEAR(f.back(), c.values.back(), 1e-4) << "n=" << n;
                // When every key shares one time, the first sample equals the last key's value.
                // Otherwise it equals the last of the keys that share the first time.
                EXPECT_NEAR(f.front(), c.values[c.times.front() == c.times.back() ? c.values.size() - 1 : first],
                            1e-4)
                    << "n=" << n;
            }
        }
    }
}

// Keys 0, 10, 3 peak at the middle key. With clamp on, the tangent there is zeroed on both sides,
// which is m1 of segment 0 and m0 of segment 1, and without clamp both stay non-zero. A zero
// difference counts as non-negative, so 0, 0, 10 is not a turning key. The float and int builders
// must agree on every case.
TEST(KeySampling, ClampFlagFlattensTangentsAtTurningKeys)
{
    const float times[] = {0, 0.5f, 1};
    struct Case {
        const char* name;
        std::vector<float> values;
        int clamp;
        int segment;
        bool m0_zero;
        bool m1_zero;
    };
    const std::vector<Case> cases = {
        {"maximum, left segment end", {0, 10, 3}, 1, 0, false, true},
        {"maximum, right segment start", {0, 10, 3}, 1, 1, true, false},
        {"maximum without clamp, left", {0, 10, 3}, 0, 0, false, false},
        {"maximum without clamp, right", {0, 10, 3}, 0, 1, false, false},
        {"minimum, right segment start", {5, -5, 5}, 1, 1, true, false},
        {"monotone keys keep tangents", {0, 5, 10}, 1, 0, false, false},
        {"flat then rising counts as same sign", {0, 0, 10}, 1, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SD_HermiteSegment seg;
        SD_keys_float_tangents(&seg, c.values.data(), times, 3, c.segment, nullptr, c.clamp);
        EXPECT_EQ(seg.m0 == 0, c.m0_zero) << "m0 " << seg.m0;
        EXPECT_EQ(seg.m1 == 0, c.m1_zero) << "m1 " << seg.m1;
        std::vector<int32_t> iv(c.values.begin(), c.values.end());
        SD_keys_int_tangents(&seg, iv.data(), times, 3, c.segment, c.clamp);
        EXPECT_EQ(seg.m0 == 0, c.m0_zero) << "int m0 " << seg.m0;
        EXPECT_EQ(seg.m1 == 0, c.m1_zero) << "int m1 " << seg.m1;
    }
    // With the clamp a peak key is a true maximum of the sampled curve.
    Keys k({0, 0.5f, 1}, {0, 10, 0});
    // Forty-one samples across a clamped peak of 10 must never overshoot it.
    for (float v : sample_float(k, 41, nullptr, 1))
        EXPECT_LE(v, 10.0f + 1e-5f);
}

TEST(KeySampling, IntegerTangentsScaleByIntervalRatio)
{
    // Keys 0, 10, 20 at 0, 0.25, 1: the middle key's tangents are divided by
    // 3, the ratio of the two interval lengths.
    const float times[] = {0, 0.25f, 1};
    const int32_t values[] = {0, 10, 20};
    SD_HermiteSegment a, b;
    SD_keys_int_tangents(&a, values, times, 3, 0, 0);
    SD_keys_int_tangents(&b, values, times, 3, 1, 0);
    double mean_left = 0.5 * (10 / 0.25 + 10 / 0.75) * 0.25;
    double mean_right = 0.5 * (10 / 0.75 + 10 / 0.25) * 0.75;
    // At the list ends the missing neighbour is replaced by the segment's own difference, so the
    // outer tangents are just 10. The inner tangents work out to 6.667 / 3, about 2.222, for
    // segment 0 and 20 / 3, about 6.667, for segment 1.
    EXPECT_NEAR(a.m0, 10, 1e-5);
    EXPECT_NEAR(a.m1, mean_left / 3, 1e-5);
    EXPECT_NEAR(b.m0, mean_right / 3, 1e-5);
    EXPECT_NEAR(b.m1, 10, 1e-5);
    EXPECT_EQ(a.p0, 0);
    EXPECT_EQ(b.p1, 20);
}

// Two integer keys 0 and 10 give the same straight line as float keys, with samples returned as
// floats.
TEST(KeySampling, IntegerSamplesAreFloats)
{
    Keys k({0, 1}, {}, {0, 10});
    auto s = sample_int(k, 5);
    ASSERT_EQ(s.size(), 5u);
    const float expected[] = {0, 2.5f, 5, 7.5f, 10};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(s[i], expected[i], 1e-5);
}

// A copy owns a separate data buffer with the same values. Freeing returns 1 for a record and 0
// for null, and copying null gives null.
TEST(KeySampling, SamplesCopyAndFree)
{
    Keys k({0, 1}, {1, 2});
    SD_Samples* s = SD_keys_sample_float_weighted(k.ptrs.data(), k.times.data(), offsetof(Owner, f), 2, 3,
                                                  nullptr, 0);
    ASSERT_NE(s, nullptr);
    SD_Samples* c = SD_samples_copy(s);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->data, s->data);
    EXPECT_EQ(c->count, 3);
    EXPECT_EQ(c->data[2], s->data[2]);
    EXPECT_EQ(SD_samples_free(s), 1);
    EXPECT_EQ(SD_samples_free(c), 1);
    EXPECT_EQ(SD_samples_free(nullptr), 0);
    EXPECT_EQ(SD_samples_copy(nullptr), nullptr);

    // A new, empty sample set still copies into a record whose data is null.
    SD_Samples* empty = SD_samples_new();
    ASSERT_NE(empty, nullptr);
    SD_Samples* empty_copy = SD_samples_copy(empty);
    ASSERT_NE(empty_copy, nullptr);
    EXPECT_EQ(empty_copy->data, nullptr);
    SD_samples_free(empty);
    SD_samples_free(empty_copy);
}

// Reference from the curve's definition: every sample time is located in its
// key segment directly and the cubic is evaluated in the Hermite basis
// functions, with the tangents written out from the weighted formulas.
std::vector<double> reference_float(const std::vector<float>& t, const std::vector<float>& v,
                                    const std::vector<float>* w, int n, bool clamp)
{
    int c = static_cast<int>(t.size());
    std::vector<double> out(n);
    // With one key or one sample, every output is the first value.
    if (c == 1 || n == 1) {
        for (auto& o : out)
            o = v[0];
        return out;
    }
    for (int i = 0; i < n; ++i) {
        // Sample i falls at t0 + (tlast - t0) * i / (n - 1). The scan stops at segment c - 2, so
        // the last time lands at s = 1 in the final segment instead of past it.
        double T = t[0] + (static_cast<double>(t[c - 1]) - t[0]) * i / (n - 1);
        int j = 0;
        while (j < c - 2 && T >= t[j + 1])
            ++j;
        double dt = static_cast<double>(t[j + 1]) - t[j];
        double s = (T - t[j]) / dt;
        double d = static_cast<double>(v[j + 1]) - v[j];
        double ld = j > 0 ? static_cast<double>(v[j]) - v[j - 1] : d;
        double ldt = j > 0 ? static_cast<double>(t[j]) - t[j - 1] : dt;
        double rd = j + 2 < c ? static_cast<double>(v[j + 2]) - v[j + 1] : d;
        double rdt = j + 2 < c ? static_cast<double>(t[j + 2]) - t[j + 1] : dt;
        // A weight w gives g = (w + 2) / 2, so the default 0.5 gives 1.25. Each tangent mixes (2 -
        // g) times the neighbour slope, scaled to this segment's dt, with g times the segment
        // difference. For keys 0 and 10 over dt 1 that is (0.75 * 10 + 1.25 * 10) / 2 = 10.
        double g0 = ((w ? (*w)[j] : 0.5) + 2) / 2;
        double g1 = ((w ? (*w)[j + 1] : 0.5) + 2) / 2;
        double m0 = ((2 - g0) * (ld / ldt) * dt + g0 * d) / 2;
        double m1 = ((2 - g1) * (rd / rdt) * dt + g1 * d) / 2;
        // Clamping zeroes a tangent when the segment difference and the neighbouring difference
        // fall on opposite sides of zero, with zero counted as non-negative.
        if (clamp && ((d >= 0) != (ld >= 0)))
            m0 = 0;
        if (clamp && ((d >= 0) != (rd >= 0)))
            m1 = 0;
        // These are the four cubic Hermite basis functions, which weight p0, m0, p1 and m1 at the
        // local parameter s in [0, 1].
        double h00 = 2 * s * s * s - 3 * s * s + 1;
        double h10 = s * s * s - 2 * s * s + s;
        double h01 = -2 * s * s * s + 3 * s * s;
        double h11 = s * s * s - s * s;
        out[i] = h00 * v[j] + h10 * m0 + h01 * v[j + 1] + h11 * m1;
    }
    return out;
}

// Integer keys: no weights; each tangent is the mean of the two slopes over
// this segment, divided by the ratio of the longer to the shorter interval.
std::vector<double> reference_int(const std::vector<float>& t, const std::vector<int32_t>& v, int n)
{
    int c = static_cast<int>(t.size());
    std::vector<double> out(n, v[0]);
    if (c == 1 || n == 1)
        return out;
    for (int i = 0; i < n; ++i) {
        double T = t[0] + (static_cast<double>(t[c - 1]) - t[0]) * i / (n - 1);
        int j = 0;
        while (j < c - 2 && T >= t[j + 1])
            ++j;
        double dt = static_cast<double>(t[j + 1]) - t[j];
        double s = (T - t[j]) / dt;
        double d = static_cast<double>(v[j + 1]) - v[j];
        double ld = j > 0 ? static_cast<double>(v[j]) - v[j - 1] : d;
        double ldt = j > 0 ? static_cast<double>(t[j]) - t[j - 1] : dt;
        double rd = j + 2 < c ? static_cast<double>(v[j + 2]) - v[j + 1] : d;
        double rdt = j + 2 < c ? static_cast<double>(t[j + 2]) - t[j + 1] : dt;
        // For times 0, 0.25, 1 in segment 0 this gives m1 = (40 + 13.33) / 2 * 0.25 / 3, about
        // 2.222, matching the explicit integer test above.
        double m0 = (d / dt + ld / ldt) / 2 * dt / (std::max(dt, ldt) / std::min(dt, ldt));
        double m1 = (d / dt + rd / rdt) / 2 * dt / (std::max(dt, rdt) / std::min(dt, rdt));
        double h00 = 2 * s * s * s - 3 * s * s + 1;
        double h10 = s * s * s - 2 * s * s + s;
        double h01 = -2 * s * s * s + 3 * s * s;
        double h11 = s * s * s - s * s;
        out[i] = h00 * v[j] + h10 * m0 + h01 * v[j + 1] + h11 * m1;
    }
    return out;
}

// Each of 2000 trials draws 1 to 7 keys, 1 to 80 samples and weights from -1.5 to 2. Gaps of at
// least 0.02 keep the times strictly increasing, so no dt is zero. Two trials in three are
// weighted, and odd trials clamp.
TEST(KeySampling, HermiteSamplingAgreesWithReference)
{
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<float> value(-100, 100);
    std::uniform_real_distribution<float> weight(-1.5f, 2.0f);
    std::uniform_real_distribution<float> gap(0.02f, 0.5f);
    std::uniform_int_distribution<int> keys(1, 7);
    std::uniform_int_distribution<int> samples(1, 80);
    for (int trial = 0; trial < 2000; ++trial) {
        int count = keys(rng);
        int n = samples(rng);
        bool weighted = trial % 3 != 0;
        int clamp = trial % 2;
        std::vector<float> t(count), v(count), w(count);
        float start = std::uniform_real_distribution<float>(0, 0.3f)(rng);
        for (int k = 0; k < count; ++k) {
            t[k] = k == 0 ? start : t[k - 1] + gap(rng);
            v[k] = value(rng);
            w[k] = weight(rng);
        }
        Keys ks(t, v);
        auto got = sample_float(ks, n, weighted ? w.data() : nullptr, clamp);
        auto want = reference_float(t, v, weighted ? &w : nullptr, n, clamp);
        ASSERT_EQ(got.size(), want.size()) << "trial " << trial;
        // The tolerance scales with the largest reference magnitude, at least 1, so float rounding
        // on values near 100 does not fail the test.
        double scale = 1;
        for (double x : want)
            scale = std::max(scale, std::fabs(x));
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(got[i], want[i], 2e-5 * scale) << "trial " << trial << " sample " << i << " of " << n
                                                << " over " << count << " keys";

        // The same keys as integers (no weights, no clamp).
        std::vector<int32_t> iv(count);
        // Float keys are truncated to int32 and checked against the integer reference, with no
        // weights and no clamp.
        for (int k = 0; k < count; ++k)
            iv[k] = static_cast<int32_t>(v[k]);
        Keys ik(t, {}, iv);
        auto igot = sample_int(ik, n);
        auto iwant = reference_int(t, iv, n);
        ASSERT_EQ(igot.size(), iwant.size());
        double iscale = 1;
        for (double x : iwant)
            iscale = std::max(iscale, std::fabs(x));
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(igot[i], iwant[i], 2e-5 * iscale) << "integer trial " << trial << " sample " << i;
    }
}

// Point-list tangents on random four-key lists: m0 is the mean of the
// differences on either side of the segment's start, m1 of those around its
// end; at the ends of the key list the segment's own difference stands in;
// with clamping a tangent whose difference changes sign is flat.
TEST(KeySampling, PointTangentsOnRandomKeyLists)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> coord(-2, 2);
    std::uniform_int_distribution<int> sign(0, 3);
    const int points = 6;
    // The four lists act as keys prev, cur, next and next2. Each list views its own slice of six
    // points in one shared storage vector, which is refilled every round.
    PointList lists[4];
    std::vector<V3> storage(4 * points);
    for (int round = 0; round < 200; ++round) {
        for (int k = 0; k < 4; ++k) {
            lists[k] = {points, points, &storage[static_cast<size_t>(k) * points]};
            for (int p = 0; p < points; ++p)
                for (int a = 0; a < 3; ++a)
                    // Some equal neighbours, so that zero differences occur.
                    lists[k].points[p][a] = sign(rng) == 0 && k > 0 ? lists[k - 1].points[p][a] : coord(rng);
        }
        // A null prev or next2 stands for a segment at the start or end of the key list. Every
        // combination is tried with and without clamp.
        const PointList* prev_options[2] = {nullptr, &lists[0]};
        const PointList* next2_options[2] = {nullptr, &lists[3]};
        for (int has_prev = 0; has_prev < 2; ++has_prev) {
            for (int has_next2 = 0; has_next2 < 2; ++has_next2) {
                for (int clamp = 0; clamp < 2; ++clamp) {
                    for (int p = 0; p < points; ++p) {
                        for (int a = 0; a < 3; ++a) {
                            const double prev = lists[0].points[p][a], cur = lists[1].points[p][a];
                            const double next = lists[2].points[p][a], next2 = lists[3].points[p][a];
                            const double D = next - cur;
                            const double left = has_prev ? cur - prev : D;
                            const double right = has_next2 ? next2 - next : D;
                            // Point tangents are plain means of neighbouring differences and are
                            // not scaled by key intervals. For example, prev 0, cur 1, next 3 and
                            // next2 4 give m0 = (1 + 2) / 2 = 1.5 and m1 = (2 + 1) / 2 = 1.5.
                            double m0 = (left + D) / 2, m1 = (D + right) / 2;
                            if (clamp && (D < 0) != (left < 0))
                                m0 = 0;
                            if (clamp && (D < 0) != (right < 0))
                                m1 = 0;
                            SD_HermiteSegment seg;
                            SD_keys_point_tangents(&seg, prev_options[has_prev], &lists[1], &lists[2],
                                                   next2_options[has_next2], p, a, clamp);
                            // p0 and p1 must be the current and next keys' coordinates for point p
                            // and axis a.
                            ASSERT_FLOAT_EQ(seg.p0, cur);
                            ASSERT_FLOAT_EQ(seg.p1, next);
                            ASSERT_NEAR(seg.m0, m0, 1e-5);
                            ASSERT_NEAR(seg.m1, m1, 1e-5);
                        }
                    }
                }
            }
        }
    }
}

} // namespace

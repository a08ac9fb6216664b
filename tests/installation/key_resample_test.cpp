// The key resampler against a cubic Hermite reference written here from the
// basis functions, and its edge cases.
#include "installation/key_resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Keys held the way SD_keys_resample reads them: a time per key, and a value found at a byte
// offset from one base pointer; the values here are packed floats, so key k sits at k *
// sizeof(float).
struct KeySet {
    std::vector<float> times;
    std::vector<float> values;
    std::vector<int> offsets; // byte offsets of the values from values.data()

    KeySet(std::vector<float> t, std::vector<float> v) : times(std::move(t)), values(std::move(v))
    {
        for (size_t k = 0; k < values.size(); ++k)
            offsets.push_back(static_cast<int>(k * sizeof(float)));
    }
    // Gives n samples spread evenly from the first key's time to the last; the caller owns the
    // track and each test hands it back with FIG_track_free.
    FIG_ValueTrack* resample(int n, int monotone) const
    {
        return SD_keys_resample(offsets.data(), times.data(), values.data(), static_cast<int>(values.size()), n,
                                monotone);
    }
};

// Slope of segment k, or none (NaN) when it does not exist or has no length.
double segment_slope(const KeySet& keys, int k, double* rise)
{
    const int count = static_cast<int>(keys.times.size());
    // The negated test also turns a NaN length into "none"; when there is none, *rise is left as
    // it was, so the caller's default stands.
    if (k < 0 || k + 1 >= count || !(keys.times[k + 1] - keys.times[k] > 0))
        return NAN;
    *rise = keys.values[k + 1] - keys.values[k];
    return *rise / (keys.times[k + 1] - keys.times[k]);
}

// Sample i of n sits at time first + span * i / (n - 1), so n must be at least 2 here: times {0,
// 2} with n = 5 and i = 2 give t = 1.
double reference(const KeySet& keys, int n, int monotone, int i)
{
    const int count = static_cast<int>(keys.times.size());
    const double span = keys.times[count - 1] - keys.times[0];
    const double t = keys.times[0] + span * i / (n - 1);
    // The segment with length holding t; the last one at the end.
    int j = -1;
    // Keeps the last segment with length seen and stops at the first whose end lies past t, so a t
    // at or past the last key falls in the last such segment; j stays -1 if no segment has length,
    // which the callers rule out.
    for (int k = 0; k + 1 < count; ++k) {
        if (!(keys.times[k + 1] - keys.times[k] > 0))
            continue;
        j = k;
        if (t < keys.times[k + 1])
            break;
    }
    const double p0 = keys.values[j], p1 = keys.values[j + 1];
    const double length = keys.times[j + 1] - keys.times[j];
    const double dv = p1 - p0;
    // Defaulting the rises to dv makes a missing neighbour agree in sign with this segment, so the
    // monotone test below never zeroes its tangent.
    double rise0 = dv, rise1 = dv;
    // A neighbour without length counts as none: the segment's own slope stands in.
    double s0 = segment_slope(keys, j - 1, &rise0);
    double s1 = segment_slope(keys, j + 1, &rise1);
    if (std::isnan(s0)) {
        s0 = dv / length;
        rise0 = dv;
    }
    if (std::isnan(s1)) {
        s1 = dv / length;
        rise1 = dv;
    }
    // Tension 0.75: weights (0.75 + 2) / 2 and 2 minus that.
    double m0 = (s0 * 0.625 * length + 1.375 * dv) / 2;
    double m1 = (s1 * 0.625 * length + 1.375 * dv) / 2;
    // Where the rise changes sign between the neighbour and this segment the key is a turning
    // point, and a zero tangent keeps the curve from overshooting it; a dv of 0 counts as not
    // negative.
    if (monotone && (rise0 < 0) != (dv < 0))
        m0 = 0;
    if (monotone && (dv < 0) != (rise1 < 0))
        m1 = 0;
    // The clamp matters when t lies past the segment's end, as when trailing keys share the last
    // time.
    const double u = std::min(1.0, (t - keys.times[j]) / length);
    const double h00 = 2 * u * u * u - 3 * u * u + 1;
    const double h10 = u * u * u - 2 * u * u + u;
    const double h01 = -2 * u * u * u + 3 * u * u;
    const double h11 = u * u * u - u * u;
    return h00 * p0 + h10 * m0 + h01 * p1 + h11 * m1;
}

void expect_matches_reference(const KeySet& keys, int n, int monotone)
{
    FIG_ValueTrack* track = keys.resample(n, monotone);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->count, n);
    // The track is sized to exactly n samples, with no spare room.
    ASSERT_EQ(track->capacity, n);
    for (int i = 0; i < n; ++i) {
        const double want = reference(keys, n, monotone, i);
        ASSERT_FALSE(std::isnan(track->values[i])) << i;
        // The tolerance grows with the size of the value, since the resampler's float result is
        // compared with a double reference.
        ASSERT_NEAR(track->values[i], want, 1e-3 * (1 + std::fabs(want))) << "sample " << i << " of " << n;
    }
    FIG_track_free(track);
}

TEST(KeyResample, AgreesWithTheHermiteReferenceOnRandomKeys)
{
    // Fixed seeds make every round the same from run to run, so a failing round can be traced
    // again.
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> gap(0.05f, 1.0f), value(-2.0f, 2.0f);
    std::uniform_int_distribution<int> key_count(2, 9), samples(2, 300);
    for (int round = 0; round < 400; ++round) {
        const int count = key_count(rng);
        // The first time is drawn from the value range, so keys may start at negative times; gaps
        // of at least 0.05 give every segment length.
        std::vector<float> times {value(rng)};
        std::vector<float> values {value(rng)};
        for (int k = 1; k < count; ++k) {
            times.push_back(times.back() + gap(rng));
            values.push_back(value(rng));
        }
        const KeySet keys(times, values);
        const int n = samples(rng);
        SCOPED_TRACE("round " + std::to_string(round));
        // Odd rounds run with the monotone tangents, even rounds without.
        expect_matches_reference(keys, n, round % 2);
    }
}

TEST(KeyResample, KeysOfEqualTimeArePassedOver)
{
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> gap(0.05f, 1.0f), value(-2.0f, 2.0f), coin(0, 1);
    for (int round = 0; round < 200; ++round) {
        const int count = 3 + round % 6;
        std::vector<float> times {0};
        std::vector<float> values {value(rng)};
        for (int k = 1; k < count; ++k) {
            // About three gaps in ten are zero, making runs of keys at one time.
            times.push_back(times.back() + (coin(rng) < 0.3f ? 0.0f : gap(rng)));
            values.push_back(value(rng));
        }
        // If every gap came out zero the span would be zero and the reference would find no
        // segment, so the last key is moved on.
        if (times.back() == times.front())
            times.back() += 1;
        const KeySet keys(times, values);
        SCOPED_TRACE("round " + std::to_string(round));
        expect_matches_reference(keys, 2 + round % 50, round % 2);
    }
}

// In "equal times at the end" the samples fall at 0, 0.5 and 1; t = 1 lands at u = 1 of segment 0
// because the zero-length segment is passed over, so the last key's 5 is never reached. For the
// straight line every tangent equals dv = 1 and the Hermite sum reduces to u.
TEST(KeyResample, EdgeCases)
{
    struct Case {
        const char* what;
        std::vector<float> times, values;
        int n;
        std::vector<float> expected;
    } const cases[] = {
        {"straight line: the cubic is u", {0, 1}, {0, 1}, 5, {0, 0.25f, 0.5f, 0.75f, 1}},
        {"single key", {2}, {0.7f}, 4, {0.7f, 0.7f, 0.7f, 0.7f}},
        {"single sample", {0, 1, 2}, {0.3f, 5, 9}, 1, {0.3f}},
        {"zero span repeats key 0", {3, 3, 3}, {0.4f, 1, 2}, 3, {0.4f, 0.4f, 0.4f}},
        {"flat", {0, 0.5f, 2}, {1, 1, 1}, 4, {1, 1, 1, 1}},
        {"equal times at the end", {0, 1, 1}, {0, 1, 5}, 3, {0, 0.5f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KeySet keys(c.times, c.values);
        // All edge cases run with the monotone tangents.
        FIG_ValueTrack* track = keys.resample(c.n, 1);
        ASSERT_NE(track, nullptr);
        ASSERT_EQ(track->count, c.n);
        for (int i = 0; i < c.n; ++i)
            EXPECT_NEAR(track->values[i], c.expected[i], 1e-6) << i;
        FIG_track_free(track);
    }
}

TEST(KeyResample, RefusesMissingInput)
{
    const KeySet keys({0, 1}, {0, 1});
    // A null offset array, a key count of 0 or below, and a sample count of 0 each give no track.
    EXPECT_EQ(SD_keys_resample(nullptr, keys.times.data(), keys.values.data(), 2, 5, 0), nullptr);
    EXPECT_EQ(SD_keys_resample(keys.offsets.data(), keys.times.data(), keys.values.data(), 0, 5, 0), nullptr);
    EXPECT_EQ(SD_keys_resample(keys.offsets.data(), keys.times.data(), keys.values.data(), 2, 0, 0), nullptr);
    EXPECT_EQ(SD_keys_resample(keys.offsets.data(), keys.times.data(), keys.values.data(), -1, 5, 0), nullptr);
}

TEST(KeyResample, ValuesAreReadAtTheirOffsets)
{
    struct Joint {
        float other;
        float value;
    };
    // The other field holds 9 in every joint, so a resampler reading packed floats instead of the
    // given offsets would produce 9s.
    const Joint joints[3] = {{9, 0}, {9, 1}, {9, 0}};
    const int offsets[3] = {static_cast<int>(offsetof(Joint, value)),
                            static_cast<int>(sizeof(Joint) + offsetof(Joint, value)),
                            static_cast<int>(2 * sizeof(Joint) + offsetof(Joint, value))};
    const float times[3] = {0, 1, 2};
    // The middle key is a turning point, so with monotone tangents the three samples land on the
    // keys exactly.
    FIG_ValueTrack* track = SD_keys_resample(offsets, times, joints, 3, 3, 1);
    ASSERT_NE(track, nullptr);
    EXPECT_FLOAT_EQ(track->values[0], 0);
    EXPECT_FLOAT_EQ(track->values[1], 1);
    EXPECT_FLOAT_EQ(track->values[2], 0);
    FIG_track_free(track);
}

TEST(ValueTrack, CopyAndFree)
{
    FIG_ValueTrack* empty = FIG_track_new();
    ASSERT_NE(empty, nullptr);
    // A copy of a track with no samples also has no value array.
    FIG_ValueTrack* empty_copy = FIG_track_copy(empty);
    ASSERT_NE(empty_copy, nullptr);
    EXPECT_EQ(empty_copy->values, nullptr);
    FIG_track_free(empty_copy);
    FIG_track_free(empty);

    const KeySet keys({0, 1}, {0, 1});
    FIG_ValueTrack* track = keys.resample(5, 0);
    FIG_ValueTrack* copy = FIG_track_copy(track);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->count, 5);
    // The copy has its own array, which is why its last value can still be read after the original
    // is freed.
    EXPECT_NE(copy->values, track->values);
    FIG_track_free(track);
    EXPECT_FLOAT_EQ(copy->values[4], 1);
    copy->count = 0; // an emptied track still gives its array back
    FIG_track_free(copy);
    // Freeing and copying a null track are both accepted; the copy gives null.
    FIG_track_free(nullptr);
    EXPECT_EQ(FIG_track_copy(nullptr), nullptr);
}

} // namespace

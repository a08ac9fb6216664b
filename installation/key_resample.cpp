/*
 * Turns key values, each stored as a float at a byte offset from base, into n evenly spaced float
 * samples. Each pair of keys with a positive time gap becomes one cubic Hermite segment. Its end
 * tangents blend the segment's own change with the neighbouring keys' slopes, using fixed weights.
 * The main loop walks the segments in order and samples each one while the running time lies
 * inside it.
 */
#include "installation/key_resample.h"

#include "runtime/memory.h"

#include <cstring>

namespace {

// (tension + 2) / 2 and 2 minus that, for the tension 0.75.
const double weight_own = 1.375;
const double weight_neighbour = 0.625;

struct Keys {
    const int* offsets;
    const float* times;
    const char* base;

    double value(int k) const
    {
        float v;
        // The float is copied out byte by byte, so the offsets need not be aligned.
        std::memcpy(&v, base + offsets[k], sizeof v);
        return v;
    }
    double time(int k) const { return times[k]; }
};

bool sign_differs(double a, double b)
{
    return (a < 0) != (b < 0); // 0 counts as positive
}

// The cubic of segment j over u in [0, 1].
struct Segment {
    double p0, m0, c2, c3;
    double at(double u) const { return p0 + m0 * u + c2 * u * u + c3 * u * u * u; }
};

Segment segment_make(const Keys& keys, int count, int j, int monotone)
{
    const double p0 = keys.value(j);
    const double p1 = keys.value(j + 1);
    const double dv = p1 - p0;
    const double dt = keys.time(j + 1) - keys.time(j);
    // A neighbouring segment of zero length gives no slope: the segment's own stands in.
    double num0 = dv;
    double s0 = dv / dt;
    if (j >= 1 && keys.time(j) - keys.time(j - 1) > 0) {
        num0 = p0 - keys.value(j - 1);
        s0 = num0 / (keys.time(j) - keys.time(j - 1));
    }
    double num1 = dv;
    double s1 = dv / dt;
    if (j < count - 2 && keys.time(j + 2) - keys.time(j + 1) > 0) {
        num1 = keys.value(j + 2) - p1;
        s1 = num1 / (keys.time(j + 2) - keys.time(j + 1));
    }
    // Tangents are measured over the segment's own span (u from 0 to 1), so a neighbour's slope is
    // scaled by this dt. With no usable neighbour, s0 · dt equals dv, and m0 = (0.625 + 1.375) / 2
    // · dv = dv.
    double m0 = (s0 * weight_neighbour * dt + weight_own * dv) / 2;
    double m1 = (s1 * weight_neighbour * dt + weight_own * dv) / 2;
    if (monotone) {
        // In monotone mode, a tangent is flattened at a key where the change turns sign, so the
        // curve cannot overshoot past that key.
        if (sign_differs(num0, dv))
            m0 = 0;
        if (sign_differs(dv, num1))
            m1 = 0;
    }
    // These coefficients make at(0) = p0 and at(1) = p1, with slopes m0 and m1 at the two ends, so
    // consecutive segments meet at their shared key.
    return {p0, m0, -3 * p0 - 2 * m0 + 3 * p1 - m1, 2 * p0 + m0 - 2 * p1 + m1};
}

} // namespace

FIG_ValueTrack* SD_keys_resample(const int* offsets, const float* times, const void* base, int count, int n,
                                 int monotone)
{
    if (!offsets || !times || !base || count <= 0 || n <= 0)
        return nullptr;
    FIG_ValueTrack* track = FIG_track_new();
    float* samples = static_cast<float*>(Mem_calloc(n, sizeof(float)));
    if (!track || !samples) {
        Mem_free(track);
        Mem_free(samples);
        return nullptr;
    }
    track->count = track->capacity = n;
    track->values = samples;

    const Keys keys {offsets, times, static_cast<const char*>(base)};
    const double span = keys.time(count - 1) - keys.time(0);
    // A single key, a single sample or a span that is not positive gives every sample key 0's
    // value.
    if (count == 1 || n == 1 || !(span > 0)) {
        for (int i = 0; i < n; ++i)
            samples[i] = static_cast<float>(keys.value(0));
        return track;
    }

    const double eps = 1e-8;
    const double dt = span / (n - 1);
    double t = keys.time(0);
    double u = 0;
    double du = 0;
    Segment cubic {};
    int i = 0;
    for (int j = 0; j + 1 < count; ++j) {
        const double t0 = keys.time(j);
        const double t1 = keys.time(j + 1);
        if (!(t1 - t0 > 0))
            continue;
        cubic = segment_make(keys, count, j, monotone);
        // eps lets a sample time that rounding left just outside the segment still count as inside
        // it.
        if (t + eps >= t0 && t - eps < t1) {
            du = dt / (t1 - t0);
            // This equals (t - t0) / (t1 - t0), the sample's place within the segment.
            u = (t - t0) / dt * du;
            for (; u < 1 && i < n; ++i, u += du, t += dt)
                samples[i] = static_cast<float>(cubic.at(u));
        } else if (t - eps < t1) {
            t += dt;
        }
    }
    // Rounding can leave the last samples past the last key: the last cubic goes on.
    for (; i < n; ++i, u += du)
        samples[i] = static_cast<float>(cubic.at(u));
    return track;
}

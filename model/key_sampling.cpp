/*
 * Builds cubic Hermite curves through one scalar value per key and samples them into float arrays.
 * sample_scalar reads each key's value at a byte offset in its record and hands SD_key_sample_loop
 * two steps. The setup step turns segment j into tangents and then into power-basis coefficients.
 * The emit step evaluates those coefficients at s. The coeffs array is the state the two steps
 * share, so emit always uses the segment that setup prepared last. Float keys get tangents from
 * weighted neighbour slopes and integer keys from mean slopes scaled by the interval ratio; either
 * can be clamped to zero where the curve turns.
 */
#include "model/key_sampling.h"
#include "model/key_sampling_loop.h"

#include "runtime/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

SD_Samples* SD_samples_new()
{
    // Zero-filled, so a new set has capacity 0, count 0 and no data, and freeing it releases only
    // the struct.
    return static_cast<SD_Samples*>(Mem_calloc(1, sizeof(SD_Samples)));
}

int SD_samples_free(SD_Samples* samples)
{
    // Returns 0 for null and 1 once released. Data is freed only when capacity is non-zero, so a
    // set that does not own its data must keep capacity 0.
    if (!samples)
        return 0;
    if (samples->capacity != 0)
        Mem_free(samples->data);
    Mem_free(samples);
    return 1;
}

SD_Samples* SD_samples_copy(const SD_Samples* samples)
{
    if (!samples)
        return nullptr;
    SD_Samples* copy = SD_samples_new();
    if (!copy)
        return nullptr;
    copy->capacity = samples->capacity;
    copy->count = samples->count;
    copy->data = nullptr;
    // All capacity floats are copied, not just count of them. A source with no capacity or no data
    // gives a copy with null data and capacity 0 that still keeps the source's count.
    if (samples->capacity > 0 && samples->data) {
        copy->data = static_cast<float*>(Mem_malloc(sizeof(float) * samples->capacity));
        // When the allocation fails, the half-built copy is released so nothing is left allocated.
        if (!copy->data) {
            Mem_free(copy);
            return nullptr;
        }
        std::memcpy(copy->data, samples->data, sizeof(float) * samples->capacity);
    } else {
        // Nothing of our own to release later.
        copy->capacity = 0;
    }
    return copy;
}

void SD_hermite_coeffs(float coeffs[4], const SD_HermiteSegment* seg)
{
    double p0 = seg->p0, m0 = seg->m0, p1 = seg->p1, m1 = seg->m1;
    coeffs[0] = static_cast<float>(p0);
    coeffs[1] = static_cast<float>(m0);
    // Power-basis form of the Hermite basis; at s = 1 the four terms sum to p1. Example: p0 = 0,
    // m0 = 0, p1 = 1, m1 = 0 gives (0, 0, 3, -2), which evaluates to 0.75 - 0.25 = 0.5 at s = 0.5.
    coeffs[2] = static_cast<float>(-3 * p0 - 2 * m0 + 3 * p1 - m1);
    coeffs[3] = static_cast<float>(2 * p0 + m0 - 2 * p1 + m1);
}

double SD_hermite_eval(const float coeffs[4], double s)
{
    // Horner's scheme; a2 is widened first so every product and sum is done in double.
    return coeffs[0] + s * (coeffs[1] + s * (static_cast<double>(coeffs[2]) + s * coeffs[3]));
}

namespace {

// Neighbouring difference of a tangent: the neighbour's own, or this
// segment's where there is no neighbour or the neighbour spans no time
// (two keys at one time would otherwise give an infinite slope).
struct Difference {
    float dv;
    float dt;
};

Difference neighbour(float dv, float dt, float own_dv, float own_dt)
{
    if (dt == 0)
        return {own_dv, own_dt};
    return {dv, dt};
}

// The neighbour's slope stretched over this segment's duration.
double scaled_slope(Difference nb, float own_dt)
{
    if (nb.dt == 0)
        return nb.dv; // both zero-length: the plain difference
    // Example: the neighbour rises 3 over 1.5 time units and this segment lasts 0.5, so the slope
    // of 2 becomes 2 * 0.5 = 1.
    return static_cast<double>(nb.dv) / nb.dt * own_dt;
}

bool signs_differ(double a, double b)
{
    // Zero counts as non-negative, so a flat difference differs in sign from a falling one but not
    // from a rising one.
    return (a >= 0) != (b >= 0);
}

} // namespace

void SD_keys_float_tangents(SD_HermiteSegment* seg, const float* v, const float* t, int count,
                            int j, const float* weights, int clamp)
{
    // Segment j needs keys j and j + 1, so j runs from 0 to count - 2. The first and last segments
    // use their own difference for the missing neighbour.
    float D = v[j + 1] - v[j];
    float DT = t[j + 1] - t[j];
    Difference left = j > 0 ? neighbour(v[j] - v[j - 1], t[j] - t[j - 1], D, DT)
                            : Difference{D, DT};
    Difference right = j + 2 < count ? neighbour(v[j + 2] - v[j + 1], t[j + 2] - t[j + 1], D, DT)
                                     : Difference{D, DT};
    double w0 = weights ? weights[j] : 0.5;
    double w1 = weights ? weights[j + 1] : 0.5;
    // g = (w + 2) / 2 sets how the neighbour's slope is blended with the own difference. w = 0
    // gives an equal mean. The default 0.5 gives g = 1.25, so m0 = 0.375 * left + 0.625 * D.
    // Example: D = 2 and a scaled left of 1 give m0 = 1.625.
    double g0 = (w0 + 2) * 0.5;
    double g1 = (w1 + 2) * 0.5;
    double m0 = 0.5 * ((2 - g0) * scaled_slope(left, DT) + g0 * D);
    double m1 = 0.5 * ((2 - g1) * scaled_slope(right, DT) + g1 * D);
    // Clamping zeroes a tangent where this segment and its neighbour move in opposite directions,
    // judged by the unscaled neighbour difference, so the curve does not overshoot a turning key.
    if (clamp) {
        if (signs_differ(D, left.dv))
            m0 = 0;
        if (signs_differ(D, right.dv))
            m1 = 0;
    }
    seg->p0 = v[j];
    seg->p1 = v[j + 1];
    seg->m0 = static_cast<float>(m0);
    seg->m1 = static_cast<float>(m1);
}

namespace {

// Integer form: the mean of the two slopes over this segment, divided by how
// much longer the longer of the two intervals is.
double int_tangent(double D, float DT, double nd, float ndt)
{
    if (DT == 0)
        return 0; // a jump between two keys at one time has no slope
    if (ndt == 0) {
        nd = D;
        ndt = DT;
    }
    // r is at least 1 when both intervals are positive. Example: D = 4 over DT = 2 and a neighbour
    // of 2 over 1 give two slopes of 2, so 0.5 * (2 + 2) * 2 / 2 = 2.
    double r = std::max<double>(DT, ndt) / std::min<double>(DT, ndt);
    return 0.5 * (D / DT + nd / ndt) * DT / r;
}

} // namespace

void SD_keys_int_tangents(SD_HermiteSegment* seg, const int32_t* v, const float* t, int count,
                          int j, int clamp)
{
    // Differences are taken in double so that int32 extremes cannot overflow.
    double D = static_cast<double>(v[j + 1]) - v[j];
    float DT = t[j + 1] - t[j];
    double ld = D, rd = D;
    float ldt = DT, rdt = DT;
    if (j > 0) {
        ld = static_cast<double>(v[j]) - v[j - 1];
        ldt = t[j] - t[j - 1];
        // A neighbour that spans no time is replaced by this segment's own difference, as in the
        // float form.
        if (ldt == 0) {
            ld = D;
            ldt = DT;
        }
    }
    if (j + 2 < count) {
        rd = static_cast<double>(v[j + 2]) - v[j + 1];
        rdt = t[j + 2] - t[j + 1];
        if (rdt == 0) {
            rd = D;
            rdt = DT;
        }
    }
    double m0 = int_tangent(D, DT, ld, ldt);
    double m1 = int_tangent(D, DT, rd, rdt);
    // Clamped as in the float form, against the unscaled neighbour differences.
    if (clamp) {
        if (signs_differ(D, ld))
            m0 = 0;
        if (signs_differ(D, rd))
            m1 = 0;
    }
    // The key values become floats, so integers beyond 2^24 lose precision in the curve.
    seg->p0 = static_cast<float>(v[j]);
    seg->p1 = static_cast<float>(v[j + 1]);
    seg->m0 = static_cast<float>(m0);
    seg->m1 = static_cast<float>(m1);
}

namespace {

SD_Samples* samples_make(int n)
{
    SD_Samples* s = SD_samples_new();
    if (!s)
        return nullptr;
    // The floats are zeroed, and capacity equals count equals n, so SD_samples_free releases the
    // data.
    s->data = static_cast<float*>(Mem_calloc(static_cast<size_t>(n), sizeof(float)));
    if (!s->data) {
        Mem_free(s);
        return nullptr;
    }
    s->capacity = n;
    s->count = n;
    return s;
}

template <class T>
T value_at(void* const* keys, int k, int offset)
{
    T v;
    // Copied bytewise because a value at an arbitrary offset need not be aligned for T.
    std::memcpy(&v, static_cast<const char*>(keys[k]) + offset, sizeof(T));
    return v;
}

// Gathers one value per key; small animations stay on the stack.
template <class T>
struct KeyValues {
    T local[16];
    T* data;
    // Uses the heap only above 16 values; a failed allocation leaves data null, which the caller
    // checks.
    explicit KeyValues(int count) : data(count <= 16 ? local : new (std::nothrow) T[count]) {}
    ~KeyValues()
    {
        if (data != local)
            delete[] data;
    }
    KeyValues(const KeyValues&) = delete;
    KeyValues& operator=(const KeyValues&) = delete;
};

template <class T, class Tangents>
SD_Samples* sample_scalar(void* const* keys, const float* times, int offset, int count, int n,
                          Tangents tangents)
{
    // count must be at least 1 for key 0 to exist.
    if (!keys || !times || count <= 0 || n <= 0)
        return nullptr;
    KeyValues<T> values(count);
    if (!values.data)
        return nullptr;
    for (int k = 0; k < count; ++k)
        values.data[k] = value_at<T>(keys, k, offset);
    SD_Samples* out = samples_make(n);
    if (!out)
        return nullptr;
    // The loop needs at least two keys and two samples, since dT divides by n - 1. A single key or
    // a single sample therefore gives key 0's value everywhere.
    if (count == 1 || n == 1) {
        std::fill(out->data, out->data + n, static_cast<float>(values.data[0]));
        return out;
    }
    // Shared by both lambdas: setup overwrites it for each segment and emit reads whatever setup
    // left last.
    float coeffs[4] = {0, 0, 0, 0};
    SD_key_sample_loop(
        times, count, n,
        [&](int j) {
            SD_HermiteSegment seg;
            tangents(&seg, values.data, j);
            SD_hermite_coeffs(coeffs, &seg);
        },
        [&](int i, int, double s) { out->data[i] = static_cast<float>(SD_hermite_eval(coeffs, s)); });
    return out;
}

} // namespace

SD_Samples* SD_keys_sample_float_weighted(void* const* keys, const float* times, int offset,
                                          int count, int n, const float* weights, int clamp)
{
    // The lambda adapts the weighted tangents to sample_scalar's three-argument form and captures
    // times, count, weights and clamp.
    return sample_scalar<float>(keys, times, offset, count, n,
                                [&](SD_HermiteSegment* seg, const float* v, int j) {
                                    SD_keys_float_tangents(seg, v, times, count, j, weights, clamp);
                                });
}

SD_Samples* SD_keys_sample_int(void* const* keys, const float* times, int offset, int count, int n,
                               int clamp)
{
    // int32 values are read at the offset and sampled as floats.
    return sample_scalar<int32_t>(keys, times, offset, count, n,
                                  [&](SD_HermiteSegment* seg, const int32_t* v, int j) {
                                      SD_keys_int_tangents(seg, v, times, count, j, clamp);
                                  });
}

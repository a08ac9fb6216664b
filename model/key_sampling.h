#pragma once
// Precomputing a parameter over the key frames of an animation: piecewise
// cubic Hermite curves through the keys' values, sampled at n evenly spaced
// times over the keys' span. The samplers know nothing about parameters:
// they read a value at a byte offset inside each key's record.
#include <cstdint>

struct PointList;

// Per-sample values of one scalar parameter (integers are sampled as floats).
struct SD_Samples {
    int32_t capacity; // floats allocated; the data is released only when non-zero
    int32_t count;    // number of samples
    float* data;
};

// One key segment: value and tangent at its start and at its end.
struct SD_HermiteSegment {
    float p0, m0, p1, m1;
};

SD_Samples* SD_samples_new();
int SD_samples_free(SD_Samples* samples);
SD_Samples* SD_samples_copy(const SD_Samples* samples);

// coeffs = (p0, m0, p1, m1) times the cubic Hermite basis.
void SD_hermite_coeffs(float coeffs[4], const SD_HermiteSegment* seg);
// a0 + a1 s + a2 s^2 + a3 s^3 in double precision.
double SD_hermite_eval(const float coeffs[4], double s);

// Segment j (key j to key j + 1) of float values; weights holds the first
// interpolation weight of every key, or is null (0.5 for every key).
void SD_keys_float_tangents(SD_HermiteSegment* seg, const float* values, const float* times,
                            int count, int j, const float* weights, int clamp);
// Segment j of integer values (no weights).
void SD_keys_int_tangents(SD_HermiteSegment* seg, const int32_t* values, const float* times,
                          int count, int j, int clamp);

// Segment of one coordinate (axis 0..2) of one point of point lists that all
// hold that point: cur and next are the segment's keys, prev and next2 the
// keys before and after it, null at the ends (the segment's own difference
// then stands in). Times and weights play no part.
void SD_keys_point_tangents(SD_HermiteSegment* seg, const PointList* prev, const PointList* cur,
                            const PointList* next, const PointList* next2, int point, int axis, int clamp);

// The float at keys[k] + offset for every key, sampled into n floats.
// weights: k-th point = key k's interpolation weights (only the first is
// used), or null. Null for null keys, count 0, n 0 or allocation failure.
SD_Samples* SD_keys_sample_float(void* const* keys, const float* times, int offset, int count,
                                 int n, const PointList* weights, int clamp);
// The same with the keys' first weights given as plain floats (or null).
SD_Samples* SD_keys_sample_float_weighted(void* const* keys, const float* times, int offset,
                                          int count, int n, const float* weights, int clamp);
// The int32 at keys[k] + offset for every key, sampled into n floats.
SD_Samples* SD_keys_sample_int(void* const* keys, const float* times, int offset, int count,
                               int n, int clamp);

// keys[k] is a PointList. Returns an array of n owned lists (release with
// SD_pointlists_free), or null; nothing is left allocated on failure.
PointList** SD_keys_sample_points(PointList* const* keys, const float* times, int count, int n,
                                  int clamp);
// Releases n lists and the array; null is ignored.
void SD_pointlists_free(PointList** lists, int n);
// A copy of n lists, or null (nothing left allocated on failure).
PointList** SD_pointlists_copy(PointList* const* lists, int n);

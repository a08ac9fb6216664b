// Point-list sampling: curves and control-point sets sampled point by point
// and coordinate by coordinate over the keys, after resampling every key's
// list to the sample's point count.
#include "model/key_sampling.h"
#include "model/key_sampling_loop.h"

#include "runtime/memory.h"
#include "runtime/point_list.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// A list of exactly m points (zeros), or null.
PointList* list_of(int m)
{
    // When m <= 0, Points_new's list is returned unchanged, or null, rather than treated as a
    // failure.
    PointList* list = Points_new();
    if (!list || m <= 0)
        return list;
    list->points = static_cast<V3*>(Mem_calloc(static_cast<size_t>(m), sizeof(V3)));
    if (!list->points) {
        Points_free(list);
        return nullptr;
    }
    // Both allocated and count are m, so callers can write exactly m points.
    list->allocated = list->count = m;
    return list;
}

// Coefficients of every point and coordinate of one segment at one point
// count, kept while consecutive samples share them.
struct SegmentCoeffs {
    // -1 in both fields means no coefficients exist yet, so the first sample always computes them.
    int segment = -1;
    int points = -1;
    std::vector<float> coeffs; // points * 3 * 4
};

// Resamples key k's list to m points; null on failure.
PointList* resampled(PointList* const* keys, int k, int m, int clamp)
{
    PointList* out = list_of(m);
    // SplineResample fills the m-point list from key k's list. This lets keys with different point
    // counts be paired point by point.
    if (out && m > 0)
        SplineResample(keys[k], out, 1.0f, clamp);
    return out;
}

// One coordinate of a whole point list of segments into coefficients.
bool SD_hermite_coeffs_points(SegmentCoeffs& c, PointList* const* keys, int count, int j, int m, int clamp)
{
    c.segment = j;
    c.points = m;
    // The cache fields are set before anything else and the coefficients are zeroed. After a
    // failure the entry still exists, holding zeros; the caller stops at the first failure.
    c.coeffs.assign(static_cast<size_t>(m) * 12, 0.0f);
    if (m <= 0)
        return true;
    PointList* cur = resampled(keys, j, m, clamp);
    PointList* next = resampled(keys, j + 1, m, clamp);
    PointList* prev = j > 0 ? resampled(keys, j - 1, m, clamp) : nullptr;
    PointList* next2 = j + 2 < count ? resampled(keys, j + 2, m, clamp) : nullptr;
    // prev is needed only when j > 0 and next2 only when j + 2 < count. At the ends, null stands
    // for the missing neighbour.
    bool ok = cur && next && (j == 0 || prev) && (j + 2 >= count || next2);
    if (ok) {
        for (int p = 0; p < m; ++p) {
            for (int a = 0; a < 3; ++a) {
                SD_HermiteSegment seg;
                SD_keys_point_tangents(&seg, prev, cur, next, next2, p, a, clamp);
                // Point p and axis a own the four coefficients that start at (p * 3 + a) * 4.
                SD_hermite_coeffs(&c.coeffs[(static_cast<size_t>(p) * 3 + a) * 4], &seg);
            }
        }
    }
    // The four resampled lists are released on both paths; only the coefficients are kept.
    Points_free(cur);
    Points_free(next);
    Points_free(prev);
    Points_free(next2);
    return ok;
}

// Fills one sample list from the coefficients at s.
void SD_keys_points_at(PointList* out, const SegmentCoeffs& c, double s)
{
    // out must hold at least c.points points; the caller builds it with list_of(c.points).
    for (int p = 0; p < c.points; ++p)
        for (int a = 0; a < 3; ++a)
            out->points[p][a] =
                static_cast<float>(SD_hermite_eval(&c.coeffs[(static_cast<size_t>(p) * 3 + a) * 4], s));
}

int points_in_sample(float c)
{
    // Rounds up only from .6: 2.6 gives 3 and 2.5 gives 2. Zero, negative and NaN counts give 0,
    // and the result is capped at ten million.
    double m = std::trunc(static_cast<double>(c) + 0.4);
    if (!(m > 0))
        return 0;
    return m > 1e7 ? 10000000 : static_cast<int>(m);
}

} // namespace

void SD_keys_point_tangents(SD_HermiteSegment* seg, const PointList* prev, const PointList* cur,
                            const PointList* next, const PointList* next2, int point, int axis, int clamp)
{
    float c = cur->points[point][axis];
    float n = next->points[point][axis];
    float D = n - c;
    float left = prev ? c - prev->points[point][axis] : D;
    float right = next2 ? next2->points[point][axis] - n : D;
    seg->p0 = c;
    seg->p1 = n;
    // Unlike the scalar forms, times play no part: each tangent is the plain mean of the two
    // neighbouring differences.
    seg->m0 = (left + D) * 0.5f;
    seg->m1 = (D + right) * 0.5f;
    // Zero counts as non-negative.
    if (clamp && (D >= 0) != (left >= 0))
        seg->m0 = 0;
    if (clamp && (D >= 0) != (right >= 0))
        seg->m1 = 0;
}

SD_Samples* SD_keys_sample_float(void* const* keys, const float* times, int offset, int count, int n,
                                 const PointList* weights, int clamp)
{
    if (!weights)
        return SD_keys_sample_float_weighted(keys, times, offset, count, n, nullptr, clamp);
    if (count <= 0)
        return nullptr;
    // Keys beyond the end of the weights list keep the default 0.5; only the first coordinate of
    // each weight point is used.
    std::vector<float> w(static_cast<size_t>(count), 0.5f);
    for (int k = 0; k < count && k < weights->count; ++k)
        w[k] = weights->points[k][0];
    return SD_keys_sample_float_weighted(keys, times, offset, count, n, w.data(), clamp);
}

void SD_pointlists_free(PointList** lists, int n)
{
    if (!lists)
        return;
    for (int i = 0; i < n; ++i)
        Points_free(lists[i]);
    Mem_free(lists);
}

PointList** SD_pointlists_copy(PointList* const* lists, int n)
{
    if (!lists || n <= 0)
        return nullptr;
    // Zeroed, so null source entries stay null and a partial result can be freed.
    auto** out = static_cast<PointList**>(Mem_calloc(static_cast<size_t>(n), sizeof(PointList*)));
    if (!out)
        return nullptr;
    for (int i = 0; i < n; ++i) {
        // On failure, only the i lists copied so far are released, together with the array.
        if (lists[i] && !(out[i] = Points_copy(lists[i]))) {
            SD_pointlists_free(out, i);
            return nullptr;
        }
    }
    return out;
}

PointList** SD_keys_sample_points(PointList* const* keys, const float* times, int count, int n, int clamp)
{
    if (!keys || !times || count <= 0 || n <= 0)
        return nullptr;
    for (int k = 0; k < count; ++k)
        if (!keys[k])
            return nullptr;
    // How many points each sample gets: the keys' counts sampled as integers.
    std::vector<void*> records(keys, keys + count);
    // The keys' point counts are sampled with the integer sampler, which reads each list's count
    // field through its offset. Each sample can therefore have a point count between those of its
    // keys.
    SD_Samples* counts = SD_keys_sample_int(records.data(), times, static_cast<int>(offsetof(PointList, count)),
                                            count, n, clamp);
    if (!counts)
        return nullptr;
    auto** out = static_cast<PointList**>(Mem_calloc(static_cast<size_t>(n), sizeof(PointList*)));
    if (!out) {
        SD_samples_free(counts);
        return nullptr;
    }
    bool ok = true;
    // With one key or one sample, every sample is a copy of key 0.
    if (count == 1 || n == 1) {
        for (int i = 0; i < n && ok; ++i)
            ok = (out[i] = Points_copy(keys[0])) != nullptr;
    } else {
        SegmentCoeffs c;
        // There is no per-segment setup because the coefficients also depend on each sample's
        // point count. Emit rebuilds them only when the segment or that count changes.
        SD_key_sample_loop(
            times, count, n, [](int) {},
            [&](int i, int j, double s) {
                // After a failure the remaining samples are skipped and stay null.
                if (!ok)
                    return;
                int m = points_in_sample(counts->data[i]);
                if (c.segment != j || c.points != m)
                    ok = SD_hermite_coeffs_points(c, keys, count, j, m, clamp);
                if (ok)
                    ok = (out[i] = list_of(m)) != nullptr;
                if (ok)
                    SD_keys_points_at(out[i], c, s);
            });
    }
    SD_samples_free(counts);
    if (!ok) {
        // Frees every list made so far; unfilled entries are null from the calloc.
        SD_pointlists_free(out, n);
        return nullptr;
    }
    return out;
}

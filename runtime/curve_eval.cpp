/*
 * Evaluates point lists as functions and as paths, and builds new position lists from them. Curves
 * of x are searched by curve_segment and evaluated through Points_hermite_xy and the shared
 * hermite cubic. Paths are walked by arc length, with Points_hermite_xyz deriving per-coordinate
 * tangents from the chords. Points_area_inverse solves the trapezoid area back to x and drives the
 * area samplers. The position builders start from zeroed_list or positions_new and fall back to
 * positions_even when the source has no usable gaps.
 */
#include "runtime/curve_eval.h"

#include "runtime/formula.h"
#include "runtime/memory.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

inline bool has_points(const PointList* list) { return list && list->points && list->count > 0; }

inline float X(const PointList* l, int i) { return l->points[i][0]; }
inline float Y(const PointList* l, int i) { return l->points[i][1]; }

inline void set3(float* dst, double x, double y, double z)
{
    dst[0] = static_cast<float>(x);
    dst[1] = static_cast<float>(y);
    dst[2] = static_cast<float>(z);
}

// A count from a float: truncated, and 0 for what is no count at all (NaN, negative).
int to_count(double a, int most = INT_MAX - 1)
{
    // NaN fails every comparison, so !(a >= 0) sends it to 0 along with the negatives; 3.7 gives 3
    // and 1e20 gives most.
    if (!(a >= 0.0))
        return 0;
    if (a >= most)
        return most;
    return static_cast<int>(a);
}

// A list of n zero-filled points in use (count = allocated = n); n = 0 gives an empty list.
PointList* zeroed_list(long long n)
{
    if (n < 0 || n > INT_MAX - 1)
        return nullptr;
    PointList* list = Points_new();
    if (!list || n == 0)
        return list;
    list->points = static_cast<V3*>(Mem_calloc(static_cast<size_t>(n), sizeof(V3)));
    if (!list->points) {
        Points_free(list);
        return nullptr;
    }
    list->allocated = list->count = static_cast<int>(n);
    return list;
}

// A list with x increasing somewhere (at least two points).
bool has_rise(const PointList* list)
{
    if (!has_points(list) || list->count < 2)
        return false;
    for (int i = 0; i + 1 < list->count; ++i)
        if (X(list, i + 1) - X(list, i) > 0)
            return true;
    return false;
}

// Hermite form with end values p0, p1 and tangents m0, m1 at s in [0, 1].
inline double hermite(double p0, double m0, double p1, double m1, double s)
{
    // Horner form of the cubic Hermite basis: s = 0 gives p0 and s = 1 gives p1. The tangents are
    // per unit of s, so callers must scale them to the segment's width first.
    return p0 + s * (m0 + s * (3.0 * (p1 - p0) - 2.0 * m0 - m1 + s * (2.0 * (p0 - p1) + m0 + m1)));
}

// Segment i of a curve of x holding x: a bisection, bounded so that
// lists that are not sorted end in a plain scan instead of a loop.
int curve_segment(const PointList* l, double x)
{
    const int n = l->count;
    // i moves up by half its distance to hi and down by halving. For x values 0 to 4 and x = 3.5,
    // it tries 2, then 3, and returns 3.
    int hi = n - 1, i = hi / 2;
    for (int guard = 0; guard < 4096; ++guard) {
        if (i < 0 || i > n - 2)
            break;
        if (X(l, i) > x + 1e-10) {
            hi = i;
            i = i / 2;
        } else if (X(l, i + 1) <= x - 1e-10) {
            i = i + (hi - i + 1) / 2;
        } else {
            return i;
        }
    }
    for (i = 0; i < n - 1; ++i)
        if (X(l, i) <= x + 1e-10 && X(l, i + 1) > x - 1e-10)
            return i;
    return n - 2;
}

// (y_b - y_a) scaled to the x-width of the segment: repeated x adds nothing.
inline double scaled_slope(const PointList* l, int a, int b, double width)
{
    double dx = X(l, b) - X(l, a);
    // Multiplying by width turns a neighbour's slope into the rise it would make over this
    // segment, the unit hermite expects.
    return dx != 0.0 ? (Y(l, b) - Y(l, a)) * width / dx : 0.0;
}

// Unit direction and length of the chord from point a to point b; a chord of
// length zero has no direction (repeated points add nothing to a tangent).
double chord(const PointList* l, int a, int b, double* u)
{
    double d[3], len = 0.0;
    for (int c = 0; c < 3; ++c) {
        d[c] = static_cast<double>(l->points[b][c]) - l->points[a][c];
        len += d[c] * d[c];
    }
    len = std::sqrt(len);
    for (int c = 0; c < 3; ++c)
        u[c] = len > 0.0 ? d[c] / len : 0.0;
    return len;
}

} // namespace

void Points_hermite_xy(float* seg, const PointList* l, int i, int n, int flag)
{
    const double dy = static_cast<double>(Y(l, i + 1)) - Y(l, i);
    const double width = static_cast<double>(X(l, i + 1)) - X(l, i);
    // An end segment uses its own rise as the outer tangent. With two points both tangents equal
    // dy, so the curve is a straight line.
    double m0 = dy, m1 = dy;
    if (i > 0) {
        double before = scaled_slope(l, i - 1, i, width);
        m0 = (dy + before) / 2.0;
        // flag zeroes a tangent where the neighbouring rise has the other sign, so the curve is
        // flat at a local peak or dip; a zero rise counts as rising. For (0,0), (1,1), (2,0) the
        // averaged tangent at x = 1 is already 0.
        if (flag && ((Y(l, i) - Y(l, i - 1) < 0) != (dy < 0)))
            m0 = 0.0;
    }
    if (i < n - 2) {
        double after = scaled_slope(l, i + 1, i + 2, width);
        m1 = (dy + after) / 2.0;
        if (flag && ((Y(l, i + 2) - Y(l, i + 1) < 0) != (dy < 0)))
            m1 = 0.0;
    }
    seg[0] = Y(l, i);
    seg[1] = static_cast<float>(m0);
    seg[2] = Y(l, i + 1);
    seg[3] = static_cast<float>(m1);
}

float Points_curve_eval(const PointList* list, float x)
{
    if (!has_points(list))
        return 0.0f;
    const int n = list->count;
    if (n == 1 || x <= X(list, 0))
        return Y(list, 0);
    if (x >= X(list, n - 1))
        return Y(list, n - 1);
    const int i = curve_segment(list, x);
    float seg[4];
    Points_hermite_xy(seg, list, i, n, 0);
    const double width = static_cast<double>(X(list, i + 1)) - X(list, i);
    const double s = width != 0.0 ? (x - X(list, i)) / width : 0.0;
    return static_cast<float>(SF_clamp(0.0, 1.0, hermite(seg[0], seg[1], seg[2], seg[3], s)));
}

float Points_linear_eval(const PointList* list, float x)
{
    if (!has_points(list))
        return 0.0f;
    const int n = list->count;
    // Written as !(x > first) so that a NaN x also returns the first y.
    if (n == 1 || !(x > X(list, 0)))
        return Y(list, 0);
    if (x >= X(list, n - 1))
        return Y(list, n - 1);
    const int i = curve_segment(list, x);
    const double width = static_cast<double>(X(list, i + 1)) - X(list, i);
    const double s = width != 0.0 ? (x - X(list, i)) / width : 0.0;
    return static_cast<float>(Y(list, i) + s * (static_cast<double>(Y(list, i + 1)) - Y(list, i)));
}

void Curve3_eval(const Curve3* curve, float t, float* out)
{
    out[0] = curve ? Points_curve_eval(curve->x, t) : 0.0f;
    out[1] = curve ? Points_curve_eval(curve->y, t) : 0.0f;
    out[2] = curve ? Points_curve_eval(curve->z, t) : 0.0f;
}

float Points_length(const PointList* list)
{
    if (!has_points(list))
        return 0.0f;
    double sum = 0.0;
    for (int i = 0; i + 1 < list->count; ++i)
        sum += V3_distance(list->points[i], list->points[i + 1]);
    return static_cast<float>(sum);
}

void Points_hermite_xyz(float* seg, const PointList* l, int i, float k, int flag)
{
    double u0[3] = {0, 0, 0}, u1[3], u2[3] = {0, 0, 0};
    const double l1 = chord(l, i, i + 1, u1);
    const bool first = i == 0, last = i >= l->count - 2;
    const double l0 = first ? 0.0 : chord(l, i - 1, i, u0);
    const double l2 = last ? 0.0 : chord(l, i + 1, i + 2, u2);
    for (int c = 0; c < 3; ++c) {
        // An inner tangent is the mean direction of its two chords times their mean length,
        // divided by k; an end tangent is its chord over k. For evenly spaced points on a line
        // with k = 1, every tangent equals the step and the segment is traced at even speed.
        double m0 = first ? u1[c] * l1 / k : (u0[c] + u1[c]) * (l0 + l1) / (4.0 * k);
        double m1 = last ? u1[c] * l1 / k : (u1[c] + u2[c]) * (l1 + l2) / (4.0 * k);
        if (flag && !first && ((u0[c] < 0) != (u1[c] < 0)))
            m0 = 0.0;
        if (flag && !last && ((u1[c] < 0) != (u2[c] < 0)))
            m1 = 0.0;
        seg[4 * c + 0] = l->points[i][c];
        seg[4 * c + 1] = static_cast<float>(m0);
        seg[4 * c + 2] = l->points[i + 1][c];
        seg[4 * c + 3] = static_cast<float>(m1);
    }
}

int Points_eval(const PointList* list, float t, float k, float length, float* out)
{
    if (!list)
        return 0;
    if (!has_points(list)) {
        set3(out, 0, 0, 0);
        return 0;
    }
    const int n = list->count;
    const double target = static_cast<double>(t) * length;
    double before = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        const double after = before + V3_distance(list->points[i], list->points[i + 1]);
        // A zero-length chord can never satisfy before <= target < after, so after - before is
        // never zero below. A target outside [0, total) falls through to the last point.
        if (before <= target && after > target) {
            float seg[12];
            Points_hermite_xyz(seg, list, i, k, 0);
            const double s = (target - before) / (after - before);
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<float>(hermite(seg[4 * c], seg[4 * c + 1], seg[4 * c + 2], seg[4 * c + 3], s));
            return 1;
        }
        before = after;
    }
    std::memcpy(out, list->points[n - 1], sizeof(V3));
    return 1;
}

int Points_eval_full(const PointList* list, float t, float k, float* out)
{
    return Points_eval(list, t, k, Points_length(list), out);
}

float Points_area(const PointList* list)
{
    if (!has_points(list))
        return 0.0f;
    double sum = 0.0;
    for (int i = 0; i + 1 < list->count; ++i)
        sum += (static_cast<double>(X(list, i + 1)) - X(list, i)) * (static_cast<double>(Y(list, i)) + Y(list, i + 1)) / 2.0;
    return static_cast<float>(sum);
}

float Points_area_inverse(const PointList* list, float a)
{
    if (!list)
        return -1.0f;
    // a is compared below with absolute area, yet a <= 0 and a >= 1 return 0 and 1 before the list
    // is read.
    if (a <= 0.0f)
        return 0.0f;
    if (a >= 1.0f)
        return 1.0f;
    if (!has_points(list))
        return 0.0f;
    const int n = list->count;
    const float last_x = X(list, n - 1);
    double sum = 0.0;
    int chosen = -1;
    for (int i = 0; i + 1 < n; ++i) {
        const double after = sum + (static_cast<double>(X(list, i + 1)) - X(list, i)) *
                                       (static_cast<double>(Y(list, i)) + Y(list, i + 1)) / 2.0;
        if (std::fabs(after - a) < 1e-10)
            return X(list, i + 1);
        if (after > a) {
            chosen = i;
            break;
        }
        sum = after;
    }
    if (chosen < 0)
        return last_x;
    // The chosen segment's area is positive, so its width is not zero.
    const double r = a - sum;
    const double xi = X(list, chosen);
    // On the chosen segment y = c0 + c1 x. The area from xi to X is c0 (X - xi) + c1 (X² - xi²) /
    // 2; setting it to r and using p = 2 c0 / c1 gives the quadratic solved below. The root is
    // taken on the side at or above xi: + for a rising line, - for a falling one. For (0,0), (1,2)
    // and a = 0.25, c0 = 0, c1 = 2, d = 0.25 and X = 0.5.
    const double c1 = (static_cast<double>(Y(list, chosen + 1)) - Y(list, chosen)) / (X(list, chosen + 1) - xi);
    const double c0 = Y(list, chosen) - c1 * xi;
    double result;
    if (std::fabs(c1) < 1e-10) {
        result = std::fabs(c0) < 1e-10 ? xi : xi + r / c0;
    } else {
        const double p = 2.0 * c0 / c1;
        const double d = p * p / 4.0 + xi * xi + p * xi + 2.0 * r / c1;
        if (d <= 0.0)
            result = -p / 2.0;
        else
            result = c1 >= 0.0 ? std::sqrt(d) - p / 2.0 : -p / 2.0 - std::sqrt(d);
    }
    return result > last_x ? last_x : static_cast<float>(result);
}

PointList* Points_sample_by_area(const PointList* list, float a)
{
    // a is truncated to a count, but the targets divide the area by a itself. So a = 2.5 gives two
    // positions, at 0.4 and 0.8 of the area.
    const int n = to_count(a);
    if (!list || n == 0)
        return nullptr;
    PointList* out = zeroed_list(n);
    if (!out)
        return nullptr;
    const double area = Points_area(list);
    for (int i = 0; i < n; ++i)
        set3(out->points[i], Points_area_inverse(list, static_cast<float>(area * (i + 1) / a)), 0, 0);
    return out;
}

PointList* Points_sample_from_zero(const PointList* list, float a)
{
    const int n = to_count(a, INT_MAX - 2);
    if (!list || n == 0)
        return nullptr;
    // One extra point: index 0 stays the zero-filled start, and positions 1 to n carry marker 1.
    PointList* out = zeroed_list(static_cast<long long>(n) + 1);
    if (!out)
        return nullptr;
    const double area = Points_area(list);
    for (int i = 1; i <= n; ++i)
        set3(out->points[i], Points_area_inverse(list, static_cast<float>(area * i / a)), 0, 1);
    return out;
}

namespace {

// Without usable gaps: evenly below the only position, or evenly over [0, 1].
void positions_even(PointList* out, const PointList* src)
{
    const int n = out->count;
    if (n == 1) {
        set3(out->points[0], 0, 0, 0);
        return;
    }
    if (has_points(src)) {
        // The n - 1 leading positions share [0, first) evenly and the last is first itself,
        // marked. For example, n = 4 and first 0.8 give 0, 0.2, 0.4, 0.8.
        const double first = X(src, 0);
        for (int j = 0; j + 1 < n; ++j)
            set3(out->points[j], first * j / n, 0, 0);
        set3(out->points[n - 1], first, 0, 1);
        return;
    }
    for (int j = 0; j < n; ++j)
        set3(out->points[j], static_cast<double>(j) / (n - 1), 0, 0);
}

// The zero-filled result of a position operation: the source's points plus m
// more (a negative m adds none). *m and *sc get the counts used.
PointList* positions_new(const PointList* list, int* m, int* sc)
{
    if (*m < 0)
        *m = 0;
    *sc = has_points(list) ? list->count : 0;
    return zeroed_list(static_cast<long long>(*m) + *sc);
}

} // namespace

PointList* Points_refine(const PointList* list, int m)
{
    int sc;
    PointList* out = positions_new(list, &m, &sc);
    if (!out || out->count == 0)
        return out;
    const int n = out->count;
    if (!has_rise(list)) {
        positions_even(out, list);
        return out;
    }
    if (n < 2)
        return out;
    const double first = X(list, 0), last = X(list, sc - 1);
    // step starts as the even spacing of n positions over the source range. For x = 0, 1, 4 and m
    // = 2, step is 1: the gap of 1 takes nothing and the gap of 3 takes 2 and 3, giving 0, 1, 2,
    // 3, 4 in one pass.
    double step = (last - first) / (n - 1);
    int written = 0;
    // Each pass inserts into the gaps wider than step; a pass that falls
    // short tries again with a smaller step. Degenerate lists stop anyway.
    for (int pass = 0; pass < 200; ++pass) {
        written = 0;
        int inserted = 0;
        auto insert_run = [&](double base, double gap, double limit) {
            // c positions split the gap into c + 1 equal pieces no wider than step. Subtracting
            // 0.0005 keeps a gap of exactly two steps at one midpoint instead of cutting it into
            // thirds.
            const double c = std::floor((gap - 0.0005) / step);
            if (!(c >= 1.0))
                return;
            for (long long j = 1; j <= c && inserted < m && j <= static_cast<long long>(m) + 1; ++j) {
                const double x = base + j * gap / (c + 1.0);
                if (x < limit) {
                    set3(out->points[written++], x, 0, 0);
                    ++inserted;
                }
            }
        };
        if (step < first)
            insert_run(0.0, first, X(list, 1));
        for (int k = 0; k + 1 < sc; ++k) {
            set3(out->points[written++], X(list, k), 0, 1);
            const double gap = static_cast<double>(X(list, k + 1)) - X(list, k);
            if (step < gap)
                insert_run(X(list, k), gap, X(list, k + 1));
        }
        // All m insertions leave written at n - 1; otherwise the pass is redone from the start
        // with a smaller step.
        if (written >= n - 1)
            break;
        step *= 0.8333333333333334;
    }
    for (; written < n - 1; ++written)
        set3(out->points[written], last, 0, 0);
    out->points[n - 1][0] = static_cast<float>(last);
    return out;
}

PointList* Points_distribute(const PointList* list, int m)
{
    int sc;
    PointList* out = positions_new(list, &m, &sc);
    if (!out || out->count == 0)
        return out;
    const int n = out->count;
    if (sc < 2) {
        positions_even(out, list);
        return out;
    }
    const double span = static_cast<double>(X(list, sc - 1)) - X(list, 0);
    int remaining = m, written = 0;
    double carry = 0.0;
    for (int k = 0; k + 1 < sc; ++k) {
        std::memcpy(out->points[written++], list->points[k], sizeof(V3));
        out->points[written - 1][1] = 0.0f;
        const double gap = static_cast<double>(X(list, k + 1)) - X(list, k);
        const double share = (carry + gap + 5e-6) / span;
        const bool last_gap = k + 2 == sc;
        if (share <= 0.0 && !last_gap) {
            carry += gap;
            continue;
        }
        // Each gap gets the part of the remaining count its share of the span earns, rounded down.
        // A gap earning none adds its width to carry, and the last gap takes all that remain, so
        // exactly m are inserted and index n - 1 stays free. For x = 0, 0.25, 1 and m = 3, the
        // first gap earns none and the last gets 0.4375, 0.625 and 0.8125.
        const int c = last_gap || share > 1.0 ? remaining : to_count(std::floor(remaining * share), remaining);
        if (c > 0) {
            for (int j = 1; j <= c; ++j)
                set3(out->points[written++], X(list, k) + j * gap / (c + 1), 0, 0);
            carry += gap / span - static_cast<double>(c) / remaining;
            remaining -= c;
        } else {
            carry += gap;
        }
    }
    // The first position's marker is cleared and the last is set to 1, marked, whatever the
    // source's last x.
    out->points[0][2] = 0.0f;
    set3(out->points[n - 1], 1, 0, 1);
    return out;
}

PointList* Points_interleave(const PointList* list, int m)
{
    if (m < 0)
        m = 0;
    const int sc = has_points(list) ? list->count : 0;
    const long long total = static_cast<long long>(m) + sc;
    if (total > INT_MAX - 1)
        return nullptr;
    const int n = static_cast<int>(total);
    PointList* out = Points_new();
    if (!out || !Points_resample(out, n, 0)) {
        Points_free(out);
        return nullptr;
    }
    if (n == 0)
        return out;
    if (!has_rise(list)) {
        for (int j = 0; j < n; ++j)
            set3(out->points[j], n > 1 ? static_cast<double>(j) / (n - 1) : 0.0, 0, 0);
        return out;
    }
    int s = 0, d = 1;
    for (int j = 0; j < n; ++j) {
        // e walks the grid d / (m + 1). Each slot takes the next source x once the grid has
        // reached it, else the grid value. Source x 0.3 and 0.6 with m = 2 give 0.3, 1/3, 0.6,
        // 2/3.
        const double e = static_cast<double>(d) / (m + 1);
        if (s < sc && e >= X(list, s)) {
            set3(out->points[j], X(list, s), 0, 1);
            ++s;
        } else {
            set3(out->points[j], e, 0, 0);
            ++d;
        }
    }
    return out;
}

PointList* Points_merge(const PointList* a, const PointList* b)
{
    if (!a || !b)
        return nullptr;
    const int na = has_points(a) ? a->count : 0, nb = has_points(b) ? b->count : 0;
    PointList* out = zeroed_list(static_cast<long long>(na) + nb);
    if (!out)
        return nullptr;
    int ia = 0, ib = 0, taken = 0;
    while (ia < na || ib < nb) {
        // Both lists are read as sorted by x. On equal x, a's point is kept and that one b point
        // is dropped.
        if (ia >= na || (ib < nb && X(a, ia) > X(b, ib))) {
            std::memcpy(out->points[taken++], b->points[ib++], sizeof(V3));
            continue;
        }
        if (ib < nb && X(b, ib) == X(a, ia))
            ++ib;
        std::memcpy(out->points[taken++], a->points[ia++], sizeof(V3));
    }
    // count can end below the allocated size when points were dropped: a at 0, 1 and b at 1, 2
    // give three points.
    out->count = taken;
    return out;
}

double SF_spline_eval(double t, int n, const float* v)
{
    if (n < 4 || !v)
        return 0.0;
    double u = SF_clamp(0.0, 1.0, t);
    if (!(u >= 0.0))
        u = 0.0;
    // u runs over the n - 3 spans between v[1] and v[n - 2]. For n = 5 and t = 0.75, u = 1.5,
    // giving span 1 with s = 0.5, halfway from v[2] to v[3].
    u *= n - 3;
    // At t = 1 the last span is used at its end: no read past v[n - 1].
    int i = static_cast<int>(u);
    if (i > n - 4)
        i = n - 4;
    const double s = u - i;
    const double p0 = v[i], p1 = v[i + 1], p2 = v[i + 2], p3 = v[i + 3];
    // Catmull-Rom coefficients: s = 0 gives p1 and s = 1 gives p2, with tangents (p2 - p0) / 2 and
    // (p3 - p1) / 2.
    const double a3 = -p0 / 2.0 + 3.0 * p1 / 2.0 - 3.0 * p2 / 2.0 + p3 / 2.0;
    const double a2 = p0 - 5.0 * p1 / 2.0 + 2.0 * p2 - p3 / 2.0;
    const double a1 = (p2 - p0) / 2.0;
    return ((a3 * s + a2) * s + a1) * s + p1;
}

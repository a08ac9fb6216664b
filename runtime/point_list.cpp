/*
 * Manages growable arrays of three-float points and what is built from them: single lists with
 * sorted insert, removal and nearest-point search, lists of lists, and three-channel curves keyed
 * by t. Point arrays come from the Mem_* wrappers, while Curve3 records and their names use
 * std::calloc and std::free, so each must be released by its own free function. Text blocks are
 * read through the shared tokenizer and written with fprintf. A curve file holds either per-point
 * lines "t: x y z," or point-list blocks. Resampling fits cubic Hermite segments between
 * neighbouring source points and samples them at even steps of the point index.
 */
#include "runtime/point_list.h"

#include "image/regular_file.h"
#include "report/report.h"
#include "runtime/decimal.h"
#include "runtime/memory.h"
#include "runtime/text_reader.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A zero-filled array of n points; null when n is not a sane size or memory runs out.
V3* points_alloc(long long n)
{
    // A count of 0 also returns null, so here an empty request looks the same as a failed one;
    // Points_resample deals with n <= 0 before it calls this.
    if (n <= 0 || n > INT_MAX - 1)
        return nullptr;
    return static_cast<V3*>(Mem_calloc(static_cast<size_t>(n), sizeof(V3)));
}

V3* points_realloc(V3* old, long long n)
{
    // An out-of-range count returns null without touching old, which the caller still owns.
    if (n <= 0 || n > INT_MAX - 1)
        return nullptr;
    return static_cast<V3*>(Mem_realloc(old, static_cast<size_t>(n) * sizeof(V3)));
}

inline void set3(float* dst, double x, double y, double z)
{
    dst[0] = static_cast<float>(x);
    dst[1] = static_cast<float>(y);
    dst[2] = static_cast<float>(z);
}

inline bool has_points(const PointList* list) { return list && list->points && list->count > 0; }

// Tangent of src at point k for the Hermite segments of SplineResample.
void spline_tangent(float* out, const PointList* src, int k, double tension, int flat)
{
    // The in-chord runs from point k-1 to k and the out-chord from k to k+1. At either end the
    // missing chord is replaced by the other one, so an end point's tangent follows its only
    // neighbour.
    const int n = src->count;
    const float* p = src->points[k];
    double in[3], out_chord[3];
    for (int c = 0; c < 3; ++c) {
        in[c] = k > 0 ? p[c] - src->points[k - 1][c] : 0.0;
        out_chord[c] = k < n - 1 ? src->points[k + 1][c] - p[c] : 0.0;
    }
    if (k == 0)
        std::memcpy(in, out_chord, sizeof in);
    if (k == n - 1)
        std::memcpy(out_chord, in, sizeof in);
    // The tangent is the sum of the two unit chords, times a quarter of the summed chord lengths,
    // over tension. E.g. x = 0, 1, 3 at k = 1: in 1, out 2, so (1 + 1) * 3 * 0.25 / 1 = 1.5. When
    // either chord is shorter than 1e-8, both lengths become 1, so repeated points cause no
    // division by zero and the result is (in + out) * 0.5 / tension.
    double l_in = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]);
    double l_out = std::sqrt(out_chord[0] * out_chord[0] + out_chord[1] * out_chord[1] + out_chord[2] * out_chord[2]);
    if (l_in < 1e-8 || l_out < 1e-8)
        l_in = l_out = 1.0;
    for (int c = 0; c < 3; ++c) {
        double t = (in[c] / l_in + out_chord[c] / l_out) * (l_in + l_out) * 0.25 / tension;
        // With flat, a zero tangent goes on each axis where the two chords differ in sign, so the
        // curve levels off where that coordinate turns back. A zero chord counts as non-negative
        // in this test.
        if (flat && ((in[c] < 0) != (out_chord[c] < 0)))
            t = 0.0;
        out[c] = static_cast<float>(t);
    }
}

// The Hermite cubic of one axis group (p0, t0, p1, t1) at t.
inline double hermite_at(const float* g, double t)
{
    // Power form of the cubic Hermite polynomial, evaluated by Horner's rule. It gives p0 at t = 0
    // and p1 at t = 1. E.g. (0, 1, 1, 1) at t = 0.5 has c = d = 0 and yields 0.5.
    double a = g[0], b = g[1];
    double c = -3.0 * g[0] - 2.0 * g[1] + 3.0 * g[2] - g[3];
    double d = 2.0 * g[0] + g[1] - 2.0 * g[2] + g[3];
    return a + t * (b + t * (c + t * d));
}

void spline_resample(const PointList* src, PointList* dst, float tension, int flat, double factor, bool x_only)
{
    if (!dst || !dst->points || dst->count <= 0)
        return;
    const int m = dst->count;
    const int n = src ? src->count : 0;
    // With fewer than two source points there is no segment. Every output point becomes the single
    // source point (y and z zeroed for x_only), or the origin.
    if (n < 2 || !src->points) {
        for (int j = 0; j < m; ++j) {
            if (n == 1 && src->points)
                set3(dst->points[j], src->points[0][0], x_only ? 0.0 : src->points[0][1], x_only ? 0.0 : src->points[0][2]);
            else
                set3(dst->points[j], 0, 0, 0);
        }
        return;
    }
    // dp is the source-index distance between outputs, so with factor 1 the first lands on point 0
    // and the last on point n-1. E.g. n = 3, m = 5: dp = 0.5. Segment 0 emits t = 0 and 0.5,
    // segment 1 emits t = 0 and 0.5, and the tail loop emits t = 1, which is source point 2. With
    // m = 1, dp is 0 and the only output is point 0.
    const double dp = (m > 1 ? static_cast<double>(n - 1) / (m - 1) : 0.0) * factor;
    float seg[12];
    double pos = 0.0, t = 0.0;
    int j = 0;
    auto emit = [&](double at) {
        float* q = dst->points[j++];
        set3(q, hermite_at(seg, at), x_only ? 0.0 : hermite_at(seg + 4, at), x_only ? 0.0 : hermite_at(seg + 8, at));
    };
    for (int i = 0; i <= n - 2; ++i) {
        SplineSegmentSetup(seg, src, i, tension, flat);
        // A segment is sampled only while pos lies inside it, within 1e-8. t is the offset within
        // the segment and pos moves with it, so a segment that pos has already passed emits
        // nothing.
        if (pos + 1e-8 >= i && i + 1 > pos - 1e-8) {
            t = pos - i;
            while (t < 1.0 && j < m) {
                emit(t);
                t += dp;
                pos += dp;
            }
        } else if (pos + 1e-8 < i && i + 1 > pos - 1e-8) {
            pos += dp;
        }
    }
    // What is left (rounding at the end) comes from the last segment.
    for (; j < m; t += dp)
        emit(t);
}

} // namespace

// A zeroed record: no array, and both counts are 0.
PointList* Points_new() { return static_cast<PointList*>(Mem_calloc(1, sizeof(PointList))); }

void Points_free(PointList* list)
{
    if (!list)
        return;
    Mem_free(list->points);
    Mem_free(list);
}

PointList* Points_copy(const PointList* list)
{
    if (!list)
        return nullptr;
    PointList* copy = Points_new();
    if (!copy)
        return nullptr;
    // An empty source gives an empty copy with a null array. Otherwise allocated equals count in
    // the copy, whatever spare capacity the source had.
    if (has_points(list)) {
        copy->points = points_alloc(list->count);
        if (!copy->points) {
            Mem_free(copy);
            return nullptr;
        }
        std::memcpy(copy->points, list->points, sizeof(V3) * static_cast<size_t>(list->count));
        copy->allocated = copy->count = list->count;
    }
    return copy;
}

int Points_install_with_rest(PointList* list, PointList** points, PointList** rest)
{
    if (!list)
        return 0;
    PointList* copy = Points_copy(list);
    if (!copy) {
        Points_free(list);
        return 0;
    }
    Points_free(*points);
    Points_free(*rest);
    *points = list;
    *rest = copy;
    return 1;
}

int Points_resample(PointList* list, int n, int closed)
{
    if (!list)
        return 0;
    // A count of 0 or less empties the list and still reports success.
    if (n <= 0) {
        Mem_free(list->points);
        list->points = nullptr;
        list->allocated = list->count = 0;
        return 1;
    }
    // Only a value of exactly 1 selects the closed form; any other value resamples an open path.
    const bool is_closed = closed == 1;
    V3* fresh = points_alloc(static_cast<long long>(n) + (is_closed ? 1 : 0));
    if (!fresh)
        return 0;
    if (!is_closed) {
        // With points, the n new points follow a spline through the old ones at tension 1, not
        // flat. E.g. old (0,0,0), (1,0,0) with n = 3 give x = 0, 0.5, 1. Without points, n > 1
        // lays a line from x = -0.9 to 0.9, and n = 1 leaves one zeroed point.
        if (has_points(list)) {
            PointList dst = {n, n, fresh};
            SplineResample(list, &dst, 1.0f, 0);
        } else if (n > 1) {
            for (int i = 0; i < n; ++i)
                set3(fresh[i], -0.9 + 1.8 * i / (n - 1), 0, 0);
        }
    } else if (has_points(list)) {
        // Around the loop: the first point once more at the end.
        PointList loop = {list->count + 1, list->count + 1, points_alloc(static_cast<long long>(list->count) + 1)};
        if (!loop.points) {
            Mem_free(fresh);
            return 0;
        }
        std::memcpy(loop.points, list->points, sizeof(V3) * static_cast<size_t>(list->count));
        std::memcpy(loop.points[list->count], list->points[0], sizeof(V3));
        // n + 1 samples over the loop put sample n on the repeated first point. Setting count to n
        // below drops that sample from use.
        PointList dst = {n + 1, n + 1, fresh};
        SplineResample(&loop, &dst, 1.0f, 0);
        Mem_free(loop.points);
    } else if (n > 1) {
        // A closed list without points becomes n points on the unit circle, starting at (0, 1) and
        // running clockwise seen from +z. E.g. n = 4 gives about (0,1), (1,0), (0,-1), (-1,0).
        const double pi = static_cast<double>(3.14159265358979f);
        for (int i = 0; i < n; ++i) {
            double a = i * 2.0 * pi / n;
            set3(fresh[i], std::sin(a), std::cos(a), 0);
        }
    }
    Mem_free(list->points);
    list->points = fresh;
    list->allocated = list->count = n;
    return 1;
}

int Points_insert_sorted(PointList* list, const float* p)
{
    if (!list)
        return -1;
    if (!list->points) {
        list->points = points_alloc(1);
        if (!list->points)
            return -1;
        std::memcpy(list->points[0], p, sizeof(V3));
        list->allocated = list->count = 1;
        return -1;
    }
    // The array grows by one slot before the search, even when p ends up replacing an existing
    // point.
    V3* grown = points_realloc(list->points, static_cast<long long>(list->count) + 1);
    if (!grown)
        return -1;
    list->points = grown;
    int j = 0;
    // Linear scan to the first point whose x is not below p's x, which keeps the list sorted. E.g.
    // x values 0, 2, 4 with p.x = 3 give j = 2: the point at 4 moves to index 3, and 2 is
    // returned.
    while (j < list->count && list->points[j][0] < p[0])
        ++j;
    // An equal x overwrites the whole point and returns -1. The first point of an array-less list
    // also returns -1, so -1 alone does not mean failure.
    if (j < list->count && list->points[j][0] == p[0]) {
        std::memcpy(list->points[j], p, sizeof(V3));
        return -1;
    }
    std::memmove(list->points[j + 1], list->points[j], sizeof(V3) * static_cast<size_t>(list->count - j));
    std::memcpy(list->points[j], p, sizeof(V3));
    list->allocated = list->count + 1;
    ++list->count;
    return j;
}

int Points_remove_at(PointList* list, int i)
{
    if (!list || !list->points || i < 0 || i >= list->count)
        return 0;
    // Later points move down one slot. The array keeps its size and allocated is unchanged.
    std::memmove(list->points[i], list->points[i + 1], sizeof(V3) * static_cast<size_t>(list->count - i - 1));
    --list->count;
    return 1;
}

int Points_remove_x(PointList* list, const float* p)
{
    if (!has_points(list))
        return 0;
    // Only an exact match of x counts, and only the first such point is removed.
    for (int i = 0; i < list->count; ++i)
        if (list->points[i][0] == p[0])
            return Points_remove_at(list, i);
    return 0;
}

int Points_remove_nearest(PointList* list, const float* p, float radius)
{
    if (!list || !list->points)
        return -1;
    // Distance uses x and y only. Because best starts at 1000, a point 1000 or more away is never
    // chosen, whatever the radius. On a tie the lower index wins. The removed index, or -1, is
    // returned.
    double best = 1000.0;
    int found = -1;
    for (int i = 0; i < list->count; ++i) {
        double dx = list->points[i][0] - p[0], dy = list->points[i][1] - p[1];
        double d = std::sqrt(dx * dx + dy * dy);
        if (d <= radius && d < best) {
            best = d;
            found = i;
        }
    }
    if (found >= 0)
        Points_remove_at(list, found);
    return found;
}

int Points_append(PointList* list, const float* p)
{
    if (!list)
        return 0;
    // A full or array-less list grows by ten slots, and the slots from count onward are zeroed.
    // E.g. a full list of 10 grows to 20.
    if (!list->points || list->count >= list->allocated) {
        long long slots = list->points ? static_cast<long long>(list->allocated) + 10 : 10;
        V3* grown = points_realloc(list->points, slots);
        if (!grown)
            return 0;
        std::memset(grown[list->count], 0, sizeof(V3) * static_cast<size_t>(slots - list->count));
        list->points = grown;
        list->allocated = static_cast<int>(slots);
    }
    std::memcpy(list->points[list->count++], p, sizeof(V3));
    return 1;
}

int Points_find_near(const PointList* list, const float* p, double dist)
{
    if (!has_points(list))
        return -1;
    // Searching from the end returns the most recently appended point that is strictly closer than
    // dist.
    for (int i = list->count - 1; i >= 0; --i)
        if (V3_distance(list->points[i], p) < dist)
            return i;
    return -1;
}

int Points_add_unique(PointList* list, const float* p, double dist)
{
    // A point closer than dist to any point already held is refused with 0. A list filled only
    // through this call therefore never holds two points that close.
    if (!list || Points_find_near(list, p, dist) >= 0)
        return 0;
    return Points_append(list, p);
}

PointLists* PointLists_new() { return static_cast<PointLists*>(Mem_calloc(1, sizeof(PointLists))); }

void PointLists_free(PointLists* lists)
{
    if (!lists)
        return;
    for (int i = 0; i < lists->count; ++i)
        Points_free(lists->lists[i]);
    Mem_free(lists->lists);
    Mem_free(lists);
}

PointLists* PointLists_copy(const PointLists* lists)
{
    if (!lists)
        return nullptr;
    PointLists* copy = PointLists_new();
    if (!copy)
        return nullptr;
    if (lists->count > 0) {
        copy->lists = static_cast<PointList**>(Mem_calloc(static_cast<size_t>(lists->count), sizeof(PointList*)));
        if (!copy->lists) {
            Mem_free(copy);
            return nullptr;
        }
        copy->allocated = lists->count;
        // count rises before the null check, so PointLists_free on failure releases every list
        // copied so far. The null slot is ignored by Points_free.
        for (int i = 0; i < lists->count; ++i) {
            copy->lists[i] = Points_copy(lists->lists[i]);
            copy->count = i + 1;
            if (!copy->lists[i]) {
                PointLists_free(copy);
                return nullptr;
            }
        }
    }
    return copy;
}

int PointLists_append(PointLists* lists, PointList* list)
{
    // The array grows by exactly one slot per call. On failure the caller keeps ownership of list,
    // and PointLists_read frees it.
    if (!lists || !list || lists->allocated >= INT_MAX - 1)
        return 0;
    auto* grown = static_cast<PointList**>(
        Mem_realloc(lists->lists, (static_cast<size_t>(lists->allocated) + 1) * sizeof(PointList*)));
    if (!grown)
        return 0;
    lists->lists = grown;
    lists->lists[lists->count++] = list;
    ++lists->allocated;
    return 1;
}

Curve3* Curve3_new()
{
    // The record and its name use std::calloc and std::free, unlike the point arrays, which come
    // from Mem_*.
    auto* curve = static_cast<Curve3*>(std::calloc(1, sizeof(Curve3)));
    if (!curve)
        return nullptr;
    curve->x = Points_new();
    curve->y = Points_new();
    curve->z = Points_new();
    curve->cached_key = -1.0f;
    // After a partial failure, Curve3_free releases whichever channels were made, since
    // Points_free accepts null.
    if (!curve->x || !curve->y || !curve->z) {
        Curve3_free(curve);
        return nullptr;
    }
    return curve;
}

void Curve3_free(Curve3* curve)
{
    if (!curve)
        return;
    Points_free(curve->x);
    Points_free(curve->y);
    Points_free(curve->z);
    std::free(curve->name);
    std::free(curve);
}

Curve3* Curve3_copy(const Curve3* curve)
{
    if (!curve)
        return nullptr;
    Curve3* copy = Curve3_new();
    if (!copy)
        return nullptr;
    // Only the three channels are copied. The copy has no name, a fresh cache, and single left at
    // zero.
    PointList* const from[3] = {curve->x, curve->y, curve->z};
    PointList* const to[3] = {copy->x, copy->y, copy->z};
    for (int c = 0; c < 3; ++c) {
        if (!has_points(from[c]))
            continue;
        // Points_resample only sizes the empty channel to the source count; the memcpy then
        // overwrites its placeholder line.
        if (!Points_resample(to[c], from[c]->count, 0)) {
            Curve3_free(copy);
            return nullptr;
        }
        std::memcpy(to[c]->points, from[c]->points, sizeof(V3) * static_cast<size_t>(from[c]->count));
    }
    return copy;
}

void Curve3_point_add(Curve3* curve, float t, const float* p)
{
    if (!curve)
        return;
    // Each channel receives (t, component, 0). Points_insert_sorted keeps it sorted by t and
    // replaces any point with the same t, so the three channels stay index-aligned.
    const float px[3] = {t, p[0], 0}, py[3] = {t, p[1], 0}, pz[3] = {t, p[2], 0};
    Points_insert_sorted(curve->x, px);
    Points_insert_sorted(curve->y, py);
    Points_insert_sorted(curve->z, pz);
}

PointList* Points_read(bool full)
{
    if (Text_char_peek() != '{') {
        Report_out("Line %d: missing '{' !!!\n", Text_line_number());
        return nullptr;
    }
    Text_char_get();
    if (std::strcmp(Text_word_peek(), "Size") != 0) {
        Report_err("Line %d: missing Size\n", Text_line_number());
        return nullptr;
    }
    const int size_line = Text_line_number();
    Text_word_get();
    const int n = Text_int_get();
    if (n < 0 || n > POINTS_READ_MAX) {
        Report_err("Line %d: bad Size %d !!!\n", size_line, n);
        return nullptr;
    }
    PointList* list = Points_new();
    // On an empty list, Points_resample lays the n slots on a line from x = -0.9 to 0.9. Each read
    // below gets the slot's current value, so a point the block leaves out keeps that placeholder.
    // Size 0 gives an empty list.
    if (!list || !Points_resample(list, n, 0)) {
        Points_free(list);
        return nullptr;
    }
    int given = 0;
    // Reading stops at end of input, after n points, or at '}', so a block may give fewer points
    // than its Size.
    for (; !Text_eof() && given < n && Text_char_peek() != '}'; ++given) {
        float* p = list->points[given];
        for (int k = 0; k < 3; ++k)
            p[k] = Text_float_finite_item_get(p[k]);
    }
    // A Size its points do not fill would give a model points nobody wrote:
    // the input is refused, and read on as before for what else it says.
    if (full && given < n && Text_char_peek() == '}') {
        Report_err("Line %d: Size %d, but %d points !!!\n", size_line, n, given);
        Text_refuse();
    }
    // Anything other than '}' here, such as points beyond Size, fails the block and frees the
    // list.
    if (Text_char_peek() == '}') {
        Text_char_get();
        return list;
    }
    Report_out("%s\n", Text_position());
    Report_out("Line %d: missing '}' !!!\n", Text_line_number());
    Points_free(list);
    return nullptr;
}

int Points_write(const PointList* list, const char* name, FILE* file)
{
    // A null or empty list is written as Size 0. The result is always 1, and the stream is not
    // checked.
    const int n = has_points(list) ? list->count : 0;
    std::fprintf(file, "%s {\n", name);
    std::fprintf(file, "Size  %d\n", n);
    for (int i = 0; i < n; ++i)
        decimal_floats_write(file, "", list->points[i], 3);
    std::fprintf(file, "}\n");
    return 1;
}

PointLists* PointLists_read(bool full)
{
    if (Text_char_peek() != '{') {
        Report_out("Line %d: missing '{' !!!\n", Text_line_number());
        return nullptr;
    }
    Text_char_get();
    PointLists* lists = PointLists_new();
    if (!lists)
        return nullptr;
    // Each "List" word starts one point-list block. The first failure discards every list read so
    // far.
    while (!Text_eof() && std::strcmp(Text_word_peek(), "List") == 0) {
        Text_word_get();
        PointList* list = Points_read(full);
        if (!list || !PointLists_append(lists, list)) {
            Points_free(list);
            PointLists_free(lists);
            return nullptr;
        }
    }
    if (Text_char_peek() == '}') {
        Text_char_get();
        return lists;
    }
    Report_out("%s\n", Text_position());
    Report_out("Line %d: missing '}' !!!\n", Text_line_number());
    PointLists_free(lists);
    return nullptr;
}

int PointLists_write(const PointLists* lists, const char* name, FILE* file)
{
    std::fprintf(file, "%s {\n", name);
    for (int i = 0; lists && i < lists->count; ++i)
        Points_write(lists->lists[i], "List", file);
    std::fprintf(file, "}\n");
    return 1;
}

int Curve3_points_read(Curve3* curve)
{
    // Reads lines of the form "t: x y z,"; the ':' or ',' after t and the trailing ',' are
    // optional. Reading ends at the first character that cannot start a number. The result is
    // always 1; Curve3_load asks Text_failed instead.
    while (!Text_eof() && Text_is_number_char(Text_char_peek())) {
        float t = Text_float_finite_get(0.0f);
        char c = Text_char_peek();
        if (c == ':' || c == ',')
            Text_char_get();
        float p[3];
        p[0] = Text_float_finite_get(0.0f);
        p[1] = Text_float_finite_get(0.0f);
        p[2] = Text_float_finite_get(0.0f);
        if (Text_char_peek() == ',')
            Text_char_get();
        Curve3_point_add(curve, t, p);
    }
    return 1;
}

int Curve3_points_write(const Curve3* curve, FILE* file)
{
    std::fprintf(file, "\n\n");
    const PointList* x = curve ? curve->x : nullptr;
    // Writes one line per point of the x channel, taking y and z at the same index rather than
    // matching them by t.
    for (int j = 0; has_points(x) && j < x->count; ++j) {
        // Channels of unequal length (read from separate blocks) give 0 where they end.
        auto value = [j](const PointList* l) { return has_points(l) && j < l->count ? l->points[j][1] : 0.0f; };
        std::fprintf(file, "%s: %s %s %s,\n", decimal_float_text(x->points[j][0]).text,
                     decimal_float_text(x->points[j][1]).text, decimal_float_text(value(curve->y)).text,
                     decimal_float_text(value(curve->z)).text);
    }
    std::fprintf(file, "\n\n");
    return 1;
}

int Curve3_load(Curve3* curve)
{
    if (!curve)
        return 0;
    const char* name = curve->name ? curve->name : "";
    TextReaderScope scope; // a curve file may be read in the middle of another read
    if (!scope.ok())
        return 0;
    if (!Text_open(name)) {
        Report_err("can't open %s: %s !!!\n", name, File_error_text(errno));
        return 0;
    }
    if (std::strcmp(Text_word_peek(), "Points") != 0) {
        // Read into a scratch curve first so that a failed read changes nothing.
        Curve3* read = Curve3_new();
        if (!read)
            return 0;
        Curve3_points_read(read);
        const int ok = Text_failed() ? 0 : 1;
        Text_close();
        // Curve3_point_add put the same t into all three scratch channels, so index j names the
        // same key in each. Adding to curve replaces its points with equal t and leaves the others
        // in place.
        for (int j = 0; ok && j < read->x->count; ++j) {
            const float p[3] = {read->x->points[j][1], read->y->points[j][1], read->z->points[j][1]};
            Curve3_point_add(curve, read->x->points[j][0], p);
        }
        Curve3_free(read);
        return ok;
    }
    Text_word_get();
    const int ok = Curve3_point_blocks_read(curve);
    Text_close();
    return ok;
}

int Curve3_point_blocks_read(Curve3* curve)
{
    // Blocks are read without full, so short blocks keep their placeholder points.
    PointList* x = Points_read();
    PointList* y = nullptr;
    PointList* z = nullptr;
    if (x) {
        if (std::strcmp(Text_word_peek(), "Points") == 0) {
            Text_word_get();
            y = Points_read();
            Text_word_get();
            z = Points_read();
        } else {
            // A single block serves all three channels, each as its own copy.
            y = Points_copy(x);
            z = Points_copy(x);
        }
    }
    if (!x || !y || !z) {
        Points_free(x);
        Points_free(y);
        Points_free(z);
        return 0;
    }
    // The old channels are released only once all three new ones exist.
    Points_free(curve->x);
    Points_free(curve->y);
    Points_free(curve->z);
    curve->x = x;
    curve->y = y;
    curve->z = z;
    return 1;
}

int Curve3_save(const Curve3* curve)
{
    if (!curve)
        return 0;
    const char* name = curve->name ? curve->name : "";
    FILE* file = std::fopen(name, "w");
    if (!file) {
        Report_err("can't open %s: %s !!!\n", name, File_error_text(errno));
        return 0;
    }
    Curve3_points_write(curve, file);
    // Success needs an error-free stream and a successful close; after a failed write the file is
    // still closed.
    const bool written = !std::ferror(file);
    return std::fclose(file) == 0 && written ? 1 : 0;
}

void SplineSegmentSetup(float* seg, const PointList* src, int i, float tension, int flat)
{
    float t0[3], t1[3];
    spline_tangent(t0, src, i, tension, flat);
    spline_tangent(t1, src, i + 1, tension, flat);
    // The stride of 4 per axis matches hermite_at(seg + 4 * c, t). i + 1 must be a valid index
    // into src.
    for (int c = 0; c < 3; ++c) {
        seg[4 * c + 0] = src->points[i][c];
        seg[4 * c + 1] = t0[c];
        seg[4 * c + 2] = src->points[i + 1][c];
        seg[4 * c + 3] = t1[c];
    }
}

void SplineResample(const PointList* src, PointList* dst, float tension, int flat)
{
    spline_resample(src, dst, tension, flat, 1.0, false);
}

void SplineResampleX(const PointList* src, PointList* dst, float tension, int flat, float factor)
{
    spline_resample(src, dst, tension, flat, factor, true);
}

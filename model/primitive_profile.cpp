// The primitive's profile points and the per-point buffers made from them.
#include "model/primitive.h"

#include "model/key_sampling.h"
#include "runtime/memory.h"
#include "runtime/point_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Written after the last point size as the end mark. Every buffer holds one entry more than the
// profile has points, so there is room for it.
constexpr float kEndOfSizes = 1e10f;

// Makes the list when it is absent. False only when that fails.
bool ensure(PointList*& list)
{
    if (!list)
        list = Points_new();
    return list != nullptr;
}

bool is_tube(const SD_Primitive* p)
{
    return std::strcmp(p->kind_name, "Tube") == 0;
}

void set_point(PointList* list, int i, double x, double y, double z)
{
    list->points[i][0] = static_cast<float>(x);
    list->points[i][1] = static_cast<float>(y);
    list->points[i][2] = static_cast<float>(z);
}

// Tube points lie on a circle of radius 0.5 about the axis, with a = 2πi/n: n = 4 gives (0, 0.5),
// (0.5, 0), (0, -0.5), (-0.5, 0). Other kinds spread evenly along x from -0.45 to 0.45: n = 3
// gives -0.45, 0, 0.45. One point is handled first because n - 1 would be zero.
void fill_default(PointList* list, int n, bool tube)
{
    const double pi = 3.14159265358979;
    if (n == 1) {
        // A tube of one point still needs a non-zero size.
        const double v = tube ? 0.001 : 0;
        set_point(list, 0, v, v, v);
        return;
    }
    for (int i = 0; i < n; ++i) {
        if (tube) {
            double a = 2 * pi * i / n;
            set_point(list, i, 0.5 * std::sin(a), 0.5 * std::cos(a), 0);
        } else {
            set_point(list, i, -0.45 + 0.9 * i / (n - 1), 0, 0);
        }
    }
}

float* zeroed(int entries)
{
    return static_cast<float*>(Mem_calloc(static_cast<size_t>(entries), sizeof(float)));
}

int profile_count(const SD_Primitive* p)
{
    return p->profile ? p->profile->count : 0;
}

void free_buffers(SD_Primitive* p)
{
    Mem_free(p->point_sizes);
    Mem_free(p->point_second);
    p->point_sizes = nullptr;
    p->point_second = nullptr;
    p->point_buffer_count = 0;
}

} // namespace

// Both lists are resampled to the point count and then overwritten with the default shape. A count
// of 0 or less leaves them as resampled. The buffers are rebuilt to match.
int SD_primitive_default_points(SD_Primitive* p)
{
    if (!p || !ensure(p->profile) || !ensure(p->profile_rest))
        return 0;
    const int n = p->points[0].value;
    if (!Points_resample(p->profile, n, 0) || !Points_resample(p->profile_rest, n, 0))
        return 0;
    if (n > 0) {
        fill_default(p->profile, n, is_tube(p));
        fill_default(p->profile_rest, n, is_tube(p));
    }
    return SD_primitive_alloc_point_buffers(p);
}

int SD_primitive_prepare_points(SD_Primitive* p)
{
    if (!p || !ensure(p->profile) || !ensure(p->profile_rest))
        return 0;
    const int n = p->points[0].value;
    // A requested count under 5, or a profile of under 4 points, falls back to the default shape.
    // Otherwise the present shape is resampled, as a closed curve for a Tube.
    if (n < 5 || p->profile->count < 4)
        return SD_primitive_default_points(p);
    const int closed = is_tube(p) ? 1 : 0;
    if (!Points_resample(p->profile, n, closed) || !Points_resample(p->profile_rest, n, closed))
        return 0;
    return SD_primitive_alloc_point_buffers(p);
}

int SD_primitive_point_sizes(SD_Primitive* p)
{
    if (!p || !p->point_sizes || p->point_buffer_count < 1)
        return 0;
    // Capping at the buffer size minus one keeps the end mark inside the buffer when the profile
    // has grown since the buffers were made. Kinds other than Area and Tube write only the end
    // mark, at index 0.
    const int n = std::min(profile_count(p), p->point_buffer_count - 1);
    int i = 0;
    if (p->kind_index == SD_PRIMITIVE_AREA) {
        for (; i < n; ++i)
            p->point_sizes[i] = p->profile->points[i][1];
    } else if (p->kind_index == SD_PRIMITIVE_TUBE) {
        for (; i < n; ++i) {
            double x = p->profile->points[i][0], y = p->profile->points[i][1];
            // A point at (0.3, 0.4) lies 0.5 from the axis and gets size 1.0.
            p->point_sizes[i] = static_cast<float>(2 * std::sqrt(x * x + y * y));
        }
    }
    p->point_sizes[i] = kEndOfSizes;
    return 1;
}

int SD_primitive_alloc_point_buffers(SD_Primitive* p)
{
    if (!p)
        return 0;
    // Both new buffers are made before the old ones go, so a failed allocation leaves the record
    // as it was. Without a profile the buffer holds the end mark alone.
    const int entries = profile_count(p) + 1;
    float* sizes = zeroed(entries);
    float* second = zeroed(entries);
    if (!sizes || !second) {
        Mem_free(sizes);
        Mem_free(second);
        return 0;
    }
    free_buffers(p);
    p->point_sizes = sizes;
    p->point_second = second;
    p->point_buffer_count = entries;
    return SD_primitive_point_sizes(p);
}

int SD_primitive_copy_points(SD_Primitive* p, const SD_Primitive* other)
{
    if (!p || !other)
        return 0;
    if (!other->profile || p == other)
        return 1;
    const int entries = other->profile->count + 1;
    // A profile set to a sample of another length keeps its old buffers
    // (only ApplyProfil rebuilds them): copy no more than they hold.
    const int have = std::min(entries, other->point_buffer_count);
    // Everything is allocated before any part of p is released, so on failure p keeps its own
    // profile and buffers.
    PointList* profile = Points_copy(other->profile);
    PointList* rest = other->profile_rest ? Points_copy(other->profile_rest) : nullptr;
    float* sizes = zeroed(entries);
    float* second = zeroed(entries);
    if (!profile || (other->profile_rest && !rest) || !sizes || !second) {
        Points_free(profile);
        Points_free(rest);
        Mem_free(sizes);
        Mem_free(second);
        return 0;
    }
    // Example: an other with 6 points but 5 buffer entries copies 5 entries into 7, and the sizes
    // are then computed again.
    if (have > 0 && other->point_sizes)
        std::memcpy(sizes, other->point_sizes, sizeof(float) * static_cast<size_t>(have));
    if (have > 0 && other->point_second)
        std::memcpy(second, other->point_second, sizeof(float) * static_cast<size_t>(have));
    Points_free(p->profile);
    Points_free(p->profile_rest);
    free_buffers(p);
    p->profile = profile;
    p->profile_rest = rest;
    p->point_sizes = sizes;
    p->point_second = second;
    p->point_buffer_count = entries;
    // Buffers that no longer matched their profile are made to match it.
    return have == entries ? 1 : SD_primitive_point_sizes(p);
}

int SD_primitive_take_points(SD_Primitive* p, const SD_Primitive* other)
{
    if (!p || !other)
        return 0;
    if (p == other)
        return 1;
    // p's parts are released before the copy, so a failed copy leaves p with no profile. Its
    // profile samples are dropped, and other's samples are not copied.
    Points_free(p->profile);
    Points_free(p->profile_rest);
    p->profile = nullptr;
    p->profile_rest = nullptr;
    free_buffers(p);
    SD_pointlists_free(p->profile_samples, p->profile_sample_count);
    p->profile_samples = nullptr;
    p->profile_sample_count = 0;
    return SD_primitive_copy_points(p, other);
}

/*
 * Builds and edits rings of points: it allocates their point arrays, lays them out as circles or
 * centred lines, gives each point its parameter t, and moves them by scale, translation, rotation
 * or matrix. Ring-level functions work on a bare TubeRing or TubeRingArray. Object-level ones
 * reach the ring of a Points or PointArray object by reading the cro_object record as PointsObject
 * or PointArrayObject. TubeInitRing and TubeInitLine run in a fixed order: reset, set kind flags,
 * allocate, assign t, then place. Every allocation failure goes to TubeAllocFailed, which does not
 * return.
 */
#include "runtime/tube.h"

#include "report/report.h"
#include "runtime/matrix.h"
#include "runtime/memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The same float 2pi feeds both the table and the direct computation in TubeInitRing, so rings of
// 999 points and rings of 1000 get their angle step the same way.
constexpr float kTwoPi = 6.2831855f;
// End marker of the float lists, and of V3 lists by their x component.
constexpr float kListEnd = 1e10f;

// Indexed by point count n. Entry 0 stays zero from value-initialisation.
struct CircleTable {
    float sin[TUBE_CIRCLE_TABLE_MAX + 1];
    float cos[TUBE_CIRCLE_TABLE_MAX + 1];
};

const CircleTable& circle_table()
{
    // A function-local static, so it is filled once, on the first call.
    static const CircleTable table = [] {
        CircleTable t{};
        for (int n = 1; n <= TUBE_CIRCLE_TABLE_MAX; ++n) {
            t.sin[n] = static_cast<float>(std::sin(static_cast<double>(kTwoPi) / n));
            t.cos[n] = static_cast<float>(std::cos(static_cast<double>(kTwoPi) / n));
        }
        return t;
    }();
    return table;
}

// Callers check n before calling. A non-positive n here would yield nullptr and be reported as a
// failure of n * size bytes.
void* tube_calloc(long long n, size_t size)
{
    void* p = n > 0 ? Mem_graph_calloc(static_cast<size_t>(n), size) : nullptr;
    if (!p)
        TubeAllocFailed(n * static_cast<long long>(size));
    return p;
}

// A ring built again starts empty and unflagged.
void ring_reset(TubeRing* ring)
{
    TubeRingFree(ring);
    // Clearing the flags keeps a line built over an old circle from keeping TUBE_RING_CLOSED.
    ring->kind_flags = 0;
}

// For example, 40000 requested points become 32767.
int clamp_points(int n)
{
    return std::min(n, TUBE_RING_MAX);
}

// Transforms in place, since input and output are the same position. Ring-level rotate and
// transform pass project = true; the object-level Points versions pass false.
void ring_transform(TubeRing* ring, const float* m, bool project)
{
    for (int i = 0; i < ring->count; ++i) {
        float* p = ring->points[i].position;
        if (project)
            M4_transform_point_project(p, m, p);
        else
            M4_transform_point(p, m, p);
    }
}

void rotation_xyz(float* m, double ax, double ay, double az)
{
    M4_rotate_xyz_post(m, M4_identity, ax, ay, az);
}

// Calls fn(v) for point after point, v the next list value, the list
// taken from its start again after its end (the value 1e10).
template <typename Fn>
void each_with_value(TubeRing* ring, const float* list, Fn fn)
{
    // An empty ring, a null list or a list that begins with the end marker changes nothing.
    if (!ring->count || !list || list[0] == kListEnd)
        return;
    const float* v = list;
    for (int i = 0; i < ring->count; ++i) {
        // For example, the list {2, 3, 1e10} over five points gives the values 2, 3, 2, 3, 2.
        if (*v == kListEnd)
            v = list;
        fn(ring->points[i], *v++);
    }
}

bool ring_has_triangles(const TubeRing* ring)
{
    for (int i = 0; i < ring->count; ++i) {
        if (ring->points[i].triangle_count)
            return true;
    }
    return false;
}

// Weight 1 for every ring; a ring of one point has t = 0.5 and says so.
bool params_single(TubeRing* ring)
{
    // The weight is set to 1 each time parameters are assigned, whatever the point count.
    ring->weight = 1.0f;
    if (ring->count != 1)
        return false;
    ring->points[0].t = 0.5f;
    ring->points[0].ring_flags |= TUBE_POINT_SINGLE;
    return true;
}

// Valid only for objects whose record begins with the PointsObject layout.
PointsObject* points(cro_object* obj)
{
    return reinterpret_cast<PointsObject*>(obj);
}

template <typename Fn>
void each_ring(cro_object* obj, Fn fn)
{
    TubeRingArray* array = PointArrayRings(obj);
    for (int i = 0; i < array->count; ++i)
        fn(&array->rings[i]);
}

} // namespace

float Tube_circle_sin(int n)
{
    // n must lie in 1..999. n = 0 reads the zero entry.
    return circle_table().sin[n];
}

float Tube_circle_cos(int n)
{
    return circle_table().cos[n];
}

// --------------------------------------------------------------- ring level

void TubeRingAlloc(TubeRing* ring, int n)
{
    // A non-positive n leaves the ring as it was.
    if (n <= 0)
        return;
    TubeRingFree(ring); // built again: no leak of the first points
    n = clamp_points(n);
    ring->points = static_cast<TubePoint*>(tube_calloc(n, sizeof(TubePoint)));
    // After clamping, count equals capacity, and calloc leaves every point zeroed.
    ring->capacity = ring->count = n;
}

void TubeRingGrow(TubeRing* ring)
{
    // Grows by 10 points at a time, capped at TUBE_RING_MAX. For example, capacity 0 becomes 10,
    // then 20.
    const int capacity = std::min(ring->capacity + 10, TUBE_RING_MAX);
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(TubePoint);
    auto* grown = static_cast<TubePoint*>(Mem_graph_realloc(ring->points, bytes));
    if (!grown)
        TubeAllocFailed(static_cast<long long>(bytes));
    // Zeroes the new tail so that grown points start as cleared as calloc'd ones.
    std::memset(grown + ring->capacity, 0, static_cast<size_t>(capacity - ring->capacity) * sizeof(TubePoint));
    ring->points = grown;
    ring->capacity = capacity;
}

void TubeRingAppend(TubeRing* ring, const float* position)
{
    // Points past TUBE_RING_MAX are dropped without notice.
    if (ring->count >= TUBE_RING_MAX)
        return;
    if (ring->count >= ring->capacity)
        TubeRingGrow(ring);
    TubePoint* p = &ring->points[ring->count];
    // Clear and Set together leave no triangles, no flags and a zero normal. t and world keep
    // whatever the slot held.
    TubePointClear(p);
    TubePointSet(p, position);
    ring->count += 1;
}

void TubePointClear(TubePoint* point)
{
    point->shade_flags = point->ring_flags = 0;
    point->triangle_capacity = point->triangle_count = 0;
    point->triangles = nullptr;
    // Setting export_pass to 0 makes the point's export indices stale.
    point->export_pass = 0;
}

void TubePointSet(TubePoint* point, const float* position)
{
    V3_copy(point->position, position);
    point->normal[0] = point->normal[1] = point->normal[2] = 0.0f;
}

// With n = 1 the ring skips TubeRingAlloc. The append grows capacity to 10 with count 1, and the
// parameter step then sets t = 0.5 and TUBE_POINT_SINGLE.
TubeRing* TubeInitRing(TubeRing* ring, double radius, int n)
{
    if (n <= 0)
        return nullptr;
    ring_reset(ring);
    ring->kind_flags |= TUBE_RING_CLOSED | TUBE_RING_BUILT;
    if (n == 1) {
        const float origin[3] = {0, 0, 0};
        TubeRingAppend(ring, origin);
        TubeRingParamsClosed(ring);
        return ring;
    }
    TubeRingAlloc(ring, n);
    // Re-read because TubeRingAlloc may have clamped n.
    n = ring->count;
    TubeRingParamsClosed(ring);
    float s, c;
    if (n <= TUBE_CIRCLE_TABLE_MAX) {
        s = Tube_circle_sin(n);
        c = Tube_circle_cos(n);
    } else {
        s = static_cast<float>(std::sin(static_cast<double>(kTwoPi) / n));
        c = static_cast<float>(std::cos(static_cast<double>(kTwoPi) / n));
    }
    // Starts at (0, radius) and turns each point by -2pi/n from the last. For n = 4 and radius 1
    // this gives (0,1), (1,0), (0,-1), (-1,0). z stays 0 from calloc.
    float x = 0.0f, y = static_cast<float>(radius);
    for (int k = 0; k < n; ++k) {
        float* p = ring->points[k].position;
        p[0] = x;
        p[1] = y;
        const float nx = x * c + y * s;
        y = y * c - x * s;
        x = nx;
    }
    return ring;
}

// Same path as TubeInitRing, but without TUBE_RING_CLOSED and with open parameters.
TubeRing* TubeInitLine(TubeRing* ring, double length, int n)
{
    if (n <= 0)
        return nullptr;
    ring_reset(ring);
    ring->kind_flags |= TUBE_RING_BUILT;
    if (n == 1) {
        const float origin[3] = {0, 0, 0};
        TubeRingAppend(ring, origin);
        TubeRingParamsOpen(ring);
        return ring;
    }
    TubeRingAlloc(ring, n);
    TubeRingParamsOpen(ring);
    TubeRingPlaceLine(ring, length);
    return ring;
}

// t = (n - k) / n, so n = 4 gives 1, 0.75, 0.5, 0.25. The wrap from the last point back to t = 1
// is marked on the last point.
void TubeRingParamsClosed(TubeRing* ring)
{
    if (params_single(ring))
        return;
    const int n = ring->count;
    for (int k = 0; k < n; ++k)
        ring->points[k].t = static_cast<float>(n - k) / static_cast<float>(n);
    // Reached with n = 0 only for an empty ring, since n = 1 returned above.
    if (n > 0)
        ring->points[n - 1].ring_flags |= TUBE_POINT_CLOSING;
}

// t = (n - 1 - k) / (n - 1), so n = 3 gives 1, 0.5, 0. params_single handles n = 1 before the
// division by zero.
void TubeRingParamsOpen(TubeRing* ring)
{
    if (params_single(ring))
        return;
    const int n = ring->count;
    for (int k = 0; k < n; ++k)
        ring->points[k].t = static_cast<float>(n - 1 - k) / static_cast<float>(n - 1);
}

void TubeRingScale(TubeRing* ring, double sx, double sy, double sz)
{
    for (int i = 0; i < ring->count; ++i)
        V3_scale(ring->points[i].position, sx, sy, sz);
}

void TubeRingTranslate(TubeRing* ring, double dx, double dy, double dz)
{
    for (int i = 0; i < ring->count; ++i)
        V3_translate(ring->points[i].position, dx, dy, dz);
}

void TubeRingRotate(TubeRing* ring, double ax, double ay, double az)
{
    M4 m;
    rotation_xyz(m, ax, ay, az);
    // Projected, unlike PointsRotate, which turns the same matrix without projection.
    ring_transform(ring, m, true);
}

void TubeRingTransform(TubeRing* ring, const float* m)
{
    ring_transform(ring, m, true);
}

// The angle runs counter-clockwise from +x in [0, 2pi). Points on the z axis (r = 0) are skipped.
void TubeRingMapByAngle(TubeRing* ring, TubeAngleFn fn)
{
    if (!fn)
        return;
    for (int i = 0; i < ring->count; ++i) {
        TubePoint* p = &ring->points[i];
        const double x = p->position[0], y = p->position[1];
        const double r = std::sqrt(x * x + y * y);
        if (r == 0.0)
            continue;
        // The clamp keeps rounding of x / r just past ±1 out of acos's domain. For example, (0,
        // -1) gives acos(0) = pi/2, which becomes 3pi/2 because y < 0.
        double angle = std::acos(std::clamp(x / r, -1.0, 1.0));
        if (y < 0)
            angle = 2.0 * M_PI - angle;
        float out[3] = {p->position[0], p->position[1], p->position[2]};
        fn(out, angle);
        // fn starts from a copy of the old position. TubePointSet writes the result back and
        // zeroes the normal.
        TubePointSet(p, out);
    }
}

// Re-lays the existing points without reallocating. It uses the same order as TubeInitRing: point
// 0 on +y, point 1 toward +x.
void TubeRingPlaceCircle(TubeRing* ring, double radius)
{
    const int n = ring->count;
    for (int k = 0; k < n; ++k) {
        float* p = ring->points[k].position;
        const double a = n == 1 ? 0.0 : 2.0 * M_PI * k / n;
        p[0] = n == 1 ? 0.0f : static_cast<float>(radius * std::sin(a));
        p[1] = n == 1 ? 0.0f : static_cast<float>(radius * std::cos(a));
        p[2] = 0.0f;
        ring->points[k].normal[0] = ring->points[k].normal[1] = ring->points[k].normal[2] = 0.0f;
    }
}

void TubeRingPlaceLine(TubeRing* ring, double length)
{
    const int n = ring->count;
    for (int k = 0; k < n; ++k) {
        // Centred on the origin along x. For example, n = 3 and length 1 give -0.5, 0 and 0.5.
        const double x = n == 1 ? 0.0 : -length / 2 + k * length / (n - 1);
        const float p[3] = {static_cast<float>(x), 0.0f, 0.0f};
        TubePointSet(&ring->points[k], p);
    }
}

// Leaves the ring empty and null, so it can be freed again or rebuilt; TubeRingAlloc and
// ring_reset rely on this.
void TubeRingFree(TubeRing* ring)
{
    for (int i = 0; i < ring->count; ++i)
        Mem_free(ring->points[i].triangles);
    Mem_free(ring->points);
    ring->points = nullptr;
    ring->capacity = ring->count = 0;
}

int TubeRingSize(const TubeRing* ring)
{
    // Counts point slots by capacity but triangles only for points below count. The total is
    // narrowed to int.
    long long size = static_cast<long long>(ring->capacity) * static_cast<long long>(sizeof(TubePoint));
    for (int i = 0; i < ring->count; ++i)
        size += static_cast<long long>(ring->points[i].triangle_capacity) * static_cast<long long>(sizeof(TubeTriangle));
    return static_cast<int>(size);
}

// A count below 1 keeps the old array. Otherwise calloc zeroes every ring, so the later ring_reset
// has nothing to free.
void TubeArrayAlloc(TubeRingArray* array, int n)
{
    if (n < 1)
        return;
    TubeArrayFree(array);
    array->rings = static_cast<TubeRing*>(tube_calloc(n, sizeof(TubeRing)));
    array->capacity = array->count = n;
}

int TubeArrayInit(TubeRingArray* array, double radius, int n, int count)
{
    TubeArrayAlloc(array, count);
    for (int i = 0; i < array->count; ++i)
        TubeInitRing(&array->rings[i], radius, n);
    // Returns count as given, not array->count.
    return count;
}

int TubeArrayInitLines(TubeRingArray* array, double length, int n, int count)
{
    TubeArrayAlloc(array, count);
    for (int i = 0; i < array->count; ++i)
        TubeInitLine(&array->rings[i], length, n);
    return count;
}

void TubeArrayFree(TubeRingArray* array)
{
    for (int i = 0; i < array->count; ++i)
        TubeRingFree(&array->rings[i]);
    Mem_free(array->rings);
    array->rings = nullptr;
    array->capacity = array->count = 0;
}

// ------------------------------------------------------------- object level

TubeRing* PointsRing(cro_object* obj)
{
    return &points(obj)->ring;
}

TubeRingArray* PointArrayRings(cro_object* obj)
{
    return &reinterpret_cast<PointArrayObject*>(obj)->array;
}

void PointsInit(cro_object* obj)
{
    CM_init(obj);
    points(obj)->points_flags = 0;
}

void PointArrayInit(cro_object* obj)
{
    PointsInit(obj);
}

void PointsFree(cro_object* obj)
{
    // The mixin is destroyed first, then the ring's points and triangles.
    CM_class_destroy(obj);
    TubeRingFree(PointsRing(obj));
}

void PointArrayFree(cro_object* obj)
{
    // PointsFree handles the mixin and the single ring. The ring array is freed after.
    PointsFree(obj);
    TubeArrayFree(PointArrayRings(obj));
}

int PointsSize(cro_object* obj)
{
    return TubeRingSize(PointsRing(obj)) + CM_size(obj);
}

int PointArraySize(cro_object* obj)
{
    const TubeRingArray* array = PointArrayRings(obj);
    int size = 0;
    for (int i = 0; i < array->count; ++i)
        size += TubeRingSize(&array->rings[i]);
    // Adds the ring records by capacity and the Points part, with its own ring, on top of the
    // rings' contents.
    return size + array->capacity * static_cast<int>(sizeof(TubeRing)) + PointsSize(obj);
}

int PointsIsPoints(const cro_object* obj)
{
    // Returns the masked bit, not 0 or 1.
    return static_cast<int>(obj->kind & CRO_KIND_POINTS);
}

cro_object* PointsFindAncestor(cro_object* obj, const char* name)
{
    return cro_ancestor_find(obj, name);
}

void PointsInitRing(cro_object* obj, int n)
{
    // A radius of 0.5 gives the ring a diameter of 1.
    TubeInitRing(PointsRing(obj), 0.5, n);
}

void PointsInitRing2(cro_object* obj, int n)
{
    PointsInitRing(obj, n);
}

void PointsInitLine(cro_object* obj, int n)
{
    // A length of 1 spans x from -0.5 to 0.5.
    TubeInitLine(PointsRing(obj), 1.0, n);
}

void PointsInitLine2(cro_object* obj, int n)
{
    PointsInitLine(obj, n);
}

void PointsPlaceRing(cro_object* obj)
{
    // Keeps the point count and re-lays the positions only.
    TubeRingPlaceCircle(PointsRing(obj), 0.5);
}

void PointsPlaceLine(cro_object* obj)
{
    TubeRingPlaceLine(PointsRing(obj), 1.0);
}

void PointArrayInitRings(cro_object* obj, int rings, int n)
{
    TubeArrayInit(PointArrayRings(obj), 0.5, n, rings);
}

void PointArrayInitLines(cro_object* obj, int lines, int n)
{
    TubeArrayInitLines(PointArrayRings(obj), 1.0, n, lines);
}

void PointsScale(cro_object* obj, double sx, double sy, double sz)
{
    TubeRingScale(PointsRing(obj), sx, sy, sz);
}

void PointsTranslate(cro_object* obj, double dx, double dy, double dz)
{
    TubeRingTranslate(PointsRing(obj), dx, dy, dz);
}

void PointsRotate(cro_object* obj, double ax, double ay, double az)
{
    M4 m;
    rotation_xyz(m, ax, ay, az);
    ring_transform(PointsRing(obj), m, false);
}

void PointsTransform(cro_object* obj, const float* m)
{
    ring_transform(PointsRing(obj), m, false);
}

void PointsAlign(cro_object* obj, const float* direction)
{
    M4 m;
    // Positions go through M4_transform_vector, not the point transforms used by the other Points
    // functions.
    M4_from_direction(m, direction);
    TubeRing* ring = PointsRing(obj);
    for (int i = 0; i < ring->count; ++i)
        M4_transform_vector(ring->points[i].position, m, ring->points[i].position);
}

void PointsMapByAngle(cro_object* obj, TubeAngleFn fn)
{
    TubeRingMapByAngle(PointsRing(obj), fn);
}

void PointArrayScale(cro_object* obj, double sx, double sy, double sz)
{
    each_ring(obj, [&](TubeRing* r) { TubeRingScale(r, sx, sy, sz); });
}

void PointArrayRotate(cro_object* obj, double ax, double ay, double az)
{
    each_ring(obj, [&](TubeRing* r) { TubeRingRotate(r, ax, ay, az); });
}

void PointArrayTranslate(cro_object* obj, double dx, double dy, double dz)
{
    each_ring(obj, [&](TubeRing* r) { TubeRingTranslate(r, dx, dy, dz); });
}

void PointArrayTransform(cro_object* obj, const float* m)
{
    each_ring(obj, [&](TubeRing* r) { TubeRingTransform(r, m); });
}

void PointsOrFlags(cro_object* obj, int bits)
{
    TubeRing* ring = PointsRing(obj);
    for (int i = 0; i < ring->count; ++i)
        ring->points[i].shade_flags = static_cast<uint8_t>(ring->points[i].shade_flags | bits);
}

void PointsSetFlagsFrom(cro_object* obj, const int* list)
{
    TubeRing* ring = PointsRing(obj);
    // A 0 entry ends the list. For example, {1, 2, 0} over three points gives the flags 1, 2, 1,
    // and the flags are replaced rather than ORed.
    if (!ring->count || !list || !list[0])
        return;
    const int* v = list;
    for (int i = 0; i < ring->count; ++i) {
        if (!*v)
            v = list;
        ring->points[i].shade_flags = static_cast<uint8_t>(*v++ & 0xFF);
    }
}

void PointsSetPositions(cro_object* obj, const V3* list)
{
    TubeRing* ring = PointsRing(obj);
    if (!list)
        return;
    // Not cyclic. A shorter list leaves the remaining points as they were, and z is copied too.
    for (int i = 0; i < ring->count && list[i][0] != kListEnd; ++i)
        V3_copy(ring->points[i].position, list[i]);
}

void PointsSetValues(cro_object* obj, const float* list)
{
    each_with_value(PointsRing(obj), list, [](TubePoint& p, float v) {
        // Scales x and y by the value and leaves z alone.
        p.position[0] *= v;
        p.position[1] *= v;
    });
}

void PointsSetRingValues(cro_object* obj, const float* list)
{
    // Sets y only.
    each_with_value(PointsRing(obj), list, [](TubePoint& p, float v) { p.position[1] = v; });
}

void PointsSetFlagA(cro_object* obj)
{
    points(obj)->points_flags |= POINTS_FLAG_A;
}

void PointsClearFlagA(cro_object* obj)
{
    points(obj)->points_flags &= static_cast<uint16_t>(~POINTS_FLAG_A);
}

void PointsSetFlagB(cro_object* obj)
{
    points(obj)->points_flags |= POINTS_FLAG_B;
}

void PointsClearFlagB(cro_object* obj)
{
    points(obj)->points_flags &= static_cast<uint16_t>(~POINTS_FLAG_B);
}

int PointsHasTriangles(cro_object* obj)
{
    // The ring array is checked only when the object also has the PointArray kind bit.
    if (!(obj->kind & CRO_KIND_POINTS))
        return 0;
    if (ring_has_triangles(PointsRing(obj)))
        return 1;
    if (obj->kind & CRO_KIND_POINTARRAY) {
        const TubeRingArray* array = PointArrayRings(obj);
        for (int i = 0; i < array->count; ++i) {
            if (ring_has_triangles(&array->rings[i]))
                return 1;
        }
    }
    return 0;
}

void TubeAllocFailed(long long bytes)
{
    // The byte count is narrowed to int for %d. The flush pushes the message out before cro_fatal
    // ends the program.
    Report_out(" tube: can't allocate %d bytes\n", static_cast<int>(bytes));
    std::fflush(stdout);
    cro_fatal(2);
}

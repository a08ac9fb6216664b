#pragma once
// Point-set objects and loose rings for the geometry, statistics and
// transparency tests: tubes, areas and ring arrays of a chosen size and
// placement, scene objects for registered scenes, and rings whose world
// positions a test sets directly.
#include "runtime/matrix.h"
#include "runtime/memory.h"
#include "runtime/object.h"
#include "runtime/scene_registry.h"
#include "runtime/tube.h"
#include "tests/runtime/class_fixtures.h"
#include "tests/runtime/plain_objects.h"

#include <cstring>
#include <vector>

namespace geometry_test {

enum Shape { TUBE, AREA, TUBE_ARRAY, AREA_ARRAY };

template <Shape S>
int points_class(cro_object* obj, int value, cro_object* parent, void*)
{
    static const char* const paths[] = {
        "Base|AG|GFX|CM|Points|Tube|Test", "Base|AG|GFX|CM|Points|Area|Test",
        "Base|AG|GFX|CM|Points|PointArray|TubeArray|Test", "Base|AG|GFX|CM|Points|PointArray|AreaArray|Test"};
    static const uint32_t kinds[] = {CRO_KIND_TUBE, CRO_KIND_AREA, CRO_KIND_POINTARRAY, CRO_KIND_POINTARRAY};
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(PointArrayObject)) : CRO_ALLOC_HEAP;
    ClassHeaderSet(obj, value, parent, paths[S], points_class<S>, CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | kinds[S],
                   nullptr);
    obj->destroy = PointArrayFree;
    obj->size = PointArraySize;
    PointArrayInit(obj);
    return 0;
}

inline void place(cro_object* obj, const float* m)
{
    if (!m)
        return;
    std::memcpy(obj->matrix, m, sizeof obj->matrix);
    obj->flags |= CRO_FLAG_MATRIX_SET;
}

inline cro_object* add(cro_object* parent, cro_object* child)
{
    return parent ? plain_objects::attach(parent, child) : child;
}

// A closed ring of n points (radius 0.5) at m under parent.
inline cro_object* tube(cro_object* parent, int n, const float* m = nullptr)
{
    cro_object* obj = cro_object_new(points_class<TUBE>, 2, nullptr);
    PointsInitRing(obj, n);
    place(obj, m);
    return add(parent, obj);
}

// An open row of n points (length 1 along x) at m under parent.
inline cro_object* area(cro_object* parent, int n, const float* m = nullptr)
{
    cro_object* obj = cro_object_new(points_class<AREA>, 2, nullptr);
    PointsInitLine(obj, n);
    place(obj, m);
    return add(parent, obj);
}

// A stack of rings (tubes) or rows, ring e moved by e along z.
inline cro_object* ring_array(cro_object* parent, bool tubes, int rings, int n, const float* m = nullptr)
{
    cro_object* obj = cro_object_new(tubes ? points_class<TUBE_ARRAY> : points_class<AREA_ARRAY>, 2, nullptr);
    if (tubes)
        PointArrayInitRings(obj, rings, n);
    else
        PointArrayInitLines(obj, rings, n);
    TubeRingArray* a = PointArrayRings(obj);
    for (int e = 0; e < a->count; ++e)
        TubeRingTranslate(&a->rings[e], 0, 0, e);
    place(obj, m);
    return add(parent, obj);
}

inline float* moved(float* m, float x, float y, float z)
{
    plain_objects::translation(m, x, y, z);
    return m;
}

inline cro_object* scene(cro_object* parent, const float* m = nullptr)
{
    cro_object* obj = cro_object_new(fixtures::scene_class, 2, nullptr);
    place(obj, m);
    return add(parent, obj);
}

// Destroys a test's tree with the registry node it made (which is kept
// for the run otherwise) and forgets the registry root.
inline void release(cro_object* root)
{
    if (root) {
        if (cro_object* registry = RegistryNode(root)) {
            RegistryClear(root);
            registry->flags &= static_cast<uint16_t>(~CRO_FLAGS_SKIP_DESTROY);
        }
        cro_destroy(root);
    }
    RegistryRootSet(nullptr, nullptr);
}

// A ring whose points a test places in world space directly.
struct LooseRing {
    TubeRing ring{};
    explicit LooseRing(int n) { TubeRingAlloc(&ring, n); }
    ~LooseRing() { TubeRingFree(&ring); }
    LooseRing(const LooseRing&) = delete;
    LooseRing& operator=(const LooseRing&) = delete;
    TubePoint& operator[](int i) { return ring.points[i]; }
    void set(int i, double x, double y, double z)
    {
        ring.points[i].world[0] = static_cast<float>(x);
        ring.points[i].world[1] = static_cast<float>(y);
        ring.points[i].world[2] = static_cast<float>(z);
    }
    int triangles() const
    {
        int n = 0;
        for (int i = 0; i < ring.count; ++i)
            n += ring.points[i].triangle_count;
        return n;
    }
};

struct Tri {
    const TubePoint* v;
    const TubePoint* a;
    const TubePoint* b;
};

inline std::vector<Tri> triangles_of(const TubeRing& ring)
{
    std::vector<Tri> out;
    for (int i = 0; i < ring.count; ++i)
        for (int k = 0; k < ring.points[i].triangle_count; ++k)
            out.push_back({&ring.points[i], ring.points[i].triangles[k].b, ring.points[i].triangles[k].c});
    return out;
}

} // namespace geometry_test

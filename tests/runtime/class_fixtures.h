#pragma once
// Classes and helpers for tests and benchmarks of the scene-graph classes:
// a plain holder root that builds one child of a class with its parameter
// block, MetaMesh and MMBall classes of the kind model generation makes,
// deformer, attractor, collision, scene and free-point classes of the kinds
// model generation makes, and a walk that lists every non-empty ring of a
// subtree in pre-order with world positions computed here, in double
// precision, from the objects' own matrices.
#include "runtime/attractor.h"
#include "runtime/class_build.h"
#include "runtime/collision.h"
#include "runtime/deformer.h"
#include "runtime/gfx.h"
#include "runtime/meta_mesh.h"
#include "runtime/object.h"
#include "runtime/scene_registry.h"
#include "runtime/tube.h"

#include <array>
#include <cstring>
#include <vector>

namespace fixtures {

inline int holder_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(cro_object)) : CRO_ALLOC_HEAP;
    obj->path = "Base|Holder";
    obj->class_fn = holder_class;
    obj->parent = parent;
    obj->value = value;
    return 0;
}

inline int mesh_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(MetaMeshObject)) : 0;
    obj->path = "Base|AG|GFX|MetaMesh|Mesh|MetaMeshBase";
    obj->class_fn = mesh_class;
    obj->kind = CRO_KIND_GFX;
    obj->parent = parent;
    obj->value = value;
    obj->destroy = MetaMeshFree;
    obj->size = MetaMeshSize;
    MetaMeshInit(obj);
    return 0;
}

inline int ball_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(MMBallObject)) : 0;
    obj->path = "Base|AG|GFX|MMBall|SMeshBall";
    obj->class_fn = ball_class;
    obj->kind = CRO_KIND_GFX;
    obj->parent = parent;
    obj->value = value;
    obj->destroy = GFX_destroy;
    MMBallInit(obj);
    return 0;
}

inline int ffd_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(FFDObject)) : 0;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|FFD|SFFD|FFDBase", ffd_class, CRO_KIND_GFX | CRO_KIND_FFD, nullptr);
    obj->destroy = FFDDestroy;
    obj->size = FFDSize;
    FFDInit(obj);
    return 0;
}

inline int attractor_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(AttractorObject)) : 0;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|Attractor|SAttractor", attractor_class, CRO_KIND_GFX, nullptr);
    obj->destroy = GFX_destroy;
    AttractorInit(obj);
    return 0;
}

inline int coll_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(CollObject)) : 0;
    ClassHeaderSet(obj, value, parent, "Base|Coll|CollBptr|BoundVol", coll_class, 0, nullptr);
    obj->destroy = CollDestroy;
    obj->size = CollSize;
    CollClear(obj);
    return 0;
}

// A Scene node of the kind model generation makes for sources and references.
inline int scene_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(SceneObject)) : 0;
    ClassHeaderSet(obj, value, parent, "Base|Scene|Regist", scene_class, CRO_KIND_SCENE, nullptr);
    obj->destroy = SceneDestroyNone;
    obj->size = SceneSizeNone;
    RegistrationClear(obj);
    return 0;
}

// A point object whose ring the test fills (free_points_add).
inline int free_points_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(PointsObject)) : 0;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|CM|Points|Tube|FreePoints", free_points_class, CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_TUBE, nullptr);
    obj->destroy = PointsFree;
    obj->size = PointsSize;
    PointsInit(obj);
    return 0;
}

inline void free_points_add(cro_object* obj, double x, double y, double z)
{
    const float p[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    TubeRingAppend(PointsRing(obj), p);
}

// Appends one child of cls to parent, made through the slot pattern.
inline cro_object* add_child(cro_object* parent, cro_class_fn cls, void* param = nullptr)
{
    const ClassChildSpec spec = {cls, 2, nullptr, param};
    ClassChildrenCreate(parent, &spec, 1);
    return parent->children[parent->child_count - 1].child;
}

// A root holding one child of cls.
inline cro_object* build(cro_class_fn cls, void* param)
{
    cro_object* root = cro_object_new(holder_class, 2, nullptr);
    add_child(root, cls, param);
    return root;
}

using Vec = std::array<double, 3>;
using Mat = std::array<double, 16>;

struct Ring {
    const cro_object* obj;
    const TubeRing* ring;
    std::vector<Vec> world;
};

inline Mat identity()
{
    Mat m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

// a first, then b (row vectors).
inline Mat mult(const Mat& a, const Mat& b)
{
    Mat r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[4 * i + j] += a[4 * i + k] * b[4 * k + j];
    return r;
}

inline Vec transform(const Mat& m, const float* p)
{
    Vec v;
    for (int j = 0; j < 3; ++j)
        v[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
    return v;
}

inline Mat matrix_of(const cro_object* obj)
{
    Mat m;
    for (int i = 0; i < 16; ++i)
        m[i] = obj->matrix[i];
    return m;
}

inline void add_ring(std::vector<Ring>& out, const cro_object* obj, const TubeRing* ring, const Mat& world)
{
    if (ring->count == 0)
        return;
    Ring r{obj, ring, {}};
    for (int i = 0; i < ring->count; ++i)
        r.world.push_back(transform(world, ring->points[i].position));
    out.push_back(r);
}

inline void walk(std::vector<Ring>& out, cro_object* obj, const Mat& parent_world)
{
    const Mat world = mult(matrix_of(obj), parent_world);
    if (obj->kind & CRO_KIND_POINTS) {
        add_ring(out, obj, PointsRing(obj), world);
        if (obj->kind & CRO_KIND_POINTARRAY) {
            const TubeRingArray* a = PointArrayRings(obj);
            for (int i = 0; i < a->count; ++i)
                add_ring(out, obj, &a->rings[i], world);
        }
    }
    for (int i = 0; i < obj->child_count; ++i)
        if (cro_object* c = obj->children[i].child)
            walk(out, c, world);
}

inline std::vector<Ring> rings(cro_object* root)
{
    std::vector<Ring> out;
    walk(out, root, identity());
    return out;
}

inline int point_count(cro_object* root)
{
    int n = 0;
    for (const Ring& r : rings(root))
        n += r.ring->count;
    return n;
}

inline std::vector<int> counts(const std::vector<Ring>& rs)
{
    std::vector<int> c;
    for (const Ring& r : rs)
        c.push_back(r.ring->count);
    return c;
}

} // namespace fixtures

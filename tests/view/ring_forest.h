#pragma once
// A generated tree of tube chains for the geometry pass's tests and
// benchmark: chains side by side below one root, each segment a closed
// ring placed a step up its parent and turned a little, so that every
// join is a band of 2n triangles.
#include "runtime/matrix.h"
#include "runtime/object.h"
#include "runtime/tube.h"

#include <cstring>

namespace ring_forest {

inline int segment_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(PointsObject)) : CRO_ALLOC_HEAP;
    obj->path = "Base|AG|GFX|CM|Points|Tube|Segment";
    obj->class_fn = segment_class;
    obj->kind = CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_TUBE;
    obj->destroy = PointsFree;
    obj->size = PointsSize;
    obj->parent = parent;
    obj->value = value;
    PointsInit(obj);
    return 0;
}

inline int root_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(cro_object)) : CRO_ALLOC_HEAP;
    obj->path = "Base|Forest";
    obj->class_fn = root_class;
    obj->parent = parent;
    obj->value = value;
    return 0;
}

inline cro_object* attach(cro_object* parent, cro_object* child)
{
    cro_child* slot = cro_children_add(parent, 1);
    slot->child = child;
    slot->class_fn = child->class_fn;
    child->parent = parent;
    return child;
}

// chains x segments rings of n points: chains * (segments - 1) * 2n triangles.
inline cro_object* build(int chains, int segments, int n)
{
    cro_object* root = cro_object_new(root_class, 2, nullptr);
    for (int c = 0; c < chains; ++c) {
        cro_object* parent = root;
        for (int s = 0; s < segments; ++s) {
            cro_object* seg = cro_object_new(segment_class, 2, nullptr);
            PointsInitRing(seg, n);
            M4 m;
            M4_rotation_z(m, 0.05 * (s + c));
            m[12] = s == 0 ? static_cast<float>(c % 100) * 2.0f : 0.0f;
            m[13] = s == 0 ? static_cast<float>(c / 100) * 2.0f : 0.0f;
            m[14] = s == 0 ? 0.0f : 0.25f;
            std::memcpy(seg->matrix, m, sizeof m);
            seg->flags |= CRO_FLAG_MATRIX_SET;
            seg->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
            parent = attach(parent, seg);
        }
    }
    return root;
}

} // namespace ring_forest

#pragma once
// Plain scene-graph objects for tests that need a small tree and nothing
// else: a class with no behaviour of its own, objects of a chosen kind and
// matrix, a child hung below a parent, a translation matrix.
#include "runtime/matrix.h"
#include "runtime/object.h"

#include <cstring>

namespace plain_objects {

inline int node_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(cro_object)) : CRO_ALLOC_HEAP;
    obj->path = "Base|AG|Test";
    obj->class_fn = node_class;
    obj->parent = parent;
    obj->value = value;
    return 0;
}

// A plain object of the given kind, placed by matrix when one is given.
inline cro_object* new_node(uint32_t kind, const float* matrix = nullptr)
{
    cro_object* obj = cro_object_new(node_class, 2, nullptr);
    obj->kind = kind;
    if (matrix) {
        std::memcpy(obj->matrix, matrix, sizeof obj->matrix);
        obj->flags |= CRO_FLAG_MATRIX_SET;
    }
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    return obj;
}

inline cro_object* attach(cro_object* parent, cro_object* child)
{
    cro_child* slot = cro_children_add(parent, 1);
    slot->child = child;
    slot->class_fn = child->class_fn;
    child->parent = parent;
    return child;
}

inline void translation(float* m, float x, float y, float z)
{
    M4_copy(m, M4_identity);
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

} // namespace plain_objects

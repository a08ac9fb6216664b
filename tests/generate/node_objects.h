#pragma once
// Component node objects as generation makes them (the object record with
// its node), placed by hand below a parent: for tests of what reads the
// built graph node by node, such as the camera auto-fit's named positions.
#include "generate/rebuild.h"
#include "tests/runtime/plain_objects.h"

namespace node_objects {

inline int node_object_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(SD_NodeObject)) : CRO_ALLOC_HEAP;
    obj->path = "Base|AG|Test|SD";
    obj->class_fn = node_object_class;
    obj->parent = parent;
    obj->value = value;
    obj->kind = CRO_KIND_SD;
    return 0;
}

// The node's object at (x, y, z) below parent.
inline cro_object* component_at(cro_object* parent, SD_Struct* node, float x, float y, float z)
{
    cro_object* obj = cro_object_new(node_object_class, 2, nullptr);
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    plain_objects::translation(obj->matrix, x, y, z);
    obj->flags |= CRO_FLAG_MATRIX_SET;
    reinterpret_cast<SD_NodeObject*>(obj)->node = node;
    return plain_objects::attach(parent, obj);
}

} // namespace node_objects

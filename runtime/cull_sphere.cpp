/*
 * Finds the culling record inside an object by its kind bits, checked in order: a primitive also
 * carrying Points, then Import, then SD; null otherwise.
 */
#include "runtime/cull_sphere.h"

#include "runtime/mesh_import.h"
#include "runtime/primitive.h"

CullSphere* CullSphereGet(cro_object* obj)
{
    if (!obj)
        return nullptr;
    if ((obj->kind & CRO_KIND_PRIMITIVE) && (obj->kind & CRO_KIND_POINTS))
        return &reinterpret_cast<PrimitiveObject*>(obj)->cull;
    if (obj->kind & CRO_KIND_IMPORT)
        return &reinterpret_cast<ImportObject*>(obj)->cull;
    if (obj->kind & CRO_KIND_SD)
        return &reinterpret_cast<ComponentCullObject*>(obj)->cull;
    return nullptr;
}

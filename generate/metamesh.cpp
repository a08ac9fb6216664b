/*
 * Class functions for a MetaMesh base and for the objects it hangs at its knots. MetaMeshBase
 * prepares the mesh head with its destroy and size hooks and takes the {node, instance, frame}
 * block. Only for a node of type code 5 with a record does it go on: it copies in the edge radius,
 * the edge point count and the Knots list, sets MetaMeshKnot as the knot class when that list is
 * non-empty, and rebuilds the node's children below itself. Each knot object later walks up to
 * that base and rebuilds the Knots components under itself.
 */
#include "generate/metamesh.h"

#include "generate/rebuild.h"
#include "generate/state.h"
#include "model/name_list.h"
#include "model/node.h"
#include "model/value_records.h"
#include "runtime/class_build.h"
#include "runtime/memory.h"

#include <cstring>

namespace {

// The nearest object above obj whose class path names a mesh.
cro_object* mesh_above(cro_object* obj)
{
    // The walk starts at the parent, so obj itself is never returned. A match needs both a path
    // containing Mesh and the MetaMeshBase class function.
    for (cro_object* o = obj ? obj->parent : nullptr; o; o = o->parent)
        if (o->path && std::strstr(o->path, "Mesh") && o->class_fn == MetaMeshBase)
            return o;
    return nullptr;
}

} // namespace

int MetaMeshBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(MetaMeshBaseObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|MetaMesh|Mesh|MetaMeshBase", MetaMeshBase, CRO_KIND_GFX,
                   nullptr);
    obj->destroy = MetaMeshFree;
    obj->size = MetaMeshSize;
    MetaMeshInit(obj);
    if (!param)
        return 0;
    auto* o = reinterpret_cast<MetaMeshBaseObject*>(obj);
    ClassParamTake(&o->p, param);
    const SD_BuildParams& b = o->p;
    if (!b.node || b.node->type_code != 5 || !b.node->type_record)
        return 0;
    SD_obj_set_flags(obj, SD_OBJ_NODE);
    const auto* r = static_cast<const SD_MetaMesh*>(b.node->type_record);
    o->knots = r->knots;
    MetaMeshSetEdgeWidth(obj, r->edge_radius[0].value);
    MetaMeshSetResolution(obj, r->edge_points[0].value);
    if (r->knots && !SD_namelist_is_empty(r->knots))
        MetaMeshSetKnotClass(obj, MetaMeshKnot);
    SD_rebuild_children(obj, b.node, b.value, b.frame);
    return 0;
}

int MetaMeshKnot(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(cro_object)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|Knot", MetaMeshKnot, 0, nullptr);
    Mem_free(param);
    // The mesh's own frame: a fixed sample would freeze the knot components
    // (and, without samples, fail for each of them).
    if (cro_object* mesh = mesh_above(obj)) {
        const auto* m = reinterpret_cast<MetaMeshBaseObject*>(mesh);
        SD_rebuild_names(obj, m->knots, 1, m->p.frame);
    }
    return 0;
}

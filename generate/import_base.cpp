/*
 * Builds the Import object for a node of type code 16. It shows the record's mesh, takes its own
 * copy when the record is deformable, sets material modulation when asked, and rebuilds the node's
 * children with the block's value as instance number. Without a param it stays an empty Import
 * object.
 */
#include "generate/import_base.h"

#include "generate/rebuild.h"
#include "model/mesh_records.h"
#include "model/node.h"
#include "runtime/class_build.h"
#include "runtime/gfx.h"
#include "runtime/memory.h"
#include "runtime/mesh.h"
#include "runtime/mesh_import.h"

namespace {

struct ImportBaseObject {
    ImportObject import;
    SD_BuildParams p;
};

} // namespace

int ImportBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(ImportBaseObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|Import|ImportBase", ImportBase, CRO_KIND_GFX | CRO_KIND_IMPORT,
                   nullptr);
    obj->destroy = Import_destroy_cb;
    obj->size = GFX_size;
    Import_init(obj);
    auto* o = reinterpret_cast<ImportBaseObject*>(obj);
    if (!param)
        return 0;
    ClassParamTake(&o->p, param);
    SD_Struct* node = o->p.node;
    if (!node || node->type_code != 16 || !node->type_record)
        return 0;
    const auto* r = static_cast<const SD_Import*>(node->type_record);
    // The record's mesh is referenced by pointer; own_mesh is set only when the record is
    // deformable and a mesh is present.
    o->import.mesh = r->mesh;
    if (r->deformable && r->mesh)
        o->import.own_mesh = Mesh_copy(r->mesh);
    if (r->modulate_material)
        o->import.modulate_material = 1;
    SD_rebuild_children(obj, node, o->p.value, o->p.frame);
    return 0;
}

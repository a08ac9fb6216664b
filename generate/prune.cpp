/*
 * Builds pruning volumes into the object graph and tests points against them. PruneBase reads a
 * Prune node's record, works out the volume's placement W by walking up to the enclosing pruning
 * object, adds the node's and the primitive's transforms to get V, and inverts that for point
 * tests. It then rebuilds the components named in Prunes below itself and gathers every
 * prune-flagged object under it into its nested list. Only after that does it become the current
 * pruning object while its children are rebuilt, and it restores the previous one afterwards.
 * prune_hit ORs the object's own test with each nested object's test.
 */
#include "generate/prune.h"

#include "generate/primitive_node.h"
#include "generate/rebuild.h"
#include "generate/state.h"
#include "generate/view_object.h"
#include "model/mesh_records.h"
#include "model/node.h"
#include "model/compound_param.h"
#include "model/primitive.h"
#include "runtime/class_build.h"
#include "runtime/gfx.h"
#include "runtime/matrix.h"
#include "runtime/memory.h"

#include <cmath>
#include <cstring>

namespace {

// The pruning object that points built now are tested against; null outside any Prune. PruneBase
// sets it around its children's rebuild and then puts the previous value back.
cro_object* g_current = nullptr;

// Record of DisplayPrimitiv: the node whose primitive is shown as the pruning volume.
struct DisplayObject {
    cro_object base;
    GFX_ext* gfx;
    SD_Struct* node;
};

// Both checks are needed: the prune flag alone is not enough, and the class function must be
// PruneBase too. Any other object, or null, gives null, so callers may pass any ancestor.
PruneObject* prune_of(cro_object* obj)
{
    return obj && (obj->user & SD_OBJ_PRUNE) && obj->class_fn == PruneBase ? reinterpret_cast<PruneObject*>(obj)
                                                                            : nullptr;
}

// Reported size: three 32-bit ints plus one pointer per slot of capacity. For example, capacity 20
// with 8-byte pointers gives 12 + 160 = 172.
int prune_size(cro_object* obj)
{
    const PruneList& l = reinterpret_cast<PruneObject*>(obj)->nested;
    return static_cast<int>(3 * sizeof(int32_t) + static_cast<size_t>(l.capacity) * sizeof(cro_object*));
}

// Frees only the list's slot array. The nested objects stay in the graph that owns them.
void prune_destroy(cro_object* obj)
{
    prune_list_free(&reinterpret_cast<PruneObject*>(obj)->nested);
}

// W: the own matrix, then every ancestor's whose matrix was written, up to
// and including the enclosing pruning object's W.
void world_matrix(cro_object* obj, float* w)
{
    M4_copy(w, obj->matrix);
    for (cro_object* a = obj->parent; a; a = a->parent) {
        float out[16];
        // A pruning ancestor's W already holds everything above it, so the walk multiplies it in
        // and stops there.
        if (PruneObject* p = prune_of(a)) {
            M4_mult(out, p->world, w);
            M4_copy(w, out);
            return;
        }
        // Ancestors whose matrix was never written add nothing and are skipped.
        if (a->flags & CRO_FLAG_MATRIX_SET) {
            M4_mult(out, a->matrix, w);
            M4_copy(w, out);
        }
    }
}

// Pre-multiplies a non-identity transform: m <- T.m.
void apply_transform(float* m, const SD_Transform* t)
{
    // A null or identity transform leaves m as it is.
    if (!t || !t->not_identity)
        return;
    float out[16];
    M4_mult(out, m, t->matrix);
    M4_copy(m, out);
}

} // namespace

// Grows by 10 slots when full, so an empty list gets 10 on the first append. If the realloc fails,
// the old array and counts stay as they were.
int prune_list_append(PruneList* list, cro_object* obj)
{
    if (list->count >= list->capacity) {
        const int32_t capacity = list->capacity + 10;
        auto* items = static_cast<cro_object**>(Mem_realloc(list->items, static_cast<size_t>(capacity) * sizeof(cro_object*)));
        if (!items)
            return 0;
        list->items = items;
        list->capacity = capacity;
    }
    list->items[list->count++] = obj;
    return 1;
}

void prune_list_free(PruneList* list)
{
    Mem_free(list->items);
    *list = {0, 0, nullptr};
}

cro_object* prune_current()
{
    return g_current;
}

cro_object* prune_set_current(cro_object* obj)
{
    g_current = obj;
    return obj;
}

// Maps the point through the inverse of V into the unit shape's frame and tests it there. Kinds 1
// and 2 use the half-space z >= 0. Kinds 3 and 14 use the centred unit cube, and 4 and 13 a sphere
// of radius 0.5. Kind 6 is a cylinder of radius 0.5 over z from -0.5 to 0.5. Kind 7 is a cone
// whose radius (0.5 - z)/2 falls from 0.5 at z = -0.5 to 0 at z = 0.5; at z = 0 it needs x^2 + y^2
// <= 0.0625.
int prune_volume_test(cro_object* obj, const float* point)
{
    const PruneObject* p = prune_of(obj);
    // A non-pruning object, mode 2 and shape 0 all give 0 before any maths is done. Unlisted shape
    // kinds give 0 below.
    if (!p || p->mode == 2 || p->shape == 0)
        return 0;
    float q[3];
    M4_transform_point(q, p->inverse, point);
    const double x = q[0], y = q[1], z = q[2];
    bool inside;
    switch (p->shape) {
    case 1: case 2: inside = z >= 0; break;
    case 3: case 14: inside = std::fabs(x) <= 0.5 && std::fabs(y) <= 0.5 && std::fabs(z) <= 0.5; break;
    case 4: case 13: inside = std::sqrt(x * x + y * y + z * z) <= 0.5; break;
    case 6: inside = z >= -0.5 && z <= 0.5 && x * x + y * y <= 0.25; break;
    case 7: inside = std::fabs(z) <= 0.5 && x * x + y * y <= (0.5 - z) / 2 * ((0.5 - z) / 2); break;
    default: return 0;
    }
    // With mode 0 an inside point gives 1 and an outside point 0; mode 1 gives the reverse.
    return inside ? 1 - p->mode : p->mode;
}

// 0 for an object that is not a pruning object. Otherwise the OR of its own test and each nested
// object's test.
int prune_hit(cro_object* obj, const float* point)
{
    const PruneObject* p = prune_of(obj);
    if (!p)
        return 0;
    int hit = prune_volume_test(obj, point);
    for (int i = 0; i < p->nested.count; ++i)
        hit |= prune_volume_test(p->nested.items[i], point);
    return hit;
}

// Class protocol: without an object it answers the size (value 0) or the allocation kind. The
// parameter block is a SD_BuildParams, copied and then freed here.
int PruneBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(PruneObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|Prune|PruneBase", PruneBase, 0, nullptr);
    obj->destroy = prune_destroy;
    obj->size = prune_size;
    auto* o = reinterpret_cast<PruneObject*>(obj);
    if (!param)
        return 0;
    const SD_BuildParams b = *static_cast<SD_BuildParams*>(param);
    Mem_free(param);
    o->node = b.node;
    o->instance = b.value;
    o->frame = b.frame;
    SD_Struct* node = b.node;
    // A node of another type, or one without a Prune record, leaves the object unflagged, so
    // prune_of and the tests ignore it.
    if (!node || node->type_code != 18 || !node->type_record)
        return 0;
    // Kept so that siblings built after this Prune still test against the enclosing pruning
    // object.
    cro_object* previous = prune_current();
    SD_obj_set_flags(obj, SD_OBJ_PRUNE);
    const auto* r = static_cast<const SD_Prune*>(node->type_record);
    o->shape = node->primitive ? node->primitive->kind_index : 0;
    o->method = r->method;
    // Record outside value 2 becomes mode 2, 0 becomes mode 1, and any other value becomes mode 0.
    o->mode = static_cast<int8_t>(r->outside == 2 ? 2 : r->outside == 0 ? 1 : 0);
    // The volume's primitive is shown only for a real shape and only while the global prune flag
    // is on.
    if (o->shape != 0 && SD_global && SD_global->pruneFlag) {
        auto* d = ClassParamNew<SD_Struct*>();
        *d = node;
        SD_child_add(obj, DisplayPrimitiv, d);
    }
    world_matrix(obj, o->world);
    M4_copy(o->volume, o->world);
    apply_transform(o->volume, node->transform);
    apply_transform(o->volume, node->primitive ? node->primitive->transform : nullptr);
    // The tests use this inverse, so it must be computed after both transforms are in V.
    M4_invert_affine(o->inverse, o->volume);
    // The Prunes components are built before this object becomes current, so they still test
    // against the enclosing volume. They must also exist before the walk below can collect them.
    SD_rebuild_names_count(obj, r->prunes, b.value, b.frame);
    // Collects each prune-flagged object below this one built so far, at any depth. These are the
    // pruning objects of the Prunes components.
    cro_walk(
        obj,
        [&](cro_object* c) {
            if (c != obj && (c->user & SD_OBJ_PRUNE))
                prune_list_append(&o->nested, c);
            return true;
        },
        [](cro_object*) {});
    prune_set_current(obj);
    SD_rebuild_children(obj, node, b.value, b.frame);
    prune_set_current(previous);
    return 0;
}

// Shows a node's primitive under a pruning volume. The block is one word, the node, freed here;
// the texture transform is applied before the primitive's class is added.
int DisplayPrimitiv(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(DisplayObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|DisplayPrimitiv", DisplayPrimitiv, CRO_KIND_GFX, nullptr);
    obj->destroy = GFX_destroy;
    obj->size = GFX_size;
    GFX_init(obj);
    auto* o = reinterpret_cast<DisplayObject*>(obj);
    if (!param)
        return 0;
    o->node = *static_cast<SD_Struct**>(param);
    Mem_free(param);
    SD_obj_set_flags(obj, SD_OBJ_NODE);
    SD_obj_apply_texture_transform(obj, o->node);
    SD_build_primitive(obj, o->node);
    return 0;
}

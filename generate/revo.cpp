/*
 * Builds a Revo node's surface of revolution as a chain of tube point objects. RevoBase makes the
 * ring of knot 0; when the runtime expands it, it adds one RevoSeg per further knot, each nested
 * under the one before, and then a RevoChildren object that builds the node's children. Each
 * segment moves along z by the height step from the previous knot, because its transform composes
 * with its parent's, and scales its ring by the knot's x. The triangle plan is checked once in
 * RevoBase before any ring is made; a refused plan sets the knot count to 0, so no segments
 * follow.
 */
#include "generate/revo.h"

#include "generate/rebuild.h"
#include "generate/section_shaping.h"
#include "model/node.h"
#include "model/primitive.h"
#include "model/revo_record.h"
#include "runtime/class_build.h"
#include "runtime/memory.h"
#include "runtime/node_transform.h"
#include "runtime/tube.h"

namespace {

// Block of a segment: the node and the knot count the base saw, from which the segment recovers
// its own knot index.
struct SegBlock {
    SD_Struct* node;
    int knots;
};

struct BaseObject {
    PointsObject points;
    SD_BuildParams p;
    // Knot count at build time; 0 after a refused plan, which leaves the expansion loop empty.
    int knots;
    // Set once the chain has been added, so a second expansion adds nothing.
    int expanded;
};

struct SegObject {
    PointsObject points;
    SegBlock p;
    int expanded;
};

struct ChildrenObject {
    cro_object base;
    SD_BuildParams p;
};

constexpr uint32_t kRingKind = CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_TUBE;

// Null unless the node is a Revo (type code 15) with a type record.
const PointList* knots_of(const SD_Struct* node)
{
    if (!node || node->type_code != 15 || !node->type_record)
        return nullptr;
    return static_cast<const SD_Revo*>(node->type_record)->shape_knots.points;
}

int knot_count(const SD_Struct* node)
{
    const PointList* k = knots_of(node);
    return k ? k->count : 0;
}

void ring_head(cro_object* obj, int value, cro_object* parent, const char* path, cro_class_fn cls,
               short (*expand)(cro_object*))
{
    ClassHeaderSet(obj, value, parent, path, cls, kRingKind, expand);
    obj->destroy = PointsFree;
    obj->size = PointsSize;
    PointsInit(obj);
}

// The ring of knot k: the primitive's full point count, its options, the
// knot's radius factor and the displacement.
void knot_ring(cro_object* obj, SD_Struct* node, int k, bool base)
{
    const SD_Primitive* p = node->primitive;
    if (!p)
        return;
    // The ring is sized by the primitive's first Points value; only the base ring may carry flag A
    // for a separator.
    PointsInitRing(obj, p->points[0].value);
    if (base && p->separator)
        PointsSetFlagA(obj);
    primitive_apply_ring_options(obj, node);
    // Knot x is the ring's uniform scale: x 0.5 halves it on all three axes.
    const double x = knots_of(node)->points[k][0];
    PointsScale(obj, x, x, x);
    primitive_apply_displace(obj, node);
}

short base_expand(cro_object* obj)
{
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    auto* o = reinterpret_cast<BaseObject*>(obj);
    // Only objects created with a value above 1 expand, and only once.
    if (obj->value > 1 && o->p.node && !o->expanded) {
        o->expanded = 1;
        // Each ring hangs below the one before; the chain is made here in a
        // loop, not by each segment adding the next, so that a shape of any
        // number of knots leaves the stack as it found it.
        cro_object* tail = obj;
        for (int k = 1; k < o->knots && tail; ++k) {
            auto* b = ClassParamNew<SegBlock>();
            *b = {o->p.node, o->knots};
            // The value counts down: with 4 knots the segments get 3, 2 and 1, and RevoSeg turns
            // them back into k = 4 - value = 1, 2, 3. A refused child returns null and ends the
            // chain.
            tail = SD_child_add(tail, RevoSeg, b, o->knots - k);
        }
        // The children hang at the base, not at the last segment, so they take the base's
        // transform only.
        SD_child_add(obj, RevoChildren, SD_build_params_new(o->p.node, o->p.value, o->p.frame));
    }
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

// The next segment is added by the base (base_expand).
short seg_expand(cro_object* obj)
{
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    reinterpret_cast<SegObject*>(obj)->expanded = 1;
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

} // namespace

int RevoBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(BaseObject)) : CRO_ALLOC_ARENA;
    ring_head(obj, value, parent, "Base|AG|GFX|CM|Points|Tube|RBase|RevoBase", RevoBase, base_expand);
    auto* o = reinterpret_cast<BaseObject*>(obj);
    if (!param)
        return 0;
    ClassParamTake(&o->p, param);
    if (!knots_of(o->p.node))
        return 0;
    o->knots = knot_count(o->p.node);
    if (o->knots < 1)
        return 0;
    // Refused, no ring is made; the children still build.
    const SD_Primitive* p = o->p.node->primitive;
    // Plans all knots rings of the primitive's point count before anything is made.
    if (!SD_rings_plan(obj, o->p.node, o->knots, p ? p->points[0].value : 0)) {
        o->knots = 0;
        return 0;
    }
    // The base sits at knot 0's height.
    NodeMoveAlongZ(obj, knots_of(o->p.node)->points[0][2]);
    knot_ring(obj, o->p.node, 0, true);
    return 0;
}

int RevoSeg(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(SegObject)) : CRO_ALLOC_ARENA;
    ring_head(obj, value, parent, "Base|AG|GFX|CM|Points|Tube|RevoSeg", RevoSeg, seg_expand);
    auto* o = reinterpret_cast<SegObject*>(obj);
    if (!param)
        return 0;
    ClassParamTake(&o->p, param);
    const PointList* knots = knots_of(o->p.node);
    // Knot index from the counted-down value; see base_expand.
    const int k = o->p.knots - value;
    // The knots may have changed since the base counted them.
    if (!knots || k < 1 || k >= knots->count)
        return 0;
    // The move is relative because the segment is nested in the ring of knot k-1: knots at z 0, 2
    // and 5 give moves of 2, then 3.
    NodeMoveAlongZ(obj, knots->points[k][2] - knots->points[k - 1][2]);
    knot_ring(obj, o->p.node, k, false);
    return 0;
}

int RevoChildren(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(ChildrenObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|RevoChildren", RevoChildren, 0, nullptr);
    auto* o = reinterpret_cast<ChildrenObject*>(obj);
    if (!param)
        return 0;
    ClassParamTake(&o->p, param);
    if (o->p.node)
        SD_rebuild_children(obj, o->p.node, o->p.value, o->p.frame);
    return 0;
}

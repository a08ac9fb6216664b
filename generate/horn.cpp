/*
 * Builds Horn chains. HornBase picks a family from the primitive's kind and adds a base: HornBaseC
 * for compound Horns, HornBaseT or HornBaseA for ring or line Horns. Each base fills its motion
 * record in horn_motion_setup and stores the floored segment count. Its expand hook adds the first
 * segment with that count as value, and each segment's hook adds the next with the value one less,
 * counting down to a tip at 1 or 0. A SegBlock is copied forward along the chain so the rib number
 * and since-last-rib counter carry over. RibBase and CPrimitiv objects hang below segments and
 * read the segment's motion values through their parent.
 */
#include "generate/horn.h"

#include "generate/embedded_age.h"
#include "generate/rebuild.h"
#include "generate/section_shaping.h"
#include "generate/state.h"
#include "generate/primitive_node.h"
#include "generate/range_function.h"
#include "generate/view_object.h"
#include "model/horn_record.h"
#include "model/name_list.h"
#include "model/node.h"
#include "model/param.h"
#include "model/primitive.h"
#include "report/report.h"
#include "runtime/class_build.h"
#include "runtime/formula.h"
#include "runtime/gfx.h"
#include "runtime/memory.h"
#include "runtime/node_transform.h"
#include "runtime/placement.h"
#include "runtime/tube.h"

#include <cmath>
#include <cstdio>

namespace {

// Block and kept fields of the bases.
struct HornBlock {
    SD_Struct* node;
    // instance is the number the tip's children get through SD_rebuild_children; frame is handed
    // unchanged to every object the chain builds.
    int instance;
    int frame;
};

// Block and kept fields of the segments.
struct SegBlock {
    SD_Struct* node;
    int since; // segments since the last rib
    int rib;   // rib number
    // iter and rec are what each segment writes into SF_iter and SF_rec before and after its step,
    // so the whole chain evaluates with the values taken when the first segment was added.
    int iter;
    int rec;
    int frame;
    int instance;
};

// {node, iter or rib number, rec, frame} of CPrimitiv and RibBase.
struct NodeBlock {
    SD_Struct* node;
    // number becomes SF_iter in CPrimitiv and RibBase; for ribs it is also the random seed and the
    // instance number of the rebuilt names.
    int number;
    int rec;
    int frame;
};

// Each object record begins with the record of the family it builds on, followed by the block;
// rec() depends on this layout when it reinterprets the cro_object pointer.
struct HornBaseObject {
    cro_object base;
    HornBlock p;
};

struct BaseCObject {
    CMObject cm;
    HornBlock p;
    // full is the floored segment count and is passed as the first segment's value, so a chain of
    // 3.5 segments starts counting down at 3.
    int full;
    // expanded stops the expand hook from adding the children a second time when it is called
    // again.
    int expanded;
};

struct SegCObject {
    CMObject cm;
    SegBlock p;
    int expanded;
};

struct BasePObject {
    PointsObject points;
    HornBlock p;
    int full;
    int expanded;
};

struct SegPObject {
    PointsObject points;
    SegBlock p;
    int expanded;
};

struct CPrimitivObject {
    cro_object base;
    NodeBlock p;
};

struct RibObject {
    EMB_Object emb;
    NodeBlock p;
};

// Counts the HornBase calls currently inside horn_dispatch; range_drivers_reset runs only when the
// count is zero.
int g_horn_depth = 0;

// Only valid for an object whose class function sized it with record T.
template <typename T>
T* rec(cro_object* obj)
{
    return reinterpret_cast<T*>(obj);
}


// Returns the Horn record when the type code is 2, else null; every class function here returns
// early on null.
SD_Horn* horn_of(const SD_Struct* node)
{
    return node && node->type_code == 2 ? static_cast<SD_Horn*>(node->type_record) : nullptr;
}

// True for counts like 3.5. Such a chain ends with an extra segment of value 0 that is stepped
// with CMStepRest instead of CMStep.
bool has_fraction(const SD_Struct* node)
{
    const double s = horn_segments(node);
    return s != std::floor(s);
}

// 0 without a primitive, which horn_dispatch treats as compound.
int primitive_kind(const SD_Struct* node)
{
    return node->primitive ? node->primitive->kind_index : 0;
}

// Ring (or line) finishing; iter is the segment's rib number while the
// displacement runs.
void finish_points(cro_object* obj, SD_Struct* node, bool ring, int displace_iter)
{
    // The order is options, screw about z, cross-section scale, then displacement, so the
    // displacement works on the turned and scaled points.
    if (ring)
        primitive_apply_ring_options(obj, node);
    else
        primitive_apply_line_options(obj, node);
    const double screw = CMChannelValue(obj, 3);
    if (screw != 0)
        PointsRotate(obj, 0, 0, screw);
    const double s = horn_section_scale(obj, node);
    PointsScale(obj, s, s, s);
    // SF_iter is swapped only around the displacement and then put back, so its formulas see the
    // rib number while the caller keeps its own iter.
    const double saved = SF_iter;
    SF_iter = displace_iter;
    primitive_apply_displace(obj, node);
    SF_iter = saved;
}

void init_points(cro_object* obj, int n, bool ring)
{
    if (ring)
        PointsInitRing(obj, n);
    else
        PointsInitLine(obj, n);
}

// ------------------------------------------------------------- compound

short base_c_expand(cro_object* obj)
{
    // The pending bit is cleared first; the return value is that bit as it stands after any
    // children have been added.
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    auto* o = rec<BaseCObject>(obj);
    // A value above 1 means segments remain. A base whose block named no node, or one already
    // expanded, adds nothing.
    if (obj->value > 1 && o->p.node && !o->expanded) {
        o->expanded = 1;
        // Both blocks take the values from before the cross-section sets iter.
        const int r = static_cast<int>(SF_rec);
        const int i = static_cast<int>(SF_iter);
        // The base's own primitive copy is numbered 1. The first segment starts with since 1 and
        // rib 1 and counts down from full.
        SD_child_add(obj, CPrimitiv, ClassParamCopy(NodeBlock{o->p.node, 1, r, o->p.frame}));
        SD_child_add(obj, HornSegC, ClassParamCopy(SegBlock{o->p.node, 1, 1, i, r, o->p.frame, o->p.instance}), o->full);
    }
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

short seg_c_expand(cro_object* obj)
{
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    auto* o = rec<SegCObject>(obj);
    if (obj->value > 1 && o->p.node && !o->expanded) {
        o->expanded = 1;
        // The next segment inherits the block as this segment's class function left it: after a
        // rib, since is 0 and rib is raised, so since climbs 1, 2, … between ribs.
        SegBlock next = o->p;
        next.since += 1;
        // Every segment that expands gets a primitive copy numbered with the current rib.
        SD_child_add(obj, CPrimitiv, ClassParamCopy(NodeBlock{o->p.node, o->p.rib, o->p.rec, o->p.frame}));
        SD_child_add(obj, HornSegC, ClassParamCopy(next), obj->value - 1);
    }
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

// --------------------------------------------------------- tube and area

template <bool Ring>
short base_p_expand(cro_object* obj)
{
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    auto* o = rec<BasePObject>(obj);
    if (obj->value > 1 && o->p.node && !o->expanded) {
        o->expanded = 1;
        // Ring and line chains carry their cross-section on the chain objects themselves, so no
        // CPrimitiv is added here. iter and rec are read from the globals at expand time.
        SD_child_add(obj, Ring ? HornSegT : HornSegA,
                     ClassParamCopy(SegBlock{o->p.node, 1, 1, static_cast<int>(SF_iter), static_cast<int>(SF_rec),
                                        o->p.frame, o->p.instance}),
                     o->full);
    }
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

template <bool Ring>
short seg_p_expand(cro_object* obj)
{
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    auto* o = rec<SegPObject>(obj);
    if (obj->value > 1 && o->p.node && !o->expanded) {
        o->expanded = 1;
        SegBlock next = o->p;
        next.since += 1;
        SD_child_add(obj, Ring ? HornSegT : HornSegA, ClassParamCopy(next), obj->value - 1);
    }
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

template <bool Ring>
int base_points(cro_object* obj, int value, cro_object* parent, void* param)
{
    // With a null object, the class function returns its record size for value 0 and the arena
    // allocator otherwise; every class function below opens the same way.
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(BasePObject)) : CRO_ALLOC_ARENA;
    const uint32_t kind = CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | (Ring ? CRO_KIND_TUBE : CRO_KIND_AREA);
    if (Ring)
        ClassHeaderSet(obj, value, parent, "Base|AG|GFX|CM|Points|Tube|HornT|HornBaseT", HornBaseT, kind,
                       base_p_expand<true>);
    else
        ClassHeaderSet(obj, value, parent, "Base|AG|GFX|CM|Points|Area|HornA|HornBaseA", HornBaseA, kind,
                       base_p_expand<false>);
    obj->destroy = PointsFree;
    obj->size = PointsSize;
    PointsInit(obj);
    auto* o = rec<BasePObject>(obj);
    ClassParamTake(&o->p, param);
    SD_Struct* node = o->p.node;
    // A block without a Horn node leaves an empty points object.
    if (!node || !horn_of(node))
        return 0;
    SD_obj_set_flags(obj, SD_OBJ_NODE);
    horn_motion_setup(obj, node);
    o->full = static_cast<int>(std::floor(horn_segments(node)));
    init_points(obj, node->primitive ? primitive_resolution(node->primitive) : 1, Ring);
    if (node->primitive && node->primitive->separator)
        PointsSetFlagA(obj);
    finish_points(obj, node, Ring, static_cast<int>(SF_iter));
    const SD_Horn* h = horn_of(node);
    // In spline mode the base points are aligned to the first knot span; knots (0,0,0) and (0,0,2)
    // give direction (0,0,2). With fewer than two knots nothing is turned.
    if ((h->mode & SD_HORN_SPLINE) && h->knots.points && h->knots.points->count >= 2) {
        const V3* k = h->knots.points->points;
        float d[3] = {k[1][0] - k[0][0], k[1][1] - k[0][1], k[1][2] - k[0][2]};
        PointsAlign(obj, d);
    }
    return 0;
}

template <bool Ring>
int seg_points(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(SegPObject)) : CRO_ALLOC_ARENA;
    const uint32_t kind = CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | (Ring ? CRO_KIND_TUBE : CRO_KIND_AREA);
    if (Ring)
        ClassHeaderSet(obj, value, parent, "Base|AG|GFX|CM|Points|Tube|HornSegT", HornSegT, kind,
                       seg_p_expand<true>);
    else
        ClassHeaderSet(obj, value, parent, "Base|AG|GFX|CM|Points|Area|HornSegA", HornSegA, kind,
                       seg_p_expand<false>);
    obj->destroy = PointsFree;
    obj->size = PointsSize;
    PointsInit(obj);
    auto* o = rec<SegPObject>(obj);
    ClassParamTake(&o->p, param);
    SD_Struct* node = o->p.node;
    if (!node || !horn_of(node))
        return 0;
    // The chain's iter and rec are set before the step so the motion's formulas see them.
    SF_iter = o->p.iter;
    SF_rec = o->p.rec;
    // The rib number is taken before the rib test may raise it, so the displacement sees the
    // number of the rib this segment adds.
    const int rib = o->p.rib;
    const int n = node->primitive ? primitive_resolution(node->primitive) : 1;
    // With Segments 3.5 (full 3), segments take values 3, 2, 1 and 0, and 1 is not the tip because
    // of the fraction. With Segments 3 the chain ends at value 1. With the base, that makes at
    // most floor(Segments) + 2 point sets, which matches horn_dispatch's plan.
    const bool tip = value == 0 || (value == 1 && !has_fraction(node));
    if (value == 0)
        CMStepRest(obj);
    else
        CMStep(obj);
    if (tip) {
        // With Top the tip collapses to one point. Setting value to 0 keeps the expand hook from
        // adding more segments.
        init_points(obj, horn_of(node)->top ? 1 : n, Ring);
        obj->value = 0;
        SD_rebuild_children(obj, node, o->p.instance, o->p.frame);
    } else {
        init_points(obj, n, Ring);
        // A rib is added when the value at index 1 is at most since. With 2 there, since runs 1, 2
        // (rib), 1, 2 (rib); with 1 or less, every segment gets a rib.
        if (CMChannelValue(obj, 1) <= o->p.since) {
            horn_add_rib(obj, node, o->p.rib, o->p.rec, o->p.frame);
            o->p.since = 0;
            o->p.rib += 1;
        }
        // A fractional chain's value-1 segment adds the last segment itself with value 0, because
        // the expand hook adds nothing below value 2.
        if (value == 1) {
            SegBlock last = o->p;
            last.since = 1;
            SD_child_add(obj, Ring ? HornSegT : HornSegA, ClassParamCopy(last), 0);
        }
    }
    // iter and rec are set again so the finishing step does not depend on what the rib or the
    // tip's children left in the globals.
    SF_iter = o->p.iter;
    SF_rec = o->p.rec;
    finish_points(obj, node, Ring, rib);
    return 0;
}

} // namespace

// ------------------------------------------------------------- services

void* SD_horn_params_new(SD_Struct* node, int value, int frame)
{
    // value is stored as the instance number.
    return ClassParamCopy(HornBlock{node, value, frame});
}

// Returns 0 for a non-Horn node and caps the value at the limit, so 2500 becomes 2000; no lower
// bound is applied.
double horn_segments(const SD_Struct* node)
{
    const SD_Horn* h = horn_of(node);
    if (!h)
        return 0;
    const double s = h->segments[0].value;
    return s > SD_HORN_SEGMENT_LIMIT ? SD_HORN_SEGMENT_LIMIT : s;
}

int horn_dispatch(cro_object* obj, SD_Struct* node, int instance, int frame)
{
    cro_class_fn cls = HornBaseC;
    switch (primitive_kind(node)) {
    case SD_PRIMITIVE_TUBE: cls = HornBaseT; break;
    case SD_PRIMITIVE_AREA: cls = HornBaseA; break;
    default: break;
    }
    // A tube or line is planned whole before its first ring: the base, a
    // ring a segment and the tip.
    if (cls != HornBaseC && node->primitive &&
        !SD_rings_plan(obj, node, std::floor(horn_segments(node)) + 2, primitive_resolution(node->primitive)))
        return 0;
    SD_child_add(obj, cls, ClassParamCopy(HornBlock{node, instance, frame}));
    return 0;
}

void horn_motion_setup(cro_object* obj, SD_Struct* node)
{
    const SD_Horn* h = horn_of(node);
    if (!h)
        return;
    const double segments = horn_segments(node);
    CM_alloc(obj);
    // Formulas get the capped segment count through SF_chdrn.
    SF_chdrn = segments;
    CMSetSteps(obj, segments);
    CM_channels_alloc(obj, 5);
    range_channel_set(obj, 0, h->tr[0].r[0]);
    range_channel_set(obj, 1, h->tr[0].r[1]);
    range_channel_set(obj, 2, h->dense[0]);
    range_channel_set(obj, 3, h->rot[0].r[0]);
    range_channel_set(obj, 4, h->rot[0].r[1]);
    range_channel_set(obj, 5, h->rot[0].r[2]);
    range_extra_set(obj, 4, h->scale[0]);
    range_extra_set(obj, 0, h->shape[0]);
    range_extra_set(obj, 1, h->steps[0]);
    range_extra_set(obj, 2, h->flap[0]);
    range_extra_set(obj, 3, h->screw[0]);
    const PointList* knots = h->knots.points;
    if ((h->mode & SD_HORN_SPLINE) && knots && knots->count > 0) {
        // Spline mode drops the smooth flag. The path parameter grows with the square of (10 −
        // curve): curve 10 gives 0.45, and curve 0 gives 0.45 + 0.035·100 = 3.95.
        CMSetFlags(obj, static_cast<short>(h->mode & ~SD_HORN_SMOOTH));
        const double c = 10.0 - h->knots.curve.value;
        CM_path_param_set(obj, 0.45 + 0.035 * c * c);
        CMSetPath(obj, knots->points, knots->count);
    } else {
        CMSetFlags(obj, h->mode);
        CM_path_clear(obj);
    }
    CM_scale_set(obj, h->move_scale.value);
    CM_length_set(obj, h->length[0].value);
    const PointList* shape = h->shape_knots.points;
    // The shape knots become the second path only with ApplyShape and at least one knot.
    if (h->apply_shape && shape && shape->count > 0)
        CM_path2_set(obj, shape->points, shape->count);
    else
        CM_path2_clear(obj);
}

double horn_section_scale(cro_object* obj, const SD_Struct* node)
{
    const SD_Horn* h = horn_of(node);
    if (h && h->apply_shape)
        return CMPathValue(obj);
    return CMChannelValue(obj, 0);
}

void horn_add_rib(cro_object* segment, SD_Struct* node, int rib, int rec, int frame)
{
    const SD_Horn* h = horn_of(node);
    if (!h || SD_namelist_count(h->ribs) == 0)
        return;
    SD_child_add(segment, RibBase, ClassParamCopy(NodeBlock{node, rib, rec, frame}));
}

// ---------------------------------------------------------------- classes

int HornBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(HornBaseObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|HornBase", HornBase, 0, nullptr);
    auto* o = rec<HornBaseObject>(obj);
    ClassParamTake(&o->p, param);
    if (!o->p.node || !horn_of(o->p.node))
        return 0;
    SD_obj_frame_globals(obj);
    // Only the outermost HornBase resets the range drivers.
    if (g_horn_depth == 0)
        range_drivers_reset();
    // The message shows the raw Segments value, while building uses the capped one.
    const double s = horn_of(o->p.node)->segments[0].value;
    if (s > SD_HORN_SEGMENT_LIMIT)
        Report_out("Horn '%s': %g segments, built with %d !!!\n", o->p.node->name, s, SD_HORN_SEGMENT_LIMIT);
    ++g_horn_depth;
    horn_dispatch(obj, o->p.node, o->p.instance, o->p.frame);
    --g_horn_depth;
    return 0;
}

int HornBaseC(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(BaseCObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|CM|HornC|HornBaseC", HornBaseC, CRO_KIND_GFX | CRO_KIND_CM,
                   base_c_expand);
    obj->destroy = CM_class_destroy;
    obj->size = CM_size;
    CM_init(obj);
    auto* o = rec<BaseCObject>(obj);
    ClassParamTake(&o->p, param);
    if (!o->p.node || !horn_of(o->p.node))
        return 0;
    SD_obj_set_flags(obj, SD_OBJ_NODE);
    horn_motion_setup(obj, o->p.node);
    // HornBaseC builds no geometry itself; its expand hook adds the first primitive copy and the
    // first segment.
    o->full = static_cast<int>(std::floor(horn_segments(o->p.node)));
    return 0;
}

int HornSegC(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(SegCObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|CM|HornSegC", HornSegC, CRO_KIND_GFX | CRO_KIND_CM,
                   seg_c_expand);
    obj->destroy = CM_class_destroy;
    obj->size = CM_size;
    CM_init(obj);
    auto* o = rec<SegCObject>(obj);
    ClassParamTake(&o->p, param);
    SD_Struct* node = o->p.node;
    if (!node || !horn_of(node))
        return 0;
    SD_obj_set_flags(obj, SD_OBJ_NODE);
    SF_iter = o->p.iter;
    SF_rec = o->p.rec;
    // Value 0 is a fractional chain's last segment: CMStepRest, a final primitive copy, then the
    // tip's children. Value 1 on a whole count is the tip, which gets children but no primitive
    // copy. Any other value is a plain segment whose copy seg_c_expand adds.
    if (value == 0) {
        CMStepRest(obj);
        SD_child_add(obj, CPrimitiv, ClassParamCopy(NodeBlock{node, o->p.rib, o->p.rec, o->p.frame}));
        obj->value = 0;
        SD_rebuild_children(obj, node, o->p.instance, o->p.frame);
    } else if (value == 1 && !has_fraction(node)) {
        CMStep(obj);
        SD_rebuild_children(obj, node, o->p.instance, o->p.frame);
    } else {
        CMStep(obj);
        if (CMChannelValue(obj, 1) <= o->p.since) {
            horn_add_rib(obj, node, o->p.rib, o->p.rec, o->p.frame);
            o->p.since = 0;
            o->p.rib += 1;
        }
        // On a fractional chain the final segment is added here with value 0, since 1 and the
        // possibly raised rib number.
        if (value == 1)
            SD_child_add(obj, HornSegC,
                         ClassParamCopy(SegBlock{node, 1, o->p.rib, o->p.iter, o->p.rec, o->p.frame, o->p.instance}), 0);
    }
    SF_iter = o->p.iter;
    SF_rec = o->p.rec;
    return 0;
}

int CPrimitiv(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(CPrimitivObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|CPrimitiv", CPrimitiv, 0, nullptr);
    auto* o = rec<CPrimitivObject>(obj);
    ClassParamTake(&o->p, param);
    if (!o->p.node)
        return 0;
    // parent is the chain object holding the motion record, whose section scale and screw are read
    // here. SF_iter and SF_rec are left at this copy's numbers.
    SF_iter = o->p.number;
    SF_rec = o->p.rec;
    const double s = horn_section_scale(parent, o->p.node);
    NodeScale(obj, s, s, s);
    const double screw = CMChannelValue(parent, 3);
    if (screw != 0)
        NodeRotateWorldZ(obj, screw);
    SD_build_primitive(obj, o->p.node);
    return 0;
}

int RibBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(RibObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|EMB|RibBase", RibBase, CRO_KIND_GFX, nullptr);
    obj->destroy = GFX_destroy;
    obj->size = GFX_size;
    GFX_init(obj);
    auto* o = rec<RibObject>(obj);
    ClassParamTake(&o->p, param);
    const SD_Horn* h = horn_of(o->p.node);
    if (!h)
        return 0;
    const int rib = o->p.number;
    SF_iter = rib;
    SF_rec = o->p.rec;
    // Reseeding with the rib number makes ribs with the same number draw the same random values.
    SD_random_seed(rib);
    emb_age_mark(obj, rib);
    const double screw = CMChannelValue(parent, 3);
    const double flap = CMChannelValue(parent, 2);
    const double scale = CMChannelValue(parent, 4);
    // Prints the scale of every rib as it builds.
    Report_out("scale : %g - iteration : %d\n", scale, rib);
    // A scale within 1e-9 of zero leaves the rib empty: no transforms are applied and no names are
    // rebuilt.
    if (std::fabs(scale) <= 1e-9)
        return 0;
    if (scale != 1)
        NodeScale(obj, scale, scale, scale);
    if (flap != 0)
        NodeRotateWorldZ(obj, flap);
    // The transforms run in this order: scale, flap about world Z, a quarter turn about world X,
    // then screw about world Z.
    NodeRotateWorldX(obj, static_cast<float>(M_PI / 2));
    if (screw != 0)
        NodeRotateWorldZ(obj, screw);
    // The names in Ribs are rebuilt with the rib number as instance.
    SD_rebuild_names(obj, h->ribs, rib, o->p.frame);
    return 0;
}

// The four points classes share base_points and seg_points; the template argument chooses a ring
// (tube) or a line (area).
int HornBaseT(cro_object* obj, int value, cro_object* parent, void* param)
{
    return base_points<true>(obj, value, parent, param);
}

int HornSegT(cro_object* obj, int value, cro_object* parent, void* param)
{
    return seg_points<true>(obj, value, parent, param);
}

int HornBaseA(cro_object* obj, int value, cro_object* parent, void* param)
{
    return base_points<false>(obj, value, parent, param);
}

int HornSegA(cro_object* obj, int value, cro_object* parent, void* param)
{
    return seg_points<false>(obj, value, parent, param);
}

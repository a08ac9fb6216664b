/*
 * Builds Leaf blades as chains of line segments, and Leaf hearts as one ring outline. LeafNormBase
 * fills the motion record, plans the rings, builds the base line and adds the first LeafNormSeg
 * with the whole step count as value. seg_expand then adds each next segment with the value one
 * less, down to the tip at value 1, which gets the children. After adding the chain, the base
 * rolls the segments' lines forward or back depending on the sign of rad_deform, and this roll
 * also applies the blade scale. LeafHeartBase is a one-point ring whose expand hook adds
 * LeafHeart, which draws a mirrored outline from the shape_y and shape_z ranges.
 */
#include "generate/leaf.h"

#include "generate/horn.h"
#include "generate/range_function.h"
#include "generate/rebuild.h"
#include "generate/section_shaping.h"
#include "generate/state.h"
#include "generate/view_object.h"
#include "model/leaf_records.h"
#include "model/node.h"
#include "model/primitive.h"
#include "report/report.h"
#include "runtime/class_build.h"
#include "runtime/formula.h"
#include "runtime/memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Blades are line sets (area) and the heart is a ring set (tube).
constexpr uint32_t kLeafKind = CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_AREA;
constexpr uint32_t kHeartKind = CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_TUBE;

// Block and kept fields of a segment.
struct SegBlock {
    SD_Struct* node;
    int instance;
    int frame;
    double width;     // at the base
    // shape_end is subtracted from the width in proportion to how near a segment is to the tip, in
    // full at the tip; see LeafNormSeg.
    double shape_end;
    double divisor;   // S: position = (S - level) / S
};

struct LeafBaseObject {
    LeafObject leaf;
    SD_BuildParams p;
};

struct LeafSegObject {
    LeafObject leaf;
    SegBlock p;
    int expanded;
};

struct HeartObject {
    PointsObject points;
    SD_BuildParams p;
    int expanded;
};

SD_Leaf* leaf_of(const SD_Struct* node)
{
    return node && node->type_code == 12 ? static_cast<SD_Leaf*>(node->type_record) : nullptr;
}

SD_Leaf_Heart* heart_of(const SD_Struct* node)
{
    return node && node->type_code == 13 ? static_cast<SD_Leaf_Heart*>(node->type_record) : nullptr;
}

int resolution(const SD_Struct* node)
{
    return node->primitive ? primitive_resolution(node->primitive) : 1;
}

bool knots_apply(const SD_Leaf* r)
{
    // Counts only with ApplyShape and at least one knot, whereas current_width looks at ApplyShape
    // alone.
    return r->apply_shape && r->shape_knots.points && r->shape_knots.points->count > 0;
}

// Current blade width of a chain object: the outline with ApplyShape, else
// the Shape channel.
double current_width(cro_object* obj, const SD_Leaf* r)
{
    return r->apply_shape ? CMPathValue(obj) : CMChannelValue(obj, 0);
}

// Index of the last point whose value is not 0, or -1.
int last_nonzero(const SD_FlatCurve& c)
{
    const PointList* l = c.points;
    // Reads the y of each point starting from the end; a null list or all zeros gives -1.
    for (int i = l ? l->count - 1 : -1; i >= 0; --i)
        if (l->points[i][1] != 0)
            return i;
    return -1;
}

// The tip's children and the segments' roll work on the chain only.
bool is_segment(const cro_object* obj)
{
    return obj && obj->class_fn == LeafNormSeg;
}

// One cross-section turned about a centre at z = -e (side -1: behind the
// base) or z = +e (side 1: ahead at the tip), then the blade scale.
void roll_points(cro_object* obj, double e, int side, const SD_Leaf* r)
{
    // A point at angle φ from the axis through the centre ends at (1 + alpha)·φ at the same
    // radius, so alpha 0 leaves the section as it is and alpha 1 doubles each angle.
    const double alpha = r->rad_deform[0].value;
    const double g_offset = side < 0 ? e : -e;
    TubeRing* ring = PointsRing(obj);
    for (int i = 0; i < ring->count; ++i) {
        float* p = ring->points[i].position;
        const double x = p[0];
        const double g = p[2] + g_offset;
        const double radius = std::sqrt(g * g + x * x);
        // Points at the centre stay where they are; the clamp keeps rounding from pushing asin
        // outside ±1.
        if (radius > 1e-9) {
            const double l = std::asin(std::clamp(x / radius, -1.0, 1.0)) * alpha;
            p[0] = static_cast<float>(g * std::sin(l) + x * std::cos(l));
            p[2] = static_cast<float>(g * std::cos(l) - x * std::sin(l) - g_offset);
        }
    }
    const double w = reinterpret_cast<LeafObject*>(obj)->width;
    // Blade scale: x takes half the width, while y and z take the full width, each multiplied by
    // the Scale record.
    PointsScale(obj, r->scale[0].x.value * w * 0.5, r->scale[0].y.value * w, r->scale[0].z.value * w);
}

short seg_expand(cro_object* obj)
{
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    auto* o = reinterpret_cast<LeafSegObject*>(obj);
    if (obj->value > 1 && o->p.node && !o->expanded) {
        o->expanded = 1;
        // The next segment gets the same block, so width, shape_end and divisor stay as the base
        // set them.
        SD_child_add(obj, LeafNormSeg, ClassParamCopy(o->p), obj->value - 1);
    }
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

short heart_base_expand(cro_object* obj)
{
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    auto* o = reinterpret_cast<HeartObject*>(obj);
    if (obj->value > 1 && o->p.node && !o->expanded) {
        o->expanded = 1;
        // The outline is added with value 2 and a fresh block for the node.
        SD_child_add(obj, LeafHeart, SD_build_params_new(o->p.node, o->p.value, o->p.frame), 2);
    }
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

void points_class(cro_object* obj, int value, cro_object* parent, const char* path, cro_class_fn cls,
                  uint32_t kind, short (*expand)(cro_object*))
{
    ClassHeaderSet(obj, value, parent, path, cls, kind, expand);
    obj->destroy = PointsFree;
    obj->size = PointsSize;
    PointsInit(obj);
}

// The head of the Leaf classes: the record, its block, the mark and the
// Leaf record (null when the block names no Leaf).
template <typename O>
SD_Leaf* leaf_head(O* o, int value, cro_object* parent, void* param, const char* path, cro_class_fn cls,
                   short (*expand)(cro_object*))
{
    cro_object* obj = &o->leaf.points.cm.base;
    points_class(obj, value, parent, path, cls, kLeafKind, expand);
    ClassParamTake(&o->p, param);
    // The segment flag is set even when the block names no Leaf.
    SD_obj_set_flags(obj, SD_OBJ_LEAF_SEGMENT);
    SD_Leaf* r = leaf_of(o->p.node);
    o->leaf.leaf = r;
    return r;
}

} // namespace

// ------------------------------------------------------------- services

double leaf_steps(const SD_Struct* node)
{
    const SD_Leaf* r = leaf_of(node);
    if (!r)
        return 1;
    // Fewer than one step has no tip; more than the limit nests too deep.
    double s = std::clamp(static_cast<double>(r->segments[0].value), 1.0, static_cast<double>(SD_HORN_SEGMENT_LIMIT));
    // Above 2, the steps beyond the first two scale with quality. Segments 10 at quality 0.5 gives
    // 8·0.5 + 2.4 = 6.4, which floors to 6; at quality 1 it gives 10.4, which floors to 10.
    // Without SD_global, quality is 1.
    if (s > 2) {
        const double q = SD_global ? SD_global->quality : 1.0;
        s = (s - 2) * q + 2.4;
    }
    return s;
}

void leaf_motion_setup(cro_object* base, SD_Struct* node)
{
    const SD_Leaf* r = leaf_of(node);
    if (!r)
        return;
    SD_obj_frame_globals(base);
    CM_alloc(base);
    // The motion uses the floored step count, while the segment's divisor keeps the fractional
    // one.
    CMSetSteps(base, std::floor(leaf_steps(node)));
    CM_channels_alloc(base, 1);
    range_channel_set(base, 2, r->dense[0]);
    range_channel_set(base, 3, r->rot[0].r[0]);
    range_channel_set(base, 4, r->rot[0].r[1]);
    range_channel_set(base, 5, r->rot[0].r[2]);
    range_extra_set(base, 0, r->shape[0]);
    CMSetFlags(base, CM_FLAG_SCALE_PER_STEP);
    CM_scale_set(base, r->move_scale.value);
    CM_length_set(base, r->length[0].value);
    if (knots_apply(r))
        CM_path2_set(base, r->shape_knots.points->points, r->shape_knots.points->count);
    else
        CM_path2_clear(base);
}

void leaf_add_segment(cro_object* base, SD_Struct* node, int instance, int frame, double width,
                      double shape_end)
{
    const double s = leaf_steps(node);
    // The divisor is steps minus one, or steps itself when steps is 1; 6.4 gives 5.4.
    const SegBlock b = {node, instance, frame, width, shape_end, s > 1 ? s - 1 : s};
    SD_child_add(base, LeafNormSeg, ClassParamCopy(b), CM_get_steps_int(base));
}

void leaf_roll(cro_object* obj, double offset, const SD_Leaf* leaf)
{
    // matrix[14] is added to the caller's offset, so e grows along the chain and deeper segments
    // roll about a farther centre.
    const double e = obj->matrix[14] + offset;
    roll_points(obj, e, -1, leaf);
    for (int i = 0; i < obj->child_count; ++i)
        if (cro_object* c = obj->children[i].child; is_segment(c))
            leaf_roll(c, e, leaf);
}

void leaf_roll_back(cro_object* obj, double* offset, const SD_Leaf* leaf)
{
    // The back roll works from the tip: children roll first and add their offsets into e, so each
    // segment's centre lies ahead by the sum of the matrix[14] values below it.
    double e = 0;
    for (int i = 0; i < obj->child_count; ++i)
        if (cro_object* c = obj->children[i].child; is_segment(c))
            leaf_roll_back(c, &e, leaf);
    roll_points(obj, e, 1, leaf);
    *offset += e + obj->matrix[14];
}

void leaf_roll_start(cro_object* base, const SD_Leaf* leaf)
{
    for (int i = 0; i < base->child_count; ++i)
        if (cro_object* c = base->children[i].child; is_segment(c))
            leaf_roll(c, 0, leaf);
}

void leaf_roll_back_start(cro_object* base, const SD_Leaf* leaf)
{
    for (int i = 0; i < base->child_count; ++i) {
        // Each direct segment child starts its back roll from its own zero offset.
        double e = 0;
        if (cro_object* c = base->children[i].child; is_segment(c))
            leaf_roll_back(c, &e, leaf);
    }
}

// ---------------------------------------------------------------- classes

int LeafNormBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(LeafBaseObject)) : CRO_ALLOC_ARENA;
    auto* o = reinterpret_cast<LeafBaseObject*>(obj);
    SD_Leaf* r = leaf_head(o, value, parent, param, "Base|AG|GFX|CM|Points|Area|LeafN|LeafNormBase", LeafNormBase,
                           nullptr);
    if (!r)
        return 0;
    SD_Struct* node = o->p.node;
    // The message shows the raw Segments value; leaf_steps caps it for building.
    if (r->segments[0].value > SD_HORN_SEGMENT_LIMIT)
        Report_out("Leaf '%s': %g segments, built with %d !!!\n", node->name, r->segments[0].value,
                    SD_HORN_SEGMENT_LIMIT);
    // Any point off zero in a tropism curve asks for the bending pass.
    if (SD_global && !SD_global->treePass && (last_nonzero(r->phototropism) >= 0 || last_nonzero(r->gravitropism) >= 0))
        SD_global->treePass = 1;
    // The blade is planned whole before its first line: the base, a line a
    // step and the tip.
    if (!SD_rings_plan(obj, node, std::floor(leaf_steps(node)) + 2, resolution(node)))
        return 0;
    leaf_motion_setup(obj, node);
    PointsInitLine(obj, resolution(node));
    if (node->primitive && node->primitive->separator)
        PointsSetFlagA(obj);
    primitive_apply_line_options(obj, node);
    const double w = current_width(obj, r);
    double e;
    // e becomes shape_end: the last shape knot's x with ApplyShape, otherwise the Shape range
    // applied at its end value.
    if (r->apply_shape) {
        const PointList* k = r->shape_knots.points;
        e = k && k->count > 0 ? k->points[k->count - 1][0] : 0;
    } else {
        e = range_apply(r->shape[0], r->shape[0].end);
    }
    primitive_apply_displace(obj, node);
    o->leaf.width = static_cast<float>(w);
    o->leaf.position = 0;
    // The tip's children take the Leaf's own instance number.
    leaf_add_segment(obj, node, o->p.value, o->p.frame, w, e);
    // A rad_deform of 0 or more rolls forward from the base; a negative value rolls back from the
    // tip.
    if (r->rad_deform[0].value >= 0)
        leaf_roll_start(obj, r);
    else
        leaf_roll_back_start(obj, r);
    return 0;
}

int LeafNormSeg(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(LeafSegObject)) : CRO_ALLOC_ARENA;
    auto* o = reinterpret_cast<LeafSegObject*>(obj);
    SD_Leaf* r = leaf_head(o, value, parent, param, "Base|AG|GFX|CM|Points|Area|LeafN|LeafNormSeg", LeafNormSeg,
                           seg_expand);
    if (!r)
        return 0;
    SD_Struct* node = o->p.node;
    const double divisor = o->p.divisor;
    // position runs from base to tip; with divisor 5, value 5 gives 0 and value 1 gives 0.8. A
    // zero divisor gives 0.
    o->leaf.position = static_cast<float>(divisor != 0 ? (divisor - value) / divisor : 0);
    CMStep(obj);
    const int n = resolution(node);
    if (value == 1) {
        PointsInitLine(obj, r->top ? 1 : n);
        // SF_iter and SF_rec are saved around the tip's children so the rest of this segment's
        // build keeps them.
        const double iter = SF_iter, rec_depth = SF_rec;
        SD_rebuild_children(obj, node, o->p.instance, o->p.frame);
        SF_iter = iter;
        SF_rec = rec_depth;
        obj->value = 0;
    } else {
        PointsInitLine(obj, n);
    }
    primitive_apply_line_options(obj, node);
    const double steps = CM_get_steps(obj);
    const double fraction = steps != 0 ? (value - 1) / steps : 0;
    // The width narrows by the part of shape_end still to come; with 4 steps, value 4 subtracts
    // 0.25·shape_end and value 1 subtracts all of it.
    o->leaf.width = static_cast<float>(current_width(obj, r) - (1 - fraction) * o->p.shape_end);
    primitive_apply_displace(obj, node);
    return 0;
}

int LeafHeartBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(HeartObject)) : CRO_ALLOC_ARENA;
    points_class(obj, value, parent, "Base|AG|GFX|CM|Points|Tube|LeafHeartBase", LeafHeartBase, kHeartKind,
                 heart_base_expand);
    auto* o = reinterpret_cast<HeartObject*>(obj);
    ClassParamTake(&o->p, param);
    // The base holds a single-point ring; the outline is built by LeafHeart.
    PointsInitRing(obj, 1);
    if (o->p.node && o->p.node->primitive && o->p.node->primitive->separator)
        PointsSetFlagA(obj);
    return 0;
}

int LeafHeart(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(HeartObject)) : CRO_ALLOC_ARENA;
    points_class(obj, value, parent, "Base|AG|GFX|CM|Points|Tube|LeafHeart", LeafHeart, kHeartKind, nullptr);
    auto* o = reinterpret_cast<HeartObject*>(obj);
    ClassParamTake(&o->p, param);
    SD_Struct* node = o->p.node;
    const SD_Leaf_Heart* h = heart_of(node);
    if (!h)
        return 0;
    // Not scaled by the quality factor; an even count the ring can hold.
    const int resolution_value = node->primitive ? node->primitive->points[0].value : 0;
    const int n = std::clamp(2 * resolution_value, 0, TUBE_RING_MAX - 1);
    const int half = n / 2;
    // Refused, the outline is left out; the children still build.
    if (n > 0 && SD_rings_plan(obj, node, 1, n)) {
        PointsInitRing(obj, n);
        TubeRing* ring = PointsRing(obj);
        const Range& ry = h->shape_y[0];
        const Range& rz = h->shape_z[0];
        double y = ry.begin, z = rz.begin;
        const float first[3] = {0, static_cast<float>(range_apply(ry, y)), static_cast<float>(range_apply(rz, z))};
        TubePointSet(&ring->points[0], first);
        // Point 0 is the top. For k = 1 to half, theta steps through half a turn, and point k and
        // its mirror n − k get x = ±sin theta. With 4 points (n 8, half 4) the steps are 45°, and
        // point 4 is written twice on the axis.
        for (int k = 1; k <= half; ++k) {
            const double theta = k * 3.1415927 / half;
            // y and z move linearly from begin to end across the half, each passed through its
            // range.
            y += (static_cast<double>(ry.end) - ry.begin) / half;
            z += (static_cast<double>(rz.end) - rz.begin) / half;
            const float s = static_cast<float>(std::sin(theta));
            const float fy = static_cast<float>(range_apply(ry, y));
            const float fz = static_cast<float>(range_apply(rz, z));
            const float right[3] = {s, fy, fz};
            const float left[3] = {-s, fy, fz};
            TubePointSet(&ring->points[k], right);
            TubePointSet(&ring->points[n - k], left);
        }
        // The outline starts just below the origin.
        PointsTranslate(obj, 0, -first[1], -first[2] - 0.01);
        const SD_Transform* t = node->primitive ? node->primitive->transform : nullptr;
        const double sx = t ? t->scale.x.value : 1, sy = t ? t->scale.y.value : 1, sz = t ? t->scale.z.value : 1;
        // The points are scaled by the primitive transform times the heart's Scale; rotation and
        // translation apply only when there is a transform.
        PointsScale(obj, sx * h->scale[0].x.value, sy * h->scale[0].y.value, sz * h->scale[0].z.value);
        if (t) {
            PointsRotate(obj, t->rotate.x.value, t->rotate.y.value, t->rotate.z.value);
            PointsTranslate(obj, t->translate.x.value, t->translate.y.value, t->translate.z.value);
        }
    }
    // Children get half + 1 as instance, the number of outline rows from top to bottom; they get 1
    // when the count is zero.
    SD_rebuild_children(obj, node, half > 0 ? half + 1 : 1, o->p.frame);
    return 0;
}

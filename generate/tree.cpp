/*
 * Builds the geometry of version 1 and 2 trees for nodes whose type code is 9. TreeBase calls
 * tree_dispatch, which adds a base child of class TreeBaseT, TreeBaseV2 or TreeBaseV3 by the
 * tree's version. base_class plans the stem: scale, segment count, and a position list whose x is
 * a place along the stem and whose z marks a branch. The base expands into its first segment, and
 * each segment into the next one plus a BranchBase at branch-marked places. Running angles pass
 * from each parent's TreeSegState to its child, while SF_iter and SF_rec are set per segment and
 * branch and restored afterwards.
 */
#include "generate/tree.h"

#include "generate/embedded_age.h"
#include "generate/horn.h"
#include "generate/primitive_node.h"
#include "generate/prune.h"
#include "generate/rebuild.h"
#include "generate/section_shaping.h"
#include "generate/state.h"
#include "generate/view_object.h"
#include "generate/world_instance.h"
#include "model/compound_param.h"
#include "model/name_list.h"
#include "model/node.h"
#include "model/primitive.h"
#include "model/tree_record.h"
#include "report/report.h"
#include "runtime/class_build.h"
#include "runtime/curve_eval.h"
#include "runtime/formula.h"
#include "runtime/gfx.h"
#include "runtime/memory.h"
#include "runtime/node_transform.h"
#include "runtime/placement.h"
#include "view/view_record.h"

#include <cmath>
#include <cstdio>

namespace {

// The dispatcher's record: the cro_object header comes first and its parameter block follows,
// which is the layout rec<TreeBaseRecord> relies on.
struct TreeBaseRecord {
    cro_object base;
    TreeBaseBlock p;
};

// Valid only when obj was allocated at the record size that the class's size query returned for T.
template <typename T>
T* rec(cro_object* obj)
{
    return reinterpret_cast<T*>(obj);
}

// tree_curve's which picks by position in this table, so the TREE_* constants must follow this
// order; which must lie in 0 to 12.
const SD_FlatCurve& curve_of(const SD_Tree* r, int which)
{
    const SD_FlatCurve* curves[] = {&r->branchiness, &r->forkiness,    &r->fork_angle,   &r->shape, &r->scale,
                                    &r->geom_scale,  &r->angle,        &r->screw,        &r->deviate,
                                    &r->phototropism, &r->gravitropism, &r->kruschtl,    &r->dense};
    return *curves[which];
}

// Used on base objects and on the p.base pointer that segments and branches carry.
TreeBaseObject* base_of(cro_object* obj)
{
    return rec<TreeBaseObject>(obj);
}

// A single plain point at t = 1, for trees that sampled nothing.
PointList* single_tip()
{
    // x = 1 is the position and z = 0 means no branch mark. A failed allocation or append is
    // fatal.
    PointList* l = Points_new();
    const float p[3] = {1, 0, 0};
    if (!l || !Points_append(l, p))
        cro_fatal(2);
    return l;
}

// ------------------------------------------------------------ set-up

void base_setup_v1(TreeBaseObject* b, SD_Struct* node, bool v2)
{
    // The nested case worked through: with no enclosing segment, ini 2, segments 5 and branch_num
    // 3, version 1 gives tree_scale 2, seg_target 10, branch_target 8 and count 10, while version
    // 2 gives seg_target 10, branch_target 4 and count 5.
    SD_Tree* r = tree_of(node);
    cro_object* obj = &b->points.cm.base;
    b->world = world_current();
    b->version = r->version;
    const PointList* knots = r->knots.points;
    // The spline is used only when the mode bit is set and there are knots. Otherwise the length
    // is 20, the same constant tree_step uses without knots.
    if ((r->mode & SD_TREE_SPLINE) && knots && knots->count > 0) {
        b->spline_length = Points_length(knots);
        b->knots = knots;
    } else {
        b->spline_length = 20;
    }
    const double segments = r->segments[0].value;
    // The branch target counts one more than branch_num.
    const double branches = r->branch_num[0].value + 1;
    const double ini = r->ini_scale[0].value;
    double seg_target, branch_target, tree_scale;
    // Inside another tree's segment, scale, radius and density come from that segment's state, and
    // the parent is moved along z by trans_z times the enclosing radius.
    if (cro_object* e = tree_enclosing_segment(obj)) {
        const TreeSegState* s = tree_seg_state(e);
        tree_scale = ini * s->scale;
        seg_target = v2 ? tree_scale * segments : segments * s->scale;
        branch_target = v2 ? branches : branches * s->scale;
        b->radius_factor = s->radius;
        b->density_factor = s->density;
        if (obj->parent)
            NodeMoveAlongZ(obj->parent, r->trans_z[0].value * s->radius);
        // The clamps come after the targets are computed, so the targets use the unclamped scale.
        if (tree_scale < 0.0001)
            tree_scale = 0.0001;
        if (b->density_factor < 0.0001f)
            b->density_factor = 0.0001f;
    } else {
        tree_scale = ini < 0.0001 ? 0.0001 : ini;
        seg_target = v2 ? tree_scale * segments : segments * tree_scale;
        branch_target = v2 ? branches : branches * tree_scale;
        b->radius_factor = b->density_factor = 1;
    }
    b->tree_scale = static_cast<float>(tree_scale);
    double count;
    // Version 1 takes the larger of the two targets, so there are at least as many segments as
    // branches; version 2 counts the raw segments value.
    if (v2) {
        count = std::floor(segments);
    } else {
        if (seg_target < branch_target)
            seg_target = branch_target;
        count = std::floor(seg_target);
    }
    b->segment_target = static_cast<float>(seg_target);
    b->branch_target = static_cast<float>(branch_target);
    // The count is capped, with a report, by tree_chain_limit, and floored at 0 before it is
    // narrowed to int16_t.
    count = tree_chain_limit(node, count);
    if (count < 0)
        count = 0;
    b->segment_count = static_cast<int16_t>(count);
    // n branch places are drawn from the branchiness curve by area, at most SD_HORN_SEGMENT_LIMIT
    // of them.
    double n = std::floor(branch_target);
    if (n > SD_HORN_SEGMENT_LIMIT)
        n = SD_HORN_SEGMENT_LIMIT;
    if (n > 0) {
        b->samples = Points_sample_by_area(r->branchiness.points, static_cast<float>(n));
        if (!b->samples)
            cro_fatal(2);
    }
    // Segments left over after the branches: with count 10 and n 8, k is 2 and the samples are
    // refined. With k at or below 0 the samples themselves become the positions, each one marked
    // as a branch (z = 1).
    const int k = b->segment_count - static_cast<int>(n > 0 ? n : 0);
    if (b->samples) {
        if (k <= 0) {
            b->positions = b->samples;
            for (int i = 0; i < b->positions->count; ++i)
                b->positions->points[i][2] = 1;
        } else {
            b->positions = Points_refine(b->samples, k);
            Points_free(b->samples);
            if (!b->positions)
                cro_fatal(2);
        }
        // Either the list now lives on as positions or it was freed, so dropping the pointer keeps
        // tree_base_destroy from freeing it again.
        b->samples = nullptr;
    }
    // A tree that sampled nothing still gets one position, the tip at 1.
    if (!b->positions || b->positions->count == 0) {
        Points_free(b->positions);
        b->positions = single_tip();
    }
    // Only version 1 publishes its branch target into the formula global SF_chdrn.
    if (!v2)
        SF_chdrn = branch_target;
}

void tree_base_setup(TreeBaseObject* b, SD_Struct* node)
{
    // Version 2 takes the version 2 rules; every other version takes the version 1 path.
    base_setup_v1(b, node, tree_of(node)->version == 2);
}

// Step length and the running angles of a version-1 or 2 segment at index i.
void tree_step(TreeSegState* s, const SD_Tree* r, const TreeBaseObject* b, int i, bool turn, bool v2)
{
    // d is the gap between neighbouring positions. The version 2 end runs to tree_scale and the
    // version 1 end to 1. Example for version 1 without knots, positions 0.2 and 0.5, density 1,
    // tree_scale 2: step = 0.3 × 2 × 20 = 12.
    const int c = b->positions->count;
    double d;
    if (v2 && i == b->grown)
        d = b->tree_scale - tree_position(b, i - 1);
    else if (!v2 && i >= c)
        d = 1 - tree_position(b, c - 1);
    else
        d = tree_position(b, i) - tree_position(b, i - 1);
    const double k = v2 ? b->density_factor : b->density_factor * b->tree_scale;
    s->step = static_cast<float>(d * k * (b->knots ? b->spline_length : 20));
    // screw_angle advances on every step; branch_angle advances only at branch-marked places, and
    // only when turn is set, so branches spiral round the stem.
    const double screw = TREE_PHI * 2 * tree_curve(r, TREE_SCREW, s->position);
    if (turn && tree_mark(b, i) == 1)
        s->branch_angle = static_cast<float>(s->branch_angle + screw);
    s->screw_angle = static_cast<float>(s->screw_angle + screw);
}

double path_param(const SD_Tree* r)
{
    // A curve value of 10 gives 0.45 and a value of 0 gives 0.45 + 0.035 × 100 = 3.95.
    const double c = 10.0 - r->knots.curve.value;
    return 0.45 + 0.035 * c * c;
}

void tree_follow_spline(cro_object* obj, TreeSegState* s, const SD_Tree* r, const TreeBaseObject* b, int i, int last)
{
    // Builds the segment's frame in the base's space by multiplying in each ancestor matrix that
    // is set, up to and including the base.
    float m[16];
    M4_copy(m, obj->matrix);
    for (cro_object* a = obj->parent; a; a = a->parent) {
        if (a->flags & CRO_FLAG_MATRIX_SET) {
            float out[16];
            M4_mult(out, a->matrix, m);
            M4_copy(m, out);
        }
        if (a == &b->points.cm.base)
            break;
    }
    // At or past the last segment the frame is only computed and no steering is done.
    if (i >= last)
        return;
    float inverse[16];
    M4_invert_affine(inverse, m);
    const int c = b->positions->count;
    const double pi = tree_position(b, i);
    // The search step is a third of the gap to the next position, or of the gap to 1 at the end.
    const double delta = (i + 1 < c ? tree_position(b, i + 1) - pi : 1 - pi) / 3;
    // The spline parameter never goes back: it starts at the later of this position and where the
    // parent segment stopped.
    double u = pi > s->spline_param ? pi : s->spline_param;
    float q[3] = {0, 0, 0};
    // Advances until the spline point lies at least one step from the segment's origin (the matrix
    // translation at m + 12), or u reaches 1. The guard bounds the loop.
    for (int guard = 0; guard < 100000; ++guard) {
        Points_eval(b->knots, static_cast<float>(u), static_cast<float>(path_param(r)), b->spline_length, q);
        if (V3_distance(q, m + 12) >= s->step || u >= 1 || delta <= 0)
            break;
        u += delta;
    }
    s->spline_param = static_cast<float>(u);
    float v[3];
    // The target is taken into segment-local space, and the segment turns toward it unless it sits
    // at the origin.
    M4_transform_point(v, inverse, q);
    if (std::fabs(v[0]) >= 0.0001 || std::fabs(v[1]) >= 0.0001 || std::fabs(v[2]) >= 0.0001) {
        float e[16];
        M4_from_direction(e, v);
        NodeMultMatrix(obj, e);
    }
}

void tree_kink(cro_object* obj, const TreeSegState* s, const SD_Tree* r)
{
    // A non-zero kruschtl value bends the segment about x by k × π, with the bend placed between
    // the two screw rotations so it lies in the screw direction.
    NodeMoveAlongZ(obj, s->step);
    const double k = tree_curve(r, TREE_KRUSCHTL, s->position);
    if (k != 0) {
        NodeRotateWorldZ(obj, s->screw_angle);
        NodeRotateWorldX(obj, k * 3.1415927f);
        NodeRotateWorldZ(obj, -s->screw_angle);
    }
}

// The ring of a version-1 or 2 object, always at the primitive's full
// quality; other primitives get their own object.
void v1_ring(cro_object* obj, SD_Struct* node, double radius, int points, bool separator)
{
    if (tree_primitive_kind(node) != SD_PRIMITIVE_TUBE) {
        SD_build_primitive(obj, node);
        return;
    }
    // Quality is forced to 1 and then restored, so the current quality factor never thins a tree
    // ring.
    const float saved = SD_global->quality;
    SD_global->quality = 1;
    PointsInitRing(obj, points);
    if (separator && node->primitive->separator)
        PointsSetFlagA(obj);
    tree_finish_points(obj, node, radius, true);
    SD_global->quality = saved;
}

int full_resolution(const SD_Struct* node)
{
    // The first points value of the primitive, or 1 for a node without one.
    return node->primitive ? node->primitive->points[0].value : 1;
}

// ------------------------------------------------------------ classes 1, 2

template <bool V2>
short base_expand(cro_object* obj)
{
    // The first segment's value is segment_count + 1, and each segment hands value − 1 to the
    // next. With 3 segments the values run 4, 3, 2, 1, and the segment with value 1 is the tip. A
    // version 2 base with grown 0 adds no segment.
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    TreeBaseObject* b = base_of(obj);
    if (obj->value > 1 && b->node && !b->expanded) {
        b->expanded = 1;
        const int level = (V2 ? b->grown : b->segment_count) + 1;
        if (!V2 || b->grown > 0)
            SD_child_add(obj, V2 ? TreeSegV2 : TreeSegT,
                         ClassParamCopy(TreeSegBlock{b->node, obj, 0, 1, static_cast<int>(SF_iter),
                                                static_cast<int>(SF_rec), b->frame, 0}),
                         level);
    }
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

template <bool V2>
short seg_expand(cro_object* obj)
{
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    auto* o = rec<TreeSegObject>(obj);
    // expanded makes this run once. The next segment gets index + 1; at a branch-marked index,
    // with branch names present, it also gets branch + 1 and a BranchBase child is added for this
    // index.
    if (obj->value > 1 && o->p.node && !o->expanded) {
        o->expanded = 1;
        const TreeBaseObject* b = base_of(o->p.base);
        const SD_Tree* r = tree_of(o->p.node);
        TreeSegBlock next = o->p;
        next.index += 1;
        const bool branch = tree_mark(b, o->p.index) == 1 && SD_namelist_count(r->branches) > 0;
        if (branch)
            next.branch += 1;
        SD_child_add(obj, V2 ? TreeSegV2 : TreeSegT, ClassParamCopy(next), obj->value - 1);
        if (branch)
            SD_child_add(obj, BranchBase,
                         ClassParamCopy(TreeBranchBlock{o->p.node, o->p.base, o->p.index, o->p.branch, o->p.rec, o->p.frame}));
    }
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

template <bool V2>
int base_class(cro_object* obj, int value, cro_object* parent, void* param)
{
    // The size query: with a null obj, value 0 asks for the record size and any other value for
    // the arena code.
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(TreeBaseObject)) : CRO_ALLOC_ARENA;
    TreeBaseObject* b =
        V2 ? tree_base_begin(obj, value, parent, param, "Base|AG|GFX|CM|Points|Tube|TreeSeg|Tree|TreeBaseV2",
                             TreeBaseV2, base_expand<true>)
           : tree_base_begin(obj, value, parent, param, "Base|AG|GFX|CM|Points|Tube|TreeSeg|Tree|TreeBaseT",
                             TreeBaseT, base_expand<false>);
    if (!b)
        return 0;
    SD_Tree* r = tree_of(b->node);
    // The base is the first ring, at the first position; version 2 normalises that position by
    // tree_scale.
    tree_base_setup(b, b->node);
    TreeSegState* s = &b->seg;
    s->branch_angle = s->screw_angle = s->spline_param = 0;
    s->position = V2 ? static_cast<float>(tree_position(b, 0) / b->tree_scale) : 0;
    tree_seg_measures(s, b);
    tree_step(s, r, b, 0, false, V2);
    if (V2) {
        // Counts the leading positions below tree_scale, so a version 2 tree grows only part of
        // its stem. Positions 0.3, 0.6 and 0.9 with tree_scale 0.7 give grown 2.
        int g = 0;
        while (g < b->positions->count && b->positions->points[g][0] < b->tree_scale)
            ++g;
        b->grown = static_cast<int16_t>(g > SD_HORN_SEGMENT_LIMIT ? SD_HORN_SEGMENT_LIMIT : g);
    }
    // The stem is planned whole before its first ring: the base, a ring a
    // segment and the tip. Refused, nothing of it is built.
    if (!SD_rings_plan(obj, b->node, (V2 ? b->grown : b->segment_count) + 2, full_resolution(b->node))) {
        // Marked expanded so that base_expand adds no segments to a refused stem.
        b->expanded = 1;
        return 0;
    }
    if (b->knots)
        tree_follow_spline(obj, s, r, b, 0, V2 ? b->grown : b->segment_count);
    v1_ring(obj, b->node, s->radius, full_resolution(b->node), true);
    const GLKamera* view = SD_global->view;
    // Shows the knot path on the base using the same path parameter as tree_follow_spline, so the
    // drawn path matches the one followed.
    if (view && (view->display_flags & VIEW_SHOW_PATHS) && r->knots.points && r->knots.points->count > 0) {
        CM_alloc(obj);
        CMSetFlags(obj, 4);
        CM_path_param_set(obj, path_param(r));
        CMSetStepsInt(obj, 30);
        CMSetPath(obj, r->knots.points->points, r->knots.points->count);
    }
    return 0;
}

template <bool V2>
int seg_class(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(TreeSegObject)) : CRO_ALLOC_ARENA;
    const uint32_t kind = CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_TUBE;
    if (V2)
        ClassHeaderSet(obj, value, parent, "Base|AG|GFX|CM|Points|Tube|TreeSeg|TreeSegV2", TreeSegV2, kind,
                       seg_expand<true>);
    else
        ClassHeaderSet(obj, value, parent, "Base|AG|GFX|CM|Points|Tube|TreeSeg|TreeSegT", TreeSegT, kind,
                       seg_expand<false>);
    obj->destroy = PointsFree;
    obj->size = PointsSize;
    PointsInit(obj);
    auto* o = rec<TreeSegObject>(obj);
    // Without a tree or a base the object stays a bare Points object.
    ClassParamTake(&o->p, param);
    SD_Struct* node = o->p.node;
    const SD_Tree* r = tree_of(node);
    if (!r || !o->p.base)
        return 0;
    const TreeBaseObject* b = base_of(o->p.base);
    tree_seg_init(obj);
    // The formula globals take this segment's values before anything is built below it.
    SF_rec = o->p.rec;
    SF_iter = o->p.iter;
    TreeSegState* s = &o->seg;
    // The running angles and spline parameter continue from the parent, which is the base or the
    // previous segment.
    if (const TreeSegState* above = tree_seg_state(parent)) {
        s->branch_angle = above->branch_angle;
        s->screw_angle = above->screw_angle;
        s->spline_param = above->spline_param;
    }
    const int i = o->p.index;
    const int last = V2 ? b->grown : b->segment_count;
    // A tree of no segments has its tip at the one point t = 1.
    double t = tree_position(b, i == last && i > 0 ? i - 1 : i);
    if (V2)
        t /= b->tree_scale;
    s->position = static_cast<float>(t);
    tree_seg_measures(s, b);
    tree_step(s, r, b, i, true, V2);
    if (b->knots)
        tree_follow_spline(obj, s, r, b, i, last);
    tree_kink(obj, s, r);
    const int n = full_resolution(node);
    // The tip is a single point when the tree has a top, otherwise a full ring. The node's
    // children are built there, and the segment's SF values are restored afterwards.
    if (value <= 1) {
        v1_ring(obj, node, s->radius, r->top ? 1 : n, false);
        SD_obj_set_flags(obj, TREE_MARK_TIP);
        SD_rebuild_children(obj, node, o->p.iter, o->p.frame);
        tree_restore_globals(o->p.iter, o->p.rec);
    } else {
        v1_ring(obj, node, s->radius, n, false);
    }
    return 0;
}

} // namespace

// ------------------------------------------------------------- services

SD_Tree* tree_of(const SD_Struct* node)
{
    // Type code 9 marks tree records; any other node gives null.
    return node && node->type_code == 9 ? static_cast<SD_Tree*>(node->type_record) : nullptr;
}

void* SD_tree_params_new(SD_Struct* node, int, int frame)
{
    return ClassParamCopy(TreeBaseBlock{node, frame});
}

cro_object* tree_enclosing_segment(cro_object* obj)
{
    // The search starts at the parent, so an object is never its own enclosing segment.
    for (cro_object* a = obj ? obj->parent : nullptr; a; a = a->parent)
        if (a->user & SD_OBJ_TREE_SEGMENT)
            return a;
    return nullptr;
}

TreeSegState* tree_seg_state(cro_object* obj)
{
    // Gives null for objects without the segment flag, which includes BranchBase.
    if (!obj || !(obj->user & SD_OBJ_TREE_SEGMENT))
        return nullptr;
    // Bases and segments keep the state right after the Points mixin.
    return &rec<TreeSegObject>(obj)->seg;
}

void tree_seg_init(cro_object* obj)
{
    SD_obj_set_flags(obj, SD_OBJ_TREE_SEGMENT | static_cast<int>(SD_OBJ_NODE));
}

void tree_base_init(cro_object* obj)
{
    tree_seg_init(obj);
    // Bases carry both flags: the segment flag for tree_seg_state and TREE_MARK_BASE for
    // tree_dispatch's search.
    SD_obj_set_flags(obj, TREE_MARK_BASE | static_cast<int>(SD_OBJ_NODE));
    TreeBaseObject* b = base_of(obj);
    // Clears the lists so that destroy and size see none until setup makes them.
    b->samples = b->positions = b->stem_path = nullptr;
    b->world = nullptr;
    M4_copy(b->path_frame, M4_identity);
}

void tree_base_destroy(cro_object* obj)
{
    TreeBaseObject* b = base_of(obj);
    Points_free(b->samples);
    Points_free(b->positions);
    Points_free(b->stem_path);
    // Nulled after freeing, so a second call frees nothing twice.
    b->samples = b->positions = b->stem_path = nullptr;
    PointsFree(obj);
}

int tree_base_size(cro_object* obj)
{
    const TreeBaseObject* b = base_of(obj);
    int size = PointsSize(obj);
    // Counts each list's allocated capacity, not its used count.
    for (const PointList* l : {b->samples, b->positions, b->stem_path})
        if (l)
            size += static_cast<int>(sizeof(PointList)) + l->allocated * static_cast<int>(sizeof(V3));
    return size;
}

float tree_curve(const SD_Tree* r, int which, double t)
{
    return Points_curve_eval(curve_of(r, which).points, static_cast<float>(t));
}

double tree_position(const TreeBaseObject* b, int i)
{
    // Negative indexes give 0 and indexes past the end give the last position: count 3 and i 5
    // read index 2.
    if (i < 0 || !b->positions || b->positions->count == 0)
        return 0;
    if (i >= b->positions->count)
        i = b->positions->count - 1;
    return b->positions->points[i][0];
}

double tree_mark(const TreeBaseObject* b, int i)
{
    // Unlike tree_position there is no clamp, so an index past the list is never a branch mark.
    if (i < 0 || !b->positions || i >= b->positions->count)
        return 0;
    return b->positions->points[i][2];
}

void tree_seg_measures(TreeSegState* s, const TreeBaseObject* b, bool scaled_density)
{
    const SD_Tree* r = tree_of(b->node);
    // Scale is clamped to 0 to 1; radius and density are not clamped. Density takes the base's
    // factor only when scaled_density is set.
    double scale = tree_curve(r, TREE_SCALE, s->position) * b->tree_scale;
    s->scale = static_cast<float>(scale < 0 ? 0 : scale > 1 ? 1 : scale);
    s->radius = tree_curve(r, TREE_SHAPE, s->position) * b->radius_factor;
    s->density = tree_curve(r, TREE_DENSE, s->position) * (scaled_density ? b->density_factor : 1.0f);
}

double tree_chain_limit(const SD_Struct* node, double wanted)
{
    if (wanted <= SD_HORN_SEGMENT_LIMIT)
        return wanted;
    Report_out("Tree '%s': %g segments, built with %d !!!\n", node->name, wanted, SD_HORN_SEGMENT_LIMIT);
    return SD_HORN_SEGMENT_LIMIT;
}

void tree_finish_points(cro_object* obj, SD_Struct* node, double radius, bool ring)
{
    // The displacement is applied after the uniform radius scaling, so it is not scaled with the
    // ring.
    if (ring)
        primitive_apply_ring_options(obj, node);
    else
        primitive_apply_line_options(obj, node);
    PointsScale(obj, radius, radius, radius);
    primitive_apply_displace(obj, node);
}

int tree_primitive_kind(const SD_Struct* node)
{
    return node && node->primitive ? node->primitive->kind_index : 0;
}

void tree_restore_globals(int iter, int rec)
{
    SF_iter = iter;
    SF_rec = rec;
}

// Version 2 goes to TreeBaseV2 and versions 3 to 6 to TreeBaseV3; every other version goes to
// TreeBaseT. The prune pointer is saved around the build and restored.
int tree_dispatch(cro_object* obj, SD_Struct* node, int frame)
{
    const SD_Tree* r = tree_of(node);
    if (!r)
        return 0;
    cro_object* saved = prune_current();
    cro_class_fn cls = TreeBaseT;
    if (r->version == 2)
        cls = TreeBaseV2;
    else if (r->version >= 3 && r->version <= 6)
        cls = TreeBaseV3;
    SD_child_add(obj, cls, ClassParamCopy(TreeBaseBlock{node, frame}));
    prune_set_current(saved);
    // Scans all of obj's children, not just the one just added, and frees the positions of every
    // tree base; stem paths are freed only for versions 3 and 4.
    for (int i = 0; i < obj->child_count; ++i) {
        cro_object* c = obj->children[i].child;
        if (!c || !(c->user & TREE_MARK_BASE))
            continue;
        TreeBaseObject* b = base_of(c);
        Points_free(b->positions);
        b->positions = nullptr;
        if (b->version == 3 || b->version == 4) {
            Points_free(b->stem_path);
            b->stem_path = nullptr;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- classes

int TreeBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(TreeBaseRecord)) : CRO_ALLOC_ARENA;
    // The dispatcher has no kind bits and no expand function; it only adds the base.
    ClassHeaderSet(obj, value, parent, "Base|TreeBase", TreeBase, 0, nullptr);
    auto* o = rec<TreeBaseRecord>(obj);
    ClassParamTake(&o->p, param);
    if (!tree_of(o->p.node))
        return 0;
    // SF_iter and SF_rec are saved after the frame globals are set, so they can be put back once
    // the branches have changed them.
    SD_obj_frame_globals(obj);
    const double iter_value = SF_iter, rec_value = SF_rec;
    tree_dispatch(obj, o->p.node, o->p.frame);
    // Formulas after the tree see the values from before its branches.
    SF_iter = iter_value;
    SF_rec = rec_value;
    return 0;
}

int TreeBaseT(cro_object* obj, int value, cro_object* parent, void* param)
{
    return base_class<false>(obj, value, parent, param);
}

int TreeSegT(cro_object* obj, int value, cro_object* parent, void* param)
{
    return seg_class<false>(obj, value, parent, param);
}

int TreeBaseV2(cro_object* obj, int value, cro_object* parent, void* param)
{
    return base_class<true>(obj, value, parent, param);
}

int TreeSegV2(cro_object* obj, int value, cro_object* parent, void* param)
{
    return seg_class<true>(obj, value, parent, param);
}

TreeBaseObject* tree_base_begin(cro_object* obj, int value, cro_object* parent, void* param, const char* path,
                                cro_class_fn cls, short (*expand)(cro_object*))
{
    // The hooks are installed before the parameter check, so an object refused for lacking a tree
    // is still destroyed and sized as a tree base.
    ClassHeaderSet(obj, value, parent, path, cls, CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_TUBE,
                   expand);
    obj->destroy = tree_base_destroy;
    obj->size = tree_base_size;
    PointsInit(obj);
    TreeBaseObject* b = base_of(obj);
    // Only node and frame are kept from the block.
    TreeBaseBlock blk{};
    ClassParamTake(&blk, param);
    b->node = blk.node;
    b->frame = blk.frame;
    if (!tree_of(b->node))
        return nullptr;
    tree_base_init(obj);
    return b;
}

TreeBranchObject* tree_branch_begin(cro_object* obj, int value, cro_object* parent, void* param, cro_class_fn cls)
{
    // Each branch sets SF_iter to its branch number and seeds the random generator with it, so its
    // random values repeat from build to build.
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|EMB|BranchBase", cls, CRO_KIND_GFX, nullptr);
    obj->destroy = GFX_destroy;
    obj->size = GFX_size;
    GFX_init(obj);
    auto* o = rec<TreeBranchObject>(obj);
    ClassParamTake(&o->p, param);
    if (!tree_of(o->p.node) || !o->p.base)
        return nullptr;
    SD_obj_set_flags(obj, SD_OBJ_NODE);
    const int number = o->p.branch;
    SF_iter = number;
    SF_rec = o->p.rec;
    SD_random_seed(number);
    emb_age_mark(obj, number);
    return o;
}

int BranchBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(TreeBranchObject)) : CRO_ALLOC_ARENA;
    TreeBranchObject* o = tree_branch_begin(obj, value, parent, param, BranchBase);
    if (!o)
        return 0;
    const SD_Tree* r = tree_of(o->p.node);
    const int number = o->p.branch;
    const TreeBaseObject* b = base_of(o->p.base);
    const double t = tree_position(b, o->p.index);
    // The tilt is the angle curve at the branch's place times π, and the turn is the parent
    // segment's branch angle.
    const double a = tree_curve(r, TREE_ANGLE, t) * M_PI;
    const double e = tree_curve(r, TREE_DEVIATE, t);
    const TreeSegState* s = tree_seg_state(parent);
    const double turn = s ? s->branch_angle : 0;
    // The branch is tilted about x first and then spun about z by the turn.
    NodeRotateWorldX(obj, a);
    NodeRotateWorldZ(obj, turn);
    // Deviation turns the stem segment by −e × π/3 about x, and its points by e × π/6, both in the
    // frame turned toward the branch.
    if (e != 0 && parent) {
        // The stem zig-zags away from the branch.
        NodeRotateZ(parent, turn);
        NodeRotateX(parent, -e * 1.0471975803375244);
        NodeRotateZ(parent, -turn);
        float m[16];
        M4_rotate_xyz(m, M4_identity, 0, 0, turn);
        M4_rotate_xyz(m, m, e * 0.5235987901687622, 0, -turn);
        PointsTransform(parent, m);
    }
    // Builds the tree's named branch children, passing this branch's number and frame.
    SD_rebuild_names(obj, r->branches, number, o->p.frame);
    return 0;
}

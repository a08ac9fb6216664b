// Trees of versions 3 to 6: the stem follows a stem path computed once by
// the base (straight, along the spline, or crooked), forks into two
// continuations at fork positions, carries whorls of branches and can be
// cut by the current pruning volume while it grows.
#include "generate/tree.h"

#include "generate/embedded_age.h"
#include "generate/horn.h"
#include "generate/primitive_node.h"
#include "generate/prune.h"
#include "generate/rebuild.h"
#include "generate/section_shaping.h"
#include "generate/state.h"
#include "generate/world_instance.h"
#include "model/compound_param.h"
#include "model/name_list.h"
#include "model/node.h"
#include "model/primitive.h"
#include "model/tree_record.h"
#include "report/report.h"
#include "runtime/curve_eval.h"
#include "runtime/formula.h"
#include "runtime/gfx.h"
#include "runtime/node_transform.h"
#include "runtime/placement.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// π/3, π/2 and 2π rounded to float precision. kThirdPi scales the deviation tilt of the crooked
// path, kHalfPi gives the quarter turns of whorl members, and kTwoPi spreads the members of a
// whorl around the stem.
constexpr double kThirdPi = 1.0471975803375244;
constexpr double kHalfPi = 1.5707963705062866;
constexpr double kTwoPi = 6.2831854820251465;
// Forks double the chain; beyond this many segments a tree stops growing.
constexpr int kSegmentBudget = 64 * SD_HORN_SEGMENT_LIMIT;

// Parameters of one whorl member: the tree record, elevation (rotation about world X), azimuth
// (rotation about world Z), branch number, frame, and the member's index within its whorl. With
// pairs == 5, that index picks the side.
struct MBranchBlock {
    SD_Tree* tree;
    float elevation;
    float azimuth;
    int branch;
    int frame;
    int whorl;
};

// scale_factor is set once per member. tree3_enclosing reads it for a tree built below this member
// and multiplies it into that tree's scale.
struct MBranchObject {
    cro_object base;
    MBranchBlock p;
    float scale_factor;
};

// Stem origins to the frame of the graph's top while a chain is built.
float g_prune_matrix[16];

// Valid only for objects made by a base class, whose record begins with the Points mixin laid out
// as TreeBaseObject.
TreeBaseObject* base_of(cro_object* obj)
{
    return reinterpret_cast<TreeBaseObject*>(obj);
}

double path_param(const SD_Tree* r)
{
    const double c = 10.0 - r->knots.curve.value;
    return 0.45 + 0.035 * c * c;
}

// A curve counts as flat only if it has exactly three points, all with y 0. A null list or any
// other count is not flat and sends the stem down the crooked path.
bool flat_curve(const SD_FlatCurve& c)
{
    const PointList* l = c.points;
    if (!l || l->count != 3)
        return false;
    for (int i = 0; i < 3; ++i)
        if (l->points[i][1] != 0)
            return false;
    return true;
}

// The path point at position t.
void path_point(const TreeBaseObject* b, double t, float* out)
{
    // Zeroed first, so that without a stem path every position maps to the origin.
    out[0] = out[1] = out[2] = 0;
    if (b->stem_path)
        Points_eval(b->stem_path, static_cast<float>(t), static_cast<float>(path_param(b->tree)), b->spline_length,
                    out);
}

// The straight (or spline) point of position t before the stem is bent.
void straight_point(const TreeBaseObject* b, double t, float* out)
{
    // Without knots the stem is a straight line along +Z of length spline_length. For example, t =
    // 0.5 with length 20 gives (0, 0, 10).
    if (b->knots) {
        Points_eval(b->knots, static_cast<float>(t), static_cast<float>(path_param(b->tree)), b->spline_length, out);
    } else {
        out[0] = out[1] = 0;
        out[2] = static_cast<float>(b->spline_length * t);
    }
}

// A sample of a curve from t = 0; a list that cannot be sampled (a count
// below one) gives the stem's two ends.
PointList* sample_from_zero(const PointList* curve, double count)
{
    // The first sample's mark (z) is cleared, so the base itself is never a branch or fork joint.
    // A failed sample ends the run through cro_fatal.
    if (count >= 1) {
        PointList* l = Points_sample_from_zero(curve, static_cast<float>(count));
        if (!l)
            cro_fatal(2);
        l->points[0][2] = 0;
        return l;
    }
    // The fallback list has two unmarked points, t = 0 and t = 1.
    PointList* l = Points_new();
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    if (!l || !Points_append(l, a) || !Points_append(l, b))
        cro_fatal(2);
    return l;
}

// With extra > 0, Points_distribute adds that many points; otherwise the list is copied. Either
// way the caller owns and frees the result.
PointList* spread(const PointList* p, int extra)
{
    PointList* out = extra > 0 ? Points_distribute(p, extra) : Points_copy(p);
    if (!out)
        cro_fatal(2);
    return out;
}

// m becomes M4_mult(m, first). then_into is the mirror: m becomes M4_mult(second, m). Both go
// through a temporary, because M4_mult writes into a separate output.
void mult_into(float* m, const float* first)
{
    float out[16];
    M4_mult(out, m, first);
    M4_copy(m, out);
}

void then_into(float* m, const float* second)
{
    float out[16];
    M4_mult(out, second, m);
    M4_copy(m, out);
}

// ------------------------------------------------------------ placing

void tree3_step(TreeSegState* s, const SD_Tree* r, const TreeBaseObject* b, int i, bool turn)
{
    // d is the t distance from the previous joint. At the grown index the stem is cut at the tree
    // scale, so d runs to tree_scale instead. Example without spline mode, density 1, joints at
    // 0.2 and 0.3, spline_length 10: d = 0.1·20 = 2, and step = 2·10·0.05 = 1.
    double d = i == b->grown ? b->tree_scale - tree_position(b, i - 1) : tree_position(b, i) - tree_position(b, i - 1);
    // From version 4 on, tree3_base_setup has already divided the counts by the density, so the
    // step is not scaled by it again.
    const double density = b->version < 4 ? b->density_factor : 1.0;
    if (r->mode & SD_TREE_SPLINE)
        d *= r->len[0].value * density;
    else
        d *= density * 20;
    s->step = static_cast<float>(d * b->spline_length * 0.05);
    // At branch joints the branch angle accumulates. Without pairs (pairs < 2) it adds 2φ times
    // the screw curve; with pairs it adds π, so successive branches alternate sides.
    if (turn && tree_mark(b, i) == 1)
        s->branch_angle = static_cast<float>(
            s->branch_angle + (r->pairs < 2 ? TREE_PHI * 2 * tree_curve(r, TREE_SCREW, s->position) : M_PI));
}

// The path frame's view of a chord between two positions.
void chord(const TreeBaseObject* b, double from, double to, float* out)
{
    // The chord from one path position to another, expressed as a vector in the newest segment's
    // frame.
    float a[3], c[3], d[3];
    path_point(b, from, a);
    path_point(b, to, c);
    V3_sub(d, c, a);
    M4_transform_vector(out, b->path_frame, d);
}

void tree3_place(cro_object* obj, TreeBaseObject* b, const TreeSegState* s, int i)
{
    // Moves obj to joint i. v is the path point in the newest segment's coordinates. e turns Z
    // toward v; its transpose, shifted back by |v| along Z, is composed into path_frame, so
    // path_frame then measures from the new segment. The node itself advances by s->step.
    float q[3], v[3];
    path_point(b, tree_position(b, i), q);
    M4_transform_point(v, b->path_frame, q);
    // A point at the frame's origin has no direction. The segment keeps its parent's frame, and
    // path_frame is left unchanged.
    if (std::fabs(v[0]) < 0.0001 && std::fabs(v[1]) < 0.0001 && std::fabs(v[2]) < 0.0001)
        return;
    float e[16], x[16];
    M4_from_direction(e, v);
    M4_transpose(x, e);
    x[14] = static_cast<float>(x[14] - V3_length(v));
    then_into(b->path_frame, x);
    NodeMultMatrix(obj, e);
    NodeMoveAlongZ(obj, s->step);
    if (tree_mark(b, i) == 1) {
        // At a branch joint the segment is also aligned with the chord from the previous branch
        // joint (the base, index 0, if there is none) to the next one. The last branch joint,
        // which has no next one, is not aligned this way.
        const int n = b->positions->count;
        int prev = 0, next = -1;
        for (int j = i - 1; j > 0; --j)
            if (tree_mark(b, j) == 1) {
                prev = j;
                break;
            }
        for (int j = i + 1; j < n; ++j)
            if (tree_mark(b, j) == 1) {
                next = j;
                break;
            }
        if (next >= 0) {
            float c[3];
            chord(b, tree_position(b, prev), tree_position(b, next), c);
            M4_from_direction(e, c);
            M4_transpose(x, e);
            then_into(b->path_frame, x);
            NodeMultMatrix(obj, e);
        }
    }
    float z[16];
    // A final twist about Z, taken from path_frame, is applied to both path_frame and the node, so
    // they stay in step.
    M4_rotate_z_to_direction(z, b->path_frame);
    M4_transpose(x, z);
    then_into(b->path_frame, x);
    NodeMultMatrix(obj, z);
}

void tree3_orient_ring(cro_object* obj, const TreeBaseObject* b, int i)
{
    // The first and last joints lack a neighbour on one side, so their rings keep the node's
    // orientation.
    if (i < 1 || i >= b->positions->count - 1)
        return;
    float c[3], e[16];
    // Only the ring points turn, to lie across the chord between the neighbouring joints; the
    // node's frame, which the chain above inherits, is untouched.
    chord(b, tree_position(b, i - 1), tree_position(b, i + 1), c);
    M4_from_direction(e, c);
    PointsTransform(obj, e);
}

// The pruning matrix of a base: its own matrix and its ancestors' up to the
// pruning object's placement.
void tree3_prune_matrix(cro_object* obj, TreeBaseObject* b)
{
    // The walk composes each ancestor matrix marked CRO_FLAG_MATRIX_SET up to the first PruneBase,
    // then that Prune's world. b->prune is recorded only if no other tree base lies in between.
    // Without a Prune, the chain runs to the top.
    M4_copy(g_prune_matrix, obj->matrix);
    bool passed_base = false;
    for (cro_object* a = obj->parent; a; a = a->parent) {
        if ((a->user & SD_OBJ_PRUNE) && a->class_fn == PruneBase) {
            then_into(g_prune_matrix, reinterpret_cast<PruneObject*>(a)->world);
            if (!passed_base)
                b->prune = a;
            return;
        }
        if (a->user & TREE_MARK_BASE)
            passed_base = true;
        if (a->flags & CRO_FLAG_MATRIX_SET)
            then_into(g_prune_matrix, a->matrix);
    }
}

// Shape of a stem cut at obj: positions stretched so that the cut ends at 1.
void reshape_cut_stem(cro_object* obj, TreeBaseObject* b, int method)
{
    // Positions are divided by the cut position, so the cut segment ends at 1. For example, with a
    // cut at 0.5, a segment at 0.25 moves to 0.5.
    const TreeSegState* own = tree_seg_state(obj);
    const double cut = own ? own->position : 0;
    if (cut <= 0)
        return;
    const SD_Tree* r = b->tree;
    for (cro_object* o = obj; o; o = o->parent) {
        TreeSegState* s = tree_seg_state(o);
        if (!s)
            break;
        const float old_radius = s->radius;
        s->position = static_cast<float>(s->position / cut);
        // Method 2 recomputes scale, radius and density; other methods recompute only the radius,
        // from the shape curve.
        if (method == 2) {
            tree_seg_measures(s, b, b->version < 4);
        } else {
            s->radius = tree_curve(r, TREE_SHAPE, s->position) * b->radius_factor;
        }
        // Rings already built are rescaled by the ratio of new to old radius. The cut segment is
        // skipped, since its own points are built after this call.
        if (o != obj && old_radius != 0 && s->radius != old_radius) {
            const double k = s->radius / old_radius;
            PointsScale(o, k, k, k);
        }
        // The walk stops after the base, or after a segment marked as a negative fork
        // continuation.
        if (o == &b->points.cm.base || (o->user & TREE_MARK_NEGATIVE_FORK))
            break;
    }
}

int tree3_prune_test(cro_object* obj, TreeBaseObject* b, int branch, int level)
{
    // Without a current pruning volume, nothing is bent or tested and the level passes through
    // unchanged.
    cro_object* current = prune_current();
    if (!current)
        return level;
    float w[16];
    // Tropism sees the segment's world matrix. The segment's matrix, possibly bent, is then folded
    // into g_prune_matrix, so the next segment starts from it.
    M4_mult(w, g_prune_matrix, obj->matrix);
    tree_segment_tropism(obj, b->world, b->node, w);
    mult_into(g_prune_matrix, obj->matrix);
    SD_obj_set_flags(obj, SD_OBJ_BENT);
    // In a tree lying directly below the Prune, segments with branch number up to 1 (up to the
    // first branch joint) are never cut.
    if (b->prune && branch <= 1)
        return level;
    const auto* p = reinterpret_cast<const PruneObject*>(current);
    // Only methods 0 to 2 prune. The hit test uses the accumulated translation (elements 12 to
    // 14), which is the segment's origin.
    if (p->method < 0 || p->method > 2 || !prune_hit(current, g_prune_matrix + 12))
        return level;
    // value 0 stops further expansion. Returning 1 makes TreeSeg3 finish this segment as a tip.
    obj->value = 0;
    if (p->method > 0)
        reshape_cut_stem(obj, b, p->method);
    return 1;
}

// A ring (tube) or a line (area) of n points, or the primitive's object.
void stem_points(cro_object* obj, SD_Struct* node, double radius, int n, bool separator)
{
    // Primitive kinds other than tube and area get the primitive's own object and no ring or line.
    const int kind = tree_primitive_kind(node);
    if (kind != SD_PRIMITIVE_TUBE && kind != SD_PRIMITIVE_AREA) {
        SD_build_primitive(obj, node);
        return;
    }
    const bool ring = kind == SD_PRIMITIVE_TUBE;
    if (ring)
        PointsInitRing(obj, n);
    else
        PointsInitLine(obj, n);
    // Only the base passes separator = true.
    if (separator && node->primitive->separator)
        PointsSetFlagA(obj);
    tree_finish_points(obj, node, radius, ring);
}

void use_area_mixin(cro_object* obj, const SD_Struct* node)
{
    // Replaces the tube kind bit with the area kind bit, so area stems use the area mixin.
    if (tree_primitive_kind(node) == SD_PRIMITIVE_AREA)
        obj->kind = (obj->kind & ~CRO_KIND_TUBE) | CRO_KIND_AREA;
}

int resolution(const SD_Struct* node)
{
    // 1 without a primitive.
    return node->primitive ? primitive_resolution(node->primitive) : 1;
}

// ------------------------------------------------------------ classes

short base_expand(cro_object* obj)
{
    // The pending bit is cleared first; the result is the bit as it stands after the additions.
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    TreeBaseObject* b = base_of(obj);
    // The first segment is added once, only if the base is alive (value > 1) and at least one
    // joint lies below the tree scale. Its level, b->grown, bounds the chain's length.
    if (obj->value > 1 && b->node && !b->expanded && b->grown >= 1) {
        b->expanded = 1;
        SD_child_add(obj, TreeSeg3,
                     ClassParamCopy(TreeSegBlock{b->node, obj, 1, 1, static_cast<int>(SF_iter), static_cast<int>(SF_rec),
                                             b->frame, 0}),
                     b->grown);
    }
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

short seg_expand(cro_object* obj)
{
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    auto* o = reinterpret_cast<TreeSegObject*>(obj);
    if (obj->value > 1 && o->p.node && !o->expanded) {
        o->expanded = 1;
        const TreeBaseObject* b = base_of(o->p.base);
        const double m = tree_mark(b, o->p.index);
        // Fork joints add no single successor, because TreeSeg3 itself adds both continuations.
        if (m == -1)
            return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
        TreeSegBlock next = o->p;
        next.index += 1;
        // fork_angle is reset, so only the first segment of a continuation is rotated.
        next.fork_angle = 0;
        // The branch number counts branch joints passed so far, including this one for the
        // successor.
        if (m == 1)
            next.branch += 1;
        // One level less per segment, so the chain cannot outgrow the level the base gave.
        SD_child_add(obj, TreeSeg3, ClassParamCopy(next), obj->value - 1);
        if (m == 1 && SD_namelist_count(b->tree->branches) > 0)
            SD_child_add(obj, BranchBase3,
                         ClassParamCopy(TreeBranchBlock{o->p.node, o->p.base, o->p.index, o->p.branch, o->p.rec,
                                                    o->p.frame}));
    }
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

void tree3_whorl(cro_object* obj, SD_Tree* r, double elevation, double azimuth, int branch, int frame)
{
    int n;
    // Pairs 2 and 3 give one member, pairs 4 and 5 give two. Otherwise the count is floor((1 -
    // cut)·(mult_branch_num - 0.501) + 1); with cut 0 and a number of 3 that is floor(3.499) = 3.
    // The count is clamped to 1 through the segment limit.
    if (r->pairs == 2 || r->pairs == 3) {
        n = 1;
    } else if (r->pairs == 4 || r->pairs == 5) {
        n = 2;
    } else {
        const double cut = SF_rndabs(r->rand_mbranch[0].value);
        const double count = std::floor((1 - cut) * (r->mult_branch_num[0].value - 0.501) + 1);
        n = count < 1 ? 1 : count > SD_HORN_SEGMENT_LIMIT ? SD_HORN_SEGMENT_LIMIT : static_cast<int>(count);
    }
    for (int i = 0; i < n; ++i) {
        const double s = SF_rnd(r->rand_fan[0].value);
        // Members are spaced a full turn divided by n apart, offset by half the random fan value.
        // With n = 3 and s = 0, the azimuths are offset by 0, 2.094 and 4.189.
        const double a = azimuth + static_cast<float>(kTwoPi / n) * (0.5 * s + i);
        SD_child_add(obj, MBranchBase,
                     ClassParamCopy(MBranchBlock{r, static_cast<float>(elevation), static_cast<float>(a), branch, frame, i}));
    }
}

} // namespace

cro_object* tree3_enclosing(cro_object* obj, double* scale)
{
    // Whorl members met on the way up overwrite *scale, so the member nearest the carrying segment
    // wins. *scale stays as passed if there is none.
    for (cro_object* a = obj ? obj->parent : nullptr; a; a = a->parent) {
        if ((a->user & TREE_MARK_WHORL) && a->class_fn == MBranchBase)
            *scale = reinterpret_cast<MBranchObject*>(a)->scale_factor;
        if (a->user & SD_OBJ_TREE_SEGMENT)
            return a;
    }
    return nullptr;
}

void tree3_base_setup(cro_object* obj, SD_Struct* node)
{
    TreeBaseObject* b = base_of(obj);
    SD_Tree* r = tree_of(node);
    b->world = world_current();
    b->version = r->version;
    b->tree = r;
    double g = 1;
    cro_object* e = tree3_enclosing(obj, &g);
    const double branch_num = r->branch_num[0].value;
    double big_b = branch_num + 1;
    double k = r->fork_num[0].value;
    // Quality interpolates the segment count between the branch count and the segments value. For
    // example, with branch_num 4, segments 20 and quality 0.5, s = floor(4 + 16·0.5) = 12.
    const double q = SD_global ? SD_global->quality : 1.0;
    double s = std::floor(branch_num + (r->segments[0].value - branch_num) * q);
    double tree_scale;
    if (!e) {
        // A top-level tree takes its scale from ini_scale, kept at least 0.0001, with unit radius
        // and density factors.
        const double ini = r->ini_scale[0].value;
        tree_scale = ini < 0.0001 ? 0.0001 : ini;
        b->radius_factor = b->density_factor = 1;
        b->seg.screw_angle = 0;
    } else {
        const TreeSegState* es = tree_seg_state(e);
        // A nested tree multiplies its scale by the carrying segment's scale and the whorl factor,
        // and takes over the segment's radius, density and branch angle as its starting screw.
        tree_scale = r->ini_scale[0].value * es->scale * g;
        b->radius_factor = static_cast<float>(g * es->radius);
        b->density_factor = es->density;
        b->seg.screw_angle = es->branch_angle;
        Report_out("$parent_tree_seg:TreeSeg.dense & position: %g %g\n", es->density, es->position);
        if (tree_scale < 0.0001)
            tree_scale = 0.0001;
        if (b->density_factor < 0.0001f)
            b->density_factor = 0.0001f;
        // Density, kept at least 0.05, divides the branch, fork and segment counts, so thin
        // regions get more joints. Density 0.5 turns 5 branches into 10.
        if (b->version >= 4) {
            if (b->density_factor < 0.05f)
                b->density_factor = 0.05f;
            big_b /= b->density_factor;
            k /= b->density_factor;
            s = std::floor(s / b->density_factor);
        }
        // The parent moves along Z by the carrying radius times trans_z.
        if (r->trans_z[0].value != 0 && obj->parent)
            NodeMoveAlongZ(obj->parent, b->radius_factor * r->trans_z[0].value);
    }
    b->tree_scale = static_cast<float>(tree_scale);
    // k samples of the fork curve; only interior samples become fork joints, so fork_num 2 gives k
    // = 3 and one fork at most.
    k += 1;
    const PointList* knots = r->knots.points;
    // In spline mode the knots set the stem length; otherwise len does.
    if ((r->mode & SD_TREE_SPLINE) && knots && knots->count > 0) {
        b->spline_length = Points_length(knots);
        b->knots = knots;
    } else {
        b->spline_length = r->len[0].value;
    }
    // One message for a stem longer than the limit; every count is cut.
    const double wanted = s > big_b + k ? s : big_b + k;
    // Each of the three counts is cut to the limit separately, behind the single message
    // tree_chain_limit gives.
    if (tree_chain_limit(node, wanted) < wanted) {
        const double limit = SD_HORN_SEGMENT_LIMIT;
        big_b = big_b > limit ? limit : big_b;
        k = k > limit ? limit : k;
        s = s > limit ? limit : s;
    }
    Report_out("branches : %g\n", big_b);
    PointList* p = sample_from_zero(r->branchiness.points, big_b);
    // Fork marks (-1) stay on interior samples only, then the fork samples are merged with the
    // branch samples.
    if (k >= 2) {
        PointList* forks = sample_from_zero(r->forkiness.points, k);
        for (int i = 1; i + 1 < forks->count; ++i)
            forks->points[i][2] = -1;
        PointList* merged = Points_merge(forks, p);
        Points_free(forks);
        Points_free(p);
        if (!merged)
            cro_fatal(2);
        p = merged;
    }
    // extra plain joints fill the list up to s points. Nothing is added if s is already reached.
    const int extra = static_cast<int>(s) - p->count;
    b->positions = spread(p, extra);
    // The tip is never a branch or fork joint.
    b->positions->points[b->positions->count - 1][2] = 0;
    const double knots_per_point = r->kruschtl_knots[0].value;
    // The crooked path gets floor((count - 1)·kruschtl_knots) extra points. For example, 6 joints
    // at 2 per span give 10.
    const int m = static_cast<int>(std::floor((p->count - 1) * knots_per_point));
    const bool flat = flat_curve(r->deviate) && flat_curve(r->kruschtl);
    // A flat straight stem needs no points between joints; a spline or crooked stem gets the extra
    // points.
    PointList* path = (flat && !b->knots) ? spread(p, 0) : spread(p, m);
    if (flat) {
        // Each (t, 0, mark) entry is overwritten by its straight point; t is read before the entry
        // is written.
        for (int i = 0; i < path->count; ++i)
            straight_point(b, path->points[i][0], path->points[i]);
        b->stem_path = path;
    } else {
        tree3_crooked_path(b, r, path);
    }
    Points_free(p);
    M4_copy(b->path_frame, M4_identity);
    const int n = b->positions->count;
    // grown is the first joint at or beyond the tree scale, else the last joint, capped at the
    // segment limit.
    int grown = n - 1;
    for (int i = 1; i < n; ++i)
        if (b->positions->points[i][0] >= b->tree_scale) {
            grown = i;
            break;
        }
    b->grown = static_cast<int16_t>(grown > SD_HORN_SEGMENT_LIMIT ? SD_HORN_SEGMENT_LIMIT : grown);
}

void tree3_crooked_path(TreeBaseObject* b, const SD_Tree* r, PointList* path)
{
    // c is the bent stem's frame at the last branch joint; rm maps straight points into the
    // straight stem's frame at that joint.
    float c[16], rm[16];
    M4_copy(c, M4_identity);
    M4_copy(rm, M4_identity);
    float prev_branch[3] = {0, 0, 0};
    float prev_point[3] = {0, 0, 0};
    double branch_turn = 0, arc = 0, turn = b->seg.screw_angle;
    PointList* positions = b->positions;
    int next_entry = 1;      // position-list entry searched next
    int last_marked = 0;     // the previously marked entry
    double last_arc = 0;     // its arc length
    // Version 6 deviates to the opposite side.
    const double sign = b->version >= 6 ? -1 : 1;
    auto mark_entry = [&](double at) {
        // Writes the arc length at into the next marked position entry, and spreads the unmarked
        // entries before it linearly from the previous mark. With no marked entry left, nothing
        // changes.
        int j = next_entry;
        while (j < positions->count && positions->points[j][2] == 0)
            ++j;
        if (j >= positions->count)
            return;
        positions->points[j][0] = static_cast<float>(at);
        for (int i = last_marked + 1; i < j; ++i)
            positions->points[i][0] = static_cast<float>(last_arc + (at - last_arc) * (i - last_marked) / (j - last_marked));
        last_marked = j;
        last_arc = at;
        next_entry = j + 1;
    };
    for (int j = 0; j < path->count; ++j) {
        float* pt = path->points[j];
        const double t = pt[0];
        const double mark = pt[2];
        const double kink = tree_curve(r, TREE_KRUSCHTL, t);
        // With pairs the turn advances by π per path point; otherwise it advances by 2φ times the
        // screw curve.
        const double a = r->pairs >= 2 ? M_PI : TREE_PHI * 2 * tree_curve(r, TREE_SCREW, t);
        turn += a;
        double dev = 0;
        if (mark == 1) {
            dev = sign * tree_curve(r, TREE_DEVIATE, t);
            branch_turn += a;
        }
        float straight[3];
        straight_point(b, t, straight);
        if (j >= 1) {
            float v[3];
            M4_transform_point(v, rm, straight);
            if (mark == 1) {
                const double d = V3_distance(straight, prev_branch);
                V3_copy(prev_branch, straight);
                float e[16], x[16];
                // At a branch joint, c advances along the direction to the new straight point.
                // With deviation, c turns to the accumulated branch turn, tilts by dev·π/3 about X
                // and turns back, bending the rest of the stem.
                M4_from_direction(e, v);
                M4_transpose(x, e);
                x[14] = static_cast<float>(x[14] - d);
                then_into(rm, x);
                e[12] = v[0];
                e[13] = v[1];
                e[14] = v[2];
                mult_into(c, e);
                if (dev != 0) {
                    M4_rotate_xyz(c, c, 0, 0, branch_turn);
                    M4_rotate_xyz(c, c, dev * -kThirdPi, 0, -branch_turn);
                }
                pt[0] = c[12];
                pt[1] = c[13];
                pt[2] = c[14];
            } else {
                // Points between branch joints are offset sideways by the kink value, in the
                // direction of the running turn.
                if (kink != 0) {
                    v[0] = static_cast<float>(v[0] + std::sin(turn) * kink);
                    v[1] = static_cast<float>(v[1] + std::cos(turn) * kink);
                }
                M4_transform_point(pt, c, v);
            }
        } else {
            V3_copy(pt, straight);
        }
        // arc is the length of the bent polyline so far; marked entries take it as their new
        // position.
        arc += V3_distance(pt, prev_point);
        V3_copy(prev_point, pt);
        if (mark != 0)
            mark_entry(arc);
    }
    // Plain joints after the last mark follow it evenly up to the tip.
    const int n = positions->count;
    for (int i = last_marked + 1; i < n; ++i)
        positions->points[i][0] =
            static_cast<float>(last_arc + (arc - last_arc) * (i - last_marked) / (n - 1 - last_marked));
    // Dividing by the total arc puts the positions in [0, 1], and the tip is set to exactly 1.
    if (arc > 0)
        for (int i = 1; i + 1 < n; ++i)
            positions->points[i][0] = static_cast<float>(positions->points[i][0] / arc);
    positions->points[n - 1][0] = 1;
    b->stem_path = path;
    // From here on, steps are measured along the bent path's length.
    b->spline_length = static_cast<float>(arc);
}

int TreeBaseV3(cro_object* obj, int value, cro_object* parent, void* param)
{
    // Without an object, the class reports its record size (value 0) or its allocation arena.
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(TreeBaseObject)) : CRO_ALLOC_ARENA;
    TreeBaseObject* b = tree_base_begin(obj, value, parent, param, "Base|AG|GFX|CM|Points|Tube|TreeSeg|Tree|TreeBaseV3",
                                        TreeBaseV3, base_expand);
    if (!b)
        return 0;
    const bool pruning = prune_current() != nullptr;
    // The pruning chain is gathered before the base moves, so it holds only the ancestors.
    if (pruning)
        tree3_prune_matrix(obj, b);
    tree3_base_setup(obj, b->node);
    TreeSegState* s = &b->seg;
    // Position 0 places the base at the path's start and advances path_frame to it.
    s->spline_param = s->branch_angle = s->position = 0;
    tree_seg_measures(s, b);
    tree3_step(s, b->tree, b, 0, false);
    tree3_place(obj, b, s, 0);
    use_area_mixin(obj, b->node);
    // The base ring joins the ring it stands on; refused, no stem grows.
    if (!SD_rings_plan(obj, b->node, 1, resolution(b->node))) {
        b->expanded = 1;
        return 0;
    }
    stem_points(obj, b->node, s->radius, resolution(b->node), true);
    tree3_orient_ring(obj, b, 1);
    // Version 6 turns the base a quarter turn about Z after its ring is oriented.
    if (b->version >= 6)
        NodeRotateZ(obj, 1.5707963267948966);
    // The base's final matrix, turn included: the stem above is built in
    // that frame, and tropism while pruning needs the segments' true world.
    if (pruning) {
        mult_into(g_prune_matrix, obj->matrix);
        SD_obj_set_flags(obj, SD_OBJ_BENT);
    }
    return 0;
}

int TreeSeg3(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(TreeSegObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|CM|Points|Tube|TreeSeg|TreeSegT", TreeSeg3,
                   CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_TUBE, seg_expand);
    obj->destroy = PointsFree;
    obj->size = PointsSize;
    PointsInit(obj);
    auto* o = reinterpret_cast<TreeSegObject*>(obj);
    ClassParamTake(&o->p, param);
    SD_Struct* node = o->p.node;
    const SD_Tree* r = tree_of(node);
    if (!r || !o->p.base)
        return 0;
    TreeBaseObject* b = base_of(o->p.base);
    tree_seg_init(obj);
    // The globals captured by the base are restored, so this segment's children see the values the
    // tree started with.
    SF_rec = o->p.rec;
    SF_iter = o->p.iter;
    TreeSegState* s = &o->seg;
    // The branch angle continues from the segment below, and tree3_step then adds this joint's
    // turn.
    if (const TreeSegState* above = tree_seg_state(parent))
        s->branch_angle = above->branch_angle;
    const int i = o->p.index;
    // Positions are relative to the tree scale, and the cut joint is 1. With tree_scale 0.5, a
    // joint at 0.25 gets 0.5.
    s->position = static_cast<float>(i == b->grown ? 1.0 : tree_position(b, i) / b->tree_scale);
    tree_seg_measures(s, b, b->version < 4);
    tree3_step(s, r, b, i, true);
    tree3_place(obj, b, s, i);
    if (o->p.fork_angle != 0) {
        NodeRotateWorldX(obj, o->p.fork_angle);
        if (o->p.fork_angle < 0)
            SD_obj_set_flags(obj, TREE_MARK_NEGATIVE_FORK);
    }
    int level = tree3_prune_test(obj, b, o->p.branch, value);
    // built counts every segment of the base, across all fork continuations. Past the budget, a
    // single message is given and the segment ends the chain.
    if (++b->built > kSegmentBudget) {
        if (!b->budget_said)
            Report_out("Tree '%s': more than %d segments, the rest is cut !!!\n", node->name, kSegmentBudget);
        b->budget_said = 1;
        obj->value = 0;
        level = 0;
    }
    use_area_mixin(obj, node);
    const int n = resolution(node);
    // Forks make the count of segments known only as they grow: each ring
    // is planned, and the first one past the budget ends the stem there.
    if (!SD_rings_plan(obj, node, 1, level == 1 && r->top ? 1 : n)) {
        obj->value = 0;
        return 0;
    }
    // Level 1 makes a tip. With top set it is a one-point ring; the node's children are rebuilt
    // there, and the globals are put back afterwards.
    if (level == 1) {
        stem_points(obj, node, s->radius, r->top ? 1 : n, false);
        SD_obj_set_flags(obj, TREE_MARK_TIP);
        SD_rebuild_children(obj, node, o->p.iter, o->p.frame);
        tree_restore_globals(o->p.iter, o->p.rec);
    } else {
        stem_points(obj, node, s->radius, n, false);
    }
    tree3_orient_ring(obj, b, i);
    if (level > 1 && tree_mark(b, i) == -1) {
        // Both continuations start from the same frames.
        float saved_frame[16], saved_prune[16];
        // Frames copied before the first addition are put back before the second, so whatever the
        // first continuation does to path_frame or g_prune_matrix does not reach the second.
        M4_copy(saved_frame, b->path_frame);
        M4_copy(saved_prune, g_prune_matrix);
        const double angle = tree_curve(r, TREE_FORK_ANGLE, s->position);
        TreeSegBlock next = o->p;
        next.index += 1;
        // The negative continuation is added first and marked, and reshape_cut_stem stops at that
        // mark.
        next.fork_angle = -angle;
        SD_child_add(obj, TreeSeg3, ClassParamCopy(next), value - 1);
        M4_copy(b->path_frame, saved_frame);
        M4_copy(g_prune_matrix, saved_prune);
        next.fork_angle = angle;
        SD_child_add(obj, TreeSeg3, ClassParamCopy(next), value - 1);
    }
    return 0;
}

int BranchBase3(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(TreeBranchObject)) : CRO_ALLOC_ARENA;
    TreeBranchObject* o = tree_branch_begin(obj, value, parent, param, BranchBase3);
    if (!o)
        return 0;
    SD_Tree* r = tree_of(o->p.node);
    const int number = o->p.branch;
    const TreeBaseObject* b = base_of(o->p.base);
    // t is the joint's position on the base's list. The branch's elevation is the angle curve
    // times π, negated from version 6 on.
    const double t = tree_position(b, o->p.index);
    const double a = tree_curve(r, TREE_ANGLE, t) * (b->version >= 6 ? -M_PI : M_PI);
    const TreeSegState* s = tree_seg_state(parent);
    const double turn = s ? s->branch_angle : 0;
    // The geometric scale is read at 0.5·(1 - tree_scale + t + segment position). With tree_scale
    // 1, t 0.4 and position 0.4, that gives 0.4. A scale near zero leaves the branch empty.
    const double g = tree_curve(r, TREE_GEOM_SCALE, 0.5 * (1 - b->tree_scale + t + (s ? s->position : 0)));
    if (std::fabs(g) <= 1e-9)
        return 0;
    if (g != 1)
        NodeScale(obj, g, g, g);
    // Without pairs and with one branch per joint, Branches are rebuilt directly below this
    // object; otherwise a whorl of members carries them.
    if (r->pairs == 0 && std::floor(r->mult_branch_num[0].value) == 1) {
        NodeRotateWorldX(obj, a);
        NodeRotateWorldZ(obj, turn);
        SD_rebuild_names(obj, r->branches, number, o->p.frame);
    } else {
        tree3_whorl(obj, r, a, turn, number, o->p.frame);
    }
    return 0;
}

int MBranchBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(MBranchObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|BranchInfo|MBranchBase", MBranchBase, 0, nullptr);
    auto* o = reinterpret_cast<MBranchObject*>(obj);
    ClassParamTake(&o->p, param);
    SD_Tree* r = o->p.tree;
    if (!r)
        return 0;
    SD_obj_set_flags(obj, TREE_MARK_WHORL);
    // The member's scale factor is 1 minus a random amount of rand_scale. Trees built below it
    // shrink by that factor.
    o->scale_factor = static_cast<float>(1 - SF_rndabs(r->rand_scale[0].value));
    NodeRotateWorldX(obj, o->p.elevation);
    NodeRotateWorldZ(obj, o->p.azimuth);
    const bool even = o->p.branch % 2 == 0;
    // Pairs 1 turns every member by -π/2. Pairs 3 alternates by branch parity. Pairs 5 uses parity
    // and the member index, so the two members face opposite ways and swap at each branch.
    switch (r->pairs) {
    case 1: NodeRotateZ(obj, -kHalfPi); break;
    case 3: NodeRotateZ(obj, even ? kHalfPi : -kHalfPi); break;
    case 5: NodeRotateZ(obj, (even && o->p.whorl == 0) || (!even && o->p.whorl == 1) ? kHalfPi : -kHalfPi); break;
    default: break;
    }
    SD_rebuild_names(obj, r->branches, o->p.branch, o->p.frame);
    return 0;
}

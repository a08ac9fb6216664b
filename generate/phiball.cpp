/*
 * Places PhiBall copies on a ball. PhiBallBase takes the {node, frame} block and calls
 * phiball_distribute, which spaces copies over the zone between the Fan angles. It hands off to
 * phiball_distribute_disc when both ends lie in one hemisphere close to a pole, and to
 * phiball_distribute_ring when the zone has almost no height. Each distribution drives a Walk that
 * steps the Scale, Trans and Angle ranges copy by copy and sets SF_rec, SF_iter and SF_chdrn
 * before evaluating them. Each copy is a PhiBallChild whose block fixes its place; that class
 * moves and turns it, builds the primitive and rebuilds the node's children.
 */
#include "generate/phiball.h"

#include "generate/embedded_age.h"
#include "generate/primitive_node.h"
#include "generate/range_function.h"
#include "generate/rebuild.h"
#include "generate/state.h"
#include "generate/view_object.h"
#include "model/node.h"
#include "model/param.h"
#include "model/value_records.h"
#include "runtime/class_build.h"
#include "runtime/formula.h"
#include "runtime/gfx.h"
#include "runtime/memory.h"
#include "runtime/node_transform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kHalfPi = 1.5707963705062866;
constexpr double kTwoPi = 6.2831854820251465;

struct BaseBlock {
    SD_Struct* node;
    int frame;
};

struct BaseObject {
    cro_object base;
    GFX_ext* gfx;
    BaseBlock p;
};

struct ChildBlock {
    SD_Struct* node;
    double elevation;
    double azimuth;
    double scale;
    double translation;
    double d; // radius divisor
    double h; // height factor
    int number;
    int frame;
};

struct ChildObject {
    EMB_Object emb;
    ChildBlock p;
};

const SD_PhiBall* phiball_of(const SD_Struct* node)
{
    return node && node->type_code == 11 ? static_cast<const SD_PhiBall*>(node->type_record) : nullptr;
}

// The running values of one distribution.
struct Walk {
    SD_Struct* node;
    const SD_PhiBall* r;
    int frame;
    int r0;
    int n;
    double big_n;
    double ds, dt, da;
    double s, t, a;
    double phi = 0;

    Walk(SD_Struct* nd, int fr) : node(nd), r(phiball_of(nd)), frame(fr)
    {
        r0 = static_cast<int>(std::floor(SF_rec));
        const double number = r->number[0].value;
        // The distributors refuse a count past the children an object holds.
        n = number >= 0 && number <= CRO_MAX_CHILDREN ? static_cast<int>(std::floor(number)) : 0;
        // Kept at least 1.05 so the divisor big_n - 1 below is never zero: a Number of 1 divides
        // by 0.05.
        big_n = number > 1.05 ? number : 1.05;
        const Range& scale = r->scale[0];
        const Range& trans = r->trans[0];
        const Range& angle = r->angle[0];
        // Per-copy steps that carry each range from begin to end over Number - 1 steps: Scale 0 to
        // 1 with Number 5 gives 0, 0.25, 0.5, 0.75, 1.
        ds = (scale.end - scale.begin) / (big_n - 1);
        dt = (trans.end - trans.begin) / (big_n - 1);
        da = (angle.end - angle.begin) / (big_n - 1);
        s = scale.begin;
        t = trans.begin;
        a = angle.begin;
    }
    void globals(int i) const
    {
        SF_rec = r0;
        SF_iter = i;
        SF_chdrn = big_n;
    }
    // A full turn divided by Angle; no turn where Angle is 0.
    void turn()
    {
        // The Angle range at the running value gives the copies per turn: a value of 4 adds a
        // quarter turn to phi.
        const double per_turn = range_apply(r->angle[0], a);
        if (per_turn != 0)
            phi += kTwoPi / per_turn;
    }
    void step()
    {
        s += ds;
        t += dt;
        a += da;
        turn();
    }
    // The copies' slots, made in one step; closed by the destructor.
    ClassChildRow row{};
    ~Walk()
    {
        if (row.obj)
            ClassChildRowEnd(&row);
    }
    void child(cro_object* base, double elevation, double d, double h, int number,
               void (*post)(cro_object*) = nullptr)
    {
        if (!row.obj)
            row = ClassChildRowBegin(base, n > 1 ? n : 1);
        ClassChildRowAdd(&row, {PhiBallChild, 2, post,
                                phiball_child_params_new(node, elevation, phi, range_apply(r->scale[0], s),
                                                         range_apply(r->trans[0], t), d, h, number, frame)});
    }
};

} // namespace

void* SD_phiball_params_new(SD_Struct* node, int, int frame)
{
    auto* p = ClassParamNew<BaseBlock>();
    *p = {node, frame};
    return p;
}

void* phiball_child_params_new(SD_Struct* node, double elevation, double azimuth, double scale, double translation,
                               double d, double h, int number, int frame)
{
    auto* p = ClassParamNew<ChildBlock>();
    *p = {node, elevation, azimuth, scale, translation, d, h, number, frame};
    return p;
}

void phiball_distribute(cro_object* base, SD_Struct* node, int frame)
{
    const SD_PhiBall* r = phiball_of(node);
    if (!r)
        return;
    SF_chdrn = r->number[0].value;
    // A Number below 1, a NaN, or more copies than the base can hold ends without children.
    if (!(r->number[0].value >= 1) || !SD_children_fit(base, node, "PhiBall", std::floor(r->number[0].value)))
        return;
    Walk w(node, frame);
    SF_chdrn = r->number[0].value;
    const double a0 = range_apply(r->fan[0], r->fan[0].begin);
    const double a1 = range_apply(r->fan[0], r->fan[0].end);
    const double lo = std::min(a0, a1), hi = std::max(a0, a1);
    double d = 1, h = 0;
    // sin(x - pi/2) is -cos x, so a product at or below zero means the zone reaches the equator
    // and the defaults d = 1, h = 0 stand. Otherwise d is the larger |sin| of the two ends and h
    // is -cos of that end: Fan 0.1 to 0.5 gives d = 0.479, h = -0.878.
    const double slo = std::sin(lo - kHalfPi), shi = std::sin(hi - kHalfPi);
    if (!(slo * shi <= 0)) {
        const double clo = std::fabs(std::cos(lo - kHalfPi)), chi = std::fabs(std::cos(hi - kHalfPi));
        const double widest = clo >= chi ? lo : hi;
        d = std::max(clo, chi);
        h = std::sin(widest - kHalfPi);
        if (d < 0.005) {
            phiball_distribute_disc(base, node, frame);
            return;
        }
    }
    // The zone's height measured in cos, to which its area on the ball is proportional.
    const double span = std::fabs(std::cos(hi) - std::cos(lo));
    if (span < 1e-5) {
        phiball_distribute_ring(base, node, frame);
        return;
    }
    const double influence = r->influence[0].value;
    // Weighted spacing: the largest squared start scale, then each copy's
    // weight from its running scale.
    double big_m = 0, total = 0;
    std::vector<double> weights;
    if (influence != 0 && w.n > 1) {
        for (int i = 1; i <= w.n - 1; ++i) {
            SF_iter = i;
            const double v = range_apply(r->scale[0], r->scale[0].begin);
            big_m = std::max(big_m, v * v);
        }
        double s = r->scale[0].begin;
        for (int i = 1; i <= w.n - 1; ++i) {
            SF_iter = i;
            const double v = big_m > 0 ? range_apply(r->scale[0], s) : 0;
            // Weight of copy i: 1 - Influence, plus Influence squared times its squared scale over
            // the largest. Only copies 1 to n-1 get a weight.
            weights.push_back(big_m > 0 ? (1 - influence) + influence * influence * v * v / big_m : 0);
            total += weights.back();
            s += w.ds;
        }
    }
    const bool weighted = big_m > 0 && total != 0;
    double q = total;
    for (int i = 1; i <= w.n; ++i) {
        w.globals(i);
        // Share of the zone above this copy. With even spacing, Number 3 over Fan 0 to pi gives
        // shares 1, 0.5, 0; through x = 1, 0, -1 these give elevations pi, pi/2, 0, running from
        // the far Fan end back to the near one.
        const double share = weighted ? q / total : (w.big_n - i) / (w.big_n - 1);
        const double x = share * span - std::cos(lo);
        w.child(base, std::asin(std::clamp(x, -1.0, 1.0)) + kHalfPi, d, h, i);
        // The last copy has no weight entry; after the n-1 subtractions q is near 0, so the last
        // copy lands at the near Fan end.
        if (weighted && i <= static_cast<int>(weights.size())) {
            SF_iter = i;
            q = std::max(0.0, q - weights[static_cast<size_t>(i - 1)]);
        }
        w.step();
    }
}

void phiball_distribute_disc(cro_object* base, SD_Struct* node, int frame)
{
    if (!phiball_of(node))
        return;
    Walk w(node, frame);
    const double big_a = w.big_n - 1;
    w.globals(1);
    // The first copy has elevation 0, d = 1 and h = -1, so its two z moves of +radius and -radius
    // cancel.
    w.child(base, 0, 1, -1, 1);
    for (int i = 1; i <= w.n - 1; ++i) {
        const int k = i + 1;
        w.globals(k);
        w.turn();
        w.t += w.dt;
        w.s += w.ds;
        w.a += w.da;
        // The ring radius is radius times sqrt((A - i) / A), with A = big_n - 1. For A = 4 the
        // rings lie at 0.87, 0.71 and 0.5 of the radius, so each band has equal area.
        w.child(base, kHalfPi, std::sqrt(big_a) / std::sqrt(big_a - i), 0, k, phiball_quarter_turn);
    }
}

void phiball_distribute_ring(cro_object* base, SD_Struct* node, int frame)
{
    const SD_PhiBall* r = phiball_of(node);
    if (!r)
        return;
    Walk w(node, frame);
    const double elevation = r->fan[0].begin;
    const double d = std::fabs(std::cos(elevation - kHalfPi)), h = std::sin(elevation - kHalfPi);
    for (int i = 1; i <= w.n; ++i) {
        w.globals(i);
        w.child(base, elevation, d, h, i);
        w.step();
    }
}

void phiball_quarter_turn(cro_object* child)
{
    NodeRotateXYZ(child, -kHalfPi, 0, 0);
}

int PhiBallBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(BaseObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|PhiBallBase", PhiBallBase, CRO_KIND_GFX, nullptr);
    obj->destroy = GFX_destroy;
    obj->size = GFX_size;
    GFX_init(obj);
    auto* o = reinterpret_cast<BaseObject*>(obj);
    if (!param)
        return 0;
    ClassParamTake(&o->p, param);
    if (!o->p.node)
        return 0;
    SD_obj_frame_globals(obj);
    phiball_distribute(obj, o->p.node, o->p.frame);
    return 0;
}

int PhiBallChild(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(ChildObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|EMB|PhiBallChild", PhiBallChild, CRO_KIND_GFX, nullptr);
    obj->destroy = GFX_destroy;
    obj->size = GFX_size;
    GFX_init(obj);
    auto* o = reinterpret_cast<ChildObject*>(obj);
    if (!param)
        return 0;
    ClassParamTake(&o->p, param);
    const ChildBlock& p = o->p;
    const SD_PhiBall* r = phiball_of(p.node);
    if (!r)
        return 0;
    // Age mark and random seed follow the copy number, so a copy's random values depend on its
    // place in the row.
    emb_age_mark(obj, p.number);
    SD_random_seed(p.number);
    // A copy whose scale is near zero stays empty, with no primitive and no children.
    if (std::fabs(p.scale) <= 1e-9)
        return 0;
    const double radius = r->radius[0].value;
    NodeScale(obj, p.scale, p.scale, p.scale);
    // The copy moves out along z by radius / d, is tilted to its elevation and azimuth, then moves
    // by the height term radius * h / d plus its translation.
    NodeMoveZ(obj, radius / p.d);
    NodeRotateWorldX(obj, p.elevation);
    NodeRotateWorldZ(obj, p.azimuth);
    NodeMoveZ(obj, radius * p.h / p.d + p.translation);
    SD_build_primitive(obj, p.node);
    SD_obj_set_flags(obj, SD_OBJ_NODE);
    SD_rebuild_children(obj, p.node, p.number, p.frame);
    return 0;
}

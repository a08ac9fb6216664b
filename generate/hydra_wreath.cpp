/*
 * Places the copies for Hydra and Wreath nodes. Each base class function checks its block, marks
 * the node and calls its distribute function. That function computes every copy's placement up
 * front and adds all copies in one child row. Each copy's class function applies its stored
 * transform and then calls copy_finish for the primitive and the children. hydra_distribute saves
 * SF_iter and SF_rec at the start and restores them before evaluating each copy's ranges.
 */
#include "generate/hydra_wreath.h"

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

#include <cmath>

namespace {

struct BaseBlock {
    SD_Struct* node;
    int frame;
};

struct BaseObject {
    cro_object base;
    GFX_ext* gfx;
    BaseBlock p;
};

struct HydraBlock {
    SD_Struct* node;
    // These values have already been through their ranges; HydraChild only applies them.
    double fan, twist, spin, scale, distance, flap;
    int number;
    int frame;
};

struct HydraChildObject {
    EMB_Object emb;
    HydraBlock p;
};

struct WreathBlock {
    SD_Struct* node;
    double angle;
    int number;
    int frame;
};

struct WreathChildObject {
    EMB_Object emb;
    WreathBlock p;
};

template <typename T>
T* rec(cro_object* obj)
{
    return reinterpret_cast<T*>(obj);
}

// Takes a block that names a node.
template <typename B>
bool take(B* dst, void* param)
{
    // Fails both when the block cannot be taken and when it names no node; callers then leave an
    // empty GFX object.
    return ClassParamTake(dst, param) && dst->node != nullptr;
}


void gfx_head(cro_object* obj, int value, cro_object* parent, const char* path, cro_class_fn cls)
{
    ClassHeaderSet(obj, value, parent, path, cls, CRO_KIND_GFX, nullptr);
    obj->destroy = GFX_destroy;
    obj->size = GFX_size;
    GFX_init(obj);
}

// What every copy does after its placement: age record, seed, primitive,
// children with the copy number.
void copy_finish(cro_object* obj, SD_Struct* node, int number, int frame)
{
    // The copy number serves as age mark, random seed and the children's instance number, so a
    // copy builds the same way whenever it has the same number.
    emb_age_mark(obj, number);
    SD_random_seed(number);
    SD_obj_set_flags(obj, SD_OBJ_NODE);
    SD_build_primitive(obj, node);
    SD_rebuild_children(obj, node, number, frame);
}

} // namespace

// value is ignored; the block holds only node and frame.
void* SD_hydra_params_new(SD_Struct* node, int, int frame)
{
    return ClassParamCopy(BaseBlock{node, frame});
}

void hydra_distribute(cro_object* obj, SD_Struct* node, int frame)
{
    const auto* h = static_cast<const SD_Hydra*>(node->type_record);
    if (!h || node->type_code != 3)
        return;
    const int saved_iter = static_cast<int>(SF_iter);
    const int saved_rec = static_cast<int>(SF_rec);
    SF_chdrn = h->number[0].value;
    // An n below 1, or NaN, becomes 1. SF_chdrn still gets the raw value.
    double n = h->number[0].value;
    if (!(n >= 1)) // NaN as well
        n = 1.0;
    if (!SD_children_fit(obj, node, "Hydra", std::floor(n)))
        return;
    const int copies = static_cast<int>(std::floor(n));
    const Range& fan_r = h->fan[0];
    const Range& twist_r = h->twist[0];
    const Range& spin_r = h->spin[0];
    const Range& scale_r = h->scale[0];
    const Range& trans_r = h->trans[0];
    const Range& flap_r = h->flap[0];
    double fan = fan_r.begin, scale = scale_r.begin, distance = trans_r.begin, flap = flap_r.begin;
    double twist = twist_r.begin, spin = spin_r.begin;
    double twist_acc = twist_r.begin, spin_acc = spin_r.begin;
    // Linear ranges step by (end − begin)/n using the unfloored n; fan from 0 to 90 with n = 3
    // gives 0, 30 and 60.
    const double d_fan = (fan_r.end - fan_r.begin) / n;
    const double d_scale = (scale_r.end - scale_r.begin) / n;
    const double d_trans = (trans_r.end - trans_r.begin) / n;
    const double d_flap = (flap_r.end - flap_r.begin) / n;
    // Twist and spin grow quadratically. With begin 0, end 30 and n 3 the increment is 10, the
    // accumulator runs 10, 20, and twist is 0, 10 and 30 on copies 1 to 3. A nonzero begin is
    // added to every increment.
    const double d_twist = (twist_r.end - twist_r.begin) / n + twist_r.begin;
    const double d_spin = (spin_r.end - spin_r.begin) / n + spin_r.begin;
    ClassChildRow row = ClassChildRowBegin(obj, copies);
    for (int i = 0; i < copies; ++i) {
        // Restoring the globals before each copy means every copy's range functions see the values
        // from the start of the distribution.
        SF_iter = saved_iter;
        SF_rec = saved_rec;
        const double s = range_apply(scale_r, scale);
        // A copy whose scale is within 1e-9 of zero is skipped, but the accumulators still advance
        // and the following copies keep their numbers i + 1.
        if (std::fabs(s) > 1e-9) {
            // Evaluation order matters to functions that draw random numbers.
            const double fl = range_apply(flap_r, flap);
            const double di = range_apply(trans_r, distance);
            const double sp = range_apply(spin_r, spin);
            const double tw = range_apply(twist_r, twist);
            const double fa = range_apply(fan_r, fan);
            ClassChildRowAdd(&row, {HydraChild, 2, nullptr,
                                    ClassParamCopy(HydraBlock{node, fa, tw, sp, s, di, fl, i + 1, frame})});
        }
        twist_acc += d_twist;
        spin_acc += d_spin;
        fan += d_fan;
        scale += d_scale;
        distance += d_trans;
        flap += d_flap;
        twist += twist_acc;
        spin += spin_acc;
    }
    ClassChildRowEnd(&row);
}

void wreath_distribute(cro_object* obj, SD_Struct* node, int frame)
{
    const auto* w = static_cast<const SD_Wreath*>(node->type_record);
    if (!w || node->type_code != 4)
        return;
    const double number = w->number[0].value;
    SF_chdrn = number;
    // Below 1 (NaN too) there are no copies.
    if (!(number >= 1) || !SD_children_fit(obj, node, "Wreath", std::floor(number)))
        return;
    const int copies = static_cast<int>(std::floor(number));
    // A full turn is divided by the unfloored number, so 3.5 gives 3 copies a 3.5th of a turn
    // apart and leaves a gap.
    const double step = 6.2831854820251465 / number;
    double angle = 0;
    ClassChildRow row = ClassChildRowBegin(obj, copies);
    for (int i = 1; i <= copies; ++i) {
        ClassChildRowAdd(&row, {WreathChild, 2, nullptr, ClassParamCopy(WreathBlock{node, angle, i, frame})});
        angle += step;
    }
    ClassChildRowEnd(&row);
}

int HydraBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(BaseObject)) : CRO_ALLOC_ARENA;
    gfx_head(obj, value, parent, "Base|AG|GFX|HydraBase", HydraBase);
    auto* o = rec<BaseObject>(obj);
    if (!take(&o->p, param))
        return 0;
    SD_obj_set_flags(obj, SD_OBJ_NODE);
    SD_obj_frame_globals(obj);
    hydra_distribute(obj, o->p.node, o->p.frame);
    return 0;
}

int HydraChild(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(HydraChildObject)) : CRO_ALLOC_ARENA;
    gfx_head(obj, value, parent, "Base|AG|GFX|EMB|HydraChild", HydraChild);
    auto* o = rec<HydraChildObject>(obj);
    if (!take(&o->p, param))
        return 0;
    const HydraBlock& p = o->p;
    // The transforms run in this order: out along Z by distance, scale, turn about world Z by flap
    // plus spin, fan about world X, then twist about world Z.
    NodeMoveAlongZ(obj, p.distance);
    NodeScale(obj, p.scale, p.scale, p.scale);
    NodeRotateWorldZ(obj, p.flap + p.spin);
    NodeRotateWorldX(obj, p.fan);
    NodeRotateWorldZ(obj, p.twist);
    copy_finish(obj, p.node, p.number, p.frame);
    return 0;
}

int WreathBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(BaseObject)) : CRO_ALLOC_ARENA;
    gfx_head(obj, value, parent, "Base|AG|GFX|WreathBase", WreathBase);
    auto* o = rec<BaseObject>(obj);
    if (!take(&o->p, param))
        return 0;
    SD_obj_frame_globals(obj);
    SD_obj_set_flags(obj, SD_OBJ_NODE);
    wreath_distribute(obj, o->p.node, o->p.frame);
    return 0;
}

int WreathChild(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(WreathChildObject)) : CRO_ALLOC_ARENA;
    gfx_head(obj, value, parent, "Base|AG|GFX|EMB|WreathChild", WreathChild);
    auto* o = rec<WreathChildObject>(obj);
    if (!take(&o->p, param))
        return 0;
    const auto* w = static_cast<const SD_Wreath*>(o->p.node->type_record);
    // Each copy moves out along Y by the translation and is then turned about world Z by its
    // angle, counted from 0 for copy 1.
    NodeMoveAlongY(obj, w->translation[0].value);
    NodeRotateWorldZ(obj, o->p.angle);
    copy_finish(obj, o->p.node, o->p.number, o->p.frame);
    return 0;
}

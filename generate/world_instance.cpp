/*
 * Builds the World and Instance objects and the vector fields a World carries. A WorldField holds
 * one function and argument per axis, set up either as formulas over the record's block or as a
 * Bernstein blend over the field's own table. SWorld fills both fields and their strengths at the
 * current scene time, then rebuilds its children with itself in g_world and restores the previous
 * value. InstanceBase derives a local time from the embedding age, swaps the global state to its
 * entity's scene, rebuilds that scene's Root below itself and restores the state.
 */
#include "generate/world_instance.h"

#include "generate/embedded_age.h"
#include "generate/range_function.h"
#include "generate/rebuild.h"
#include "generate/state.h"
#include "model/compound_param.h"
#include "model/deform_records.h"
#include "model/key.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/unit.h"
#include "model/value_records.h"
#include "runtime/class_build.h"
#include "runtime/formula.h"
#include "runtime/formula3d.h"
#include "runtime/memory.h"
#include "runtime/point_list.h"

#include <algorithm>
#include <cmath>

namespace {

// The World object whose children are being rebuilt; null outside any SWorld rebuild.
cro_object* g_world = nullptr;

// Keeps the parameter block and whether the SWorld child was already added, so the child is added
// only once.
struct WorldBaseObject {
    cro_object base;
    SD_BuildParams p;
    int expanded;
};

template <int Axis>
double formula_fn(double x, double y, double z, const void* arg)
{
    const auto* b = static_cast<const SD_FormulaField*>(arg);
    SF3D_func* f = Axis == 0 ? b->func_x : Axis == 1 ? b->func_y : b->func_z;
    // With no formula for the axis, the coordinate passes through unchanged.
    if (!f)
        return Axis == 0 ? x : Axis == 1 ? y : z;
    return SF3D_func_eval(x, y, z, f);
}

// Cubic Bernstein basis; any i of 3 or more gives t cubed. For t = 0.5 the four values are 0.125,
// 0.375, 0.375 and 0.125, which sum to 1.
double bernstein(int i, double t)
{
    const double s = 1 - t;
    switch (i) {
    case 0: return s * s * s;
    case 1: return 3 * t * s * s;
    case 2: return 3 * t * t * s;
    default: return t * t * t;
    }
}

// arg is the field's coefficient table of the axis (two layers of 16).
template <int Axis>
double bernstein_fn(double x, double y, double z, const void* arg)
{
    const auto* layers = static_cast<const float(*)[16]>(arg);
    // u and v are the two coordinates other than the axis: y and z for x, x and z for y, x and y
    // for z. w is the axis's own coordinate.
    const double u = Axis == 0 ? y : x;
    const double v = Axis == 2 ? y : z;
    const double w = Axis == 0 ? x : Axis == 1 ? y : z;
    double sum = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            sum += bernstein(i, u) * bernstein(j, v) * ((1 - w) * layers[0][4 * i + j] + w * layers[1][4 * i + j]) * 0.5;
    return w + sum;
}

// Seed from the birth numbers of the age-carrying ancestors.
unsigned path_seed(cro_object* obj)
{
    // Ancestors are taken nearest first. Example: a single age ancestor with birth number 2 gives
    // trunc(102 * 3.63333) = 370.
    double s = 0;
    for (cro_object* o = obj->parent; o; o = o->parent)
        if (const EMB_Age* a = emb_age_record(o))
            s = std::fmod(std::trunc((s + 51.0 * a->number) * 3.63333), 4294967296.0);
    return static_cast<unsigned>(s);
}

double offset(double range, bool seeded, unsigned seed, int instance)
{
    // A zero range returns 0 without touching the generator.
    if (range == 0)
        return 0;
    if (seeded)
        SD_random_seed(static_cast<int>(seed));
    const double r = SF_rndabs(range);
    // The draw comes from the path seed. Reseeding with the instance number afterwards keeps later
    // draws independent of the path.
    if (seeded)
        SD_random_seed(instance);
    return r;
}

// Takes the {node, instance number, frame} block into p and the object's
// own fields; false without one.
template <typename O>
bool take_node_block(O* o, void* param, SD_BuildParams* p)
{
    if (!ClassParamTake(p, param))
        return false;
    o->node = p->node;
    o->instance = p->value;
    o->frame = p->frame;
    return true;
}

} // namespace

cro_object* world_current()
{
    return g_world;
}

double world_field_value(const WorldField* field, int axis, double x, double y, double z)
{
    // A missing field, an axis without a function, or an axis out of range gives back a
    // coordinate; an out-of-range axis gives z.
    if (!field || axis < 0 || axis > 2 || !field->fn[axis])
        return axis == 0 ? x : axis == 1 ? y : z;
    return field->fn[axis](x, y, z, field->arg[axis]);
}

void world_field_setup(WorldField* field, const SD_FormulaField* block)
{
    // Each axis points at its own slice of the field's table, so no coefficients are read from the
    // block here.
    if (block && block->bezier) {
        field->fn[0] = bernstein_fn<0>;
        field->fn[1] = bernstein_fn<1>;
        field->fn[2] = bernstein_fn<2>;
        for (int a = 0; a < 3; ++a)
            field->arg[a] = field->coefficients[a];
    } else {
        field->fn[0] = formula_fn<0>;
        field->fn[1] = formula_fn<1>;
        field->fn[2] = formula_fn<2>;
        for (int a = 0; a < 3; ++a)
            field->arg[a] = block;
        // A null block clears all three functions, so world_field_value returns the coordinates.
        if (!block)
            field->fn[0] = field->fn[1] = field->fn[2] = nullptr;
    }
}

int instance_local_time(const SD_Instance* r, double t, double life, double* out)
{
    // Not born yet: out is left unwritten.
    if (t < 0)
        return 0;
    // Life is capped at 1. Below l the time is scaled: l 0.5 and t 0.2 give 0.4.
    const double l = std::min(life, 1.0);
    if (l <= 0) {
        // No span to play over: the entity stays at its end.
        t = 1;
    } else if (t < l) {
        t /= l;
    } else if (r->loop && !r->repeat) {
        t = t <= 2 * l ? (2 * l - t) / l : 0;
    } else if (r->loop) {
        // Loop with repeat ping-pongs, running forward in even periods and backward in odd ones:
        // with l 0.5, t 0.7 gives k 1 and 0.6, and t 1.2 gives k 2 and 0.4.
        const double k = std::floor(t / l);
        t = std::fabs(std::fmod(k, 2.0) * l - (t - k * l)) / l;
    } else if (r->repeat) {
        // Repeat alone is a sawtooth: l 0.5 and t 1.2 give 0.4.
        t = (t - std::floor(t / l) * l) / l;
    } else {
        t = 1;
    }
    // Easing 1 keeps 0, 0.5 and 1 in place and flattens the curve at both ends.
    if (r->loop_func == 1)
        t = (std::sin(t * static_cast<float>(M_PI) - static_cast<float>(M_PI / 2)) + 1) * 0.5;
    *out = t;
    return 1;
}

int WorldBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    // Without an object this only answers sizing: the object size for value 0, otherwise the arena
    // code.
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(WorldBaseObject)) : CRO_ALLOC_ARENA;
    // The callback clears the pending flag. Once value exceeds 1, it adds one SWorld child from
    // the kept node, value and frame, then returns the pending bit as it stands after the add.
    ClassHeaderSet(obj, value, parent, "Base|WorldBase", WorldBase, 0, [](cro_object* o) -> short {
        o->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
        auto* w = reinterpret_cast<WorldBaseObject*>(o);
        if (o->value > 1 && w->p.node && !w->expanded) {
            w->expanded = 1;
            SD_child_add(o, SWorld, SD_build_params_new(w->p.node, w->p.value, w->p.frame));
        }
        return static_cast<short>(o->flags & CRO_FLAG_PENDING);
    });
    auto* o = reinterpret_cast<WorldBaseObject*>(obj);
    ClassParamTake(&o->p, param);
    return 0;
}

int SWorld(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(WorldObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|SVWORLD|SWorld", SWorld, 0, nullptr);
    auto* o = reinterpret_cast<WorldObject*>(obj);
    SD_BuildParams p{};
    if (!take_node_block(o, param, &p))
        return 0;
    SD_obj_set_flags(obj, SD_OBJ_WORLD);
    // Only nodes of type 8 that have a record set up fields. Other nodes keep the world flag but
    // get no fields and no children.
    if (!p.node || p.node->type_code != 8 || !p.node->type_record)
        return 0;
    const auto* r = static_cast<const SD_World*>(p.node->type_record);
    // Fields and strengths are set before the object becomes current, so the children built below
    // read finished values.
    world_field_setup(&o->light, &r->light);
    world_field_setup(&o->gravitation, &r->gravitation);
    o->light_strength = static_cast<float>(flat_curve_value(r->light_scale, SF_scene_time));
    o->gravitation_strength = static_cast<float>(flat_curve_value(r->gravi_scale, SF_scene_time));
    cro_object* previous = g_world;
    g_world = obj;
    SD_rebuild_children(obj, p.node, p.value, p.frame);
    g_world = previous;
    return 0;
}

int InstanceBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(InstanceObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|Entity|InstanceBase", InstanceBase, 0, nullptr);
    auto* o = reinterpret_cast<InstanceObject*>(obj);
    SD_BuildParams p{};
    if (!take_node_block(o, param, &p))
        return 0;
    svGlobalState* s = SD_global;
    if (!s || !p.node || p.node->type_code != 10 || !p.node->type_record)
        return 0;
    const auto* r = static_cast<const SD_Instance*>(p.node->type_record);
    const double scene_time = SF_scene_time;
    double t = scene_time;
    // Without embedding, t stays the scene time and is used only in queue mode.
    if (r->embed) {
        SD_HeapEntry* entry = emb_age_lookup(obj, p.node->heap);
        const double age = emb_age_since(obj, entry);
        // scene_time - age is the birth time. A birth later than the barrier value builds nothing.
        if (r->barrier[0].value < scene_time - age)
            return 0;
        const unsigned seed = path_seed(obj);
        const double life = r->life[0].value;
        // Only an absolute life (actual_life 2, life nonzero) seeds the offsets from the path.
        // seed and seed + 1 make the begin and end draws differ yet repeat each time.
        const bool absolute = r->actual_life == 2 && life != 0;
        const double r1 = offset(r->begin_rand_offset[0].value, absolute, seed, p.value);
        const double r2 = offset(r->end_rand_offset[0].value, absolute, seed + 1, p.value);
        t = age - r1;
        double span;
        // actual_life 0 and the absolute form pass the span through emb_age_first with the age
        // entry. Other cases, including 2 with life 0, use the span directly.
        if (absolute)
            span = emb_age_first(obj, entry, life - scene_time - r1 + r2);
        else if (r->actual_life == 0)
            span = emb_age_first(obj, entry, life + r2 - r1);
        else
            span = life + r2 - r1;
        if (!instance_local_time(r, t, span, &t))
            return 0;
    }
    // The entity is looked up by the node's own name in the current unit. Without it, or without
    // its key sequence, nothing is built.
    SD_Entity* entity = s->unit ? SD_unit_find_entity(s->unit, p.node->name) : nullptr;
    SD_KeySequence* seq = entity ? entity->seq : nullptr;
    if (!seq)
        return 0;
    SD_Scene* scene = nullptr;
    if (s->queueMode) {
        scene = seq->work ? seq->work->scene : nullptr;
    } else if (SD_Key* key = SD_keyseq_nearest_key(seq, static_cast<float>(scene_time))) {
        scene = key->scene;
    }
    SD_Struct* root = scene ? SD_scene_find_node(scene, "Root") : nullptr;
    if (!root)
        return 0;
    // Five state fields are switched to the entity so the child rebuild reads the instanced model.
    // They are restored afterwards, along with the scene time.
    SD_Entity* saved_entity = s->entity;
    SD_KeySequence* saved_seq = s->keySequence;
    SD_Scene* saved_scene = s->scene;
    SD_StructTable* saved_model = s->model;
    SD_Struct* saved_root = s->root;
    s->entity = entity;
    s->keySequence = seq;
    s->scene = scene;
    s->model = scene->model;
    s->root = root;
    int frame = p.frame;
    if (s->queueMode) {
        // Local time becomes a frame: 10 frames and t 0.5 give trunc(9.5 * 0.5) = 4, and t 1 gives
        // 9.
        frame = static_cast<int>((seq->frames.value - 0.5) * t);
        SF_scene_time = t;
    }
    o->local_time = static_cast<float>(SF_scene_time);
    SD_rebuild_children(obj, root, p.value, frame);
    SF_scene_time = scene_time;
    s->entity = saved_entity;
    s->keySequence = saved_seq;
    s->scene = saved_scene;
    s->model = saved_model;
    s->root = saved_root;
    return 0;
}

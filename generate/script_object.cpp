/*
 * Builds a Script node's objects by running its compiled program. ScriptBase keeps one
 * SD_ScriptContext in its record and hands the objects below it blocks that point at that context.
 * A manual program runs once in a base. Its script functions primitiv, segment, child and
 * component add segments, children and components below the context's current object as the
 * statements call them. An automatic program also runs once, then either adds one child per whole
 * segment or adds a base whose expansion chains segments, each calling the program's segment
 * function. The globals SF_iter and SF_rec carry numbers between objects, and g_build caps how
 * many objects and levels the functions add in one build.
 */
#include "generate/script_object.h"

#include "generate/embedded_age.h"
#include "generate/primitive_node.h"
#include "generate/rebuild.h"
#include "generate/section_shaping.h"
#include "generate/state.h"
#include "generate/view_object.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/primitive.h"
#include "model/script_compile.h"
#include "model/script_eval.h"
#include "model/script_record.h"
#include "model/script_value.h"
#include "model/type_record.h"
#include "report/report.h"
#include "runtime/class_build.h"
#include "runtime/formula.h"
#include "runtime/gfx.h"
#include "runtime/matrix.h"
#include "runtime/tube.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

// ------------------------------------------------------------- records

// {node, frame} of ScriptBase, and the context of its build.
struct BaseObject {
    EMB_Object gfx;
    SD_Struct* node;
    int frame;
    // The context shared by every object of this build through their blocks. It lives in the
    // record, which lasts the whole rebuild, so the automatic base's later expansion still points
    // at it.
    SD_ScriptContext context;
};

// {context} of the manual bases.
struct ContextBlock {
    // Points at ScriptBase's context; the manual base runs the program with it.
    SD_ScriptContext* context;
};

// {program, call whose arguments are the statements, context} of the
// objects the script functions add.
struct ArgsBlock {
    SD_ScriptEnv* env;
    // The script call whose argument statements the new object evaluates.
    SD_ScriptNode* call;
    SD_ScriptContext* context;
};

// {node, number, rec, frame, context} of the primitive objects.
struct PrimBlock {
    SD_Struct* node;
    int number;
    // The SF_rec value when the block was made; SF_rec is set to it again before the primitive is
    // built.
    int rec;
    int frame;
    SD_ScriptContext* context;
};

// {node, frame, context} of the automatic bases.
struct AutoBaseBlock {
    SD_Struct* node;
    int frame;
    SD_ScriptContext* context;
};

// {node, number, iter, rec, frame, context} of the automatic segments.
struct AutoSegBlock {
    SD_Struct* node;
    // Segment number; it advances by one as each segment is set up and is stored back for that
    // segment's expansion.
    int number;
    // SF_iter of the base's build, restored after each segment's calls.
    int iter;
    int rec;
    int frame;
    SD_ScriptContext* context;
};

// {node, number, frame, no-primitive flag, context} of the automatic children.
struct AutoChildBlock {
    SD_Struct* node;
    int number;
    int frame;
    // 1 for children added by segments, which build no primitive of their own; 0 for the children
    // ScriptBase adds when the program has no segment function.
    int no_primitive;
    SD_ScriptContext* context;
};

template <typename B>
struct GfxRecord {
    EMB_Object gfx;
    B p;
    // Set once the expand callback has added its children.
    int expanded;
    // Segment count of an automatic base, passed as the value of its first segment.
    int segments;
};

template <typename B>
struct PointsRecord {
    PointsObject points;
    B p;
    int expanded;
    int segments;
};

template <typename B>
struct PlainRecord {
    // A header-only object, with no GFX or point data.
    cro_object base;
    B p;
};

// What one Script build shares beyond the context: the parent's iteration
// and the counts that keep a program from building without end.
struct Build {
    // SF_iter at the latest ScriptBase, handed to the program's globals.
    float piter = 1;
    // Objects the script functions have added in this build, held under SD_SCRIPT_OBJECT_LIMIT.
    int added = 0;
    // Number of script_add calls open at once. A child created in one pass may run statements that
    // add again, so this is the depth of that recursion.
    int nesting = 0;
    // Makes the limit message print once per build.
    bool reported = false;
    // The Script node that started the outermost build. It is null between builds, which tells
    // ScriptBase to start fresh counts.
    SD_Struct* node = nullptr;
};
// File-wide state, read by the script functions, which get no other link to the build.
Build g_build;

template <typename T>
T* rec(cro_object* obj)
{
    return reinterpret_cast<T*>(obj);
}


SD_Script* script_of(const SD_Struct* node)
{
    // Null unless the node's type code is SD_TYPE_SCRIPT.
    return node && node->type_code == SD_TYPE_SCRIPT ? static_cast<SD_Script*>(node->type_record) : nullptr;
}

SD_ScriptEnv* env_of(const SD_Struct* node)
{
    const SD_Script* s = script_of(node);
    return s ? s->env : nullptr;
}

double number_of(const SD_Struct* node)
{
    const SD_Script* s = script_of(node);
    // The first Number value; 0 for a node that is not a Script.
    return s ? s->number[0].value : 0;
}

SD_ScriptNode* function_of(const SD_Struct* node, const char* name)
{
    SD_ScriptEnv* env = env_of(node);
    return env ? SD_scriptnode_find(env->functions, name) : nullptr;
}

SD_StructTable* model()
{
    // Null without a global state; passed to script calls as the model in which to find nodes.
    return SD_global ? SD_global->model : nullptr;
}

// The value table at sample k of Number.
void values_step(const SD_Struct* node, int k)
{
    SD_ScriptEnv* env = env_of(node);
    // The count is floor of Number, at least 1: Number 0.4 or -2 still steps a table of one
    // sample.
    const int n = static_cast<int>(std::floor(number_of(node)));
    if (env)
        SD_values_step(env->parameters, n > 0 ? n : 1, k);
}

int primitive_kind(const SD_Struct* node)
{
    return node && node->primitive ? node->primitive->kind_index : 0;
}

int resolution(const SD_Struct* node)
{
    // Without a primitive, the result is a point object of one point.
    return node->primitive ? primitive_resolution(node->primitive) : 1;
}

void init_points(cro_object* obj, int n, bool ring)
{
    if (ring)
        PointsInitRing(obj, n);
    else
        PointsInitLine(obj, n);
}

void shape_points(cro_object* obj, SD_Struct* node, bool ring)
{
    if (ring)
        primitive_apply_ring_options(obj, node);
    else
        primitive_apply_line_options(obj, node);
}

// Flag A, the ring or line options and the displacement of a base or a
// manual segment.
void finish_points(cro_object* obj, SD_Struct* node, bool ring)
{
    // Flag A is set only for a primitive with a separator.
    if (node->primitive && node->primitive->separator)
        PointsSetFlagA(obj);
    shape_points(obj, node, ring);
    primitive_apply_displace(obj, node);
}

// Objects that are done with the program keep no pointer to a context: the
// one they were handed may be a caller's local copy.
void forget_context(SD_ScriptContext*& c)
{
    c = nullptr;
}

void matrix_set(cro_object* obj)
{
    // Marks the object's matrix as set after the statements filled obj->matrix.
    obj->flags |= CRO_FLAG_MATRIX_SET;
}

void gfx_setup(cro_object* obj, int value, cro_object* parent, const char* path, cro_class_fn cls,
               short (*expand)(cro_object*) = nullptr)
{
    // Plain GFX kind, with the GFX record's destroy and size functions.
    ClassHeaderSet(obj, value, parent, path, cls, CRO_KIND_GFX, expand);
    obj->destroy = GFX_destroy;
    obj->size = GFX_size;
    GFX_init(obj);
}

void points_setup(cro_object* obj, int value, cro_object* parent, const char* path, cro_class_fn cls, bool ring,
                  short (*expand)(cro_object*) = nullptr)
{
    // Ring objects are tubes; all others are areas.
    const uint32_t kind = CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | (ring ? CRO_KIND_TUBE : CRO_KIND_AREA);
    ClassHeaderSet(obj, value, parent, path, cls, kind, expand);
    obj->destroy = PointsFree;
    obj->size = PointsSize;
    PointsInit(obj);
}

// The compound, tube and area form of one class: its record (a GFX object
// or a point object followed by the block), its classes and paths.
template <int Variant, typename B>
using VariantRecord = std::conditional_t<Variant == 0, GfxRecord<B>, PointsRecord<B>>;

struct Variants {
    // Indexed by variant: 0 compound, 1 tube, 2 area.
    cro_class_fn cls[3];
    const char* path[3];
};

template <int Variant, typename B>
int variant_size(int value)
{
    // Record size for value 0; otherwise the arena as the allocation kind.
    return value == 0 ? static_cast<int>(sizeof(VariantRecord<Variant, B>)) : CRO_ALLOC_ARENA;
}

// Header, mixins and block of a variant object.
template <int Variant, typename B>
VariantRecord<Variant, B>* variant_setup(cro_object* obj, int value, cro_object* parent, void* param,
                                         const Variants& v, short (*expand)(cro_object*) = nullptr)
{
    // Compound variants use entry 0; point variants use entry 1 or 2, and only entry 1 is a ring.
    if (Variant == 0)
        gfx_setup(obj, value, parent, v.path[0], v.cls[0], expand);
    else
        points_setup(obj, value, parent, v.path[Variant], v.cls[Variant], Variant == 1, expand);
    auto* o = rec<VariantRecord<Variant, B>>(obj);
    // Copies the block into the record and frees it.
    ClassParamTake(&o->p, param);
    return o;
}

// Whether a script function may add one more object; the message once a build.
bool may_add(const SD_ScriptContext* c)
{
    // Both counts must stay under their limits; added grows only when a call is allowed.
    if (g_build.added < SD_SCRIPT_OBJECT_LIMIT && g_build.nesting < SD_SCRIPT_NESTING_LIMIT) {
        ++g_build.added;
        return true;
    }
    // Once refused, every further call in the build returns false. reported is cleared only when
    // an outermost ScriptBase starts fresh counts.
    if (!g_build.reported)
        Report_out("Script '%s': more than %d objects or %d levels, the rest not built !!!\n", c->node->name,
                    SD_SCRIPT_OBJECT_LIMIT, SD_SCRIPT_NESTING_LIMIT);
    g_build.reported = true;
    return false;
}

cro_object* script_add(cro_object* parent, cro_class_fn cls, void* block)
{
    // nesting counts this call while the child is created, since SD_child_add creates it in one
    // pass.
    ++g_build.nesting;
    cro_object* o = SD_child_add(parent, cls, block);
    --g_build.nesting;
    return o;
}

// The program's function named by a statement (a bare name), or null.
SD_ScriptNode* named_function(SD_ScriptEnv* env, SD_ScriptNode* statement)
{
    // A call with arguments, or any other expression, is evaluated rather than called.
    if (statement->type != SD_SN_VARIABLE)
        return nullptr;
    return SD_scriptnode_find(env->functions, statement->name);
}

// Every argument statement with the object and the context: a name of one
// of the program's functions calls it.
void script_eval_args(cro_object* obj, SD_ScriptEnv* env, SD_ScriptNode* call, SD_ScriptContext* c)
{
    for (int i = 0; call && i < call->count; ++i) {
        SD_ScriptNode* s = &call->children[i];
        // A bare name of a program function is called with the model; any other statement is
        // evaluated into the object's matrix.
        if (SD_ScriptNode* fn = named_function(env, s))
            SD_script_call(env, fn, obj->matrix, c, model());
        else
            SD_script_eval(env, s, obj->matrix, c);
    }
    matrix_set(obj);
}

// ------------------------------------------------------ script functions

float fn_primitiv(int32_t, SD_ScriptEnv* env, SD_ScriptNode* call, float*, void* context)
{
    auto* c = static_cast<SD_ScriptContext*>(context);
    // Without a current object there is nothing to place.
    if (!c || !c->current)
        return 0;
    // The statements build the placement from identity into the context's matrix.
    M4_copy(c->matrix, M4_identity);
    for (int i = 0; i < call->count; ++i)
        SD_script_eval(env, &call->children[i], c->matrix, c);
    // Tube and area objects take the matrix on their points at once. A compound object leaves it
    // pending for the primitive object that its segment or child adds.
    if (c->current->kind & (CRO_KIND_TUBE | CRO_KIND_AREA))
        PointsTransform(c->current, c->matrix);
    else
        c->pending = 1;
    return 0;
}

float fn_segment(int32_t, SD_ScriptEnv* env, SD_ScriptNode* call, float*, void* context)
{
    auto* c = static_cast<SD_ScriptContext*>(context);
    if (!c || !c->current || !may_add(c))
        return 0;
    // Compound unless the node's primitive is a tube or an area.
    cro_class_fn cls = ManualScriptSegC;
    switch (primitive_kind(c->node)) {
    case SD_PRIMITIVE_TUBE: cls = ManualScriptSegT; break;
    case SD_PRIMITIVE_AREA: cls = ManualScriptSegA; break;
    default: break;
    }
    // The context is not restored here: the new segment becomes current and advances counter, so
    // the next segment call nests below it.
    script_add(c->current, cls, ClassParamCopy(ArgsBlock{env, call, c}));
    return 0;
}

float fn_child(int32_t, SD_ScriptEnv* env, SD_ScriptNode* call, float*, void* context)
{
    auto* c = static_cast<SD_ScriptContext*>(context);
    if (!c || !c->current || !may_add(c))
        return 0;
    // Saving and restoring the context lets a child's statements leave the caller's current object
    // and matrix as they were. Only counter moves on, so each child gets the next number.
    const SD_ScriptContext saved = *c;
    script_add(c->current, ManualScriptChild, ClassParamCopy(ArgsBlock{env, call, c}));
    *c = saved;
    c->counter = static_cast<uint16_t>(c->counter + 1);
    return 0;
}

float fn_component(int32_t, SD_ScriptEnv* env, SD_ScriptNode* call, float*, void* context)
{
    auto* c = static_cast<SD_ScriptContext*>(context);
    if (!c || !c->current || !may_add(c))
        return 0;
    // The caller's context comes back whole after the component is built.
    const SD_ScriptContext saved = *c;
    script_add(c->current, ManualScriptComponent, ClassParamCopy(ArgsBlock{env, call, c}));
    *c = saved;
    return 0;
}

// --------------------------------------------------------------- manual

template <int Variant> // 0 compound, 1 tube, 2 area
int manual_base(cro_object* obj, int value, cro_object* parent, void* param)
{
    static const Variants kManualBase = {{ManualScriptBaseC, ManualScriptBaseT, ManualScriptBaseA},
                                         {"Base|AG|GFX|ManualScriptBaseC",
                                          "Base|AG|GFX|CM|Points|Tube|ManualScriptBaseT",
                                          "Base|AG|GFX|CM|Points|Area|ManualScriptBaseA"}};
    if (!obj)
        return variant_size<Variant, ContextBlock>(value);
    auto* o = variant_setup<Variant, ContextBlock>(obj, value, parent, param, kManualBase);
    // The block points at ScriptBase's context.
    SD_ScriptContext* c = o->p.context;
    SD_Struct* node = c ? c->node : nullptr;
    SD_ScriptEnv* env = env_of(node);
    if (!env)
        return 0;
    // Point variants start with the primitive's resolution of points before the program runs.
    if (Variant != 0)
        init_points(obj, resolution(node), Variant == 1);
    // SF_chdrn takes Number and SF_iter takes the counter, which is 1 for a manual base.
    SF_chdrn = number_of(node);
    SF_iter = c->counter;
    SD_obj_set_flags(obj, SD_OBJ_NODE);
    script_set_globals(script_of(node));
    // Script functions called by the program add their objects below this base.
    c->current = obj;
    SD_script_run(env, obj->matrix, c, model());
    matrix_set(obj);
    // Ring or line options and the displacement come after the program, so they act on points that
    // primitiv has already transformed.
    if (Variant != 0)
        finish_points(obj, node, Variant == 1);
    forget_context(o->p.context);
    return 0;
}

template <int Variant>
int manual_seg(cro_object* obj, int value, cro_object* parent, void* param)
{
    static const Variants kManualSeg = {{ManualScriptSegC, ManualScriptSegT, ManualScriptSegA},
                                        {"Base|AG|GFX|ManualScriptSegC",
                                         "Base|AG|GFX|CM|Points|Tube|ManualScriptSegT",
                                         "Base|AG|GFX|CM|Points|Area|ManualScriptSegA"}};
    if (!obj)
        return variant_size<Variant, ArgsBlock>(value);
    auto* o = variant_setup<Variant, ArgsBlock>(obj, value, parent, param, kManualSeg);
    SD_ScriptContext* c = o->p.context;
    if (!c || !c->node)
        return 0;
    SD_Struct* node = c->node;
    // n is this segment's number: the counter when the segment was added.
    const int n = c->counter;
    const double number = number_of(node);
    SF_chdrn = number;
    SF_iter = n;
    SD_obj_set_flags(obj, SD_OBJ_NODE);
    // A segment numbered exactly Number is a single point. With Number 3, segments 1 and 2 get the
    // primitive's resolution and segment 3 gets one point; with 3.5, no segment does.
    if (Variant != 0)
        init_points(obj, n != number ? resolution(node) : 1, Variant == 1);
    // The counter advances before the statements run, so a segment they add gets n + 1.
    c->counter = static_cast<uint16_t>(n + 1);
    c->current = obj;
    values_step(node, n + 1);
    // Statements run only up to Number; a later segment keeps its plain points.
    if (n <= number)
        script_eval_args(obj, o->p.env, o->p.call, c);
    if (Variant != 0)
        finish_points(obj, node, Variant == 1);
    else
        SD_child_add(obj, ManualCPrimitiv, ClassParamCopy(PrimBlock{node, n, static_cast<int>(SF_rec), c->frame, c}));
    // SF_iter and counter are set back to this segment's values over whatever nested calls left in
    // them.
    SF_iter = n;
    c->counter = static_cast<uint16_t>(n + 1);
    forget_context(o->p.context);
    return 0;
}

// The primitive of a compound segment: the pending matrix of primitiv, when
// the program left one (and, automatic, when it has a segment function).
template <bool Auto>
int c_primitiv(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(PlainRecord<PrimBlock>)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, Auto ? "Base|AutoCPrimitiv" : "Base|ManualCPrimitiv",
                   Auto ? AutoCPrimitiv : ManualCPrimitiv, 0, nullptr);
    auto* o = rec<PlainRecord<PrimBlock>>(obj);
    ClassParamTake(&o->p, param);
    if (!o->p.node)
        return 0;
    SF_iter = o->p.number;
    SF_rec = o->p.rec;
    const SD_ScriptContext* c = o->p.context;
    // The automatic form uses the pending matrix only when the program has a segment function.
    if (c && c->pending && (!Auto || function_of(o->p.node, "segment"))) {
        M4_copy(obj->matrix, c->matrix);
        matrix_set(obj);
    }
    forget_context(o->p.context);
    SD_build_primitive(obj, o->p.node);
    return 0;
}

// ManualScriptChild and ManualScriptComponent.
template <bool Component>
int manual_child(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(GfxRecord<ArgsBlock>)) : CRO_ALLOC_ARENA;
    if (Component)
        gfx_setup(obj, value, parent, "Base|AG|GFX|EMB|ManualScriptComponent", ManualScriptComponent);
    else
        gfx_setup(obj, value, parent, "Base|AG|GFX|EMB|ManualScriptChild", ManualScriptChild);
    auto* o = rec<GfxRecord<ArgsBlock>>(obj);
    ClassParamTake(&o->p, param);
    SD_ScriptContext* c = o->p.context;
    if (!c || !c->node)
        return 0;
    SD_Struct* node = c->node;
    SD_ScriptEnv* env = o->p.env;
    SD_ScriptNode* call = o->p.call;
    // The counter at creation is the child's number; it feeds SF_iter, the value table, the age
    // mark, the seed and the child's children.
    const int counter = c->counter;
    SF_iter = counter;
    const char* name = nullptr;
    int first = 0;
    // When a component's first argument is a bare name, it names the node to build below the
    // component, and the statements start after it.
    if (Component && call && call->count > 0 && call->children[0].type == SD_SN_VARIABLE) {
        name = call->children[0].name;
        first = 1;
    }
    if (call && call->count > first) {
        values_step(node, counter);
        // Statements run on a local copy whose current object is this child; the shared context
        // takes the copy's state after each statement.
        SD_ScriptContext local = *c;
        local.current = obj;
        for (int i = first; i < call->count; ++i) {
            SD_ScriptNode* s = &call->children[i];
            if (SD_ScriptNode* fn = named_function(env, s))
                SD_script_call(env, fn, obj->matrix, c, model());
            else
                SD_script_eval(env, s, obj->matrix, &local);
            *c = local;
        }
        matrix_set(obj);
    }
    // The age mark and the random seed both use the child's number.
    emb_age_mark(obj, counter);
    SD_random_seed(counter);
    SD_build_primitive(obj, node);
    if (Component) {
        // A name without a node in the model builds nothing; a found node is rebuilt with counter
        // as its value.
        if (SD_Struct* other = name ? SD_nodes_find(model(), name) : nullptr)
            SD::Rebuild(obj, other, 0, counter, c->frame);
        c->counter = static_cast<uint16_t>(c->counter + 1);
    }
    SD_obj_set_flags(obj, SD_OBJ_NODE);
    const int frame = c->frame;
    forget_context(o->p.context);
    // Only plain children carry the Script node's own children.
    if (!Component)
        SD_rebuild_children(obj, node, counter, frame);
    return 0;
}

// ------------------------------------------------------------ automatic

int segment_count(const SD_Struct* node)
{
    // Whole segments only, capped: Number 3.7 gives 3, and -1 gives 0.
    const double n = std::floor(number_of(node));
    if (n < 0)
        return 0;
    return n > SD_SCRIPT_SEGMENT_LIMIT ? SD_SCRIPT_SEGMENT_LIMIT : static_cast<int>(n);
}

bool has_fraction(const SD_Struct* node)
{
    // 3.7 has a fraction; 3 has none.
    const double n = number_of(node);
    return n != std::floor(n);
}

// The program's segment function at segment k: the context points at the
// segment.
void call_segment(cro_object* obj, SD_Struct* node, SD_ScriptContext* c, int k)
{
    SD_ScriptNode* fn = function_of(node, "segment");
    // Nothing runs without a segment function.
    if (!fn || !c)
        return;
    values_step(node, k);
    c->current = obj;
    c->node = node;
    // The pending flag starts clear, so only this call's primitiv leaves a matrix for the
    // segment's primitive.
    c->pending = 0;
    SD_script_call(env_of(node), fn, obj->matrix, c, model());
    matrix_set(obj);
}

template <int Variant>
short auto_base_expand(cro_object* obj)
{
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    auto* o = rec<VariantRecord<Variant, AutoBaseBlock>>(obj);
    // Runs once, and only for objects created with a value above 1; a base whose node was cleared
    // adds nothing.
    if (obj->value > 1 && o->p.node && !o->expanded) {
        o->expanded = 1;
        // The first segment is number 1 and keeps the current SF_iter and SF_rec as the values to
        // restore.
        const AutoSegBlock first{o->p.node, 1, static_cast<int>(SF_iter), static_cast<int>(SF_rec), o->p.frame,
                                 o->p.context};
        if (Variant == 0) {
            // A compound base also gets the primitive of segment 1.
            SD_child_add(obj, AutoCPrimitiv,
                         ClassParamCopy(PrimBlock{o->p.node, 1, first.rec, o->p.frame, o->p.context}));
            // The value is the segment count, which drops by one per nested segment.
            SD_child_add(obj, AutoScriptSegC, ClassParamCopy(first), o->segments);
        } else {
            SD_child_add(obj, Variant == 1 ? AutoScriptSegT : AutoScriptSegA, ClassParamCopy(first), o->segments);
        }
    }
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

template <int Variant>
int auto_base(cro_object* obj, int value, cro_object* parent, void* param)
{
    static const Variants kAutoBase = {{AutoScriptBaseC, AutoScriptBaseT, AutoScriptBaseA},
                                       {"Base|AG|GFX|ScriptC|AutoScriptBaseC",
                                        "Base|AG|GFX|CM|Points|Tube|ScriptT|AutoScriptBaseT",
                                        "Base|AG|GFX|CM|Points|Area|ScriptA|AutoScriptBaseA"}};
    if (!obj)
        return variant_size<Variant, AutoBaseBlock>(value);
    auto* o = variant_setup<Variant, AutoBaseBlock>(obj, value, parent, param, kAutoBase, auto_base_expand<Variant>);
    SD_Struct* node = o->p.node;
    SD_ScriptContext* c = o->p.context;
    SD_ScriptEnv* env = env_of(node);
    if (!env || !c) {
        // Without a program or context the node is cleared, so the expansion adds nothing.
        o->p.node = nullptr;
        return 0;
    }
    SF_chdrn = number_of(node);
    SD_obj_set_flags(obj, SD_OBJ_NODE);
    o->segments = segment_count(node);
    if (Variant != 0)
        init_points(obj, resolution(node), Variant == 1);
    script_set_globals(script_of(node));
    // The base becomes current. Its block keeps the context, since the expansion passes it on to
    // the segments.
    c->current = obj;
    // The whole program runs once here; the segments later run only its segment function.
    SD_script_run(env, obj->matrix, c, model());
    matrix_set(obj);
    if (Variant != 0)
        finish_points(obj, node, Variant == 1);
    return 0;
}

short auto_seg_c_expand(cro_object* obj)
{
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    auto* o = rec<GfxRecord<AutoSegBlock>>(obj);
    // Trace for Number 3, compound: the base adds primitive 1 and a segment of value 3, number 1.
    // That segment becomes number 2 with child 2, and its expansion adds primitive 2 and a segment
    // of value 2. That one becomes number 3 and adds primitive 3 and a segment of value 1. The
    // last segment becomes number 4 with child 4 and does not expand.
    if (obj->value > 1 && o->p.node && !o->expanded) {
        o->expanded = 1;
        const AutoSegBlock& p = o->p;
        SD_child_add(obj, AutoCPrimitiv, ClassParamCopy(PrimBlock{p.node, p.number, p.rec, p.frame, p.context}));
        SD_child_add(obj, AutoScriptSegC, ClassParamCopy(p), obj->value - 1);
    }
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

template <bool Ring>
short auto_seg_p_expand(cro_object* obj)
{
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    auto* o = rec<PointsRecord<AutoSegBlock>>(obj);
    // Each segment with a value above 1 adds the next one with a value one less.
    if (obj->value > 1 && o->p.node && !o->expanded) {
        o->expanded = 1;
        SD_child_add(obj, Ring ? AutoScriptSegT : AutoScriptSegA, ClassParamCopy(o->p), obj->value - 1);
    }
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

template <bool Ring>
int auto_seg_points(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(PointsRecord<AutoSegBlock>)) : CRO_ALLOC_ARENA;
    points_setup(obj, value, parent,
                 Ring ? "Base|AG|GFX|CM|Points|Tube|AutoScriptSegT" : "Base|AG|GFX|CM|Points|Area|AutoScriptSegA",
                 Ring ? AutoScriptSegT : AutoScriptSegA, Ring, auto_seg_p_expand<Ring>);
    auto* o = rec<PointsRecord<AutoSegBlock>>(obj);
    ClassParamTake(&o->p, param);
    AutoSegBlock& p = o->p;
    SD_Struct* node = p.node;
    // Without a Script record or context the node is cleared, so the expansion adds nothing.
    if (!script_of(node) || !p.context) {
        p.node = nullptr;
        return 0;
    }
    int k = p.number;
    SF_iter = k;
    SF_rec = p.rec;
    SD_obj_set_flags(obj, SD_OBJ_NODE);
    // The tube ends in one point at value 0, or at value 1 when Number is whole. The value is set
    // to 0 so the segment does not expand.
    if (value == 0 || (value == 1 && !has_fraction(node))) {
        init_points(obj, 1, Ring);
        obj->value = 0;
    } else {
        init_points(obj, resolution(node), Ring);
        // Otherwise the segment is a full ring for number k + 1, with a child of that number that
        // builds no primitive.
        k += 1;
        SD_child_add(obj, AutoScriptChild, ClassParamCopy(AutoChildBlock{node, k, p.frame, 1, p.context}));
        // With a fractional Number, the last full segment adds one more segment of value 0, the
        // closing point. Number 2.5 gives full rings 2 and 3 and then a point; Number 2 gives ring
        // 2 and then a point at value 1.
        if (value == 1) {
            AutoSegBlock last = p;
            last.number = k;
            SD_child_add(obj, Ring ? AutoScriptSegT : AutoScriptSegA, ClassParamCopy(last), 0);
        }
    }
    // The segment function and the displacement see SF_iter as k; the ring or line options see the
    // base's iteration.
    SF_iter = k;
    call_segment(obj, node, p.context, k);
    SF_iter = p.iter;
    shape_points(obj, node, Ring);
    SF_iter = k;
    primitive_apply_displace(obj, node);
    SF_iter = p.iter;
    SF_rec = p.rec;
    // Stored so that the expansion passes on the advanced number.
    p.number = k;
    return 0;
}

} // namespace

// ------------------------------------------------------------- services

void script_set_globals(SD_Script* script)
{
    if (!script)
        return;
    // Uses the iteration recorded by the latest ScriptBase.
    SD_script_set_globals(script, g_build.piter);
    if (script->env)
        SD_valuetable_refresh(script->env->parameters);
}

void script_register_functions()
{
    // Binds the names a program calls to the script functions above.
    SD_globals_set_function("primitiv", fn_primitiv, 0);
    SD_globals_set_function("segment", fn_segment, 0);
    SD_globals_set_function("child", fn_child, 0);
    SD_globals_set_function("component", fn_component, 0);
}

// ---------------------------------------------------------------- classes

int ScriptBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(BaseObject)) : CRO_ALLOC_ARENA;
    gfx_setup(obj, value, parent, "Base|AG|GFX|ScriptBase", ScriptBase);
    auto* o = rec<BaseObject>(obj);
    // Defaults: no node, value 0, frame -1.
    SD_BuildParams p{nullptr, 0, -1};
    ClassParamTake(&p, param);
    o->node = p.node;
    o->frame = p.frame;
    SD_Script* script = script_of(p.node);
    // Without a compiled program the base stays empty.
    if (!script || !script->env)
        return 0;
    // A Script among the children of another keeps the outer build's counts.
    const Build outer = g_build;
    if (g_build.node == nullptr) {
        g_build = Build{};
        g_build.node = p.node;
    }
    g_build.piter = static_cast<float>(SF_iter);
    // Held until the build below is done and released before returning.
    SD_script_steps_hold(1);
    SD_obj_frame_globals(obj);
    SD_obj_set_flags(obj, SD_OBJ_NODE);
    // The context lives in this record; every block below points at it.
    SD_ScriptContext& c = o->context;
    c.node = p.node;
    c.current = obj;
    M4_copy(c.matrix, M4_identity);
    c.pending = 0;
    c.frame = p.frame;
    if (!script->env->automatic) {
        // script_manual
        c.counter = 1;
        // Manual builds count from 1, and the base class follows the primitive kind.
        cro_class_fn cls = ManualScriptBaseC;
        switch (primitive_kind(p.node)) {
        case SD_PRIMITIVE_TUBE: cls = ManualScriptBaseT; break;
        case SD_PRIMITIVE_AREA: cls = ManualScriptBaseA; break;
        default: break;
        }
        SD_child_add(obj, cls, ClassParamCopy(ContextBlock{&c}));
    } else {
        // script_auto
        c.counter = static_cast<uint16_t>(static_cast<int>(SF_iter));
        // Automatic builds count from the current SF_iter.
        const double n = number_of(p.node);
        // A Number past the cap builds SD_SCRIPT_SEGMENT_LIMIT segments and prints a message.
        if (n > SD_SCRIPT_SEGMENT_LIMIT)
            Report_out("Script '%s': %g segments, built with %d !!!\n", p.node->name, n, SD_SCRIPT_SEGMENT_LIMIT);
        if (!SD_scriptnode_find(script->env->functions, "segment")) {
            // script_auto_children
            SF_chdrn = n;
            // Without a segment function the program runs once here, then one child follows per
            // whole segment, each building its own primitive: Number 3.7 adds children 1, 2 and 3.
            script_set_globals(script);
            SD_script_run(script->env, obj->matrix, &c, model());
            const int count = segment_count(p.node);
            for (int i = 1; i <= count; ++i)
                SD_child_add(obj, AutoScriptChild, ClassParamCopy(AutoChildBlock{p.node, i, p.frame, 0, &c}));
        } else {
            cro_class_fn cls = AutoScriptBaseC;
            switch (primitive_kind(p.node)) {
            case SD_PRIMITIVE_TUBE: cls = AutoScriptBaseT; break;
            case SD_PRIMITIVE_AREA: cls = AutoScriptBaseA; break;
            default: break;
            }
            // With a segment function, a base of the primitive's variant chains the segments when
            // it is expanded.
            SD_child_add(obj, cls, ClassParamCopy(AutoBaseBlock{p.node, p.frame, &c}));
        }
    }
    SD_script_steps_hold(0);
    // Restores the outer counts; after the outermost build, node is null again.
    g_build = outer;
    return 0;
}

int ManualScriptBaseC(cro_object* obj, int value, cro_object* parent, void* param)
{
    return manual_base<0>(obj, value, parent, param);
}

int ManualScriptBaseT(cro_object* obj, int value, cro_object* parent, void* param)
{
    return manual_base<1>(obj, value, parent, param);
}

int ManualScriptBaseA(cro_object* obj, int value, cro_object* parent, void* param)
{
    return manual_base<2>(obj, value, parent, param);
}

int ManualScriptSegC(cro_object* obj, int value, cro_object* parent, void* param)
{
    return manual_seg<0>(obj, value, parent, param);
}

int ManualScriptSegT(cro_object* obj, int value, cro_object* parent, void* param)
{
    return manual_seg<1>(obj, value, parent, param);
}

int ManualScriptSegA(cro_object* obj, int value, cro_object* parent, void* param)
{
    return manual_seg<2>(obj, value, parent, param);
}

int ManualCPrimitiv(cro_object* obj, int value, cro_object* parent, void* param)
{
    return c_primitiv<false>(obj, value, parent, param);
}

int AutoCPrimitiv(cro_object* obj, int value, cro_object* parent, void* param)
{
    return c_primitiv<true>(obj, value, parent, param);
}

int ManualScriptChild(cro_object* obj, int value, cro_object* parent, void* param)
{
    return manual_child<false>(obj, value, parent, param);
}

int ManualScriptComponent(cro_object* obj, int value, cro_object* parent, void* param)
{
    return manual_child<true>(obj, value, parent, param);
}

int AutoScriptBaseC(cro_object* obj, int value, cro_object* parent, void* param)
{
    return auto_base<0>(obj, value, parent, param);
}

int AutoScriptBaseT(cro_object* obj, int value, cro_object* parent, void* param)
{
    return auto_base<1>(obj, value, parent, param);
}

int AutoScriptBaseA(cro_object* obj, int value, cro_object* parent, void* param)
{
    return auto_base<2>(obj, value, parent, param);
}

int AutoScriptSegC(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(GfxRecord<AutoSegBlock>)) : CRO_ALLOC_ARENA;
    gfx_setup(obj, value, parent, "Base|AG|GFX|AutoScriptSegC", AutoScriptSegC, auto_seg_c_expand);
    auto* o = rec<GfxRecord<AutoSegBlock>>(obj);
    ClassParamTake(&o->p, param);
    AutoSegBlock& p = o->p;
    SD_Struct* node = p.node;
    if (!script_of(node) || !p.context) {
        p.node = nullptr;
        return 0;
    }
    SD_obj_set_flags(obj, SD_OBJ_NODE);
    int k = p.number;
    // A segment with a value above 0 adds the child of the next number. At value 0 the Script
    // node's children are built here with the base's iteration.
    if (value > 0) {
        SF_iter = k;
        SF_rec = p.rec;
        k += 1;
        SD_child_add(obj, AutoScriptChild, ClassParamCopy(AutoChildBlock{node, k, p.frame, 1, p.context}));
    } else {
        SF_iter = p.iter;
        SD_rebuild_children(obj, node, p.iter, p.frame);
    }
    // The segment function runs at the advanced number.
    SF_iter = k;
    call_segment(obj, node, p.context, k);
    SF_iter = p.iter;
    SF_rec = p.rec;
    p.number = k;
    return 0;
}

int AutoScriptSegT(cro_object* obj, int value, cro_object* parent, void* param)
{
    return auto_seg_points<true>(obj, value, parent, param);
}

int AutoScriptSegA(cro_object* obj, int value, cro_object* parent, void* param)
{
    return auto_seg_points<false>(obj, value, parent, param);
}

int AutoScriptChild(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(GfxRecord<AutoChildBlock>)) : CRO_ALLOC_ARENA;
    gfx_setup(obj, value, parent, "Base|AG|GFX|EMB|AutoScriptChild", AutoScriptChild);
    auto* o = rec<GfxRecord<AutoChildBlock>>(obj);
    ClassParamTake(&o->p, param);
    AutoChildBlock& p = o->p;
    SD_Struct* node = p.node;
    SD_Script* script = script_of(node);
    if (!script || !p.context)
        return 0;
    const int c = p.number;
    SF_iter = c;
    // Works on a copy of the context with no pending matrix.
    SD_ScriptContext local = *p.context;
    local.pending = 0;
    bool placed = false;
    if (SD_ScriptNode* fn = function_of(node, "child")) {
        // The first child sets the program's globals; later children step the value table to their
        // own number.
        if (c == 1)
            script_set_globals(script);
        else
            values_step(node, c);
        local.current = obj;
        local.node = node;
        local.counter = static_cast<uint16_t>(c);
        local.frame = p.frame;
        SD_script_call(script->env, fn, obj->matrix, &local, model());
        // A pending primitiv matrix goes to a separate primitive object, created now while local
        // still exists.
        if (local.pending) {
            SD_child_add(obj, AutoCChildPrimitiv,
                         ClassParamCopy(PrimBlock{node, c, static_cast<int>(SF_rec), p.frame, &local}));
            placed = true;
        }
        matrix_set(obj);
    }
    emb_age_mark(obj, c);
    SD_random_seed(c);
    // Otherwise the child builds its primitive itself, unless a segment added it with no_primitive
    // set.
    if (p.no_primitive == 0 && !placed)
        SD_build_primitive(obj, node);
    SD_obj_set_flags(obj, SD_OBJ_NODE);
    *p.context = local;
    forget_context(p.context);
    // The Script node's children hang below every automatic child.
    SD_rebuild_children(obj, node, c, p.frame);
    return 0;
}

int AutoCChildPrimitiv(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(PlainRecord<PrimBlock>)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|AutoCChildPrimitiv", AutoCChildPrimitiv, 0, nullptr);
    auto* o = rec<PlainRecord<PrimBlock>>(obj);
    ClassParamTake(&o->p, param);
    if (!o->p.node)
        return 0;
    SF_iter = o->p.number;
    SF_rec = o->p.rec;
    // Takes the pending matrix once and clears it, so the state copied back to the shared context
    // has nothing pending.
    if (SD_ScriptContext* c = o->p.context; c && c->pending) {
        c->pending = 0;
        M4_copy(obj->matrix, c->matrix);
        matrix_set(obj);
    }
    forget_context(o->p.context);
    SD_build_primitive(obj, o->p.node);
    return 0;
}

/*
 * Runs whole-node passes over the parameters that a node's mapping exposes, through the installed
 * mapping_each_param operation. Each pass is a table of one function per parameter kind, and
 * each_mapped visits float, then integer, then range parameters. The passes normalise values,
 * stop, restart and default the followers that move values, place values at follower positions or
 * stored offsets, and save, restore and scale speeds. For a null node, or with no record
 * operations installed, no parameter is touched. Passes that move values end by updating the
 * node's and its primitive's transform pairs.
 */
#include "model/node_follow.h"

#include "model/param_follow.h"
#include "model/primitive.h"

namespace {

// One operation per parameter kind; user is handed through.
struct PassOps {
    void (*f)(FValue* v, void* user);
    void (*i)(IValue* v, void* user);
    void (*r)(Range* v, void* user);
};

// Given to mapping_each_param as its user pointer, so that the captureless trampolines in
// each_mapped can reach both the kind table and the caller's own pointer.
struct PassCall {
    const PassOps* ops;
    void* user;
};

// Masks 32, 16 and 64 select the float, integer and range access lists. The lambdas have no
// captures, so they convert to SD_MappedParamFn, and call lives on this frame only.
void each_mapped(SD_Struct* node, const PassOps& ops, void* user = nullptr)
{
    const SD_NodeRecordOps* rec = SD_node_record_ops();
    if (!node || !rec || !rec->mapping_each_param)
        return;
    PassCall call{&ops, user};
    rec->mapping_each_param(
        node, [](void* p, void* u, SD_Access*) { auto* c = static_cast<PassCall*>(u); c->ops->f(static_cast<FValue*>(p), c->user); },
        32, &call);
    rec->mapping_each_param(
        node, [](void* p, void* u, SD_Access*) { auto* c = static_cast<PassCall*>(u); c->ops->i(static_cast<IValue*>(p), c->user); },
        16, &call);
    rec->mapping_each_param(
        node, [](void* p, void* u, SD_Access*) { auto* c = static_cast<PassCall*>(u); c->ops->r(static_cast<Range*>(p), c->user); },
        64, &call);
}

// The follower operations below act on every follower of a value.
template <class Fn>
void each_follower(FValue* v, Fn fn) { fn(v->follower); }
template <class Fn>
void each_follower(IValue* v, Fn fn) { fn(v->follower); }
// A range has three followers, begin, end and settings, and every follower operation reaches all
// three.
template <class Fn>
void each_follower(Range* r, Fn fn)
{
    fn(r->begin_follower);
    fn(r->end_follower);
    fn(r->settings_follower);
}

// A pass that does the same to every follower of every kind.
template <class Fn>
void each_follower_of(SD_Struct* node, Fn)
{
    // Fn is used only as a type: each call builds a fresh Fn{}, so it must be a captureless
    // lambda. One static table is made per distinct Fn.
    static const PassOps ops = {
        [](FValue* v, void*) { each_follower(v, Fn{}); },
        [](IValue* v, void*) { each_follower(v, Fn{}); },
        [](Range* r, void*) { each_follower(r, Fn{}); },
    };
    each_mapped(node, ops);
}

// The node's own pair is updated without a check, so callers test the node first; the primitive's
// pair is updated only when a primitive exists.
void update_transforms(SD_Struct* node)
{
    SD_transform_update(node->transform);
    if (node->primitive)
        SD_transform_update(node->primitive->transform);
}

} // namespace

void SD_node_normalise_all(SD_Struct* node)
{
    static const PassOps ops = {
        [](FValue* v, void*) { SD_fvalue_normalise(v); },
        [](IValue* v, void*) { SD_ivalue_normalise(v); },
        [](Range* r, void*) { SD_range_normalise(r); },
    };
    each_mapped(node, ops);
}

// Normalises only those mapped parameters stored inside the primitive struct, the primitive's
// transform pair or the node's transform pair, as the flags choose. Parameters embedded in the
// node itself, such as mass, are left alone, and with both flags false nothing changes.
void SD_node_normalise_parts(SD_Struct* node, bool primitive, bool transform)
{
    if (!node)
        return;
    // Entries are told apart by where their parameter lives.
    struct Span {
        // A span left with a null begin holds nothing, which is how an unchosen part drops out.
        const char* begin = nullptr;
        size_t size = 0;
        bool holds(const void* v) const
        {
            const char* at = static_cast<const char*>(v);
            return begin && at >= begin && at < begin + size;
        }
    };
    struct Inside {
        Span spans[3];
        bool holds(const void* v) const
        {
            return spans[0].holds(v) || spans[1].holds(v) || spans[2].holds(v);
        }
    } inside;
    // Each transform field points at a pair, so a span covers two SD_Transform sizes. With a
    // 100-byte SD_Transform, a parameter 150 bytes past node->transform lies in the second
    // transform and is normalised.
    constexpr size_t pair = 2 * sizeof(SD_Transform);
    if (primitive && node->primitive) {
        inside.spans[0] = {reinterpret_cast<const char*>(node->primitive), sizeof(SD_Primitive)};
        inside.spans[1] = {reinterpret_cast<const char*>(node->primitive->transform), pair};
    }
    if (transform)
        inside.spans[2] = {reinterpret_cast<const char*>(node->transform), pair};
    // The table is static and captureless, so the spans built for this call arrive through the
    // user pointer.
    static const PassOps ops = {
        [](FValue* v, void* u) {
            if (static_cast<Inside*>(u)->holds(v))
                SD_fvalue_normalise(v);
        },
        [](IValue* v, void* u) {
            if (static_cast<Inside*>(u)->holds(v))
                SD_ivalue_normalise(v);
        },
        [](Range* r, void* u) {
            if (static_cast<Inside*>(u)->holds(r))
                SD_range_normalise(r);
        },
    };
    each_mapped(node, ops, &inside);
}

void SD_node_stop_followers(SD_Struct* node)
{
    // Zeroing progress and length halts every follower, range settings followers included, and
    // leaves values, offsets and speeds as they are.
    each_follower_of(node, [](SD_Follower& f) { f.progress = f.length = 0; });
}

void SD_node_restart_followers(SD_Struct* node)
{
    if (!node)
        return;
    static const PassOps ops = {
        [](FValue* v, void*) {
            v->follower.offset = v->follower.progress = 0;
            // After offset and progress are cleared, the value returns to the point between min
            // and max that its follower's home names.
            v->value = SD_value_at_float(v->min, v->max, v->follower.home);
        },
        [](IValue* v, void*) {
            v->follower.offset = v->follower.progress = 0;
            v->value = SD_value_at_int(v->min, v->max, v->follower.home);
        },
        [](Range* r, void*) {
            each_follower(r, [](SD_Follower& f) { f.offset = f.progress = 0; });
            r->begin = SD_value_at_float(r->begin_min, r->begin_max, r->begin_follower.home);
            r->end = SD_value_at_float(r->end_min, r->end_max, r->end_follower.home);
        },
    };
    each_mapped(node, ops);
    // The values changed above, so the transform pairs are recomputed before the quality record's
    // references are cleared.
    update_transforms(node);
    const SD_NodeRecordOps* rec = SD_node_record_ops();
    if (rec && rec->quality_clear_refs)
        rec->quality_clear_refs(node->quality);
}

void SD_node_apply_stored(SD_Struct* node)
{
    if (!node)
        return;
    // Each value is set, as a normalised position, to its follower's ref_base plus stored_offset.
    // A range takes its begin and end from its two end followers.
    static const PassOps ops = {
        [](FValue* v, void*) { SD_fvalue_set_normalised(v, v->follower.ref_base + v->follower.stored_offset); },
        [](IValue* v, void*) { SD_ivalue_set_normalised(v, v->follower.ref_base + v->follower.stored_offset); },
        [](Range* r, void*) {
            SD_range_set_normalised(r, r->begin_follower.ref_base + r->begin_follower.stored_offset,
                                    r->end_follower.ref_base + r->end_follower.stored_offset);
        },
    };
    each_mapped(node, ops);
    update_transforms(node);
}

void SD_node_save_speeds(SD_Struct* node)
{
    // A range keeps only its begin follower's speed, and SD_node_restore_speeds passes that one
    // number to SD_range_set_speed for the whole range. Restore reads saved_speed, so it undoes
    // only speed changes made after a save.
    static const PassOps ops = {
        [](FValue* v, void*) { v->follower.saved_speed = v->follower.speed; },
        [](IValue* v, void*) { v->follower.saved_speed = v->follower.speed; },
        [](Range* r, void*) { r->begin_follower.saved_speed = r->begin_follower.speed; },
    };
    each_mapped(node, ops);
}

void SD_node_restore_speeds(SD_Struct* node)
{
    static const PassOps ops = {
        [](FValue* v, void*) { SD_fvalue_set_speed(v, v->follower.saved_speed); },
        [](IValue* v, void*) { SD_ivalue_set_speed(v, v->follower.saved_speed); },
        [](Range* r, void*) { SD_range_set_speed(r, r->begin_follower.saved_speed); },
    };
    each_mapped(node, ops);
}

void SD_node_displace_all(SD_Struct* node)
{
    // Marks each parameter's current value as its displaced value; a range passes both of its
    // ends.
    static const PassOps ops = {
        [](FValue* v, void*) { SD_fvalue_set_displaced(v, v->value); },
        [](IValue* v, void*) { SD_ivalue_set_displaced(v, v->value); },
        [](Range* r, void*) { SD_range_set_displaced(r, r->begin, r->end); },
    };
    each_mapped(node, ops);
}

void SD_node_apply_positions(SD_Struct* node)
{
    if (!node)
        return;
    static const PassOps ops = {
        [](FValue* v, void*) {
            // Only parameters whose follower has speed are repositioned, so still ones keep the
            // values set on them. The result is clamped into range.
            if (SD_follower_speed(&v->follower) != 0) {
                v->value = SD_value_at_float(v->min, v->max, SD_follower_position(&v->follower));
                SD_fvalue_clamp(v);
            }
        },
        [](IValue* v, void*) {
            if (SD_follower_speed(&v->follower) != 0) {
                v->value = SD_value_at_int(v->min, v->max, SD_follower_position(&v->follower));
                SD_ivalue_clamp(v);
            }
        },
        [](Range* r, void*) {
            // Both ends of a range are recomputed when either end follower moves.
            if (SD_follower_speed(&r->begin_follower) != 0 || SD_follower_speed(&r->end_follower) != 0) {
                r->begin = SD_value_at_float(r->begin_min, r->begin_max, SD_follower_position(&r->begin_follower));
                r->end = SD_value_at_float(r->end_min, r->end_max, SD_follower_position(&r->end_follower));
                SD_range_clamp(r);
            }
        },
    };
    each_mapped(node, ops);
    update_transforms(node);
}

void SD_node_reset_bases(SD_Struct* node)
{
    // Each parameter is rebased on its follower's ref_base; a range uses the bases of its begin
    // and end followers.
    static const PassOps ops = {
        [](FValue* v, void*) { SD_fvalue_rebase(v, v->follower.ref_base); },
        [](IValue* v, void*) { SD_ivalue_rebase(v, v->follower.ref_base); },
        [](Range* r, void*) { SD_range_rebase(r, r->begin_follower.ref_base, r->end_follower.ref_base); },
    };
    each_mapped(node, ops);
}

void SD_node_default_followers(SD_Struct* node)
{
    each_follower_of(node, [](SD_Follower& f) {
        f.nominal_speed = f.speed = 0;
        f.random = 0;
        // Speeds and randomness become zero and acceleration becomes 0.1. Offsets, lengths, homes
        // and saved speeds are kept.
        f.accel = 0.1f;
        f.progress = 0;
    });
}

void SD_node_scale_speeds(SD_Struct* node, float v)
{
    static const PassOps ops = {
        [](FValue* p, void* u) { SD_fvalue_scale_speeds(p, *static_cast<float*>(u)); },
        [](IValue* p, void* u) { SD_ivalue_scale_speeds(p, *static_cast<float*>(u)); },
        [](Range* p, void* u) { SD_range_scale_speeds(p, *static_cast<float*>(u)); },
    };
    // The factor travels as a pointer to the local copy v, which each kind's scaler reads.
    each_mapped(node, ops, &v);
}

void SD_nodes_rebind_devices(SD_StructTable* table)
{
    // Does nothing when no table is given or no device-resolving operation is installed.
    const SD_NodeRecordOps* rec = SD_node_record_ops();
    if (table && rec && rec->filters_resolve_devices)
        rec->filters_resolve_devices(table);
}

/*
 * Runs a node's mapping in two phases. SD_node_eval_mappings gathers: for one list and one device
 * key, matching filters read their source parameter into Value through the caller's read callback,
 * fold values into the mapping's heap, hand Sound Info values to a global callback, or place
 * control points. SD_node_apply_filters then evaluates the filters of one list and writes each
 * result to the parameter's follower by destination; trigger bits, activity timeouts and the heap
 * decide whether a filter acts, and the caller's step callback handles any parameter that no
 * filter set. A KindOps table lets one walk serve integer, float and range parameters. The trigger
 * bits, their changed flag and the Sound Info callback are file-wide state, set through the
 * accessors at the end.
 */
#include "devices/mapping_eval.h"

#include "devices/device.h"
#include "devices/filter.h"
#include "devices/mapping.h"
#include "model/deform_records.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/param_follow.h"
#include "report/report.h"
#include "runtime/formula.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <type_traits>

namespace {

// A filter with a Trigger mask acts only while its mask shares a bit with these.
int32_t g_trigger_bits = 0;
// 1 when the last SD_trigger_set changed the bits; starting at 1 lets goal destinations act on the
// first pass.
int32_t g_trigger_changed = 1;
// The gathering pass sends Sound Info values here; while it is null they go nowhere.
SD_SoundInfoFn g_sound_info = nullptr;

// Example: each apply pass adds this to a filter's Active_Time, so an unchanged output reaches an
// Active of 1.0 after 25 passes.
constexpr float kPassTime = 0.04f; // seconds one pass stands for

// The follower operations of one parameter kind, so that one walk serves all.
struct KindOps {
    // The kind mask of the list these operations serve, as passed to list_of.
    int list;
    void (*clear_overrides)(void* p);
    void (*home)(void* p); // base back to the home position
    // Applies a destination; 1 when it acted.
    int (*apply)(void* p, int dest, float r, float e, bool moved);
};

// Serves both IValue and FValue, which both have a follower; the integer or float setters are
// chosen at compile time.
int apply_scalar(auto* v, int dest, float r, bool moved)
{
    using V = std::remove_pointer_t<decltype(v)>;
    switch (dest) {
    case SD_DEST_VALUE:
        if constexpr (std::is_same_v<V, IValue>)
            SD_ivalue_set_normalised(v, r);
        else
            SD_fvalue_set_normalised(v, r);
        return 1;
    case SD_DEST_GOAL:
        // A goal moves base and goal only when the output or the trigger bits changed, so a steady
        // output sets the goal once rather than on every pass.
        if (!moved)
            return 0;
        if constexpr (std::is_same_v<V, IValue>) {
            SD_ivalue_shift_base(v, r);
            SD_ivalue_set_goal(v, r);
        } else {
            SD_fvalue_shift_base(v, r);
            SD_fvalue_set_goal(v, r);
        }
        return 1;
    case SD_DEST_SPEED: SD_follower_override_speed(&v->follower, r); return 1;
    case SD_DEST_RANDOM: SD_follower_override_random(&v->follower, r); return 1;
    case SD_DEST_ACCEL: SD_follower_override_accel(&v->follower, r); return 1;
    default: return 0;
    }
}

int apply_range(Range* g, int dest, float r, float e, bool moved)
{
    switch (dest) {
    // r drives the begin of the range, and e (the filter's End_Output) drives its end.
    case SD_DEST_VALUE: SD_range_set_normalised(g, r, e); return 1;
    case SD_DEST_GOAL:
        if (!moved)
            return 0;
        SD_range_shift_base(g, r, e);
        SD_range_set_goal(g, r, e);
        return 1;
    case SD_DEST_SPEED: SD_range_override_speed(g, r); return 1;
    case SD_DEST_RANDOM: SD_range_override_random(g, r); return 1;
    case SD_DEST_ACCEL: SD_range_override_accel(g, r, e); return 1;
    case SD_DEST_BEGIN_VALUE: SD_range_set_begin_normalised(g, r); return 1;
    case SD_DEST_END_VALUE: SD_range_set_end_normalised(g, e); return 1;
    case SD_DEST_BEGIN_GOAL:
        if (!moved)
            return 0;
        SD_range_shift_begin_base(g, r);
        SD_range_set_begin_goal(g, r);
        return 1;
    case SD_DEST_END_GOAL:
        if (!moved)
            return 0;
        SD_range_shift_end_base(g, e);
        SD_range_set_end_goal(g, e);
        return 1;
    default: return 0;
    }
}

const KindOps kRangeOps = {
    SD_ACCESS_KIND_RANGE,
    [](void* p) { SD_range_clear_overrides(static_cast<Range*>(p)); },
    [](void* p) {
        auto* g = static_cast<Range*>(p);
        SD_range_shift_base(g, g->begin_follower.home, g->end_follower.home);
    },
    [](void* p, int dest, float r, float e, bool moved) { return apply_range(static_cast<Range*>(p), dest, r, e, moved); },
};
const KindOps kFloatOps = {
    SD_ACCESS_KIND_FVALUE,
    [](void* p) { SD_fvalue_clear_overrides(static_cast<FValue*>(p)); },
    [](void* p) {
        auto* v = static_cast<FValue*>(p);
        SD_fvalue_shift_base(v, v->follower.home);
    },
    [](void* p, int dest, float r, float, bool moved) { return apply_scalar(static_cast<FValue*>(p), dest, r, moved); },
};
const KindOps kIntOps = {
    SD_ACCESS_KIND_IVALUE,
    [](void* p) { SD_ivalue_clear_overrides(static_cast<IValue*>(p)); },
    [](void* p) {
        auto* v = static_cast<IValue*>(p);
        SD_ivalue_shift_base(v, v->follower.home);
    },
    [](void* p, int dest, float r, float, bool moved) { return apply_scalar(static_cast<IValue*>(p), dest, r, moved); },
};

// When the mask has several bits, range wins over float and float over integer.
const KindOps* kind_of(int mask)
{
    if (mask & SD_ACCESS_KIND_RANGE)
        return &kRangeOps;
    if (mask & SD_ACCESS_KIND_FVALUE)
        return &kFloatOps;
    if (mask & SD_ACCESS_KIND_IVALUE)
        return &kIntOps;
    return nullptr;
}

SD_AccessList* list_of(SD_Mapping* m, int kind_mask)
{
    switch (kind_mask) {
    case SD_ACCESS_KIND_RANGE: return m->ranges;
    case SD_ACCESS_KIND_FVALUE: return m->fvalues;
    case SD_ACCESS_KIND_IVALUE: return m->ivalues;
    case SD_ACCESS_KIND_CONTROLPOINT: return m->controlpoints;
    default: return nullptr;
    }
}

// Only these destinations, besides heap accumulation, count as setting the value and so keep the
// step callback from running.
bool value_setting(int dest)
{
    return dest == SD_DEST_VALUE || dest == SD_DEST_BEGIN_VALUE || dest == SD_DEST_END_VALUE || dest == SD_DEST_HEAP;
}

// One filter of the application pass; 1 when it set the value.
int apply_filter(SD_Struct* node, const KindOps& k, void* param, SD_Filter* f)
{
    const float r = SD_mapping_filter_eval(f, node->mapping);
    // An output of -1 or less means the filter gives nothing now; it returns before its clock and
    // Last_Output are touched.
    if (r <= -1.0f)
        return 0;
    const float e = f->End_Output;
    // An Active of 0 never times out. The clock tested here is the one the previous pass left.
    const bool timed_out = f->Active > 0 && f->Active_Time >= f->Active;
    // A triggered filter is blocked while none of its bits is current, and a blocked filter sends
    // the parameter's base home on every pass.
    const bool blocked = f->Trigger != 0 && !(f->Trigger & g_trigger_bits);
    int set = 0;
    if (!timed_out && !blocked) {
        if (f->Dest == SD_DEST_HEAP) {
            SD_heap_accumulate(node->mapping, f->HeapOperation, r);
            set = 1;
        } else {
            const bool moved = r != f->Last_Output || g_trigger_changed == 1;
            set = k.apply(param, f->Dest, r, e, moved) && value_setting(f->Dest);
        }
    }
    if (blocked)
        k.home(param);
    // The clock counts how long the output has held: a change restarts it at 0, and each pass adds
    // 0.04 up to Active. Example: Active 0.1 gives 0.04, then 0.08, then 0.1, after which the
    // filter stays timed out until a change has reset the clock.
    if (r != f->Last_Output)
        f->Active_Time = 0;
    f->Active_Time += kPassTime;
    if (f->Active_Time > f->Active)
        f->Active_Time = f->Active;
    f->Last_Output = r;
    return set;
}

// The parameter a gathering filter copies: the source node's named entry,
// or the same parameter of the source node. kind_out gets the source's list.
void* copy_source(SD_Struct* src, const SD_Filter* f, int list_mask, void* param, int* kind_out)
{
    *kind_out = list_mask;
    // With no access name, the source is whatever parameter sits at the same owner flags and
    // offset in the source node.
    if (!f->AccessName[0]) {
        // The parameter's own place description finds it in any copy.
        int flags = 0, offset = 0;
        if (list_mask == SD_ACCESS_KIND_RANGE) {
            auto* g = static_cast<Range*>(param);
            flags = g->owner_flags;
            offset = g->offset;
        } else if (list_mask == SD_ACCESS_KIND_FVALUE) {
            auto* v = static_cast<FValue*>(param);
            flags = v->owner_flags;
            offset = v->offset;
        } else {
            auto* v = static_cast<IValue*>(param);
            flags = v->owner_flags;
            offset = v->offset;
        }
        return SD_node_param_address(src, flags, offset);
    }
    SD_Mapping* m = src->mapping;
    if (!m)
        return nullptr;
    SD_Access* e = nullptr;
    if (list_mask == SD_ACCESS_KIND_FVALUE) {
        // A float filter may also name a range; kind_out then tells the caller to read the range's
        // two follower positions.
        if ((e = SD_access_list_find(m->fvalues, f->AccessName)))
            return SD_access_fvalue_addr(src, e);
        *kind_out = SD_ACCESS_KIND_RANGE;
        e = SD_access_list_find(m->ranges, f->AccessName);
        return e ? SD_access_range_addr(src, e) : nullptr;
    }
    if (list_mask == SD_ACCESS_KIND_RANGE) {
        e = SD_access_list_find(m->ranges, f->AccessName);
        return e ? SD_access_range_addr(src, e) : nullptr;
    }
    e = SD_access_list_find(m->ivalues, f->AccessName);
    return e ? SD_access_ivalue_addr(src, e) : nullptr;
}

float follower_input(void* param, int list_mask, const SD_Filter* f)
{
    if (list_mask == SD_ACCESS_KIND_RANGE) {
        float end = 0;
        const float begin = SD_range_follower_positions(static_cast<Range*>(param), &end);
        // Example: begin 0.2 and end 0.8 give 0.6 in width mode (RangeMap 1), or 0.5 as the
        // middle.
        return f->RangeMap == 1 ? std::fabs(end - begin) : (begin + end) / 2;
    }
    if (list_mask == SD_ACCESS_KIND_FVALUE)
        return SD_fvalue_follower_position(static_cast<FValue*>(param));
    return SD_ivalue_follower_position(static_cast<IValue*>(param));
}

void gather_filter(SD_Struct* node, SD_Access* entry, int list_mask, SD_Filter* f, SD_ParamReadFn read,
                   SD_StructTable* table, void* user)
{
    const int d = f->Device;
    // -1 marks "no reading"; it stays so unless a source is found and read.
    f->Value = -1;
    // Devices from SD_DEVICE_AVERAGE_HEAP to SD_DEVICE_HEAP_DUMP, and the clamp device, act on the
    // heap alone and need no parameter.
    if ((d >= SD_DEVICE_AVERAGE_HEAP && d <= SD_DEVICE_HEAP_DUMP) || d == SD_DEVICE_CLAMP_HEAP) {
        SD_filter_heap_op(node->mapping, f);
        return;
    }
    void* param = nullptr;
    switch (list_mask) {
    case SD_ACCESS_KIND_RANGE: param = SD_access_range_addr(node, entry); break;
    case SD_ACCESS_KIND_FVALUE: param = SD_access_fvalue_addr(node, entry); break;
    default: param = SD_access_ivalue_addr(node, entry); break;
    }
    if (!param)
        return;
    if (d == SD_DEVICE_SOUND_INFO) {
        // Sound Info hears the parameter's own follower position, shaped by the filter's map; for
        // a range, that is its width or its middle, as RangeMap says.
        const float shaped = SD_filter_map_shape(f, follower_input(param, list_mask, f));
        if (g_sound_info)
            g_sound_info(shaped, node, f->SoundInfo[0] ? f->SoundInfo : entry->name, user);
        return;
    }
    // A filter naming another node reads from that node; an unknown name reads nothing.
    SD_Struct* src = f->StructName[0] ? SD_nodes_find(table, f->StructName) : node;
    if (!src)
        return;
    int src_kind = 0;
    void* source = copy_source(src, f, list_mask, param, &src_kind);
    if (!source)
        return;
    // A float filter reading a range takes the begin position into Value and the end into
    // End_Value, without using the read callback.
    if (list_mask == SD_ACCESS_KIND_FVALUE && src_kind == SD_ACCESS_KIND_RANGE)
        f->Value = SD_range_follower_positions(static_cast<Range*>(source), &f->End_Value);
    else if (read)
        f->Value = read(source, list_mask == SD_ACCESS_KIND_RANGE ? &f->End_Value : nullptr, user);
    // Float and range readings then pass through SD_filter_heap_op: add, subtract, multiply,
    // divide and average fold them into the heap and reset Value to -1, HEAP_VALUE replaces Value
    // with the heap, and other devices keep it.
    if (list_mask != SD_ACCESS_KIND_IVALUE)
        SD_filter_heap_op(node->mapping, f);
}

void set_point(float* p, const float pos[3], const SD_Filter* f)
{
    p[0] = (pos[0] + f->Offset_X) * f->Scale_X;
    p[1] = (pos[1] + f->Offset_Y) * f->Scale_Y;
    p[2] = (pos[2] + f->Offset_Z) * f->Scale_Z;
}

void drive_control_point(SD_Struct* node, SD_Access* entry, const SD_Filter* f)
{
    const SD_Device* dev = SD_device_get(f->Device);
    if (!dev || !dev->type_data || (dev->type != 2 && dev->type != 4 && dev->type != 16))
        return;
    float* p = SD_access_controlpoint_addr(node, entry);
    if (!p)
        return;
    const float* t = dev->type_data;
    float pos[3] = {t[0], t[1], t[2]};
    // Type 4 keeps the point's own z, and type 16 takes its position from type_data[12..14].
    if (dev->type == 4)
        pos[2] = p[2];
    else if (dev->type == 16)
        pos[0] = t[12], pos[1] = t[13], pos[2] = t[14];
    set_point(p, pos, f);
    if (node->type_code != SD_TYPE_HYPERPATCH)
        return;
    const int basis = static_cast<SD_HyperPatch*>(node->type_record)->basis[0].value;
    float layer_pos[3] = {pos[0], pos[1], 0};
    // On a HyperPatch the point is repeated in layers 1..basis, with z raised by l/basis; for
    // example, basis 4 puts layer 2 at z + 0.5.
    for (int l = 1; l <= basis; ++l)
        if (float* q = SD_access_lattice_point(node, entry, l)) {
            layer_pos[2] = pos[2] + float(l) / float(basis);
            set_point(q, layer_pos, f);
        }
}

} // namespace

void SD_node_apply_filters(SD_Struct* node, SD_ParamStepFn step, int mask, void* user, int no_step)
{
    const KindOps* k = kind_of(mask);
    if (!node || !node->mapping || !k)
        return;
    SD_AccessList* l = list_of(node->mapping, k->list);
    for (int32_t i = 0; l && i < l->count; ++i) {
        SD_Access* entry = &l->entries[i];
        void* param = SD_access_holder(node, entry);
        if (!param)
            continue;
        // The parameter sits place bytes into its holder record.
        param = static_cast<char*>(param) + entry->place;
        // Last pass's overrides are cleared first, so speed, random and acceleration overrides
        // last only while a filter keeps setting them.
        k->clear_overrides(param);
        int set = 0;
        SD_FilterList* fl = entry->filters;
        for (int s = 0; fl && s < fl->count; ++s) {
            // The node's mapping may not move, but a slot pointer is taken afresh.
            SD_Filter* f = &fl->filters[s];
            if (f->Device != 0)
                set |= apply_filter(node, *k, param, f);
        }
        // The caller's step runs only when no filter set the value this pass and no_step is 0.
        if (!set && !no_step && step)
            step(param, user);
    }
}

void SD_node_eval_mappings(SD_Struct* node, SD_ParamReadFn read, int mask, int key, SD_StructTable* table,
                           void* user)
{
    if (!node || !node->mapping)
        return;
    int list_mask = 0;
    // Each call serves only the first kind bit found, in this order.
    for (int bit : {SD_ACCESS_KIND_RANGE, SD_ACCESS_KIND_FVALUE, SD_ACCESS_KIND_IVALUE, SD_ACCESS_KIND_CONTROLPOINT})
        if (mask & bit) {
            list_mask = bit;
            break;
        }
    SD_AccessList* l = list_of(node->mapping, list_mask);
    for (int32_t i = 0; l && i < l->count; ++i) {
        SD_Access* entry = &l->entries[i];
        SD_FilterList* fl = entry->filters;
        for (int s = 0; fl && s < fl->count; ++s) {
            SD_Filter* f = &fl->filters[s];
            const int d = f->Device;
            if (d == 0)
                continue;
            // Control points ignore the key: every filter with a device drives its point.
            if (list_mask == SD_ACCESS_KIND_CONTROLPOINT) {
                drive_control_point(node, entry, f);
                continue;
            }
            // Under the copy key, float and range lists also run their heap devices, so copies and
            // heap operations happen in list order within one pass.
            const bool heap_key = key == SD_DEVICE_COPY_PARAM && list_mask != SD_ACCESS_KIND_IVALUE &&
                                  ((d >= SD_DEVICE_ADD_HEAP && d <= SD_DEVICE_HEAP_DUMP) || d == SD_DEVICE_CLAMP_HEAP);
            if (d != key && !heap_key)
                continue;
            gather_filter(node, entry, list_mask, f, read, table, user);
        }
    }
}

void SD_heap_accumulate(SD_Mapping* m, int code, float v)
{
    if (!m)
        return;
    switch (code) {
    // Codes 1 and 7 restart the heap with v and zero both counts, and they are not counted as
    // operations.
    case 1:
    case 7:
        m->heap_value = v;
        m->heap_count = 0;
        m->heap_sum_count = 0;
        return;
    case 2:
        m->heap_value += v;
        ++m->heap_sum_count;
        break;
    case 3: m->heap_value -= v; break;
    case 4: m->heap_value *= v; break;
    case 5: m->heap_value /= v; break;
    // Scales the distance from 0.5; for example, heap 0.7 with v 2 gives 0.9.
    case 6: m->heap_value = (m->heap_value - 0.5f) * v + 0.5f; break;
    case 8:
        // The mean of the values added since the last mean. Example: from 0, adding 0.4 and 0.6
        // gives 1.0 with a sum count of 2, and code 8 turns that into 0.5; with no adds it gives
        // 0.
        m->heap_value = m->heap_sum_count ? m->heap_value / float(m->heap_sum_count) : 0.0f;
        m->heap_sum_count = 0;
        break;
    // Unknown codes change nothing and are not counted.
    default: return;
    }
    ++m->heap_count;
}

void SD_filter_heap_op(SD_Mapping* m, SD_Filter* f)
{
    if (!m || !f)
        return;
    switch (f->Device) {
    case SD_DEVICE_ADD_HEAP: SD_heap_accumulate(m, 2, f->Value); break;
    case SD_DEVICE_SUB_HEAP: SD_heap_accumulate(m, 3, f->Value); break;
    case SD_DEVICE_MULT_HEAP: SD_heap_accumulate(m, 4, f->Value); break;
    case SD_DEVICE_DIV_HEAP: SD_heap_accumulate(m, 5, f->Value); break;
    case SD_DEVICE_AVERAGE_HEAP: SD_heap_accumulate(m, 8, f->Value); break;
    case SD_DEVICE_CLEAR_HEAP:
        m->heap_value = 0;
        m->heap_count = 0;
        m->heap_sum_count = 0;
        break;
    // HEAP_VALUE leaves the heap in Value; it and HEAP_DUMP return before the reset to -1 below.
    case SD_DEVICE_HEAP_VALUE: f->Value = m->heap_value; return;
    case SD_DEVICE_HEAP_DUMP: Report_err("heap: %g\n", double(m->heap_value)); return;
    case SD_DEVICE_SOUND_INFO: return;
    case SD_DEVICE_CLAMP_HEAP:
        m->heap_value = float(SF_mod(m->heap_value, 1.0));
        ++m->heap_count;
        break;
    default: return;
    }
    // After a folding operation, the filter shows no reading of its own.
    f->Value = -1;
}

void SD_node_reset_filter_states(SD_Struct* node)
{
    if (!node || !node->mapping)
        return;
    // Only filters of the range, float and integer lists that run on the listed devices get Value
    // and Prev_Output set back to -1.
    for (SD_AccessList* l : {node->mapping->ranges, node->mapping->fvalues, node->mapping->ivalues})
        for (int32_t i = 0; l && i < l->count; ++i) {
            SD_FilterList* fl = l->entries[i].filters;
            for (int s = 0; fl && s < fl->count; ++s) {
                SD_Filter* f = &fl->filters[s];
                const int d = f->Device;
                if ((d >= 52 && d <= 55) || d == 86 || d == 88 || d == 95)
                    f->Value = f->Prev_Output = -1;
            }
        }
}

void SD_trigger_set(int32_t bits)
{
    // Setting the same bits again clears the changed flag, so goal destinations with a steady
    // output act only while the latest call changed the bits.
    g_trigger_changed = bits != g_trigger_bits ? 1 : 0;
    g_trigger_bits = bits;
}

int32_t SD_trigger_bits() { return g_trigger_bits; }

int32_t SD_trigger_changed() { return g_trigger_changed; }

void SD_sound_info_set(SD_SoundInfoFn fn) { g_sound_info = fn; }

SD_SoundInfoFn SD_sound_info_get() { return g_sound_info; }

void SD_node_sound_info_each(SD_Struct* node, int mask, SD_StructTable* table, SD_SoundInfoFn fn, void* user)
{
    // The global callback is swapped for fn during this one gathering and then restored. The key
    // runs only the Sound Info filters of the parameter lists, so no read callback is needed.
    const SD_SoundInfoFn previous = g_sound_info;
    g_sound_info = fn;
    SD_node_eval_mappings(node, nullptr, mask, SD_DEVICE_SOUND_INFO, table, user);
    g_sound_info = previous;
}

/*
 * Steps the mutation of model nodes on each pass. A fader on each node's mutation record ramps its
 * level in or out. The mapping's filters drive the node's float, integer and range parameters
 * through their followers, and kind-specific steps apply tracker data to a HyperPatch and step
 * each Script value. The table pass sets the process-wide follower speed factor from the table's
 * MutationSpeed settings, steps every active node and restores the factor. It then re-evaluates
 * copy-parameter sources from follower positions and updates every transform. The tracker hook and
 * the frame time are file-level state, written by the setters below and read during these passes.
 */
#include "devices/mutation.h"

#include "devices/device.h"
#include "devices/mapping.h"
#include "devices/mapping_eval.h"
#include "model/deform_records.h"
#include "model/node.h"
#include "model/node_follow.h"
#include "model/node_table.h"
#include "model/param_follow.h"
#include "model/primitive.h"
#include "model/script_compile.h"
#include "model/script_record.h"
#include "model/script_value.h"
#include "runtime/clock.h"
#include "runtime/formula.h"

#include <cmath>
#include <initializer_list>

namespace {

// Null until installed; the HyperPatch step is then skipped.
SD_TrackerApplyFn g_tracker_apply = nullptr;
// Default 1, so without a stored frame time MutationAbs scales the factor by 1 / MutationAbsSpeed
// alone.
float g_frame_time = 1.0f;

// Step callbacks for SD_node_apply_filters and the Script value tables; the user pointer is
// ignored.
void follow_fvalue(void* p, void*) { SD_fvalue_follow(static_cast<FValue*>(p)); }
void follow_ivalue(void* p, void*) { SD_ivalue_follow(static_cast<IValue*>(p)); }
void follow_range(void* p, void*) { SD_range_follow(static_cast<Range*>(p)); }

// Source positions of the copy-parameter filters: user holds the list's
// kind, since integers and floats both come without an end pointer.
float follower_source(void* param, float* end, void* user)
{
    // The kind must match the list being evaluated, since param is cast by it; any kind other than
    // range or float is read as an integer.
    switch (*static_cast<const int*>(user)) {
    case SD_ACCESS_KIND_RANGE: {
        float e = 0;
        const float b = SD_range_follower_positions(static_cast<Range*>(param), &e);
        // The end is stored only when the caller asks for it; the begin position is always the
        // return value.
        if (end)
            *end = e;
        return b;
    }
    case SD_ACCESS_KIND_FVALUE: return SD_fvalue_follower_position(static_cast<FValue*>(param));
    default: return SD_ivalue_follower_position(static_cast<IValue*>(param));
    }
}

bool mutation_active(const SD_Struct* node)
{
    // Armed or either fade bit set; a record whose fade-out has finished is left with state 0 and
    // drops out.
    return node->mutation && (node->mutation->state & SD_MUT_ACTIVE);
}

// The kind's own per-pass steps: tracker data onto a HyperPatch, one follow
// step for every value a Script declares.
void step_kind(SD_Struct* node)
{
    if (!node->type_record)
        return;
    if (node->type_code == SD_TYPE_HYPERPATCH) {
        if (g_tracker_apply)
            g_tracker_apply(static_cast<SD_HyperPatch*>(node->type_record));
    } else if (node->type_code == SD_TYPE_SCRIPT) {
        SD_ScriptEnv* env = static_cast<SD_Script*>(node->type_record)->env;
        SD_ValueTable* values = env ? env->parameters : nullptr;
        // The masks 0x20, 0x40 and 0x10 select float, range and integer values, the same kind bits
        // the mapping passes use.
        SD_valuetable_foreach(values, follow_fvalue, 0x20, nullptr);
        SD_valuetable_foreach(values, follow_range, 0x40, nullptr);
        SD_valuetable_foreach(values, follow_ivalue, 0x10, nullptr);
    }
}

// The primitive's texture frame position: by Texture_Speed while its
// follower moves, else one frame per pass.
void advance_texture_frame(SD_Primitive* p)
{
    if (!p || p->texture_frames <= 0)
        return;
    const float n = p->texture_frames;
    const FValue& speed = p->texture_speed[0];
    // With a zero follower speed the frame counts up by one per pass; e.g. 5 frames at position 4
    // gives fmod(5, 5) = 0.
    if (speed.follower.speed != 0)
        p->texture_frame = std::fmod(p->texture_frame + speed.value, n + 1);
    else
        p->texture_frame = std::fmod(p->texture_frame + 1, n);
}

} // namespace

void SD_mutation_tracker_hook_set(SD_TrackerApplyFn fn)
{
    g_tracker_apply = fn;
}

void SD_mutation_frame_time_set(float t)
{
    g_frame_time = t;
}

float SD_mutation_frame_time()
{
    return g_frame_time;
}

// ------------------------------------------------------------------ one node

void SD_node_step_mutation(SD_Struct* node)
{
    if (!node || !node->mutation)
        return;
    const uint32_t now = static_cast<uint32_t>(SD_clock_millis());
    // Unsigned subtraction keeps the elapsed time right across a wrap of the millisecond clock;
    // e.g. last 1000, interval 500: now 1500 gives 500 and returns, now 1501 steps.
    if (now - static_cast<uint32_t>(node->mutation->last_time) <= node->mutation->interval)
        return;
    SD_node_fade(node);
    SD_node_apply_filters(node, follow_fvalue, SD_ACCESS_KIND_FVALUE, nullptr, 0);
    SD_node_apply_filters(node, follow_ivalue, SD_ACCESS_KIND_IVALUE, nullptr, 0);
    SD_node_apply_filters(node, follow_range, SD_ACCESS_KIND_RANGE, nullptr, 0);
    step_kind(node);
}

void SD_node_fade(SD_Struct* node)
{
    SD_MutInfo* m = node ? node->mutation : nullptr;
    if (!m)
        return;
    // e.g. factor 1, step 0.2, level 0.9 fading in: 1.1 clamps to 1 and the fade-in bit clears, so
    // later calls leave the level alone.
    const float delta = SD_follow_speed_factor_get() * m->step;
    if (m->state & SD_MUT_FADE_IN) {
        m->level += delta;
        if (m->level > 1) {
            m->level = 1;
            m->state &= ~SD_MUT_FADE_IN;
        }
    } else if (m->state & SD_MUT_FADE_OUT) {
        m->level -= delta;
        if (m->level < 0) {
            m->level = 0;
            m->state &= ~SD_MUT_FADE_OUT;
            // Only a fade-out that reaches 0 restarts the followers; finishing a fade-in does not.
            SD_node_restart_followers(node);
        }
    }
}

void SD_node_trigger(SD_Struct* node, int mask)
{
    SD_MutInfo* m = node ? node->mutation : nullptr;
    if (!m)
        return;
    // Assigning the whole state drops any other bits; the fade-out state has no armed bit, so a
    // further untriggered call leaves the running fade alone instead of starting it again.
    if (mask & m->trigger_mask)
        m->state = SD_MUT_ARMED | SD_MUT_FADE_IN;
    else if (m->state & SD_MUT_ARMED)
        m->state = SD_MUT_FADE_OUT;
    SD_node_fade(node);
}

void SD_node_eval_positions(SD_Struct* node, SD_StructTable* table)
{
    // The loop variable's address is the user pointer follower_source reads, so each call sees its
    // own list's kind.
    for (int kind : {SD_ACCESS_KIND_FVALUE, SD_ACCESS_KIND_IVALUE, SD_ACCESS_KIND_RANGE,
                     SD_ACCESS_KIND_CONTROLPOINT})
        SD_node_eval_mappings(node, follower_source, kind, SD_DEVICE_COPY_PARAM, table, &kind);
}

// ---------------------------------------------------------------- all nodes

int SD_nodes_normalise_all(SD_StructTable* table) { return SD_nodes_each(table, SD_node_normalise_all); }
int SD_nodes_stop_followers(SD_StructTable* table) { return SD_nodes_each(table, SD_node_stop_followers); }
int SD_nodes_restart_followers(SD_StructTable* table) { return SD_nodes_each(table, SD_node_restart_followers); }
int SD_nodes_apply_stored(SD_StructTable* table) { return SD_nodes_each(table, SD_node_apply_stored); }
int SD_nodes_restore_speeds(SD_StructTable* table) { return SD_nodes_each(table, SD_node_restore_speeds); }
int SD_nodes_save_speeds(SD_StructTable* table) { return SD_nodes_each(table, SD_node_save_speeds); }
int SD_nodes_default_followers(SD_StructTable* table) { return SD_nodes_each(table, SD_node_default_followers); }
int SD_nodes_displace_all(SD_StructTable* table) { return SD_nodes_each(table, SD_node_displace_all); }
int SD_nodes_apply_positions(SD_StructTable* table) { return SD_nodes_each(table, SD_node_apply_positions); }
int SD_nodes_reset_bases(SD_StructTable* table) { return SD_nodes_each(table, SD_node_reset_bases); }

int SD_nodes_scale_speeds(SD_StructTable* table, float v)
{
    return SD_nodes_each(table, [v](SD_Struct* n) { SD_node_scale_speeds(n, v); });
}

int SD_nodes_trigger(SD_StructTable* table, int mask)
{
    return SD_nodes_each(table, [mask](SD_Struct* n) { SD_node_trigger(n, mask); });
}

int SD_nodes_set_trigger(SD_StructTable* table, int32_t type)
{
    return SD_nodes_each(table, [type](SD_Struct* n) { SD_node_set_trigger(n, type); });
}

void SD_nodes_reset_filter_states(SD_StructTable* table)
{
    SD_nodes_each(table, SD_node_reset_filter_states);
}

int SD_nodes_eval_positions(SD_StructTable* table)
{
    // The table is captured so that source nodes named by the filters can be looked up in it.
    return SD_nodes_each(table, [table](SD_Struct* n) {
        if (mutation_active(n))
            SD_node_eval_positions(n, table);
    });
}

int SD_nodes_step_mutation(SD_StructTable* table)
{
    if (!table)
        return 0;
    // The factor is process-wide, so it is saved and put back; the position and transform passes
    // below run with the caller's factor.
    const float saved = SD_follow_speed_factor_get();
    float factor = table->mutation_speed;
    // A MutationAbsSpeed of 0 (the default) would make the factor infinite.
    if (table->mutation_abs && table->mutation_abs_speed > 0)
        factor *= g_frame_time / table->mutation_abs_speed;
    // e.g. MutationSpeed 2, frame time 0.5, MutationAbsSpeed 0.25 with MutationAbs on: 2 × 0.5 /
    // 0.25 = 4.
    SD_follow_speed_factor_set(factor);
    const int count = SD_nodes_each(table, [](SD_Struct* n) {
        if (!mutation_active(n))
            return;
        // The texture frame advances on every pass for an active node, even when its interval has
        // not passed and SD_node_step_mutation returns early.
        advance_texture_frame(n->primitive);
        SD_node_step_mutation(n);
    });
    SD_follow_speed_factor_set(saved);
    SD_nodes_eval_positions(table);
    SD_nodes_update_transforms(table);
    return count;
}

// ----------------------------------------------------------- table settings

float SD_nodes_mutation_speed(const SD_StructTable* table)
{
    return table ? table->mutation_speed : 0;
}

// Returns 1 once stored and 0 for a null table; the value itself is not checked.
int SD_nodes_set_mutation_speed(SD_StructTable* table, float v)
{
    if (!table)
        return 0;
    table->mutation_speed = v;
    return 1;
}

float SD_nodes_mutation_abs_speed(const SD_StructTable* table)
{
    return table ? table->mutation_abs_speed : 0;
}

// Any value is stored, but the step pass ignores MutationAbsSpeed while it is not above 0.
int SD_nodes_set_mutation_abs_speed(SD_StructTable* table, float v)
{
    if (!table)
        return 0;
    table->mutation_abs_speed = v;
    return 1;
}

int SD_table_next_seed(SD_StructTable* table)
{
    if (!table)
        return 0;
    // e.g. a seed of 16777214 becomes 0; a null table returns 0 without reseeding.
    table->seed = (table->seed + 1) % 16777215;
    SF_random_seed(static_cast<unsigned int>(table->seed));
    return 1;
}

/*
 * Runs the node-table mutation passes at three levels: on the model of each key of a key sequence,
 * on the model of an entity's first key, and on every entity of a unit or every unit of a list. It
 * also steps each unit's fader. A fader's level moves by its step according to its state bits:
 * SD_MUT_FADE_IN, SD_MUT_FADE_OUT, SD_MUT_ARMED and SD_MUT_ACTIVE. Control flows from the list to
 * a unit, then to its entities, then to the first key's scene model, and finally to the SD_nodes_*
 * functions.
 */
#include "devices/unit_mutation.h"

#include "devices/mutation.h"
#include "model/key.h"
#include "model/node_table.h"
#include "model/slot_table.h"
#include "model/unit.h"

namespace {

// fn(model) for every key of seq with a scene, by index.
template <class Fn>
int each_key_model(SD_KeySequence* seq, Fn fn)
{
    // A null sequence gives 0. Otherwise the result is 1, even when no key has a scene and fn
    // never runs.
    if (!seq)
        return 0;
    // Null keys and keys without a scene are skipped, not treated as failures.
    for (int32_t i = 0; i < seq->count; ++i)
        if (seq->keys[i] && seq->keys[i]->scene)
            fn(seq->keys[i]->scene->model);
    return 1;
}

SD_StructTable* entity_model(const SD_Entity* entity)
{
    // Only key 0 counts. The result is null when the entity is null, when no key is returned at
    // index 0, or when that key has no scene.
    SD_Key* key = entity ? SD_keyseq_key_at(entity->seq, 0) : nullptr;
    return key && key->scene ? key->scene->model : nullptr;
}

template <class Fn>
int on_entity_model(SD_Entity* entity, Fn fn)
{
    SD_StructTable* model = entity_model(entity);
    // A result of 1 means fn actually ran on a model.
    if (!model)
        return 0;
    fn(model);
    return 1;
}

// fn for every entity of a unit, every unit of a list; 0 for null.
template <class Fn>
int each_entity(SD_Unit* unit, Fn fn)
{
    // The entity array and count go to SD_slots_each. Any non-null unit gives 1, whatever the
    // entities did.
    return unit ? (SD_slots_each(unit->entities, unit->count, fn), 1) : 0;
}

template <class Fn>
int each_unit(SD_UnitList* list, Fn fn)
{
    return list ? (SD_slots_each(list->units, list->count, fn), 1) : 0;
}

// Fading in up to 1; 1 when that step ran.
bool fade_in(SD_UnitFader* f)
{
    if (!(f->state & SD_MUT_FADE_IN))
        return false;
    f->level += f->step;
    // The bit is cleared only once the level passes 1. For example, 0.75 + 0.25 = 1.0 keeps fading
    // in, and the next call gives 1.25, which is clamped to 1 with FADE_IN cleared. The call still
    // returns true.
    if (f->level > 1) {
        f->level = 1;
        f->state &= ~SD_MUT_FADE_IN;
    }
    return true;
}

} // namespace

int SD_keyseq_displace_all(SD_KeySequence* seq) { return each_key_model(seq, SD_nodes_displace_all); }
int SD_keyseq_apply_positions(SD_KeySequence* seq) { return each_key_model(seq, SD_nodes_apply_positions); }
int SD_keyseq_apply_stored(SD_KeySequence* seq) { return each_key_model(seq, SD_nodes_apply_stored); }

int SD_entity_step(SD_Entity* entity)
{
    return on_entity_model(entity, [](SD_StructTable* m) {
        // The seed advances before the mutation step, in that order.
        SD_table_next_seed(m);
        SD_nodes_step_mutation(m);
    });
}

int SD_entity_restart(SD_Entity* entity)
{
    return on_entity_model(entity, SD_nodes_restart_followers);
}

int SD_entity_scale_speeds(SD_Entity* entity, float v)
{
    return on_entity_model(entity, [v](SD_StructTable* m) { SD_nodes_scale_speeds(m, v); });
}

int SD_entity_set_mutation_speed(SD_Entity* entity, float v)
{
    return on_entity_model(entity, [v](SD_StructTable* m) { SD_nodes_set_mutation_speed(m, v); });
}

int SD_unit_step(SD_Unit* unit) { return each_entity(unit, SD_entity_step); }
int SD_unit_restart(SD_Unit* unit) { return each_entity(unit, SD_entity_restart); }

int SD_unit_scale_speeds(SD_Unit* unit, float v)
{
    return each_entity(unit, [v](SD_Entity* e) { SD_entity_scale_speeds(e, v); });
}

int SD_units_fade_step(SD_UnitList* list)
{
    return each_unit(list, [](SD_Unit* u) {
        SD_UnitFader* f = u->fader;
        // Fade-in takes precedence: a fader with both bits set only fades in on this call. A fader
        // with neither bit set is left alone.
        if (!f || fade_in(f) || !(f->state & SD_MUT_FADE_OUT))
            return;
        f->level -= f->step;
        if (f->level < 0) {
            // A held fader undoes the step and keeps FADE_OUT. For example, level 0.1 with step
            // 0.25 goes to -0.15 and back to 0.1, so the level never reaches 0. This pass never
            // restarts units.
            if (f->hold) {
                f->level += f->step;
            } else {
                f->level = 0;
                f->state &= ~SD_MUT_FADE_OUT;
            }
        }
    });
}

int SD_units_fade_time(SD_UnitList* list, float t)
{
    if (!list)
        return 0;
    // The frame time is set before any unit steps.
    SD_mutation_frame_time_set(t);
    return each_unit(list, [](SD_Unit* u) {
        SD_UnitFader* f = u->fader;
        if (!f)
            return;
        // Active units step their entities even while their fader is fading.
        if (f->state & SD_MUT_ACTIVE)
            SD_unit_step(u);
        if (fade_in(f))
            return;
        if (f->state & SD_MUT_FADE_OUT) {
            f->level -= f->step;
            // Unlike SD_units_fade_step, a level of exactly 0 already counts as finished here.
            if (f->level <= 0) {
                if (f->hold) {
                    f->level += f->step;
                } else {
                    f->level = 0;
                    f->state &= ~SD_MUT_FADE_OUT;
                    // Only a non-held fade-out that finishes restarts the unit's followers. It
                    // does so once, on the call that clears the bit.
                    SD_unit_restart(u);
                }
            }
        } else if (!(f->state & SD_MUT_ARMED)) {
            // A fader that is neither fading nor armed is forced to level 0 on every call.
            f->level = 0;
        }
    });
}

int SD_units_trigger(SD_UnitList* list, SD_Unit* unit)
{
    return each_unit(list, [unit](SD_Unit* u) {
        SD_UnitFader* f = u->fader;
        if (!f)
            return;
        if (u == unit) {
            // The whole state is replaced, so any other bit, ACTIVE included, is dropped. The
            // level is left as it is.
            f->state = SD_MUT_ARMED | SD_MUT_FADE_IN;
            return;
        }
        // This checks a held fader whose next step would not stay above 0. For example, level 0.2
        // with step 0.25 gives -0.05, so FADE_OUT is cleared and the unit restarts before the
        // armed check below.
        if ((f->state & SD_MUT_FADE_OUT) && f->hold && !(f->level - f->step > 0)) {
            f->state &= ~SD_MUT_FADE_OUT;
            SD_unit_restart(u);
        }
        // An armed unit keeps FADE_OUT alone, losing ARMED and any other bit.
        if (f->state & SD_MUT_ARMED)
            f->state = SD_MUT_FADE_OUT;
    });
}

int SD_units_set_fade_type(SD_UnitList* list, int32_t type)
{
    return each_unit(list, [type](SD_Unit* u) { SD_unit_set_fade_type(u, type); });
}

int SD_units_scale_speeds(SD_UnitList* list, float v)
{
    return each_unit(list, [v](SD_Unit* u) { SD_unit_scale_speeds(u, v); });
}

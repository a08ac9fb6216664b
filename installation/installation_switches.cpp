/*
 * Keeps the installation's switches in one file-level record, g: the flags for extra MIDI input,
 * the puppet and the behaviour device, and a map from each model to the figure loaded for it. Most
 * setters pass their value on to a device module; the puppet and behaviour setters also copy it
 * into SD_global when that exists. Selection and cycling work on the global queue: a unit is made
 * current, phase clock 0 restarts, and the model of the unit's first key is triggered with bits
 * taken from a 1-based position. Stepping the mutation steps every unit around a restart of both
 * clocks. SD_switches_reset deletes the figures and clears g.
 */
#include "installation/installation_switches.h"

#include "installation/device_triggers.h"
#include "installation/figure_file.h"
#include "installation/figure_key.h"
#include "installation/figure_node.h"
#include "installation/midi_out.h"
#include "installation/phase_clock.h"
#include "installation/sound_link.h"
#include "installation/tracker_driver.h"

#include "devices/device.h"
#include "devices/mutation.h"
#include "devices/unit_mutation.h"
#include "generate/entry_stubs.h"
#include "generate/state.h"
#include "model/key.h"
#include "model/node_table.h"
#include "model/unit.h"
#include "report/report.h"
#include "view/view_record.h"

#include <map>

namespace {

struct Switches {
    int midi_in_extra = 0;
    int puppet = 0;
    int behaviour = 0;
    // One figure per model at most; the FIG_Node values are deleted in SD_switches_reset.
    std::map<const SD_StructTable*, FIG_Node*> figures;
};
Switches g;

constexpr int kPhaseClock = 0;
constexpr int kUnitClock = 1;
// The phase clock advances this much a frame.
constexpr double kClockPerFrame = 0.04;

SD_UnitList* queue()
{
    return SD_global ? SD_global->queue : nullptr;
}

SD_StructTable* first_key_model(SD_Unit* unit)
{
    SD_Entity* entity = unit ? SD_unit_first_entity(unit) : nullptr;
    SD_Key* key = entity && entity->seq ? SD_keyseq_first_key(entity->seq) : nullptr;
    return key && key->scene ? key->scene->model : nullptr;
}

void trigger_model(SD_Unit* unit, int position)
{
    SD_StructTable* model = first_key_model(unit);
    if (!model)
        return;
    // Triggers the position's bits and then rearms the model's triggers; positions 0 and 1 trigger
    // no bits.
    SD_nodes_trigger(model, SD_switch_trigger_bits(position));
    SD_model_rearm_triggers(model);
}

void clock_restart()
{
    SD_phaseclock_command(kPhaseClock, 1);
}

// The unit at a 1-based position; the first for 0.
SD_Unit* unit_at(int position)
{
    return SD_unitlist_at(queue(), position > 0 ? position - 1 : 0);
}

void make_current(SD_Unit* unit)
{
    svGlobalState* s = SD_global;
    // Selecting the unit that is already current does nothing here, so its triggers are not
    // cleared and the view is not asked to update.
    if (!unit || !s || unit == s->unit)
        return;
    SD_set_unit(unit);
    if (SD_StructTable* model = first_key_model(unit))
        SD_nodes_trigger(model, 0); // its triggers start from none
    clock_restart();
    if (s->view)
        s->view->mode_flags = 0;
    SD_view_request_update();
}

int figure_load(SD_StructTable* model)
{
    // Refuses a null model, an empty file name or a model already in the map, so a repeated load
    // returns 0 and loads nothing twice.
    if (!model || !model->puppet_key_file[0] || g.figures.count(model))
        return 0;
    FIG_Node* figure = SD_figure_load(model->puppet_key_file);
    if (!figure) {
        Report_out("read: %s failed !!!\n", model->puppet_key_file);
        return 0;
    }
    Report_out("read: %s ok\n", model->puppet_key_file);
    // A sequence plays from the joints' tracks: it is interpolated now.
    if (FIG_node_type(figure) == FIG_KEYSEQ && !SD_figure_joint_values(figure))
        Report_err("Error: interpolating KEYSEQ !!!\n");
    // The figure is stored even when interpolating its joint tracks failed.
    g.figures[model] = figure;
    return 1;
}

} // namespace

void SD_switch_midi_in_extra_set(int on)
{
    g.midi_in_extra = on;
}
int SD_switch_midi_in_extra()
{
    return g.midi_in_extra;
}

void SD_switch_midi_out_set(int on)
{
    SD_midi_out_enabled_set(on);
}

void SD_switch_link_set(int on)
{
    SD_link_enabled_set(on);
}

void SD_switch_midi_out_name(const char* name)
{
    SD_midi_out_set_name(name);
}

void SD_switch_link_device(const char* name)
{
    SD_link_set_device(name);
}

void SD_switch_link_speed(int speed)
{
    SD_link_set_speed(speed);
}

void SD_switch_link_verbosity(int value)
{
    SD_link_set_verbose(value);
}

void SD_switch_puppet_set(int on)
{
    g.puppet = on;
    if (SD_global)
        SD_global->puppet = on;
    SD_option_set_puppet_visible(on);
    SD_puppet_mode_set(on);
}

int SD_switch_puppet()
{
    return g.puppet;
}

void SD_switch_behaviour_set(int on)
{
    g.behaviour = on;
    if (SD_global)
        SD_global->behaviour = on;
    SD_behaviour_mode_set(on);
}

int SD_switch_behaviour()
{
    return g.behaviour;
}

void SD_switch_calibrate_tracker()
{
    SD_ultratrak_calibration_run();
}

int SD_switch_trigger_bits(int position)
{
    // For example, position 2 gives 1 and position 5 gives 1 << 3 = 8; the shift is unsigned, so
    // position 33's bit 31 does not overflow a signed shift.
    return position >= 2 && position <= 33 ? static_cast<int>(1u << (position - 2)) : 0;
}

void SD_switch_select_unit(int n)
{
    svGlobalState* s = SD_global;
    if (!s || !queue())
        return;
    // Any n from 0 to the unit count is kept, since positions are 1-based; anything else falls
    // back to 0, which unit_at maps to the first unit.
    s->unitPosition = n >= 0 && n <= SD_unitlist_count(queue()) ? n : 0;
    SD_Unit* unit = unit_at(s->unitPosition);
    make_current(unit);
    clock_restart();
    trigger_model(unit, s->unitPosition);
}

int SD_switch_cycling()
{
    return SD_global ? SD_global->toggle : 0;
}

void SD_switch_cycle_units(int on)
{
    svGlobalState* s = SD_global;
    if (!s || !queue() || on == s->toggle)
        return;
    // With figures on, cycling may change only while both phase clocks are at phase 3.
    if (SD_option_figure() && (SD_phaseclock_phase(0) != 3 || SD_phaseclock_phase(1) != 3))
        return;
    const int count = SD_unitlist_count(queue());
    // Cycling on needs at least two units, while turning it off needs none.
    if (on && count < 2)
        return;
    s->toggle = on;
    if (on) {
        // The position advances through 2..count and wraps: with 4 units, 2 becomes 3, 3 becomes
        // 4, 4 becomes 2, and 0 becomes 4. The first unit is made current, but its model gets the
        // new position's trigger bits.
        s->unitPosition = (s->unitPosition - 1 + (count - 1)) % (count - 1) + 2;
        SD_Unit* first = unit_at(1);
        make_current(first);
        clock_restart();
        trigger_model(first, s->unitPosition);
    } else {
        // Turning cycling off selects the unit at the stored position again.
        SD_switch_select_unit(s->unitPosition);
    }
}

int SD_switch_load_figures()
{
    int loaded = 0;
    const int count = SD_unitlist_count(queue());
    for (int i = 0; i < count; ++i)
        loaded += figure_load(first_key_model(SD_unitlist_at(queue(), i)));
    return loaded;
}

FIG_Node* SD_switch_figure_of(const SD_StructTable* model)
{
    const auto at = g.figures.find(model);
    return at == g.figures.end() ? nullptr : at->second;
}

void SD_switch_step_mutation()
{
    svGlobalState* s = SD_global;
    SD_UnitList* list = queue();
    if (!s || !list)
        return;
    const int count = SD_unitlist_count(list);
    for (int i = 0; i < count; ++i) {
        SD_Unit* unit = SD_unitlist_at(list, i);
        // The first pass restarts and steps every unit before the clocks are set; the second pass,
        // after them, steps each unit once more.
        SD_unit_restart(unit);
        SD_unit_step(unit);
    }
    if (SD_option_figure())
        figure_load(first_key_model(s->unit));
    // Clock 1 times the unit (the state exchange publishes its phases):
    // both clocks restart and clock 1's middle phase lasts the unit's frames.
    SD_phaseclock_command(kPhaseClock, 1);
    SD_phaseclock_command(kUnitClock, 1);
    // For example, a current unit of 50 frames gives clock 1 a duration of 50 × 0.04 = 2.
    if (s->unit)
        SD_phaseclock_set_duration(kUnitClock, s->unit->frames.value * kClockPerFrame);
    for (int i = 0; i < count; ++i)
        SD_unit_step(SD_unitlist_at(list, i));
    // unitPosition becomes the 1-based place of the current unit, or 0 when that unit is not in
    // the queue.
    s->unitPosition = 0;
    for (int i = 0; i < count; ++i)
        if (SD_unitlist_at(list, i) == s->unit)
            s->unitPosition = i + 1;
}

void SD_switches_reset()
{
    // The figures are deleted before g is replaced, because the fresh map would drop their
    // pointers.
    for (auto& [model, figure] : g.figures)
        FIG_node_delete(figure);
    g = Switches {};
    SD_midi_out_enabled_set(0);
    SD_link_enabled_set(0);
    if (SD_global) {
        SD_global->toggle = 0;
        SD_global->unitPosition = 0;
    }
}

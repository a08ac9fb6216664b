#pragma once
// The switches through which an installation host controls an exhibit:
// which unit plays (by number, or cycling through the queue), one step of
// the parameters' mutation, loading the units' figures, the tracker
// calibration, and the start flags of the MIDI output, the sound link, the
// puppet and the behaviour device. No command of the modeller reaches
// them.
//
// The start flags are read when the core starts (SD_init) and when the
// device table is made: a host sets them first; a switch set after the
// device table exists adds no devices. Figures loaded for the units are
// kept here, one per model, until SD_switches_reset.
struct FIG_Node;
struct SD_StructTable;

void SD_switch_midi_in_extra_set(int on);
int SD_switch_midi_in_extra();
// The start gates of generate/entry_stubs.h.
void SD_switch_midi_out_set(int on);
void SD_switch_link_set(int on);
void SD_switch_midi_out_name(const char* name);
void SD_switch_link_device(const char* name);
void SD_switch_link_speed(int speed);
void SD_switch_link_verbosity(int value);
// Also the view's puppet-visible option and the device table's puppet
// (behaviour) mode.
void SD_switch_puppet_set(int on);
int SD_switch_puppet();
void SD_switch_behaviour_set(int on);
int SD_switch_behaviour();
void SD_switch_calibrate_tracker();

// The bits a unit at that position (1-based) triggers: 1 << (position - 2),
// 0 outside 2..33.
int SD_switch_trigger_bits(int position);
// Makes the unit at position n current (position 0 and the first unit when
// n lies beyond the queue) and triggers its model.
void SD_switch_select_unit(int n);
// Switches cycling on (advancing to the next unit) or off (back to the
// unit at the current position).
void SD_switch_cycle_units(int on);
int SD_switch_cycling();
// Loads the figure file each unit's model names, once, and interpolates a
// key sequence's joint tracks; the count loaded.
int SD_switch_load_figures();
// The figure loaded for a model, or null.
FIG_Node* SD_switch_figure_of(const SD_StructTable* model);
// Restarts and steps the mutation of every unit, restarts phase clocks 0
// and 1 (clock 1's middle phase lasting the current unit's frames) and
// steps again.
void SD_switch_step_mutation();
// Every switch back to 0, the loaded figures freed.
void SD_switches_reset();

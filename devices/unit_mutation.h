#pragma once
// The mutation passes one level up: over the keys of a key sequence, on the
// model of an entity's first key, over a unit's entities, and the faders of
// every unit of a unit list. Only the installation mode's frame processing
// runs them. A unit's fader fades its entities' mutation in and out: a
// finished fade-out restarts their followers, unless the fader holds.
#include <cstdint>

struct SD_KeySequence;
struct SD_Entity;
struct SD_Unit;
struct SD_UnitList;

// The node-table pass on every key's model; 0 for a null sequence, else 1.
int SD_keyseq_displace_all(SD_KeySequence* seq);
int SD_keyseq_apply_positions(SD_KeySequence* seq);
int SD_keyseq_apply_stored(SD_KeySequence* seq);

// On the model of the entity's first key; 0 when there is none.
// Next random seed, then one mutation step.
int SD_entity_step(SD_Entity* entity);
int SD_entity_restart(SD_Entity* entity);
int SD_entity_scale_speeds(SD_Entity* entity, float v);
int SD_entity_set_mutation_speed(SD_Entity* entity, float v);

// Every entity of the unit; 0 for a null unit.
int SD_unit_step(SD_Unit* unit);
int SD_unit_restart(SD_Unit* unit);
int SD_unit_scale_speeds(SD_Unit* unit, float v);

// Every unit of the list; 0 for a null list.
// One fader step per unit: in to 1, out to 0 (held faders stay above 0).
int SD_units_fade_step(SD_UnitList* list);
// Stores t as the absolute frame time; active units step, then their
// faders: a finished fade-out restarts the unit, an idle fader drops to 0.
int SD_units_fade_time(SD_UnitList* list, float t);
// unit fades in; every other armed unit fades out (a held one that would
// reach 0 restarts first).
int SD_units_trigger(SD_UnitList* list, SD_Unit* unit);
int SD_units_set_fade_type(SD_UnitList* list, int32_t type);
int SD_units_scale_speeds(SD_UnitList* list, float v);

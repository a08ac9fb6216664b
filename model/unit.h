#pragma once
// The three levels of an animation above the key sequence. An entity
// (SD_Entity, "Entity") binds a key sequence to the node it animates: the
// whole model ("Root") or an Instance node whose own animation plays inside
// the model. A unit (SD_Unit, "Unit") is a piece of the animation: its
// entities, a frame count, its span of the animation's time and playback
// flags, with a fader that the mutation passes step. The unit list
// (SD_UnitList, "Queue") is the whole open animation.
//
// Life rules: a list owns its units, a unit its entities and its fader, an
// entity its sequence; each is freed with its owner. Units and entities sit
// in slot tables with holes, each walked with its own cursor, so a walk over
// a unit's entities must not start another walk over the same unit. The
// selected bits are the records' selection state; setters refuse texts that
// do not fit and leave the record unchanged.
#include "model/key.h"
#include "model/param.h"

#include <cstdint>

constexpr int SD_UNIT_NAME_SIZE = 30;
constexpr int SD_UNIT_INFO_SIZE = 200;

// Unit flags.
enum : uint16_t {
    SD_UNIT_SELECTED = 0x02,
    SD_UNIT_ANIMATE_CAMERA = 0x10, // the unit drives the view camera
    SD_UNIT_ACTIVE = 0x20,         // the unit takes part in playback
};

struct SD_Entity {
    SD_KeySequence* seq;           // owned or null
    char target[SD_UNIT_NAME_SIZE]; // node animated: "Root" or an Instance
    uint8_t flags;                 // SD_KEY_SELECTED / SD_KEY_SELECT_BITS
};

// A unit's fader: level 0..1, moved by step per pass; state bits are the
// mutation record's (1 armed, 2 fading in, 4 fading out). With hold set a
// fade-out never goes below 0 and never finishes.
struct SD_UnitFader {
    float level;          // 0
    float step;           // 0.01
    int16_t state;        // 0
    int16_t hold;         // "Delay_Disappear"
    int32_t trigger_type; // 0; wide enough for the types 0x10000 and 0x20000
};

struct SD_Unit {
    char name[SD_UNIT_NAME_SIZE];  // "Unit"
    char info[SD_UNIT_INFO_SIZE];  // empty
    float start;                   // 0: span within the animation time 0..1
    float end;                     // 1
    uint16_t flags;                // SD_UNIT_*, 0x30
    int16_t alpha_quality;         // 0
    IValue frames;                 // "Frames": 100 in [2, 2000]
    int32_t capacity;
    int32_t count;                 // slots in use, holes included
    SD_Entity** entities;          // owned
    int32_t cursor;                // of SD_unit_first_entity / _next_entity
    SD_UnitFader* fader;           // owned
};

struct SD_UnitList {
    char name[SD_UNIT_NAME_SIZE];  // "Sequence_List"
    char info[SD_UNIT_INFO_SIZE];  // empty
    IValue frames;                 // "Frames": frame count of the whole animation
    int32_t capacity;
    int32_t count;
    SD_Unit** units;               // owned
    int32_t cursor;                // of SD_unitlist_first / _next
};

// Entities.
SD_Entity* SD_entity_new();
// Target "Root" with a default key sequence; null when that fails.
SD_Entity* SD_entity_create_default();
void SD_entity_free(SD_Entity* entity);
SD_Entity* SD_entity_copy(const SD_Entity* entity);
// Frees the old sequence; the entity takes seq.
int SD_entity_set_keyseq(SD_Entity* entity, SD_KeySequence* seq);
int SD_entity_set_name(SD_Entity* entity, const char* target);
int SD_entity_set_info(SD_Entity* entity, const char* text);
int SD_entity_set_env_select(SD_Entity* entity, const char* text);
int SD_entity_push_history(SD_Entity* entity);
int SD_entity_undo(SD_Entity* entity);
int SD_entity_redo(SD_Entity* entity);
int SD_entity_reset_scripts(SD_Entity* entity);
int SD_entity_reload_files(SD_Entity* entity);
int SD_entity_has_struct(const SD_Entity* entity, const char* name);

// Unit fader.
SD_UnitFader* SD_fader_new();
void SD_fader_free(SD_UnitFader* fader);
SD_UnitFader* SD_fader_copy(const SD_UnitFader* fader);
// Stores the type and sets the step that goes with it.
int SD_unit_set_fade_type(SD_Unit* unit, int32_t type);

// Units.
SD_Unit* SD_unit_new();
// One default entity, selected.
SD_Unit* SD_unit_create_default();
void SD_unit_free(SD_Unit* unit);
// Deep copy; holes closed, entity order kept.
SD_Unit* SD_unit_copy(const SD_Unit* unit);
// The unit takes entity.
int SD_unit_add_entity(SD_Unit* unit, SD_Entity* entity);
SD_Entity* SD_unit_first_entity(SD_Unit* unit);
SD_Entity* SD_unit_next_entity(SD_Unit* unit);
SD_Entity* SD_unit_last_entity(const SD_Unit* unit);
int SD_unit_entity_count(const SD_Unit* unit);
// The first selected entity, else the first entity.
SD_Entity* SD_unit_selected_entity(const SD_Unit* unit);
// Leaves the others selected: callers clear first.
int SD_unit_select_entity(SD_Unit* unit, SD_Entity* entity);
void SD_unit_clear_selection(SD_Unit* unit);
SD_Entity* SD_unit_find_entity(const SD_Unit* unit, const char* target);
int SD_unit_has_entity(const SD_Unit* unit, const char* target);
int SD_unit_remove_entity(SD_Unit* unit, const char* target);
int SD_unit_delete_entity(SD_Unit* unit, SD_Entity* entity);
int SD_unit_set_name(SD_Unit* unit, const char* name);
// Also the info of every entity's sequence.
int SD_unit_set_info(SD_Unit* unit, const char* text);
void SD_unit_set_env_select(SD_Unit* unit, const char* text);
// Entities targeting old now target new_name; every sequence renames the node.
int SD_unit_rename_struct(SD_Unit* unit, const char* old_name, const char* new_name);
// Entities whose sequence's first key has the node.
int SD_unit_find_struct_count(const SD_Unit* unit, const char* name);
// The first entity's sequence with samples, every other with the larger of
// samples and its own Frames; then the working keys' heaps are reset.
int SD_unit_prepare_sequences(SD_Unit* unit, int samples);
// Only the sequences without a working key (or scene in it) or prepared for
// another count.
int SD_unit_prepare_missing(SD_Unit* unit, int samples);
int SD_unit_reset_heaps(SD_Unit* unit);
// Copies the subtree of name in every key of seq; each Instance node in it
// that has an entity gets a copy of that entity targeting its copy.
int SD_unit_copy_subtree(SD_Unit* unit, SD_KeySequence* seq, const char* name);
// Cuts the subtree of name out of entity's animation into a new entity of
// the unit; an Instance node named name takes its place.
int SD_unit_make_instance(SD_Unit* unit, SD_Entity* entity, const char* name);
// Deletes the subtree of name from every key of seq with the entities of
// the Instance nodes in it.
int SD_unit_delete_subtree(SD_Unit* unit, SD_KeySequence* seq, const char* name);
void SD_unit_reset_scripts(SD_Unit* unit);
void SD_unit_reload_files(SD_Unit* unit);
void SD_unit_bind_materials(SD_Unit* unit, const SD_StructTable* model);
void SD_unit_set_brush_constant(SD_Unit* unit, int value);
void SD_unit_rebind_devices(SD_Unit* unit);
void SD_unit_realign_cameras(SD_Unit* unit);
int SD_unit_push_history(SD_Unit* unit);
int SD_unit_undo(SD_Unit* unit);
int SD_unit_redo(SD_Unit* unit);
// 1 for a == b; else swaps them when both lie after the first slot.
int SD_unit_swap_entities(SD_Unit* unit, SD_Entity* a, SD_Entity* b);

// Unit list.
SD_UnitList* SD_unitlist_alloc();
// One default unit, selected.
SD_UnitList* SD_unitlist_new();
void SD_unitlist_free(SD_UnitList* list);
SD_UnitList* SD_unitlist_copy(const SD_UnitList* list);
int SD_unitlist_add_unit(SD_UnitList* list, SD_Unit* unit);
int SD_unitlist_delete_unit(SD_UnitList* list, SD_Unit* unit);
SD_Unit* SD_unitlist_first(SD_UnitList* list);
SD_Unit* SD_unitlist_next(SD_UnitList* list);
SD_Unit* SD_unitlist_last(const SD_UnitList* list);
int SD_unitlist_count(const SD_UnitList* list);
SD_Unit* SD_unitlist_at(const SD_UnitList* list, int i);
// The sequence of the first entity of the first, next or last unit.
SD_KeySequence* SD_unitlist_first_keyseq(SD_UnitList* list);
SD_KeySequence* SD_unitlist_next_keyseq(SD_UnitList* list);
SD_KeySequence* SD_unitlist_last_keyseq(const SD_UnitList* list);
// The first selected unit, else the first unit.
SD_Unit* SD_unitlist_current(const SD_UnitList* list);
int SD_unitlist_select(SD_UnitList* list, SD_Unit* unit);
void SD_unitlist_clear_selection(SD_UnitList* list);
int SD_unitlist_swap(SD_UnitList* list, SD_Unit* a, SD_Unit* b);
// By start time; holes stay.
int SD_unitlist_sort(SD_UnitList* list);
int SD_unitlist_set_name(SD_UnitList* list, const char* name);
int SD_unitlist_set_info(SD_UnitList* list, const char* text);
void SD_unitlist_reset_scripts(SD_UnitList* list);
void SD_unitlist_reload_files(SD_UnitList* list);
int SD_unitlist_reset_heaps(SD_UnitList* list);
void SD_unitlist_set_brush_constant(SD_UnitList* list, int value);
void SD_unitlist_rebind_devices(SD_UnitList* list);
void SD_unitlist_realign_cameras(SD_UnitList* list);
int SD_unitlist_count_struct(const SD_UnitList* list, const char* name);
// Entities of every unit that refer to the node of that name.
int SD_units_count_struct(const SD_UnitList* list, const char* name);

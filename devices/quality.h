#pragma once
// A node's quality record: its quality list, the goal program compiled from
// it, and the event and timer tables of its rules (devices/events.h), all
// owned, with the inheritance flags. Zero at creation; the model file's
// "Mind" block fills the list, the rules fill the tables.
//
// A quality is a named mood of the node with a value in [0, 1] and goals:
// snapshots of the followers of chosen parameters. "~Name" and "Name" are
// different qualities. The goal program points into the list and its goal
// arrays: it is valid until the list changes, so recompile after changes.
// Quality values carry owner flags 0x20 and offsets inside their entry.
#include "model/follower.h"
#include "model/param.h"

#include <cstdint>

struct SD_QualityList;
struct SD_GoalProgram;
struct SD_EventTable;
struct SD_TimerTable;
struct SD_Struct;
struct SD_StructTable;

// Inheritance flags.
enum {
    SD_QUALITY_HAND_DOWN = 2, // hand quality values down to the linked nodes
    SD_QUALITY_DIRECT = 4,    // only to the directly linked ones
};

struct SD_QualityRecord {
    SD_QualityList* qualities; // owned or null
    SD_GoalProgram* program;   // owned or null
    SD_EventTable* events;     // owned or null
    SD_TimerTable* timers;     // owned or null
    int16_t flags;             // SD_QUALITY_*; "Begin" and "End" in the file
};

// Where a parameter lives in its node: the head of its own record (offset,
// kind 1/2/5, owner flags), as SD_node_param_at reads it.
struct SD_ParamPlace {
    int32_t offset;
    int16_t kind;
    int16_t owner_flags;
};

// A snapshot of one parameter's followers (a range: begin, then end).
struct SD_Goal {
    SD_ParamPlace place;
    SD_Follower follower;
    SD_Follower end_follower;
    float extra[2]; // read from the file after a ","
};

struct SD_GoalList {
    int32_t made;
    int32_t count;
    SD_Goal* goals;
};

// Names of qualities: 81 characters after the "~" and the NUL.
enum { SD_QUALITY_NAME_SIZE = 82 };

struct SD_Quality {
    char name[SD_QUALITY_NAME_SIZE]; // without a leading "~"
    uint8_t plain;                   // 1 without "~", 0 with it
    uint8_t used;                    // 0: a free entry
    FValue value;                    // in [0, 1]; "Disposition" in the file
    FValue second;
    SD_GoalList* goals;              // owned or null
};

struct SD_QualityList {
    int32_t made;
    int32_t count;
    SD_Quality* entries; // room for one at creation
};

// One quality name's pair in a program entry: the "~" side and the plain side.
struct SD_GoalPair {
    SD_Quality* tilde;
    SD_Quality* plain;
    SD_Goal* tilde_goal;
    SD_Goal* plain_goal;
};

// One parameter of the program with the goals the qualities hold for it.
struct SD_GoalProgramEntry {
    SD_Goal goal; // the last goal seen for the parameter
    int32_t pair_count;
    SD_GoalPair* pairs; // owned
};

struct SD_GoalProgram {
    int32_t made;
    int32_t count;
    SD_GoalProgramEntry* entries; // owned
};

SD_QualityRecord* SD_quality_new();
// A deep copy of the quality list with a freshly compiled program and the
// flags; no event or timer tables (compiling the rules makes them).
SD_QualityRecord* SD_quality_copy(const SD_QualityRecord* record);
void SD_quality_free(SD_QualityRecord* record);
// Forgets the four owned pointers without releasing them; null does nothing.
void SD_quality_clear_refs(SD_QualityRecord* record);

SD_QualityList* SD_qualitylist_new();
void SD_qualitylist_free(SD_QualityList* list);
SD_QualityList* SD_qualitylist_copy(const SD_QualityList* list);
// The entry of that name ("~" taken from the name), else a free entry, else
// a new one; cleared and given the name. Null for a name too long to keep,
// a null list or no memory.
SD_Quality* SD_qualitylist_get(SD_QualityList* list, const char* name);
// Lookup only; null when none.
SD_Quality* SD_qualitylist_find(const SD_QualityList* list, const char* name);
SD_Quality* SD_quality_find(const SD_QualityRecord* record, const char* name);
// Plain flag and name; "Normal" also sets the value to 1. A null name
// re-initialises the entry. 0 (entry unchanged) for a name too long.
int SD_quality_set_name(SD_Quality* q, const char* name);
// Appends a zeroed goal; null for a null list or no memory.
SD_Goal* SD_qualities_add(SD_GoalList* list);
SD_GoalList* SD_goallist_new();

// Rebuilds the goal program; 0 when memory runs out (no program then).
int SD_quality_compile(SD_QualityRecord* record);
// Blends the goals of the qualities, weighted by their values, into the
// followers of the node's parameters.
void SD_quality_eval_program(SD_QualityRecord* record, SD_Struct* node);
// Timers, then one follower step of every used quality's value.
void SD_quality_node_step(SD_Struct* node);
// Hands quality values down from the nodes that ask for it, then steps
// every node.
void SD_quality_pass(SD_StructTable* model);

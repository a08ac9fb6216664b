#pragma once
// A node's quality record: its quality list, the goal program compiled from
// it, and the event and timer tables of its rules, all owned, with the
// inheritance flags. Parameters owned by it carry owner flags 0x20. Zero at
// creation; the rules fill it.
#include <cstdint>

struct SD_QualityList;
struct SD_GoalProgram;
struct SD_EventTable;
struct SD_TimerTable;

struct SD_QualityRecord {
    SD_QualityList* qualities; // owned or null
    SD_GoalProgram* program;   // owned or null
    SD_EventTable* events;     // owned or null
    SD_TimerTable* timers;     // owned or null
    int16_t flags;             // 2 "Begin", 4 "End"
};

SD_QualityRecord* SD_quality_new();
// The flags copied; lists, program and tables are made again by the rules,
// so a copy starts without them.
SD_QualityRecord* SD_quality_copy(const SD_QualityRecord* record);
void SD_quality_free(SD_QualityRecord* record);
// Forgets the four owned pointers without releasing them; null does nothing.
void SD_quality_clear_refs(SD_QualityRecord* record);

#pragma once
// A node's named events and timers. The rule compiler (devices/rules.h)
// fills both tables of a node's quality record; an event raised for the node
// runs the handler of every entry of that name; a timer counts down and
// raises "Timer:<name>" when it runs out.
//
// Tables own their entry arrays (grown by exactly one entry per append; a
// new table has room for one zeroed entry); event entries own their text
// and compiled program. Entry pointers stay valid until the next append.
#include <cstdint>

struct SD_Struct;
struct SD_StructTable;
struct SD_EventEntry;
struct SD_RuleProgram;

// Names of events and timers: 31 characters and the terminating NUL.
enum { SD_EVENT_NAME_SIZE = 32 };

// Called as handler(node, event name, entry).
typedef void (*SD_EventHandler)(SD_Struct* node, const char* event, SD_EventEntry* entry);

struct SD_EventEntry {
    char name[SD_EVENT_NAME_SIZE];
    SD_EventHandler handler; // null: skipped by the dispatch
    char* text;              // owned: the statement text
    SD_RuleProgram* program; // owned: the compiled statements
};

struct SD_TimerEntry {
    char name[SD_EVENT_NAME_SIZE];
    float value;  // time left; 1 at start
    float period; // > 0: reloaded with it when run out; else a one-shot (-1)
    float step;   // subtracted per countdown when > 0 (0.001)
    int16_t active;
};

struct SD_EventTable {
    int32_t count;
    SD_EventEntry* entries;
};

struct SD_TimerTable {
    int32_t count;
    SD_TimerEntry* entries;
};

SD_EventTable* SD_eventtable_new();
// A new entry with handler, text and program null; null for a null table
// or when the array cannot grow (the table is then unchanged).
SD_EventEntry* SD_eventtable_append(SD_EventTable* table);
void SD_eventtable_free(SD_EventTable* table);

SD_TimerTable* SD_timertable_new();
// A new entry with the defaults and an empty name.
SD_TimerEntry* SD_timertable_append(SD_TimerTable* table);
SD_TimerEntry* SD_timertable_find(const SD_TimerTable* table, const char* name);
void SD_timertable_free(SD_TimerTable* table);

// Runs the handler of every entry named exactly `event`, in table order
// (entries appended meanwhile included); 1 when at least one ran.
int SD_event_dispatch(SD_EventTable* table, SD_Struct* node, const char* event);
// The event to every node of the model with its own table; null slots skipped.
void SD_event_dispatch_all(SD_StructTable* model, const char* event);
// The event table of a node's quality record, or null.
SD_EventTable* SD_node_events(SD_Struct* node);

// One countdown; 0 for a null or inactive entry, else 1.
int SD_timer_tick(SD_TimerEntry* timer, SD_Struct* node);
void SD_timers_tick(SD_TimerTable* table, SD_Struct* node);

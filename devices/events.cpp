/*
 * Manages the event and timer tables of a node and raises events on nodes. Both tables share one
 * template pair: new_table makes an empty table that already holds one allocated zeroed entry, and
 * grow reallocates to count+1 and zeroes the new slot. Timer append then sets the countdown
 * defaults. Dispatch calls the handler of each entry whose name matches exactly. A timer tick
 * lowers the timer's value; once the value drops below zero, the tick reloads or stops the timer
 * and dispatches "Timer:<name>" to the node's own event table, found through its quality record.
 */
#include "devices/events.h"

#include "devices/quality.h"
#include "devices/rules.h"
#include "model/node.h"
#include "model/node_table.h"
#include "runtime/memory.h"

#include <cstdio>
#include <cstring>

namespace {

// One more zeroed entry at the end of a table's array; null (table
// unchanged) when it cannot grow.
template <class Table, class Entry>
Entry* grow(Table* table)
{
    if (!table)
        return nullptr;
    // The array is sized to exactly count+1 on every append, so each append may move it and
    // invalidate entry pointers.
    auto* entries = static_cast<Entry*>(Mem_realloc(table->entries, sizeof(Entry) * (table->count + 1)));
    if (!entries)
        return nullptr;
    table->entries = entries;
    // The count goes up only after the realloc succeeds, so a failed append leaves the table as it
    // was.
    Entry* e = &entries[table->count++];
    std::memset(e, 0, sizeof(Entry));
    return e;
}

template <class Table, class Entry>
Table* new_table()
{
    auto* table = static_cast<Table*>(Mem_calloc(1, sizeof(Table)));
    if (!table)
        return nullptr;
    // Allocating one entry keeps entries non-null while the count is 0, which the find functions
    // test.
    table->entries = static_cast<Entry*>(Mem_calloc(1, sizeof(Entry)));
    if (!table->entries) {
        Mem_free(table);
        return nullptr;
    }
    return table;
}

} // namespace

SD_EventTable* SD_eventtable_new()
{
    return new_table<SD_EventTable, SD_EventEntry>();
}

SD_EventEntry* SD_eventtable_append(SD_EventTable* table)
{
    return grow<SD_EventTable, SD_EventEntry>(table);
}

void SD_eventtable_free(SD_EventTable* table)
{
    if (!table)
        return;
    // Each entry's own text and compiled program are released before the array itself.
    for (int i = 0; i < table->count; ++i) {
        Mem_free(table->entries[i].text);
        SD_ruleprogram_free(table->entries[i].program);
    }
    Mem_free(table->entries);
    Mem_free(table);
}

SD_TimerTable* SD_timertable_new()
{
    return new_table<SD_TimerTable, SD_TimerEntry>();
}

SD_TimerEntry* SD_timertable_append(SD_TimerTable* table)
{
    SD_TimerEntry* t = grow<SD_TimerTable, SD_TimerEntry>(table);
    if (t) {
        // With these defaults the timer counts down from 1 by 0.001 and runs out after about a
        // thousand ticks. A period of -1 makes it fire once and then stop.
        t->value = 1.0f;
        t->period = -1.0f;
        t->step = 0.001f;
        t->active = 1;
    }
    return t;
}

SD_TimerEntry* SD_timertable_find(const SD_TimerTable* table, const char* name)
{
    if (!table || !table->entries || !name)
        return nullptr;
    for (int i = 0; i < table->count; ++i)
        if (std::strcmp(table->entries[i].name, name) == 0)
            return &table->entries[i];
    return nullptr;
}

void SD_timertable_free(SD_TimerTable* table)
{
    if (!table)
        return;
    // Timer entries own nothing, so only the array and the table are freed.
    Mem_free(table->entries);
    Mem_free(table);
}

int SD_event_dispatch(SD_EventTable* table, SD_Struct* node, const char* event)
{
    if (!table || !event)
        return 0;
    int ran = 0;
    // The count is read afresh: a handler may append to this table.
    for (int i = 0; i < table->count; ++i) {
        // The entry pointer is taken afresh each iteration and is not used after the handler runs,
        // because an append inside the handler may move the array.
        SD_EventEntry* e = &table->entries[i];
        if (!e->handler || std::strcmp(e->name, event) != 0)
            continue;
        e->handler(node, event, e);
        ran = 1;
    }
    return ran;
}

SD_EventTable* SD_node_events(SD_Struct* node)
{
    return node && node->quality ? node->quality->events : nullptr;
}

void SD_event_dispatch_all(SD_StructTable* model, const char* event)
{
    if (!model)
        return;
    for (int i = 0; i < model->count; ++i)
        if (SD_Struct* n = model->nodes[i])
            SD_event_dispatch(SD_node_events(n), n, event);
}

int SD_timer_tick(SD_TimerEntry* timer, SD_Struct* node)
{
    if (!timer || !timer->active)
        return 0;
    // A step of 0 or below freezes the value, so such a timer fires only if its value is already
    // negative.
    if (timer->step > 0)
        timer->value -= timer->step;
    // A value of exactly 0 still counts as time left; the timer fires only once the value is below
    // zero.
    if (timer->value >= 0)
        return 1;
    char event[64];
    // A name of at most 31 characters plus the 6 characters of "Timer:" fits well within the 64
    // bytes.
    std::snprintf(event, sizeof event, "Timer:%s", timer->name);
    // The timer is reloaded or stopped before the dispatch, so a handler that restarts or changes
    // the timer is not overwritten afterwards.
    if (timer->period > 0)
        timer->value = timer->period;
    else
        timer->active = 0;
    // A node without a quality record or event table raises nothing, yet the tick still returns 1.
    SD_event_dispatch(SD_node_events(node), node, event);
    return 1;
}

void SD_timers_tick(SD_TimerTable* table, SD_Struct* node)
{
    if (!table || !table->entries || !node)
        return;
    for (int i = 0; i < table->count; ++i)
        SD_timer_tick(&table->entries[i], node);
}

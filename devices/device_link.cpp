/*
 * Creates, copies and runs per-node device links. A link is one plain block: new zero-fills it,
 * copy duplicates it byte for byte, and free releases it. The text and number setters store the
 * argument and adjust the kind bits so that, after either call, exactly one of TEXT and NUMBER is
 * set. The run passes the text when the TEXT bit is set and otherwise a pointer to the number.
 * Selection copying reaches the other nodes' links through SD_each_selected_record.
 */
#include "devices/device_link.h"

#include "model/node_table.h"
#include "devices/node_records.h"
#include "runtime/memory.h"

#include <cstring>

SD_DeviceLink* SD_devlink_new() { return static_cast<SD_DeviceLink*>(Mem_calloc(1, sizeof(SD_DeviceLink))); }

void SD_devlink_free(SD_DeviceLink* link) { Mem_free(link); }

SD_DeviceLink* SD_devlink_copy(const SD_DeviceLink* link)
{
    if (!link)
        return nullptr;
    // Plain malloc is enough because the memcpy fills every byte; a failed allocation returns
    // null.
    auto* c = static_cast<SD_DeviceLink*>(Mem_malloc(sizeof(SD_DeviceLink)));
    if (c)
        std::memcpy(c, link, sizeof(SD_DeviceLink));
    return c;
}

int SD_devlink_set_kind(SD_DeviceLink*) { return 1; }

int SD_devlink_apply_selection(SD_DeviceLink* source, void* const* nodes, int node_offset, int count)
{
    // The extra field is not copied, so each target link keeps its own.
    return SD_each_selected_record(source, nodes, node_offset, count, [&](SD_DeviceLink* link) {
        std::memcpy(link->name, source->name, sizeof(link->name));
        std::memcpy(link->text, source->text, sizeof(link->text));
        link->number = source->number;
        link->kind = source->kind;
        link->active = source->active;
        link->callback = source->callback;
    });
}

int SD_devlinks_run(SD_StructTable* table, float frame)
{
    if (!table)
        return 1;
    for (int32_t i = 0; i < table->count; ++i) {
        SD_Struct* n = table->nodes[i];
        SD_DeviceLink* link = n ? n->device_link : nullptr;
        // Null node slots, inactive links and links without a callback are all skipped.
        if (!link || !link->active || !link->callback)
            continue;
        // A zero-filled link that never got an argument has kind 0, so it is passed a pointer to
        // its number, which is 0.
        const void* argument = (link->kind & SD_DEVLINK_TEXT) ? static_cast<const void*>(link->text)
                                                              : static_cast<const void*>(&link->number);
        // The callback's result is ignored, and the run always returns 1.
        link->callback(n, link, argument, frame);
    }
    return 1;
}

void SD_devlink_set_callback(SD_DeviceLink* link, SD_DeviceLinkFn fn)
{
    if (link)
        link->callback = fn;
}

void SD_devlink_set_active(SD_DeviceLink* link, int active)
{
    if (link)
        link->active = static_cast<int16_t>(active);
}

int SD_devlink_active(const SD_DeviceLink* link) { return link ? link->active : 0; }

void SD_devlink_set_extra(SD_DeviceLink* link, int32_t value)
{
    if (link)
        link->extra = value;
}

int32_t SD_devlink_extra(const SD_DeviceLink* link) { return link ? link->extra : 0; }

int SD_devlink_set_text(SD_DeviceLink* link, const char* text)
{
    if (!link)
        return 0;
    // A 40-character text keeps its first 30 characters; the last byte is then always the
    // terminator.
    std::strncpy(link->text, text ? text : "", SD_DEVLINK_NAME_SIZE - 1);
    link->text[SD_DEVLINK_NAME_SIZE - 1] = '\0';
    // The cast is needed because ~ promotes to int. For example, kind 2 becomes (2|1)&~2 = 1.
    link->kind = static_cast<uint16_t>((link->kind | SD_DEVLINK_TEXT) & ~SD_DEVLINK_NUMBER);
    return 1;
}

const char* SD_devlink_text(const SD_DeviceLink* link) { return link ? link->text : nullptr; }

int SD_devlink_set_number(SD_DeviceLink* link, int32_t number)
{
    if (!link)
        return 0;
    link->number = number;
    // This is the mirror of the text setter: kind 1 becomes (1|2)&~1 = 2.
    link->kind = static_cast<uint16_t>((link->kind | SD_DEVLINK_NUMBER) & ~SD_DEVLINK_TEXT);
    return 1;
}

int32_t SD_devlink_number(const SD_DeviceLink* link) { return link ? link->number : -1; }

/*
 * Creates, copies and frees name cells and their filter lists, renames nodes inside filter lists,
 * and collects the distinct device numbers a list uses. Memory comes from Mem_calloc and
 * Mem_realloc and goes back through Mem_free.
 */
#include "devices/name_cell.h"

#include "devices/filter.h"
#include "runtime/memory.h"

#include <cstring>

SD_NameCell* SD_namecell_new() { return static_cast<SD_NameCell*>(Mem_calloc(1, sizeof(SD_NameCell))); }

void SD_namecell_free(SD_NameCell* cell)
{
    if (!cell)
        return;
    SD_filterlist_free(cell->filters);
    Mem_free(cell);
}

SD_NameCell* SD_namecell_copy(const SD_NameCell* cell)
{
    SD_NameCell* c = SD_namecell_new();
    // A null source, or one with no filters, yields the new cell as it is, zeroed by calloc.
    if (!c || !cell || !cell->filters)
        return c;
    // A failed list copy frees the cell too, so the caller gets null and has nothing to free.
    if (!(c->filters = SD_filterlist_copy(cell->filters))) {
        Mem_free(c);
        return nullptr;
    }
    return c;
}

void SD_filterlist_rename_node(SD_FilterList* list, const char* old_name, const char* new_name)
{
    // The length check keeps strcpy inside the StructName buffer with its terminator; a name that
    // is too long renames nothing.
    if (!list || !old_name || !new_name || std::strlen(new_name) >= SD_FILTER_NAME_SIZE)
        return;
    for (int i = 0; i < list->count; ++i) {
        SD_Filter& f = list->filters[i];
        if (f.Device != 0 && std::strcmp(f.StructName, old_name) == 0)
            std::strcpy(f.StructName, new_name);
    }
}

void SD_namecell_filter_names(SD_NameCell* cell, const char* old_name, const char* new_name)
{
    if (cell)
        SD_filterlist_rename_node(cell->filters, old_name, new_name);
}

SD_DeviceIds* SD_filterlist_device_ids(const SD_FilterList* list)
{
    auto* ids = static_cast<SD_DeviceIds*>(Mem_calloc(1, sizeof(SD_DeviceIds)));
    if (!ids || !list)
        return ids;
    for (int i = 0; i < list->count; ++i) {
        const int16_t d = list->filters[i].Device;
        if (d == 0)
            continue;
        bool seen = false;
        // Linear search keeps first-seen order; e.g. devices 3, 0, 5, 3 give [3, 5].
        for (int j = 0; j < ids->count && !seen; ++j)
            seen = ids->items[j] == d;
        if (seen)
            continue;
        if (ids->count == ids->capacity) {
            // Capacity grows by 10 and must stay within int16; on overflow or a failed realloc the
            // partial list is freed and null is returned.
            if (ids->capacity > INT16_MAX - 10) {
                SD_device_ids_free(ids);
                return nullptr;
            }
            const int cap = ids->capacity + 10;
            auto* grown = static_cast<int16_t*>(Mem_realloc(ids->items, sizeof(int16_t) * size_t(cap)));
            if (!grown) {
                SD_device_ids_free(ids);
                return nullptr;
            }
            ids->items = grown;
            ids->capacity = static_cast<int16_t>(cap);
        }
        ids->items[ids->count++] = d;
    }
    return ids;
}

void SD_device_ids_free(SD_DeviceIds* ids)
{
    if (!ids)
        return;
    Mem_free(ids->items);
    Mem_free(ids);
}

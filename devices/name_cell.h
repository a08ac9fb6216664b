#pragma once
// Name cells: a one-pointer cell that holds a filter list or nothing. Every
// model table owns one for its SubTrigger filters; renaming a node renames
// it inside the cell's filters too.
#include <cstdint>

struct SD_FilterList;

struct SD_NameCell {
    SD_FilterList* filters; // owned or null
};

SD_NameCell* SD_namecell_new();
void SD_namecell_free(SD_NameCell* cell);
// An empty cell for an empty one; null (nothing left) when a copy fails.
SD_NameCell* SD_namecell_copy(const SD_NameCell* cell);
// Every used filter (device not 0) whose node name is old_name gets new_name.
void SD_namecell_filter_names(SD_NameCell* cell, const char* old_name, const char* new_name);
// The same on a bare filter list.
void SD_filterlist_rename_node(SD_FilterList* list, const char* old_name, const char* new_name);

// The distinct device numbers of the used filters of a list, in slot order.
struct SD_DeviceIds {
    int16_t* items; // owned
    int16_t capacity;
    int16_t count;
};
// An empty list for a missing or empty filter list; null when out of memory.
SD_DeviceIds* SD_filterlist_device_ids(const SD_FilterList* list);
void SD_device_ids_free(SD_DeviceIds* ids);

#pragma once
// Name lists: the links between component nodes are names held in growable
// slot lists. Removing a name empties its slot; the next addition reuses it.
#include <cstdint>

// Names are under 30 characters (29 plus the terminator).
constexpr int SD_NAME_SIZE = 30;

struct SD_NameEntry {
    char name[SD_NAME_SIZE];
    int32_t flag; // enabled, 1 when created
};

struct SD_NameList {
    int32_t cursor;   // next slot the list's own iteration examines
    int32_t capacity; // slots allocated
    int32_t used;     // slots in use from the start, occupied or emptied
    SD_NameEntry** slots;
};

// 1 when name fits an entry's field (non-null and under 30 characters).
int SD_name_fits(const char* name);
// Copies name into buffer (SD_NAME_SIZE bytes) only when it fits; 1 or 0.
int SD_name_copy(char* buffer, const char* name);
// The same for a text field of size bytes.
int SD_text_copy(char* buffer, int size, const char* text);

SD_NameEntry* SD_nameentry_new(const char* name);
void SD_nameentry_init(SD_NameEntry* entry);
void SD_nameentry_free(SD_NameEntry* entry);
SD_NameEntry* SD_nameentry_copy(const SD_NameEntry* entry);
int SD_nameentry_set_name(SD_NameEntry* entry, const char* name);
void SD_nameentry_set_flag(SD_NameEntry* entry, int value);
int SD_nameentry_flag(const SD_NameEntry* entry);

SD_NameList* SD_namelist_new();
void SD_namelist_reset(SD_NameList* list);
void SD_namelist_free(SD_NameList* list);
int SD_namelist_append(SD_NameList* list, SD_NameEntry* entry);
SD_NameEntry* SD_namelist_add_unique(SD_NameList* list, const char* name);
int SD_namelist_add(SD_NameList* list, const char* name);
int SD_namelist_remove_entry(SD_NameList* list, SD_NameEntry* entry);
int SD_namelist_remove(SD_NameList* list, const char* name);
int SD_namelist_contains(const SD_NameList* list, const char* name);
int SD_namelist_set_flag(SD_NameList* list, const char* name, int value);
int SD_namelist_flag(const SD_NameList* list, const char* name);
const char* SD_namelist_first(SD_NameList* list);
const char* SD_namelist_next(SD_NameList* list);
SD_NameEntry* SD_namelist_first_entry(SD_NameList* list);
SD_NameEntry* SD_namelist_next_entry(SD_NameList* list);
SD_NameEntry* SD_namelist_nth(const SD_NameList* list, int n);
int SD_namelist_count(const SD_NameList* list);
int SD_namelist_is_empty(const SD_NameList* list);
int SD_namelist_rename(SD_NameList* list, const char* old_name, const char* new_name);
SD_NameList* SD_namelist_copy(const SD_NameList* list);

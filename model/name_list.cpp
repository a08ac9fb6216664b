/*
 * Manages names as fixed 30-byte entries and as lists of entry pointers that grow four slots at a
 * time. Removing an entry frees it and leaves a null hole inside used; append fills the first hole
 * before extending, and count, nth, lookup and iteration all skip holes. A list owns its entries
 * and frees them along with itself. Iteration keeps its position in the list's cursor, so first
 * resets it and next continues from it. Copy drops the holes and packs the entries together.
 */
#include "model/name_list.h"

#include <climits>
#include <cstring>

#include "runtime/memory.h"

int SD_name_fits(const char* name)
{
    // A length under 30 means the name plus its terminator fits: 29 characters fit, 30 do not.
    return name && std::strlen(name) < static_cast<size_t>(SD_NAME_SIZE);
}

int SD_name_copy(char* buffer, const char* name)
{
    return SD_text_copy(buffer, SD_NAME_SIZE, name);
}

int SD_text_copy(char* buffer, int size, const char* text)
{
    // Refuses rather than truncates: nothing is written unless text and its terminator fit in size
    // bytes.
    if (!buffer || !text || std::strlen(text) >= static_cast<size_t>(size))
        return 0;
    std::strcpy(buffer, text);
    return 1;
}

// ---- entries ---------------------------------------------------------------

void SD_nameentry_init(SD_NameEntry* entry)
{
    if (!entry)
        return;
    entry->name[0] = '\0';
    entry->flag = 1;
}

SD_NameEntry* SD_nameentry_new(const char* name)
{
    // A name that does not fit the field is refused, never cut or overrun.
    if (name && !SD_name_fits(name))
        return nullptr;
    auto* entry = static_cast<SD_NameEntry*>(Mem_calloc(1, sizeof(SD_NameEntry)));
    if (!entry)
        return nullptr;
    SD_nameentry_init(entry);
    // A null name leaves the entry's name empty.
    if (name)
        std::strcpy(entry->name, name);
    return entry;
}

void SD_nameentry_free(SD_NameEntry* entry)
{
    Mem_free(entry);
}

SD_NameEntry* SD_nameentry_copy(const SD_NameEntry* entry)
{
    if (!entry)
        return nullptr;
    auto* copy = static_cast<SD_NameEntry*>(Mem_malloc(sizeof(SD_NameEntry)));
    // A byte copy duplicates the whole entry, because the name is held inline.
    if (copy)
        std::memcpy(copy, entry, sizeof(SD_NameEntry));
    return copy;
}

int SD_nameentry_set_name(SD_NameEntry* entry, const char* name)
{
    if (!entry)
        return 0;
    // A null name empties the entry's name. A name that is too long fails and keeps the old name.
    if (!name) {
        entry->name[0] = '\0';
        return 1;
    }
    return SD_name_copy(entry->name, name);
}

void SD_nameentry_set_flag(SD_NameEntry* entry, int value)
{
    if (entry)
        entry->flag = value;
}

int SD_nameentry_flag(const SD_NameEntry* entry)
{
    return entry ? entry->flag : 0;
}

// ---- lists -----------------------------------------------------------------

SD_NameList* SD_namelist_new()
{
    return static_cast<SD_NameList*>(Mem_calloc(1, sizeof(SD_NameList)));
}

void SD_namelist_reset(SD_NameList* list)
{
    if (!list)
        return;
    // Forgets the slots without freeing them or their entries, and leaves cursor unchanged.
    list->slots = nullptr;
    list->capacity = 0;
    list->used = 0;
}

void SD_namelist_free(SD_NameList* list)
{
    if (!list)
        return;
    // Frees the entries in the used slots, then the slot array, then the list.
    for (int i = 0; i < list->used; i++)
        SD_nameentry_free(list->slots[i]);
    Mem_free(list->slots);
    Mem_free(list);
}

int SD_namelist_append(SD_NameList* list, SD_NameEntry* entry)
{
    if (!list || !entry)
        return 0;
    // The first append allocates four slots.
    if (!list->slots) {
        auto** slots = static_cast<SD_NameEntry**>(Mem_calloc(4, sizeof(SD_NameEntry*)));
        if (!slots)
            return 0;
        list->slots = slots;
        list->capacity = 4;
        list->slots[0] = entry;
        list->used = 1;
        return 1;
    }
    // A hole left by a removal is reused before the list grows, so slot order can differ from the
    // order of addition.
    for (int i = 0; i < list->used; i++) {
        if (!list->slots[i]) {
            list->slots[i] = entry;
            return 1;
        }
    }
    if (list->capacity == list->used) {
        // A failed growth leaves the list and its items as they were.
        if (list->capacity > INT_MAX / static_cast<int>(sizeof(void*)) - 4)
            return 0;
        int capacity = list->capacity + 4;
        auto** slots = static_cast<SD_NameEntry**>(
            Mem_realloc(list->slots, static_cast<size_t>(capacity) * sizeof(SD_NameEntry*)));
        if (!slots)
            return 0;
        // New slots are nulled so that the hole search and later reads see them as empty.
        for (int i = list->capacity; i < capacity; i++)
            slots[i] = nullptr;
        list->slots = slots;
        list->capacity = capacity;
    }
    list->slots[list->used++] = entry;
    return 1;
}

SD_NameEntry* SD_namelist_add_unique(SD_NameList* list, const char* name)
{
    // Gives null when the name is already present, when it does not fit, or when an allocation
    // fails.
    if (!list || !name || SD_namelist_contains(list, name))
        return nullptr;
    SD_NameEntry* entry = SD_nameentry_new(name);
    if (!entry)
        return nullptr;
    if (!SD_namelist_append(list, entry)) {
        SD_nameentry_free(entry);
        return nullptr;
    }
    return entry;
}

int SD_namelist_add(SD_NameList* list, const char* name)
{
    if (!list || !name)
        return 0;
    // Unlike add_unique, this accepts a name that is already in the list.
    SD_NameEntry* entry = SD_nameentry_new(name);
    if (!entry)
        return 0;
    if (!SD_namelist_append(list, entry)) {
        SD_nameentry_free(entry);
        return 0;
    }
    return 1;
}

int SD_namelist_remove_entry(SD_NameList* list, SD_NameEntry* entry)
{
    if (!list || !entry)
        return 0;
    for (int i = 0; i < list->used; i++) {
        if (list->slots[i] == entry) {
            // The entry is matched by address and freed; its slot becomes a hole rather than
            // shifting the later entries.
            SD_nameentry_free(entry);
            list->slots[i] = nullptr;
            return 1;
        }
    }
    return 0;
}

int SD_namelist_remove(SD_NameList* list, const char* name)
{
    if (!list || !name)
        return 0;
    // Frees every entry with this name, not just the first.
    for (int i = 0; i < list->used; i++) {
        SD_NameEntry* e = list->slots[i];
        if (e && std::strcmp(e->name, name) == 0) {
            SD_nameentry_free(e);
            list->slots[i] = nullptr;
        }
    }
    return 0;
}

namespace {
SD_NameEntry* find_entry(const SD_NameList* list, const char* name)
{
    if (!list || !name)
        return nullptr;
    // Searches linearly in slot order and returns the first match.
    for (int i = 0; i < list->used; i++) {
        SD_NameEntry* e = list->slots[i];
        if (e && std::strcmp(e->name, name) == 0)
            return e;
    }
    return nullptr;
}
} // namespace

int SD_namelist_contains(const SD_NameList* list, const char* name)
{
    return find_entry(list, name) != nullptr;
}

int SD_namelist_set_flag(SD_NameList* list, const char* name, int value)
{
    SD_NameEntry* e = find_entry(list, name);
    if (!e)
        return 0;
    e->flag = value;
    return 1;
}

int SD_namelist_flag(const SD_NameList* list, const char* name)
{
    SD_NameEntry* e = find_entry(list, name);
    return e ? e->flag : 0;
}

SD_NameEntry* SD_namelist_next_entry(SD_NameList* list)
{
    if (!list)
        return nullptr;
    // A negative cursor starts the walk at slot 0.
    if (list->cursor < 0)
        list->cursor = 0;
    while (list->cursor < list->used) {
        // The cursor also moves past holes, so the next call continues after the entry just
        // returned.
        SD_NameEntry* e = list->slots[list->cursor++];
        if (e)
            return e;
    }
    return nullptr;
}

SD_NameEntry* SD_namelist_first_entry(SD_NameList* list)
{
    if (!list)
        return nullptr;
    // Resets the list's single cursor, so an inner iteration over the same list moves the outer
    // one's position.
    list->cursor = 0;
    return SD_namelist_next_entry(list);
}

const char* SD_namelist_next(SD_NameList* list)
{
    SD_NameEntry* e = SD_namelist_next_entry(list);
    return e ? e->name : nullptr;
}

const char* SD_namelist_first(SD_NameList* list)
{
    SD_NameEntry* e = SD_namelist_first_entry(list);
    return e ? e->name : nullptr;
}

SD_NameEntry* SD_namelist_nth(const SD_NameList* list, int n)
{
    if (!list || n < 0)
        return nullptr;
    for (int i = 0; i < list->used; i++) {
        SD_NameEntry* e = list->slots[i];
        // n counts occupied entries only: with slots [A, null, B], n = 1 gives B.
        if (e && n-- == 0)
            return e;
    }
    return nullptr;
}

int SD_namelist_count(const SD_NameList* list)
{
    if (!list)
        return 0;
    int count = 0;
    for (int i = 0; i < list->used; i++)
        if (list->slots[i])
            count++;
    return count;
}

int SD_namelist_is_empty(const SD_NameList* list)
{
    return SD_namelist_count(list) == 0;
}

int SD_namelist_rename(SD_NameList* list, const char* old_name, const char* new_name)
{
    // The new name is checked before any change, so a name that is too long renames nothing. Every
    // entry named old_name is renamed, and 1 is returned even when none matched.
    if (!list || !old_name || !SD_name_fits(new_name))
        return 0;
    for (int i = 0; i < list->used; i++) {
        SD_NameEntry* e = list->slots[i];
        if (e && std::strcmp(e->name, old_name) == 0)
            std::strcpy(e->name, new_name);
    }
    return 1;
}

SD_NameList* SD_namelist_copy(const SD_NameList* list)
{
    if (!list)
        return nullptr;
    SD_NameList* copy = SD_namelist_new();
    if (!copy)
        return nullptr;
    // The slots at the size appending the entries one by one would reach
    // (groups of 4, the rest null), so a long list is not grown 4 at a time.
    int entries = 0;
    for (int i = 0; i < list->used; i++)
        entries += list->slots[i] ? 1 : 0;
    // Rounds the entry count up to a multiple of four, so 5 entries give 8 slots.
    const int capacity = (entries + 3) / 4 * 4;
    if (entries > 0 && entries <= INT_MAX / static_cast<int>(sizeof(void*)) - 4) {
        copy->slots = static_cast<SD_NameEntry**>(Mem_calloc(static_cast<size_t>(capacity), sizeof(SD_NameEntry*)));
        if (!copy->slots) {
            SD_namelist_free(copy);
            return nullptr;
        }
        copy->capacity = capacity;
    }
    for (int i = 0; i < list->used; i++) {
        if (!list->slots[i])
            continue;
        SD_NameEntry* e = SD_nameentry_copy(list->slots[i]);
        // Entries fill the preallocated slots in order. Append is reached only when nothing was
        // preallocated, for example when the list held no entries.
        if (e && copy->used < copy->capacity) {
            copy->slots[copy->used++] = e; // where append puts it: there are no holes
            continue;
        }
        // A failed entry copy or append frees the partial copy and returns null.
        if (!e || !SD_namelist_append(copy, e)) {
            SD_nameentry_free(e);
            SD_namelist_free(copy);
            return nullptr;
        }
    }
    return copy;
}

/*
 * Keeps name/value text pairs in two parallel arrays that grow four at a time, each text being its
 * own heap copy. Removing a pair leaves a hole with both texts null, which the next add reuses,
 * and count skips holes. A table made by new also carries a name index that add and replace feed
 * with slot numbers. Lookups ask the index when there is one and otherwise scan the names in slot
 * order. The file also reads pairs from the text reader and builds the table of component type
 * names.
 */
#include "model/name_table.h"

#include "runtime/memory.h"
#include "runtime/name_index.h"
#include "runtime/text_reader.h"

#include <cstring>
#include <string>

namespace {

constexpr int kSlotGrowth = 4;

// ---- name/value tables ----

// Index of a free pair (the first hole below count, else a new one at count),
// growing both arrays by 4 when full; -1 when they cannot grow.
int nametable_free_pair(SD_NameTable* t)
{
    // A slot counts as a hole only when both texts are null, as remove and clear leave it.
    for (int i = 0; i < t->count; ++i)
        if (!t->names[i] && !t->values[i])
            return i;
    if (t->count == t->capacity) {
        int cap = t->capacity + kSlotGrowth;
        auto** names = static_cast<char**>(Mem_realloc(t->names, sizeof(char*) * size_t(cap)));
        if (!names)
            return -1;
        t->names = names;
        auto** values = static_cast<char**>(Mem_realloc(t->values, sizeof(char*) * size_t(cap)));
        if (!values)
            return -1; // the names array grew already; its capacity is recorded next time
        t->values = values;
        for (int i = t->capacity; i < cap; ++i) {
            t->names[i] = nullptr;
            t->values[i] = nullptr;
        }
        t->capacity = cap;
    }
    // Returns count and then raises it: with count 4 and capacity 4, the arrays grow to 8 and slot
    // 4 is returned.
    return t->count++;
}

// The first slot in slot order whose name is name, or -1.
int nametable_slot_of(const SD_NameTable* t, const char* name)
{
    if (!t || !name)
        return -1;
    // A table without an index scans the names in slot order.
    if (!t->index) {
        for (int i = 0; i < t->count; ++i)
            if (t->names[i] && std::strcmp(t->names[i], name) == 0)
                return i;
        return -1;
    }
    // Passes the index the slot count and a way to read the name stored at any slot.
    return NameIndex_find(t->index, name, t->count, [t](int32_t slot) -> const char* { return t->names[slot]; });
}

} // namespace

// ---- name/value tables ----

int SD_nametable_read_pairs(SD_NameTable* table)
{
    // Reads name and value words in turn until the input ends or the next word is empty.
    while (!Text_eof() && *Text_word_peek()) {
        std::string name = Text_word_get();
        std::string value = Text_word_get();
        if (!SD_nametable_add(table, name.c_str(), value.c_str()))
            return 0;
    }
    // Returns 1 when the whole input was read without a reader failure and -1 when reading stopped
    // otherwise; an add that fails returns 0 earlier.
    return Text_eof() && !Text_failed() ? 1 : -1;
}

SD_NameTable* SD_nametable_new()
{
    auto* table = static_cast<SD_NameTable*>(Mem_calloc(1, sizeof(SD_NameTable)));
    // The index is made with new and removed with delete in free, unlike the Mem-allocated table
    // itself.
    if (table)
        table->index = new NameIndex;
    return table;
}

void SD_nametable_clear(SD_NameTable* table)
{
    if (!table)
        return;
    for (int i = 0; i < table->count; ++i) {
        Mem_free(table->names[i]);
        Mem_free(table->values[i]);
        table->names[i] = nullptr;
        table->values[i] = nullptr;
    }
    // The arrays keep their capacity; only the texts are freed and the index reset.
    table->count = 0;
    if (table->index)
        NameIndex_reset(table->index);
}

void SD_nametable_free(SD_NameTable* table)
{
    if (!table)
        return;
    SD_nametable_clear(table);
    Mem_free(table->names);
    Mem_free(table->values);
    delete table->index;
    Mem_free(table);
}

int SD_nametable_add(SD_NameTable* table, const char* name, const char* value)
{
    if (!table || !name)
        return 0;
    char* n = Mem_strdup(name);
    // A null value is stored as null, so find returns null for this name just as it does for a
    // missing one.
    char* v = value ? Mem_strdup(value) : nullptr;
    // Both copies are made before a slot is taken, so a failed copy leaves the table unchanged.
    if (!n || (value && !v)) {
        Mem_free(n);
        Mem_free(v);
        return 0;
    }
    int i = nametable_free_pair(table);
    if (i < 0) {
        Mem_free(n);
        Mem_free(v);
        return 0;
    }
    table->names[i] = n;
    table->values[i] = v;
    // Registers the new slot under its name in the index.
    NameIndex_add(table->index, i, n);
    return 1;
}

int SD_nametable_add_name(SD_NameTable* table, const char* name)
{
    return SD_nametable_add(table, name, name);
}

const char* SD_nametable_find(const SD_NameTable* table, const char* name)
{
    const int i = nametable_slot_of(table, name);
    return i >= 0 ? table->values[i] : nullptr;
}

int SD_nametable_contains(const SD_NameTable* table, const char* name)
{
    return nametable_slot_of(table, name) >= 0 ? 1 : 0;
}

int SD_nametable_remove(SD_NameTable* table, const char* name)
{
    if (!table || !name)
        return 0;
    // Only the first matching slot is emptied.
    for (int i = 0; i < table->count; ++i)
        if (table->names[i] && std::strcmp(table->names[i], name) == 0) {
            Mem_free(table->names[i]);
            Mem_free(table->values[i]);
            table->names[i] = nullptr;
            table->values[i] = nullptr;
            return 1;
        }
    return 0;
}

int SD_nametable_replace(SD_NameTable* table, const char* name, const char* newname, const char* newvalue)
{
    if (!table || !name || !newname)
        return 0;
    // Copy the arguments first: they may be texts of the table itself.
    std::string old(name);
    std::string nn(newname);
    std::string nv(newvalue ? newvalue : "");
    // Every slot named name gets fresh copies of the new name and value, and 1 is returned even
    // when nothing matched.
    for (int i = 0; i < table->count; ++i) {
        if (!table->names[i] || old != table->names[i])
            continue;
        char* n = Mem_strdup(nn.c_str());
        char* v = newvalue ? Mem_strdup(nv.c_str()) : nullptr;
        // A failed copy stops the loop here; slots already replaced keep their new texts.
        if (!n || (newvalue && !v)) {
            Mem_free(n);
            Mem_free(v);
            return 0;
        }
        Mem_free(table->names[i]);
        Mem_free(table->values[i]);
        table->names[i] = n;
        table->values[i] = v;
        NameIndex_add(table->index, i, n);
    }
    return 1;
}

int SD_nametable_rename(SD_NameTable* table, const char* name, const char* newname)
{
    // Sets the value to the new name as well, which keeps a pair added by add_name, whose value
    // equals its name, in that form.
    return SD_nametable_replace(table, name, newname, newname);
}

SD_NameTable* SD_nametable_copy(const SD_NameTable* table)
{
    if (!table)
        return nullptr;
    SD_NameTable* copy = SD_nametable_new();
    if (!copy)
        return nullptr;
    // Holes are skipped, so the copy's pairs are packed and numbered afresh.
    for (int i = 0; i < table->count; ++i) {
        if (!table->names[i])
            continue;
        if (!SD_nametable_add(copy, table->names[i], table->values[i])) {
            SD_nametable_free(copy);
            return nullptr;
        }
    }
    return copy;
}

int SD_nametable_count(const SD_NameTable* table)
{
    if (!table)
        return 0;
    int n = 0;
    for (int i = 0; i < table->count; ++i)
        if (table->names[i])
            ++n;
    return n;
}

SD_NameTable* SD_typename_table_create()
{
    // Each type name is added with itself as its value.
    static const char* const kTypeNames[] = {
        "Simple", "Horn", "Tree", "Hydra", "PhiBall", "Wreath", "MetaMesh", "FFD",
        "HyperPatch", "World", "Leaf", "Revo", "Import", "Prune", "Script", "Instance",
    };
    SD_NameTable* table = SD_nametable_new();
    if (!table)
        return nullptr;
    for (const char* n : kTypeNames)
        if (!SD_nametable_add_name(table, n)) {
            SD_nametable_free(table);
            return nullptr;
        }
    return table;
}

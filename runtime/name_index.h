#pragma once
// A hash index over the names of a slot table's items (NameIndex), so that
// tables searched by name once per item (the model table while a file is
// read, export groups and materials while a scene is written) find a name
// in constant time and keep their first-match answers: a lookup gives the
// lowest slot whose item carries the name, as a scan in slot order would.
//
// Rules of its life: the index belongs to its table and never owns the
// items. It maps a name to slot numbers only; every hit is checked against
// the item's current name (the table's name_of(slot), null for a hole), so
// entries left behind by emptied slots or renamed items are passed over
// and cost nothing but space. What the index must never miss is a used
// slot: the table adds an entry whenever a slot takes an item or an item
// takes a new name, or resets the index when slots move. A reset index is
// built again from the table's slots at the next lookup.
#include <cstddef>
#include <cstdint>
#include <vector>

struct NameIndex {
    struct Bucket {
        uint32_t hash;
        int32_t slot; // -1: empty
    };
    std::vector<Bucket> buckets; // power of two, at most half full
    int32_t entries = 0;         // filled buckets, stale ones included
    bool built = false;          // false: built from the slots at the next lookup
    uint64_t stamp = 0;          // the table's own validity mark (e.g. a rename epoch)
};

uint32_t NameIndex_hash(const char* name);
// Forget every entry; the next lookup builds the index again.
void NameIndex_reset(NameIndex* index);
// Note that slot holds an item called name (ignored while the index is not
// built: the build will see it).
void NameIndex_add(NameIndex* index, int32_t slot, const char* name);
// Empty buckets for about `items` names, dropping every entry.
void NameIndex_clear(NameIndex* index, int32_t items);

// The lowest slot whose item is called name, or -1. name_of(slot) gives a
// slot's current name or null for a hole; count is the table's slot count.
template <class NameOf>
int32_t NameIndex_find(NameIndex* index, const char* name, int32_t count, NameOf name_of);
// The same among the slots that accept(slot) also takes: a search by name
// and more, in the time of the items that share the name.
template <class NameOf, class Accept>
int32_t NameIndex_find_if(NameIndex* index, const char* name, int32_t count, NameOf name_of, Accept accept);

// ------------------------------------------------------------ implementation

namespace name_index_detail {
bool same(const char* a, const char* b);
}

template <class NameOf>
void NameIndex_build(NameIndex* index, int32_t count, NameOf name_of)
{
    int32_t used = 0;
    for (int32_t s = 0; s < count; ++s)
        used += name_of(s) != nullptr;
    NameIndex_clear(index, used);
    index->built = true;
    for (int32_t s = 0; s < count; ++s)
        if (const char* n = name_of(s))
            NameIndex_add(index, s, n);
}

// An index built at once over a fixed table of count names (a reader's
// keyword table): lookups on it only read it, from any thread.
template <class NameOf>
NameIndex NameIndex_of_table(int32_t count, NameOf name_of)
{
    NameIndex index;
    NameIndex_build(&index, count, name_of);
    return index;
}

template <class NameOf, class Accept>
int32_t NameIndex_find_if(NameIndex* index, const char* name, int32_t count, NameOf name_of, Accept accept)
{
    if (!name)
        return -1;
    // Entries of emptied slots and old names pile up between builds: once
    // they outnumber the slots, a build drops them.
    if (!index->built || index->entries > 2 * count + 16)
        NameIndex_build(index, count, name_of);
    const uint32_t h = NameIndex_hash(name);
    const size_t mask = index->buckets.size() - 1;
    int32_t best = -1;
    for (size_t b = h & mask;; b = (b + 1) & mask) {
        const NameIndex::Bucket& e = index->buckets[b];
        if (e.slot < 0)
            break;
        if (e.hash != h || e.slot >= count || (best >= 0 && e.slot >= best))
            continue;
        const char* n = name_of(e.slot);
        if (n && name_index_detail::same(n, name) && accept(e.slot))
            best = e.slot;
    }
    return best;
}

template <class NameOf>
int32_t NameIndex_find(NameIndex* index, const char* name, int32_t count, NameOf name_of)
{
    return NameIndex_find_if(index, name, count, name_of, [](int32_t) { return true; });
}

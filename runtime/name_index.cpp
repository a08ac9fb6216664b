/*
 * Keeps NameIndex as an open-addressing hash table: each bucket holds a name's hash and slot, a
 * collision moves on to the next bucket, and the table is a power of two at most half full, so
 * every probe, here and in the header's lookup, reaches an empty bucket and stops. NameIndex_add
 * does nothing until a build has set built, so only the build, or an add after it, fills the
 * table.
 */
#include "runtime/name_index.h"

#include <cstring>

namespace name_index_detail {
bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
} // namespace name_index_detail

namespace {

void put(std::vector<NameIndex::Bucket>& buckets, uint32_t hash, int32_t slot)
{
    const size_t mask = buckets.size() - 1;
    size_t b = hash & mask;
    while (buckets[b].slot >= 0)
        b = (b + 1) & mask;
    buckets[b] = {hash, slot};
}

// Gives the smallest power of two, starting at 16, that is at least twice the items plus two. For
// 20 items the target is 42, so n goes 16, 32, 64.
size_t buckets_for(int64_t items)
{
    size_t n = 16;
    while (static_cast<int64_t>(n) < 2 * items + 2)
        n *= 2;
    return n;
}

} // namespace

// FNV-1a over the name's bytes.
uint32_t NameIndex_hash(const char* name)
{
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        h = (h ^ *p) * 16777619u;
    return h;
}

void NameIndex_reset(NameIndex* index)
{
    index->buckets.clear();
    index->buckets.shrink_to_fit();
    index->entries = 0;
    index->built = false;
}

void NameIndex_clear(NameIndex* index, int32_t items)
{
    index->buckets.assign(buckets_for(items), NameIndex::Bucket{0, -1});
    index->entries = 0;
}

void NameIndex_add(NameIndex* index, int32_t slot, const char* name)
{
    if (!index->built || !name)
        return;
    // Growing happens before the insert would pass half full. Every live entry is rehashed into
    // the larger table, and stale entries move with it.
    if (static_cast<size_t>(index->entries + 1) * 2 > index->buckets.size()) {
        std::vector<NameIndex::Bucket> grown(buckets_for(index->entries + 1), NameIndex::Bucket{0, -1});
        for (const NameIndex::Bucket& e : index->buckets)
            if (e.slot >= 0)
                put(grown, e.hash, e.slot);
        index->buckets.swap(grown);
    }
    put(index->buckets, NameIndex_hash(name), slot);
    ++index->entries;
}

#pragma once
// The growable pointer tables behind the model table, the function table
// and the tables of keys, entities and units: capacity, count (emptied slots
// included) and an array of capacity pointers. Removing an item empties its
// slot; the next addition fills the first hole below count.
#include "runtime/memory.h"

#include <cstdint>
#include <climits>

constexpr int32_t SD_SLOT_GROWTH = 4;

// Puts item into the first empty slot below count, else into slot count,
// growing the array by SD_SLOT_GROWTH zeroed slots when it is full. 0 when
// the array cannot grow or would pass max_slots; the table then keeps every
// item it had.
template <class T>
int SD_slots_insert(T**& items, int32_t& capacity, int32_t& count, T* item, int32_t max_slots = INT32_MAX)
{
    for (int32_t i = 0; i < count; ++i)
        if (!items[i]) {
            items[i] = item;
            return 1;
        }
    if (count == capacity) {
        if (capacity > max_slots - SD_SLOT_GROWTH)
            return 0;
        const int32_t cap = capacity + SD_SLOT_GROWTH;
        auto** grown = static_cast<T**>(Mem_realloc(items, sizeof(T*) * size_t(cap)));
        if (!grown)
            return 0;
        items = grown;
        for (int32_t i = capacity; i < cap; ++i)
            items[i] = nullptr;
        capacity = cap;
    }
    items[count++] = item;
    return 1;
}

// The item in the first used slot at or after cursor, which moves past it;
// null once cursor reaches count.
template <class T, class Cursor>
T* SD_slots_next(T* const* items, int32_t count, Cursor& cursor)
{
    while (cursor < count) {
        T* item = items[cursor++];
        if (item)
            return item;
    }
    return nullptr;
}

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

// Number of used slots below count.
template <class T>
int32_t SD_slots_used(T* const* items, int32_t count)
{
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i)
        n += items[i] != nullptr;
    return n;
}

// The item reached after i steps from the first used slot (the first for
// i <= 0), or null past the last.
template <class T>
T* SD_slots_at(T* const* items, int32_t count, int i)
{
    for (int32_t k = 0; k < count; ++k)
        if (items[k] && i-- <= 0)
            return items[k];
    return nullptr;
}

// The item in the last used slot, or null.
template <class T>
T* SD_slots_last(T* const* items, int32_t count)
{
    for (int32_t k = count - 1; k >= 0; --k)
        if (items[k])
            return items[k];
    return nullptr;
}

// Slot index of item, or -1.
template <class T>
int32_t SD_slots_index(T* const* items, int32_t count, const T* item)
{
    for (int32_t k = 0; item && k < count; ++k)
        if (items[k] == item)
            return k;
    return -1;
}

// Exchange sort: every used slot p takes the item of each later used slot q
// that orders strictly before it (less(q item, p item)); holes stay.
template <class T, class Less>
void SD_slots_exchange_sort(T** items, int32_t count, Less less)
{
    for (int32_t p = 0; p + 1 < count; ++p) {
        if (!items[p])
            continue;
        for (int32_t q = p + 1; q < count; ++q)
            if (items[q] && less(items[q], items[p])) {
                T* t = items[p];
                items[p] = items[q];
                items[q] = t;
            }
    }
}

// fn(item) for every used slot below count, by index, so fn may walk other
// tables or empty the slot it is given.
template <class T, class Fn>
void SD_slots_each(T* const* items, int32_t count, Fn fn)
{
    for (int32_t i = 0; i < count; ++i)
        if (items[i])
            fn(items[i]);
}

// The first item whose flags have any of bits, else the first item; null
// for an empty table. T has a `flags` field.
template <class T>
T* SD_slots_selected(T* const* items, int32_t count, unsigned bits)
{
    for (int32_t i = 0; i < count; ++i)
        if (items[i] && (items[i]->flags & bits))
            return items[i];
    return SD_slots_at(items, count, 0);
}

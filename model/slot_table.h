#pragma once
// The growable pointer tables behind the model table, the function table
// and the tables of keys, entities and units: capacity, count (emptied slots
// included) and an array of capacity pointers. Removing an item empties its
// slot; the next addition fills the first hole below count.
#include "runtime/memory.h"

#include <algorithm>
#include <climits>
#include <cstdint>

constexpr int32_t SD_SLOT_GROWTH = 4;

// Puts item into the first empty slot below count, else into slot count,
// growing the array by SD_SLOT_GROWTH zeroed slots when it is full; a table
// of many items (the model table) asks for doubling instead, so that
// filling it costs linear time, with the same largest capacity as the
// steps of SD_SLOT_GROWTH under max_slots. A table that keeps first_hole
// (no hole lies below it) lets the search for a hole start there; it lowers
// it whenever it empties a slot. The slot taken, or -1 when the array
// cannot grow or would pass max_slots; the table then keeps every item it
// had.
template <class T>
int32_t SD_slots_put(T**& items, int32_t& capacity, int32_t& count, T* item, int32_t max_slots = INT32_MAX,
                     int32_t* first_hole = nullptr, bool doubling = false)
{
    int32_t from = first_hole ? *first_hole : 0;
    if (from < 0 || from > count)
        from = from < 0 ? 0 : count;
    for (int32_t i = from; i < count; ++i)
        if (!items[i]) {
            items[i] = item;
            if (first_hole)
                *first_hole = i + 1;
            return i;
        }
    if (count == capacity) {
        if (capacity > max_slots - SD_SLOT_GROWTH)
            return -1;
        int64_t cap = int64_t(capacity) + SD_SLOT_GROWTH;
        if (doubling) {
            const int64_t steps = (int64_t(max_slots) - capacity) / SD_SLOT_GROWTH;
            cap = std::min(std::max(cap, 2 * int64_t(capacity)), capacity + SD_SLOT_GROWTH * steps);
        }
        auto** grown = static_cast<T**>(Mem_realloc(items, sizeof(T*) * size_t(cap)));
        if (!grown)
            return -1;
        items = grown;
        for (int64_t i = capacity; i < cap; ++i)
            items[i] = nullptr;
        capacity = static_cast<int32_t>(cap);
    }
    items[count] = item;
    if (first_hole)
        *first_hole = count + 1;
    return count++;
}

// SD_slots_put for tables that need only success (1) or failure (0).
template <class T>
int SD_slots_insert(T**& items, int32_t& capacity, int32_t& count, T* item, int32_t max_slots = INT32_MAX)
{
    return SD_slots_put(items, capacity, count, item, max_slots) >= 0 ? 1 : 0;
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

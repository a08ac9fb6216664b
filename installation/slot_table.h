#pragma once
// Walks over a fixed array of record pointers where an empty slot is null:
// the controller table of a subworld, the subworld slots of a world and the
// world slots of a universe.
#include <cstdint>

// The first occupied slot after (step 1) or before (step -1) position,
// wrapping around the array; null when no other slot is occupied.
template <typename T>
T* FIG_slots_neighbour(T* const* slots, int count, int position, int step)
{
    for (int k = 1; k < count; ++k) {
        const int i = ((position + step * k) % count + count) % count;
        if (slots[i])
            return slots[i];
    }
    return nullptr;
}

// The first occupied slot after the cursor, which moves there (to count at
// the end, where the result is null).
template <typename T>
T* FIG_slots_next(T* const* slots, int count, int32_t* cursor)
{
    for (int i = *cursor + 1; i < count; ++i)
        if (slots[i]) {
            *cursor = i;
            return slots[i];
        }
    *cursor = count;
    return nullptr;
}

// The first empty slot at or after from, or -1.
template <typename T>
int FIG_slots_free(T* const* slots, int count, int from)
{
    for (int i = from < 0 ? 0 : from; i < count; ++i)
        if (!slots[i])
            return i;
    return -1;
}

#pragma once
// The renderer's growable list header: count, capacity and one array of
// items, either records stored inline (lights, images, vertices, triangles)
// or pointers to records the list owns (surfaces, textures, patterns).
//
// Headers and arrays are plain zero-filled memory (calloc/realloc), so the
// items must be plain records. Growing may move the array: a pointer to an
// inline item is valid only until the next item is added. Each family of
// lists fixes its own growth step; the one helper below does the growing.
#include <cstdlib>
#include <cstring>
#include <limits>

template <typename T>
struct ShadeList {
    int count;
    int capacity;
    T* items;
};

// A zero-filled header with no array; null when memory runs out.
template <typename T>
ShadeList<T>* Shade_list_alloc()
{
    return static_cast<ShadeList<T>*>(std::calloc(1, sizeof(ShadeList<T>)));
}

// Makes room for `more` slots past the capacity, zero-filled. 0 (list
// unchanged) when memory runs out or the size cannot be expressed.
template <typename T>
int Shade_list_grow(ShadeList<T>* list, long more)
{
    if (!list || more < 0)
        return 0;
    const long capacity = static_cast<long>(list->capacity) + more;
    if (capacity > std::numeric_limits<int>::max() ||
        static_cast<unsigned long>(capacity) > std::numeric_limits<size_t>::max() / sizeof(T))
        return 0;
    if (more == 0)
        return 1;
    T* grown = static_cast<T*>(std::realloc(list->items, static_cast<size_t>(capacity) * sizeof(T)));
    if (!grown)
        return 0;
    std::memset(static_cast<void*>(grown + list->capacity), 0, static_cast<size_t>(more) * sizeof(T));
    list->items = grown;
    list->capacity = static_cast<int>(capacity);
    return 1;
}

// The next slot at the end, zero-filled and counted; a full array grows by
// `step` slots first. Null, list unchanged, when it cannot grow.
template <typename T>
T* Shade_list_append(ShadeList<T>* list, int step)
{
    if (!list || (list->count >= list->capacity && !Shade_list_grow(list, step)))
        return nullptr;
    T* slot = &list->items[list->count++];
    std::memset(static_cast<void*>(slot), 0, sizeof(T));
    return slot;
}

// Frees the array and the header (items themselves are the caller's).
template <typename T>
void Shade_list_release(ShadeList<T>* list)
{
    if (!list)
        return;
    std::free(list->items);
    std::free(list);
}

/*
 * Stores each heap as a growable array of entries numbered from 1. Entries up to count are live,
 * while slots past it may still hold sub-heaps left by a clear. SD_heap_set alone grows the count
 * and the storage, and resize, set_diff, insert and the reader all go through it. The writer emits
 * the same nesting that the recursive reader consumes.
 */
#include "devices/heap.h"

#include "report/report.h"
#include "runtime/memory.h"
#include "runtime/text_reader.h"

#include <cstring>

namespace {

// Grows the entry array to hold cap entries; new slots zeroed.
bool reserve(SD_Heap* h, int32_t cap)
{
    // Never shrinks. The zeroed new slots have null subtrees, which SD_heap_set and SD_heap_free
    // rely on.
    if (cap <= h->capacity)
        return true;
    auto* grown = static_cast<SD_HeapEntry*>(Mem_realloc(h->entries, sizeof(SD_HeapEntry) * size_t(cap)));
    if (!grown)
        return false;
    std::memset(grown + h->capacity, 0, sizeof(SD_HeapEntry) * size_t(cap - h->capacity));
    h->entries = grown;
    h->capacity = cap;
    return true;
}

// Each '{' starts entry n, numbered in file order from 1. A further '{' before the closing '}'
// holds that entry's sub-heap, which is read one level deeper. On any failure the partial heap,
// sub-heaps included, is freed.
SD_Heap* read_level(int depth)
{
    if (depth > SD_HEAP_MAX_DEPTH) {
        Report_out("Line %d: heap nested deeper than %d !!!\n", Text_line_number(), SD_HEAP_MAX_DEPTH);
        return nullptr;
    }
    SD_Heap* h = SD_heap_new();
    if (!h)
        return nullptr;
    for (int n = 1; Text_char_peek() == '{'; ++n) {
        Text_char_get();
        const float key = Text_float_get();
        const float value = Text_float_get();
        SD_HeapEntry* e = SD_heap_set(h, key, n);
        if (!e) {
            SD_heap_free(h);
            return nullptr;
        }
        e->value = value;
        if (Text_char_peek() == '{') {
            SD_Heap* sub = read_level(depth + 1);
            if (!sub) {
                SD_heap_free(h);
                return nullptr;
            }
            h->entries[n - 1].subtree = sub;
        }
        if (Text_char_peek() != '}') {
            Report_out("Line %d: missing closing bracket '}' !!!\n", Text_line_number());
            SD_heap_free(h);
            return nullptr;
        }
        Text_char_get();
    }
    return h;
}

// An entry with a sub-heap leaves its group open until the sub-heap is written, matching what
// read_level expects.
int write_level(const SD_Heap* h, FILE* f)
{
    for (int32_t i = 0; i < h->count; ++i) {
        const SD_HeapEntry& e = h->entries[i];
        if (!e.subtree) {
            std::fprintf(f, "{%g %g}\n", e.key, e.value);
            continue;
        }
        std::fprintf(f, "{%g %g\n", e.key, e.value);
        write_level(e.subtree, f);
        std::fprintf(f, "}\n");
    }
    return 1;
}

} // namespace

SD_Heap* SD_heap_new() { return static_cast<SD_Heap*>(Mem_calloc(1, sizeof(SD_Heap))); }

void SD_heap_free(SD_Heap* heap)
{
    if (!heap)
        return;
    // Walks every slot up to capacity, because a clear lowers the count but leaves sub-heaps in
    // place.
    for (int32_t i = 0; i < heap->capacity; ++i)
        SD_heap_free(heap->entries[i].subtree);
    Mem_free(heap->entries);
    Mem_free(heap);
}

void SD_heap_clear(SD_Heap* heap)
{
    if (!heap)
        return;
    for (int32_t i = 0; i < heap->count; ++i)
        SD_heap_clear(heap->entries[i].subtree);
    heap->count = 0;
}

SD_HeapEntry* SD_heap_set(SD_Heap* heap, float key, int n)
{
    if (!heap || n < 1)
        return nullptr;
    // Example: on an empty heap, n = 3 gives capacity 3, and a later n = 4 reserves 9. An existing
    // entry is returned with its key untouched.
    if (n > heap->count) {
        const int32_t cap = heap->capacity == 0 ? n : n + 5;
        if (n > heap->capacity && !reserve(heap, cap))
            return nullptr;
        // Every entry filled here, not only entry n, takes the given key.
        for (int32_t i = heap->count; i < n; ++i) {
            SD_HeapEntry& e = heap->entries[i];
            // A cleared heap keeps its sub-heaps for reuse: they are released
            // here only when an entry is made anew.
            SD_heap_free(e.subtree);
            e = SD_HeapEntry{-1, key, nullptr};
        }
        heap->count = n;
    }
    return &heap->entries[n - 1];
}

SD_HeapEntry* SD_heap_insert(SD_Heap* heap, float key, int n) { return SD_heap_set(heap, key, n); }

int SD_heap_resize(SD_Heap* heap, int n)
{
    if (!heap)
        return 0;
    if (n == 0) {
        SD_heap_clear(heap);
        return 1;
    }
    // A smaller n leaves the count unchanged, since SD_heap_set only grows.
    return SD_heap_set(heap, 0, n) ? 1 : 0;
}

float SD_heap_set_diff(SD_Heap* heap, float key, int n)
{
    if (!heap)
        return 0;
    if (n > heap->highest)
        heap->highest = n;
    SD_HeapEntry* e = SD_heap_set(heap, key, n);
    // The entry's key is never overwritten, so this is the change against the stored key. With
    // entry 2 holding key 5, key 7 gives 2; a newly made entry gives 0.
    return e ? key - e->key : 0;
}

float SD_heap_value(const SD_Heap* heap, int n)
{
    if (!heap || n < 1 || n > heap->count)
        return -1;
    return heap->entries[n - 1].value;
}

int SD_heap_store(SD_Heap* heap, int n, float value)
{
    if (!heap || n < 1 || n > heap->count)
        return 0;
    heap->entries[n - 1].value = value;
    return 1;
}

SD_Heap* SD_heap_copy(const SD_Heap* heap)
{
    if (!heap)
        return nullptr;
    SD_Heap* c = SD_heap_new();
    if (!c || !reserve(c, heap->count)) {
        SD_heap_free(c);
        return nullptr;
    }
    c->highest = heap->highest;
    for (int32_t i = 0; i < heap->count; ++i) {
        // The subtree is nulled and the count advanced before copying, so a failed copy frees only
        // what the copy owns and never the source's sub-heaps.
        c->entries[i] = heap->entries[i];
        c->entries[i].subtree = nullptr;
        c->count = i + 1;
        if (heap->entries[i].subtree && !(c->entries[i].subtree = SD_heap_copy(heap->entries[i].subtree))) {
            SD_heap_free(c);
            return nullptr;
        }
    }
    return c;
}

void SD_heap_reset_highest(SD_Heap* heap)
{
    if (heap)
        heap->highest = 0;
}

void SD_heap_count_to_highest(SD_Heap* heap)
{
    if (heap && heap->highest <= heap->capacity)
        heap->count = heap->highest;
}

int SD_heap_write(const SD_Heap* heap, FILE* file)
{
    if (heap && file)
        write_level(heap, file);
    return 1;
}

SD_Heap* SD_heap_read() { return read_level(0); }

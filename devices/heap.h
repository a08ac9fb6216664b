#pragma once
// The key/value heap of a node: numbered entries (from 1), each a key, a
// value and an optional sub-heap it owns. The node owns its heap; a new,
// copied or interpolated node starts with an empty one. Entity files hold
// it as nested "{key value ...}" groups.
#include <cstdint>
#include <cstdio>

struct SD_Heap;

struct SD_HeapEntry {
    float value;
    float key;
    SD_Heap* subtree; // owned or null
};

struct SD_Heap {
    int32_t capacity;
    int32_t count;
    SD_HeapEntry* entries; // owned
    int32_t highest;       // largest index given to SD_heap_set_diff
};

// Sub-heaps nested deeper than this are refused by the reader.
constexpr int SD_HEAP_MAX_DEPTH = 64;

SD_Heap* SD_heap_new();
void SD_heap_free(SD_Heap* heap);
// Count 0 in the heap and every sub-heap; the storage stays for reuse.
void SD_heap_clear(SD_Heap* heap);
// Entry n (1 or more), growing the heap when it has fewer: new entries get
// value -1, the key and no sub-heap. Null for n below 1 or out of memory.
SD_HeapEntry* SD_heap_set(SD_Heap* heap, float key, int n);
SD_HeapEntry* SD_heap_insert(SD_Heap* heap, float key, int n);
// n = 0 empties the heap, else as SD_heap_set. 1 or 0.
int SD_heap_resize(SD_Heap* heap, int n);
// Records n as highest index when larger, sets entry n and returns key
// minus the entry's key (0 when the entry cannot be made).
float SD_heap_set_diff(SD_Heap* heap, float key, int n);
// Value of entry n, -1 beyond the count.
float SD_heap_value(const SD_Heap* heap, int n);
int SD_heap_store(SD_Heap* heap, int n, float value);
SD_Heap* SD_heap_copy(const SD_Heap* heap);
void SD_heap_reset_highest(SD_Heap* heap);
void SD_heap_count_to_highest(SD_Heap* heap);

// "{%g %g}" per entry, sub-heaps nested; a null heap writes nothing.
int SD_heap_write(const SD_Heap* heap, FILE* file);
// Reads entries from the tokenizer while the next character is "{". Null
// (after a message) for a missing "}", nesting deeper than
// SD_HEAP_MAX_DEPTH or a failed allocation.
SD_Heap* SD_heap_read();

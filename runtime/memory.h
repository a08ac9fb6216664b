#pragma once
// The core's memory wrappers, the arena allocator (kept switched off: heap
// mode 1), the graph blocks and the fatal exit every allocation failure ends
// in.
//
// Graph blocks: the records a scene graph is made of (objects, their
// extensions and slot arrays, rings of points, triangle arrays) are made and
// freed by the hundred thousand at every rebuild.
// Mem_graph_* place them one after the other in chunks of their own, so a
// graph lies in memory in the order it was built and a rebuild reuses the
// chunks the last graph left empty instead of going through the heap block
// by block. A chunk is reused only once every block taken from it is freed:
// a block that outlives its graph (a long-lived object) keeps its chunk and
// is never overwritten. Graph blocks are freed and resized with Mem_free,
// Mem_free_heap and Mem_realloc (never std::free or std::realloc), and may
// be freed in any order. Requests above a chunk's eighth go to the heap.
// Like the object runtime, graph blocks serve one thread.
// Under AddressSanitizer graph blocks are off by default (the heap serves
// every request, so its checks see each block); when a test turns them on,
// free blocks are poisoned.
#include <cstddef>

void* Mem_malloc(size_t size);
void* Mem_calloc(size_t n, size_t size);
void* Mem_realloc(void* p, size_t size);
void Mem_free(void* p);
// Makes the n-th allocation from now through Mem_malloc, Mem_calloc or
// Mem_realloc fail (return NULL), so that tests reach the failure paths;
// 0 disarms it.
void Mem_fail_next(int n);
// A Mem_malloc copy of s with its terminating zero; NULL when out of memory.
char* Mem_strdup(const char* s);

// A zeroed graph block of n * size bytes (NULL when out of memory).
void* Mem_graph_calloc(size_t n, size_t size);
// A graph block of size bytes, not cleared.
void* Mem_graph_malloc(size_t size);
// Mem_realloc whose new blocks are graph blocks (p may be NULL).
void* Mem_graph_realloc(void* p, size_t size);
// 1 = Mem_graph_* take graph blocks; 0 = they go to the heap (blocks taken
// before stay valid and are freed as ever).
void Mem_graph_enable(int on);
int Mem_graph_enabled();
// Gives the chunks without a live block back to the system; the rest are
// kept. Returns the chunks still held.
int Mem_graph_trim();

// 1 = every request goes to the heap (the system's setting); 0 = arena.
void Mem_heap_mode_set(int on);
int Mem_heap_mode_get();

void* Mem_arena_alloc(size_t size);
void* Mem_arena_calloc(size_t n, size_t size);
void* Mem_arena_realloc(void* p, size_t size);
void Mem_free_heap(void* p);
void Mem_arena_release();
int Mem_zero_map(int bytes);

// Writes the code's line to stderr and ends the program with that status.
[[noreturn]] void cro_fatal(int code);
// The runtime's allocation failure: "cro:try to alloc %d bytes" on stdout,
// then cro_fatal(2).
[[noreturn]] void cro_alloc_failed(long long bytes);

#pragma once
// The core's memory wrappers, the arena allocator (kept switched off: heap
// mode 1) and the fatal exit every allocation failure ends in.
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

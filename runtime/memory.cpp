#include "runtime/memory.h"

#include "report/report.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct ArenaBlock {
    int32_t capacity;
    int32_t used;
    void* data;
    ArenaBlock* next;
};

constexpr size_t kArenaExtra = 8192000;

int g_heap_mode = 1;
ArenaBlock* g_arena = nullptr;

ArenaBlock* arena_block_new(size_t request)
{
    auto* b = static_cast<ArenaBlock*>(Mem_calloc(1, sizeof(ArenaBlock)));
    if (!b)
        return nullptr;
    size_t cap = request + kArenaExtra;
    b->data = Mem_malloc(cap);
    if (!b->data) {
        Mem_free(b);
        return nullptr;
    }
    b->capacity = static_cast<int32_t>(cap);
    return b;
}

void* arena_take(size_t size)
{
    size_t request = (size + 7) & ~static_cast<size_t>(7);
    if (request > static_cast<size_t>(INT32_MAX) - kArenaExtra)
        return nullptr;
    if (!g_arena) {
        g_arena = arena_block_new(request);
        if (!g_arena)
            return nullptr;
    }
    ArenaBlock* last = nullptr;
    for (ArenaBlock* b = g_arena; b; b = b->next) {
        if (static_cast<size_t>(b->capacity) >= static_cast<size_t>(b->used) + request) {
            void* p = static_cast<char*>(b->data) + b->used;
            b->used += static_cast<int32_t>(request);
            return p;
        }
        last = b;
    }
    ArenaBlock* b = arena_block_new(request);
    if (!b)
        return nullptr;
    b->used = static_cast<int32_t>(request);
    last->next = b;
    return b->data;
}

void arena_free_chain(ArenaBlock* b)
{
    if (!b)
        return;
    arena_free_chain(b->next);
    Mem_free(b->data);
    Mem_free(b);
}

} // namespace

namespace {

int g_fail_countdown = 0;

// True for the allocation that Mem_fail_next chose.
bool fail_now()
{
    return g_fail_countdown > 0 && --g_fail_countdown == 0;
}

} // namespace

void Mem_fail_next(int n) { g_fail_countdown = n > 0 ? n : 0; }
void* Mem_malloc(size_t size) { return fail_now() ? nullptr : std::malloc(size); }
void* Mem_calloc(size_t n, size_t size) { return fail_now() ? nullptr : std::calloc(n, size); }
void* Mem_realloc(void* p, size_t size) { return fail_now() ? nullptr : std::realloc(p, size); }
void Mem_free(void* p) { std::free(p); }

char* Mem_strdup(const char* s)
{
    size_t n = std::strlen(s) + 1;
    auto* p = static_cast<char*>(Mem_malloc(n));
    if (p)
        std::memcpy(p, s, n);
    return p;
}

void Mem_heap_mode_set(int on) { g_heap_mode = on; }
int Mem_heap_mode_get() { return g_heap_mode; }

void* Mem_arena_alloc(size_t size)
{
    return g_heap_mode ? Mem_malloc(size) : arena_take(size);
}

void* Mem_arena_calloc(size_t n, size_t size)
{
    if (g_heap_mode)
        return Mem_calloc(n, size);
    if (size != 0 && n > SIZE_MAX / size)
        return nullptr;
    void* p = arena_take(n * size);
    if (p)
        std::memset(p, 0, n * size);
    return p;
}

void* Mem_arena_realloc(void* p, size_t size)
{
    // An arena block cannot grow.
    return g_heap_mode ? Mem_realloc(p, size) : nullptr;
}

void Mem_free_heap(void* p)
{
    if (g_heap_mode)
        Mem_free(p);
}

void Mem_arena_release()
{
    if (!g_arena)
        return;
    arena_free_chain(g_arena->next);
    g_arena->next = nullptr;
    g_arena->used = 0;
}

int Mem_zero_map(int) { return 1; }

void cro_fatal(int code)
{
    switch (code) {
    case 1:
        Report_text(REPORT_ERR, "RUNTIMEERROR: method tried to replace an object by a larger one !!!\n");
        break;
    case 2:
        Report_text(REPORT_ERR, "RUNTIMEERROR: unsufficient free memory !!!\n");
        break;
    default:
        Report_err("RUNTIMEERROR %d !!!\n", code);
        break;
    }
    std::fflush(stdout);
    std::exit(code);
}

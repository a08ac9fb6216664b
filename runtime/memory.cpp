/*
 * Routes the runtime's allocations to three places: the C heap, graph chunks aligned to their own
 * size, and a bump arena that heap mode 1 bypasses. Graph blocks are carved one after another from
 * the current chunk. On every free or realloc, a chunk bitmap tells whether the pointer lies in a
 * chunk, so callers give graph and heap blocks alike to Mem_free. A chunk counts its live blocks;
 * once that count reaches zero, the chunk goes on a free list and is refilled from its top. The
 * fail countdown is checked first by the heap and graph entry points.
 */
#include "runtime/memory.h"

#include "report/report.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SYLVO_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SYLVO_ASAN 1
#endif
#ifdef SYLVO_ASAN
#include <sanitizer/asan_interface.h>
// Under AddressSanitizer these mark graph memory unreadable or readable; otherwise they do nothing
// beyond evaluating their arguments.
#define GRAPH_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define GRAPH_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define GRAPH_POISON(p, n) ((void)(p), (void)(n))
#define GRAPH_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// One arena block: capacity and used count bytes of data, and blocks chain through next in the
// order they were made.
struct ArenaBlock {
    int32_t capacity;
    int32_t used;
    void* data;
    ArenaBlock* next;
};

// Every block gets this much beyond the request that made it, so one block serves many later
// requests.
constexpr size_t kArenaExtra = 8192000;

// 1 sends the arena entry points to the graph and heap routines; 0 sends them to arena_take.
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

// Rounds the request up to 8 bytes (13 becomes 16) and takes it from the first block in the chain
// with room. A block without room is passed over but keeps its space for smaller requests. When no
// block has room, a new one sized for the request is appended at the tail, already holding it.
void* arena_take(size_t size)
{
    size_t request = (size + 7) & ~static_cast<size_t>(7);
    // Rejects requests whose block, with the extra, would not fit the int32 capacity.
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
    // last is non-null here, since the chain holds at least the first block.
    last->next = b;
    return b->data;
}

// Frees from the tail back to b, each block's data and then its record.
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
    // After Mem_fail_next(3), the first two calls return false (3 to 2, 2 to 1) and the third
    // returns true (1 to 0); the countdown then stays disarmed at 0.
    return g_fail_countdown > 0 && --g_fail_countdown == 0;
}

} // namespace

// ---------------------------------------------------------------- graph blocks

namespace {

// Chunks are aligned to their size, so a block's chunk is its address with
// the low bits cleared. Each block is preceded by its size (8 bytes) and
// starts on 16 bytes, as the heap's blocks do.
constexpr size_t kChunkShift = 18;
// Chunks are 2^18 bytes (256 KiB), so the largest graph block is 32 KiB.
constexpr size_t kChunkBytes = size_t{1} << kChunkShift;
constexpr size_t kGraphLargest = kChunkBytes / 8;
constexpr size_t kBlockHeader = 8;

// The record sits at the start of its own chunk, so chunk_of's masked address points straight at
// it.
struct GraphChunk {
    size_t used;           // offset of the next block's header
    size_t live;           // blocks taken and not freed
    GraphChunk* next;      // every chunk
    GraphChunk* next_free; // chunks without a live block
    // Set while the chunk is on the free list, so it is never pushed twice.
    bool listed_free;
};
// The first header sits 8 bytes before a 16-byte boundary.
constexpr size_t kFirstHeader = (sizeof(GraphChunk) + kBlockHeader + 15) / 16 * 16 - kBlockHeader;

#ifdef SYLVO_ASAN
bool g_graph_on = false;
#else
bool g_graph_on = true;
#endif
GraphChunk* g_chunks = nullptr;     // every chunk held
GraphChunk* g_free_chunks = nullptr; // chunks to reuse, last emptied first
GraphChunk* g_current = nullptr;     // the chunk blocks are taken from

// Which addresses are chunks: one bit per chunk-sized span of the 47-bit
// user address space, the bitmap made per 2^32 bytes on first use.
constexpr size_t kSpanShift = 32;
// There are 2^15 spans of 4 GiB; each span's bitmap holds 2^14 bits, which is 256 words or 2 KiB.
constexpr size_t kSpans = size_t{1} << (47 - kSpanShift);
constexpr size_t kBitsPerSpan = size_t{1} << (kSpanShift - kChunkShift);
uint64_t* g_chunk_map[kSpans];

// Sets or clears the bit for the chunk at base. The span's bitmap is made with std::calloc on
// first use, outside the fail countdown and the graph blocks. Returns false when the address is
// beyond 47 bits or the bitmap cannot be made.
bool chunk_mark(uintptr_t base, bool on)
{
    const uintptr_t span = base >> kSpanShift;
    if (span >= kSpans)
        return false;
    uint64_t*& bits = g_chunk_map[span];
    if (!bits) {
        bits = static_cast<uint64_t*>(std::calloc(kBitsPerSpan / 64, sizeof(uint64_t)));
        if (!bits)
            return false;
    }
    const size_t i = (base >> kChunkShift) & (kBitsPerSpan - 1);
    if (on)
        bits[i / 64] |= uint64_t{1} << (i % 64);
    else
        bits[i / 64] &= ~(uint64_t{1} << (i % 64));
    return true;
}

// Returns the chunk p lies in, or NULL for heap blocks and for NULL p; this is how Mem_free and
// the realloc routines tell the two apart.
GraphChunk* chunk_of(const void* p)
{
    if (!g_chunks || !p)
        return nullptr;
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t span = a >> kSpanShift;
    if (span >= kSpans || !g_chunk_map[span])
        return nullptr;
    const size_t i = (a >> kChunkShift) & (kBitsPerSpan - 1);
    if (!(g_chunk_map[span][i / 64] & (uint64_t{1} << (i % 64))))
        return nullptr;
    return reinterpret_cast<GraphChunk*>(a & ~(kChunkBytes - 1));
}

GraphChunk* chunk_new()
{
    // Aligned to its own size, so masking any block address inside it gives the chunk's start.
    void* mem = std::aligned_alloc(kChunkBytes, kChunkBytes);
    if (!mem)
        return nullptr;
    if (!chunk_mark(reinterpret_cast<uintptr_t>(mem), true)) {
        std::free(mem);
        return nullptr;
    }
    auto* c = static_cast<GraphChunk*>(mem);
    *c = GraphChunk{kFirstHeader, 0, g_chunks, nullptr, false};
    g_chunks = c;
    GRAPH_POISON(static_cast<char*>(mem) + sizeof(GraphChunk), kChunkBytes - sizeof(GraphChunk));
    return c;
}

// Resets the chunk so it refills from its first header. The current chunk is only reset, since
// blocks keep being taken from it, and a chunk already listed is not pushed again.
void chunk_list_free(GraphChunk* c)
{
    c->used = kFirstHeader;
    if (c == g_current || c->listed_free)
        return;
    c->listed_free = true;
    c->next_free = g_free_chunks;
    g_free_chunks = c;
}

// The chunk to take the next block from, once the current one is full.
GraphChunk* chunk_next()
{
    GraphChunk* full = g_current;
    g_current = nullptr;
    if (full && full->live == 0) // every block already freed: reused at once
        chunk_list_free(full);
    // Pops the most recently emptied chunk or makes a new one; when chunk_new fails there is no
    // current chunk, and the next graph_take tries again.
    GraphChunk* c = g_free_chunks;
    if (c) {
        g_free_chunks = c->next_free;
        c->listed_free = false;
    } else {
        c = chunk_new();
    }
    g_current = c;
    return c;
}

size_t block_size(const void* p)
{
    size_t n;
    std::memcpy(&n, static_cast<const char*>(p) - kBlockHeader, sizeof n);
    return n;
}

// Rounds so the next header also lands 8 bytes before a 16-byte boundary: size 20 gives capacity
// 24 and stride 32, and size 0 gives capacity 8.
size_t block_capacity(size_t size)
{
    return (size + kBlockHeader + 15) / 16 * 16 - kBlockHeader;
}

// A graph block of size bytes, or NULL when the heap should serve it.
void* graph_take(size_t size)
{
    if (!g_graph_on || size > kGraphLargest)
        return nullptr;
    const size_t stride = block_capacity(size) + kBlockHeader;
    GraphChunk* c = g_current;
    // A block never spans two chunks, because requests above kGraphLargest went to the heap.
    if (!c || c->used + stride > kChunkBytes) {
        c = chunk_next();
        if (!c)
            return nullptr;
    }
    char* header = reinterpret_cast<char*>(c) + c->used;
    c->used += stride;
    c->live += 1;
    GRAPH_UNPOISON(header, kBlockHeader + size);
    // The header keeps the requested size, not the capacity; graph_resize and graph_release read
    // it.
    std::memcpy(header, &size, sizeof size);
    return header + kBlockHeader;
}

// Poisons the block. When it was the chunk's last live block, the chunk is listed for reuse;
// single blocks are never reused.
void graph_release(GraphChunk* c, void* p)
{
    GRAPH_POISON(static_cast<char*>(p) - kBlockHeader, kBlockHeader + block_size(p));
    if (--c->live == 0)
        chunk_list_free(c);
}

// realloc of a graph block: grown in place within its capacity, else moved
// to a new block (a graph block when new_graph, else the heap's).
void* graph_resize(GraphChunk* c, void* p, size_t size, bool new_graph)
{
    if (size == 0) { // as the heap's realloc: freed, no block
        graph_release(c, p);
        return nullptr;
    }
    const size_t old = block_size(p);
    // Stays in place while within the capacity: a 20-byte block (capacity 24) can become 24 bytes,
    // but at 25 it moves.
    if (size <= block_capacity(old)) {
        GRAPH_POISON(p, old);
        GRAPH_UNPOISON(static_cast<char*>(p) - kBlockHeader, kBlockHeader + size);
        std::memcpy(static_cast<char*>(p) - kBlockHeader, &size, sizeof size);
        return p;
    }
    void* q = new_graph ? graph_take(size) : nullptr;
    if (!q)
        q = std::malloc(size);
    if (!q)
        return nullptr;
    // Here size exceeds the capacity, which is at least old, so the old bytes are all there is to
    // copy.
    std::memcpy(q, p, old);
    graph_release(c, p);
    return q;
}

// Gives the chunks back at exit: the held ones stay with what lives in them.
struct GraphChunksAtExit {
    // Runs at static destruction; chunks that still have live blocks stay held.
    ~GraphChunksAtExit() { Mem_graph_trim(); }
} g_graph_at_exit;

} // namespace

void* Mem_graph_malloc(size_t size)
{
    if (fail_now())
        return nullptr;
    void* p = graph_take(size);
    return p ? p : std::malloc(size);
}

void* Mem_graph_calloc(size_t n, size_t size)
{
    if (fail_now())
        return nullptr;
    // Rejects an n * size that overflows before it is used as a length.
    if (size != 0 && n > SIZE_MAX / size)
        return nullptr;
    void* p = graph_take(n * size);
    if (!p)
        return std::calloc(n, size);
    std::memset(p, 0, n * size);
    return p;
}

void* Mem_graph_realloc(void* p, size_t size)
{
    if (fail_now())
        return nullptr;
    if (!p) {
        void* q = graph_take(size);
        return q ? q : std::malloc(size);
    }
    if (GraphChunk* c = chunk_of(p))
        return graph_resize(c, p, size, true);
    // Heap blocks stay on the heap.
    return std::realloc(p, size);
}

void Mem_graph_enable(int on) { g_graph_on = on != 0; }
int Mem_graph_enabled() { return g_graph_on ? 1 : 0; }

int Mem_graph_trim()
{
    // Every listed chunk has no live block and is freed below, so the free list is dropped whole,
    // and so is an empty current chunk.
    g_free_chunks = nullptr;
    if (g_current && g_current->live == 0)
        g_current = nullptr;
    int held = 0;
    GraphChunk** link = &g_chunks;
    while (GraphChunk* c = *link) {
        if (c->live == 0) {
            *link = c->next;
            // The bit is cleared before the free, so chunk_of no longer claims the address.
            chunk_mark(reinterpret_cast<uintptr_t>(c), false);
            GRAPH_UNPOISON(c, kChunkBytes);
            std::free(c);
            continue;
        }
        // Held chunks left the free list along with it.
        c->listed_free = false;
        ++held;
        link = &c->next;
    }
    return held;
}

// ---------------------------------------------------------------- the heap

void Mem_fail_next(int n) { g_fail_countdown = n > 0 ? n : 0; }
void* Mem_malloc(size_t size) { return fail_now() ? nullptr : std::malloc(size); }
void* Mem_calloc(size_t n, size_t size) { return fail_now() ? nullptr : std::calloc(n, size); }

void* Mem_realloc(void* p, size_t size)
{
    if (fail_now())
        return nullptr;
    // A graph block resized here moves to the heap once it outgrows its capacity.
    if (GraphChunk* c = chunk_of(p))
        return graph_resize(c, p, size, false);
    return std::realloc(p, size);
}

void Mem_free(void* p)
{
    // A graph block only lowers its chunk's live count. Everything else goes to std::free,
    // including NULL.
    if (GraphChunk* c = chunk_of(p))
        graph_release(c, p);
    else
        std::free(p);
}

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
    return g_heap_mode ? Mem_graph_malloc(size) : arena_take(size);
}

void* Mem_arena_calloc(size_t n, size_t size)
{
    if (g_heap_mode)
        return Mem_graph_calloc(n, size);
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

// In arena mode nothing is freed block by block; Mem_arena_release gives arena memory back.
void Mem_free_heap(void* p)
{
    if (g_heap_mode)
        Mem_free(p);
}

// Keeps the first block, frees every later one and empties the first, so every pointer the arena
// handed out is invalid afterwards.
void Mem_arena_release()
{
    if (!g_arena)
        return;
    arena_free_chain(g_arena->next);
    g_arena->next = nullptr;
    g_arena->used = 0;
}

int Mem_zero_map(int) { return 1; }

// Codes 1 and 2 have their own messages. stdout is flushed before the code becomes the exit
// status.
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

#include "runtime/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEMORY_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MEMORY_TEST_ASAN 1
#endif
#ifdef MEMORY_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

TEST(Memory, HeapModeIsOnAtStart)
{
    EXPECT_EQ(Mem_heap_mode_get(), 1);
}

TEST(Memory, ArenaRoundsToEightAndReleasesAsWhole)
{
    Mem_heap_mode_set(0);
    auto* a = static_cast<char*>(Mem_arena_alloc(3));
    auto* b = static_cast<char*>(Mem_arena_calloc(2, 5));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b - a, 8);
    EXPECT_EQ(std::memcmp(b, "\0\0\0\0\0\0\0\0\0\0", 10), 0);
    EXPECT_EQ(Mem_arena_realloc(a, 64), nullptr);
    Mem_free_heap(a); // no-op in arena mode
    Mem_arena_release();
    // After release the first block is empty again: the next request starts at its beginning.
    EXPECT_EQ(static_cast<char*>(Mem_arena_alloc(8)), a);
    Mem_arena_release();
    Mem_heap_mode_set(1);
}

TEST(Memory, ArenaAppendsBlockWhenFull)
{
    Mem_heap_mode_set(0);
    void* big = Mem_arena_alloc(8192000 + 64);
    void* next = Mem_arena_alloc(16);
    EXPECT_NE(big, nullptr);
    EXPECT_NE(next, nullptr);
    Mem_arena_release();
    Mem_heap_mode_set(1);
}

// Graph blocks on for the test (they are off under AddressSanitizer), every
// chunk given back after it.
class GraphBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        was_on_ = Mem_graph_enabled();
        Mem_graph_enable(1);
        ASSERT_EQ(Mem_graph_trim(), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(Mem_graph_trim(), 0) << "a graph block was not freed";
        Mem_graph_enable(was_on_);
    }

private:
    int was_on_ = 0;
};

bool all_zero(const void* p, size_t n)
{
    const auto* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (c[i])
            return false;
    return true;
}

TEST_F(GraphBlocks, BlocksFollowEachOtherAndARebuildTakesTheSamePlaces)
{
    // A graph of varied blocks, filled, freed in another order than made,
    // and made again: the second graph fills the chunks of the first (no
    // new memory), zeroed.
    const size_t sizes[] = {96, 8, 40, 216, 144, 432, 1, 20000, 80, 24};
    std::vector<void*> first;
    for (int round = 0; round < 200; ++round)
        for (size_t n : sizes) {
            void* p = Mem_graph_calloc(1, n);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            EXPECT_TRUE(all_zero(p, n));
            std::memset(p, 0xab, n);
            if (!first.empty() && round == 0) {
                EXPECT_GT(p, first.back()); // one after the other
            }
            first.push_back(p);
        }
    const int chunks = Mem_graph_trim(); // every chunk holds a live block
    EXPECT_GT(chunks, 1);
    for (size_t i = 0; i < first.size(); i += 2)
        Mem_free(first[i]);
    for (size_t i = first.size() - 1; i < first.size(); i -= 2)
        Mem_free_heap(first[i]);
    std::vector<void*> second;
    for (int round = 0; round < 200; ++round)
        for (size_t n : sizes) {
            void* p = Mem_graph_calloc(1, n);
            EXPECT_TRUE(all_zero(p, n));
            second.push_back(p);
        }
    EXPECT_EQ(Mem_graph_trim(), chunks);
    for (void* p : second)
        Mem_free(p);
}

TEST_F(GraphBlocks, ALiveBlockKeepsItsChunkFromTheNextGraph)
{
    // A long-lived record made among the graph's (a kept object's
    // extension): the next graphs never write over it.
    std::vector<void*> graph;
    for (int i = 0; i < 4000; ++i)
        graph.push_back(Mem_graph_calloc(1, 200));
    auto* kept = static_cast<unsigned char*>(graph[1000]);
    std::memset(kept, 0x5a, 200);
    graph.erase(graph.begin() + 1000);
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        for (void* p : graph)
            Mem_free(p);
        graph.clear();
        for (int i = 0; i < 4000; ++i) {
            auto* p = static_cast<unsigned char*>(Mem_graph_calloc(1, 200));
            EXPECT_TRUE(p + 200 <= kept || p >= kept + 200);
            std::memset(p, 0xff, 200);
            graph.push_back(p);
        }
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(kept[i], 0x5a);
    }
    for (void* p : graph)
        Mem_free(p);
    EXPECT_EQ(Mem_graph_trim(), 1); // the kept block's chunk
    Mem_free(kept);
}

TEST_F(GraphBlocks, ResizeKeepsTheContentsWhereverTheBlockGoes)
{
    auto* p = static_cast<char*>(Mem_graph_realloc(nullptr, 20));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "0123456789abcdefghi", 20);
    p = static_cast<char*>(Mem_graph_realloc(p, 24)); // within the block
    EXPECT_STREQ(p, "0123456789abcdefghi");
    p = static_cast<char*>(Mem_graph_realloc(p, 4000)); // a new graph block
    EXPECT_STREQ(p, "0123456789abcdefghi");
    p = static_cast<char*>(Mem_realloc(p, 8000)); // to the heap
    EXPECT_STREQ(p, "0123456789abcdefghi");
    EXPECT_EQ(Mem_graph_trim(), 0);
    p = static_cast<char*>(Mem_graph_realloc(p, 9000)); // a heap block grows on the heap
    EXPECT_STREQ(p, "0123456789abcdefghi");
    Mem_free(p);

    void* q = Mem_graph_malloc(64);
    EXPECT_EQ(Mem_realloc(q, 0), nullptr); // freed, as the heap's realloc does
}

TEST_F(GraphBlocks, HeapServesWhatGraphBlocksDoNot)
{
    // Large requests, overflowing counts, failures made on purpose and
    // requests while graph blocks are off: no chunk is taken for them.
    void* large = Mem_graph_calloc(1, 1 << 20);
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(all_zero(large, 1 << 20));
    EXPECT_EQ(Mem_graph_trim(), 0);
    Mem_free(large);
    EXPECT_EQ(Mem_graph_calloc(SIZE_MAX / 2, 4), nullptr);
    Mem_fail_next(1);
    EXPECT_EQ(Mem_graph_calloc(1, 16), nullptr);
    Mem_fail_next(2);
    void* first = Mem_graph_malloc(16);
    EXPECT_EQ(Mem_graph_realloc(first, 32), nullptr);
    Mem_free(first);
    Mem_graph_enable(0);
    void* heap = Mem_graph_calloc(3, 8);
    EXPECT_TRUE(all_zero(heap, 24));
    EXPECT_EQ(Mem_graph_trim(), 0);
    Mem_free(heap);
    Mem_free(nullptr);
}

#ifdef MEMORY_TEST_ASAN
TEST_F(GraphBlocks, AFreedBlockIsPoisonedUntilTakenAgain)
{
    auto* p = static_cast<char*>(Mem_graph_calloc(1, 48));
    EXPECT_EQ(__asan_region_is_poisoned(p, 48), nullptr);
    Mem_free(p);
    EXPECT_NE(__asan_address_is_poisoned(p), 0);
    EXPECT_NE(__asan_address_is_poisoned(p + 47), 0);
    auto* again = static_cast<char*>(Mem_graph_calloc(1, 48));
    EXPECT_EQ(again, p);
    EXPECT_EQ(__asan_region_is_poisoned(again, 48), nullptr);
    Mem_free(again);
}
#endif

TEST(MemoryDeathTest, FatalCodesPrintTheirLineAndExit)
{
    EXPECT_EXIT(cro_fatal(2), ::testing::ExitedWithCode(2), "RUNTIMEERROR: unsufficient free memory !!!");
    EXPECT_EXIT(cro_fatal(1), ::testing::ExitedWithCode(1), "replace an object by a larger one !!!");
    EXPECT_EXIT(cro_fatal(7), ::testing::ExitedWithCode(7), "RUNTIMEERROR 7 !!!");
}

} // namespace

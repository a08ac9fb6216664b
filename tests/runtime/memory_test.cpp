#include "runtime/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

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

TEST(MemoryDeathTest, FatalCodesPrintTheirLineAndExit)
{
    EXPECT_EXIT(cro_fatal(2), ::testing::ExitedWithCode(2), "RUNTIMEERROR: unsufficient free memory !!!");
    EXPECT_EXIT(cro_fatal(1), ::testing::ExitedWithCode(1), "replace an object by a larger one !!!");
    EXPECT_EXIT(cro_fatal(7), ::testing::ExitedWithCode(7), "RUNTIMEERROR 7 !!!");
}

} // namespace

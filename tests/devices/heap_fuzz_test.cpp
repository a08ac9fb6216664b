// Replays the kept fuzz corpus of the heap reader.
#include "fuzz/heap_harness.h"

#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

namespace {

TEST(HeapFuzzCorpus, EveryKeptInputRunsClean)
{
    EXPECT_GT(sylvo_test::replay_corpus_quietly("heap", heap_fuzz_one), 0);
}

} // namespace

// Replays the kept fuzz corpus of the material, light and colour readers.
#include "fuzz/color_blocks_harness.h"

#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorBlocksFuzzCorpus, EveryKeptInputRunsClean)
{
    EXPECT_GT(sylvo_test::replay_corpus_quietly("color_blocks", color_blocks_fuzz_one), 0);
}

} // namespace

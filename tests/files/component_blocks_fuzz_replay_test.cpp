#include <gtest/gtest.h>

#include "fuzz/component_blocks_harness.h"
#include "tests/support/fuzz_corpus.h"

// Every kept fuzz input still reads or fails cleanly; the readers' messages
// are expected, only crashes and leaks count.
TEST(ComponentBlocksFuzz, KeptCorpusReplays)
{
    EXPECT_GT(sylvo_test::replay_corpus_quietly("component_blocks", component_blocks_fuzz_one), 0);
}

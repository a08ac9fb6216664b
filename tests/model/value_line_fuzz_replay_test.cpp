#include <gtest/gtest.h>

#include "fuzz/value_line_harness.h"
#include "tests/support/fuzz_corpus.h"

// Every kept fuzz input still runs through the value-line readers cleanly.
TEST(ValueLineFuzz, KeptCorpusReplays)
{
    EXPECT_GT(sylvo_test::replay_corpus_quietly("value_line", value_line_fuzz_one), 0);
}

// Replays the kept fuzz corpus (and kept crashers) of the tokenizer.
#include "fuzz/text_reader_harness.h"

#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

namespace {

TEST(TextReaderFuzzCorpus, EveryKeptInputRunsClean)
{
    EXPECT_GT(sylvo_test::replay_corpus("text_reader", text_reader_fuzz_one), 0);
}

} // namespace

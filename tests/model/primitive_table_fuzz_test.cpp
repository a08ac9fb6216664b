// Replays the kept fuzz corpus of the primitive table's file reader.
#include "fuzz/primitive_table_harness.h"

#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

namespace {

TEST(PrimitiveTableFuzzCorpus, EveryKeptInputRunsClean)
{
    EXPECT_GT(sylvo_test::replay_corpus_quietly("primitive_table", primitive_table_fuzz_one), 0);
}

} // namespace

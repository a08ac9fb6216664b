#include <gtest/gtest.h>

#include "fuzz/script_compile_harness.h"
#include "fuzz/value_block_harness.h"
#include "tests/support/corpus_replay.h"

// Every kept fuzz input still compiles or fails cleanly.
TEST(ScriptFuzz, KeptCompileCorpusReplays)
{
    EXPECT_GT(sylvo_test::replay_corpus("fuzz/corpus/script_compile", script_compile_fuzz_one), 0);
}

TEST(ScriptFuzz, KeptValueBlockCorpusReplays)
{
    EXPECT_GT(sylvo_test::replay_corpus("fuzz/corpus/value_block", value_block_fuzz_one), 0);
}

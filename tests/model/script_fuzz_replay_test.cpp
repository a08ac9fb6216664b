#include <gtest/gtest.h>

#include "fuzz/script_compile_harness.h"
#include "fuzz/script_run_harness.h"
#include "fuzz/value_block_harness.h"
#include "tests/support/fuzz_corpus.h"

// Every kept fuzz input still compiles or fails cleanly; the harnesses'
// messages are expected, only crashes and leaks count.
TEST(ScriptFuzz, KeptCompileCorpusReplays)
{
    EXPECT_GT(sylvo_test::replay_corpus_quietly("script_compile", script_compile_fuzz_one), 0);
}

TEST(ScriptFuzz, KeptValueBlockCorpusReplays)
{
    EXPECT_GT(sylvo_test::replay_corpus_quietly("value_block", value_block_fuzz_one), 0);
}

TEST(ScriptFuzz, KeptRunCorpusReplays)
{
    EXPECT_GT(sylvo_test::replay_corpus_quietly("script_run", script_run_fuzz_one), 0);
}

#include <cstddef>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "fuzz/script_compile_harness.h"
#include "fuzz/value_block_harness.h"
#include "tests/support/fuzz_corpus.h"

namespace {

// The harnesses' messages are expected; only crashes and leaks count.
int replay_quietly(const std::string& name, int (*harness)(const uint8_t*, size_t))
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int replayed = sylvo_test::replay_corpus(name, harness);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return replayed;
}

} // namespace

// Every kept fuzz input still compiles or fails cleanly.
TEST(ScriptFuzz, KeptCompileCorpusReplays)
{
    EXPECT_GT(replay_quietly("script_compile", script_compile_fuzz_one), 0);
}

TEST(ScriptFuzz, KeptValueBlockCorpusReplays)
{
    EXPECT_GT(replay_quietly("value_block", value_block_fuzz_one), 0);
}

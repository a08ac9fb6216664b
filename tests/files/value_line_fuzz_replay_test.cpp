#include <gtest/gtest.h>

#include "fuzz/value_line_harness.h"
#include "tests/support/fuzz_corpus.h"

// Every kept fuzz input still runs through the value-line readers cleanly.
TEST(ValueLineFuzz, KeptCorpusReplays)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int replayed = sylvo_test::replay_corpus("value_line", value_line_fuzz_one);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_GT(replayed, 0);
}

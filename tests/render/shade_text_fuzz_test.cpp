// Replays the fuzzer's kept scene texts through the same harness.
#include "fuzz/shade_text_harness.h"
#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

namespace {

TEST(ShadeTextCorpus, KeptFuzzInputsReadOrFailCleanly)
{
    int replayed = sylvo_test::replay_corpus_quietly("shade_text", [](const uint8_t* data, size_t size) {
        EXPECT_TRUE(shade_text_fuzz::run_one(data, size));
    });
    EXPECT_GT(replayed, 0);
}

} // namespace

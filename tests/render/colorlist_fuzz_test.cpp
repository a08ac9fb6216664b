// Replays the fuzzer's kept colour lists through the same harness.
#include "fuzz/colorlist_harness.h"
#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorListCorpus, KeptFuzzInputsReadOrFailCleanly)
{
    int replayed = sylvo_test::replay_corpus_quietly("colorlist", [](const uint8_t* data, size_t size) {
        EXPECT_TRUE(colorlist_fuzz::run_one(data, size));
    });
    EXPECT_GT(replayed, 0);
}

} // namespace

// Replays the fuzzer's kept texture lists through the same harness.
#include "fuzz/texture_list_harness.h"
#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

namespace {

TEST(TextureListCorpus, KeptFuzzInputsParseOrFailCleanly)
{
    int replayed = sylvo_test::replay_corpus_quietly("texture_list", [](const uint8_t* data, size_t size) {
        EXPECT_TRUE(texture_list_fuzz::run_one(data, size));
    });
    EXPECT_GT(replayed, 0);
}

} // namespace

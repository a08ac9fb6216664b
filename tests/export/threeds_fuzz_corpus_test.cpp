// Replays the kept fuzz corpus of the 3D Studio writer.
#include "fuzz/threeds_harness.h"

#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

namespace {

TEST(ThreeDSFuzzCorpus, EveryKeptInputWritesAFileThatWalksWhole)
{
    int replayed = sylvo_test::replay_corpus("threeds", [](const uint8_t* data, size_t size) {
        threeds_fuzz::fuzz_one(data, size);
    });
    EXPECT_GT(replayed, 0);
    ThreeDS_warning_clear();
}

} // namespace

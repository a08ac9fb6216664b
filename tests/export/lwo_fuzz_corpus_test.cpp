// Replays the kept fuzz corpora of the surface preset reader and of the
// LightWave writer's calls.
#include "fuzz/lwo_ops_harness.h"
#include "fuzz/lwo_preset_harness.h"

#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

namespace {

TEST(LwoFuzzCorpus, EveryKeptPresetReadsWholeOrNotAtAll)
{
    int replayed = sylvo_test::replay_corpus("lwo_preset", [](const uint8_t* data, size_t size) {
        lwo_preset_fuzz::fuzz_one(data, size);
    });
    EXPECT_GT(replayed, 0);
}

TEST(LwoFuzzCorpus, EveryKeptProgramOfCallsWritesAFileThatWalksWhole)
{
    int replayed = sylvo_test::replay_corpus("lwo_ops", [](const uint8_t* data, size_t size) {
        lwo_ops_fuzz::fuzz_one(data, size);
    });
    EXPECT_GT(replayed, 0);
}

} // namespace

// Replays the kept fuzz corpus of the driver configuration reader.
#include "fuzz/device_config_harness.h"

#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceConfigFuzzCorpus, EveryKeptInputRunsClean)
{
    EXPECT_GT(sylvo_test::replay_corpus_quietly("device_config", device_config_fuzz_one), 0);
}

} // namespace

// Replays the kept fuzz corpus of the OBJ and MTL readers.
#include "fuzz/obj_harness.h"

#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

namespace {

TEST(ObjFuzzCorpus, EveryKeptInputRunsClean)
{
    int replayed = sylvo_test::replay_corpus("obj", [](const uint8_t* data, size_t size) {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        obj_fuzz::fuzz_one(data, size);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    });
    EXPECT_GT(replayed, 0);
}

} // namespace

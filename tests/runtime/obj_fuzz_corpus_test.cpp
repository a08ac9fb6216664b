// Replays the kept fuzz corpus of the OBJ and MTL readers.
#include "fuzz/obj_harness.h"

#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

namespace {

TEST(ObjFuzzCorpus, EveryKeptInputRunsClean)
{
    int replayed = sylvo_test::replay_corpus_quietly("obj", [](const uint8_t* data, size_t size) {
        obj_fuzz::fuzz_one(data, size);
    });
    EXPECT_GT(replayed, 0);
}

} // namespace

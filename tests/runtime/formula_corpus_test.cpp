// Replays the fuzzer's kept inputs through the same harness.
#include "fuzz/formula_harness.h"
#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

namespace {

TEST(FormulaCorpus, KeptFuzzInputsParseSafely)
{
    int replayed = sylvo_test::replay_corpus_quietly("formula", [](const uint8_t* data, size_t size) {
        EXPECT_TRUE(formula_fuzz::run_one(data, size));
    });
    EXPECT_GT(replayed, 0);
}

} // namespace

#include <gtest/gtest.h>

#include "fuzz/model_export_harness.h"
#include "tests/support/fuzz_corpus.h"

// Every kept input still reads, rebuilds and exports in process without a
// fault, and what it exports holds only finite numbers.
TEST(ModelExportFuzz, KeptCorpusReplays)
{
    EXPECT_GT(sylvo_test::replay_corpus_quietly("model_export", model_export_fuzz_one), 0);
}

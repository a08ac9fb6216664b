#include <gtest/gtest.h>

#include "fuzz/help_database_harness.h"
#include "fuzz/model_text_harness.h"
#include "tests/support/fuzz_corpus.h"

// Every kept fuzz input still reads cleanly, and what reads writes back and
// reads again to the same text.
TEST(ModelTextFuzz, KeptCorpusReplays)
{
    EXPECT_GT(sylvo_test::replay_corpus_quietly("model_text", model_text_fuzz_one), 0);
}

TEST(HelpDatabaseFuzz, KeptCorpusReplays)
{
    EXPECT_GT(sylvo_test::replay_corpus_quietly("help_database", help_database_fuzz_one), 0);
}

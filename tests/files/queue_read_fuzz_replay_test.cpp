// The kept corpus of the queue_read fuzz target, replayed under the
// sanitizers.
#include "fuzz/queue_read_harness.h"
#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

TEST(QueueReadFuzz, CorpusReplaysClean)
{
    EXPECT_GT(sylvo_test::replay_corpus_quietly("queue_read", queue_read_fuzz_one), 8);
}

// Replays the kept fuzz corpus of the rule-text compiler.
#include "fuzz/rule_text_harness.h"

#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

namespace {

TEST(RuleTextFuzzCorpus, EveryKeptInputRunsClean)
{
    EXPECT_GT(sylvo_test::replay_corpus_quietly("rule_text", rule_text_fuzz_one), 0);
}

} // namespace

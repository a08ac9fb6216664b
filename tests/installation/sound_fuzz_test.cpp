// The kept fuzz corpora of the sound outputs' configuration readers,
// replayed through their fuzz bodies.
#include "fuzz/sound_config_harness.h"
#include "tests/installation/sound_fixture.h"
#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

namespace {

using SoundFuzz = sound_test::SoundTest;

TEST_F(SoundFuzz, ConfigurationCorporaReplay)
{
    EXPECT_GT(sylvo_test::replay_corpus_quietly("midi_out_config", midi_out_config_fuzz_one), 0);
    EXPECT_GT(sylvo_test::replay_corpus_quietly("link_config", link_config_fuzz_one), 0);
}

} // namespace

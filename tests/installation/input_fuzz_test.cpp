// The kept fuzz corpora of the installation's input readers, replayed.
#include "fuzz/midi_in_harness.h"
#include "fuzz/tracker_harness.h"
#include "tests/installation/input_fixture.h"
#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

namespace {

using InputFuzz = input_test::InputTest;

// Each replay must report more than zero inputs run, so a corpus that is empty or not found fails
// the test instead of passing with nothing checked.
TEST_F(InputFuzz, TrackerCorporaReplay)
{
    EXPECT_GT(sylvo_test::replay_corpus_quietly("tracker_config", tracker_config_fuzz_one), 0);
    EXPECT_GT(sylvo_test::replay_corpus_quietly("tracker_calibration", tracker_calibration_fuzz_one), 0);
    EXPECT_GT(sylvo_test::replay_corpus_quietly("tracker_lines", tracker_lines_fuzz_one), 0);
}

TEST_F(InputFuzz, MidiCorporaReplay)
{
    EXPECT_GT(sylvo_test::replay_corpus_quietly("midi_in_config", midi_in_config_fuzz_one), 0);
    // The configuration corpus leaves program-wide MIDI-in state behind, so the byte corpus is
    // reset to the same start the fixture gives.
    SD_midi_in_reset();
    EXPECT_GT(sylvo_test::replay_corpus_quietly("midi_bytes", midi_bytes_fuzz_one), 0);
}

} // namespace

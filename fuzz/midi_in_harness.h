#pragma once
// Fuzz bodies of the MIDI input's readers, shared by the libFuzzer targets
// and the corpus replay tests: the configuration ".sylvo_midi_in_config"
// (read as a scratch file in the middle of another read) and the bytes of
// a MIDI port. Every map entry must name an index 0 .. 13 or none, every
// value taken in must lie in [0, 1].
#include "fuzz/fuzz_scratch.h"
#include "installation/midi_bytes.h"
#include "installation/midi_in.h"
#include "runtime/text_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace midi_in_fuzz {

using fuzz_scratch::check;

inline bool index_ok(int i)
{
    return i >= -1 && i < SD_MIDI_IN_COUNT;
}

inline void check_exchange()
{
    const SD_MidiInExchange* ex = SD_midi_in_exchange();
    for (int c = 0; c < SD_MIDI_CHANNELS; ++c) {
        check(index_ok(ex->pitch_map[c]));
        for (int n = 0; n < SD_MIDI_CONTROLS; ++n)
            check(index_ok(ex->control_map[c][n]) && index_ok(ex->program_map[c][n]));
        for (int n = 0; n < SD_MIDI_NOTES; ++n)
            check(index_ok(ex->note_map[c][n]));
    }
    for (int i = 0; i < SD_MIDI_IN_COUNT; ++i) {
        check(ex->button[i] == 0 || ex->button[i] == 1);
        check(ex->values[i] >= 0.0f && ex->values[i] <= 1.0f);
        check(ex->events[i] == 0 || ex->events[i] == 1);
    }
}

inline void message_in(const SD_MidiMessage* m, void*)
{
    check(m->status >= 0x80 && m->status != 0xF0 && m->status != 0xF7 && m->status < 0xF8);
    check(m->data[0] < 0x80 && m->data[1] < 0x80);
    SD_midi_in_message(m);
}

} // namespace midi_in_fuzz

inline int midi_in_config_fuzz_one(const uint8_t* data, size_t size)
{
    SD_MidiInExchange* ex = SD_midi_in_exchange();
    std::memset(ex->pitch_map, -1, sizeof ex->pitch_map);
    std::memset(ex->program_map, -1, sizeof ex->program_map);
    std::memset(ex->note_map, -1, sizeof ex->note_map);
    std::memset(ex->control_map, -1, sizeof ex->control_map);
    fuzz_scratch::read_inside_another("midi-in-config", data, size, midi_read_config_file);
    midi_in_fuzz::check_exchange();
    SD_midi_in_reset();
    return 0;
}

// The bytes in two reads, cut where the first byte says, into the default
// maps (every message of channel c drives index c mod 14), with index 9 a
// button.
inline int midi_bytes_fuzz_one(const uint8_t* data, size_t size)
{
    SD_midi_in_reset();
    SD_MidiInExchange* ex = SD_midi_in_exchange();
    for (int c = 0; c < SD_MIDI_CHANNELS; ++c) {
        ex->pitch_map[c] = c % SD_MIDI_IN_COUNT;
        for (int n = 0; n < SD_MIDI_CONTROLS; ++n)
            ex->control_map[c][n] = ex->program_map[c][n] = c % SD_MIDI_IN_COUNT;
        for (int n = 0; n < SD_MIDI_NOTES; ++n)
            ex->note_map[c][n] = c % SD_MIDI_IN_COUNT;
    }
    ex->button[SD_MIDI_BUTTON_LEFT] = 1;
    SD_MidiParser parser;
    const size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    SD_midi_parse(&parser, data, static_cast<long>(cut), midi_in_fuzz::message_in, nullptr);
    SD_midi_parse(&parser, data + cut, static_cast<long>(size - cut), midi_in_fuzz::message_in, nullptr);
    midi_in_fuzz::check(parser.have >= 0 && parser.have < 2);
    midi_in_fuzz::check_exchange();
    return 0;
}

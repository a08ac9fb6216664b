#pragma once
// Fuzz bodies of the sound outputs' configuration readers, shared by the
// libFuzzer targets and the corpus replay tests: ".sylvo_midi_out_config"
// of the MIDI output and the sound link's configuration, each read as a
// scratch file in the middle of another read. Whatever the file says, the
// MIDI values stay within 0..127 and the link's fields within 0..253, so
// that the start byte 254 and the no-value byte 255 never appear in one.
#include "fuzz/fuzz_scratch.h"
#include "installation/midi_out.h"
#include "installation/sound_link.h"

#include <cmath>
#include <cstdint>
#include <cstddef>

namespace sound_config_fuzz {

using fuzz_scratch::check;

inline void check_midi_tables()
{
    for (int row = 0; row < SD_MIDI_OUT_ROWS; ++row)
        for (int i = 0; i < SD_midi_out_row_count(row); ++i) {
            const SD_MidiOutEntry* e = SD_midi_out_row_entry(row, i);
            check(e != nullptr);
            for (double x : {-1.0, 0.0, 0.5, 1.0, 2.0, static_cast<double>(NAN)}) {
                const int v = SD_midi_out_scale(e, x);
                check(v >= 0 && v <= 127);
            }
        }
}

inline bool field(int byte)
{
    return byte >= 0 && byte <= 253;
}

inline void check_link_settings()
{
    const SD_LinkSettings& s = *SD_link_settings();
    check(s.host_count >= 0 && s.host_count <= SD_LINK_MAX_HOSTS);
    check(s.int_min >= 0 && s.int_max <= 253 && s.int_max >= s.int_min + 2);
    check(s.float_min >= 0 && s.float_max <= 253 && s.float_max >= s.float_min);
    for (int v : {-300, -1, 0, 1, 2, 100, 252, 253, 254, 1000}) {
        check(field(SD_link_encode_pid(v)));
        check(field(SD_link_encode_int(v)));
        check(field(SD_link_encode_small(v)));
        check(field(SD_link_encode_float(static_cast<float>(v) / 100.0f)));
    }
    check(field(SD_link_encode_float(NAN)));
}

} // namespace sound_config_fuzz

inline int midi_out_config_fuzz_one(const uint8_t* data, size_t size)
{
    SD_midi_out_reset();
    fuzz_scratch::read_inside_another("midi-out-config", data, size, SD_midi_configure_file);
    sound_config_fuzz::check_midi_tables();
    SD_midi_out_reset();
    return 0;
}

inline int link_config_fuzz_one(const uint8_t* data, size_t size)
{
    SD_link_settings_reset();
    fuzz_scratch::read_inside_another("link-config", data, size, SD_net_configure);
    sound_config_fuzz::check_link_settings();
    SD_link_settings_reset();
    return 0;
}

/*
 * libFuzzer entry reading input as the MIDI input configuration, then checking every map entry and
 * value.
 */
#include "fuzz/midi_in_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return midi_in_config_fuzz_one(data, size);
}

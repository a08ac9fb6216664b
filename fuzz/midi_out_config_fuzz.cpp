/*
 * libFuzzer entry that hands each input to midi_out_config_fuzz_one and returns its result.
 */
#include "fuzz/sound_config_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return midi_out_config_fuzz_one(data, size);
}

/*
 * libFuzzer entry parsing input as a surface preset and walking the LightWave file built from it.
 */
#include "fuzz/lwo_preset_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return lwo_preset_fuzz::fuzz_one(data, size);
}

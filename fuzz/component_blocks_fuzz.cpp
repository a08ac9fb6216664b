/*
 * libFuzzer entry point that hands each input unchanged to the component block reader body.
 */
#include "fuzz/component_blocks_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return component_blocks_fuzz_one(data, size);
}

/*
 * libFuzzer entry that hands each input to gesture_list_fuzz_one and returns its result.
 */
#include "fuzz/gesture_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return gesture_list_fuzz_one(data, size);
}

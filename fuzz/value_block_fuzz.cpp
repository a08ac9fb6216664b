/*
 * libFuzzer entry that reads each input as a parameter value block.
 */
#include "fuzz/value_block_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return value_block_fuzz_one(data, size);
}

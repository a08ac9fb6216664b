/*
 * libFuzzer entry that lays out and reads a universe tree built from each input.
 */
#include "fuzz/world_files_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return world_files_fuzz_one(data, size);
}

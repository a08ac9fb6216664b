/*
 * libFuzzer entry point that hands each input unchanged to the controller file reader body.
 */
#include "fuzz/controller_file_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return controller_file_fuzz_one(data, size);
}

/*
 * libFuzzer entry that feeds each input to the parameter value-line readers.
 */
#include "fuzz/value_line_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return value_line_fuzz_one(data, size);
}

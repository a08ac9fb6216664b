/*
 * libFuzzer entry point that hands each input unchanged to the drop text decoder body.
 */
#include "fuzz/drop_text_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return drop_text_fuzz_one(data, size);
}

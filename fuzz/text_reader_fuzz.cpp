/*
 * libFuzzer entry passing each input to the shared text reader body.
 */
#include "fuzz/text_reader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return text_reader_fuzz_one(data, size);
}

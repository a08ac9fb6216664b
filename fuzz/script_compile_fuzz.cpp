/*
 * libFuzzer entry passing each input to the shared Script compile body.
 */
#include "fuzz/script_compile_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return script_compile_fuzz_one(data, size);
}

/*
 * libFuzzer entry passing each input to the shared Script compile-and-run body.
 */
#include "fuzz/script_run_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return script_run_fuzz_one(data, size);
}

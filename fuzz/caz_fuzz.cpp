/*
 * libFuzzer entry point that hands each input unchanged to the CAZ, CAZN and ZBF reader body.
 */
#include "fuzz/caz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return caz_fuzz_one(data, size);
}

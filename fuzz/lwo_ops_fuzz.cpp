/*
 * libFuzzer entry running input as LightWave writer calls; the written file must walk whole.
 */
#include "fuzz/lwo_ops_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return lwo_ops_fuzz::fuzz_one(data, size);
}

/*
 * libFuzzer entry passing each input to the shared puppet channel-line body.
 */
#include "fuzz/puppet_lines_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return puppet_lines_fuzz_one(data, size);
}

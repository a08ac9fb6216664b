/*
 * libFuzzer entry that reads each input as a tracker configuration file.
 */
#include "fuzz/tracker_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tracker_config_fuzz_one(data, size);
}

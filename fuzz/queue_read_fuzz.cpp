/*
 * libFuzzer entry passing each input to the shared animation-queue read body.
 */
#include "fuzz/queue_read_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return queue_read_fuzz_one(data, size);
}

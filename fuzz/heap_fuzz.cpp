/*
 * libFuzzer entry: input read as a heap, then written, reread, copied, cleared and freed.
 */
#include "fuzz/heap_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return heap_fuzz_one(data, size);
}

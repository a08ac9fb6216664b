/*
 * libFuzzer entry using input as SV_PRIMITIV_DEF; built-in primitive kinds must stay first and
 * unchanged.
 */
#include "fuzz/primitive_table_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return primitive_table_fuzz_one(data, size);
}

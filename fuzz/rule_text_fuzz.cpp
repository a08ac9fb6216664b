/*
 * libFuzzer entry passing each input to the shared node rule-text body.
 */
#include "fuzz/rule_text_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return rule_text_fuzz_one(data, size);
}

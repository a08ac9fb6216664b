/*
 * libFuzzer entry: model text read, then written and reread twice; the output must stop changing.
 */
#include "fuzz/model_text_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return model_text_fuzz_one(data, size);
}

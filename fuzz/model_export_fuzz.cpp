/*
 * libFuzzer entry: model text read, rebuilt, exported as OBJ; every vertex number must be finite.
 */
#include "fuzz/model_export_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return model_export_fuzz_one(data, size);
}

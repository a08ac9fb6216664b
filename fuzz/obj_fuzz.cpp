/*
 * libFuzzer entry: OBJ plus optional MTL read into a mesh, then checked, copied, normalised,
 * sliced.
 */
#include "fuzz/obj_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return obj_fuzz::fuzz_one(data, size);
}

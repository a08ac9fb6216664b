// libFuzzer entry over the scene-language reader; the body is fuzz/shade_text_harness.h.
#include "fuzz/shade_fuzz_entry.h"
#include "fuzz/shade_text_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!shade_text_fuzz::run_one(data, size))
        __builtin_trap();
    return 0;
}

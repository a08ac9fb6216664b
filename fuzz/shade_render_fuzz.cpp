// libFuzzer entry over the renderer fed by scene texts; the body is fuzz/shade_render_harness.h.
#include "fuzz/shade_fuzz_entry.h"
#include "fuzz/shade_render_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!shade_render_fuzz::run_one(data, size))
        __builtin_trap();
    return 0;
}

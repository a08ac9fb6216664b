// libFuzzer entry over the editors' number texts; the body is
// fuzz/number_text_harness.h.
#include "fuzz/number_text_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!number_text_fuzz::run_one(data, size))
        __builtin_trap();
    return 0;
}

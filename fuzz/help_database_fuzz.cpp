/*
 * libFuzzer entry: input written to a scratch file, read as the help database, then cleared.
 */
#include "fuzz/help_database_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return help_database_fuzz_one(data, size);
}

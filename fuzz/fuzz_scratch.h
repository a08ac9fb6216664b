#pragma once
// Helpers of fuzz bodies: a failed check stops the run where it happened,
// and readers that take a file name get the input as a scratch file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace fuzz_scratch {

inline void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// A file name of this process under TMPDIR, one per tag.
inline std::string path(const char* tag)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/sylvo-" + tag + "-fuzz-" + std::to_string(getpid()) + ".txt";
}

inline bool write(const std::string& file, const void* data, size_t size)
{
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return false;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

} // namespace fuzz_scratch

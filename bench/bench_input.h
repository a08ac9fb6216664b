#pragma once
// What the benchmarks that make their own input share: a fixed sequence of
// numbers, the same on every run so that figures of two runs compare, and a
// scratch file named after the benchmark and the process, so that
// benchmarks run side by side never write one file.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace bench_input {

// Numbers 0..32767 from one linear congruential step each.
struct Sequence {
    unsigned state = 1;
    int next()
    {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 32767);
    }
    // The next number as a fraction of 0..1.
    float unit() { return next() / 32767.0f; }
};

// "sylvo-bench-<tag>-<pid><ext>" in the temporary directory.
inline std::string scratch_path(const char* tag, const char* ext)
{
    return (std::filesystem::temp_directory_path() /
            ("sylvo-bench-" + std::string(tag) + "-" + std::to_string(getpid()) + ext))
        .string();
}

// Creates `path` for writing; a benchmark without its input ends here.
inline FILE* scratch_create(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    return f;
}

} // namespace bench_input

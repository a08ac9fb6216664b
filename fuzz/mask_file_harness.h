#pragma once
// Fuzz body of the mask file reader, shared by the libFuzzer target and the
// corpus replay test: a mask always has 28 elements, and one written reads
// back the same.
#include "fuzz/fuzz_scratch.h"
#include "installation/posture_match.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline int mask_file_fuzz_one(const uint8_t* data, size_t size)
{
    using fuzz_scratch::check;
    const std::string in = fuzz_scratch::path("mask");
    const std::string out = fuzz_scratch::path("mask-out");
    if (!fuzz_scratch::write(in, data, size))
        return 0;
    const std::vector<int32_t> mask = FIG_mask_read(in.c_str());
    check(mask.size() == FIG_POSTURE && mask[0] == 0);
    if (FIG_mask_write(out.c_str(), mask.data()))
        check(FIG_mask_read(out.c_str()) == mask);
    std::remove(out.c_str());
    std::remove(in.c_str());
    return 0;
}

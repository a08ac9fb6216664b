#pragma once
// Fuzz body of the physical puppet's channel lines, shared by the libFuzzer
// target and the corpus replay test: the bytes in two pieces, cut where the
// first byte says. Whatever arrives, every channel reads a finite number or
// -1 (no value), and the readings and dropped lines are counted, never lost.
#include "fuzz/fuzz_scratch.h"
#include "installation/puppet_channels.h"
#include "installation/subworld_hooks.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

inline int puppet_lines_fuzz_one(const uint8_t* data, size_t size)
{
    SD_puppet_channels_reset();
    SD_PuppetLines lines;
    const size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    SD_puppet_lines_feed(&lines, bytes, static_cast<long>(cut));
    SD_puppet_lines_feed(&lines, bytes + cut, static_cast<long>(size - cut));
    fuzz_scratch::check(lines.readings >= 0 && lines.dropped >= 0);
    fuzz_scratch::check(lines.partial.size() <= SD_PUPPET_LINE_MAX);
    for (int c = 0; c < SD_PUPPET_CHANNELS; ++c)
        fuzz_scratch::check(std::isfinite(SD_puppet_channel_raw(c)));
    SD_puppet_channels_reset();
    return 0;
}

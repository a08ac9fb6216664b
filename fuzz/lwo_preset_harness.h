#pragma once
// Fuzz body of the surface preset reader, shared by the libFuzzer target and
// the corpus replay test. The input is a preset file. Whatever it holds, the
// reader answers with a whole preset or none; a preset it keeps is copied
// into a LightWave file that must walk whole, tagged by the preset's name.
#include "export/lwo_preset.h"
#include "export/lwo_records.h"
#include "export/lwo_surface.h"
#include "export/lwo_writer.h"
#include "fuzz/fuzz_scratch.h"
#include "tests/export/iff_walk.h"
#include "tests/export/obj_check.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace lwo_preset_fuzz {

using fuzz_scratch::check;

// A kept chunk: its id, an even size that is what follows the header.
inline bool whole_chunk(const std::string& c, const char* id)
{
    if (c.size() < 8 || c.compare(0, 4, id) != 0)
        return false;
    const uint32_t size = static_cast<uint32_t>(static_cast<uint8_t>(c[4])) << 24 |
                          static_cast<uint32_t>(static_cast<uint8_t>(c[5])) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(c[6])) << 8 | static_cast<uint8_t>(c[7]);
    return size % 2 == 0 && size == c.size() - 8;
}

inline int fuzz_one(const uint8_t* data, size_t size)
{
    LwoPreset preset;
    const int ok = LwoPreset_parse(data, size, &preset);
    check(ok == (preset.surfaceName.empty() ? 0 : 1));
    if (!ok) {
        check(preset.surfaceChunk.empty() && preset.clips.empty() && preset.envelopes.empty());
    } else {
        check(whole_chunk(preset.surfaceChunk, "SURF"));
        for (const auto& clip : preset.clips)
            check(whole_chunk(clip.second, "CLIP"));
    }
    const std::string in = fuzz_scratch::path("lwo-preset-in"), out = fuzz_scratch::path("lwo-preset-out");
    if (!fuzz_scratch::write(in, data, size))
        return 0;
    LwoWriter* w = Lwo_open(out.c_str());
    check(w != nullptr);
    const float c[3] = {0.5f, 0.5f, 0.5f};
    Lwo_tags_begin(w);
    const int16_t tag = Lwo_surface_add(w, "mine", c, c, c, c, 1, 0, "t.png", 0, in.c_str(), 1);
    Lwo_tags_end(w);
    Lwo_surface_write(w, 1, 1);
    check(Lwo_close(w) == 1);
    const iff_walk::File f = iff_walk::walk_lwo(export_test::slurp(out));
    std::remove(in.c_str());
    std::remove(out.c_str());
    if (!f.ok)
        std::fprintf(stderr, "lwo preset fuzz: %s\n", f.error.c_str());
    check(f.ok);
    check(tag == 0 && f.tags.size() == 1 && f.tags[0] == (ok ? preset.surfaceName : std::string("mine")));
    return 0;
}

} // namespace lwo_preset_fuzz

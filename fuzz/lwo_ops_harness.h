#pragma once
// Fuzz body of the LightWave writer, shared by the libFuzzer target and the
// corpus replay test. The input is a program of writer calls: the first
// byte chooses LWO2 or LC4D, then each byte picks an operation (in any
// order, with any counts, indices, names and numbers) and the bytes after it
// give its arguments. Whatever the calls, the file must walk whole: the FORM
// its size, every chunk and sub-chunk even and inside its parent.
#include "export/chunk_output.h"
#include "export/lwo_surface.h"
#include "export/lwo_writer.h"
#include "fuzz/fuzz_scratch.h"
#include "tests/export/iff_walk.h"
#include "tests/export/obj_check.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace lwo_ops_fuzz {

using fuzz_scratch::Input;

// List sizes: small mostly, some around the 4-byte index boundary, one
// past what a chunk length can say.
inline uint32_t list_count(Input& in)
{
    const uint8_t pick = in.byte();
    return pick < 200 ? pick : pick < 255 ? 0xFF00u - 27u + pick : 0xFF000000u;
}

inline uint32_t index(Input& in)
{
    const uint8_t pick = in.byte();
    return pick < 250 ? pick : pick < 255 ? 0xFF00u + (pick - 250u) : in.u32();
}

inline int fuzz_one(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_scratch::path("lwo-ops");
    Input in{data, size};
    const bool lc4d = in.byte() & 1;
    LwoWriter* w = lc4d ? Lwo_open_lc4d(path.c_str()) : Lwo_open(path.c_str());
    fuzz_scratch::check(w != nullptr);
    uint64_t reserved = 0; // bounds the work of one input
    while (!in.done()) {
        switch (in.byte() % 20) {
        case 0: Lwo_tags_begin(w); break;
        case 1: Lwo_tag_add(w, in.text().c_str()); break;
        case 2: Lwo_tags_end(w); break;
        case 3: {
            const float pivot[3] = {in.f32(), in.f32(), in.f32()};
            const int number = in.byte();
            const std::string name = in.text();
            Lwo_layer_write(w, number, pivot, name.c_str(), in.byte() % 3 - 1);
            break;
        }
        case 4: {
            const uint32_t n = list_count(in);
            if (reserved + (n < 0xFF000000u ? n : 0) > 400000)
                break;
            reserved += n < 0xFF000000u ? n : 0;
            Lwo_points_begin(w, n);
            break;
        }
        case 5: {
            const float p[3] = {in.f32(), in.f32(), in.f32()};
            Lwo_point_add(w, p);
            break;
        }
        case 6: Lwo_points_end(w); break;
        case 7: {
            const std::string name = in.text();
            const uint32_t n = list_count(in);
            if (n >= 0xFF000000u || reserved + n > 400000)
                break;
            reserved += n;
            Lwo_vmap_begin(w, name.c_str(), n);
            break;
        }
        case 8: {
            const float uv[2] = {in.f32(), in.f32()};
            Lwo_vmap_add(w, uv);
            break;
        }
        case 9: Lwo_vmap_end(w); break;
        case 10: {
            const float lo[3] = {in.f32(), in.f32(), in.f32()}, hi[3] = {in.f32(), in.f32(), in.f32()};
            Lwo_bbox_write(w, lo, hi);
            break;
        }
        case 11: Lwo_polygons_begin(w); break;
        case 12: {
            uint32_t points[8];
            const int n = in.byte() % 9;
            for (int i = 0; i < n; ++i)
                points[i] = index(in);
            const bool named = in.byte() & 1;
            const std::string surface = named ? in.text() : std::string();
            Lwo_polygon_add(w, n, points, named ? surface.c_str() : nullptr);
            break;
        }
        case 13: Lwo_polygons_end(w); break;
        case 14: {
            const uint32_t point = index(in);
            const float uv[2] = {in.f32(), in.f32()};
            Lwo_vmad_uv_set(w, point, uv);
            break;
        }
        case 15: {
            const uint32_t polygon = index(in);
            Lwo_vmad_corner_add(w, polygon, index(in));
            break;
        }
        case 16: Lwo_vmad_write(w, in.text().c_str()); break;
        case 17: Lwo_ptag_write(w); break;
        case 18: {
            const std::string name = in.text(), texture = in.text();
            float c[12];
            for (float& x : c)
                x = in.f32();
            const float alpha = in.f32(), shininess = in.f32();
            const uint8_t flags = in.byte();
            Lwo_surface_add(w, name.c_str(), c, c + 3, c + 6, c + 9, alpha, shininess, texture.c_str(),
                            static_cast<int16_t>(flags & 1), "", flags & 2);
            break;
        }
        case 19: {
            const uint8_t how = in.byte();
            if (how & 4) {
                const uint32_t clip = index(in);
                const uint32_t target = how & 8 ? index(in) : 0;
                Lwo_clip_write(w, clip, in.text().c_str(), target);
            } else {
                Lwo_surface_write(w, how & 1, how & 2);
            }
            break;
        }
        }
    }
    lc4d ? Lwo_close_lc4d(w) : Lwo_close(w);
    fuzz_scratch::check(!Lwo_lc4d_mode);
    const iff_walk::File f = iff_walk::walk_lwo(export_test::slurp(path), false);
    std::remove(path.c_str());
    if (!f.ok)
        std::fprintf(stderr, "lwo ops fuzz: %s\n", f.error.c_str());
    fuzz_scratch::check(f.ok);
    return 0;
}

} // namespace lwo_ops_fuzz

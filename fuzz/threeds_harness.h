#pragma once
// Fuzz body of the 3D Studio writer, shared by the libFuzzer target and the
// corpus replay test. The input is a program of writer calls: each byte
// picks an operation (in any order, with any counts, indices, names and
// numbers), the bytes after it give its arguments. Whatever the calls, the
// file written must walk whole: every chunk length its header plus what it
// holds, the root's the file size.
#include "export/chunk_output.h"
#include "export/threeds_writer.h"
#include "fuzz/fuzz_scratch.h"
#include "tests/export/chunk_walk.h"
#include "tests/export/obj_check.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace threeds_fuzz {

using fuzz_scratch::Input;

// Small counts mostly; now and then one past the object limits.
inline uint32_t count(Input& in)
{
    const uint8_t pick = in.byte();
    return pick < 200 ? pick : pick < 250 ? 65530u + (pick - 200u) : in.u32();
}

inline int fuzz_one(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_scratch::path("threeds");
    Input in{data, size};
    ThreeDS_warning_clear();
    ThreeDSWriter* w = ThreeDS_open(path.c_str());
    fuzz_scratch::check(w != nullptr);
    uint32_t faces_sent = 0; // bounds the work of one input
    while (!in.done()) {
        switch (in.byte() % 10) {
        case 0:
            ThreeDS_editor_begin(w, in.u32());
            break;
        case 1:
            ThreeDS_editor_end(w);
            break;
        case 2: {
            const std::string name = in.text();
            float c[9];
            for (float& x : c)
                x = in.f32();
            const float shininess = in.f32(), alpha = in.f32();
            ThreeDS_material_write(w, name.c_str(), c, c + 3, c + 6, shininess, alpha, in.byte() & 1);
            break;
        }
        case 3:
            ThreeDS_texture_write(w, in.text().c_str(), in.byte());
            break;
        case 4:
            ThreeDS_material_end(w);
            break;
        case 5: {
            const std::string name = in.text();
            const uint32_t vertices = count(in), faces = count(in);
            ThreeDS_object_begin(w, name.c_str(), vertices, faces, in.text().c_str());
            break;
        }
        case 6: {
            const float p[3] = {in.f32(), in.f32(), in.f32()}, t[2] = {in.f32(), in.f32()};
            ThreeDS_vertex_add(w, p, t);
            break;
        }
        case 7: {
            const uint32_t a = count(in), b = count(in), c = count(in);
            ThreeDS_face_add(w, a, b, c);
            ++faces_sent;
            break;
        }
        case 8:
            ThreeDS_object_end(w);
            break;
        case 9: {
            // A run of vertices and strip faces, enough to fill parts.
            const uint32_t n = (in.byte() << 8 | in.byte()) * 4u;
            if (faces_sent + n > 300000)
                break;
            const float p[3] = {1, 2, 3}, t[2] = {0, 1};
            for (uint32_t k = 0; k < n + 2; ++k)
                ThreeDS_vertex_add(w, p, t);
            for (uint32_t k = 0; k < n; ++k)
                ThreeDS_face_add(w, k, k + 1, k + 2);
            faces_sent += n;
            break;
        }
        }
    }
    ThreeDS_close(w);
    const std::string bytes = export_test::slurp(path);
    std::remove(path.c_str());
    const chunk_walk::Walk walk = chunk_walk::walk_3ds(bytes, false);
    if (!walk.ok)
        std::fprintf(stderr, "threeds fuzz: %s\n", walk.error.c_str());
    fuzz_scratch::check(walk.ok);
    return 0;
}

} // namespace threeds_fuzz

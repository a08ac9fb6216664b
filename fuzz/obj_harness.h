#pragma once
// Fuzz body of the OBJ and MTL readers, shared by the libFuzzer target and
// the corpus replay test. The input is an OBJ file, optionally followed by a
// line "#mtl" and the text of its MTL file. A mesh that reads is checked,
// copied, normalised and sliced.
#include "runtime/mesh.h"
#include "runtime/mesh_import.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace obj_fuzz {

inline void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// One scratch directory per process, holding m.obj and m.mtl; removed at exit.
struct Scratch {
    std::string dir;
    Scratch()
    {
        char templ[] = "/tmp/sylvo-obj-fuzz-XXXXXX";
        if (const char* made = mkdtemp(templ))
            dir = made;
    }
    ~Scratch()
    {
        if (dir.empty())
            return;
        std::remove((dir + "/m.obj").c_str());
        std::remove((dir + "/m.mtl").c_str());
        std::remove(dir.c_str());
    }
};

inline const std::string& scratch()
{
    static const Scratch s;
    return s.dir;
}

inline bool write(const std::string& path, std::string_view text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// What every mesh that reads must hold.
inline void check_mesh(const Mesh* m)
{
    check(m->vertices && m->faces && m->faces->count > 0);
    const int32_t count = m->vertices->count;
    const int32_t materials = m->materials ? m->materials->count : 0;
    check(!m->materials || (m->modulated_materials && m->modulated_materials->count == materials));
    for (int32_t i = 0; i < m->faces->count; ++i) {
        const MeshFace& f = m->faces->items[i];
        for (int k = 0; k < 3; ++k) {
            check(f.vertex[k] >= 1 && f.vertex[k] < count);
            check(f.normal[k] == f.vertex[k] && f.texcoord[k] == f.vertex[k]);
            check(m->vertices->items[f.vertex[k]].used == 1);
        }
        check(f.material >= 0 && f.material <= materials);
    }
}

inline int fuzz_one(const uint8_t* data, size_t size)
{
    const std::string& dir = scratch();
    if (dir.empty())
        return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view obj = input, mtl;
    const size_t split = input.find("#mtl\n");
    if (split != std::string_view::npos) {
        obj = input.substr(0, split);
        mtl = input.substr(split + 5);
    }
    const std::string obj_path = dir + "/m.obj", mtl_path = dir + "/m.mtl";
    std::remove(mtl_path.c_str());
    if (!write(obj_path, obj) || (split != std::string_view::npos && !write(mtl_path, mtl)))
        return 0;
    Mesh* m = Mesh_new();
    check(m != nullptr);
    const int normalize = size > 0 && (data[size - 1] & 1);
    if (Mesh_read(m, obj_path.c_str(), 1, normalize)) {
        check_mesh(m);
        Mesh* c = Mesh_copy(m);
        check(c != nullptr);
        Mesh_normalize(c);
        float lo[3], hi[3];
        check(Mesh_bounds(c, lo, hi) == 1);
        SliceChainList_free(Mesh_slice(c));
        Mesh_free(c);
    }
    Mesh_free(m);
    return 0;
}

} // namespace obj_fuzz

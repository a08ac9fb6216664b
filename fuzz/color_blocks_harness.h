#pragma once
// Fuzz body shared by the libFuzzer target and the corpus replay test: the
// material and light blocks, and the colour files (the display table's
// reader and the colour-name table's reader).
// Input layout: byte 0 selects the reader, the rest is the text.
#include "fuzz/fuzz_scratch.h"
#include "model/light.h"
#include "model/material.h"
#include "model/name_table.h"
#include "runtime/display_material.h"
#include "runtime/text_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace color_blocks_fuzz {

using fuzz_scratch::check;

inline const std::string& scratch_file()
{
    static const std::string path = fuzz_scratch::path("color");
    return path;
}

inline bool write_scratch(const std::string& text)
{
    return fuzz_scratch::write(scratch_file(), text.data(), text.size());
}

inline void material_block(const std::string& text)
{
    if (!Text_string_open(text.c_str()))
        return;
    SD_Material* m = SD_material_read();
    if (m) {
        // Whatever was read keeps its tags in place.
        check(m->entry.list[MAT_DIFFUSE_TAG] == 3.0f && m->entry.list[MAT_END_TAG] == 0.0f);
        SD_material_free(m);
    }
    Text_string_close();
}

inline void lights_block(const std::string& text)
{
    SD_LightSet* set = SD_lightset_new();
    if (!set)
        return;
    if (Text_string_open(text.c_str())) {
        SD_lights_read(set);
        check(SD_lightset_count(set) <= SD_LIGHT_SLOTS);
        for (const SD_Light& l : set->lights)
            check(std::memchr(l.entry.name, '\0', sizeof(l.entry.name)) != nullptr);
    }
    Text_string_close();
    SD_lightset_free(set);
}

inline void colour_files(const std::string& text)
{
    if (!write_scratch(text))
        return;
    Material_colors_read(scratch_file().c_str());
    for (MaterialEntry* m = Material_iter_first(); m; m = Material_iter_next()) {
        check(std::strlen(m->name) > 0 && std::strlen(m->name) < 100);
        check(Material_user_find(m->name) != nullptr);
    }
    setenv("XCOLOR_DEF", scratch_file().c_str(), 1);
    unsetenv("SYLVO_COLOR_DEF");
    SD_NameTable* t = SD_colortable_create();
    SD_nametable_free(t);
    std::remove(scratch_file().c_str());
}

} // namespace color_blocks_fuzz

inline int color_blocks_fuzz_one(const uint8_t* data, size_t size)
{
    using namespace color_blocks_fuzz;
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: material_block(text); break;
    case 1: lights_block(text); break;
    default: colour_files(text); break;
    }
    return 0;
}

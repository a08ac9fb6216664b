#pragma once
// One fuzz input as a colour-list file, in either form (point blocks or
// lines of entries): it must read or fail with a message, never crash or
// hang, and leave a list that still evaluates. Returns false when an
// invariant breaks.
#include "fuzz/fuzz_scratch.h"
#include "render/shade_color_list.h"
#include "render/shade_report.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace colorlist_fuzz {

inline void quiet(const char*) {}

inline bool run_one(const uint8_t* data, size_t size)
{
    static const std::string file = fuzz_scratch::path("colorlist");
    if (!fuzz_scratch::write(file, data, size))
        return true;
    ShadeColorList* list = Shade_colorlist_new();
    if (!list)
        return true;
    list->name = strdup(file.c_str());
    const float before[3] = {0.25f, 0.5f, 0.75f};
    Shade_colorlist_add(list, 0.5f, before);
    Shade_error_printer_set(quiet);
    const int read = Shade_colorlist_read(list);
    Shade_printers_reset();
    bool sound = (read == 0 || read == 1) && list->x && list->y && list->z;
    for (const PointList* curve : {list->x, list->y, list->z})
        sound = sound && curve->count >= 0 && curve->count <= curve->allocated;
    float rgb[3];
    for (float key : {-1.0f, 0.0f, 0.5f, 1.0f, 1e30f})
        Shade_colorlist_eval(list, key, rgb);
    Shade_colorlist_free(list);
    return sound;
}

} // namespace colorlist_fuzz

#pragma once
// One fuzz input as a scene-language text: it must read or fail with its
// line message, never crash or hang, and leave lists whose counts fit
// their arrays and triangles that point at the scene's own records.
// Returns false when an invariant breaks.
#include "render/shade_reader.h"
#include "render/shade_report.h"
#include "render/shade_scene.h"
#include "render/shade_scene_setup.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace shade_text_fuzz {

inline void quiet(const char*) {}

template <typename T>
bool list_sound(const ShadeList<T>* list)
{
    return list && list->count >= 0 && list->count <= list->capacity && (list->capacity == 0 || list->items);
}

inline bool listed(const ShadeSurfaceList* list, const ShadeSurface* s)
{
    for (int i = 0; list && i < list->count; ++i)
        if (list->items[i] == s)
            return true;
    return false;
}

inline bool listed(const ShadeTextureList* list, const ShadeTexture* t)
{
    for (int i = 0; list && i < list->count; ++i)
        if (list->items[i] == t)
            return true;
    return false;
}

inline bool run_one(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Shade_error_printer_set(quiet);
    Shade_message_printer_set(quiet);
    if (!Shade_init()) {
        Shade_printers_reset();
        return true;
    }
    Shade_scene.current_surface = Shade_surface_lookup("Default", 0);
    const int read = Shade_read_commands(text.c_str(), Shade_scene.triangles, Shade_scene.vertices);
    bool sound = (read == 0 || read == 1) && list_sound(Shade_scene.vertices) && list_sound(Shade_scene.triangles) &&
                 Shade_scene.triangles->count >= 1 && list_sound(Shade_scene.surfaces) &&
                 list_sound(Shade_scene.textures) && list_sound(Shade_scene.lights) && list_sound(Shade_scene.images);
    for (int i = 1; sound && i < Shade_scene.triangles->count; ++i) {
        const ShadeTriangle& t = Shade_scene.triangles->items[i];
        sound = (!t.surface || listed(Shade_scene.surfaces, t.surface)) &&
                (!t.texture || listed(Shade_scene.textures, t.texture));
    }
    Shade_textures_prepare();
    Shade_state_clear();
    Shade_printers_reset();
    return sound;
}

} // namespace shade_text_fuzz

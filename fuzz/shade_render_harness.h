#pragma once
// One fuzz input as a scene-language text that is then rendered: a text
// the reader accepts is rendered at 8 x 8 through a closed view with no
// output file, with the settings that multiply the work (samples, emission
// steps, tiles, passes, soft-shadow samples) capped and a scene of at most
// a few thousand triangles. The render must finish without a fault;
// returns false when the reader took a triangle naming no vertex or the
// renderer's lists are left unsound.
#include "fuzz/shade_text_harness.h"
#include "render/shade_reader.h"
#include "render/shade_render.h"
#include "render/shade_report.h"
#include "render/shade_scene.h"
#include "render/shade_scene_setup.h"
#include "render/shade_state.h"
#include "runtime/object.h"
#include "view/sylv_window.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace shade_render_fuzz {

// How many inputs were rendered (the replay test checks that some were).
inline int& rendered()
{
    static int n = 0;
    return n;
}

inline GLKamera* view()
{
    static GLKamera* v = CameraNewClosed(nullptr);
    return v;
}

// Keeps a render of 8 x 8 pixels cheap whatever the text asked for.
inline void caps()
{
    ShadeScreen& s = Shade_scene.screen;
    s.samples = std::clamp(s.samples, 1, 2);
    s.low_samples = std::clamp(s.low_samples, 1, 2);
    s.tiles[0] = static_cast<int16_t>(std::clamp<int>(s.tiles[0], 1, 2));
    s.tiles[1] = static_cast<int16_t>(std::clamp<int>(s.tiles[1], 1, 2));
    Shade_screen_size_set(8, 8);
    Shade_scene.options.emission_count = static_cast<int16_t>(std::clamp<int>(Shade_scene.options.emission_count, 0, 2));
    Shade_scene.pass_count = static_cast<int16_t>(std::clamp<int>(Shade_scene.pass_count, 0, 2));
    Shade_scene.focus.filter_width = std::clamp(Shade_scene.focus.filter_width, 0, 7);
    Shade_scene.focus.filter_half = Shade_scene.focus.filter_width / 2;
    Shade_lowmem_set(0);
    for (ShadeLightList* lights : {Shade_scene.lights, Shade_scene.deflights})
        for (int i = 0; lights && i < lights->count; ++i) {
            ShadeLight& l = lights->items[i];
            l.samples = std::clamp(l.samples, 1, 8);
            for (int a = 0; a < 2; ++a) {
                l.lum_size[a] = std::clamp(l.lum_size[a], 1, 16);
                l.shadow_size[a] = std::clamp(l.shadow_size[a], 1, 16);
            }
            for (ShadeBufferFile* f = l.lum_files; f; f = f->next)
                for (int& n : f->size)
                    n = std::clamp(n, 0, 16);
        }
}

inline bool run_one(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Shade_error_printer_set(shade_text_fuzz::quiet);
    Shade_message_printer_set(shade_text_fuzz::quiet);
    bool sound = true;
    if (Shade_init() && Shade_scene_init() && Shade_parallel_setup()) {
        Shade_scene.current_surface = Shade_surface_lookup("Default", 0);
        const int read = Shade_read_commands(text.c_str(), Shade_scene.triangles, Shade_scene.vertices);
        // Whatever the reader takes is rendered: a scene it should have
        // refused must show up here, not be passed over.
        if (read == 1 && Shade_scene.triangles->count <= 3000 && Shade_scene.vertices->count <= 9000) {
            const bool indexed = Shade_triangles_check(Shade_scene.triangles, Shade_scene.vertices);
            caps();
            Shade_render(nullptr, view(), nullptr, nullptr);
            ++rendered();
            sound = indexed && shade_text_fuzz::list_sound(Shade_scene.vertices) &&
                    shade_text_fuzz::list_sound(Shade_scene.triangles) &&
                    shade_text_fuzz::list_sound(Shade_scene.lights) && shade_text_fuzz::list_sound(Shade_scene.images) &&
                    Shade_engine.vertex_order == nullptr && Shade_engine.vertex_light == nullptr;
        }
    }
    Shade_parallel_free();
    Shade_state_clear();
    Shade_printers_reset();
    return sound;
}

} // namespace shade_render_fuzz

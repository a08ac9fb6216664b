/*
 * Renders the scene through a modeller view. It reads the environment text, converts the view's
 * object tree into the renderer's lists, runs Shade_render, then resets the view's transient
 * state. A view with an environment hook always supplies the scene text; without a hook and
 * without the keep flag, an empty text is read. Unless the keep flag is set, the model lists are
 * rebuilt before rendering and reset after it; with the flag, the renderer's scene is used as it
 * stands.
 */
#include "render/shade_camera_setup.h"

#include "render/shade_convert.h"
#include "render/shade_model.h"
#include "render/shade_reader.h"
#include "render/shade_render.h"
#include "render/shade_report.h"
#include "render/shade_scene.h"
#include "runtime/object.h"
#include "view/view_record.h"

#include <algorithm>

namespace {

enum : uint32_t { kKeepScene = 0x2000000 }; // display flag: render the scene as it stands
enum : uint16_t { kRenderWindow = 0x8 };    // redraw flag: shade_params is the window
enum : uint8_t { kAltRender = 0x2 };

} // namespace

int ShadeCameraSetup(GLKamera* view, const char* path)
{
    if (!view)
        return 0;
    cro_object* root = cro_root_get(&view->base);
    const bool keep = view->display_flags & kKeepScene;
    // The hook is called with 0 to get the text, and with 1 after reading and again after
    // rendering.
    if (view->environment_hook) {
        const char* text = view->environment_hook(0);
        if (!text || !Shade_env_read(text)) {
            Shade_error("Shade: can't create environment !!\n");
            return 0;
        }
        view->environment_hook(1);
    } else if (!keep) {
        Shade_env_read("");
    }
    if (!keep)
        Shade_scene_prepare(root, view);
    Shade_verbose_set(path ? 1 : 0);
    const bool window = view->redraw_flags & kRenderWindow;
    // The corners may come in either order: p = (30, 40, 10, 20) sets x from 10 to 30 and y from
    // 20 to 40.
    if (window) {
        const int32_t* p = view->shade_params;
        Shade_window_set(std::min(p[0], p[2]), std::max(p[0], p[2]), std::min(p[1], p[3]), std::max(p[1], p[3]));
    }
    const int result = Shade_render(root, view, nullptr, path);
    if (window) {
        std::fill(view->shade_params, view->shade_params + 4, -1);
        Shade_window_set(-1, -1, -1, -1);
    }
    if (view->environment_hook)
        view->environment_hook(1);
    if (!keep)
        Shade_model_lists_reset();
    // Buttons, modifier keys and the kAltRender bit are cleared whether the render succeeded or
    // not.
    view->middle_down = view->left_down = 0;
    view->control_key = view->shift_key = 0;
    view->alt_bits = static_cast<uint8_t>(view->alt_bits & ~kAltRender);
    return result;
}

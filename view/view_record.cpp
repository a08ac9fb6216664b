/*
 * Creates, configures and destroys GLKamera views, and keeps process-wide view state in one
 * ModuleState record. That record holds the current camera, the window view, the last initialised
 * view, the mouse scheme, the key mode, an option mirror and the no-widgets flag. KameraBaseInit
 * runs GFX_init, makes the view current and fills each field through ViewInitDefaults, which also
 * allocates the grid and preset records. KameraDestroy frees those records and clears the module
 * pointers to the view. Most setters only store a value; some copy it down the sub_views tree
 * through each_view, and some mark a redraw.
 */
#include "view/view_record.h"

#include "report/report.h"
#include "runtime/gfx.h"
#include "runtime/matrix.h"
#include "runtime/memory.h"
#include "view/view_projection.h"

#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

struct ModuleState {
    GLKamera* current_camera;
    GLKamera* window_view;
    GLKamera* last_initialised;
    // Scheme and key mode are process-wide: their setters ignore the view they are given.
    int mouse_scheme;
    int key_mode;
    // Copy of the option_bits of the view last changed through ViewSetOptionBits or
    // ViewClearOptionBits.
    int option_mirror;
    int no_widgets;
};

// Start values, used again by ViewModuleReset, which forgets the three view pointers without
// freeing any view.
constexpr ModuleState kStart = {nullptr, nullptr, nullptr, 2, 1, 0, 0};
ModuleState g_view = kStart;

constexpr int kDefaultSize = 700;

// Mem_calloc zeroes the record, so grid and preset fields not set below start at zero. On failure
// the size is reported and stdout flushed before cro_fatal(2).
void* alloc_or_exit(size_t size)
{
    void* p = Mem_calloc(1, size);
    if (!p) {
        Report_out("view:try to alloc %d bytes\n", static_cast<int>(size));
        std::fflush(stdout);
        cro_fatal(2);
    }
    return p;
}

// The view and every linked sub-view, depth first.
template <typename Fn>
void each_view(GLKamera* view, Fn&& fn)
{
    // Pre-order: the view itself first, then each non-null slot in turn. The recursion expects no
    // sub-view to link back to an ancestor.
    fn(view);
    for (GLKamera* sub : view->sub_views) {
        if (sub)
            each_view(sub, fn);
    }
}

void request_redraw(GLKamera* view)
{
    view->redraw_flags |= VIEW_REDRAW_REQUESTED;
}

} // namespace

// ------------------------------------------------------ creation and destruction

void KameraBaseInit(GLKamera* view)
{
    // A view carries no motion record until a placement setter asks for one;
    // its initialisation is the drawing extension's.
    GFX_init(&view->base);
    // The view becomes current before its defaults are filled; ViewInitDefaults records it as last
    // initialised.
    g_view.current_camera = view;
    ViewInitDefaults(view);
}

void ViewInitDefaults(GLKamera* view)
{
    g_view.last_initialised = view;
    // ViewSetSize sets the size and aspect first, so the aspect is ready for the perspective built
    // at the end.
    ViewSetSize(view, kDefaultSize, kDefaultSize);
    ViewSetPosition(view, 0, 0);
    ViewSetViewportFractions(view, 0, 1, 0, 1);

    M4_copy(view->base.matrix, M4_identity);
    view->draw_callback = nullptr;
    view->default_distance = 100.0f;
    view->camera_offset[0] = 0.0f;
    view->camera_offset[1] = view->default_distance;
    view->camera_offset[2] = 0.0f;
    std::memset(view->pivot_offset, 0, sizeof view->pivot_offset);
    view->display_flags = VIEW_DISPLAY_DEFAULT;
    view->mode_flags = 13;
    view->show_axes = 1;
    view->gl_ready = 0;
    view->light_mask = 0;
    view->mouse_mode = 0;
    view->redraw_flags = 0;
    view->buttons = view->middle_down = view->left_down = 0;
    view->scale_drag = 0;
    view->mouse_x = view->mouse_dx = view->mouse_y = view->mouse_dy = 0;
    view->control_key = view->shift_key = view->alt_bits = 0;
    view->lights_off = 0;
    view->keep_aspect = 1;
    view->short_param = 0;
    view->option_bits = 0;
    view->axis_lock = 0;
    view->snapshot_format = 2;
    // Copies the requested size just stored by ViewSetSize, 700 by 700 here.
    view->fixed_width = static_cast<uint16_t>(view->requested_width);
    view->fixed_height = static_cast<uint16_t>(view->requested_height);
    view->fixed_size_on = 0;
    view->aux_index = 0;
    // 670 focal units give 33.5 degrees through ViewGetFieldOfView.
    view->focal = 670.0f;
    view->zoom = 1.0f;
    view->near_clip = 0.1f;
    view->far_clip = 100000.0f;
    view->shift_x = view->shift_y = 0.0f;
    view->stored_word = 0;
    view->stored_half = 0;
    view->stereo[0] = -0.5f;
    view->stereo[1] = 0.21f;
    view->stereo[2] = 0.6f;
    view->stereo[3] = 3.0f;
    view->stereo_mode = 3;
    view->tile_x = view->tile_y = 0.0f;
    view->tile_count = 1;
    view->enable_hook = nullptr;
    view->quit_hook = nullptr;
    view->manipulate_hook = nullptr;
    view->pivot_hook = nullptr;
    view->overlay_hook = nullptr;
    view->hook_value = view->hook_value_b = view->hook_value_d = 0;
    view->idle_value = view->hook_value_a = 0;
    view->component_hook = view->hook_pointer_c = nullptr;
    view->scene_hook = nullptr;
    view->environment_hook = nullptr;
    // The caption is kept as a pointer and not copied, unlike title, which ViewSetTitle duplicates
    // and KameraDestroy frees.
    view->caption = "SYLV - Window";
    view->transparency_mode = 0;
    view->widget = view->parent_widget = nullptr;
    view->aux_mode = -1;
    view->fit_factor = 0.995f;
    // With every slot cleared, each_view reaches only this view until sub-views are linked.
    std::memset(view->sub_views, 0, sizeof view->sub_views);
    view->preset_view = nullptr;
    view->screen_distance = 5.0f;
    M4_copy(view->spare_matrix, M4_identity);
    std::memset(view->eye_positions, 0, sizeof view->eye_positions);
    view->eye_index = 0;
    view->window_flags = 1;
    view->flip_vertical = 0;
    view->view_number = 0;
    view->stored_halves[0] = 15;
    view->stored_halves[1] = 1;
    view->stored_halves[2] = 0;
    view->min_distance = 0.0f;

    // Grid and preset come from zeroed memory, so only the fields set here are non-zero.
    auto* grid = static_cast<ViewGrid*>(alloc_or_exit(sizeof(ViewGrid)));
    grid->size = 10.0f;
    grid->spacing = 1.0f;
    view->grid = grid;
    auto* preset = static_cast<ViewPreset*>(alloc_or_exit(sizeof(ViewPreset)));
    preset->scale[0] = preset->scale[1] = 1.0f;
    preset->scale2[0] = preset->scale2[1] = 1.0f;
    view->preset = preset;

    // A usable projection from the start: navigation reads it before the
    // widget's first resize would build it.
    ViewSetPerspective(view, static_cast<int>(view->focal), view->aspect, view->near_clip, view->far_clip);
}

void KameraDestroy(cro_object* obj)
{
    // obj must be the start of a GLKamera.
    auto* view = reinterpret_cast<GLKamera*>(obj);
    GFX_destroy(obj);
    Mem_free(view->grid);
    Mem_free(view->preset);
    Mem_free(view->title);
    // The pointers are nulled after freeing so no freed record stays reachable from the view.
    view->grid = nullptr;
    view->preset = nullptr;
    view->title = nullptr;
    // The module's view pointers must not outlive the view.
    if (g_view.current_camera == view)
        g_view.current_camera = nullptr;
    if (g_view.window_view == view)
        g_view.window_view = nullptr;
    if (g_view.last_initialised == view)
        g_view.last_initialised = nullptr;
}

// ---------------------------------------------------------- process-wide state

void ViewModuleReset() { g_view = kStart; }
GLKamera* ViewCurrentCamera() { return g_view.current_camera; }
void ViewSetCurrentCamera(GLKamera* view) { g_view.current_camera = view; }
GLKamera* ViewWindowView() { return g_view.window_view; }
void ViewSetWindowView(GLKamera* view) { g_view.window_view = view; }
GLKamera* ViewLastInitialised() { return g_view.last_initialised; }
void ViewSetMouseScheme(GLKamera*, int scheme) { g_view.mouse_scheme = scheme; }
int ViewGetMouseScheme() { return g_view.mouse_scheme; }
void ViewSetKeyMode(GLKamera*, int mode) { g_view.key_mode = mode; }
int ViewGetKeyMode() { return g_view.key_mode; }

void ViewSetOptionBits(GLKamera* view, int bits)
{
    view->option_bits |= bits;
    g_view.option_mirror = view->option_bits;
}

void ViewClearOptionBits(GLKamera* view, int bits)
{
    view->option_bits &= ~bits;
    g_view.option_mirror = view->option_bits;
}

int ViewGetOptionBits() { return g_view.option_mirror; }
void ViewSetNoWidgets(int flag) { g_view.no_widgets = flag; }
int ViewGetNoWidgets() { return g_view.no_widgets; }

// ------------------------------------------------------- size, window, modes

void ViewSetSize(GLKamera* view, int w, int h)
{
    view->requested_width = w;
    view->requested_height = h;
    view->width = static_cast<uint16_t>(w);
    view->height = static_cast<uint16_t>(h);
    // Aspect is width over height in float; 800 by 600 gives about 1.333. Width and height are cut
    // to 16 bits, while the requested fields keep the whole value.
    view->aspect = static_cast<float>(static_cast<double>(w) / h);
    ViewResizeWidget(view, w, h);
}

void ViewGetSize(const GLKamera* view, int* w, int* h)
{
    *w = view->width;
    *h = view->height;
}

// Position is accepted and ignored.
void ViewSetPosition(GLKamera*, int, int) {}

void ViewResizeWidget(GLKamera* view, int w, int h)
{
    if (g_view.no_widgets || !view->widget)
        return;
    view->widget->resize(w, h);
}

void ViewSetViewportFractions(GLKamera* view, double x0, double x1, double y0, double y1)
{
    view->viewport[0] = static_cast<float>(x0);
    view->viewport[1] = static_cast<float>(y0);
    view->viewport[2] = static_cast<float>(x1);
    view->viewport[3] = static_cast<float>(y1);
    // Ratio of the viewport's width fraction to its height fraction: (0, 0.5, 0, 1) gives 0.5.
    // partial_viewport is 0 only for exactly the whole unit square.
    view->viewport_ratio = static_cast<float>((x1 - x0) / (y1 - y0));
    view->partial_viewport = (x0 == 0.0 && x1 == 1.0 && y0 == 0.0 && y1 == 1.0) ? 0 : 1;
}

void ViewSetBorder(GLKamera* view, int on)
{
    // on clears bit 0x2 and off sets it. The current size is then applied again through
    // ViewSetSize, which also resizes the widget.
    if (on)
        view->window_flags &= static_cast<uint8_t>(~0x2);
    else
        view->window_flags |= 0x2;
    ViewSetSize(view, view->width, view->height);
}

void ViewSetParentWidget(GLKamera* view, QWidget* parent) { view->parent_widget = parent; }
void ViewSetModeFlags(GLKamera* view, int bits) { view->mode_flags |= bits; }
void ViewClearModeFlags(GLKamera* view, int bits) { view->mode_flags &= ~bits; }

void ViewSetModeBit(GLKamera* view, int on)
{
    // Inverted: on clears bit 0x40, off sets it.
    if (on)
        view->mode_flags &= ~0x40;
    else
        view->mode_flags |= 0x40;
}

int ViewSetTransparencyFlag(GLKamera* view)
{
    // Returns 1 when there is no preset view, and 0 once the preset view is marked too.
    view->redraw_flags |= VIEW_TRANSPARENCY_CHANGED;
    if (!view->preset_view)
        return 1;
    view->preset_view->redraw_flags |= VIEW_TRANSPARENCY_CHANGED;
    return 0;
}

void ViewSetCaption(GLKamera* view, const char* text) { view->caption = text; }

void ViewSetTitle(GLKamera* view, const char* text)
{
    // The title is an owned copy; a null text just frees the old one.
    Mem_free(view->title);
    view->title = text ? Mem_strdup(text) : nullptr;
}

void ViewSetAuxMode(GLKamera* view, int n) { view->aux_mode = n; }
void ViewSetAuxIndex(GLKamera* view, int n) { view->aux_index = static_cast<uint16_t>(n); }

void ViewSetTileCount(GLKamera* view, int n)
{
    // Zero and negative counts are ignored, keeping the last one.
    if (n > 0)
        view->tile_count = n;
}

void ViewSetFixedSizePAL(GLKamera* view)
{
    ViewSetFixedSize(view, 720, 576);
}

void ViewSetFixedSize(GLKamera* view, int w, int h)
{
    // A negative width or height turns fixed size off and keeps the stored size; zero is accepted.
    if (w < 0 || h < 0) {
        view->fixed_size_on = 0;
        return;
    }
    view->fixed_width = static_cast<uint16_t>(w);
    view->fixed_height = static_cast<uint16_t>(h);
    view->fixed_size_on = 1;
}

void ViewSetSnapshotFormat(GLKamera* view, int format) { view->snapshot_format = static_cast<uint16_t>(format); }
int ViewGetSnapshotFormat(const GLKamera* view) { return view->snapshot_format; }

void ViewSetLightsOff(GLKamera* view, int n)
{
    each_view(view, [n](GLKamera* v) { v->lights_off = static_cast<uint16_t>(n); });
}

void ViewSetFitFactor(GLKamera* view, double factor) { view->fit_factor = static_cast<float>(factor); }
void ViewSetMinDistance(GLKamera* view, double d) { view->min_distance = static_cast<float>(d); }
void ViewSetAspectLock(GLKamera* view, int on) { view->keep_aspect = static_cast<uint16_t>(on); }
int ViewGetMouseMode(const GLKamera* view) { return view->mouse_mode; }
// Light numbers start at 1: light 1 is bit 0, and light 3 is bit 2.
void ViewEnableLight(GLKamera* view, int n) { view->light_mask |= 1 << (n - 1); }
void ViewDisableLight(GLKamera* view, int n) { view->light_mask &= ~(1 << (n - 1)); }
void ViewSetInt372(GLKamera* view, int n) { view->short_param = static_cast<uint16_t>(n); }

void ViewSetTransparencyMode(GLKamera* view, int flags)
{
    uint16_t mode = 0;
    // 0x40000 wins over 0x20000, so 0x60000 gives 64; any other non-zero value gives 1, and zero
    // gives 0.
    if (flags & 0x40000)
        mode = 64;
    else if (flags & 0x20000)
        mode = 32;
    else if (flags)
        mode = 1;
    each_view(view, [mode](GLKamera* v) { v->transparency_mode = mode; });
}

void ViewSetWindowFlag(GLKamera* view, int on)
{
    auto set = [on](GLKamera* v) {
        if (on)
            v->window_flags |= 0x1;
        else
            v->window_flags &= static_cast<uint8_t>(~0x1);
    };
    set(view);
    // Only slots 1 to 3 are set, not slot 0 and not deeper sub-views.
    for (int i = 1; i < 4; ++i) {
        if (view->sub_views[i])
            set(view->sub_views[i]);
    }
}

void ViewToggleLockAxis(GLKamera* view, int axis)
{
    request_redraw(view);
    // A redraw is requested either way. A lock that is set is cleared; otherwise the new axis
    // replaces every other lock, so with X locked, toggling Y leaves only Y. Bits outside the
    // three locks are kept.
    constexpr int kLocks = VIEW_LOCK_X | VIEW_LOCK_Y | VIEW_LOCK_Z;
    if (view->axis_lock & axis)
        view->axis_lock &= ~axis;
    else
        view->axis_lock = (view->axis_lock & ~kLocks) | axis;
}

int ViewGetLockAxis(const GLKamera* view) { return view->axis_lock; }

void ViewSetDistance(GLKamera* view, double d)
{
    // Also sets the default distance that ViewResetMatrices puts back into camera_offset.
    view->default_distance = static_cast<float>(d);
    view->camera_offset[1] = static_cast<float>(d);
}

double ViewGetDistance(const GLKamera* view) { return view->camera_offset[1]; }
double ViewGetFieldOfView(const GLKamera* view) { return view->focal * 0.05; }

// ------------------------------------------------------------------- preset

void ViewSetVideoPreset(GLKamera* view, const char* name)
{
    ViewPreset* p = view->preset;
    // A longer name is cut to fit the record.
    std::snprintf(p->name, sizeof p->name, "%s", name);
    // Only the exact name "Video" selects unit scale and zero offset; any other name gets the
    // other values. offset[0] is zeroed either way, and scale2 and offset2 are left alone.
    const bool video = std::strcmp(name, "Video") == 0;
    p->scale[0] = video ? 1.0f : 1.6f;
    p->scale[1] = video ? 1.0f : -1.81f;
    p->offset[0] = 0.0f;
    p->offset[1] = video ? 0.0f : -0.44f;
}

void ViewSetPresetNumber(GLKamera* view, int n) { view->preset->number = n; }

void ViewSetPresetScale(GLKamera* view, double a, double b)
{
    // Stored as reciprocals: a of 2 gives 0.5.
    view->preset->scale[0] = static_cast<float>(1.0 / a);
    view->preset->scale[1] = static_cast<float>(1.0 / b);
}

void ViewSetPresetScale2(GLKamera* view, double a, double b)
{
    view->preset->scale2[0] = static_cast<float>(1.0 / a);
    view->preset->scale2[1] = static_cast<float>(1.0 / b);
}

void ViewSetPresetOffset(GLKamera* view, double a, double b)
{
    view->preset->offset[0] = static_cast<float>(a);
    view->preset->offset[1] = static_cast<float>(b);
}

void ViewSetPresetOffset2(GLKamera* view, double a, double b)
{
    view->preset->offset2[0] = static_cast<float>(a);
    view->preset->offset2[1] = static_cast<float>(b);
}

void ViewSetBackgroundColor(GLKamera* view, uint32_t rgba)
{
    each_view(view, [rgba](GLKamera* v) {
        // Each view in the tree has its own preset record, and each one is marked for redraw.
        v->preset->background = rgba;
        request_redraw(v);
    });
}

uint32_t ViewGetBackgroundColor(const GLKamera* view) { return view->preset->background; }

// --------------------------------------------------------------------- grid

void ViewSetGridSize(GLKamera* view, double size) { view->grid->size = static_cast<float>(size); }
void ViewSetGridSpacing(GLKamera* view, double spacing) { view->grid->spacing = static_cast<float>(spacing); }
void ViewSetGridOrigin(GLKamera* view, const float* xyz) { V3_copy(view->grid->origin, xyz); }

void ViewSetGridPlanes(GLKamera* view, int bits)
{
    ViewGrid* g = view->grid;
    // Only the VIEW_GRID_PLANES bits are replaced; any other bits of planes are kept.
    g->planes = static_cast<uint16_t>((g->planes & ~VIEW_GRID_PLANES) | (bits & VIEW_GRID_PLANES));
}

// -------------------------------------------------------------------- hooks

void ViewSetOverlayHook(GLKamera* view, ViewOverlayHook hook)
{
    // The first eight hook setters copy to the whole sub-view tree; the ones from ViewSetUserHookC
    // on set only the given view.
    each_view(view, [hook](GLKamera* v) { v->overlay_hook = hook; });
}

void ViewSetManipulateHook(GLKamera* view, ViewManipulateHook hook)
{
    each_view(view, [hook](GLKamera* v) { v->manipulate_hook = hook; });
}

void ViewSetPivotHook(GLKamera* view, ViewPivotHook hook)
{
    each_view(view, [hook](GLKamera* v) { v->pivot_hook = hook; });
}

void ViewSetComponentHook(GLKamera* view, void* hook)
{
    each_view(view, [hook](GLKamera* v) { v->component_hook = hook; });
}

void ViewSetHookValue(GLKamera* view, int value)
{
    each_view(view, [value](GLKamera* v) { v->hook_value = value; });
}

void ViewSetUserHookA(GLKamera* view, int value)
{
    each_view(view, [value](GLKamera* v) { v->hook_value_a = value; });
}

void ViewSetUserHookB(GLKamera* view, int value)
{
    each_view(view, [value](GLKamera* v) { v->hook_value_b = value; });
}

void ViewSetIdleHook(GLKamera* view, int value)
{
    each_view(view, [value](GLKamera* v) { v->idle_value = value; });
}

void ViewSetUserHookC(GLKamera* view, void* p) { view->hook_pointer_c = p; }
void ViewSetUserHookD(GLKamera* view, int value) { view->hook_value_d = value; }
void ViewSetEnableHook(GLKamera* view, ViewEnableHook hook) { view->enable_hook = hook; }
void ViewSetSceneHook(GLKamera* view, ViewSceneHook hook) { view->scene_hook = hook; }
void ViewSetQuitHook(GLKamera* view, ViewQuitHook hook) { view->quit_hook = hook; }
void ViewSetEnvironmentHook(GLKamera* view, ViewEnvironmentHook hook) { view->environment_hook = hook; }

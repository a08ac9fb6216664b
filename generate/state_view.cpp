// The state's forwarders to its view object: each does nothing while the
// state holds no view unless said.
#include "generate/state.h"

#include "view/frame_redraw.h"
#include "view/snapshot.h"
#include "view/sylv_window.h"
#include "view/view_record.h"

namespace {

// Stored even while no view exists, so the parent can be given before the view object is created.
QWidget* g_view_widget = nullptr;
// Follows only the opens and closes made through the two forwarders below, and stays 0 if no view
// ever existed.
int g_window_open = 0;

// Null both before SD_state_create and before the view object is made, which is why every
// forwarder checks it first.
GLKamera* view()
{
    return SD_global ? SD_global->view : nullptr;
}

} // namespace

QWidget* SD_view_widget()
{
    return view() ? view()->widget : nullptr;
}

void SD_view_set_widget(QWidget* widget)
{
    g_view_widget = widget;
}

QWidget* SD_view_parent_widget()
{
    return g_view_widget;
}

void SD_view_open_window()
{
    if (!view())
        return;
    ViewOpenWindowWrap(view());
    // Set only after the view has been asked to open, so without a view the flag keeps its old
    // value.
    g_window_open = 1;
}

void SD_view_close_window()
{
    if (!view())
        return;
    ViewCloseWindow(view());
    g_window_open = 0;
}

int SD_view_window_open()
{
    return g_window_open;
}

int SD_view_save_ppm(const char* path)
{
    return view() ? ViewSavePPMFront(view(), path) : 0;
}

int SD_view_save_pal(const char* path)
{
    return view() ? ViewSavePAL(view(), path) : 0;
}

int SD_view_mouse_mode()
{
    return view() ? ViewGetMouseMode(view()) : 0;
}

void SD_view_enable_light3(int on)
{
    if (!view())
        return;
    if (on)
        ViewEnableLight(view(), 3);
    else
        ViewDisableLight(view(), 3);
}

void SD_view_request_update()
{
    // Only raises a request bit on the view record; the drawing happens later, wherever that bit
    // is read.
    if (view())
        view()->redraw_flags |= VIEW_REDRAW_REQUESTED;
}

void SD_view_set_snapshot_format(int format)
{
    if (view())
        ViewSetSnapshotFormat(view(), format);
}

int SD_view_snapshot_format()
{
    return view() ? ViewGetSnapshotFormat(view()) : 2;
}

void SD_view_set_grid_spacing(double spacing)
{
    if (view())
        ViewSetGridSpacing(view(), spacing);
}

void SD_view_set_grid_size(double size)
{
    if (view())
        ViewSetGridSize(view(), size);
}

void SD_view_set_grid_origin(const float* xyz)
{
    if (view())
        ViewSetGridOrigin(view(), xyz);
}

void SD_view_set_light_bits(int mode, int on)
{
    if (!view())
        return;
    // Mode 0 gives 1, mode 2 gives 4, and mode 6 is taken as the mask 6 itself. The bits are
    // cleared and then set again only when on, so other bits of light_mask are left untouched.
    const int bits = mode == 0 ? 1 : mode == 1 ? 2 : mode == 2 ? 4 : mode;
    view()->light_mask &= ~bits;
    if (on)
        view()->light_mask |= bits;
}

void SD_view_set_preset_number(int n)
{
    if (view())
        ViewSetPresetNumber(view(), n);
}

void SD_view_set_video_preset(const char* name)
{
    if (view())
        ViewSetVideoPreset(view(), name);
}

void SD_set_view_mode(int mode)
{
    if (!SD_global)
        return;
    // Mode 1 gives viewMode1 = 1 and viewMode2 = 0; mode 0 or 3 clears both, so the two never hold
    // 1 at once.
    SD_global->viewMode1 = mode == 1;
    SD_global->viewMode2 = mode == 2;
}

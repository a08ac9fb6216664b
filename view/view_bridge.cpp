/*
 * Routes a GLKamera's window operations to its sylvWindow widget, skipping them while the
 * no-widgets flag is set, and holds the display options behind the widget's slots. The slot
 * setters change bits of the window view that ViewOpenWindow registers, while the older toggles
 * act on the last initialised view. Both mark VIEW_REDRAW_REQUESTED so that the next ViewUpdate
 * repaints. The GLView_ functions forward to the view record and projection modules or read fields
 * directly. Module globals hold the screen origin, a second option word and the owned status
 * string.
 */
#include "view/view_bridge.h"

#include "image/texture_readers.h"
#include "runtime/memory.h"
#include "runtime/node_transform.h"
#include "view/frame_redraw.h"
#include "view/sylv_window.h"
#include "view/view_projection.h"

#include <GL/gl.h>

#include <cstring>
#include <string>

namespace {

int g_screen_origin[2] = {0, 0};
// Only GLView_option_clear changes it here, and only by clearing bits.
int g_second_options = 5758;
// Heap copy owned by this module; null means there is no status text.
std::string* g_status = nullptr;

// A failed texture shows in the status line instead of a message box.
void texture_failed(const char* text) { ViewSetStatusText(text); }

// A display option of the window view, with a redraw.
void set_display_bit(uint32_t bit, int on)
{
    // Only the window view is changed; without one the request is dropped, not kept for later.
    GLKamera* view = ViewWindowView();
    if (!view)
        return;
    if (on)
        view->display_flags |= bit;
    else
        view->display_flags &= ~bit;
    // The redraw is requested even when the bit already had the asked value.
    view->redraw_flags |= VIEW_REDRAW_REQUESTED;
}

} // namespace

// ------------------------------------------------------------------ bridge

void ViewOpenWindow(GLKamera* view)
{
    if (ViewGetNoWidgets())
        return;
    // The failure hook is installed on every open. The view then becomes the window view, the one
    // the display setters act on.
    loadTextureFailureHookSet(texture_failed);
    view->widget = sylvWindowCreate(view->parent_widget, view);
    sylvWindowResize(view->widget, view->width, view->height);
    ViewSetWindowView(view);
}

void ViewMakeCurrent(GLKamera* view)
{
    if (!ViewGetNoWidgets())
        sylvWindowMakeCurrent(view->widget);
}

int ViewSwapBuffers(GLKamera* view)
{
    // Returns the flag's own value in that case, so the caller sees nonzero either way; 1 after a
    // swap request.
    if (ViewGetNoWidgets())
        return ViewGetNoWidgets();
    sylvWindowSwapUnlessPainting(view->widget);
    return 1;
}

void ViewHideWidget(GLKamera* view)
{
    if (!ViewGetNoWidgets())
        sylvWindowHide(view->widget);
}

void ViewRealizeWidget(GLKamera* view)
{
    if (!ViewGetNoWidgets())
        sylvWindowRealize(view->widget);
}

int ViewMakeCurrentIfOpen(GLKamera* view)
{
    // Guarded by gl_ready rather than by the no-widgets flag.
    if (view->gl_ready)
        sylvWindowMakeCurrent(view->widget);
    return 0;
}

void ViewSetCullFace(GLKamera*, int on)
{
    if (ViewGetNoWidgets())
        return;
    if (on)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
}

void ViewSetViewportPixels(GLKamera* view, double a, double b, double c, double d)
{
    if (ViewGetNoWidgets())
        return;
    // a and b scale the width, and c and d the height, each product truncated toward zero by the
    // cast.
    glViewport(static_cast<GLint>(view->width * a), static_cast<GLint>(view->width * b - 1),
               static_cast<GLsizei>(view->height * c), static_cast<GLsizei>(view->height * d - 1));
}

// --------------------------------------------------------- display options

void setViewVertices(int on) { set_display_bit(VIEW_SHOW_POINTS, on); }
void setViewEdges(int on) { set_display_bit(VIEW_SHOW_EDGES, on); }
void setViewTriangles(int on) { set_display_bit(VIEW_SHOW_FACES, on); }
void setViewNormals(int on) { set_display_bit(VIEW_SHOW_NORMALS, on); }
void setViewSkeleton(int on) { set_display_bit(VIEW_SHOW_SKELETON, on); }
void setViewFrames(int on) { set_display_bit(VIEW_SHOW_FRAMES, on); }
void setViewSplines(int on) { set_display_bit(VIEW_SHOW_PATHS, on); }
void setViewMeshBalls(int on) { set_display_bit(VIEW_SHOW_BALLS, on); }
void setViewAttractors(int on) { set_display_bit(VIEW_SHOW_ATTRACTORS, on); }
void setViewTexture(int on) { set_display_bit(VIEW_SHOW_TEXTURES, on); }
void setViewCulling(int on) { set_display_bit(VIEW_CULLING, on); }

void setViewShading(int on)
{
    // Both shading bits are cleared first, so exactly one is set afterwards. Each call requests
    // its own redraw, and without a window view neither call does anything.
    set_display_bit(VIEW_SHADE_FLAT | VIEW_SHADE_SMOOTH, 0);
    set_display_bit(on ? VIEW_SHADE_SMOOTH : VIEW_SHADE_FLAT, 1);
}

void setViewAxis(int on)
{
    if (GLKamera* view = ViewWindowView()) {
        view->show_axes = on;
        view->redraw_flags |= VIEW_REDRAW_REQUESTED;
    }
}

void setViewMultisample(int on)
{
    if (GLKamera* view = ViewWindowView()) {
        // Same pattern as set_display_bit, but on mode_flags.
        if (on)
            view->mode_flags |= 0x4;
        else
            view->mode_flags &= ~0x4;
        view->redraw_flags |= VIEW_REDRAW_REQUESTED;
    }
}

void ViewToggleDisplay(int bit)
{
    GLKamera* view = ViewLastInitialised();
    if (!view)
        return;
    uint32_t& f = view->display_flags;
    if (bit == VIEW_SHADE_FLAT || bit == VIEW_SHADE_SMOOTH) {
        // Either shading bit swaps both, so flat alone becomes smooth alone. If both or neither
        // were set, they stay both or neither.
        f ^= VIEW_SHADE_FLAT | VIEW_SHADE_SMOOTH;
    } else if (bit == VIEW_SHOW_BALLS) {
        // Three-step cycle: off, then balls, then balls with small balls, then off again.
        if (!(f & VIEW_SHOW_BALLS))
            f |= VIEW_SHOW_BALLS;
        else if (!(f & VIEW_SHOW_BALLS_SMALL))
            f |= VIEW_SHOW_BALLS_SMALL;
        else
            f &= ~(VIEW_SHOW_BALLS | VIEW_SHOW_BALLS_SMALL);
    } else {
        // Any other value is XORed as given, so several bits flip together.
        f ^= static_cast<uint32_t>(bit);
    }
    view->redraw_flags |= VIEW_REDRAW_REQUESTED;
}

void ViewToggleAxes()
{
    if (GLKamera* view = ViewLastInitialised()) {
        view->show_axes = !view->show_axes;
        view->redraw_flags |= VIEW_REDRAW_REQUESTED;
    }
}

// ------------------------------------------------------------ entry points

void GLView_realize(cro_object* node) { cro_visit_tree(node); }
int GLView_update(GLKamera* view) { return ViewUpdate(view); }

int GLView_redraw(GLKamera* view)
{
    // Unlike GLView_update, the request flag is set before ViewUpdate runs.
    view->redraw_flags |= VIEW_REDRAW_REQUESTED;
    return ViewUpdate(view);
}

void GLView_viewport_set(GLKamera* view, double a, double b, double c, double d)
{
    ViewSetViewportPixels(view, a, b, c, d);
}
void GLView_viewport_fractions_set(GLKamera* view, double x0, double x1, double y0, double y1)
{
    ViewSetViewportFractions(view, x0, x1, y0, y1);
}
void GLView_size_set(GLKamera* view, int w, int h) { ViewSetSize(view, w, h); }
void GLView_size_get(GLKamera* view, int* w, int* h) { ViewGetSize(view, w, h); }
void GLView_position_set(GLKamera* view, int x, int y) { ViewSetPosition(view, x, y); }
void GLView_border_set(GLKamera* view, int on) { ViewSetBorder(view, on); }
void GLView_rotate(cro_object* node, double ax, double ay, double az) { NodeRotateXYZMarked(node, ax, ay, az); }
void GLView_move(cro_object* node, double x, double y, double z) { NodeTranslate(node, x, y, z); }

void GLView_screen_size_get(int* w, int* h)
{
    *w = 0;
    *h = 0;
}

void GLView_cull_set(GLKamera* view, int on) { ViewSetCullFace(view, on); }
void GLView_mode_bit_set(GLKamera* view, int on) { ViewSetModeBit(view, on); }
void GLView_overlay_hook_set(GLKamera* view, ViewOverlayHook hook) { ViewSetOverlayHook(view, hook); }
void GLView_manipulate_hook_set(GLKamera* view, ViewManipulateHook hook) { ViewSetManipulateHook(view, hook); }
void GLView_pivot_hook_set(GLKamera* view, ViewPivotHook hook) { ViewSetPivotHook(view, hook); }
void GLView_scene_hook_set(GLKamera* view, ViewSceneHook hook) { ViewSetSceneHook(view, hook); }
void GLView_quit_hook_set(GLKamera* view, ViewQuitHook hook) { ViewSetQuitHook(view, hook); }
void GLView_component_hook_set(GLKamera* view, void* hook) { ViewSetComponentHook(view, hook); }
void GLView_idle_hook_set(GLKamera* view, int value) { ViewSetIdleHook(view, value); }
// out must hold 16 floats; they are copied straight from base.matrix, without the camera or pivot
// offsets.
void GLView_matrix_get(const GLKamera* view, float* out) { std::memcpy(out, view->base.matrix, 16 * sizeof(float)); }
void GLView_title_set(GLKamera* view, const char* text) { ViewSetTitle(view, text); }
void GLView_int372_set(GLKamera* view, int n) { ViewSetInt372(view, n); }
void GLView_parent_set(GLKamera* view, QWidget* parent) { ViewSetParentWidget(view, parent); }
int GLView_axis_get(const GLKamera* view) { return view->show_axes; }
void GLView_axis_set(GLKamera* view, int on) { view->show_axes = on; }
uint32_t GLView_display_flags_get(const GLKamera* view) { return view->display_flags; }
void GLView_display_flags_set(GLKamera* view, uint32_t flags) { view->display_flags = flags; }
void GLView_fov_set(GLKamera* view, double degrees) { ViewSetFieldOfView(view, degrees); }
void GLView_frustum_shift_set(GLKamera* view, double x, double y) { ViewSetFrustumShiftValues(view, x, y); }
void GLView_option_clear(int bits) { g_second_options &= ~bits; }
int GLView_option_get() { return g_second_options; }

// ------------------------------------------------------------------ screen

void ViewSetScreenOrigin(int x, int y)
{
    g_screen_origin[0] = x;
    g_screen_origin[1] = y;
}
int ViewScreenWidth() { return 0; }
int ViewScreenHeight() { return 0; }

// ----------------------------------------------------------- parallel work

int ParallelWorkerCount() { return 0; }
// The job and its data are ignored and never called.
int ParallelSpawn(void (*)(void*), void*) { return 0; }
void ParallelWait() {}

// ------------------------------------------------------------- status text

const char* ViewSetStatusText(const char* text)
{
    // The old copy is freed before the new one is made; a null text leaves no status. The returned
    // pointer stays valid until the next set or clear.
    delete g_status;
    g_status = text ? new std::string(text) : nullptr;
    return ViewGetStatusText();
}

void ViewClearStatusText()
{
    delete g_status;
    g_status = nullptr;
}

const char* ViewGetStatusText() { return g_status ? g_status->c_str() : nullptr; }

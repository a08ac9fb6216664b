/*
 * Binds figure nodes that have a camera block to a GL view held in that block, and draws figures
 * into the view through an overlay hook. The mode bit and distance reach the view only when
 * FIG_camera_open makes it, so they must be set before opening. The hooks are copied at opening
 * and again on each call to FIG_camera_apply_hooks. The overlay hook is a plain function without
 * context, so the camera and figure it draws, and the draw flags, live in file-wide globals shared
 * by every camera: the last FIG_camera_show decides what all overlays draw. Most other functions
 * forward to the view and do nothing while the camera has none.
 */
#include "installation/figure_camera.h"

#include "installation/figure_internal.h"
#include "installation/figure_node.h"
#include "installation/figure_walk.h"

#include "image/image.h"
#include "report/report.h"
#include "runtime/display_material.h"
#include "runtime/mesh_import.h"
#include "runtime/texture_cache.h"
#include "view/gl_lights.h"
#include "view/snapshot.h"
#include "view/sylv_window.h"
#include "view/view_bridge.h"
#include "view/view_record.h"

#include <QOpenGLWidget>

#include <GL/gl.h>

namespace {

constexpr const char* kPuppetTexture = "puppet/texture.rgb";

// Used by the overlay and FIG_camera_draw_now until set; 1769 includes the 0x80 bit, so by default
// figures are drawn with the puppet texture.
int g_draw_flags = 1769;
// The pair the overlay draws.
FIG_Node* g_overlay_camera = nullptr;
// While this is null the overlay draws nothing, so showing a null figure turns the figure off in
// every view that has the hook.
FIG_Node* g_overlay_figure = nullptr;

GLKamera* view_of(const FIG_Node* camera)
{
    // Null both for a node without a camera block and for a camera that has not been opened or
    // given a view.
    const FIG_CameraBlock* b = FIG_camera_of(camera);
    return b ? b->view : nullptr;
}

void after_draw(const FIG_Node* camera)
{
    const FIG_CameraBlock* b = FIG_camera_of(camera);
    if (b && b->after_draw)
        b->after_draw();
}

void overlay()
{
    if (!g_overlay_figure)
        return;
    // Draws with the last shown camera and its after-draw callback, whichever view is being
    // painted.
    FIG_figure_draw_material(g_overlay_camera, g_overlay_figure, g_draw_flags);
    after_draw(g_overlay_camera);
}

// A widget paints when its event loop comes round to it: the snapshot
// needs the frame now, and a grab of the widget's buffer paints it at once.
void paint_now(GLKamera* view)
{
    if (!view || ViewGetNoWidgets())
        return;
    // A widget of another class, or none, is left to paint on its own schedule.
    if (auto* gl = qobject_cast<QOpenGLWidget*>(view->widget))
        gl->grabFramebuffer();
}

} // namespace

void FIG_camera_set_view(FIG_Node* camera, GLKamera* view)
{
    // A view set here is not realized or hooked, and FIG_camera_open on a camera not yet opened
    // replaces it.
    if (FIG_CameraBlock* b = FIG_camera_of(camera))
        b->view = view;
}

GLKamera* FIG_camera_view(const FIG_Node* camera)
{
    return view_of(camera);
}

void FIG_camera_set_after_draw_cb(FIG_Node* camera, void (*fn)())
{
    if (FIG_CameraBlock* b = FIG_camera_of(camera))
        b->after_draw = fn;
}

void FIG_camera_set_mode_bit(FIG_Node* camera, int value)
{
    // Read only by FIG_camera_open, so a change after opening does not reach the view.
    if (FIG_CameraBlock* b = FIG_camera_of(camera))
        b->mode_bit = value;
}

void FIG_camera_set_mono_mode(FIG_Node* camera, int value)
{
    if (FIG_CameraBlock* b = FIG_camera_of(camera))
        b->mono_mode = value;
}

void FIG_camera_set_distance(FIG_Node* camera, float distance)
{
    // Like the mode bit, this reaches the view only in FIG_camera_open; FIG_camera_distance_set
    // changes an existing view directly.
    if (FIG_CameraBlock* b = FIG_camera_of(camera))
        b->distance = distance;
}

int FIG_camera_open(FIG_Node* camera)
{
    FIG_CameraBlock* b = FIG_camera_of(camera);
    if (!b) {
        Report_err("Error: try to open camera on node type %s\n", camera ? FIG_node_kind_name(camera) : "NULL");
        return 0;
    }
    // An open camera returns at once, without applying the hooks or distance again.
    if (b->opened)
        return 1;
    b->view = CameraNewClosed(nullptr);
    // On failure opened stays 0, so a later call tries again.
    if (!b->view)
        return 0;
    // The mode bit goes in before the view is realized; the hooks and the distance follow only
    // once opened is set.
    GLView_mode_bit_set(b->view, b->mode_bit);
    GLView_realize(&b->view->base);
    b->opened = 1;
    FIG_camera_apply_hooks(camera);
    ViewSetDistance(b->view, b->distance);
    return 1;
}

void FIG_camera_apply_hooks(FIG_Node* camera)
{
    FIG_CameraBlock* b = FIG_camera_of(camera);
    if (!b || !b->view)
        return;
    // Every stored hook is copied, null ones included, so a null hook in the block replaces
    // whatever the view held.
    ViewSetUserHookB(b->view, b->hook_b);
    ViewSetUserHookC(b->view, reinterpret_cast<void*>(b->navigate));
    GLView_component_hook_set(b->view, reinterpret_cast<void*>(b->pick));
    ViewSetUserHookD(b->view, b->hook_d);
    GLView_manipulate_hook_set(b->view, b->drag);
    GLView_pivot_hook_set(b->view, b->query);
    GLView_scene_hook_set(b->view, b->reset);
    GLView_quit_hook_set(b->view, b->quit);
}

void FIG_camera_show(FIG_Node* camera, FIG_Node* figure)
{
    FIG_CameraBlock* b = FIG_camera_of(camera);
    if (!b)
        return;
    // The pair is stored before the view checks, so a show on a camera without a view still
    // changes what every other view's overlay draws.
    g_overlay_camera = camera;
    g_overlay_figure = figure;
    if (!b->view)
        return;
    // The view paints later: the overlay stays until another figure is shown.
    GLView_overlay_hook_set(b->view, overlay);
    // An unopened view gets the hook but no paint request.
    if (!b->opened)
        return;
    if (b->redraw_all) {
        // The flag is used once: the next show only updates unless a full redraw is requested
        // again.
        b->redraw_all = 0;
        GLView_redraw(b->view);
    } else {
        GLView_update(b->view);
    }
}

void FIG_camera_show_all(FIG_Node* camera, FIG_Node* figure)
{
    // Requests the full redraw first, so the show below takes the redraw branch.
    FIG_camera_request_redraw(camera);
    FIG_camera_show(camera, figure);
}

void FIG_camera_draw_now(FIG_Node* camera, FIG_Node* figure)
{
    // Unlike a show, this leaves the overlay pair alone and draws into whichever GL context is
    // current.
    FIG_figure_draw_material(camera, figure, g_draw_flags);
    after_draw(camera);
}

void FIG_camera_draw_flags_set(int flags)
{
    g_draw_flags = flags;
}

int FIG_camera_draw_flags()
{
    return g_draw_flags;
}

Image* FIG_camera_snapshot(FIG_Node* camera, FIG_Node* figure, int width, int height)
{
    FIG_CameraBlock* b = FIG_camera_of(camera);
    GLKamera* view = b ? b->view : nullptr;
    if (!view || !b->opened)
        return nullptr;
    // Selection, axis and size are saved here, changed for the grab, and all put back before
    // returning.
    FIG_Node* selected = b->selected;
    const int axis = GLView_axis_get(view);
    b->selected = nullptr;
    GLView_axis_set(view, 0);
    int old_width = 0, old_height = 0;
    GLView_size_get(view, &old_width, &old_height);
    GLView_size_set(view, width, height);
    FIG_camera_hook_b(camera);
    // Installs the overlay for this figure and forces a full redraw at the snapshot size; the
    // overlay pair stays on this figure afterwards.
    FIG_camera_show_all(camera, figure);
    // The frame must be painted before ViewGrabFront reads it.
    paint_now(view);
    Image* image = ViewGrabFront(view);
    if (image)
        Image_color_key_alpha(image, 0, 0, 0);
    GLView_axis_set(view, axis);
    GLView_size_set(view, old_width, old_height);
    b->selected = selected;
    return image;
}

// ------------------------------------------------------------ forwarders

void FIG_camera_viewport_set(FIG_Node* camera, double a, double b, double c, double d)
{
    if (GLKamera* v = view_of(camera))
        GLView_viewport_set(v, a, b, c, d);
}

void FIG_camera_viewport_fractions_set(FIG_Node* camera, double x0, double x1, double y0, double y1)
{
    if (GLKamera* v = view_of(camera))
        GLView_viewport_fractions_set(v, x0, x1, y0, y1);
}

void FIG_camera_size_set(FIG_Node* camera, int width, int height)
{
    if (GLKamera* v = view_of(camera))
        GLView_size_set(v, width, height);
}

void FIG_camera_size_get(FIG_Node* camera, int* width, int* height)
{
    if (GLKamera* v = view_of(camera))
        GLView_size_get(v, width, height);
}

// Windows are placed by the window system: the position stays as it is.
void FIG_camera_position_set(FIG_Node*, int, int) {}

void FIG_camera_screen_size_get(FIG_Node*, int* width, int* height)
{
    // The camera is not consulted: the size is the screen's, with or without a view.
    GLView_screen_size_get(width, height);
}

void FIG_camera_hook_b(FIG_Node*) {}
void FIG_camera_hook_a(FIG_Node*) {}

void FIG_camera_cull_set(FIG_Node* camera, int on)
{
    if (GLKamera* v = view_of(camera))
        GLView_cull_set(v, on);
}

void FIG_camera_border_set(FIG_Node* camera, int on)
{
    if (GLKamera* v = view_of(camera))
        GLView_border_set(v, on);
}

void FIG_camera_axis_set(FIG_Node* camera, int on)
{
    if (GLKamera* v = view_of(camera))
        GLView_axis_set(v, on);
}

int FIG_camera_axis(FIG_Node* camera)
{
    GLKamera* v = view_of(camera);
    // Also 0 when the camera has no view.
    return v ? GLView_axis_get(v) : 0;
}

void FIG_camera_distance_set(FIG_Node* camera, double distance)
{
    if (GLKamera* v = view_of(camera))
        ViewSetDistance(v, distance);
}

void FIG_camera_frustum_shift_set(FIG_Node* camera, double x, double y)
{
    if (GLKamera* v = view_of(camera))
        GLView_frustum_shift_set(v, x, y);
}

void FIG_camera_param_set(FIG_Node* camera, int16_t value)
{
    if (GLKamera* v = view_of(camera))
        GLView_int372_set(v, value);
}

void FIG_camera_make_current(FIG_Node* camera)
{
    if (GLKamera* v = view_of(camera))
        ViewMakeCurrent(v);
}

Image* FIG_camera_grab(FIG_Node* camera)
{
    GLKamera* v = view_of(camera);
    return v ? ViewGrabFront(v) : nullptr;
}

void FIG_camera_title_set(FIG_Node* camera, const char* text)
{
    if (GLKamera* v = view_of(camera))
        GLView_title_set(v, text);
}

// ------------------------------------------------------------ drawing

void FIG_figure_draw(FIG_Node*, FIG_Node* figure, int flags)
{
    const bool textured = (flags & FIG_DRAW_TEXTURED) != 0;
    if (textured) {
        // Texture mode 0 and the puppet texture are set before the walk and cleared with a rebind
        // after it, so later drawing is untextured.
        Texture_mode_set(0);
        Texture_select("puppet", kPuppetTexture);
        Texture_rebind();
    }
    FIG_walk(figure, [](FIG_Node* n) {
        if (FIG_node_type(n) != FIG_GEOM)
            return;
        ImportObject* mesh = FIG_geom_mesh(n);
        if (!mesh)
            return;
        // Each mesh's world matrix is multiplied onto the caller's matrix inside a push and pop,
        // so one mesh's placement never carries over to the next.
        glPushMatrix();
        glMultMatrixf(FIG_node_world_matrix(n));
        Import_draw(mesh);
        glPopMatrix();
    });
    if (textured) {
        Texture_select(nullptr, nullptr);
        Texture_rebind();
    }
}

void FIG_figure_draw_material(FIG_Node* camera, FIG_Node* figure, int flags)
{
    // The material is selected and applied before drawing; the dark variant below only selects and
    // applies, leaving the drawing to the caller.
    Material_select("Puppet");
    GLUseMaterialCurrent();
    FIG_figure_draw(camera, figure, flags);
}

void FIG_figure_dark_material()
{
    Material_select("PuppetDark");
    GLUseMaterialCurrent();
}

#pragma once
// The figure camera: a CAMERA figure node bound to a view of its own, which
// shows one figure (a puppet, a key's pose) over the view's scene and hands
// the view's editing callbacks (navigate, pick, drag, query, reset, quit)
// to the camera's owner. Figures are drawn as their GEOM meshes placed at
// their world matrices.
//
// The view is made when the camera opens and stays the camera's: nothing
// here frees it. The figure the camera shows is remembered, and drawn at
// every paint of the view, until another is shown.
#include <cstdint>

struct FIG_Node;
struct GLKamera;
struct Image;

// Figure drawing flags.
enum {
    FIG_DRAW_PLAIN = 64,
    FIG_DRAW_SELECTION_MARKED = 104,
    FIG_DRAW_SELECTION = 105,
    FIG_DRAW_TEXTURED = 0x80,
};

void FIG_camera_set_view(FIG_Node* camera, GLKamera* view);
GLKamera* FIG_camera_view(const FIG_Node* camera);
void FIG_camera_set_after_draw_cb(FIG_Node* camera, void (*fn)());
void FIG_camera_set_mode_bit(FIG_Node* camera, int value);
void FIG_camera_set_mono_mode(FIG_Node* camera, int value);
void FIG_camera_set_distance(FIG_Node* camera, float distance);
// Makes and realizes the camera's view (no parent widget) and hands it the
// hooks; a second call changes nothing. 0, with a message, for a node that
// is not a CAMERA.
int FIG_camera_open(FIG_Node* camera);
void FIG_camera_apply_hooks(FIG_Node* camera);
// Shows the figure in the camera's view (a full redraw after
// FIG_camera_request_redraw, else an update).
void FIG_camera_show(FIG_Node* camera, FIG_Node* figure);
void FIG_camera_show_all(FIG_Node* camera, FIG_Node* figure);
// Draws the figure into the current GL context at once.
void FIG_camera_draw_now(FIG_Node* camera, FIG_Node* figure);
void FIG_camera_draw_flags_set(int flags);
int FIG_camera_draw_flags();
// The figure alone, width x height, black made transparent; the caller
// frees the image. Null without an open view.
Image* FIG_camera_snapshot(FIG_Node* camera, FIG_Node* figure, int width, int height);

// Forwarders to the camera's view (nothing while it has none).
void FIG_camera_viewport_set(FIG_Node* camera, double a, double b, double c, double d);
void FIG_camera_viewport_fractions_set(FIG_Node* camera, double x0, double x1, double y0, double y1);
void FIG_camera_size_set(FIG_Node* camera, int width, int height);
void FIG_camera_size_get(FIG_Node* camera, int* width, int* height);
void FIG_camera_position_set(FIG_Node* camera, int x, int y);
void FIG_camera_screen_size_get(FIG_Node* camera, int* width, int* height);
void FIG_camera_hook_b(FIG_Node* camera);
void FIG_camera_hook_a(FIG_Node* camera);
void FIG_camera_cull_set(FIG_Node* camera, int on);
void FIG_camera_border_set(FIG_Node* camera, int on);
void FIG_camera_axis_set(FIG_Node* camera, int on);
int FIG_camera_axis(FIG_Node* camera);
void FIG_camera_distance_set(FIG_Node* camera, double distance);
void FIG_camera_frustum_shift_set(FIG_Node* camera, double x, double y);
void FIG_camera_param_set(FIG_Node* camera, int16_t value);
void FIG_camera_make_current(FIG_Node* camera);
Image* FIG_camera_grab(FIG_Node* camera);
void FIG_camera_title_set(FIG_Node* camera, const char* text);

// Figure drawing into the current GL context: every GEOM mesh of the
// figure at its world matrix; flag 0x80 with the puppet texture.
void FIG_figure_draw(FIG_Node* camera, FIG_Node* figure, int flags);
// The same in the display material "Puppet".
void FIG_figure_draw_material(FIG_Node* camera, FIG_Node* figure, int flags);
void FIG_figure_dark_material();

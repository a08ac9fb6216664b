#pragma once
// The only way from a view to its widget (sylv_window.h), so that the rest
// of the view runs without any window; the display-option setters behind
// the widget's slots; the older display toggles and entry points of other
// programs; the renderer's parallel-work stubs; and the status text that
// the exporters and failed textures leave for the main window.
//
// Every bridge operation but ViewMakeCurrentIfOpen does nothing while the
// no-widgets flag (view_record.h) is set. The display setters act on the
// window view and request a redraw; they do nothing without one.
#include "view/view_record.h"

// Widget bridge
void ViewOpenWindow(GLKamera* view);
void ViewMakeCurrent(GLKamera* view);
int ViewSwapBuffers(GLKamera* view); // a repaint request; the no-widgets flag when set
void ViewHideWidget(GLKamera* view);
void ViewRealizeWidget(GLKamera* view);
int ViewMakeCurrentIfOpen(GLKamera* view); // 0
void ViewSetCullFace(GLKamera* view, int on);
void ViewSetViewportPixels(GLKamera* view, double a, double b, double c, double d);

// Display options of the window view (the widget's slots)
void setViewVertices(int on);
void setViewEdges(int on);
void setViewTriangles(int on);
void setViewShading(int on); // smooth when on, flat when off
void setViewNormals(int on);
void setViewSkeleton(int on);
void setViewFrames(int on);
void setViewSplines(int on);
void setViewMeshBalls(int on);
void setViewAttractors(int on);
void setViewAxis(int on);
void setViewMultisample(int on); // mode_flags 0x4
void setViewTexture(int on);
void setViewCulling(int on);

// Display toggles of the last initialised view. bit is one display_flags
// bit; VIEW_SHADE_FLAT or VIEW_SHADE_SMOOTH flips both shading bits,
// VIEW_SHOW_BALLS steps balls, small balls, none.
void ViewToggleDisplay(int bit);
void ViewToggleAxes();

// Entry points of other programs
void GLView_realize(cro_object* node);
int GLView_update(GLKamera* view);
int GLView_redraw(GLKamera* view);
void GLView_viewport_set(GLKamera* view, double a, double b, double c, double d);
void GLView_viewport_fractions_set(GLKamera* view, double x0, double x1, double y0, double y1);
void GLView_size_set(GLKamera* view, int w, int h);
void GLView_size_get(GLKamera* view, int* w, int* h);
void GLView_position_set(GLKamera* view, int x, int y);
void GLView_border_set(GLKamera* view, int on);
void GLView_rotate(cro_object* node, double ax, double ay, double az);
void GLView_move(cro_object* node, double x, double y, double z);
void GLView_screen_size_get(int* w, int* h); // 0 x 0
void GLView_cull_set(GLKamera* view, int on);
void GLView_mode_bit_set(GLKamera* view, int on);
void GLView_overlay_hook_set(GLKamera* view, ViewOverlayHook hook);
void GLView_manipulate_hook_set(GLKamera* view, ViewManipulateHook hook);
void GLView_pivot_hook_set(GLKamera* view, ViewPivotHook hook);
void GLView_scene_hook_set(GLKamera* view, ViewSceneHook hook);
void GLView_quit_hook_set(GLKamera* view, ViewQuitHook hook);
void GLView_component_hook_set(GLKamera* view, void* hook);
void GLView_idle_hook_set(GLKamera* view, int value);
void GLView_matrix_get(const GLKamera* view, float* out); // 16 floats
void GLView_title_set(GLKamera* view, const char* text);
void GLView_int372_set(GLKamera* view, int n);
void GLView_parent_set(GLKamera* view, QWidget* parent);
int GLView_axis_get(const GLKamera* view);
void GLView_axis_set(GLKamera* view, int on);
uint32_t GLView_display_flags_get(const GLKamera* view);
void GLView_display_flags_set(GLKamera* view, uint32_t flags);
void GLView_fov_set(GLKamera* view, double degrees);
void GLView_frustum_shift_set(GLKamera* view, double x, double y);
void GLView_option_clear(int bits);
int GLView_option_get(); // the second option word, 5758 at start

// Screen
void ViewSetScreenOrigin(int x, int y);
int ViewScreenWidth();  // 0
int ViewScreenHeight(); // 0

// Renderer's parallel work: no workers, so every job runs in the caller.
int ParallelWorkerCount(); // 0
int ParallelSpawn(void (*job)(void*), void* data); // 0: not handed over
void ParallelWait();

// Status text: an owned copy; NULL for none.
const char* ViewSetStatusText(const char* text);
void ViewClearStatusText();
const char* ViewGetStatusText();

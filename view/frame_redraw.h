#pragma once
// One frame of a view: background, lights, camera, axes, pivot marker,
// axis-lock circles and ground grid, the object tree with its transparency
// passes, the skeleton, motion paths and frames, the gizmos of meta-balls,
// attractors and lights, and the overlay hook; and when a frame is drawn.
//
// A redraw is requested with bit 0 of the view's redraw flags and happens
// at the next update or paint. With a widget, every frame is drawn inside
// the widget's paintGL: a redraw asked for elsewhere becomes a repaint
// request and keeps the request bits for the paint. Without a widget (or
// with the no-widgets flag) a frame is drawn into whatever GL context is
// current.
#include "view/view_record.h"

// Colours of the axes, lock circles, object frames and other lines.
extern const float VIEW_AXIS_X_COLOUR[3];
extern const float VIEW_AXIS_Y_COLOUR[3];
extern const float VIEW_AXIS_Z_COLOUR[3];
extern const float VIEW_FRAME_X_COLOUR[3];
extern const uint8_t VIEW_GRID_COLOUR[4];

int ViewRedraw(GLKamera* view); // 1
int ViewRedrawIfRequested(GLKamera* view);
void ViewClearChangedFlags(GLKamera* view);
int ViewUpdate(GLKamera* view); // 0 before the GL context is ready
GLKamera* ViewUpdatingView();
void KameraRedraw(cro_object* obj); // a view's per-frame draw step
void KameraRealize(cro_object* obj); // a view's realize (visit) callback

// The widget's hooks.
void ViewPaint(GLKamera* view);
void ViewResizeGL(GLKamera* view, int w, int h);
void ViewInitGL(GLKamera* view);

// Labels: drawn with the display lists of a bitmap font from list base on;
// with base 0 (as at start: no font is made) labels draw nothing.
void GL_text_draw(const char* text);
void GLFontBaseSet(int base);

void DrawAxes(double length, double width, const float* cx, const float* cy, const float* cz);
void ViewDrawGrids(GLKamera* view);
// Lines of one family: along axis line_axis, stepped along step_axis every
// multiple spacings, line width width.
void ViewDrawGridLines(const ViewGrid* grid, int step_axis, int line_axis, int multiple, double width);

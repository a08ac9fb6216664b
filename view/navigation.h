#pragma once
// Mouse and key navigation of a GLKamera view: turning by a virtual
// trackball, panning, dollying, axis locks, Shift's direction lock and
// Alt drags handed to the manipulation hook. The widget feeds presses,
// releases, motion and keys in; each operation updates the view's camera and
// requests a redraw, never draws. Pointer y is stored from the bottom of
// the window (height - y - 1).
//
// Bindings come from the process-wide mouse scheme (view_record.h):
//   scheme 0: left pans (dolly with Control), middle turns
//   scheme 1: left turns, left with middle dollies, middle pans
//   scheme 2: left turns, left with right dollies, right pans
struct GLKamera;

// Navigation modes of ViewMouseMode.
enum { VIEW_MODE_NONE = 0, VIEW_MODE_PAN = 1, VIEW_MODE_TURN = 2, VIEW_MODE_DOLLY = 4, VIEW_MODE_MIDDLE_CONTROL = 5 };

// Key codes of ViewKey besides the letters 'o', 'p', 'x', 'y', 'z'.
enum { VIEW_KEY_CONTROL = 1, VIEW_KEY_SHIFT = 2, VIEW_KEY_ALT = 3, VIEW_KEY_ESCAPE = 4 };

void ViewMousePress(GLKamera* view, int button, int x, int y); // button 1 left, 2 middle, 3 right
void ViewMouseRelease(GLKamera* view, int button, int x, int y);
void ViewMouseDrag(GLKamera* view, int x, int y);
void ViewMouseMotion(GLKamera* view);
int ViewMouseMode(const GLKamera* view);
void ViewKey(GLKamera* view, int code, int value); // value 1 pressed, 0 released
void ViewToggleLockAxisWrap(GLKamera* view, int axis);

// The rotation (4x4) of the current drag about centre, a model-space point.
void TrackballRotate(const GLKamera* view, const float* centre, float* out);
double TrackballProjectZ(double radius, double x, double y);
// How much of the current drag points away from centre on the screen:
// 1 straight away, -1 straight towards it.
double ScaleDragFactor(const GLKamera* view, const float* centre);

// The buttons wired directly: middle turns, left pans (dollies with
// Control); Shift's lock applies after the turn. No turntable, no axis lock.
void ViewMouseMotionAlt(GLKamera* view);

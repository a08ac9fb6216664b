#pragma once
// The renderer camera of a view: the scene text of the view's environment
// read, the view's object tree converted into the renderer's scene, and the
// scene rendered through the view into an image file. Nothing in the
// modeller calls it; the renderer never runs there on its own.
struct GLKamera;

// 1 when the render succeeded; 0 when the environment cannot be read or the
// render fails. With redraw flag 8 the view's shade_params rectangle (x0,
// y0, x1, y1) is the render window, reset to -1 afterwards. A path makes
// the renderer report its progress.
int ShadeCameraSetup(GLKamera* view, const char* path);

#pragma once
// The view's drawn-triangle counter: reset and read by the view's drawing
// code; mesh drawing adds one per triangle drawn in the plain-colour mode.
extern int DrawTriangleCount;

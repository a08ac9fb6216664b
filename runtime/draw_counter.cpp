/*
 * Holds the one definition of the view's drawn-triangle counter, starting at zero.
 */
#include "runtime/draw_counter.h"

int DrawTriangleCount = 0;

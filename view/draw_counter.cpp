/*
 * Defines DrawTriangleCount, which the tree drawing code zeroes on each reset.
 */
#include "view/draw_counter.h"

int DrawTriangleCount = 0;

#pragma once
// Drawing of the transparency triangle list (geometry/triangle_list.h):
// the sorted records, back to front, with their materials and textures.
#include "runtime/object.h"

// Draws the sorted list back to front with OpenGL; nothing without a list.
void TriangleListDraw(cro_object* root);

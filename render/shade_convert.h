#pragma once
// Converting a scene-graph tree into the renderer's vertex and triangle
// lists.
#include "render/shade_model.h"
#include "runtime/object.h"

// Appends the vertices and triangles of the tree (its geometry computed
// first) to the lists, numbering the new vertices after those already
// listed, with the current surface and texture. 1 when appended.
int Shade_tree_lists_append(cro_object* root, ShadeTriangleList* triangles, ShadeVertexList* vertices);

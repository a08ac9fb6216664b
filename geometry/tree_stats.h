#pragma once
// Walks over a finished scene graph for the status line and the exporters:
// triangle and point counts, the bounding box of a subtree, the snapping
// of point normals before export and a diagnostic dump. They read the
// rings the geometry pass filled and enter registered scenes through their
// references (each at most once at a time, so cyclic references end).
#include "runtime/object.h"

#include <cstdio>

// Triangles made by the last geometry pass.
int TreeTriangleCount();
// Triangles of the whole tree of obj (from its root), references expanded,
// imported meshes by their faces.
int TreeTriangleTotal(cro_object* obj);
// The same walk; the point count and the total go to the outputs given.
void TreeCountTriangles(cro_object* obj, int* points, int* triangles);
// Box of obj's subtree with obj's own placement applied once; an axis
// thinner than 1e-8 becomes [-0.5, 0.5].
void TreeBounds(cro_object* obj, float* min, float* max);
// Components of point normals within 1e-4 of 0, 1 or -1 become exactly that.
void CorrectNormals(cro_object* obj);
void DumpInformation(cro_object* obj, FILE* stream);

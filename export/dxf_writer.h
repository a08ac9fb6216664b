#pragma once
// The DXF writer: the scene graph as an AutoCAD DXF file of release AC1006
// — a header with the drawing extents (the box of the faces written), an
// empty BLOCKS section and one 3DFACE per triangle (its fourth corner
// repeating the third), on a layer named after the triangle's surface
// ("Default" without one). The shared traversal gives the vertices, kept in
// the writer's own array, and the faces, whose corners never index outside
// it.
#include <cstdio>

struct cro_object;

// 1; 0 when the vertices found no room (the header is written, no face).
int ExportDXF_write(cro_object* root, FILE* file);
// Everything up to the ENTITIES section header, extents of the rings of
// root's tree (the write's own header has those of the faces it writes).
void ExportDXF_header_write(cro_object* root, FILE* file);

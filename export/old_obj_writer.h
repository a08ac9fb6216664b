#pragma once
// The older Wavefront OBJ writer over the shared traversal: a header, all
// vertices with their texture coordinates and normals, then the faces
// group by group ("g Obj_<group>") with "usemtl" and "usemap" switches and,
// given a material file, its entries written on first use. It reads the
// OBJ writer's settings (the material file name, the MTL style) and keeps
// its own table of materials: a node's display material becomes
// "<component>Shader" (made unique), a surface name the display table
// cannot answer takes the default material's values, so that every
// "usemtl" names a material the file defines. Nothing in the modeller
// calls it.
#include <cstdio>

struct cro_object;

// 0 without a file; else 1.
int ExportOBJ_write_old(cro_object* root, FILE* file, FILE* material_file);

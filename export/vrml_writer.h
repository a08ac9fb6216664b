#pragma once
// The VRML 1.0 writer: the scene graph as one VRML 1.0 ASCII file — shared
// coordinate, normal and texture-coordinate lists, then the faces grouped
// by material, each registered scene written once under DEF at its first
// use and placed again by USE inside a MatrixTransform. No camera is
// written.
//
// DEF and USE names are the scene names with every character a VRML 1.0
// name forbids, and a leading digit, turned into '_'. A further use met
// before its scene's DEF writes its own faces where it stands.
#include <cstdio>
#include <string>

struct cro_object;
struct MaterialEntry;

// 1 (the view flags are not used).
int ExportVRML_write(cro_object* root, FILE* file, int view_flags);
void ExportVRML_material_write(FILE* file, const MaterialEntry* material);
// The VRML 1.0 name made from a name.
std::string ExportVRML_name(const char* name);

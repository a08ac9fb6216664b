#pragma once
// The OBJ writer: the scene graph as a Wavefront OBJ file with its
// materials in a companion material file, in the MTL style ("newmtl") or
// a shader-group style, from one run of the export framework. The caller
// opens both streams and closes them; the options, the material file name
// and the clock are process-wide settings kept for the program run.
#include <cstdio>
#include <ctime>

#include "export/export_header.h"
#include "export/export_run.h"

struct cro_object;
struct ExportMaterial;

// 0: MTL style (the start value), 1: shader-group style.
void ExportOBJ_mtl_format_set(int format);
int ExportOBJ_mtl_format_get();

// The material file's name, for the "mtllib" line (up to 199 characters;
// NULL empties it). Returns the stored length with its terminator, 0 for NULL.
int ExportOBJ_mtl_path_set(const char* path);
const char* ExportOBJ_mtl_path_get();

// Writes root's tree to obj (nothing when obj is NULL) and the used
// materials to mtl (none when mtl is NULL). 0 when obj is NULL or the export
// run could not be made (out of memory: the file holds no scene), else 1.
int ObjWriteFile(cro_object* root, FILE* obj, FILE* mtl);
// The OBJ export's descriptor with the given callbacks of its shapes:
// (index, position, normal, tex) vertices, (index, tex) texture
// coordinates, full faces, group starts of a flat run with every start
// reported, one call per used material. NULL when out of memory.
ExportDesc* ExportOBJ_desc_new(ExportFn vertex, ExportFn texcoord, ExportFn face, ExportFn group_begin,
                               ExportFn material);
// The property lines of one material in the current style.
void ExportOBJ_material_props_write(FILE* file, const ExportMaterial* m);

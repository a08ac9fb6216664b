#pragma once
// The RIB export: the scene graph as a RenderMan RIB file that a renderer
// includes into a scene of its own - geometry with its materials as
// surface shader calls, and nothing else (no camera, display or world
// block). Every registered scene that has triangles is written once into
// an archive file of its own, "<name>Archive/<scene>.rib" beside the
// output, and placed by delayed-read procedurals; with the shader option a
// ".sl" surface shader file per material is written too. Archives and
// shader files land in the current directory (the export dispatcher makes
// it the output's). Names from the model become file names only after '/'
// and '\' are replaced and empty, "." and ".." names are made "_", alike
// in the file and in its reference, so nothing is written outside.
//
// Options and output names are process-wide and kept for the program run;
// material lists and the archive list live for one export.
#include "export/rib_binding.h"

#include <memory>
#include <vector>

struct cro_object;
struct MaterialEntry;

// Options (start values 0, 1, 0, 0, 0).
void ExportRIB_reverse_orientation_set(int on); // triangle corners in the opposite order
int ExportRIB_reverse_orientation_get();
void ExportRIB_negate_texcoord_set(int on); // texture t written as 1 - t
int ExportRIB_negate_texcoord_get();
void ExportRIB_binary_set(int on); // binary RIB instead of ASCII
int ExportRIB_binary_get();
void ExportRIB_create_shader_set(int on); // a ".sl" file per material
int ExportRIB_create_shader_get();
void ExportRIB_optimize_set(int on); // triangle pairs as bilinear patches
int ExportRIB_optimize_get();

// The output name: full name, base name (after the last '/', else the last
// '\') and directory (up to that separator; empty without one; "X:\" for a
// name "X:..."), and from them the archive directory (full name +
// "Archive") and the archive reference (base name + "Archive"). Defaults:
// "Tree", "Tree", ".". Long names are cut (base 99, others 199).
void ExportRIB_name_set(const char* name);
const char* ExportRIB_full_name_get();
const char* ExportRIB_base_name_get();
const char* ExportRIB_directory_get();

// A material of the export, made from a display material when one is given.
struct RibMaterial {
    char name[80];
    char texture_name[80];
    float diffuse[3];
    float ambient[3];
    float specular[3];
    float emission[3];
    float shininess;
    float alpha;
};

// One file's materials, in order of first use.
typedef std::vector<std::unique_ptr<RibMaterial>> RibMaterialList;

// The material with this name and texture name (an empty or missing name,
// or "Default", is "Default"), added when new with the display material's
// colours; the first request's colours win.
RibMaterial* ExportRIB_material_find_or_add(RibMaterialList* list, const char* name, const char* texture_name,
                                            const MaterialEntry* entry);
// The material block before a ring mesh: shading group, colour, opacity and
// surface; nothing when the material is the last one written.
void ExportRIB_material_write(const RibMaterial* material);

// The box of root's subtree in world coordinates, registered scenes shown
// where they are used; an axis thinner than 1e-8 becomes -0.5 .. 0.5.
void ExportRIB_bounds(cro_object* root, float min[3], float max[3]);

// Writes the main RIB file at path with its archives and shader files.
// 1 when the main file was written whole; 0 when it could not be opened
// or written ("can't open '<path>'" on the error stream; a regular file
// left half-written is removed).
int ExportRIB_write(cro_object* root, const char* path);

// Empty steps around the export that a caller may rely on running.
void ExportRIB_before_hook(cro_object* root);
void ExportRIB_prepare_hook(cro_object* root);
void ExportRIB_after_hook(cro_object* root);

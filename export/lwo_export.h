#pragma once
// The LightWave exports: the scene graph as an LWO2 object file, and the
// same structure under the form type "LC4D" for the C4D export. Two runs of
// the export framework: the first counts the points (of each group when
// every group becomes a layer), the second feeds the LWO2 writer
// (export/lwo_writer.h, export/lwo_surface.h): every used material a
// surface, points with their texture map, triangles with their corners in
// reverse order, seam corners in a per-corner map, polygon tags. A group
// without material takes the framework's "Default" material.
//
// The options are process-wide and keep their values for the program run.
// The LWO options are set by the export option dialog and the batch
// conversion; the C4D options have setters but nothing sets them, so the C4D
// export writes one layer per group.
struct cro_object;
struct ExportMaterial;

// LWO options: y-up (1), use alpha (1), apply bump map (1), multi-layer (0).
void ExportLWO_y_up_set(int on);
int ExportLWO_y_up_get();
void ExportLWO_use_alpha_set(int on);
int ExportLWO_use_alpha_get();
void ExportLWO_apply_bump_map_set(int on);
int ExportLWO_apply_bump_map_get();
void ExportLWO_multi_layer_set(int on);
int ExportLWO_multi_layer_get();
// C4D options, all 1 at start.
void ExportC4D_y_up_set(int on);
int ExportC4D_y_up_get();
void ExportC4D_use_alpha_set(int on);
int ExportC4D_use_alpha_get();
void ExportC4D_apply_bump_map_set(int on);
int ExportC4D_apply_bump_map_get();
void ExportC4D_multi_layer_set(int on);
int ExportC4D_multi_layer_get();

// Write root's tree to path: 1 when the file was written whole; 0 when it
// could not be opened or written ("can't open '%s'" on the error stream and
// in the export status text; a regular file left behind is removed) or an
// export run could not be made. LC4D mode never outlasts the call.
int ExportLWO_write(cro_object* root, const char* path);
int C4dWriteFile(cro_object* root, const char* path);

// For a caller of its own (none in the program): every used material of
// root's tree handed to fn; and the single-layer LWO export with use-alpha
// and apply-bump given, texture_fn deciding each surface's alpha flag (its
// result) and filling the preset file path (a buffer of 200 characters,
// empty for none), the writers' warning text copied to warning_out when
// given. Both leave the multi-layer option off.
typedef int (*ExportLWO_TextureFn)(ExportMaterial* material, const char* texture, char* preset_path);
void ExportLWO_materials_enumerate(cro_object* root, void (*fn)(ExportMaterial* material));
int ExportLWO_write_hooked(cro_object* root, const char* path, ExportLWO_TextureFn texture_fn, int use_alpha,
                           int apply_bump, char* warning_out, int warning_size);

// Callbacks of the runs (the C4D export runs the same ones).
struct ExportGroup;
void ExportLWO_cb_count_vertex(int index, const float* position, const float* normal, const float* tex,
                               const float* seam);
void ExportLWO_cb_count_face(const int* v, int first_seam, int zero, int last_seam);
void ExportLWO_cb_count_group_begin(ExportGroup* g);
void ExportLWO_cb_count_group_end(ExportGroup* g);
void ExportLWO_cb_material(ExportMaterial* m);
void ExportLWO_cb_group_begin(ExportGroup* g);
void ExportLWO_cb_group_end(ExportGroup* g);
void ExportLWO_cb_vertex(int index, const float* position, const float* normal, const float* tex, const float* seam);
void ExportLWO_cb_face(const int* v, int first_seam, int zero, int last_seam);

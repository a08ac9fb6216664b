#pragma once
// The 3DS export: the scene graph as a 3D Studio file, one triangle mesh
// object per used export group and one 3DS material per used export
// material. Two runs of the export framework: the first counts each
// group's vertices and faces (3DS announces them before the data), the
// second feeds the 3DS writer (export/threeds_writer.h). Grouped runs
// number vertices from 0 in every group, as 3DS objects do.
//
// The options are process-wide and keep their values for the program run;
// the export option dialog and the batch conversion set them.
struct cro_object;
struct ExportGroup;
struct ExportMaterial;

// Integer factor applied to every vertex position when use-scale is on.
void Export3DS_scale_set(int scale); // 10 at start
int Export3DS_scale_get();
void Export3DS_use_scale_set(int on); // 0 at start
int Export3DS_use_scale_get();

// Writes root's tree to path. 1 when the file was written whole; 0 when it
// could not be opened or written ("can't open '%s'" on the error stream and
// in the export status text; a regular file left behind is removed) or the
// export run could not be made. The export status text becomes the
// writer's warning text (NULL when there was none).
int Export3DS_write(cro_object* root, const char* path);

// Callbacks of the counting run.
void Export3DS_cb_count_vertex(int index, const float* position, const float* normal, const float* tex);
void Export3DS_cb_count_face(const int* v);
void Export3DS_cb_count_group_begin(ExportGroup* g);
void Export3DS_cb_count_group_end(ExportGroup* g);
// Callbacks of the writing run.
void Export3DS_cb_material(ExportMaterial* m);
void Export3DS_cb_group_begin(ExportGroup* g);
void Export3DS_cb_group_end(ExportGroup* g);
void Export3DS_cb_vertex(int index, const float* position, const float* normal, const float* tex);
void Export3DS_cb_face(const int* v);

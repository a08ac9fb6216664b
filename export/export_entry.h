#pragma once
// The export entry points of the writers that take a stream: the exporter
// camera of the format below the Plug object, the writer over the built
// graph, the camera gone again. The caller opens and closes the streams.
//
// Each returns 1 when the graph was written and every stream took
// everything (flushed, no error); 0 without a start object or a stream, or
// when writing failed. The plain forms put the camera stored in the model
// (the Root camera) into the file, the _view forms the camera the view
// shows.
#include <cstdio>

struct cro_object;

int SD_export_obj(FILE* stream, FILE* mtl_stream, int width, int height);
int SD_export_obj_view(FILE* stream, FILE* mtl_stream, int width, int height);
int SD_export_rayshade(FILE* stream, int width, int height);
int SD_export_rayshade_view(FILE* stream, int width, int height);
// The POV-Ray form of the transforms is PovSetMatrixStyle's.
int SD_export_pov(FILE* stream, int width, int height);
int SD_export_pov_view(FILE* stream, int width, int height);
int SD_export_koru(FILE* stream);
int SD_export_koru_view(FILE* stream);

// The RIB export entry point: no camera; snaps the normals of the start
// object's tree and writes it as RIB at path (export/rib_export.h) with
// the output names set before. 1 when the main file and its archives were
// written; 0 without a start object or when writing failed.
int SD_export_rib(const char* path, int width, int height);
// The same within the second family of entry points, which take the view's
// camera: the RIB export writes no camera, so the file is the same.
int SD_export_rib_view(const char* path, int width, int height);

// The 3DS export entry point: no camera; snaps the normals of the start
// object's tree and writes it as a 3D Studio file at path. 1 when the file
// was written whole; 0 without a start object (nothing written) or when the
// export failed (see Export3DS_write). The image size is not used. The
// _view form writes the same file (3DS holds no camera).
int SD_export_3ds(const char* path, int width, int height);
int SD_export_3ds_view(const char* path, int width, int height);
// The LightWave object export (LWO2) and the C4D export (the same under the
// form type "LC4D"), with the results of the 3DS export.
int SD_export_lwo(const char* path, int width, int height);
int SD_export_lwo_view(const char* path, int width, int height);
int SD_export_lwo2(const char* path, int width, int height);
int SD_export_lwo2_view(const char* path, int width, int height);

// The VRML export passes the view's display flags it keeps (0x200200).
int SD_export_vrml(FILE* stream, int width, int height);
int SD_export_vrml_view(FILE* stream, int width, int height);
int SD_export_dxf(FILE* stream, int width, int height);
int SD_export_dxf_view(FILE* stream, int width, int height);

// What every entry point does to the graph before its writer runs: a ring
// point whose normal is zero-length (the tip of a tube that ends in a
// point) takes the unit sum of the normals of the faces it is a corner of,
// a face without area counting with the sum of its corners' normals; so
// no file carries a normal of nothing. A point no face with a normal uses
// keeps its own.
void ExportNormalsRepair(cro_object* root);

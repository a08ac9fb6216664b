#pragma once
// The OBJ export entry point: the exporter camera of the OBJ export below
// the Plug object, the OBJ writer over the built graph, the camera gone
// again. The caller opens and closes the streams.
#include <cstdio>

// 1 when the graph was written and both streams took everything (flushed,
// no error); 0 without a start object or a stream, or when writing failed.
int SD_export_obj(FILE* stream, FILE* mtl_stream, int width, int height);

// The RIB export entry point: no camera; snaps the normals of the start
// object's tree and writes it as RIB at path (export/rib_export.h) with
// the output names set before. 1 when the main file and its archives were
// written; 0 without a start object or when writing failed.
int SD_export_rib(const char* path, int width, int height);
// The same within the second family of entry points, which take the view's
// camera: the RIB export writes no camera, so the file is the same.
int SD_export_rib_view(const char* path, int width, int height);

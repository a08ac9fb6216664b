#pragma once
// The LightWave object writer: an LWO2 file (an IFF FORM of big-endian
// chunks) written chunk by chunk as the export driver delivers the
// geometry: tags, then per layer the layer, its points with their texture
// map (two presized lists filled in parallel, point by point), the bounding
// box, the polygons, the discontinuous texture coordinates and the polygon
// tags; at the end the image clips and surfaces (export/lwo_surface.h).
//
// In LC4D mode (Lwo_open_lc4d) the same chunks go under the form type
// "LC4D", with one difference in the surfaces. The writer reads no export
// option; the driver swaps axes and makes the layers.
//
// Every call takes a NULL writer and does nothing; a chunk that is not
// open makes its calls do nothing (or answer -1). A point list or map left
// short of what it reserved is filled with zero points and in-order entries
// when it ends, so that its length and its parent's agree; records beyond
// the reservation are refused.
#include <cstdint>

struct LwoWriter;

// Set by Lwo_open_lc4d, cleared by Lwo_close_lc4d.
extern bool Lwo_lc4d_mode;

// The shared output file for path (export/chunk_output.h), the generator
// seeded with 1234, the FORM and its type. NULL only when memory runs out;
// an unopenable path gives a writer on a failed file, which writes nothing.
LwoWriter* Lwo_open(const char* path);
LwoWriter* Lwo_open_lc4d(const char* path);
// Ends open lists, deletes the writer (the FORM gets its length) and closes
// the file: 1 when it was opened and everything reached it, else 0 (a
// failed regular file is removed). The lc4d form also clears the mode.
int Lwo_close(LwoWriter* w);
int Lwo_close_lc4d(LwoWriter* w);

void Lwo_tags_begin(LwoWriter* w);
// The tag index of name (the same index for a name seen before); -1 when
// no tag list is open.
int16_t Lwo_tag_add(LwoWriter* w, const char* name);
void Lwo_tags_end(LwoWriter* w);

// Layer number, pivot, name, parent (-1: none). Polygon and point indices
// start again with every layer.
void Lwo_layer_write(LwoWriter* w, int number, const float* pivot, const char* name, int parent);

void Lwo_points_begin(LwoWriter* w, uint32_t count);
int Lwo_point_add(LwoWriter* w, const float* position); // its index, or -1
void Lwo_points_end(LwoWriter* w);
void Lwo_vmap_begin(LwoWriter* w, const char* name, uint32_t count);
void Lwo_vmap_add(LwoWriter* w, const float* uv);
void Lwo_vmap_end(LwoWriter* w);
void Lwo_bbox_write(LwoWriter* w, const float* minimum, const float* maximum);

void Lwo_polygons_begin(LwoWriter* w);
// n point indices and the polygon's surface (NULL: ""): its index, or -1.
int Lwo_polygon_add(LwoWriter* w, int n, const uint32_t* points, const char* surface);
void Lwo_polygons_end(LwoWriter* w);

// Per-corner texture coordinates: a point's second coordinate, the corners
// that use it, and the VMAD chunk of those corners.
void Lwo_vmad_uv_set(LwoWriter* w, uint32_t point, const float* uv);
void Lwo_vmad_corner_add(LwoWriter* w, uint32_t polygon, uint32_t point);
void Lwo_vmad_write(LwoWriter* w, const char* name);
// Each polygon's surface tag (polygons whose surface has no tag are left out).
void Lwo_ptag_write(LwoWriter* w);

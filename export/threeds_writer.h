#pragma once
// The 3D Studio file writer: a 3DS mesh file (little-endian chunks whose
// lengths count their 6-byte header) built from the calls of the 3DS export
// driver, written as the data arrive with one open chunk per level.
//
// Calling order: ThreeDS_open, ThreeDS_editor_begin; per material
// ThreeDS_material_write, optionally ThreeDS_texture_write,
// ThreeDS_material_end; per object ThreeDS_object_begin, its vertices,
// its faces, ThreeDS_object_end; then ThreeDS_editor_end and ThreeDS_close.
// A call out of order finds the chunk it needs missing and writes nothing;
// every call takes a NULL writer and does nothing with it.
//
// Names are cut to the format's limits (objects 10 characters, materials
// 15, texture file names 12) and numbered to stay unique in the file. An
// object announced with more than 65535 vertices or faces is buffered and
// written in parts of at most 65535 of each, every part an object of its
// own. The writer reads no export option and swaps no axes.
#include <cstdint>

struct ThreeDSWriter;

// Makes the shared output file for path (export/chunk_output.h), seeds the
// chunk writers' generator with 1234 and writes the file's root and version.
// NULL only when memory runs out; an unopenable path gives a writer on a
// failed file, which writes nothing.
ThreeDSWriter* ThreeDS_open(const char* path);
// Deletes the writer (the root gets its length) and closes the shared file:
// 1 when the file was opened and everything reached it, else 0 (a failed
// regular file is removed).
int ThreeDS_close(ThreeDSWriter* w);

void ThreeDS_editor_begin(ThreeDSWriter* w, uint32_t meshVersion);
void ThreeDS_editor_end(ThreeDSWriter* w);

// The alpha (opacity) goes into the transparency percentage, 1 - alpha.
void ThreeDS_material_write(ThreeDSWriter* w, const char* name, const float* ambient, const float* diffuse,
                            const float* specular, float shininess, float alpha, int singleSided);
// The texture map of the open material; the alpha flag is not written.
void ThreeDS_texture_write(ThreeDSWriter* w, const char* path, int alpha);
void ThreeDS_material_end(ThreeDSWriter* w);

// materialName: "" when the group has none (its faces then carry none).
void ThreeDS_object_begin(ThreeDSWriter* w, const char* name, uint32_t vertexCount, uint32_t faceCount,
                          const char* materialName);
void ThreeDS_vertex_add(ThreeDSWriter* w, const float* position, const float* tex);
// Vertex indices counted from 0 within the object.
void ThreeDS_face_add(ThreeDSWriter* w, uint32_t a, uint32_t b, uint32_t c);
void ThreeDS_object_end(ThreeDSWriter* w);

#pragma once
// The renderer's half of the shared traversal (export/shade_walk.h): a
// scene-graph tree turned into the renderer's vertex and triangle lists, or
// written as the renderer's scene text (.shade) that the scene language
// reads back.
//
// Converting into the lists appends: new vertices are numbered after those
// already listed, and triangles take the surfaces and textures the tree
// names (looked up for the current pass; a name the scene does not know
// takes the "Default" surface). Writing puts out the tree's cameras, then
// "vertices", the vertex lines, "triangles" and the triangle lines with the
// surface, texture, user value and local time lines that keep the
// triangles' state.
#include "render/shade_model.h"
#include "runtime/object.h"

#include <cstdio>

struct GLKamera;

// The output the traversal was last asked for: 1, the renderer's (lists or
// the .shade text). Kept for the callers that read it; nothing here
// branches on it.
extern int Shade_write_mode;

// Without a file: room for count vertices is reserved first ("can't alloc
// vertex-list for %d vertices !!!\n" and 0 when that fails), then every
// vertex appended. With a file: the vertex lines.
int Shade_vertices_convert(cro_object* root, ShadeVertexList* list, FILE* file, int count);
// Without a file: room for count + 1 triangles ("can't alloc
// triangle-list !!!\n" and 0 when that fails), then every triangle of the
// last vertex conversion appended. With a file: the triangle lines.
int Shade_triangles_convert(cro_object* root, ShadeTriangleList* list, FILE* file, int count);
// The .shade text of a tree (the scene records reset first). 0 when the
// file did not take it all, or without a file (nothing to convert into).
int Shade_scene_convert(cro_object* root, FILE* file);
// The tree of object converted into the scene's lists after what they hold;
// a camera given becomes the renderer's view matrix first. 1 when both
// conversions succeed.
int Shade_scene_prepare(cro_object* object, GLKamera* camera);
// A primitive's tree (geometry computed first) appended to the lists with
// the scene's current surface, texture, user value and local time.
int Shade_tree_lists_append(cro_object* root, ShadeTriangleList* triangles, ShadeVertexList* vertices);

// The ".shade" export of the built scene with the exporter camera of the
// Root node's camera record (SD_export_shade) or of the interactive view
// (SD_export_shade_view). 1 when written, 0 without a built scene or when
// the stream did not take everything.
int SD_export_shade(FILE* stream, int width, int height);
int SD_export_shade_view(FILE* stream, int width, int height);

#pragma once
// The RayShade writer: the scene graph as a RayShade scene description.
// The file holds the camera, one named grid per group of one material,
// every registered scene as a named list (defined before its uses), and a
// grid named "Model" that places them all. It names surfaces
// ("applysurf", the surface word of primitives) without defining them: a
// file that includes this one defines them and instantiates Model.
//
// Triangles carry world positions with 4 significant digits, transforms 3,
// camera lines 6. The writer's state lives for one RayShadeWriteModel; the
// definition texts of analytic primitives from RayShadeDefinePrimitives
// until RayShadeReleasePrimitives.
#include <cstdio>

struct cro_object;

void RayShadeDefinePrimitives(cro_object* root);
void RayShadeReleasePrimitives(cro_object* root);
// Writes root's tree; the caller numbers it first (cro_number(root, 1)).
void RayShadeWriteModel(cro_object* root, FILE* stream);

// One triangle: points and normals are 3 floats (with a missing normal the
// normals are left out), texture coordinates 2; nothing when a point is
// missing.
void RayShadeWriteTriangle(FILE* stream, const float* const p[3], const float* const n[3]);
void RayShadeWriteTriangleUV(FILE* stream, const float* const p[3], const float* const n[3], const float* const uv[3]);

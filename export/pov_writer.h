#pragma once
// The POV-Ray writer: the scene graph as a POV-Ray scene fragment. The
// file holds the camera, one declared transform "tsf_<n>" per placed
// primitive and scene use, one declared object per group of one material,
// every registered scene as a declared object (before its uses) and a
// declared "Model" that places them all. Surface names are used as texture
// identifiers that a file including this one declares; it also
// instantiates Model.
//
// Identifiers made from names keep letters, digits and '_' and turn every
// other character into '_' (a leading digit gets a '_' before it), alike
// where they are declared and used. A declaration wraps its items in
// "object" when there is exactly one, else in "union".
//
// Triangles carry world positions with 5 significant digits, transforms 3.
// The writer's state lives for one PovWriteModel; the matrix style for the
// program run; the definition texts from PovDefinePrimitives until
// PovReleasePrimitives.
#include <cstdio>
#include <string>

struct cro_object;

// 2: a rotation matrix with a zero last row, then "translate"; 3 (the
// start value, and any other value): the twelve values with the
// translation in the last row.
void PovSetMatrixStyle(int style);

void PovDefinePrimitives(cro_object* root);
void PovReleasePrimitives(cro_object* root);
// Writes root's tree; the caller numbers it first (cro_number(root, 1)).
void PovWriteModel(cro_object* root, FILE* stream);

// One triangle of points and normals (3 floats each; without normals a
// flat triangle), in the texture given (none: NULL); nothing when a point
// is missing.
void PovWriteTriangle(FILE* stream, const float* const p[3], const float* const n[3], const char* texture);

// A POV-Ray identifier made from a name.
std::string PovIdentifier(const char* name);

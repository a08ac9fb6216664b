#pragma once
// The KORU writer: the scene graph in the scene format of the KORU
// renderer, in one pass that writes cameras, colour switches ("Fb"),
// placements of primitive and registered scenes ("usz") and triangles
// (imported meshes' faces too) as it meets them; then the registered scenes and, last, one scene per
// analytic primitive ("Szene"). It neither groups by material nor leaves
// Prune imports out.
//
// Triangles carry world positions with 5 significant digits, matrices 3
// (three rows of four: the rotation columns with the translation last).
// The definition texts live from KoruDefinePrimitives until
// KoruReleasePrimitives.
#include <cstdio>

struct cro_object;

void KoruDefinePrimitives(cro_object* root);
void KoruReleasePrimitives(cro_object* root);
// Writes root's tree; the caller numbers it first (cro_number(root, 1)).
void KoruWriteScene(cro_object* root, FILE* stream);
// One node and its subtree, placed by m (16 floats).
void KoruWriteNode(cro_object* node, FILE* stream, const float* m);

// One triangle: "pa" with the three normals, "p3" without them (a missing
// normal); nothing when a point is missing.
void KoruWriteTriangle(FILE* stream, const float* const p[3], const float* const n[3]);

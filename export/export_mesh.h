#pragma once
// Imported meshes as every writer takes them. An Import object shows a mesh
// read from a file (its private copy before the shared one); a writer puts
// its faces into the file like any other triangles, in the object's
// material. The mesh's vertex records are 1-based and each is one complete
// face corner (position, normal, texture coordinate); faces name them.
//
// Placing a mesh gives every record in world coordinates for one matrix:
// the position as a point, the normal as a unit direction. A normal of
// nothing (a record whose normal is zero-length) takes the normal of the
// first face that names it, so no writer writes a zero normal.
#include "runtime/object.h"

#include <vector>

struct Mesh;

// The mesh an Import object shows when it has a face to write; NULL for
// every other object, a Prune import and a mesh without faces or vertices.
const Mesh* ExportMeshOf(const cro_object* o);
// Its vertex records (1 to this count) and its faces.
int ExportMeshVertexCount(const Mesh* mesh);
int ExportMeshFaceCount(const Mesh* mesh);
// The 1-based vertex records the face names, in order; NULL when it names
// a record the mesh does not hold.
const int* ExportMeshFaceVertices(const Mesh* mesh, int face);

struct ExportMeshVertex {
    float position[3];
    float normal[3];
    float uv[2]; // the record's own texture coordinate
};

// out[i] for every record i (out[0] unused) placed by m (16 floats, row
// vectors).
void ExportMeshPlace(const Mesh* mesh, const float* m, std::vector<ExportMeshVertex>& out);
// Where an object's mesh lies: its world matrix, then the placement of the
// expanded scene use it is seen through (NULL: none). out: 16 floats.
void ExportMeshMatrix(const cro_object* o, const float* instance, float* out);

// Ring points and mesh vertices below root (references expanded) and the
// triangles of the same walk: the counts the writers' headers announce for
// what follows.
void ExportTreeCounts(cro_object* root, int* vertices, int* triangles);

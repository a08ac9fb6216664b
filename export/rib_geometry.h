#pragma once
// The RIB export's geometry: the triangles of one point ring written as a
// PointsPolygons mesh of de-duplicated vertices (position, normal and
// texture coordinates), or, with the optimise option, as bilinear patches
// made of triangle pairs plus the triangles no partner was found for.
// Everything is written into the current RIB context; the working arrays
// live for one ring and are sized from it (no limit on a ring's size).
#include "export/rib_binding.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

struct cro_object;
struct TubeRing;
struct RibMaterial;

// A ring's vertices: each distinct combination of the eight values
// (position, normal, s, t), compared as floats (so -0 equals 0 and a NaN
// equals nothing), keeps the index of its first appearance.
struct RibVertex {
    float position[3];
    float normal[3];
    float st[2];
};

struct RibVertexKeyHash {
    size_t operator()(const RibVertex& v) const;
};
struct RibVertexKeyEqual {
    bool operator()(const RibVertex& a, const RibVertex& b) const;
};

struct RibVertexList {
    std::vector<RibVertex> vertices;
    std::unordered_map<RibVertex, int, RibVertexKeyHash, RibVertexKeyEqual> index;
};

// The index of the vertex with these values, appended when none of the
// list has them all (*added tells which, when given).
int ExportRIB_vertex_find_or_add(RibVertexList* list, const float* position, const float* normal, const float* st,
                                 bool* added = nullptr);

// Writes one ring: texture t runs from t at the ring to t + t_advance at
// the next one, s is the ring coordinate times s_scale. A ring with
// triangles is preceded by the material's block (unless it is the last
// one written).
void ExportRIB_patches_from_triangles(TubeRing* ring, const RibMaterial* material, float t, float s_scale,
                                      float t_advance);

// Writes the ring of a point set or each ring of a point array, the
// texture t advancing by the ring's length times t_scale after each ring
// with points; returns the advanced t.
float ExportRIB_rings_write(cro_object* obj, const RibMaterial* material, float t, float s_scale, float t_scale);
// Writes the faces of the mesh an Import object shows (nothing for other
// objects) as one mesh like a ring's: s is the mesh's own u times s_scale,
// t its v times t_scale from t.
void ExportRIB_mesh_write(const cro_object* obj, const RibMaterial* material, float t, float s_scale, float t_scale);

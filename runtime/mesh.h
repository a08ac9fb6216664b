#pragma once
// Triangle meshes imported from Wavefront OBJ files with their MTL material
// file, cached once per file name, with the geometric edits and the OpenGL
// drawing of import objects.
#include <cstdint>

struct MaterialEntry;
struct ImportObject;

// One slot carrying a position, a normal and a texture coordinate. While a
// file is read, entry n holds the n-th "v", "vn" and "vt" of the file; after
// Mesh_unweld every entry is one complete face corner.
struct MeshVertex {
    int16_t used; // 1 once a position was stored; only used entries are moved
    int32_t index; // the entry's own slot number
    float position[3];
    float normal[3];
    float texcoord[3]; // u, v, w
};

// Entry 0 exists and is never written by the reader: OBJ indices are 1-based.
struct MeshVertexArray {
    int32_t count;
    int32_t capacity;
    MeshVertex* items;
};

struct MeshFace {
    int32_t vertex[3];
    int32_t normal[3]; // entry whose normal belongs to the corner, 0 = none
    int32_t texcoord[3]; // entry whose texcoord belongs to the corner, 0 = none
    float face_normal[3];
    int16_t corner_normals; // 1: all three corners have a non-zero normal
    int16_t material; // 0: the current display material; else 1 + index into materials
};

struct MeshFaceArray {
    int32_t count;
    int32_t capacity;
    MeshFace* items;
};

struct MeshMaterialList {
    int32_t count;
    int32_t capacity;
    MaterialEntry** items; // owned
};

struct Mesh {
    char name[200]; // the file name as passed to Mesh_load; the cache key
    MeshVertexArray* vertices;
    MeshFaceArray* faces;
    MeshMaterialList* materials; // NULL when no material was read
    MeshMaterialList* modulated_materials; // same length as materials, rewritten by modulated draws
};

struct MeshCache {
    Mesh** items;
    int32_t capacity;
    int32_t count;
};

// Vertex and face arrays. Growth adds max(1000, n) entries; new entries are
// zero with their own slot number. NULL / 0 when memory runs out.
MeshVertexArray* MeshVertexArray_new();
void MeshVertexArray_free(MeshVertexArray* a);
int MeshVertexArray_grow(MeshVertexArray* a, int32_t n);
// The entry at index i (i >= 0), extending count to i + 1 as needed.
MeshVertex* MeshVertexArray_at(MeshVertexArray* a, int32_t i);
MeshFaceArray* MeshFaceArray_new();
void MeshFaceArray_free(MeshFaceArray* a);
// A new zero face at index count; count advances.
MeshFace* MeshFaceArray_append(MeshFaceArray* a);

// Material lists: each appended material starts from the mesh template
// ("Default", grey) and gets the given name.
MeshMaterialList* MeshMaterialList_new();
void MeshMaterialList_free(MeshMaterialList* l);
MaterialEntry* MeshMaterialList_append(MeshMaterialList* l, const char* name);
MeshMaterialList* MeshMaterialList_copy(const MeshMaterialList* l);
// Appends copies of src's entries beyond dst's count, so both have one length.
int MeshMaterialList_extend(MeshMaterialList* dst, const MeshMaterialList* src);
// 1 + the index of the first material of that name, 0 when none.
int MeshMaterialList_find(const MeshMaterialList* l, const char* name);

// Returns the cached mesh of that file name (kind and normalise are then
// ignored), else reads and caches it. NULL for a NULL name or a failed read.
Mesh* Mesh_load(const char* name, int kind, int normalize);
// Reads an OBJ file (kind 1) and its MTL file into mesh; 1 on success.
int Mesh_read(Mesh* mesh, const char* name, int kind, int normalize);
Mesh* Mesh_new();
void Mesh_free(Mesh* mesh);
Mesh* Mesh_copy(const Mesh* mesh);
void Mesh_cache_clear();

int Mesh_bounds(const Mesh* mesh, float min[3], float max[3]);
// fn(position) for every vertex entry in use.
template <typename Fn>
void Mesh_positions_each(Mesh* mesh, Fn&& fn)
{
    if (!mesh || !mesh->vertices)
        return;
    MeshVertexArray* v = mesh->vertices;
    for (int32_t i = 1; i < v->count; ++i)
        if (v->items[i].used)
            fn(v->items[i].position);
}
void Mesh_normalize(Mesh* mesh);
void Mesh_translate(Mesh* mesh, double dx, double dy, double dz);
void Mesh_positions_scale(Mesh* mesh, double factor);
void Mesh_texcoords_scale(Mesh* mesh, double factor);
void Mesh_normals_scale(Mesh* mesh, double factor);
void Mesh_transform(Mesh* mesh, const float m[16]);

// Steps that end every read: face normals where a corner has none, texture
// coordinates from the positions where a corner has none, then unweld.
void Mesh_face_normals(Mesh* mesh);
// next_texcoord: the first texture-coordinate slot after the file's own.
int Mesh_default_texcoords(Mesh* mesh, int32_t next_texcoord);
// Rebuilds the vertex array so that every corner's three indices are equal,
// one entry per distinct (position, normal, texture coordinate); 0 when
// memory runs out (the mesh is then unchanged).
int Mesh_unweld(Mesh* mesh);
// Number of entries in use (the vertices a drawing sends).
int Mesh_vertex_count(const Mesh* mesh);

// Draws the object's private mesh, else its shared mesh, with the global
// drawing flags; pass 1, 1, 0, 0 to draw without a texture transform.
void Mesh_draw(ImportObject* obj, double su, double sv, double ou, double ov);

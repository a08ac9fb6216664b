#pragma once
// The import object through which an imported mesh takes part in the scene
// graph, and the slicing of every import object of a tree by the plane y = 0,
// written as OBJ text.
#include "runtime/cull_sphere.h"
#include "runtime/object.h"

#include <cstdint>

struct GFX_ext;
struct Mesh;
struct PointList;

// Class path "Base|AG|GFX|Import|ImportObj", kind GFX | Import.
struct ImportObject {
    cro_object base;
    GFX_ext* gfx;
    float texture_matrix[16]; // identity when created
    Mesh* mesh; // shared from the mesh cache, not owned
    Mesh* own_mesh; // private copy, owned; drawn and counted instead of mesh
    int16_t modulate_material; // non-zero: modulated draws (Mesh_draw)
    CullSphere cull; // written by the view's geometry pass
};

int Import_class(cro_object* obj, int value, cro_object* parent, void* param);
void Import_init(cro_object* obj);
void Import_destroy_cb(cro_object* obj);

// A new import object showing the cached mesh of that OBJ file; NULL after
// "can't open file '%s'" when the file cannot be read.
ImportObject* Mesh_import_open(const char* name);
void Import_destroy(ImportObject* obj);

// Edits of the shared mesh (every object sharing it sees them).
void Import_positions_scale(ImportObject* obj, double factor);
void Import_texcoords_scale(ImportObject* obj, double factor);
void Import_normals_scale(ImportObject* obj, double factor);
// The installation's one-number mesh edits: factor on every axis of every
// position; a fresh vertex entry for each distinct face corner (the number
// is not used). A null object is ignored.
void Import_mesh_translate(ImportObject* obj, double factor);
void Import_mesh_unweld(ImportObject* obj, double factor);

void Import_draw(ImportObject* obj);
int Import_face_count(const ImportObject* obj);
void Import_matrix_set(ImportObject* obj, const float m[16]);
// 1 for an object of kind Import with at least one face.
int Import_has_mesh(const cro_object* obj);

// Plane slicing. The cut points of one object, with the two faces each
// point joins (-1 = none).
struct SliceLink {
    int32_t first;
    int32_t second;
};

struct SliceLinkList {
    int32_t count;
    int32_t capacity;
    SliceLink* items;
};

struct SliceCuts {
    PointList* points;
    SliceLinkList links;
};

// The chains of cut points of one object, one point list per chain.
struct SliceChainList {
    int32_t count;
    int32_t capacity;
    PointList** items;
};

// Cuts mesh (already in world space) by y = 0 and links the cut points
// into chains; NULL when memory runs out. The steps: the cut points of every
// face edge, with the faces they join (0 when memory runs out), and the
// walk that links them into chains (it consumes the links).
SliceChainList* Mesh_slice(const Mesh* mesh);
int Mesh_slice_cuts(const Mesh* mesh, SliceCuts* cuts);
SliceChainList* SliceCuts_chains(SliceCuts* cuts);
void SliceCuts_clear(SliceCuts* cuts);
void SliceChainList_free(SliceChainList* chains);

// Writes the chains of every import object below root as OBJ text: vertex
// lines, then one face line per chain.
void Mesh_slices_write(cro_object* root, const char* name);
// Prints "number: %d" with the chain count of every import object.
void Mesh_slices_count(cro_object* root);
void Mesh_slices_report(cro_object* root, const char* name);

#pragma once
// The export framework: turns the scene graph into a stream of vertices,
// texture coordinates, triangles, group boundaries and materials that a
// format writer receives through callbacks. A writer makes a descriptor,
// sets flag words that choose the data and the callback shapes, sets its
// callbacks and runs it over the graph with ExportRun; then frees it.
//
// A run collects groups and materials (export/export_material.h), then
// walks the graph once for vertices and once for triangles (grouped: once
// per used group), counting vertices and texture coordinates from 0 so that
// faces refer to them by index. Ring points and the vertex records of
// imported meshes (export/export_mesh.h) are sent alike. The run state is process-wide: one run at a
// time, and a callback never starts another. The export indices of points
// and scenes, and the marks a grouped run leaves in ring points, stay valid
// until the next run's vertex pass.
#include "export/export_material.h"

#include <cstdint>

struct cro_object;

// Descriptor kinds for ExportDescSetFlags and ExportDescSetCallback.
enum : int {
    EXPORT_VERTEX = 0,
    EXPORT_TEXCOORD = 1,
    EXPORT_FACE = 2,
    EXPORT_GROUP = 6,
    EXPORT_GROUP_BEGIN = 7,
    EXPORT_GROUP_END = 8,
    EXPORT_MATERIAL = 9,
    EXPORT_RESERVED_CALLBACK = 32,
    EXPORT_PER_GROUP = 64,
    EXPORT_PER_MATERIAL = 128,
};

// Flag bits.
enum : uint32_t {
    // vertex word: callback shapes, the first one set wins in this order
    EXPORT_V_INDEX_SEAM = 0x100,   // index, position, normal, tex, seam; no texture callback
    EXPORT_V_INDEX_NOTEX = 0x80,   // index, position, normal, tex; no texture callback
    EXPORT_V_INDEX = 0x200,        // index, position, normal, tex
    EXPORT_V_INDEX_ALT = 0x400,    // the same
    EXPORT_V_NOTEX = 0x800,        // position, normal, tex; no texture callback
    EXPORT_V_SEAM = 0x1000,        // position, normal, tex, seam; no texture callback
    EXPORT_V_PLAIN = 0x2000,       // position, normal, tex
    EXPORT_V_PLAIN_ALT = 0x4000,   // the same
    EXPORT_V_ANY = 0x7f80,
    // A file is written: a normal of nothing is out of range too (below).
    EXPORT_V_NORMALS_CHECKED = 0x400000,
    // texture-coordinate word
    EXPORT_T_INDEX = 0x8000,
    EXPORT_T_PLAIN = 0x10000,
    // face word
    EXPORT_F_FULL = 0x20000,
    EXPORT_F_NORMALS = 0x40000,
    EXPORT_F_VERTICES = 0x80000,
    EXPORT_F_SEAM = 0x100000,
    EXPORT_F_ANY = 0x1e0000,
    EXPORT_F_DROP_DEGENERATE = 0x200000,
    // group word
    EXPORT_G_GROUPED = 0x08,
    EXPORT_G_REPORT = 0x10,
    EXPORT_G_NO_INSTANCES = 0x20,
    EXPORT_G_PER_GROUP = 0x40,
    // material word
    EXPORT_M_PER_MATERIAL = 0x80,
};

// Callback shapes (index: 0-based counter; tex: s, t; seam: the seam
// texture coordinate in seam-aware mode, else NULL).
typedef void (*ExportFn)();
typedef void (*ExportVertexIndexSeamFn)(int index, const float* position, const float* normal, const float* tex,
                                        const float* seam);
typedef void (*ExportVertexIndexFn)(int index, const float* position, const float* normal, const float* tex);
typedef void (*ExportVertexFn)(const float* position, const float* normal, const float* tex);
typedef void (*ExportVertexSeamFn)(const float* position, const float* normal, const float* tex, const float* seam);
typedef void (*ExportTexIndexFn)(int index, const float* tex);
typedef void (*ExportTexFn)(const float* tex);
// vertex, normal and texture indices of the three corners
typedef void (*ExportFaceFullFn)(const int* v, const int* n, const int* t);
typedef void (*ExportFaceNormalsFn)(const int* v, const int* n);
typedef void (*ExportFaceSeamFn)(const int* v, int first_seam, int zero, int last_seam);
typedef void (*ExportFaceFn)(const int* v);
typedef void (*ExportGroupFn)(ExportGroup* group);
typedef void (*ExportMaterialFn)(ExportMaterial* material);

struct ExportDesc {
    uint32_t mode; // derived by the run
    uint32_t vertex_flags;
    uint32_t texcoord_flags;
    uint32_t face_flags;
    uint32_t reserved[3];
    uint32_t group_flags;
    uint32_t material_flags;
    ExportFn vertex_cb;
    ExportFn texcoord_cb;
    ExportFn face_cb;
    ExportFn group_begin_cb;  // an ExportGroupFn
    ExportFn group_end_cb;    // an ExportGroupFn
    ExportFn reserved_cb;
    ExportFn per_group_cb;    // an ExportGroupFn
    ExportFn per_material_cb; // an ExportMaterialFn
    float epsilon; // squared distance below which a triangle is degenerate
    // Every position times this before it is checked and sent: the numbers
    // a file holds are those checked (a format's own scale overflows there).
    float scale;
};

ExportDesc* ExportDescNew(); // zero-filled, epsilon 1e-4, scale 1; NULL when out of memory
void ExportDescFree(ExportDesc* desc);
int ExportDescSetFlags(ExportDesc* desc, int kind, uint32_t value);
int ExportDescSetReal(ExportDesc* desc, uint32_t key, double value);
int ExportDescSetCallback(ExportDesc* desc, int kind, ExportFn fn);
// Casts a typed callback for ExportDescSetCallback.
template <typename Fn>
ExportFn ExportCallback(Fn fn)
{
    return reinterpret_cast<ExportFn>(fn);
}
// The shape of a file driver's run: its flag words and its vertex, face,
// group-begin, group-end and per-material callbacks (NULL: none).
struct ExportPass {
    uint32_t vertex_flags, face_flags, group_flags, material_flags;
    ExportFn vertex, face, group_begin, group_end, per_material;
    float scale = 1.0f; // of every position (ExportDesc)
};
// A descriptor of that shape run over root's tree and freed: what ExportRun
// answers, 0 when no descriptor could be made.
int ExportRunPass(cro_object* root, const ExportPass& pass);

// Runs desc over the whole tree containing node: 1, or 0 for a NULL
// descriptor and when the run's lists could not be allocated (then nothing
// was sent).
int ExportRun(ExportDesc* desc, cro_object* node);
// Faces the runs since the last reset handed to their writers, and what
// the writers that walk the graph themselves wrote (ExportFaceCountAdd,
// an analytic primitive counting as one); -1 when nothing was counted
// since then.
void ExportFaceCountReset();
void ExportFaceCountAdd(long long faces);
long long ExportFaceCount();

// Numbers out of range (NaN, infinite: an overflowed transform) never reach
// a file: every writer leaves out a triangle with such a corner and counts
// it here; the end of its write reports the count once ("%lld triangles
// with a number out of range left out of the export !!!") and starts again
// from 0. For a file (EXPORT_V_NORMALS_CHECKED, SHADE_NORMALS_CHECKED, the
// scene text writers) a normal of nothing (zero length: a face that
// collapsed at float precision, a ring point no face uses) is out of range
// too: no reader can shade with it.
bool ExportFinite(const float* v, int n);
bool ExportNormalInRange(const float* n);
// What a vertex out of range holds where a format's indices keep it: 0 for
// its numbers out of range, and this unit normal for a normal out of range.
extern const float kExportStandInNormal[3];
void ExportLeftOutAdd(long long triangles);
void ExportLeftOutReport();
// While on, nothing is counted or reported: a driver's run that only counts
// what its writing run will send tells nothing twice.
void ExportLeftOutQuiet(int on);
// Such a counting run: run() with the tally quiet; what run() answers.
template <typename Fn>
int ExportCountingRun(Fn&& run)
{
    ExportLeftOutQuiet(1);
    const int result = run();
    ExportLeftOutQuiet(0);
    return result;
}

// A Prune import (Import kind, "Prune" in the class path): every export
// leaves its children out.
int ExportIsPrune(const cro_object* o);

// Export indices the last run gave a ring point and a scene (-1: none).
struct TubePoint;
int ExportPointVertexIndex(const TubePoint* p);
int ExportPointTexIndex(const TubePoint* p);
int ExportSceneFirstVertex(const cro_object* scene);

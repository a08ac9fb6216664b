#pragma once
// Deformers: scene-graph objects of kind FFD that bend the geometry below
// them after the graph has been built for a frame - the ring points of
// point objects and the vertices of imported meshes, or in object mode the
// origins of the objects themselves. A deformer works as a free-form box
// whose six face points bulge the volume (box mode), a Bernstein lattice of
// (d + 1)^3 control points (lattice mode), three functions of (x, y, z)
// (function mode) or through the attractors below it (attractor mode).
//
// Life: the record is set up once when the deformer is created (functions,
// grids, control points, flags); its box, offset and attractor list are
// recomputed at every application. The control points and the attractor
// list are owned and freed by FFDDestroy. The traversals keep no state
// between calls but are not reentrant.
#include "runtime/attractor.h"
#include "runtime/matrix.h"
#include "runtime/object.h"

#include <cstdint>

struct GFX_ext;
struct PointList;

typedef double (*FFDFunc)(double x, double y, double z, void* arg);

enum : uint16_t {
    FFD_NORMALIZE = 0x1, // map into the unit cube of the deformation box and back
    FFD_OBJECTS = 0x2,   // move the origins of the objects below, not their points
    FFD_BOX = 0x4,       // box mode: the functions are the box-patch ones
    FFD_LATTICE = 0x8,
    FFD_ATTRACTORS = 0x10,
    FFD_OFF = 0x20, // deforms nothing; hides its subtree from outer deformers
};

// The function record: the box-patch functions receive it as argument.
struct FFDFunctions {
    FFDFunc func[3];  // x, y, z; NULL keeps that coordinate
    double factor[3]; // multiply the deformed coordinates; 1
    void* arg[3];
    V3 grid[3][2][16]; // per axis e, faces 0 and 1, 4x4 row-major; only component e is read
    V3 box_min;
    V3 box_max;
    V3 box_size;
    V3 offset; // added to every deformed coordinate
    uint16_t flags;
};

struct FFDObject {
    cro_object base;
    GFX_ext* gfx;
    FFDFunctions fn;
    AttractorList* attractors; // owned
    V3* control;               // owned; lattice mode
    int32_t control_count;     // (d + 1)^3 when the lattice is usable, else 0
    int16_t degree;            // 1..4; 3
};

// Bernstein basis B_{j,d}(t) of the lattice, d = 1..4, j = 0..d.
typedef double (*BernsteinFn)(double t);
extern const BernsteinFn BernsteinTable[4][5];

constexpr int FFD_DEGREE_MIN = 1;
constexpr int FFD_DEGREE_MAX = 4;

FFDObject* FFDGet(cro_object* obj); // NULL unless obj is of kind FFD
void FFDInit(cro_object* obj);
void FFDDestroy(cro_object* obj);
int FFDSize(cro_object* obj);
void FFDSetFuncX(cro_object* obj, FFDFunc fn);
void FFDSetFuncY(cro_object* obj, FFDFunc fn);
void FFDSetFuncZ(cro_object* obj, FFDFunc fn);
void FFDSetArgX(cro_object* obj, void* arg);
void FFDSetArgY(cro_object* obj, void* arg);
void FFDSetArgZ(cro_object* obj, void* arg);
void FFDSetScaleX(cro_object* obj, double f);
void FFDSetScaleY(cro_object* obj, double f);
void FFDSetScaleZ(cro_object* obj, double f);
// With FFD_BOX also installs the box-patch functions.
void FFDSetFlags(cro_object* obj, int flags);
void FFDSwitchOff(cro_object* obj);
void FFDSwitchOn(cro_object* obj);

// Lattice: the degree is clamped to 1..4. The control points are taken only
// from a list of exactly (d + 1)^3 points; any other list (or a later change
// of degree) leaves the deformer without control points, and lattice mode
// then leaves points where they are.
void HPatchSetDegree(cro_object* obj, int d);
void HPatchSetPoints(cro_object* obj, const PointList* list);
// Points from an array ending at the first point whose x is exactly 1e10.
void HPatchSetPointsRaw(cro_object* obj, const V3* pts);

// Box: pts[0..7] the corners (unused), pts[8..13] the face points at -x, +x,
// -y, +y, -z, +z. The default (+-1 axis points) is the identity.
void FFDSetBox(cro_object* obj, const V3* pts);
double FFDBoxEval(double u, double v, double w, int e, const FFDFunctions* rec);
double FFDBoxEvalX(double x, double y, double z, void* rec);
double FFDBoxEvalY(double x, double y, double z, void* rec);
double FFDBoxEvalZ(double x, double y, double z, void* rec);

// One point in the deformer's normalised (or plain) space, by mode.
void FFDDeformPoint(cro_object* obj, float* out, const float* in);
// The whole chain: normalise, deform, scale by the factors, map back, offset.
void FFDChainPoint(cro_object* obj, float* out, const float* in);

// Deformation box from the samples below the deformer.
void FFDBoxFromPoints(cro_object* obj);
void FFDBoxFromOrigins(cro_object* obj);
void FFDApplyPoints(cro_object* obj);
void FFDApplyOrigins(cro_object* obj);
// Applies every deformer of the tree, inner ones first.
void FFDApplyTree(cro_object* root);

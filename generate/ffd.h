#pragma once
// FFD and HyperPatch: base objects that build nothing of their own but
// deform everything rebuilt below them. The deformer record (runtime/
// deformer.h) heads the object; the post-build pass applies it once the
// whole graph stands. An FFD deforms by its three formulas of x, y and z
// over the unit cube of its deformation box, by the Bezier box of its patch
// points or through the attractors below it; a HyperPatch by a Bernstein
// lattice of (Basis + 1)^3 control points.
//
// Life: one rebuild. The objects point at their node's kind record, which
// outlives the graph; the formula functions read it at application time.
#include "generate/rebuild.h"
#include "runtime/deformer.h"

struct SD_Struct;
struct SD_FFD;
struct SD_HyperPatch;

// Deformation mode word handed to the deformer.
enum : int {
    SD_DEFORM_ON = FFD_NORMALIZE,
    SD_DEFORM_POINTS = FFD_OBJECTS, // Deform_Points
    SD_DEFORM_BEZIER = FFD_BOX,
    SD_DEFORM_PATCH = FFD_LATTICE,
    SD_DEFORM_ATTRACTOR = FFD_ATTRACTORS,
    SD_DEFORM_SEPARATOR = FFD_OFF,
};

struct FFDBaseObject {
    FFDObject ffd;   // the deformer comes first
    SD_BuildParams p; // node, instance number, frame
    const SD_FFD* record;
};

struct HPatchBaseObject {
    FFDObject ffd;
    SD_BuildParams p;
    const SD_HyperPatch* record;
};

// The mode an FFD or HyperPatch record asks for.
int ffd_mode(const SD_FFD* r);
int hpatch_mode(const SD_HyperPatch* r);

// The formula of one axis (0 x, 1 y, 2 z) at a point of the unit cube: the
// formula works on the cube moved to the origin; an axis without formula
// keeps the coordinate. base is the FFD base object.
double ffd_axis_value(int axis, double x, double y, double z, void* base);

int FFDBase(cro_object* obj, int value, cro_object* parent, void* param);
int HPatchBase(cro_object* obj, int value, cro_object* parent, void* param);

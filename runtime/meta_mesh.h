#pragma once
// Meta-meshes: a MetaMesh object collects the MMBall objects below it,
// finds which balls overlap, puts a knot where three mutually overlapping
// balls meet (a vertex of their power diagram), links knots whose triples
// share a pair of balls and hangs one tube object per link (and, with a knot
// class, one Knot object per knot of more than two links) below itself.
//
// Life: MetaMeshInit gives the object a zeroed MetaMeshRecord that it owns;
// MetaMeshBuild appends to the record's lists (a scene graph is rebuilt
// from scratch, so each MetaMesh is built once); MetaMeshFree releases the
// record and every ball, edge, knot and link in it. Tube and Knot objects
// point at knots of the record and are children of the MetaMesh, so they
// never outlive it.
#include "runtime/matrix.h"
#include "runtime/object.h"

#include <cstdint>

struct GFX_ext;

// A growable list of records: created with 10 entries, grown by 10.
struct MMList {
    int capacity;
    int count;
    void** items;
};

struct MMBallRec {
    V3 centre; // in the meta-mesh's coordinates
    float radius;
};

// The plane in which two overlapping spheres meet.
struct MMEdgeRec {
    V3 centre;    // centre of the intersection circle
    V3 direction; // unit, from ball a to ball b: the plane's normal
    MMBallRec* a; // earlier in the ball list
    MMBallRec* b;
};

struct MMKnot {
    V3 point;
    MMBallRec* a;
    MMBallRec* b;
    MMBallRec* c;
    MMEdgeRec* ab;
    MMEdgeRec* ac;
    MMEdgeRec* bc;
    int visited;
};

struct MMLink {
    MMKnot* lower; // by z
    MMKnot* upper;
};

struct MetaMeshRecord {
    MMList balls;
    MMList edges;
    MMList knots;
    MMList links;
};

// The record head of a MetaMesh object (kind GFX only). The slot where CM
// objects keep their CM_ext pointer holds the mesh record here; the class
// function of model generation reports sizeof(MetaMeshObject) plus its own
// data, if any, after it.
struct MetaMeshObject {
    cro_object base;
    GFX_ext* gfx;
    MetaMeshRecord* mesh;
    cro_class_fn edge_class;
    cro_class_fn knot_class; // NULL: no knot objects
    int32_t link_limit;
    int16_t resolution; // points of each tube ring
    float edge_width;   // diameter of the tubes
};

// The record head of an MMBall object: its radius factor sits in the same
// slot, as a float of its own (the slot stays pointer-sized).
struct MMBallObject {
    cro_object base;
    GFX_ext* gfx;
    union {
        float factor;
        void* unused;
    } slot;
};

MetaMeshRecord* MetaMeshRecordGet(const cro_object* obj);

void MetaMeshInit(cro_object* obj);
void MetaMeshFree(cro_object* obj);
int MetaMeshSize(cro_object* obj);
void MetaMeshSetEdgeClass(cro_object* obj, cro_class_fn cls);
void MetaMeshSetKnotClass(cro_object* obj, cro_class_fn cls);
void MetaMeshSetEdgeWidth(cro_object* obj, double width);
float MetaMeshGetEdgeWidth(const cro_object* obj);
void MetaMeshSetResolution(cro_object* obj, int n);
int16_t MetaMeshGetResolution(const cro_object* obj);

void MMBallInit(cro_object* obj);
float MMBallGetFactor(const cro_object* obj);
void MMBallSetFactor(cro_object* obj, double factor);

// Builds obj when it is-a MetaMesh; otherwise every MetaMesh below it.
void MetaMeshBuild(cro_object* obj);

// Tube objects along a link and the placement node of a knot object.
int MMEdge(cro_object* obj, int value, cro_object* parent, void* param);
int MMEdge1(cro_object* obj, int value, cro_object* parent, void* param);
int Knot(cro_object* obj, int value, cro_object* parent, void* param);
short MMEdgeExpand(cro_object* obj);
void* MMEdgeParamNew(MMKnot* lower, MMKnot* upper, double width, int resolution);
void* MMEdge1ParamNew(double width, double length, int resolution);
void* KnotParamNew(MMKnot* knot, const float* normal, cro_class_fn knot_class);

// Planes are (point, unit normal). Both return 0 and leave out alone when
// the system has no single solution (zero determinant), 1 otherwise.
int LinePlaneIntersect(float* out, const float* plane_point, const float* plane_normal,
                       const float* line_point, const float* line_dir);
// The line where two planes meet: a point and a unit direction.
int PlanePlaneIntersect(float* out_point, float* out_dir, const float* p1, const float* n1,
                        const float* p2, const float* n2);

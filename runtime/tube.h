#pragma once
// Rings of points: the geometry of every surface the scene graph draws or
// exports (imported meshes aside). An object of the Points family carries
// one ring (a closed circle or an open line in its local coordinates) that
// its matrix places; the view joins it to its parent's ring. A PointArray
// object carries a stack of rings joined to each other in order.
//
// A ring owns its point array, each point owns its triangle array, a ring
// array owns its rings; all are freed by the class's destroy callback
// (PointsFree, PointArrayFree). Rings are built once while the object is
// created; the view rewrites world positions, normals and triangles on
// every traversal. Allocation failures end the program (cro_fatal).
#include "runtime/object.h"
#include "runtime/placement.h"

#include <cstdint>

struct TubePoint;

struct TubeTriangle {
    TubePoint* b;
    TubePoint* c;
    float normal[3]; // unit normal of (B - A) x (C - A), world positions
    int32_t sort_index; // the triangle's record in the view's transparency list
};

// Shade flags of a point.
enum : uint8_t { TUBE_POINT_FLAT = 0x1 };
// Ring flags of a point.
enum : uint8_t {
    TUBE_POINT_CLOSING = 0x2, // last point of a closed ring: the texture seam follows
    TUBE_POINT_SINGLE = 0x4,  // the ring is this one point
    TUBE_POINT_MARK = 0x40,   // the exporters' working mark
};

struct TubePoint {
    float position[3]; // in the owning object's frame
    float normal[3];
    float world[3]; // position times the world matrix, written by the view
    float t;        // parameter along the ring (texture coordinate)
    uint8_t shade_flags;
    uint8_t ring_flags;
    uint16_t triangle_capacity;
    uint16_t triangle_count;
    // The indices an export pass gave the point (export/export_run.h),
    // meaningful only while export_pass names that pass.
    uint16_t export_seam;
    TubeTriangle* triangles;
    int32_t export_vertex;
    int32_t export_tex;
    uint32_t export_pass;
};

// Kind flags of a ring.
enum : uint8_t {
    TUBE_RING_CLOSED = 0x4,
    TUBE_RING_BUILT = 0x8,
};

struct TubeRing {
    int capacity;
    int count;
    TubePoint* points;
    uint8_t kind_flags;
    float weight; // share of the texture range along the tube
};

struct TubeRingArray {
    TubeRing* rings;
    int capacity;
    int count;
};

// Points flags of an object.
enum : uint16_t {
    POINTS_FLAG_A = 0x1, // not joined to the parent's ring
    POINTS_FLAG_B = 0x2, // joined point 0 to point 0
};

// Record layouts of the family: the mixins, then the class data.
struct PointsObject {
    CMObject cm;
    TubeRing ring;
    uint16_t points_flags;
};

struct PointArrayObject {
    PointsObject points;
    TubeRingArray array;
};

// Points a ring may hold: the object-level counts are 16 bits.
constexpr int TUBE_RING_MAX = 32767;
// Point counts whose angle step comes from the circle table.
constexpr int TUBE_CIRCLE_TABLE_MAX = 999;

// sin and cos of 2pi/n (2pi as the float 6.2831855) for n = 1..999.
float Tube_circle_sin(int n);
float Tube_circle_cos(int n);

// " tube: can't allocate %d bytes" on stdout, then cro_fatal(2): every
// failed allocation of points, rings and triangle arrays ends here.
[[noreturn]] void TubeAllocFailed(long long bytes);

// Ring level
void TubeRingAlloc(TubeRing* ring, int n);
void TubeRingGrow(TubeRing* ring);
void TubeRingAppend(TubeRing* ring, const float* position);
void TubePointClear(TubePoint* point);
void TubePointSet(TubePoint* point, const float* position);
TubeRing* TubeInitRing(TubeRing* ring, double radius, int n); // NULL for n <= 0
TubeRing* TubeInitLine(TubeRing* ring, double length, int n); // NULL for n <= 0
void TubeRingParamsClosed(TubeRing* ring);
void TubeRingParamsOpen(TubeRing* ring);
void TubeRingScale(TubeRing* ring, double sx, double sy, double sz);
void TubeRingTranslate(TubeRing* ring, double dx, double dy, double dz);
void TubeRingRotate(TubeRing* ring, double ax, double ay, double az);
void TubeRingTransform(TubeRing* ring, const float* m);
// fn(out, angle) writes the new position of a point at that angle about z.
typedef void (*TubeAngleFn)(float* out, double angle);
void TubeRingMapByAngle(TubeRing* ring, TubeAngleFn fn);
void TubeRingPlaceCircle(TubeRing* ring, double radius);
void TubeRingPlaceLine(TubeRing* ring, double length);
void TubeRingFree(TubeRing* ring);
int TubeRingSize(const TubeRing* ring);

void TubeArrayAlloc(TubeRingArray* array, int n);
int TubeArrayInit(TubeRingArray* array, double radius, int n, int count);
int TubeArrayInitLines(TubeRingArray* array, double length, int n, int count);
void TubeArrayFree(TubeRingArray* array);

// Object level
TubeRing* PointsRing(cro_object* obj);
TubeRingArray* PointArrayRings(cro_object* obj);
void PointsInit(cro_object* obj);
void PointArrayInit(cro_object* obj);
void PointsFree(cro_object* obj);
void PointArrayFree(cro_object* obj);
int PointsSize(cro_object* obj);
int PointArraySize(cro_object* obj);
int PointsIsPoints(const cro_object* obj);
cro_object* PointsFindAncestor(cro_object* obj, const char* name);
void PointsInitRing(cro_object* obj, int n);
void PointsInitRing2(cro_object* obj, int n);
void PointsInitLine(cro_object* obj, int n);
void PointsInitLine2(cro_object* obj, int n);
void PointsPlaceRing(cro_object* obj);
void PointsPlaceLine(cro_object* obj);
void PointArrayInitRings(cro_object* obj, int rings, int n);
void PointArrayInitLines(cro_object* obj, int lines, int n);
void PointsScale(cro_object* obj, double sx, double sy, double sz);
void PointsTranslate(cro_object* obj, double dx, double dy, double dz);
void PointsRotate(cro_object* obj, double ax, double ay, double az);
void PointsTransform(cro_object* obj, const float* m);
void PointsAlign(cro_object* obj, const float* direction);
void PointsMapByAngle(cro_object* obj, TubeAngleFn fn);
void PointArrayScale(cro_object* obj, double sx, double sy, double sz);
void PointArrayRotate(cro_object* obj, double ax, double ay, double az);
void PointArrayTranslate(cro_object* obj, double dx, double dy, double dz);
void PointArrayTransform(cro_object* obj, const float* m);
void PointsOrFlags(cro_object* obj, int bits);
// Lists end at a 0 entry and are used cyclically.
void PointsSetFlagsFrom(cro_object* obj, const int* list);
// Stops at the ring's end or at an entry whose x is 1e10.
void PointsSetPositions(cro_object* obj, const V3* list);
// Lists end at the value 1e10 and are used cyclically.
void PointsSetValues(cro_object* obj, const float* list);
void PointsSetRingValues(cro_object* obj, const float* list);
void PointsSetFlagA(cro_object* obj);
void PointsClearFlagA(cro_object* obj);
void PointsSetFlagB(cro_object* obj);
void PointsClearFlagB(cro_object* obj);
int PointsHasTriangles(cro_object* obj);

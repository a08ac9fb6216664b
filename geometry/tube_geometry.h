#pragma once
// The geometry pass: after each rebuild of the scene graph it moves every
// ring of points into world space, stitches each ring to the ring before it
// with triangles (closed rings with wrap-around, open rows without), stores
// face and vertex normals and leaves culling spheres on primitives,
// imported meshes and component nodes. Drawing, the transparency sort, the
// statistics and the exporters read what it leaves in the rings.
//
// Life: the triangles of a ring are owned by its points (runtime/tube.h)
// and stay valid until the next pass over the tree, which builds them again
// in the arrays the points keep. A triangle (V; A, B) is stored at V and faces along
// (A - V) x (B - V). Triangle arrays that cannot grow end the program
// (TubeAllocFailed).
#include "runtime/object.h"
#include "runtime/tube.h"

// Whole-tree passes. Both reset the triangle counter (DrawTriangleCount)
// and discard the transparency triangle list; DrawTreeSorted also hands
// each registered scene's placement to its registration.
void DrawTree(cro_object* root);
void DrawTreeSorted(cro_object* root);
// The triangles the last whole-tree pass made. The view's drawing resets
// and counts DrawTriangleCount again for what it draws; this count stays
// until the next pass.
int DrawTreeTriangleCount();

// The world and stitching pass below one object: P is the ring the
// object's ring joins, kind the kind bits (Tube 0x8, Area 0x10) of P's
// object, m the matrix accumulated above the object.
void DrawPointsNode(cro_object* obj, TubeRing* parent, uint32_t kind, const float* m);
// The normal pass over a tree: face normals into the triangles, their sum
// normalised into the points.
void DrawNormalsTree(cro_object* root);

// Stitching two rings; the triangles are stored at the points of a.
void RingStitchClosed(TubeRing* a, TubeRing* b, int search);
void RingStitchOpen(TubeRing* a, TubeRing* b);
// Sum of world distances that joining a to b from b's point offset costs.
double RingTwistCost(const TubeRing* a, const TubeRing* b, int offset);
// The offset RingStitchClosed joins with: of b's points when a has at least
// as many points as b, else of a's; the first of the cheapest.
int RingTwistOffset(const TubeRing* a, const TubeRing* b);

// Adding one triangle at v; 0 when it was not stored (two equal points; for
// the Once form also a missing point or an edge one of the three points
// already stores; or v's 16-bit count is full).
int VertexAddTriangle(TubePoint* v, TubePoint* a, TubePoint* b);
int VertexAddTriangleOnce(TubePoint* v, TubePoint* a, TubePoint* b);
void RingClearTriangles(TubeRing* ring);

// Calls fn(ring) for the ring of a point set and every ring of a point array.
template <typename Fn>
void PointsEachRing(cro_object* obj, Fn&& fn)
{
    if (!(obj->kind & CRO_KIND_POINTS))
        return;
    if (obj->kind & CRO_KIND_POINTARRAY) {
        TubeRingArray* array = PointArrayRings(obj);
        for (int i = 0; i < array->count; ++i)
            fn(&array->rings[i]);
        return;
    }
    fn(PointsRing(obj));
}

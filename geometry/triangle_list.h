#pragma once
// The transparency triangle list: the triangles of every transparent point
// set of the tree, with their materials, textures and texture coordinates,
// sorted back to front for the current view so that the blended pass can
// draw them in one go.
//
// The view draws the list (view/triangle_list_draw.h); this half holds no GL.
//
// Life: one process-wide list, built lazily by TriangleListPrepare after a
// geometry pass, sorted again whenever TriangleListSetView reports a new
// view, and freed by the next geometry pass (DrawTree). Records point into
// the rings' points and triangles, which live until that pass too; the
// placement matrices of scene references are owned by the list. A list or
// matrix list that cannot be had or grown ends the program (cro_fatal(2)).
#include "runtime/object.h"
#include "runtime/tube.h"

#include <cstddef>
#include <cstdint>

struct GLKamera;
struct MaterialEntry;

struct TriangleRecord {
    TubePoint* vertex;         // V, the point that stores the triangle
    TubeTriangle* entry;       // V's entry: the other points A, B and the face normal
    MaterialEntry* material;
    const char* image_name;    // texture image file name
    const char* texture_name;  // texture name
    float min[3];              // of the corners in sort space
    float max[3];
    float corners[3][3];       // V, A, B transformed by the sort matrix
    float tex_coords[3][2];    // s, t of V, A, B
    int32_t order;             // the index of the record at sorted position k (k = this index)
    const float* placement;    // of a scene reference, or NULL
};

struct TriangleList {
    int32_t count;
    int32_t capacity;
    TriangleRecord* records;
};

// Sort modes: by shared edges (32) or by overlap in depth (64).
enum : int { TRIANGLE_SORT_SHARED = 32, TRIANGLE_SORT_DEPTH = 64 };

// Collects the tree of root into a new list (any old one is freed).
void TriangleListCreate(cro_object* root);
// Creates the list when there is none and sorts it for the drawing flags'
// mode (0x40000: depth, else shared); it is then prepared.
void TriangleListPrepare(cro_object* root);
// The sort matrix becomes the view's modelview matrix; the list must be
// sorted again.
void TriangleListSetView(GLKamera* view, const float* modelview);
void TriangleListFree();

const TriangleList* TriangleListGet(); // NULL while there is none
int TriangleListIsPrepared();
// Set by the last collection when it met a transparent material.
int TriangleListAnyTransparent();
// The record at sorted position k.
const TriangleRecord* TriangleListSorted(int k);

// Sorts any list for a sort matrix and mode.
void TriangleListSort(TriangleList* list, const float* matrix, int mode);
// -1 when t1 lies in front of t2, 1 behind, 0 undecided.
int TriangleCompareDepth(const TriangleRecord* t1, const TriangleRecord* t2);
int TriangleCompareShared(const TriangleRecord* t1, const TriangleRecord* t2);

// A block of count entries of size bytes in place of block; prints
// "can't grow <what>" and ends the program when it cannot be had.
void* TriangleListGrow(void* block, long long count, size_t size, const char* what);

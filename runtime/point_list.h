#pragma once
// Growable lists of 3-float points: the core's one container for curves,
// paths, control points and colour lists; lists of lists; three-channel
// curves; their text blocks; and the Hermite resampling behind them.
//
// Lists that describe a function of x hold (x, y, 0) sorted by x, strictly
// increasing. Records and arrays come from the Mem_* wrappers, zero-filled.
#include "runtime/matrix.h"

#include <cstdio>

struct PointList {
    int allocated; // point slots in the array
    int count;     // points in use
    V3* points;    // null until a first array is made
};

struct PointLists {
    int allocated;
    int count;
    PointList** lists; // each list owned
};

struct Curve3 {
    char* name;         // file name, owned (free); null when none
    PointList* x;       // the three channels, (t, value, 0) sorted by t
    PointList* y;
    PointList* z;
    float cached_value[3]; // last colour-list evaluation
    float cached_key;      // its key; -1 in a new record
    short single;          // one list serves all three channels
};

// Largest "Size" a point-list block may declare.
enum { POINTS_READ_MAX = 1000000 };

// Lists
PointList* Points_new();
void Points_free(PointList* list);
PointList* Points_copy(const PointList* list);
// Installs `list` as *points and a copy of it as *rest, releasing what they
// held; without a list or a copy, releases `list`, changes nothing and
// returns 0.
int Points_install_with_rest(PointList* list, PointList** points, PointList** rest);
int Points_resample(PointList* list, int n, int closed);
int Points_insert_sorted(PointList* list, const float* p);
int Points_remove_at(PointList* list, int i);
int Points_remove_x(PointList* list, const float* p);
int Points_remove_nearest(PointList* list, const float* p, float radius);
int Points_append(PointList* list, const float* p);
int Points_find_near(const PointList* list, const float* p, double dist);
int Points_add_unique(PointList* list, const float* p, double dist);

// Lists of lists
PointLists* PointLists_new();
void PointLists_free(PointLists* lists);
PointLists* PointLists_copy(const PointLists* lists);
int PointLists_append(PointLists* lists, PointList* list);

// Curves
Curve3* Curve3_new();
void Curve3_free(Curve3* curve);
Curve3* Curve3_copy(const Curve3* curve);
void Curve3_point_add(Curve3* curve, float t, const float* p);
int Curve3_load(Curve3* curve);
int Curve3_save(const Curve3* curve);

// Text blocks. The readers run on the open tokenizer, after the caller has
// read the block's name, and leave it on the token after the closing brace.
// Points a block leaves out keep their placeholders; with full, a block whose
// points do not fill its Size refuses the input as well ("Line %d: Size %d,
// but %d points !!!" on the error stream, Text_refuse), as model files want.
PointList* Points_read(bool full = false);
int Points_write(const PointList* list, const char* name, FILE* file);
PointLists* PointLists_read(bool full = false);
int PointLists_write(const PointLists* lists, const char* name, FILE* file);
int Curve3_points_read(Curve3* curve);
int Curve3_points_write(const Curve3* curve, FILE* file);
// After a "Points" word: one block for all three channels, or three blocks
// joined by "Points" words; replaces the channels only when all could be read.
int Curve3_point_blocks_read(Curve3* curve);

// Hermite resampling. seg receives (p0, t0, p1, t1) for x, then y, then z.
void SplineSegmentSetup(float* seg, const PointList* src, int i, float tension, int flat);
// Fills every point of dst (dst->count of them) evenly in src's parameter.
// One source point gives that point everywhere, none gives zeros.
void SplineResample(const PointList* src, PointList* dst, float tension, int flat);
// The same for x alone (y and z stay 0), the step scaled by factor.
void SplineResampleX(const PointList* src, PointList* dst, float tension, int flat, float factor);

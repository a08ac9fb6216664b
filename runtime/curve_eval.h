#pragma once
// Numbers over point lists: a curve parameter y(x) as a smooth function, a
// 3D path walked by arc length, lengths and areas, and position lists that
// distribute items along a range.
//
// A curve of x holds (x, y, 0) with x strictly increasing. A position list
// holds (position, 0, marker): marker 1 for a position taken from a source
// list, 0 for an inserted one. New lists belong to the caller (Points_free);
// an allocation failure gives null.
#include "runtime/point_list.h"

// Curves of x
float Points_curve_eval(const PointList* list, float x); // clamped to [0, 1] between points
// Straight lines between the points; the end values outside them; 0 for none.
float Points_linear_eval(const PointList* list, float x);
// seg = (y_i, tangent, y_i+1, tangent) of segment i; flag 1 flattens turning points.
void Points_hermite_xy(float* seg, const PointList* list, int i, int n, int flag);
void Curve3_eval(const Curve3* curve, float t, float* out);

// Paths
float Points_length(const PointList* list);
// seg = (p0, tangent, p1, tangent) per coordinate, x group first; k weights the tangents.
void Points_hermite_xyz(float* seg, const PointList* list, int i, float k, int flag);
int Points_eval(const PointList* list, float t, float k, float length, float* out);
int Points_eval_full(const PointList* list, float t, float k, float* out);

// Areas under a curve of x
float Points_area(const PointList* list);
float Points_area_inverse(const PointList* list, float a);

// Position lists
PointList* Points_sample_by_area(const PointList* list, float a);
PointList* Points_sample_from_zero(const PointList* list, float a);
PointList* Points_refine(const PointList* list, int m);
PointList* Points_distribute(const PointList* list, int m);
PointList* Points_interleave(const PointList* list, int m);
PointList* Points_merge(const PointList* a, const PointList* b);

// Uniform Catmull-Rom spline through n values at t in [0, 1]: v[1] at 0,
// v[n - 2] at 1; 0 for fewer than four values.
double SF_spline_eval(double t, int n, const float* v);

#pragma once
// The two leaf kinds. A Leaf is a blade of segments along its length, bent by
// rotation ranges, its width given by a set of shape control points
// (ShapeKnots, animated only with ApplyShape set) and bent further by
// phototropism and gravitropism curves; a Leaf_Heart is a heart-shaped leaf
// of two shape ranges and a scale vector. Family of model/type_record.h
// (prefixes SD_leaf_ and SD_leafheart_); every operation accepts null.
#include "model/type_record.h"

#include <cstdint>

struct SD_Leaf {
    char type_name[SD_TYPE_NAME_SIZE]; // "Leaf"
    FValue move_scale;                 // single, written as a plain number
    FValue length[2];                  // interpolated with clamp flag 1
    SD_Range3 rot[2];
    SD_FVec3 scale[2];
    Range shape[2];
    Range dense[2];
    IValue shape_knot_count[2];
    FValue segments[2];                // interpolated with clamp flag 1
    FValue rad_deform[2];              // interpolated with clamp flag 1
    SD_FlatCurve phototropism;
    SD_FlatCurve gravitropism;
    int16_t apply_shape;
    int16_t top;
    SD_ControlPoints shape_knots;      // the blade's outline
};

struct SD_Leaf_Heart {
    char type_name[SD_TYPE_NAME_SIZE]; // "Leaf_Heart"
    Range shape_y[2];                  // the fold
    Range shape_z[2];                  // the outline
    SD_FVec3 scale[2];
};

int SD_leaf_init(SD_Leaf* r);
SD_Leaf* SD_leaf_new();
int SD_leaf_free(SD_Leaf* r);
SD_Leaf* SD_leaf_copy(const SD_Leaf* r);
int SD_leaf_interpolate(SD_Leaf* r, void* const* keys, const float* times, int count, int n, int clamp);
int SD_leaf_set_sample(SD_Leaf* r, int index);
int SD_leaf_take_over(SD_Leaf* source, void* const* targets, int count);
int SD_leaf_clear(SD_Leaf* r);
// Both ShapeKnots lists resampled to the shape knot count.
int SD_leaf_resize_points(SD_Leaf* r);
// The ShapeKnots set becomes a copy of other's.
int SD_leaf_put_shape_knots(SD_Leaf* r, const SD_Leaf* other);

int SD_leafheart_init(SD_Leaf_Heart* r);
SD_Leaf_Heart* SD_leafheart_new();
int SD_leafheart_free(SD_Leaf_Heart* r);
SD_Leaf_Heart* SD_leafheart_copy(const SD_Leaf_Heart* r);
int SD_leafheart_interpolate(SD_Leaf_Heart* r, void* const* keys, const float* times, int count, int n,
                             int clamp);
int SD_leafheart_set_sample(SD_Leaf_Heart* r, int index);
int SD_leafheart_take_over(SD_Leaf_Heart* source, void* const* targets, int count);

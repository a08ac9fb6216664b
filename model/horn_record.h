#pragma once
// The Horn component's record: a chain of segments along a spine, placed by
// rotation, translation, scale, flap and screw ranges, optionally following
// a spline of control points (Knots), its cross-section shaped by a second
// set (ShapeKnots); the components named in Ribs sit along it. Family of
// model/type_record.h (prefix SD_horn_); every operation accepts null.
//
// The mode word switches between plain (1), smooth (2) and smooth with
// spline (6, bit 4). Smooth placement scales MoveScale by Segments; spline
// mode parks Dense in the saved Dense and runs with Dense 0..0 in [0, 10].
// Knots take part in animation only in spline mode, ShapeKnots only with
// ApplyShape set.
#include "model/type_record.h"

#include <cstdint>

struct PointLists;

enum {
    SD_HORN_PLAIN = 1,
    SD_HORN_SMOOTH = 2,
    SD_HORN_SPLINE = 4,
};

struct SD_Horn {
    char type_name[SD_TYPE_NAME_SIZE]; // "Horn"
    SD_Range3 rot[2];                  // rotation per segment
    SD_Range3 tr[2];                   // translation per segment
    Range shape[2];
    Range dense[2];                    // segment density
    Range scale[2];
    Range flap[2];
    Range screw[2];
    Range steps[2];
    Range saved_dense[2];              // Dense while spline mode replaces it
    IValue knot_count[2];              // spline control points
    IValue shape_knot_count[2];        // shape control points
    FValue segments[2];                // interpolated with clamp flag 1
    FValue unnamed[2];                 // kept, copied and sampled for the generator
    FValue length[2];
    FValue move_scale;                 // single, written as a plain number
    SD_NameList* ribs;                 // owned
    int16_t mode;                      // SD_HORN_* bits
    int16_t apply_shape;
    int16_t top;
    SD_ControlPoints knots;            // curve parameter: "Characteristic"
    SD_ControlPoints shape_knots;
    PointLists* height_field;          // owned or null
};

int SD_horn_init(SD_Horn* r);
SD_Horn* SD_horn_new();
int SD_horn_free(SD_Horn* r);
SD_Horn* SD_horn_copy(const SD_Horn* r);
int SD_horn_interpolate(SD_Horn* r, void* const* keys, const float* times, int count, int n, int clamp);
int SD_horn_set_sample(SD_Horn* r, int index);
int SD_horn_take_over(SD_Horn* source, void* const* targets, int count);
int SD_horn_clear(SD_Horn* r);

// mode 0 plain, 1 smooth, 2 spline; other values change nothing.
void SD_horn_set_mode(SD_Horn* r, int mode);
// Knots lists sized to the knot count; lists made here get the straight
// spline (0, 0, 20 j/(n-1)).
int SD_horn_default_spline(SD_Horn* r);
// Both ShapeKnots lists resampled to the shape knot count.
int SD_horn_resize_profile(SD_Horn* r);
// The Knots (ShapeKnots) set becomes a copy of other's.
int SD_horn_put_knots(SD_Horn* r, const SD_Horn* other);
int SD_horn_put_shape_knots(SD_Horn* r, const SD_Horn* other);

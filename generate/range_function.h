#pragma once
// A range's function as generation applies it: the range's built-in
// function or formula at a value (the value itself without one), and the
// same as the driver of a motion channel, whose argument is an int: the
// pairs are kept in a table for the chain being built and emptied when a
// top-level chain starts (range_drivers_reset). Beside it, how a chain's
// base puts a range into a motion channel, and a curve parameter's value.
#include "runtime/object.h"

struct Range;
struct SD_FlatCurve;

double range_apply(const Range& r, double x);

double range_driver(double value, int arg);
// The driver argument of r's function, -1 when it has none.
int range_driver_arg(const Range* r);
void range_drivers_reset();

// Motion channel which (0..2 move x, y, z; 3..5 rotate x, y, z) or extra
// channel i runs over the range through its function.
void range_channel_set(cro_object* obj, int which, const Range& r);
void range_extra_set(cro_object* obj, int i, const Range& r);

// The curve's piecewise-linear y at x, held at its ends; 0 without points.
double flat_curve_value(const SD_FlatCurve& c, double x);

#pragma once
// A range's function as generation applies it: the range's built-in
// function or formula at a value (the value itself without one), and the
// same as the driver of a motion channel, whose argument is an int: the
// pairs are kept in a table for the chain being built and emptied when a
// top-level chain starts (range_drivers_reset).
struct Range;

double range_apply(const Range& r, double x);

double range_driver(double value, int arg);
// The driver argument of r's function, -1 when it has none.
int range_driver_arg(const Range* r);
void range_drivers_reset();

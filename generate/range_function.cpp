/*
 * Evaluates a range's function and hands it to motion channels as a driver. A channel driver takes
 * only an int argument, so range_driver_arg puts each (function, formula) pair into g_drivers and
 * returns its index. range_driver looks that index up when the channel runs. range_drivers_reset
 * empties the table, after which no earlier index is valid. flat_curve_value gives a curve
 * parameter's piecewise-linear value.
 */
#include "generate/range_function.h"

#include "model/compound_param.h"
#include "model/param.h"
#include "runtime/placement.h"
#include "runtime/point_list.h"

#include <cstddef>
#include <vector>

namespace {

struct DriverEntry {
    SD_ShapeFn fn;
    SF_func* formula;
};
// Indices into this table are the channels' driver arguments; they last only until the next reset.
std::vector<DriverEntry> g_drivers;

} // namespace

double range_apply(const Range& r, double x)
{
    // A range without a function passes the value through unchanged.
    return r.func ? r.func(x, r.formula) : x;
}

double range_driver(double value, int arg)
{
    // An argument outside the table, including -1, returns the value unchanged.
    if (arg < 0 || arg >= static_cast<int>(g_drivers.size()))
        return value;
    const DriverEntry& e = g_drivers[static_cast<size_t>(arg)];
    return e.fn(value, e.formula);
}

// A linear search, so equal pairs share one index and only a new pair grows the table.
int range_driver_arg(const Range* r)
{
    if (!r || !r->func)
        return -1;
    for (size_t i = 0; i < g_drivers.size(); ++i)
        if (g_drivers[i].fn == r->func && g_drivers[i].formula == r->formula)
            return static_cast<int>(i);
    g_drivers.push_back({r->func, r->formula});
    return static_cast<int>(g_drivers.size() - 1);
}

void range_drivers_reset()
{
    g_drivers.clear();
}

// Without a function the channel gets a null driver and argument -1. Any which above 4 sets the
// rotate-z channel.
void range_channel_set(cro_object* obj, int which, const Range& r)
{
    const int arg = range_driver_arg(&r);
    CM_driver fn = arg >= 0 ? range_driver : nullptr;
    switch (which) {
    case 0: CMSetMoveXRange(obj, r.begin, r.end); CMSetMoveXDriver(obj, fn); CMSetMoveXArg(obj, arg); break;
    case 1: CMSetMoveYRange(obj, r.begin, r.end); CMSetMoveYDriver(obj, fn); CMSetMoveYArg(obj, arg); break;
    case 2: CMSetMoveZRange(obj, r.begin, r.end); CMSetMoveZDriver(obj, fn); CMSetMoveZArg(obj, arg); break;
    case 3: CMSetRotXRange(obj, r.begin, r.end); CMSetRotXDriver(obj, fn); CMSetRotXArg(obj, arg); break;
    case 4: CMSetRotYRange(obj, r.begin, r.end); CMSetRotYDriver(obj, fn); CMSetRotYArg(obj, arg); break;
    default: CMSetRotZRange(obj, r.begin, r.end); CMSetRotZDriver(obj, fn); CMSetRotZArg(obj, arg); break;
    }
}

void range_extra_set(cro_object* obj, int i, const Range& r)
{
    const int arg = range_driver_arg(&r);
    CMSetExtraRange(obj, i, r.begin, r.end);
    CMSetExtraDriver(obj, i, arg >= 0 ? range_driver : nullptr);
    CMSetExtraArg(obj, i, arg);
}

// Assumes the points are in rising x. Example: for (0,0) and (2,4), x = 1 gives 0 + 4*1/2 = 2.
// Below the first x it gives the first y, and past the last x the last y.
double flat_curve_value(const SD_FlatCurve& c, double x)
{
    const PointList* l = c.points;
    if (!l || l->count <= 0)
        return 0;
    if (x <= l->points[0][0])
        return l->points[0][1];
    for (int i = 1; i < l->count; ++i) {
        const float* a = l->points[i - 1];
        const float* b = l->points[i];
        if (x <= b[0])
            return b[0] > a[0] ? a[1] + (b[1] - a[1]) * (x - a[0]) / (b[0] - a[0]) : b[1];
    }
    return l->points[l->count - 1][1];
}

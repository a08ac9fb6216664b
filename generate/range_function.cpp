#include "generate/range_function.h"

#include "model/param.h"

#include <cstddef>
#include <vector>

namespace {

struct DriverEntry {
    SD_ShapeFn fn;
    SF_func* formula;
};
std::vector<DriverEntry> g_drivers;

} // namespace

double range_apply(const Range& r, double x)
{
    return r.func ? r.func(x, r.formula) : x;
}

double range_driver(double value, int arg)
{
    if (arg < 0 || arg >= static_cast<int>(g_drivers.size()))
        return value;
    const DriverEntry& e = g_drivers[static_cast<size_t>(arg)];
    return e.fn(value, e.formula);
}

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

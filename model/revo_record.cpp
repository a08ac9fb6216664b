/*
 * The Revo record on the shared record layout: one default record and two slot entries, built once
 * on first use, drive init, new, free, copy and the animation operations, with both the point
 * count and the profile animated. Init and new then replace the profile with the default half
 * circle, and new discards the record when that fails.
 */
#include "model/revo_record.h"

#include "runtime/point_list.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>

namespace {

const SD_RecordLayout* revo()
{
    static const SD_Revo defaults = [] {
        SD_Revo r = SD_record_named<SD_Revo>("Revo");
        SD_pair_fill(r.points, SD_ivalue_default(5, 3, 500));
        r.shape_knots.curve = SD_fvalue_default(0, 0, 1);
        r.shape_knots.second = SD_fvalue_default(0, 0, 1);
        return r;
    }();
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_IVALUE, offsetof(SD_Revo, points), SD_SLOT_PAIR_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_CPSET, offsetof(SD_Revo, shape_knots), SD_SLOT_ANIMATED, SD_TAKE_NONE},
    };
    static const SD_RecordLayout layout = SD_record_layout("Revo", &defaults, slots);
    return &layout;
}

} // namespace

int SD_revo_init(SD_Revo* r)
{
    if (!SD_record_init(revo(), r))
        return 0;
    return SD_revo_default_profile(r);
}

SD_Revo* SD_revo_new()
{
    auto* r = static_cast<SD_Revo*>(SD_record_new(revo()));
    if (r && !SD_revo_default_profile(r)) {
        SD_revo_free(r);
        return nullptr;
    }
    return r;
}

int SD_revo_free(SD_Revo* r) { return SD_record_release(revo(), r); }
SD_Revo* SD_revo_copy(const SD_Revo* r) { return static_cast<SD_Revo*>(SD_record_copy(revo(), r)); }
SD_RECORD_ANIMATION(revo, SD_Revo, revo)
int SD_revo_take_over(SD_Revo*, void* const*, int) { return 1; }

int SD_revo_default_profile(SD_Revo* r)
{
    // Resizing first gives both lists n points before they are written.
    if (!r || !SD_revo_resize_profile(r))
        return 0;
    const int n = r->points[0].value;
    const double pi = 3.14159265358979;
    for (PointList* list : {r->shape_knots.points, r->shape_knots.rest}) {
        // With n = 3, a runs -π/2, 0, π/2, so x = cos a gives 0, 1, 0 and z gives -0.5, 0, 0.5. A
        // single point lands at (1, 0, 0).
        for (int i = 0; i < n; ++i) {
            // One point has no half circle to spread over: it takes the middle.
            double a = n > 1 ? pi * i / (n - 1) - pi / 2 : 0;
            double z = n > 1 ? static_cast<double>(i) / (n - 1) - 0.5 : 0;
            list->points[i][0] = static_cast<float>(std::cos(a));
            list->points[i][1] = 0;
            list->points[i][2] = static_cast<float>(z);
        }
    }
    return 1;
}

int SD_revo_resize_profile(SD_Revo* r)
{
    return r ? SD_cpset_resize(&r->shape_knots, r->points[0].value) : 0;
}

int SD_revo_put_profile(SD_Revo* r, const SD_Revo* other)
{
    // A null record gives 0. A record put onto itself gives 1 with nothing done.
    if (!r || !other || r == other)
        return r && other ? 1 : 0;
    // Both copies are made before r's lists are released, so r is unchanged when a copy fails.
    PointList* points = Points_copy(other->shape_knots.points);
    PointList* rest = Points_copy(other->shape_knots.rest);
    if ((other->shape_knots.points && !points) || (other->shape_knots.rest && !rest)) {
        Points_free(points);
        Points_free(rest);
        return 0;
    }
    Points_free(r->shape_knots.points);
    Points_free(r->shape_knots.rest);
    r->shape_knots.points = points;
    r->shape_knots.rest = rest;
    return 1;
}

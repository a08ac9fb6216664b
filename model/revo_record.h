#pragma once
// The Revo component's record: a profile of control points revolved about
// the z axis, with its point count. Family of model/type_record.h; its
// take-over has nothing to take and returns 1.
#include "model/type_record.h"

struct SD_Revo {
    char type_name[SD_TYPE_NAME_SIZE]; // "Revo"
    IValue points[2];                  // profile point count
    SD_ControlPoints shape_knots;      // the revolved profile and its rest shape
};

int SD_revo_init(SD_Revo* r);
SD_Revo* SD_revo_new();
int SD_revo_free(SD_Revo* r);
SD_Revo* SD_revo_copy(const SD_Revo* r);
int SD_revo_interpolate(SD_Revo* r, void* const* keys, const float* times, int count, int n, int clamp);
int SD_revo_set_sample(SD_Revo* r, int index);
int SD_revo_take_over(SD_Revo* source, void* const* targets, int count);

// Both profile lists become the half circle from (0, 0, -0.5) through
// (1, 0, 0) to (0, 0, 0.5) with the point count's number of points.
int SD_revo_default_profile(SD_Revo* r);
// Both profile lists resampled to the point count.
int SD_revo_resize_profile(SD_Revo* r);
// The profile becomes a copy of other's (points and rest shape).
int SD_revo_put_profile(SD_Revo* r, const SD_Revo* other);

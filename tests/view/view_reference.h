/*
 * Each helper builds a ref::Mat from a GLKamera's fields in double precision, so a test can
 * compare the module's float matrices against them. The products are formed in a fixed order, and
 * that order must match the code under test for the results to agree.
 */
#pragma once
// The projection and the view transform of a view recomputed in double
// precision from their defining formulas, for the view tests.
#include "tests/runtime/matrix_reference.h"
#include "view/view_record.h"

#include <cmath>

namespace view_test {

inline double half_angle_tan(double focal)
{
    return std::tan(focal * 0.05 * 0.017453293005625408);
}

// m is the near plane's half height and r its half width: r scales m by viewport_ratio times
// aspect (or 1 without keep_aspect) and divides by zoom. With the defaults all three factors are
// 1, so r equals m.
inline ref::Mat perspective_ref(const GLKamera* v)
{
    const double n = v->near_clip, k = v->far_clip;
    const double t = half_angle_tan(v->focal);
    const double h = v->keep_aspect ? static_cast<double>(v->viewport_ratio) * v->aspect : 1.0;
    const double m = n * t, r = m * h / v->zoom;
    ref::Mat p{};
    p.m[0][0] = n / r;
    p.m[1][1] = n / m;
    p.m[2][2] = -(n + k) / (k - n);
    p.m[2][3] = -1.0;
    p.m[3][2] = -2.0 * n * k / (k - n);
    // The fixed rotation is applied ahead of the projection; the shift and the vertical flip are
    // then multiplied on the right, each only when set.
    ref::Mat out = ref::rot_x(1.5707963705062866) * p;
    if (v->shift_x != 0.0f || v->shift_y != 0.0f)
        out = out * ref::translation(v->shift_x, v->shift_y, 0.0);
    if (v->flip_vertical)
        out = out * ref::scaling(1.0, -1.0, 1.0);
    return out;
}

inline ref::Mat view_matrix_ref(const GLKamera* v)
{
    const float* c = v->camera_offset;
    const float* p = v->pivot_offset;
    // The pivot offset, the base matrix and the camera offset are applied in that order.
    // view_number 1 to 3 then adds a quarter turn, and the current eye's position is subtracted
    // from the translation row.
    ref::Mat out = ref::translation(p[0], p[1], p[2]) * ref::Mat::from(v->base.matrix) * ref::translation(c[0], c[1], c[2]);
    const double q = 1.5707963705062866;
    if (v->view_number == 1)
        out = out * ref::rot_z(q);
    else if (v->view_number == 2)
        out = out * ref::rot_z(-q);
    else if (v->view_number == 3)
        out = out * ref::rot_x(-q);
    for (int i = 0; i < 3; ++i)
        out.m[3][i] -= v->eye_positions[v->eye_index][i];
    return out;
}

} // namespace view_test

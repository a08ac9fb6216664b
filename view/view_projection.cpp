/*
 * Builds a GLKamera's projection matrix, its view transform and the four frustum side planes used
 * for culling. ViewSetPerspective and ViewSetStereoEyeProjection both overwrite view->projection.
 * Setters such as ViewSetZoom, ViewSetNearFar and ViewSetFrustumShiftValues only store values for
 * the next rebuild. ViewLoadProjection loads the tiled projection with the camera offset, base
 * matrix and pivot offset onto the projection stack, then returns to modelview mode.
 */
#include "view/view_projection.h"

#include "runtime/matrix.h"
#include "runtime/node_transform.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

namespace {

inline float f(double v) { return static_cast<float>(v); }

// Horizontal over vertical extent of the frustum.
double frustum_ratio(const GLKamera* view)
{
    // keep_aspect multiplies the viewport ratio by the window aspect; a full viewport on a 700 by
    // 700 window gives 1.
    return view->keep_aspect ? static_cast<double>(view->viewport_ratio) * view->aspect : view->viewport_ratio;
}

void add_shift(const GLKamera* view, float* m)
{
    if (view->shift_x != 0.0f || view->shift_y != 0.0f)
        M4_translate(m, m, view->shift_x, view->shift_y, 0.0);
}

void plane(float* out, double x, double y, double z)
{
    out[0] = f(x);
    out[1] = f(y);
    out[2] = f(z);
    V3_normalize(out);
}

} // namespace

double ViewFocalTan(double focal)
{
    // Example: the default focal 670 gives 33.5 degrees and a tangent of about 0.662.
    return std::tan(focal * VIEW_FOCAL_DEGREES * VIEW_DEGREE);
}

void ViewSetPerspective(GLKamera* view, int focal, double aspect, double near_clip, double far_clip)
{
    view->focal = static_cast<float>(focal);
    view->aspect = f(aspect);
    view->near_clip = f(near_clip);
    view->far_clip = f(far_clip);
    const double n = view->near_clip, k = view->far_clip;
    const double t = ViewFocalTan(focal);
    const double h = view->keep_aspect ? static_cast<double>(view->viewport_ratio) * view->aspect : 1.0;
    const double m = n * t;
    // m is the half height at the near plane and r is the half width divided by zoom, so zoom
    // scales only p[0]. The defaults n 0.1, tangent 0.662, h 1 and zoom 1 give p[0] = p[5] ≈ 1.51.
    const double r = m * h / view->zoom;
    float* p = view->projection;
    M4_copy(p, M4_identity);
    p[0] = f(n / r);
    p[5] = f(n / m);
    // Depth terms of an OpenGL perspective with w = -z; n 0.1 and k 100000 give p[10] ≈ -1.000002
    // and p[14] ≈ -0.2.
    p[10] = f(-(n + k) / (k - n));
    p[11] = -1.0f;
    p[14] = f(-2.0 * n * k / (k - n));
    p[15] = 0.0f;
    M4_rotate_xyz(p, p, VIEW_HALF_PI, 0.0, 0.0);
    add_shift(view, p);
    if (view->flip_vertical)
        M4_scale(p, p, 1.0, -1.0, 1.0);
}

void ViewProjectionUpdate(GLKamera* view)
{
    // The focal value goes through an integer: a fractional one is lost.
    ViewSetPerspective(view, static_cast<int>(view->focal), view->aspect, view->near_clip, view->far_clip);
    ViewLoadProjection(view);
}

void ViewLoadProjection(GLKamera* view)
{
    float m[16];
    ViewTileProjection(view, m);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m);
    glTranslatef(view->camera_offset[0], view->camera_offset[1], view->camera_offset[2]);
    glMultMatrixf(view->base.matrix);
    glTranslatef(view->pivot_offset[0], view->pivot_offset[1], view->pivot_offset[2]);
    glMatrixMode(GL_MODELVIEW);
}

void ViewSetFrustumShiftValues(GLKamera* view, double x, double y)
{
    view->shift_x = f(x);
    view->shift_y = f(y);
}

void ViewSetFrustumShift(GLKamera* view, double x, double y)
{
    ViewSetFrustumShiftValues(view, x, y);
    // Unlike ViewSetFrustumShiftValues, this rebuilds the projection at once, but it does not load
    // it into OpenGL.
    ViewSetPerspective(view, static_cast<int>(view->focal), view->aspect, view->near_clip, view->far_clip);
}

void ViewSetNearFar(GLKamera* view, double near_clip, double far_clip)
{
    view->near_clip = f(near_clip);
    view->far_clip = f(far_clip);
    // Null sub-view slots are skipped; no projection is rebuilt here.
    for (GLKamera* sub : view->sub_views) {
        if (sub)
            ViewSetNearFar(sub, near_clip, far_clip);
    }
}

void ViewSetZoom(GLKamera* view, double zoom) { view->zoom = f(zoom); }

void ViewSetStereoParams(GLKamera* view, double a, double b, double c)
{
    view->stereo[1] = f(a);
    view->stereo[2] = f(b);
    view->stereo[3] = f(c);
}

void ViewResetMatrices(GLKamera* view)
{
    MatrixIdentity(view->base.matrix);
    std::memset(view->pivot_offset, 0, sizeof view->pivot_offset);
    view->camera_offset[0] = 0.0f;
    view->camera_offset[1] = view->default_distance;
    view->camera_offset[2] = 0.0f;
    view->redraw_flags |= VIEW_REDRAW_REQUESTED | VIEW_CHANGED;
}

void ViewSetMatrices(GLKamera* view, const float* matrix, const float* camera_offset, const float* pivot_offset)
{
    M4_copy(view->base.matrix, matrix);
    V3_copy(view->camera_offset, camera_offset);
    V3_copy(view->pivot_offset, pivot_offset);
    view->redraw_flags |= VIEW_REDRAW_REQUESTED | VIEW_CHANGED;
}

void ViewGetMatrices(const GLKamera* view, float* matrix, float* camera_offset, float* pivot_offset)
{
    M4_copy(matrix, view->base.matrix);
    V3_copy(camera_offset, view->camera_offset);
    V3_copy(pivot_offset, view->pivot_offset);
}

void ViewMatrix(const GLKamera* view, float* out)
{
    const float* c = view->camera_offset;
    const float* p = view->pivot_offset;
    M4_translate_from(out, view->base.matrix, c[0], c[1], c[2]);
    M4_translate_local(out, out, p[0], p[1], p[2]);
    // View numbers 1 to 3 add a quarter turn, about z in either direction or about x; any other
    // number adds none.
    switch (view->view_number) {
    case 1:
        M4_rotate_xyz_post(out, out, 0.0, 0.0, VIEW_HALF_PI);
        break;
    case 2:
        M4_rotate_xyz_post(out, out, 0.0, 0.0, -VIEW_HALF_PI);
        break;
    case 3:
        M4_rotate_xyz_post(out, out, -VIEW_HALF_PI, 0.0, 0.0);
        break;
    default:
        break;
    }
    const float* e = view->eye_positions[view->eye_index];
    // The chosen eye position is subtracted from the translation row; the zero positions set at
    // start leave it unchanged.
    out[12] -= e[0];
    out[13] -= e[1];
    out[14] -= e[2];
}

void ViewModelviewMatrix(const GLKamera* view, float* out)
{
    float v[16];
    ViewMatrix(view, v);
    M4_mult_affine(out, view->projection, v);
}

void ViewPerspective(const GLKamera* view, float* planes)
{
    if (view->display_flags & VIEW_CULL_EYE_FRUSTUM) {
        ViewOffAxisProjection(view, planes);
        return;
    }
    const double t = ViewFocalTan(view->focal);
    // s is the horizontal slope of the side planes and t the vertical one; zoom narrows only the
    // sides.
    const double s = frustum_ratio(view) * t / view->zoom;
    plane(planes + 0, 0.0, -t, 1.0);
    plane(planes + 3, 0.0, -t, -1.0);
    plane(planes + 6, -1.0, -s, 0.0);
    plane(planes + 9, 1.0, -s, 0.0);
}

void ViewOffAxisProjection(const GLKamera* view, float* planes)
{
    // The slopes come from screen_distance and the current eye position rather than from the focal
    // value; zoom scales only the top and bottom.
    const double d = view->screen_distance, z = view->zoom;
    const float* e = view->eye_positions[view->eye_index];
    plane(planes + 0, 0.0, -(d - e[2]) * z, 1.0);
    plane(planes + 3, 0.0, (-d - e[2]) * z, -1.0);
    plane(planes + 6, -1.0, (-d - e[0]) / (d - e[1]), 0.0);
    plane(planes + 9, 1.0, -(d - e[0]) / (d - e[1]), 0.0);
}

void ViewTileProjection(const GLKamera* view, float* out)
{
    M4_copy(out, view->projection);
    const int n = view->tile_count;
    if (n < 2)
        return;
    // Enlarges the projection n times around the chosen tile: for n 2 and tile (0, 0), the steps
    // translate by (1, 1), scale by 2 and translate by (-1, -1).
    M4_translate(out, out, 1.0, 1.0, 0.0);
    M4_scale(out, out, n, n, 1.0);
    M4_translate(out, out, -2.0 * view->tile_x - 1.0, -2.0 * view->tile_y - 1.0, 0.0);
}

void ViewSetStereoEyeProjection(GLKamera* view, int right_eye)
{
    const double g = right_eye ? -1.0 : 1.0;
    const double h = frustum_ratio(view);
    const double z = view->zoom, n = view->near_clip, k = view->far_clip;
    const double e = view->stereo[1], p = view->stereo[2], q = view->stereo[3];
    // v is half the eye separation scaled to the near plane by n / (q + p); the defaults e 0.21, p
    // 0.6 and q 3 with n 0.1 give about 0.0029.
    const double v = n / (q + p) * e * 0.5;
    const double m = n * ViewFocalTan(view->focal);
    // The right eye has g = -1, so its window moves the other way.
    const double left = g * v - m * h / z;
    const double right = g * v + m * h / z;
    float* out = view->projection;
    M4_copy(out, M4_identity);
    out[11] = -1.0f;
    out[15] = 0.0f;
    out[0] = f(2.0 * n / (right - left));
    out[5] = f(2.0 * n / (2.0 * m));
    out[10] = f(-(n + k) / (k - n));
    out[8] = f((right + left) / (right - left));
    out[14] = f(-2.0 * n * k / (k - n));
    // Moves by half the eye separation in x, with the eye's sign, before the quarter turn and the
    // shift.
    M4_translate(out, out, g * e / 2.0, 0.0, 0.0);
    M4_rotate_xyz(out, out, VIEW_HALF_PI, 0.0, 0.0);
    add_shift(view, out);
}

// Projections, view transforms and frustum planes against a double-precision
// recomputation from their defining formulas.
#include "view/view_projection.h"

#include "runtime/matrix.h"
#include "tests/runtime/matrix_reference.h"
#include "tests/view/view_fixture.h"
#include "tests/view/view_reference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using view_test::half_angle_tan;
using view_test::perspective_ref;
using view_test::view_matrix_ref;
using view_test::ViewTest;

// This is the absolute tolerance for matrix entries and plane components; the modelview check
// scales it by each entry's size.
constexpr double kTol = 1e-5;

// Writes the unit vector of (x, y, z), since the planes are compared as unit normals.
void normalised(double* out, double x, double y, double z)
{
    const double l = std::sqrt(x * x + y * y + z * z);
    out[0] = x / l;
    out[1] = y / l;
    out[2] = z / l;
}

::testing::AssertionResult near_planes(const float* got, const double (*want)[3])
{
    // Compares four planes of three components each; the test is written as !(diff <= tol) so that
    // a NaN component fails.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            if (!(std::fabs(got[3 * i + j] - want[i][j]) <= kTol))
                return ::testing::AssertionFailure() << "plane " << i << " component " << j << ": " << got[3 * i + j]
                                                     << " vs " << want[i][j];
    return ::testing::AssertionSuccess();
}

// A view with every parameter of the projections drawn at random.
void randomise(GLKamera* v, ref::Random& rnd)
{
    // Each parameter is drawn from a range that keeps the view usable: the camera's y offset stays
    // between 1 and 200, the near plane between 0.01 and 2, and the far plane between 50 and
    // 100000. About 70 % of views keep the aspect, about 30 % flip, and about half get a frustum
    // shift.
    ViewSetSize(v, static_cast<int>(rnd.uniform(100, 1600)), static_cast<int>(rnd.uniform(100, 1200)));
    const double x0 = rnd.uniform(0, 0.4), y0 = rnd.uniform(0, 0.4);
    ViewSetViewportFractions(v, x0, rnd.uniform(0.6, 1.0), y0, rnd.uniform(0.6, 1.0));
    v->keep_aspect = rnd.uniform(0, 1) < 0.7 ? 1 : 0;
    v->zoom = static_cast<float>(rnd.uniform(0.3, 4.0));
    v->flip_vertical = rnd.uniform(0, 1) < 0.3 ? 1 : 0;
    const bool shifted = rnd.uniform(0, 1) < 0.5;
    ViewSetFrustumShiftValues(v, shifted ? rnd.uniform(-0.5, 0.5) : 0.0, shifted ? rnd.uniform(-0.5, 0.5) : 0.0);
    ViewSetPerspective(v, static_cast<int>(rnd.uniform(100, 1500)), v->aspect, rnd.uniform(0.01, 2.0), rnd.uniform(50, 1e5));
    float m[16];
    ref::to_floats(ref::rot_x(rnd.angle()) * ref::rot_y(rnd.angle()) * ref::rot_z(rnd.angle()), m);
    const float cam[3] = {static_cast<float>(rnd.uniform(-5, 5)), static_cast<float>(rnd.uniform(1, 200)), static_cast<float>(rnd.uniform(-5, 5))};
    const float piv[3] = {static_cast<float>(rnd.uniform(-5, 5)), static_cast<float>(rnd.uniform(-5, 5)), static_cast<float>(rnd.uniform(-5, 5))};
    ViewSetMatrices(v, m, cam, piv);
    v->view_number = static_cast<int>(rnd.uniform(0, 4));
    v->eye_index = static_cast<uint16_t>(rnd.uniform(0, 3));
    for (auto& eye : v->eye_positions)
        for (float& e : eye)
            e = static_cast<float>(rnd.uniform(-0.2, 0.2));
    v->screen_distance = static_cast<float>(rnd.uniform(2, 10));
    v->tile_count = static_cast<int>(rnd.uniform(1, 5));
    // The tile indices are truncated to whole numbers below tile_count and then stored as float.
    v->tile_x = static_cast<float>(static_cast<int>(rnd.uniform(0, v->tile_count)));
    v->tile_y = static_cast<float>(static_cast<int>(rnd.uniform(0, v->tile_count)));
}

TEST_F(ViewTest, DefaultProjection)
{
    const float* p = view->projection;
    const double e5 = 1.0 / std::tan(33.5 * 3.14159265358979323846 / 180.0);
    // The vertical scale (element 5 before the turn about x, 9 after it)
    // and, for a square window, the horizontal one (element 0).
    EXPECT_NEAR(p[9], e5, 1e-5);
    EXPECT_NEAR(e5, 1.5108, 1e-4);
    EXPECT_FLOAT_EQ(p[0], p[9]);
    // After the turn about x, view +y is the depth: a point straight ahead
    // projects to the centre, z up goes up on the screen.
    float ahead[3] = {0, 50, 0}, up[3] = {0, 50, 1}, out[3];
    M4_transform_point_project(out, p, ahead);
    EXPECT_NEAR(out[0], 0.0, 1e-6);
    EXPECT_NEAR(out[1], 0.0, 1e-6);
    M4_transform_point_project(out, p, up);
    EXPECT_NEAR(out[1], e5 / 50.0, 1e-6);
    // Beyond the two probes, every element must match the reference projection.
    EXPECT_TRUE(ref::near_matrix(p, perspective_ref(view), kTol));
}

TEST_F(ViewTest, ZoomDoublesTheHorizontalScaleOnly)
{
    // Element 0 is kept before the zoom is set; after the projection is rebuilt, only that element
    // may change, and it must double.
    const float before0 = view->projection[0];
    float before[16];
    M4_copy(before, view->projection);
    ViewSetZoom(view, 2.0);
    ViewSetPerspective(view, 670, 1.0, 0.1, 100000);
    EXPECT_FLOAT_EQ(view->projection[0], 2.0f * before0);
    for (int i = 1; i < 16; ++i)
        EXPECT_FLOAT_EQ(view->projection[i], before[i]) << i;
}

TEST_F(ViewTest, FlipMirrorsTheImageVertically)
{
    // A point right of and above the centre at depth 20: flipping keeps its projected x and depth
    // and negates its y.
    float p[3] = {0.5f, 20.0f, 1.0f}, a[3], b[3];
    M4_transform_point_project(a, view->projection, p);
    view->flip_vertical = 1;
    ViewSetPerspective(view, 670, 1.0, 0.1, 100000);
    M4_transform_point_project(b, view->projection, p);
    EXPECT_FLOAT_EQ(b[0], a[0]);
    EXPECT_FLOAT_EQ(b[1], -a[1]);
    EXPECT_FLOAT_EQ(b[2], a[2]);
}

TEST_F(ViewTest, ProjectionUpdateDropsAFractionalFocal)
{
    view->focal = 500.75f;
    // The focal passes through an int, so 500.75 is stored as 500 and the rebuilt projection uses
    // 500.
    ViewSetPerspective(view, static_cast<int>(view->focal), view->aspect, view->near_clip, view->far_clip);
    EXPECT_FLOAT_EQ(view->focal, 500.0f);
    // Setting the shift rebuilds the projection, which must still equal the reference computed
    // with the new shift.
    ViewSetFrustumShift(view, 0.25, -0.5);
    EXPECT_FLOAT_EQ(view->shift_x, 0.25f);
    EXPECT_TRUE(ref::near_matrix(view->projection, perspective_ref(view), kTol));
}

TEST_F(ViewTest, ResetAndMatrices)
{
    float m[16], c[3] = {1, 2, 3}, p[3] = {4, 5, 6};
    ref::to_floats(ref::rot_z(0.3), m);
    ViewSetMatrices(view, m, c, p);
    // Setting the matrices raises the two low redraw bits, and resetting them below raises the
    // same two bits.
    EXPECT_EQ(view->redraw_flags & 3, 3);
    float m2[16], c2[3], p2[3];
    ViewGetMatrices(view, m2, c2, p2);
    EXPECT_TRUE(ref::near_matrix(m2, ref::rot_z(0.3), 1e-7));
    EXPECT_FLOAT_EQ(c2[2], 3.0f);
    EXPECT_FLOAT_EQ(p2[0], 4.0f);
    view->redraw_flags = 0;
    ViewSetDistance(view, 30);
    // Reset restores an identity view matrix, a zero pivot and a camera offset of (0, distance,
    // 0), here 30 along y.
    ViewResetMatrices(view);
    EXPECT_TRUE(ref::near_matrix(view->base.matrix, ref::Mat::identity(), 0));
    EXPECT_FLOAT_EQ(view->camera_offset[0], 0.0f);
    EXPECT_FLOAT_EQ(view->camera_offset[1], 30.0f);
    EXPECT_FLOAT_EQ(view->pivot_offset[2], 0.0f);
    EXPECT_EQ(view->redraw_flags & 3, 3);
}

TEST_F(ViewTest, NearFarAndStereoParameters)
{
    // The near and far values must also reach the sub-view in slot 1; the slot is emptied again
    // before the sub-view is destroyed on its own.
    GLKamera* sub = view_test::new_view();
    view->sub_views[1] = sub;
    ViewSetNearFar(view, 0.5, 250);
    EXPECT_FLOAT_EQ(sub->near_clip, 0.5f);
    EXPECT_FLOAT_EQ(sub->far_clip, 250.0f);
    ViewSetStereoParams(view, 0.3, 0.7, 2.5);
    EXPECT_FLOAT_EQ(view->stereo[0], -0.5f);
    EXPECT_FLOAT_EQ(view->stereo[1], 0.3f);
    EXPECT_FLOAT_EQ(view->stereo[3], 2.5f);
    view->sub_views[1] = nullptr;
    cro_destroy(&sub->base);
}

TEST_F(ViewTest, SideViewsTurnTheViewTransform)
{
    struct Case {
        int number;
        float axis[3];     // a model axis
        float expected[3]; // where the view transform puts it (no offsets)
    } cases[] = {
        {0, {1, 0, 0}, {1, 0, 0}},
        {1, {1, 0, 0}, {0, -1, 0}},
        {2, {1, 0, 0}, {0, 1, 0}},
        {3, {0, 0, 1}, {0, -1, 0}},
    };
    // With the camera offset zeroed, the view transform is a pure turn, so each unit axis must
    // come out as another unit axis.
    view->camera_offset[1] = 0;
    for (const Case& c : cases) {
        view->view_number = c.number;
        float m[16], out[3];
        ViewMatrix(view, m);
        M4_transform_point(out, m, c.axis);
        EXPECT_TRUE(ref::near_vec(out, c.expected[0], c.expected[1], c.expected[2], 1e-6)) << c.number;
    }
}

// Runs 500 random views from a fixed seed. Each is checked against double-precision formulas:
// projection, view matrix, modelview, tile projection, both kinds of frustum planes, and each
// stereo eye's projection.
TEST(ViewProjectionReference, RandomViewsAgreeWithTheFormulas)
{
    ViewModuleReset();
    GLKamera* v = view_test::new_view();
    ref::Random rnd(2026);
    for (int iter = 0; iter < 500; ++iter) {
        randomise(v, rnd);
        SCOPED_TRACE(iter);
        const ref::Mat proj = perspective_ref(v);
        ASSERT_TRUE(ref::near_matrix(v->projection, proj, kTol));

        float out[16];
        ViewMatrix(v, out);
        const ref::Mat vm = view_matrix_ref(v);
        ASSERT_TRUE(ref::near_matrix(out, vm, kTol));

        // The modelview keeps x, y and z of the full product (no w).
        ViewModelviewMatrix(v, out);
        // The reference modelview is the view matrix followed by the projection; each entry's
        // tolerance grows with its size, since entries can be large.
        const ref::Mat mv = vm * proj;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(out[4 * r + c], mv.m[r][c], kTol * std::fmax(1.0, std::fabs(mv.m[r][c]))) << r << "," << c;

        ViewTileProjection(v, out);
        ref::Mat tile = proj;
        // This is the same tile remap as in the GL test: with n tiles, the chosen tile is scaled
        // up n times and moved onto the clip range.
        if (v->tile_count >= 2) {
            const double n = v->tile_count;
            tile = proj * ref::translation(1, 1, 0) * ref::scaling(n, n, 1)
                * ref::translation(-2.0 * v->tile_x - 1.0, -2.0 * v->tile_y - 1.0, 0);
        }
        ASSERT_TRUE(ref::near_matrix(out, tile, kTol));

        float planes[12];
        double want[4][3];
        // Without VIEW_CULL_EYE_FRUSTUM, the planes come from the field of view. t is the tangent
        // of half the field of view, and s is the same slope widened by the viewport ratio (times
        // aspect when kept) and divided by zoom. For t = 0.5 the first normal is (0, −0.5, 1) /
        // 1.118 = (0, −0.447, 0.894).
        v->display_flags &= ~VIEW_CULL_EYE_FRUSTUM;
        ViewPerspective(v, planes);
        const double t = half_angle_tan(v->focal);
        const double k = v->keep_aspect ? static_cast<double>(v->viewport_ratio) * v->aspect : v->viewport_ratio;
        const double s = k * t / v->zoom;
        normalised(want[0], 0, -t, 1);
        normalised(want[1], 0, -t, -1);
        normalised(want[2], -1, -s, 0);
        normalised(want[3], 1, -s, 0);
        ASSERT_TRUE(near_planes(planes, want));

        // With the flag set, the planes come from the chosen eye position and the screen distance
        // d instead of the field of view, and zoom scales the first two slopes.
        v->display_flags |= VIEW_CULL_EYE_FRUSTUM;
        ViewPerspective(v, planes);
        const double d = v->screen_distance, z = v->zoom;
        const float* e = v->eye_positions[v->eye_index];
        normalised(want[0], 0, -(d - e[2]) * z, 1);
        normalised(want[1], 0, (-d - e[2]) * z, -1);
        normalised(want[2], -1, (-d - e[0]) / (d - e[1]), 0);
        normalised(want[3], 1, -(d - e[0]) / (d - e[1]), 0);
        ASSERT_TRUE(near_planes(planes, want));

        for (int right = 0; right < 2; ++right) {
            // Each eye gets an off-axis frustum whose left and right edges lie ±m·h/z around g·vv,
            // the near-plane share of half the eye separation. g is 1 for the left eye and −1 for
            // the right.
            ViewSetStereoEyeProjection(v, right);
            const double g = right ? -1.0 : 1.0;
            const double h = v->keep_aspect ? static_cast<double>(v->viewport_ratio) * v->aspect : v->viewport_ratio;
            const double n = v->near_clip, kf = v->far_clip;
            const double sep = v->stereo[1];
            const double vv = n / (v->stereo[3] + v->stereo[2]) * sep * 0.5;
            const double m = n * t;
            const double l = g * vv - m * h / z, r = g * vv + m * h / z;
            // st is the usual frustum matrix written for row vectors, so the terms a column-vector
            // matrix keeps in its third column sit in its third row here.
            ref::Mat st{};
            st.m[0][0] = 2 * n / (r - l);
            st.m[1][1] = 2 * n / (2 * m);
            st.m[2][2] = -(n + kf) / (kf - n);
            st.m[2][0] = (r + l) / (r - l);
            st.m[2][3] = -1;
            st.m[3][2] = -2 * n * kf / (kf - n);
            // Read left to right for row vectors: the quarter turn about x first makes view +y the
            // depth, then the frustum applies, then a sideways shift of g·sep/2, and last the
            // frustum shift when one is set.
            st = ref::rot_x(1.5707963705062866) * (st * ref::translation(g * sep / 2, 0, 0));
            if (v->shift_x != 0.0f || v->shift_y != 0.0f)
                st = st * ref::translation(v->shift_x, v->shift_y, 0);
            ASSERT_TRUE(ref::near_matrix(v->projection, st, kTol)) << "right eye " << right;
        }
    }
    cro_destroy(&v->base);
}

} // namespace

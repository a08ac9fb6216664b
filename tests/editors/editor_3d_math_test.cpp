// The 3D editor's camera: projection and its inverse, the trackball, turns
// about the orbit centre and the axis views, each against the formulas
// recomputed here in double.
#include "editors/editor_3d.h"
#include "tests/editors/projection_double.h"
#include "tests/support/qt_app.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace {

using namespace editor_test;

// Builds a 400 x 300 editor and shows it; the double-precision formulas below are given the same
// 400 and 300, so any other size would make them disagree.
struct Editor3DMath : testing::Test {
    void SetUp() override
    {
        // The application must exist before any widget is made.
        ASSERT_NE(sylvo_test::qt_app(), nullptr);
        owned = std::make_unique<qtEditor3D>();
        owned->resize(400, 300);
        owned->show();
        // Waits until the window is exposed, so the widget has its final size before anything is
        // projected.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owned.get()));
    }
    // A view turned and moved off its default, so no term is trivially 0.
    void tilt()
    {
        // Turned about Z and then X and moved on all three axes, so every entry of the view is off
        // its default.
        Matrix4f v = Matrix4f::rotationZ(0.4f) * Matrix4f::rotationX(0.3f);
        v.setTranslation({0.7f, 15.0f, -1.2f});
        owned->setView(v);
    }
    std::unique_ptr<qtEditor3D> owned;
    qtEditor3D& editor() { return *owned; }
};

} // namespace

TEST_F(Editor3DMath, ProjectionAndItsInverseMatchTheFormulas)
{
    // Each point is checked in the default view first and then in the tilted one; the tilt comes
    // only on the second pass.
    for (bool tilted : {false, true}) {
        if (tilted)
            tilt();
        const D4 view = from(editor().view());
        for (const D3 p : {D3{0, 0, 0}, D3{1, 2, 3}, D3{-4, -1, 2.5}, D3{0.3, 8, -0.2}}) {
            const D3 want = screen(view, 400, 300, p);
            const Vector3f got = editor().worldToScreen({float(p[0]), float(p[1]), float(p[2])});
            // Screen x and y within a hundredth of a pixel; the depth, which lies in a far smaller
            // range, within 1e-5.
            EXPECT_NEAR(got.x, want[0], 1e-2) << p[0] << " " << p[1] << " " << p[2];
            EXPECT_NEAR(got.y, want[1], 1e-2);
            EXPECT_NEAR(got.z, want[2], 1e-5);
            // Back from the same screen position and depth. The depth of a
            // near plane of 0.001 holds few bits at distance 20: the float
            // inverse is good to a few hundredths there.
            const Vector3f back = editor().screenToWorld(got.x, got.y, got.z);
            // Pixels back to normalised device coordinates: x from 0..400 to -1..1, y flipped
            // because screen y grows downward. For example, (200, 150) gives (0, 0).
            const D3 ndc{2.0 * got.x / 400 - 1, -(2.0 * got.y / 300 - 1), got.z};
            // The exact inverse, in double, of the recomputed projection with aspect 400/300,
            // applied to the same depth.
            const D3 exact = transform(inverse(projection(view, 400.0 / 300.0)), ndc);
            EXPECT_NEAR(back.x, exact[0], 5e-2);
            EXPECT_NEAR(back.y, exact[1], 5e-2);
            EXPECT_NEAR(back.z, exact[2], 5e-2);
            // The double inverse must also return the original point's x.
            EXPECT_NEAR(exact[0], p[0], 5e-2);
        }
    }
    // The default view: the origin in the centre, +X right, +Z up.
    editor().resetView();
    // In the default view the origin sits at the centre pixel, (200, 150).
    const Vector3f o = editor().worldToScreen({0, 0, 0});
    EXPECT_NEAR(o.x, 200, 1e-3);
    EXPECT_NEAR(o.y, 150, 1e-3);
    EXPECT_GT(editor().worldToScreen({1, 0, 0}).x, o.x);
    EXPECT_LT(editor().worldToScreen({0, 0, 1}).y, o.y);
    // A point 30 along -Y lies behind the eye, and its depth comes out above 1.
    EXPECT_GT(editor().worldToScreen({0, -30, 0}).z, 1.0f) << "behind the eye";
}

TEST_F(Editor3DMath, TrackballMatchesTheQuaternionFormula)
{
    tilt();
    // The orbit centre is off the origin, so the sheet is centred away from the middle of the
    // screen.
    editor().setOrbitCentre({0.5f, -0.5f, 1.0f});
    const D4 proj = projection(from(editor().view()), 400.0 / 300.0);
    // c is the orbit centre in device coordinates; the sheet measures cursor positions from it.
    const D3 c = transform(proj, {0.5, -0.5, 1.0});
    // Maps a pixel to a point on the trackball surface: its device position relative to c,
    // negated, lies on a sphere of radius 0.8 inside r·√½ and on the hyperbola edge²/d outside. At
    // d = 0 the height is 0.8; at d ≈ 0.566 both give ≈ 0.566.
    auto sheet = [&](double x, double y) {
        const double nx = 2 * (x - 200) / 400, ny = -2 * (y - 150) / 300;
        D3 p{-(nx - c[0]), -(ny - c[1]), 0};
        const double d = std::hypot(p[0], p[1]), r = 0.8, edge = r * std::sqrt(0.5);
        p[2] = d < edge ? std::sqrt(r * r - d * d) : edge * edge / d;
        return p;
    };
    struct Drag {
        QPoint last, current;
    };
    // A short horizontal drag from the centre, a short one near the top-left corner, and one
    // across nearly the whole widget.
    for (const Drag& d : {Drag{{200, 150}, {230, 150}}, Drag{{100, 40}, {90, 60}}, Drag{{390, 290}, {10, 5}}}) {
        const D3 p1 = sheet(d.last.x(), d.last.y()), p2 = sheet(d.current.x(), d.current.y());
        // The rotation axis is the cross product p1 × p2, made unit length below.
        D3 axis{p1[1] * p2[2] - p1[2] * p2[1], p1[2] * p2[0] - p1[0] * p2[2], p1[0] * p2[1] - p1[1] * p2[0]};
        const double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        for (double& a : axis)
            a /= len;
        // t is the chord |p1 − p2| divided by 2r = 1.6, clamped so that asin stays defined for
        // long drags; the angle is 2·asin(t).
        const double t = std::clamp(
            std::sqrt(std::pow(p1[0] - p2[0], 2) + std::pow(p1[1] - p2[1], 2) + std::pow(p1[2] - p2[2], 2)) / 1.6, -1.0,
            1.0);
        const double angle = 2 * std::asin(t);
        const double x = axis[0] * std::sin(angle / 2), y = axis[1] * std::sin(angle / 2),
                     z = axis[2] * std::sin(angle / 2), w = std::cos(angle / 2);
        // The rotation matrix of the unit quaternion (x, y, z, w) built from that axis and angle.
        const double want[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (w * y + x * z)},
                                   {2 * (w * z + x * y), 1 - 2 * (x * x + z * z), 2 * (z * y - w * x)},
                                   {2 * (x * z - w * y), 2 * (w * x + z * y), 1 - 2 * (x * x + y * y)}};
        // The editor takes the current position before the last one.
        const Matrix4f r = editor().trackballRotation(editor().orbitCentre(), d.current, d.last);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(r.m[i][j], want[i][j], 2e-5) << i << j;
        EXPECT_EQ(r.m[3][3], 1.0f);
    }
    // A drag of zero length must give the exact identity; the formula above would divide by a zero
    // axis length here.
    const Matrix4f still = editor().trackballRotation(editor().orbitCentre(), {50, 50}, {50, 50});
    EXPECT_TRUE(still == Matrix4f::identity());
}

TEST_F(Editor3DMath, RotateViewKeepsTheOrbitCentreInCameraSpace)
{
    tilt();
    const Vector3f centre(1.0f, 2.0f, -0.5f);
    editor().setOrbitCentre(centre);
    // The orbit centre in camera space before the turn.
    const Vector3f before = editor().view().transformPoint(centre);
    const Matrix4f r = Matrix4f::rotationY(0.7f) * Matrix4f::rotationX(-0.2f);
    const D4 a = from(editor().view());
    editor().rotateView(r);
    const Vector3f after = editor().view().transformPoint(centre);
    EXPECT_NEAR(after.x, before.x, 1e-4);
    EXPECT_NEAR(after.y, before.y, 1e-4);
    EXPECT_NEAR(after.z, before.z, 1e-4);
    // A' = A . R on the 3 x 3 part.
    const D4 ar = mul(a, from(r));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(editor().view().m[i][j], ar[i][j], 1e-6);
    EXPECT_EQ(editor().view().m[0][3], 0.0f);
    EXPECT_EQ(editor().view().m[3][3], 1.0f);
}

TEST_F(Editor3DMath, AxisViewsSetTheRotationExactly)
{
    // Each row names an axis view, the exact 3 × 3 it must set, and the model directions that must
    // end up right and up on screen.
    struct Row {
        void (qtEditor3D::*look)();
        float rows[3][3];
        Vector3f right, up; // model directions that end up right and up on screen
    };
    const Row table[] = {
        {&qtEditor3D::viewX, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {0, -1, 0}, {0, 0, 1}},
        {&qtEditor3D::viewY, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 0, 0}, {0, 0, 1}},
        {&qtEditor3D::viewZ, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {1, 0, 0}, {0, -1, 0}},
    };
    for (const Row& row : table) {
        // Tilted again for each row, so each axis view starts from the same off-axis view and not
        // from the previous row's result.
        tilt();
        const Vector3f centre(0.5f, 0.25f, -1.0f);
        editor().setOrbitCentre(centre);
        const Vector3f before = editor().view().transformPoint(centre);
        (editor().*row.look)();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(editor().view().m[i][j], row.rows[i][j]) << i << j;
        const Vector3f after = editor().view().transformPoint(centre);
        EXPECT_NEAR(after.x, before.x, 1e-4);
        EXPECT_NEAR(after.y, before.y, 1e-4);
        EXPECT_NEAR(after.z, before.z, 1e-4);
        const Vector3f s = editor().worldToScreen(centre);
        // The one-pixel margins fail a direction that only runs along the line of sight.
        EXPECT_GT(editor().worldToScreen(centre + row.right).x, s.x + 1);
        EXPECT_LT(editor().worldToScreen(centre + row.up).y, s.y - 1);
    }
}

/*
 * Tests how mouse and key events move a view. Events go through ViewMousePress, ViewMouseDrag,
 * ViewMouseRelease and ViewKey, and each test then checks whether the view matrix turned, whether
 * the camera offset moved along x or z (a pan) or along y (a dolly), and the stored button and key
 * state. The Navigation fixture sets distance 30 and takes a snapshot of the matrix and camera
 * offset, so every comparison is against the state just before the events. The trackball is
 * checked against an independent quaternion reference over random views. Random drag sequences
 * check orthonormality, axis locks and the turntable, and Alt bits send motion to a manipulation
 * hook instead.
 */
#include "view/navigation.h"

#include "runtime/matrix.h"
#include "tests/runtime/matrix_reference.h"
#include "tests/view/view_fixture.h"
#include "view/view_projection.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using view_test::ViewTest;

using Vec3 = std::array<double, 3>;

// The snapshot is taken after ViewSetDistance, so the distance change is not counted as movement;
// tests that reset the view refresh matrix0 and camera0 themselves.
class Navigation : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        ViewSetDistance(view, 30);
        M4_copy(matrix0, view->base.matrix);
        V3_copy(camera0, view->camera_offset);
    }
    // Compares raw bytes, so any change of any element, however small, counts as a turn.
    bool matrix_changed() const { return std::memcmp(matrix0, view->base.matrix, sizeof matrix0) != 0; }
    Vec3 camera_moved() const
    {
        return {view->camera_offset[0] - camera0[0], view->camera_offset[1] - camera0[1], view->camera_offset[2] - camera0[2]};
    }
    // Presses the buttons (1 left, 2 middle, 3 right) at (x, y), then drags by (dx, dy) window pixels.
    void drag(std::initializer_list<int> buttons, int dx, int dy, int x = 300, int y = 400)
    {
        // All buttons are pressed at one point and a single drag event follows, so the view sees
        // the whole (dx, dy) as one motion.
        for (int b : buttons)
            ViewMousePress(view, b, x, y);
        ViewMouseDrag(view, x + dx, y + dy);
    }
    float matrix0[16];
    float camera0[3];
};

TEST_F(Navigation, ModeOfEachSchemeAndButtonSet)
{
    // The bit values held in view->buttons, not the press numbers 1 to 3.
    enum { L = 1, M = 2, R = 4 };
    struct Case {
        int scheme, buttons, control, mode;
    } cases[] = {
        {0, L, 0, VIEW_MODE_PAN},
        {0, L, 1, VIEW_MODE_DOLLY},
        {0, L | M, 0, VIEW_MODE_PAN},
        {0, M, 0, VIEW_MODE_TURN},
        {0, M, 1, VIEW_MODE_MIDDLE_CONTROL},
        {0, R, 0, VIEW_MODE_NONE},
        {0, M | R, 0, VIEW_MODE_NONE},
        {0, 0, 0, VIEW_MODE_NONE},
        {1, L, 0, VIEW_MODE_TURN},
        {1, L | M, 0, VIEW_MODE_DOLLY},
        {1, L | R, 0, VIEW_MODE_TURN},
        {1, M, 0, VIEW_MODE_PAN},
        {1, R, 0, VIEW_MODE_NONE},
        {1, M | R, 0, VIEW_MODE_NONE},
        {2, L, 0, VIEW_MODE_TURN},
        {2, L | R, 0, VIEW_MODE_DOLLY},
        {2, L | M, 0, VIEW_MODE_TURN},
        {2, R, 0, VIEW_MODE_PAN},
        {2, M, 0, VIEW_MODE_NONE},
        {2, M | R, 0, VIEW_MODE_NONE},
        {2, L, 1, VIEW_MODE_TURN},
    };
    for (const Case& c : cases) {
        ViewSetMouseScheme(view, c.scheme);
        // buttons and control_key are written directly, so only ViewMouseMode's choice is tested,
        // not the press handling.
        view->buttons = static_cast<uint16_t>(c.buttons);
        view->control_key = static_cast<uint8_t>(c.control);
        EXPECT_EQ(ViewMouseMode(view), c.mode) << "scheme " << c.scheme << " buttons " << c.buttons << " control " << c.control;
    }
}

TEST_F(Navigation, SchemeTwoTurnsPansAndDollies)
{
    struct Case {
        std::vector<int> buttons;
        bool turns;
        bool pans;   // camera x or z
        bool dollies; // camera y
    } cases[] = {
        {{1}, true, false, false},
        {{3}, false, true, false},
        {{1, 3}, false, false, true},
        {{2}, false, false, false},
        {{2, 3}, false, false, false},
    };
    for (const Case& c : cases) {
        // Each case starts from a reset module and view, with no buttons down and a fresh
        // snapshot, so no button state carries over between cases.
        ViewModuleReset();
        ViewResetMatrices(view);
        view->buttons = view->left_down = view->middle_down = 0;
        M4_copy(matrix0, view->base.matrix);
        V3_copy(camera0, view->camera_offset);
        for (int b : c.buttons)
            ViewMousePress(view, b, 300, 400);
        ViewMouseDrag(view, 310, 380);
        const Vec3 moved = camera_moved();
        SCOPED_TRACE(testing::Message() << "buttons " << c.buttons.size() << " first " << c.buttons[0]);
        EXPECT_EQ(matrix_changed(), c.turns);
        EXPECT_EQ(moved[0] != 0 || moved[2] != 0, c.pans);
        EXPECT_EQ(moved[1] != 0, c.dollies);
    }
}

TEST_F(Navigation, PressWithoutMotionChangesOnlyTheButtonState)
{
    for (int button : {1, 2, 3}) {
        view->redraw_flags = 0;
        ViewMousePress(view, button, 120, 80);
        EXPECT_FALSE(matrix_changed());
        EXPECT_EQ(camera_moved(), (Vec3{0, 0, 0}));
        EXPECT_EQ(view->redraw_flags, 0);
        EXPECT_EQ(view->mouse_mode, button);
        EXPECT_EQ(view->mouse_x, 120);
        // The stored y is flipped against the window height of 700: 700 - 80 - 1 = 619.
        EXPECT_EQ(view->mouse_y, 700 - 80 - 1);
        EXPECT_EQ(view->mouse_dx, 0);
        EXPECT_EQ(view->mouse_dy, 0);
    }
    // Presses 1, 2 and 3 set bits 1, 2 and 4, giving 7; releasing button 2 clears bit 2, leaving
    // 5, and sets mouse_mode to 2.
    EXPECT_EQ(view->buttons, 7);
    EXPECT_EQ(view->left_down, 1);
    EXPECT_EQ(view->middle_down, 1);
    ViewMouseRelease(view, 2, 120, 80);
    EXPECT_EQ(view->buttons, 5);
    EXPECT_EQ(view->middle_down, 0);
    EXPECT_EQ(view->mouse_mode, 2);
}

TEST_F(Navigation, NoWidgetsIgnoresPressesAndReleases)
{
    ViewSetNoWidgets(1);
    ViewMousePress(view, 1, 10, 10);
    EXPECT_EQ(view->buttons, 0);
    // buttons is set by hand so the release has a bit it could clear; it stays 1.
    view->buttons = 1;
    ViewMouseRelease(view, 1, 10, 10);
    EXPECT_EQ(view->buttons, 1);
}

TEST_F(Navigation, DollyStepAtSpeedFourHundred)
{
    // |projected x| of (1, camera y, 0) is 1 when camera y is element 0.
    view->camera_offset[1] = view->projection[0];
    camera0[1] = view->camera_offset[1];
    // Dolly step = pixels × 1.2 / speed, and with camera y equal to projection[0] the speed is
    // 400: 10 × 1.2 / 400 = 0.03.
    drag({1, 3}, 0, -10); // up the window: stored y grows by 10
    EXPECT_NEAR(camera_moved()[1], 0.03, 1e-6);
    EXPECT_EQ(camera_moved()[0], 0.0);
    EXPECT_EQ(view->redraw_flags & 3, 3);
}

TEST_F(Navigation, SpeedIsSoftenedAboveEightHundred)
{
    // Projected x 10: 4000, softened to 800 + sqrt(3200) = 856.57.
    view->camera_offset[1] = view->projection[0] / 10.0f;
    camera0[1] = view->camera_offset[1];
    drag({3}, 10, 0);
    // A pan of 10 pixels at speed 4000, softened to 856.57, moves x by 12 / 856.57 ≈ 0.01401.
    EXPECT_NEAR(camera_moved()[0], 10 * 1.2 / 856.5685424949238, 1e-6);
    EXPECT_EQ(camera_moved()[1], 0.0);
    // Far closer still, the cap of 2000 is not reached: 800 + sqrt(d - 800)
    // stays below it for every d a float can hold in this range.
    view->camera_offset[1] = view->projection[0] / 1000.0f;
    V3_copy(camera0, view->camera_offset);
    ViewMouseDrag(view, 320, 400);
    // Projected x 1000 gives 400000, softened to 800 + sqrt(399200) ≈ 1431.8, below 2000; the drag
    // from x 310 to 320 moves 12 / 1431.8 ≈ 0.00838.
    EXPECT_NEAR(camera_moved()[0], 10 * 1.2 / (800 + std::sqrt(400000.0 - 800)), 1e-6);
}

TEST_F(Navigation, ShiftLocksADragToItsFirstDirection)
{
    // With Shift held, the direction of the drag's first motion is kept, and the other component
    // is zeroed until Shift goes up.
    ViewKey(view, VIEW_KEY_SHIFT, 1);
    drag({3}, 5, 0); // right pan, first horizontal
    EXPECT_EQ(view->shift_key, VIEW_SHIFT_LOCK_X);
    V3_copy(camera0, view->camera_offset);
    // From (305, 400) to (315, 380): the 20 pixels up would pan z, but the x lock zeroes mouse_dy.
    ViewMouseDrag(view, 315, 380); // dx 10, dy 20 (up)
    EXPECT_NE(camera_moved()[0], 0.0);
    EXPECT_EQ(camera_moved()[2], 0.0);
    EXPECT_EQ(view->mouse_dy, 0);
    ViewKey(view, VIEW_KEY_SHIFT, 0);
    V3_copy(camera0, view->camera_offset);
    ViewMouseDrag(view, 315, 360);
    EXPECT_NE(camera_moved()[2], 0.0);
    // A first vertical motion locks to y.
    ViewKey(view, VIEW_KEY_SHIFT, 1);
    ViewMouseDrag(view, 315, 350);
    EXPECT_EQ(view->shift_key, VIEW_SHIFT_LOCK_Y);
    V3_copy(camera0, view->camera_offset);
    // dx 25 and dy 10: the y lock zeroes the horizontal part, so x stays put.
    ViewMouseDrag(view, 340, 340);
    EXPECT_EQ(camera_moved()[0], 0.0);
    EXPECT_NE(camera_moved()[2], 0.0);
}

int g_quits = 0;
void count_quit() { ++g_quits; }

// Key mode 0 tracks Shift and Control, but Escape does not call the quit hook, 'o' leaves the
// width at 700, 'x' and 'z' set no axis lock, and Alt sets no bit.
TEST_F(Navigation, KeysInKeyModeZero)
{
    ViewSetKeyMode(view, 0);
    ViewSetQuitHook(view, count_quit);
    g_quits = 0;
    struct Case {
        int code, value;
    } presses[] = {{VIEW_KEY_SHIFT, 1}, {VIEW_KEY_CONTROL, 1}, {VIEW_KEY_ALT, 1}, {VIEW_KEY_ESCAPE, 1}, {'o', 1}, {'x', 1}, {'z', 1}};
    for (const Case& c : presses)
        ViewKey(view, c.code, c.value);
    EXPECT_EQ(view->shift_key, 1);
    EXPECT_EQ(view->control_key, 1);
    EXPECT_EQ(view->mouse_mode, 3);
    EXPECT_EQ(view->alt_bits, 0);
    EXPECT_EQ(g_quits, 0);
    EXPECT_EQ(view->width, 700);
    EXPECT_EQ(view->axis_lock, 0);
    ViewKey(view, VIEW_KEY_SHIFT, 0);
    ViewKey(view, VIEW_KEY_CONTROL, 0);
    EXPECT_EQ(view->shift_key, 0);
    EXPECT_EQ(view->control_key, 0);
}

// In key mode 1, 'o' and 'p' choose the window size on press, 'x', 'y' and 'z' set lock values 1,
// 2 and 4, a second 'y' clears it, and Alt sets alt bit 1 while held.
TEST_F(Navigation, KeysInKeyModeOne)
{
    ViewSetQuitHook(view, count_quit);
    g_quits = 0;
    struct Case {
        int code, value;
        int width, height, lock, alt;
    } steps[] = {
        {'o', 1, 1280, 1024, 0, 0},
        {'p', 0, 1280, 1024, 0, 0}, // letters act on press only
        {'p', 1, 768, 576, 0, 0},
        {'x', 1, 768, 576, 1, 0},
        {'y', 1, 768, 576, 2, 0},
        {'y', 1, 768, 576, 0, 0},
        {'z', 1, 768, 576, 4, 0},
        {VIEW_KEY_ALT, 1, 768, 576, 4, 1},
        {VIEW_KEY_ALT, 0, 768, 576, 4, 0},
    };
    for (const Case& s : steps) {
        ViewKey(view, s.code, s.value);
        EXPECT_EQ(view->width, s.width) << s.code;
        EXPECT_EQ(view->height, s.height) << s.code;
        EXPECT_EQ(view->axis_lock, s.lock) << s.code;
        EXPECT_EQ(view->alt_bits, s.alt) << s.code;
    }
    // Alt released clears the scale drag only when no Alt bit is left.
    view->scale_drag = 1;
    // With the second Alt bit still set, the release leaves scale_drag on; with only the held bit
    // it clears.
    view->alt_bits = VIEW_ALT_HELD | VIEW_ALT_SECOND;
    ViewKey(view, VIEW_KEY_ALT, 0);
    EXPECT_EQ(view->scale_drag, 1);
    view->alt_bits = VIEW_ALT_HELD;
    ViewKey(view, VIEW_KEY_ALT, 0);
    EXPECT_EQ(view->scale_drag, 0);
    // With a hook set, Escape calls it once instead of ending the program.
    ViewKey(view, VIEW_KEY_ESCAPE, 1);
    EXPECT_EQ(g_quits, 1);
    EXPECT_EQ(view->mouse_mode, 3);
}

TEST_F(Navigation, EscapeWithoutQuitHookEndsTheProgram)
{
    // EXPECT_EXIT runs the call in a child process and expects it to exit with code 0.
    EXPECT_EXIT(ViewKey(view, VIEW_KEY_ESCAPE, 1), testing::ExitedWithCode(0), "");
}

// ------------------------------------------------------------- trackball

double project_z(double r, double x, double y)
{
    // Height of the trackball surface at (x, y): a sphere of radius r inside d = r / √2 and the
    // hyperbola r² / 2d beyond, which meet at height r / √2. E.g. r = 0.8 at (0.6, 0.8): d = 1, so
    // 0.64 / 2 = 0.32.
    const double d = std::hypot(x, y);
    return d < r / std::sqrt(2.0) ? std::sqrt(r * r - d * d) : r * r / 2.0 / d;
}

struct Quat {
    double x, y, z, w;
};

Quat mul(const Quat& a, const Quat& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// v turned by the unit quaternion q: q v q*.
Vec3 turn(const Quat& q, const Vec3& v)
{
    const Quat r = mul(mul(q, {v[0], v[1], v[2], 0}), {-q.x, -q.y, -q.z, q.w});
    return {r.x, r.y, r.z};
}

// The trackball rotation of the view's current drag, from the definition:
// the arc between the two pointer positions on the ball, as a quaternion
// with x and z negated; a row vector times the matrix turns by its inverse.
ref::Mat trackball_ref(const GLKamera* v, const float* q)
{
    // Projects the centre: a row vector times the view matrix, plus the camera offset, times the
    // projection, then divided by w, giving its normalised position.
    const ref::Mat vm = ref::Mat::from(v->base.matrix), pm = ref::Mat::from(v->projection);
    ref::Vec4 p = ref::apply({q[0], q[1], q[2], 1}, vm);
    for (int i = 0; i < 3; ++i)
        p[i] += v->camera_offset[i];
    p[3] = 1;
    const ref::Vec4 c = ref::apply(p, pm);
    const double cx = c[0] / c[3], cy = c[1] / c[3];
    // Viewport span times window size, e.g. fractions 0.1 to 0.9 of a 700-pixel width give 560.
    const double w = (static_cast<double>(v->viewport[2]) - v->viewport[0]) * v->width;
    const double h = (static_cast<double>(v->viewport[3]) - v->viewport[1]) * v->height;
    // A is the pointer before this motion (position minus delta) and B the current one, both in
    // [-1, 1] across the viewport and taken relative to the projected centre.
    const double ax = (v->mouse_x - v->mouse_dx - w / 2) / w * 2 - cx, ay = (v->mouse_y - v->mouse_dy - h / 2) / h * 2 - cy;
    const double bx = (v->mouse_x - w / 2) / w * 2 - cx, by = (v->mouse_y - h / 2) / h * 2 - cy;
    // The ball height goes into the y component, with the screen's vertical in z.
    const Vec3 A = {ax, project_z(0.8, ax, ay), ay}, B = {bx, project_z(0.8, bx, by), by};
    Vec3 axis = {B[1] * A[2] - B[2] * A[1], B[2] * A[0] - B[0] * A[2], B[0] * A[1] - B[1] * A[0]};
    const double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // The chord between A and B, over 1.6 and clamped to [-1, 1] so asin stays defined, gives the
    // half angle.
    const double t = std::clamp(std::sqrt((A[0] - B[0]) * (A[0] - B[0]) + (A[1] - B[1]) * (A[1] - B[1]) + (A[2] - B[2]) * (A[2] - B[2])) / 1.6, -1.0, 1.0);
    const double half = std::asin(t);
    const Quat qt = {-axis[0] / len * std::sin(half), axis[1] / len * std::sin(half), -axis[2] / len * std::sin(half), std::cos(half)};
    const Quat inverse = {-qt.x, -qt.y, -qt.z, qt.w};
    // Each row is a basis vector turned by the inverse; the fourth row and column stay as in the
    // identity, so the result has no translation.
    ref::Mat out = ref::Mat::identity();
    for (int i = 0; i < 3; ++i) {
        Vec3 e = {0, 0, 0};
        e[i] = 1;
        const Vec3 row = turn(inverse, e);
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = row[j];
    }
    return out;
}

TEST_F(Navigation, TrackballAgreesWithTheQuaternionReference)
{
    ref::Random rnd(77);
    for (int iter = 0; iter < 2000; ++iter) {
        ViewSetSize(view, static_cast<int>(rnd.uniform(200, 1600)), static_cast<int>(rnd.uniform(200, 1200)));
        ViewSetViewportFractions(view, rnd.uniform(0, 0.3), rnd.uniform(0.7, 1), rnd.uniform(0, 0.3), rnd.uniform(0.7, 1));
        ViewSetPerspective(view, static_cast<int>(rnd.uniform(300, 1200)), view->aspect, 0.1, 1000);
        ref::to_floats(ref::rot_x(rnd.angle()) * ref::rot_y(rnd.angle()) * ref::rot_z(rnd.angle()), view->base.matrix);
        view->camera_offset[0] = static_cast<float>(rnd.uniform(-3, 3));
        view->camera_offset[1] = static_cast<float>(rnd.uniform(5, 100));
        view->camera_offset[2] = static_cast<float>(rnd.uniform(-3, 3));
        view->mouse_x = static_cast<int>(rnd.uniform(0, view->width));
        view->mouse_y = static_cast<int>(rnd.uniform(0, view->height));
        // Zero motion is excluded here because the reference's axis would have length 0 and be
        // divided by it; the identity case is checked after the loop.
        do {
            view->mouse_dx = static_cast<int>(rnd.uniform(-40, 40));
            view->mouse_dy = static_cast<int>(rnd.uniform(-40, 40));
        } while (view->mouse_dx == 0 && view->mouse_dy == 0);
        const float centre[3] = {static_cast<float>(rnd.uniform(-2, 2)), static_cast<float>(rnd.uniform(-2, 2)), static_cast<float>(rnd.uniform(-2, 2))};
        float got[16];
        TrackballRotate(view, centre, got);
        ASSERT_TRUE(ref::near_matrix(got, trackball_ref(view, centre), 1e-5)) << "iteration " << iter;
    }
    // No motion: the identity.
    view->mouse_dx = view->mouse_dy = 0;
    float got[16];
    const float origin[3] = {0, 0, 0};
    TrackballRotate(view, origin, got);
    // The result must be the identity bit for bit, not just nearly.
    EXPECT_EQ(0, std::memcmp(got, M4_identity, sizeof got));
}

TEST(Trackball, SurfaceHeight)
{
    // (0.3, 0.4) has d = 0.5, inside 0.566, so the height is sqrt(0.64 - 0.25); (-2, 0) has d = 2,
    // so 0.64 / 4 = 0.16.
    struct Case {
        double x, y, z;
    } cases[] = {{0, 0, 0.8}, {0.3, 0.4, std::sqrt(0.64 - 0.25)}, {0.6, 0.8, 0.32}, {-2, 0, 0.16}};
    for (const Case& c : cases)
        EXPECT_NEAR(TrackballProjectZ(0.8, c.x, c.y), c.z, 1e-12) << c.x << "," << c.y;
}

// ScaleDragFactor gives the share of the motion along the line from the centre to the pointer:
// pointing right of the centre, dx = 10 gives 1, dx = -10 gives -1 and a vertical motion nearly 0.
TEST_F(Navigation, ScaleDragFactorIsTheRadialShare)
{
    const float origin[3] = {0, 0, 0};
    view->mouse_x = 450; // right of the centre (350, 350)
    view->mouse_y = 350;
    struct Case {
        int dx, dy;
        double factor;
    } cases[] = {{10, 0, 1.0}, {-10, 0, -1.0}};
    for (const Case& c : cases) {
        view->mouse_dx = c.dx;
        view->mouse_dy = c.dy;
        EXPECT_NEAR(ScaleDragFactor(view, origin), c.factor, 1e-6);
    }
    view->mouse_dx = 0; // across: almost no radial share
    view->mouse_dy = 10;
    EXPECT_NEAR(ScaleDragFactor(view, origin), 0.0, 0.1);
}

// ------------------------------------------------------------- properties

double orthonormal_error(const float* m)
{
    // Largest deviation of the upper-left 3 × 3 block's row dot products from the identity; 0 for
    // an exact rotation.
    double worst = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double dot = 0;
            for (int k = 0; k < 3; ++k)
                dot += static_cast<double>(m[4 * i + k]) * m[4 * j + k];
            worst = std::fmax(worst, std::fabs(dot - (i == j ? 1.0 : 0.0)));
        }
    return worst;
}

// Drags of up to 30 pixels per event, with a fresh press now and then.
void random_drags(GLKamera* v, ref::Random& rnd, int count)
{
    // Starts a left-button drag at the window centre and, in about 5% of steps, releases and
    // presses again at a random point in 50 to 650; each step moves by up to 30 pixels, clamped to
    // the 700-pixel window.
    int x = 350, y = 350;
    ViewMousePress(v, 1, x, y);
    for (int i = 0; i < count; ++i) {
        if (rnd.uniform(0, 1) < 0.05) {
            ViewMouseRelease(v, 1, x, y);
            x = static_cast<int>(rnd.uniform(50, 650));
            y = static_cast<int>(rnd.uniform(50, 650));
            ViewMousePress(v, 1, x, y);
        }
        x = std::clamp(x + static_cast<int>(rnd.uniform(-30, 30)), 0, 699);
        y = std::clamp(y + static_cast<int>(rnd.uniform(-30, 30)), 0, 699);
        ViewMouseDrag(v, x, y);
    }
}

TEST_F(Navigation, ThousandRandomDragsKeepTheViewOrthonormal)
{
    ref::Random rnd(5);
    random_drags(view, rnd, 1000);
    EXPECT_TRUE(matrix_changed());
    // A thousand incremental turns must keep the rows unit length and perpendicular to within
    // 1e-4.
    EXPECT_LT(orthonormal_error(view->base.matrix), 1e-4);
}

TEST_F(Navigation, AxisLockKeepsTheLockedRowExactly)
{
    for (int lock : {VIEW_LOCK_X, VIEW_LOCK_Y, VIEW_LOCK_Z}) {
        // Seeding with the lock value gives each lock its own drag sequence.
        ref::Random rnd(lock);
        ViewResetMatrices(view);
        ref::to_floats(ref::rot_x(0.4) * ref::rot_z(1.1), view->base.matrix);
        view->base.matrix[12] = 3; // the translation row stays too
        float before[16];
        M4_copy(before, view->base.matrix);
        view->axis_lock = lock;
        const int row = lock == VIEW_LOCK_X ? 0 : (lock == VIEW_LOCK_Y ? 1 : 2);
        random_drags(view, rnd, 1000);
        // Exact equality: the locked row's three elements must not move even by rounding, while
        // the matrix as a whole must change.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(view->base.matrix[4 * row + k], before[4 * row + k]) << "lock " << lock << " element " << k;
        EXPECT_EQ(view->base.matrix[12], 3.0f);
        EXPECT_NE(std::memcmp(before, view->base.matrix, sizeof before), 0);
        EXPECT_LT(orthonormal_error(view->base.matrix), 1e-4) << "lock " << lock;
        // Releasing the left button ends the drag, so the next lock starts with no button down.
        ViewMouseRelease(view, 1, 0, 0);
    }
}

TEST_F(Navigation, TurntableTurnsAboutZOnly)
{
    ViewSetOptionBits(view, VIEW_OPTION_TURNTABLE);
    ref::Random rnd(11);
    random_drags(view, rnd, 1000);
    const float* m = view->base.matrix;
    EXPECT_TRUE(matrix_changed());
    // m[10] = 1 with m[2], m[6], m[8] and m[9] zero means the z row and column are untouched: only
    // a turn about z.
    EXPECT_FLOAT_EQ(m[10], 1.0f);
    for (int i : {2, 6, 8, 9})
        EXPECT_EQ(m[i], 0.0f) << i;
    EXPECT_LT(orthonormal_error(m), 1e-4);
    // A pan with the turntable leaves camera x alone.
    ViewMouseRelease(view, 1, 0, 0);
    V3_copy(camera0, view->camera_offset);
    drag({3}, 10, -10);
    EXPECT_EQ(camera_moved()[0], 0.0);
    EXPECT_NE(camera_moved()[2], 0.0);
}

// ----------------------------------------------------- Alt and manipulation

std::vector<std::array<float, 16>> g_hook_matrices;
std::vector<int> g_hook_codes;
// Records a copy of each matrix the hook receives, with its code, in call order.
void record_manipulation(float* m, int code)
{
    std::array<float, 16> a;
    std::memcpy(a.data(), m, sizeof(float) * 16);
    g_hook_matrices.push_back(a);
    g_hook_codes.push_back(code);
}
void pivot_at_one(float* out)
{
    out[0] = 1;
    out[1] = 0;
    out[2] = 0;
}

// With Alt held, a left drag calls the hook once with code 0 and the trackball rotation about the
// pivot, and neither the view matrix nor the camera moves.
TEST_F(Navigation, AltDragsGoToTheManipulationHook)
{
    g_hook_matrices.clear();
    g_hook_codes.clear();
    ViewSetManipulateHook(view, record_manipulation);
    ViewSetPivotHook(view, pivot_at_one);
    view->pivot_offset[2] = 0.5f;
    view->alt_bits = VIEW_ALT_HELD;
    drag({1}, 12, -7);
    ASSERT_EQ(g_hook_matrices.size(), 1u);
    EXPECT_EQ(g_hook_codes[0], 0);
    // The pivot hook's (1, 0, 0) plus pivot_offset (0, 0, 0.5).
    const float centre[3] = {1, 0, 0.5f};
    float t[16];
    TrackballRotate(view, centre, t);
    // A tolerance of 0 demands the very floats TrackballRotate gives for that centre.
    EXPECT_TRUE(ref::near_matrix(g_hook_matrices[0].data(), ref::Mat::from(t), 0));
    EXPECT_FALSE(matrix_changed());
    EXPECT_EQ(camera_moved(), (Vec3{0, 0, 0}));

    // A pan goes to the hook as a model-space translation, code with Alt bit 2.
    ViewMouseRelease(view, 1, 0, 0);
    ref::to_floats(ref::rot_z(0.7), view->base.matrix);
    view->alt_bits = VIEW_ALT_SECOND;
    drag({3}, 10, 0);
    ASSERT_EQ(g_hook_matrices.size(), 2u);
    EXPECT_EQ(g_hook_codes[1], 2);
    const std::array<float, 16> step = g_hook_matrices[1];
    const float* m = step.data();
    // The hook's translation row, turned back by the view matrix, must point along +x in view
    // space for a drag of 10 to the right.
    const ref::Vec4 w = ref::apply({m[12], m[13], m[14], 1}, ref::Mat::from(view->base.matrix));
    EXPECT_GT(w[0], 0.0); // back in view space the step points right
    EXPECT_NEAR(w[1], 0.0, 1e-7);
    EXPECT_NEAR(w[2], 0.0, 1e-7);
    EXPECT_EQ(camera_moved(), (Vec3{0, 0, 0}));

    // A scale drag: code 1 and the absolute step times the radial share.
    view->scale_drag = 1;
    // Stored y is flipped, so height - mouse_y - 1 gives back the window y of the last event: dy
    // is 0 and dx 10.
    ViewMouseDrag(view, view->mouse_x + 10, view->height - view->mouse_y - 1);
    ASSERT_EQ(g_hook_matrices.size(), 3u);
    // 3 is the scale code 1 plus the Alt bit 2 of VIEW_ALT_SECOND, still set from the pan.
    EXPECT_EQ(g_hook_codes[2], 3);
    // Each translation element is at most the pan's in size, the radial share being at most 1 in
    // magnitude.
    for (int i = 12; i < 15; ++i)
        EXPECT_LE(std::fabs(g_hook_matrices[2][i]), std::fabs(m[i]) + 1e-6);
    ViewSetManipulateHook(view, nullptr);
}

// VIEW_ALT_PIVOT sends a right drag to pivot_offset, in model coordinates, and leaves the camera
// still.
TEST_F(Navigation, PivotBitMovesThePivotInModelSpace)
{
    ref::to_floats(ref::rot_z(1.5707963267948966), view->base.matrix);
    view->alt_bits = VIEW_ALT_PIVOT;
    drag({3}, 10, 0);
    EXPECT_EQ(camera_moved(), (Vec3{0, 0, 0}));
    // With the view turned a quarter about z, view x is model y.
    EXPECT_NEAR(view->pivot_offset[0], 0.0, 1e-6);
    EXPECT_NE(view->pivot_offset[1], 0.0f);
}

// ViewMouseMotionAlt reads left_down, middle_down and control_key, not the mouse scheme: middle
// turns, left pans x by dx and z by dy, left with Control dollies y by dy, and neither flag does
// nothing. Each step is pixels / 400, e.g. 10 / 400 = 0.025.
TEST_F(Navigation, SecondRoutineWiresTheButtonsDirectly)
{
    ViewSetMouseScheme(view, 2); // ignored by the second routine
    struct Case {
        int button;
        int control;
        bool turns;
        Vec3 step; // times 1 / d
    } cases[] = {
        {2, 0, true, {0, 0, 0}},
        {1, 0, false, {10, 0, 20}},
        {1, 1, false, {0, 20, 0}},
        {3, 0, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        ViewResetMatrices(view);
        view->camera_offset[1] = view->projection[0]; // d = 400
        M4_copy(matrix0, view->base.matrix);
        V3_copy(camera0, view->camera_offset);
        view->control_key = static_cast<uint8_t>(c.control);
        view->mouse_x = 300;
        view->mouse_y = 300;
        view->left_down = c.button == 1;
        view->middle_down = c.button == 2;
        view->mouse_dx = 10;
        view->mouse_dy = 20;
        ViewMouseMotionAlt(view);
        SCOPED_TRACE(testing::Message() << "button " << c.button << " control " << c.control);
        EXPECT_EQ(matrix_changed(), c.turns);
        const Vec3 moved = camera_moved();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(moved[i], c.step[i] / 400.0, 1e-6);
    }
    view->left_down = view->middle_down = 0;
    view->control_key = 0;
}

// The second routine turns with the whole (6, 9) motion and only then locks Shift to x, zeroing
// mouse_dy; the first routine locks first, so its turn matches a reference computed with dy 0.
TEST_F(Navigation, SecondRoutineLocksShiftAfterTheTurn)
{
    // The turn sees both directions of the first motion; the lock applies after.
    view->middle_down = 1;
    view->shift_key = VIEW_SHIFT_HELD;
    view->mouse_x = 400;
    view->mouse_y = 300;
    view->mouse_dx = 6;
    view->mouse_dy = 9;
    const float origin[3] = {0, 0, 0};
    float t[16];
    TrackballRotate(view, origin, t);
    ViewMouseMotionAlt(view);
    EXPECT_TRUE(ref::near_matrix(view->base.matrix, ref::Mat::from(t), 1e-7));
    EXPECT_EQ(view->shift_key, VIEW_SHIFT_LOCK_X);
    EXPECT_EQ(view->mouse_dy, 0);
    // The first routine locks first: the same motion turns by dx alone.
    ViewResetMatrices(view);
    view->middle_down = 0;
    ViewSetMouseScheme(view, 0);
    view->buttons = VIEW_BUTTON_MIDDLE;
    view->shift_key = VIEW_SHIFT_HELD;
    view->mouse_dx = 6;
    view->mouse_dy = 0;
    TrackballRotate(view, origin, t);
    // dy is set back to 9 after the reference, so a match shows that ViewMouseMotion zeroed it
    // before turning.
    view->mouse_dy = 9;
    ViewMouseMotion(view);
    EXPECT_EQ(view->mouse_dy, 0);
    EXPECT_TRUE(ref::near_matrix(view->base.matrix, ref::Mat::from(t), 1e-7));
}

} // namespace

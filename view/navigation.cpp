/*
 * Turns pointer and key events into changes of a GLKamera's view matrix, camera offset or pivot
 * offset, or, with Alt, into matrices for the manipulation hook. The event functions only record
 * state: buttons, the flipped pointer position, per-event deltas and modifier keys. They then call
 * ViewMouseMotion, which picks a mode from the buttons and scheme and applies Shift's direction
 * lock to the deltas. It then gathers a trackball turn into a matrix and a pan or dolly step, and
 * finally applies the turn through an axis lock or by pre-multiplying the view node.
 * TrackballRotate and ScaleDragFactor both read the same two drag points from drag_points.
 */
#include "view/navigation.h"

#include "runtime/matrix.h"
#include "runtime/node_transform.h"
#include "view/view_record.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// In normalised screen units; with TrackballRotate's 0.625 factor, a chord of 1.6 or more gives a
// half turn.
constexpr double kTrackballRadius = 0.8;

bool has_motion(const GLKamera* v) { return v->mouse_dx != 0 || v->mouse_dy != 0; }
// Either Alt bit counts, but manipulation also needs a hook; without one, Alt drags move the view
// as usual.
bool alt_held(const GLKamera* v) { return (v->alt_bits & (VIEW_ALT_HELD | VIEW_ALT_SECOND)) != 0; }
bool manipulating(const GLKamera* v) { return alt_held(v) && v->manipulate_hook; }

// Unknown buttons give 0, so they neither set nor clear any bit.
uint16_t button_bit(int button)
{
    switch (button) {
    case 1:
        return VIEW_BUTTON_LEFT;
    case 2:
        return VIEW_BUTTON_MIDDLE;
    case 3:
        return VIEW_BUTTON_RIGHT;
    default:
        return 0;
    }
}

// Only left and middle have a held field; the right button is tracked in buttons alone.
void set_held(GLKamera* v, int button, uint16_t held)
{
    if (button == 1)
        v->left_down = held;
    else if (button == 2)
        v->middle_down = held;
}

// Shift: the first direction of a drag is kept until Shift is released.
void direction_lock(GLKamera* v)
{
    // Only the HELD state picks an axis, and only once there is motion; x wins when both deltas
    // are nonzero, so dx 3 with dy 1 locks x and dy becomes 0. The deltas are changed in place, so
    // every later step sees the locked values.
    if (has_motion(v) && v->shift_key == VIEW_SHIFT_HELD)
        v->shift_key = v->mouse_dx != 0 ? VIEW_SHIFT_LOCK_X : VIEW_SHIFT_LOCK_Y;
    if (v->shift_key == VIEW_SHIFT_LOCK_X)
        v->mouse_dy = 0;
    else if (v->shift_key == VIEW_SHIFT_LOCK_Y)
        v->mouse_dx = 0;
}

// The point Alt drags turn about: the pivot hook's point plus the pivot.
void manipulation_centre(const GLKamera* v, float* centre)
{
    // The hook, when set, writes its point over the zeroed centre; pivot_offset is added in either
    // case.
    centre[0] = centre[1] = centre[2] = 0.0f;
    if (v->pivot_hook)
        v->pivot_hook(centre);
    V3_add(centre, centre, v->pivot_offset);
}

// Pointer positions before and after the drag, in normalised screen
// coordinates relative to the projected centre.
struct DragPoints {
    double a[2];
    double b[2];
};

DragPoints drag_points(const GLKamera* v, const float* centre)
{
    const double w = (static_cast<double>(v->viewport[2]) - v->viewport[0]) * v->width;
    const double h = (static_cast<double>(v->viewport[3]) - v->viewport[1]) * v->height;
    float p[3], c[3];
    // The centre is placed by the view matrix and the camera offset and then projected, giving c
    // in the same normalised units as the pointer.
    M4_transform_point(p, v->base.matrix, centre);
    V3_add(p, p, v->camera_offset);
    M4_transform_point_project(c, v->projection, p);
    const double x = v->mouse_x, y = v->mouse_y;
    DragPoints d;
    // Each pointer position is mapped to -1..1 across the window and made relative to the
    // projected centre; with w 800 and x 600, (600 - 400) / 800 * 2 = 0.5. The point before the
    // drag subtracts this event's delta.
    d.a[0] = (x - v->mouse_dx - w / 2) / w * 2 - c[0];
    d.a[1] = (y - v->mouse_dy - h / 2) / h * 2 - c[1];
    d.b[0] = (x - w / 2) / w * 2 - c[0];
    d.b[1] = (y - h / 2) / h * 2 - c[1];
    return d;
}

// Pan and dolly speed: pixels per unit at the camera's distance, softened
// above 800 and capped at 2000.
double drag_speed(const GLKamera* v)
{
    const float p[3] = {1.0f, v->camera_offset[1], 0.0f};
    float q[3];
    M4_transform_point_project(q, v->projection, p);
    // Worked: a projected x of 2.25 gives 900, softened to 800 + sqrt(100) = 810.
    double d = std::fabs(q[0]) * 400.0;
    if (d > 800.0)
        d = 800.0 + std::sqrt(d - 800.0);
    return d > 2000.0 ? 2000.0 : d;
}

// Applies a view-space step s: to the manipulation hook, the pivot or the
// camera. flat_x drops the x part (the turntable option).
void apply_step(GLKamera* v, const float* s, bool flat_x)
{
    float vt[16], w[3];
    // The step is turned by the transposed view matrix into w; the hook and the pivot take w,
    // while the camera offset takes s as given.
    M4_transpose(vt, v->base.matrix);
    M4_transform_point_project(w, vt, s);
    if (manipulating(v)) {
        float m[16];
        M4_copy(m, M4_identity);
        V3_copy(m + 12, w);
        // With scale_drag, the translation slots carry k * |w| per axis instead of w, k being the
        // signed share of the drag that points away from the manipulation centre; flag bit 0 tells
        // the hook which of the two it got.
        if (v->scale_drag) {
            float centre[3];
            manipulation_centre(v, centre);
            const double k = ScaleDragFactor(v, centre);
            for (int i = 0; i < 3; ++i)
                m[12 + i] = static_cast<float>(k * std::fabs(w[i]));
        }
        v->manipulate_hook(m, (v->scale_drag ? 1 : 0) | (v->alt_bits & VIEW_ALT_SECOND));
    } else {
        const float* step = (v->alt_bits & VIEW_ALT_PIVOT) ? w : s;
        float* target = (v->alt_bits & VIEW_ALT_PIVOT) ? v->pivot_offset : v->camera_offset;
        if (!flat_x)
            target[0] += step[0];
        target[1] += step[1];
        target[2] += step[2];
    }
    // A redraw is requested even when the hook took the step.
    v->redraw_flags |= VIEW_REDRAW_REQUESTED | VIEW_CHANGED;
}

bool is_identity(const float* m)
{
    // An exact compare is enough: r starts as a copy of the identity and stays bit-equal unless a
    // turn was composed into it.
    for (int i = 0; i < 16; ++i) {
        if (m[i] != M4_identity[i])
            return false;
    }
    return true;
}

// Turns only about z: the third row becomes z and the first loses its z
// part. The second row is rebuilt square to the first: normalising both
// rows alone leaves them skewed, and the view would shear drag by drag.
void make_turntable(float* t)
{
    t[8] = 0.0f;
    t[9] = 0.0f;
    t[10] = 1.0f;
    t[2] = 0.0f;
    t[6] = 0.0f;
    if (!V3_normalize(t)) {
        M4_copy(t, M4_identity); // x turned onto z: no turn about z to keep
        return;
    }
    // Worked: a first row (0.3, 0.4, 0.9) loses its z, normalises to (0.6, 0.8, 0), and the second
    // row becomes (-0.8, 0.6, 0).
    t[4] = -t[1];
    t[5] = t[0];
}

// The turn of the current drag about the origin, composed into r (about z
// only for the turntable); with Alt it goes to the manipulation hook
// instead, about the manipulation centre. True when r took the turn.
bool turn_step(GLKamera* v, float* r, bool turntable)
{
    float t[16], m[16];
    // With a hook, the turn about the manipulation centre goes to the hook and r is left as it
    // was, so the view itself does not turn.
    if (manipulating(v)) {
        float centre[3];
        manipulation_centre(v, centre);
        TrackballRotate(v, centre, t);
        M4_mult(m, t, r);
        v->manipulate_hook(m, v->alt_bits & VIEW_ALT_SECOND);
        return false;
    }
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    TrackballRotate(v, origin, t);
    if (turntable)
        make_turntable(t);
    M4_mult(m, t, r);
    M4_copy(r, m);
    return true;
}

// The view matrix turned by r with one axis' row kept: the other two rows
// are rebuilt orthogonal to it.
void turn_locked(GLKamera* v, const float* r)
{
    float a[16], n[16];
    M4_copy(a, v->base.matrix);
    // The translation is set aside so that the turn and the rebuild touch only the 3x3 part; it is
    // restored from the view matrix afterwards.
    a[12] = a[13] = a[14] = 0.0f;
    M4_mult_affine(n, r, a);
    float* row[3] = {n, n + 4, n + 8};
    int keep, first, second; // the kept row, then the two rebuilt in this order
    if (v->axis_lock & VIEW_LOCK_X) {
        keep = 0, first = 2, second = 1;
    } else if (v->axis_lock & VIEW_LOCK_Y) {
        keep = 1, first = 0, second = 2;
    } else {
        keep = 2, first = 1, second = 0;
    }
    // The kept row is the old, unturned one, so that axis stays exactly where it was while the
    // other two follow the turn.
    V3_copy(row[keep], a + 4 * keep);
    // Each rebuilt row is the cross product of the two rows that follow it
    // cyclically (x = y x z, y = z x x, z = x y).
    float t[3];
    // first is rebuilt before second, and second uses the new first, so the frame ends orthogonal;
    // with z kept, y = z x x and then x = y x z.
    V3_cross(t, row[(first + 1) % 3], row[(first + 2) % 3]);
    V3_copy(row[first], t);
    V3_normalize(row[first]);
    V3_cross(t, row[(second + 1) % 3], row[(second + 2) % 3]);
    V3_copy(row[second], t);
    V3_normalize(row[second]);
    n[12] = v->base.matrix[12];
    n[13] = v->base.matrix[13];
    n[14] = v->base.matrix[14];
    M4_copy(v->base.matrix, n);
    v->base.flags |= CRO_FLAG_MATRIX_SET;
    v->redraw_flags |= VIEW_REDRAW_REQUESTED | VIEW_CHANGED;
}

} // namespace

// ------------------------------------------------------------------- events

void ViewMousePress(GLKamera* view, int button, int x, int y)
{
    // With widgets off, presses and releases are ignored, though ViewMouseDrag still updates the
    // pointer.
    if (ViewGetNoWidgets())
        return;
    view->mouse_x = x;
    // y is stored from the bottom: with height 600, y 100 becomes 499.
    view->mouse_y = view->height - y - 1;
    // Zero deltas mean the ViewMouseMotion call below moves nothing.
    view->mouse_dx = view->mouse_dy = 0;
    view->buttons |= button_bit(button);
    set_held(view, button, 1);
    // mouse_mode keeps the last button number, not a VIEW_MODE value; Escape sets it to 3.
    view->mouse_mode = button;
    ViewMouseMotion(view);
}

void ViewMouseRelease(GLKamera* view, int button, int /*x*/, int /*y*/)
{
    if (ViewGetNoWidgets())
        return;
    // The release position is not used; the pointer stays where the last drag left it.
    view->buttons &= static_cast<uint16_t>(~button_bit(button));
    set_held(view, button, 0);
    view->mouse_mode = button;
    ViewMouseMotion(view);
}

void ViewMouseDrag(GLKamera* view, int x, int y)
{
    // The delta is taken before the position is replaced, both in the flipped y.
    view->mouse_dx = x - view->mouse_x;
    view->mouse_x = x;
    const int stored_y = view->height - y - 1;
    view->mouse_dy = stored_y - view->mouse_y;
    view->mouse_y = stored_y;
    ViewMouseMotion(view);
}

int ViewMouseMode(const GLKamera* view)
{
    const int b = view->buttons;
    // The b == mask tests below need that button held alone; in scheme 0, middle with right held
    // gives no mode.
    const bool left = b & VIEW_BUTTON_LEFT, middle = b & VIEW_BUTTON_MIDDLE, right = b & VIEW_BUTTON_RIGHT;
    switch (ViewGetMouseScheme()) {
    case 0:
        if (left)
            return view->control_key ? VIEW_MODE_DOLLY : VIEW_MODE_PAN;
        // ViewMouseMotion has no branch for VIEW_MODE_MIDDLE_CONTROL, so middle with Control moves
        // nothing there.
        if (b == VIEW_BUTTON_MIDDLE)
            return view->control_key ? VIEW_MODE_MIDDLE_CONTROL : VIEW_MODE_TURN;
        return VIEW_MODE_NONE;
    case 1:
        if (left)
            return middle ? VIEW_MODE_DOLLY : VIEW_MODE_TURN;
        return b == VIEW_BUTTON_MIDDLE ? VIEW_MODE_PAN : VIEW_MODE_NONE;
    case 2:
        if (left)
            return right ? VIEW_MODE_DOLLY : VIEW_MODE_TURN;
        return b == VIEW_BUTTON_RIGHT ? VIEW_MODE_PAN : VIEW_MODE_NONE;
    default:
        return VIEW_MODE_NONE;
    }
}

void ViewKey(GLKamera* view, int code, int value)
{
    // Shift, Control and Escape are recorded whatever the key mode; a Shift event's raw value
    // replaces any lock that direction_lock set in shift_key.
    if (code == VIEW_KEY_SHIFT)
        view->shift_key = static_cast<uint8_t>(value);
    else if (code == VIEW_KEY_CONTROL)
        view->control_key = static_cast<uint8_t>(value);
    else if (code == VIEW_KEY_ESCAPE)
        view->mouse_mode = 3;
    // All other handling, including Escape's quit, needs key mode 1.
    if (ViewGetKeyMode() != 1)
        return;
    if (code == VIEW_KEY_ESCAPE) {
        // Without a quit hook, Escape ends the process with status 0.
        if (!view->quit_hook)
            std::exit(0);
        view->quit_hook();
        return;
    }
    if (code == VIEW_KEY_ALT) {
        if (value) {
            view->alt_bits |= VIEW_ALT_HELD;
        } else {
            view->alt_bits &= static_cast<uint8_t>(~VIEW_ALT_HELD);
            // scale_drag is cleared only once neither Alt bit remains.
            if (!(view->alt_bits & (VIEW_ALT_HELD | VIEW_ALT_SECOND)))
                view->scale_drag = 0;
        }
        return;
    }
    // Letter keys act on press only.
    if (!value)
        return;
    switch (code) {
    case 'o':
        ViewSetSize(view, 1280, 1024);
        break;
    case 'p':
        ViewSetSize(view, 768, 576);
        break;
    case 'x':
        ViewToggleLockAxis(view, VIEW_LOCK_X);
        break;
    case 'y':
        ViewToggleLockAxis(view, VIEW_LOCK_Y);
        break;
    case 'z':
        ViewToggleLockAxis(view, VIEW_LOCK_Z);
        break;
    default:
        break;
    }
}

void ViewToggleLockAxisWrap(GLKamera* view, int axis)
{
    ViewToggleLockAxis(view, axis);
}

// ------------------------------------------------------------------- motion

void ViewMouseMotion(GLKamera* view)
{
    float r[16];
    M4_copy(r, M4_identity);
    // The mode comes from the buttons before direction_lock runs, so the lock changes the deltas
    // but never the mode.
    const int mode = ViewMouseMode(view);
    direction_lock(view);
    const bool motion = has_motion(view);
    const bool turntable = (ViewGetOptionBits() & VIEW_OPTION_TURNTABLE) != 0;

    // The turn is gathered into r here but applied only at the end, after any pan or dolly step.
    if (mode == VIEW_MODE_TURN && motion)
        turn_step(view, r, turntable);
    if ((mode == VIEW_MODE_PAN || mode == VIEW_MODE_DOLLY || view->scale_drag) && motion) {
        // Pixels become units: at speed 400, k is 0.003, so a 10-pixel move steps 0.03.
        const double k = 1.2 / drag_speed(view);
        float s[3];
        // Dolly puts vertical motion into y; pan and scale drags put dx into x and dy into z.
        if (!view->scale_drag && mode == VIEW_MODE_DOLLY) {
            s[0] = 0.0f;
            s[1] = static_cast<float>(view->mouse_dy * k);
            s[2] = 0.0f;
        } else {
            s[0] = static_cast<float>(view->mouse_dx * k);
            s[1] = 0.0f;
            s[2] = static_cast<float>(view->mouse_dy * k);
        }
        // With the turntable option, apply_step drops the pan's x part.
        apply_step(view, s, turntable);
    }
    // Nothing more to do when no turn was gathered or when Alt handed the turn to the hook.
    if (is_identity(r) || manipulating(view))
        return;
    // Any axis lock replaces the plain pre-multiply with turn_locked.
    if (view->axis_lock & (VIEW_LOCK_X | VIEW_LOCK_Y | VIEW_LOCK_Z)) {
        turn_locked(view, r);
        return;
    }
    NodePreMultMatrix(&view->base, r);
    view->redraw_flags |= VIEW_REDRAW_REQUESTED | VIEW_CHANGED;
}

void ViewMouseMotionAlt(GLKamera* view)
{
    float r[16];
    M4_copy(r, M4_identity);
    // Only VIEW_CHANGED is set here; the redraw request follows below once r is applied. With a
    // manipulation hook, turn_step returns false and r stays identity.
    if (view->middle_down && has_motion(view) && turn_step(view, r, false))
        view->redraw_flags |= VIEW_CHANGED;
    // Shift's lock runs after the turn, so the turn used the unlocked deltas.
    direction_lock(view);
    if ((view->left_down || view->scale_drag) && has_motion(view)) {
        // There is no 1.2 factor here: a 10-pixel move at speed 400 steps 0.025.
        const double d = drag_speed(view);
        float s[3] = {0.0f, 0.0f, 0.0f};
        // scale_drag forces the pan form even with Control held.
        if (view->scale_drag || !view->control_key) {
            s[0] = static_cast<float>(view->mouse_dx / d);
            s[2] = static_cast<float>(view->mouse_dy / d);
        } else {
            s[1] = static_cast<float>(view->mouse_dy / d);
        }
        apply_step(view, s, false);
    }
    if (!is_identity(r)) {
        NodePreMultMatrix(&view->base, r);
        view->redraw_flags |= VIEW_REDRAW_REQUESTED | VIEW_CHANGED;
    }
}

// ---------------------------------------------------------------- trackball

void TrackballRotate(const GLKamera* view, const float* centre, float* out)
{
    const DragPoints d = drag_points(view, centre);
    M4_copy(out, M4_identity);
    // Exactly equal points mean no drag, so out stays identity.
    if (d.a[0] == d.b[0] && d.a[1] == d.b[1])
        return; // the identity quaternion
    const double r = kTrackballRadius;
    // Screen y becomes the third component and the height from TrackballProjectZ the second, so
    // the ball bulges along y.
    const double a[3] = {d.a[0], TrackballProjectZ(r, d.a[0], d.a[1]), d.a[1]};
    const double b[3] = {d.b[0], TrackballProjectZ(r, d.b[0], d.b[1]), d.b[1]};
    // axis is b x a, square to both points on the ball.
    double axis[3] = {b[1] * a[2] - b[2] * a[1], b[2] * a[0] - b[0] * a[2], b[0] * a[1] - b[1] * a[0]};
    const double diff = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    // t is half the chord divided by the radius: a chord of 0.8 gives t 0.5 and a turn of 2
    // asin(0.5) = 60 degrees. The clamp keeps asin defined for chords longer than 1.6.
    double t = diff * 0.625; // 1 / (2 r)
    t = t > 1.0 ? 1.0 : (t < -1.0 ? -1.0 : t);
    const double angle = 2.0 * std::asin(t);
    const double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // A zero axis stays zero, which makes x, y and z zero and the matrix below the identity.
    if (len > 0.0) {
        for (double& c : axis)
            c /= len;
    }
    const double s = std::sin(angle / 2.0);
    // x and z are negated before the unit-quaternion-to-matrix form below.
    const double x = -axis[0] * s, y = axis[1] * s, z = -axis[2] * s, w = std::cos(angle / 2.0);
    const double m[9] = {
        1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),
        2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
        2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y),
    };
    // Only the upper 3x3 is written; the rest of out keeps the identity copied above.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[4 * i + j] = static_cast<float>(m[3 * i + j]);
}

double TrackballProjectZ(double radius, double x, double y)
{
    // Inside r / sqrt 2 the point lies on the sphere, outside it on the hyperbola r^2 / (2d); both
    // give r / sqrt 2 at the boundary, so there is no step. With r 0.8, d 0.3 gives about 0.742
    // and d 1 gives 0.32.
    const double d = std::sqrt(x * x + y * y);
    if (d < radius * 0.7071067811865476)
        return std::sqrt(radius * radius - d * d);
    const double t = radius * 0.7071067811865475;
    return t * t / d;
}

double ScaleDragFactor(const GLKamera* view, const float* centre)
{
    const DragPoints d = drag_points(view, centre);
    const double la = std::hypot(d.a[0], d.a[1]);
    const double lb = std::hypot(d.b[0], d.b[1]);
    const double lab = std::hypot(d.b[0] - d.a[0], d.b[1] - d.a[1]);
    // The change of distance from the centre, divided by the drag length: going from (0.1, 0) to
    // (0.2, 0) gives (0.2 - 0.1) / 0.1 = 1.
    return (lb - la) / lab;
}

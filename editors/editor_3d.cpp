/*
 * Shows a curve of editable points in perspective and edits it with mouse and keys. projection()
 * combines the view matrix view_ with a perspective matrix, and worldToScreen/screenToWorld
 * convert between model points and pixels for picking, inserting and dragging. Each paint draws
 * into a pixmap through painter_: the sampled curve, axis-lock ticks, point markers, axes and the
 * rubber band. A press picks a point and sets mode_. Later moves then drag the selection, grow a
 * selection rectangle, or turn, pan or zoom the view according to the held-button mask buttons_.
 * Key presses reach it through an application-wide event filter installed at construction. Changes
 * are reported through notifyIf and saved through saveUndoState.
 */
#include "editors/editor_3d.h"

#include "editors/dialog_3d.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
// RGBA colours indexed by axis number 0 to 2, shared by drawAxes and drawLockIndicators.
const float kAxisColors[3][4] = {{0, 0.4f, 1, 1}, {1, 0.2f, 0.2f, 1}, {0.7f, 0.7f, 0, 1}};

// Pixel of a coordinate; far off-screen values are held, NaN is 0.
int trunc_px(float v)
{
    // v == v is false only for NaN. Clamping before the cast keeps the value inside int range; for
    // example, 3e9 becomes 1000000.
    return v == v ? static_cast<int>(std::clamp(v, -1e6f, 1e6f)) : 0;
}

QColor color_of(const float* rgba)
{
    // Channels run 0 to 1 and are scaled and truncated, so 0.4 gives 102; out-of-range values
    // clamp to 0 or 255.
    auto channel = [](float v) { return std::clamp(static_cast<int>(v * 255), 0, 255); };
    return QColor(channel(rgba[0]), channel(rgba[1]), channel(rgba[2]), channel(rgba[3]));
}

// Sets `length` on x for axis 0, y for axis 1 and z for any other value.
Vector3f axis_vector(int axis, float length)
{
    Vector3f v;
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = length;
    return v;
}

} // namespace

// The third argument is unused. The aspect is taken only from a positive size, which avoids
// dividing by a zero height before the first layout.
qtEditor3D::qtEditor3D(QWidget* parent, const char* name, int) : QWidget(parent)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    view_ = defaultView();
    if (width() > 0 && height() > 0)
        perspective_.aspect = static_cast<float>(width()) / static_cast<float>(height());
    // Every paint covers the widget from one pixmap: no erase, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // The filter sees every key event of the application, so shortcuts work wherever focus lies in
    // the active window.
    qApp->installEventFilter(this);
    if (auto* dialog = qobject_cast<qtDialog3D*>(parent))
        dialog->setEditor(this);
}

qtEditor3D::~qtEditor3D()
{
    // qApp is null once the application object is gone, so the check avoids a call through it
    // during teardown.
    if (qApp)
        qApp->removeEventFilter(this);
}

Matrix4f qtEditor3D::defaultView()
{
    Matrix4f v;
    // view_ keeps the viewing distance in its y translation (m[3][1]), the value dragZoom changes
    // and resetView restores to 20.
    v.setTranslation({0, 20, 0});
    return v;
}

void qtEditor3D::setBackgroundColor(float r, float g, float b, float a)
{
    const float c[4] = {r, g, b, a};
    std::copy(c, c + 4, background_color_);
}

void qtEditor3D::setCurveColor(float r, float g, float b, float a)
{
    const float c[4] = {r, g, b, a};
    std::copy(c, c + 4, curve_color_);
}

// ---------------------------------------------------------------- projection

Matrix4f qtEditor3D::projection() const
{
    const Editor3DPerspective& p = perspective_;
    // g uses tan of the full fovDegrees. For fov 45, g equals nearPlane, so m[1][1] becomes 1.
    const float g = p.nearPlane * std::tan(p.fovDegrees * kPi / 180.0f);
    Matrix4f persp;
    persp.m[0][0] = p.nearPlane / (p.aspect * p.xScale * g);
    persp.m[1][1] = p.nearPlane / g;
    // Rows 2 and 3 map depth so that nearPlane goes to -1 and farPlane to 1. Together with m[2][3]
    // = -1, this leaves points beyond the far plane at z > 1, which the drawing helpers skip.
    persp.m[2][2] = -(p.farPlane + p.nearPlane) / (p.farPlane - p.nearPlane);
    persp.m[2][3] = -1;
    persp.m[3][2] = -2 * p.farPlane * p.nearPlane / (p.farPlane - p.nearPlane);
    persp.m[3][3] = 0;
    // offsetX and offsetY shift the image after projection.
    persp.postTranslate(p.offsetX, p.offsetY, 0);
    Matrix4f m = view_;
    // The quarter turn maps view_'s y (the depth kept in m[3][1]) onto the projection's depth
    // axis.
    m.postRotate(-kPi / 2, 0, 0);
    return m * persp;
}

Vector3f qtEditor3D::worldToScreen(const Vector3f& p) const
{
    const Vector3f q = projection().transformPoint(p);
    // Projected x and y run from -1 to 1 and become pixels with y flipped: q.y = 1 is the top row,
    // and q.x = 0 is the middle column. z stays as projected depth.
    return {(q.x + 1) * 0.5f * width(), (1 - q.y) * 0.5f * height(), q.z};
}

Vector3f qtEditor3D::screenToWorld(float sx, float sy, float depth) const
{
    // depth is a projected z, usually taken from worldToScreen of a reference point, so the result
    // lies at that point's depth under the pixel.
    const Vector3f n(2 * sx / width() - 1, -(2 * sy / height() - 1), depth);
    return projection().inverse().transformPoint(n);
}

Vector3f qtEditor3D::screenDeltaToModel(const Vector3f& p, float dx, float dy) const
{
    const Vector3f s = worldToScreen(p);
    // dy counts upward, hence s.y - dy. With p at pixel (100, 100), dx = 10 and dy = 5 aim at
    // (110, 95). The result is the model displacement at p's depth.
    return screenToWorld(s.x + dx, s.y - dy, s.z) - p;
}

Vector3f qtEditor3D::pointOrOrigin(int i) const
{
    // A failed point() read gives a default vector instead of an unset one.
    Vector3f p;
    if (!point(i, p))
        return {};
    return p;
}

int qtEditor3D::pointAt(QPoint pos, Vector3f* at) const
{
    const float tol = static_cast<float>(pickTolerance());
    // Each point gets a square of pickTolerance pixels around it. The lowest index inside wins,
    // not the nearest, and -1 means no hit.
    for (int i = 0, n = pointCount(); i < n; ++i) {
        const Vector3f p = pointOrOrigin(i);
        const Vector3f s = worldToScreen(p);
        if (std::fabs(s.x - pos.x()) <= tol && std::fabs(s.y - pos.y()) <= tol) {
            if (at)
                *at = p;
            return i;
        }
    }
    return -1;
}

int qtEditor3D::findInsertPosition(QPoint pos, Vector3f* at) const
{
    const int n = pointCount();
    // A negative count returns -1, which sends the double-click to insertOther.
    if (n < 0)
        return -1;
    const float mx = static_cast<float>(pos.x()), my = static_cast<float>(pos.y());
    // With at most one point the new point goes to index 1, under the cursor at the depth of point
    // 0 (or the origin when there is none).
    if (n <= 1) {
        const Vector3f q = n == 1 ? pointOrOrigin(0) : Vector3f();
        *at = screenToWorld(mx, my, worldToScreen(q).z);
        return 1;
    }
    int best = 0;
    float best_t = -1;
    float best_len2 = 0;
    float best_d = 1e10f;
    for (int i = 0; i + 1 < n; ++i) {
        const Vector3f a = worldToScreen(pointOrOrigin(i));
        const Vector3f b = worldToScreen(pointOrOrigin(i + 1));
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float wx = mx - a.x, wy = my - a.y;
        const float len2 = dx * dx + dy * dy;
        // Ends on one spot have no parameter: they count as "before".
        const float t = len2 > 0 ? (wx * dx + wy * dy) / len2 : -1.0f;
        float d;
        // Before the start the distance is to a, past the end to b, and between them the
        // perpendicular distance to the segment's line. The strict < below lets the earlier
        // segment win ties.
        if (t < 0)
            d = std::sqrt(wx * wx + wy * wy);
        else if (t > 1)
            d = std::hypot(mx - b.x, my - b.y);
        else
            d = std::fabs(wx * dy - wy * dx) / std::sqrt(len2);
        if (d < best_d) {
            best_d = d;
            best = i;
            best_t = t;
            best_len2 = len2;
        }
    }
    const Vector3f a = pointOrOrigin(best);
    const Vector3f b = pointOrOrigin(best + 1);
    // Ends on one spot: the segment's start gives the depth.
    const Vector3f foot = best_len2 > 0 ? a + (b - a) * best_t : a;
    *at = screenToWorld(mx, my, worldToScreen(foot).z);
    // t < 0 inserts before the segment's start, 0..1 between its ends, and t > 1 after its end.
    // For example, 3 points with the nearest segment 1→2 at t = 1.3 give index 3, an append.
    return best_t < 0 ? best : best_t <= 1 ? best + 1 : best + 2;
}

// ---------------------------------------------------------------- view turns

Matrix4f qtEditor3D::trackballRotation(const Vector3f& centre, QPoint current, QPoint last) const
{
    const Vector3f c = projection().transformPoint(centre);
    const float w = static_cast<float>(width()), h = static_cast<float>(height());
    const float r = 0.8f;
    // Inside radius edge = r/√2 (about 0.566) the point lifts onto a sphere of radius r, and
    // outside it onto the sheet z = edge²/d. Both give r/√2 at d = edge, so the lift has no jump.
    const float edge = r * std::sqrt(0.5f);
    auto sheet = [&](QPoint pos) {
        const float nx = 2 * (pos.x() - w / 2) / w, ny = -2 * (pos.y() - h / 2) / h;
        Vector3f p(-(nx - c.x), -(ny - c.y), 0);
        const float d = std::sqrt(p.x * p.x + p.y * p.y);
        p.z = d < edge ? std::sqrt(r * r - d * d) : edge * edge / d;
        return p;
    };
    const Vector3f p1 = sheet(last), p2 = sheet(current);
    Matrix4f rot;
    // Equal points build no turn, which also avoids normalizing a zero cross product.
    if (p1 == p2)
        return rot;
    Vector3f axis = p1.cross(p2);
    axis.normalize();
    // The chord between the lifted points gives the half-angle through asin. The clamp keeps
    // asin's argument in range, since points on the outer sheet can be more than 2r apart.
    const float t = std::clamp((p1 - p2).length() / (2 * r), -1.0f, 1.0f);
    const float angle = 2 * std::asin(t);
    const Vector3f q = axis * std::sin(angle / 2);
    const float x = q.x, y = q.y, z = q.z, qw = std::cos(angle / 2);
    // A unit quaternion (axis·sin, cos of half the angle) written out as a 3×3 rotation.
    const float rows[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - qw * z), 2 * (qw * y + x * z)},
                              {2 * (qw * z + x * y), 1 - 2 * (x * x + z * z), 2 * (z * y - qw * x)},
                              {2 * (x * z - qw * y), 2 * (qw * x + z * y), 1 - 2 * (x * x + y * y)}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rot.m[i][j] = rows[i][j];
    return rot;
}

void qtEditor3D::rotateView(const Matrix4f& r)
{
    const Matrix3f a = view_.linear();
    const Matrix3f ar = a * r.linear();
    const Vector3f& c = orbit_centre_;
    // The translation change keeps orbit_centre_ where it was: the old view sends it to A·c + t,
    // and the new one sends it to (A·R)·c + t + A·c − (A·R)·c, the same spot.
    view_.setTranslation(view_.translation() + a.transform(c) - ar.transform(c));
    view_.setLinear(ar);
    // Clearing column 3 and setting m[3][3] to 1 keeps view_ affine.
    for (int i = 0; i < 3; ++i)
        view_.m[i][3] = 0;
    view_.m[3][3] = 1;
}

void qtEditor3D::lookAlong(const Matrix3f& c)
{
    // The same turn as rotateView(A^T C), with the rotation set to C exactly.
    const Matrix3f a = view_.linear();
    const Vector3f& o = orbit_centre_;
    view_.setTranslation(view_.translation() + a.transform(o) - c.transform(o));
    view_.setLinear(c);
    update();
}

void qtEditor3D::viewX()
{
    // viewX, viewY and viewZ each set a fixed orientation through lookAlong, keeping the orbit
    // centre in place. The X and Z matrices are quarter turns given row by row.
    lookAlong(Matrix3f::rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}));
}

void qtEditor3D::viewY()
{
    lookAlong(Matrix3f::identity());
}

void qtEditor3D::viewZ()
{
    lookAlong(Matrix3f::rows({1, 0, 0}, {0, 0, -1}, {0, 1, 0}));
}

void qtEditor3D::resetView()
{
    // Only zoom and view are reset; orbit centre and perspective stay. No repaint happens here, so
    // the caller must request one.
    zoom_distance_ = 20.0f;
    view_ = defaultView();
}

void qtEditor3D::dragRotate(QPoint pos)
{
    rotateView(trackballRotation(orbit_centre_, pos, last_pos_));
}

void qtEditor3D::dragPan(QPoint pos)
{
    zoom_distance_ = view_.m[3][1];
    // s is the visible extent at the current distance, so one widget width of drag moves the view
    // by s. With distance 20 and fov 45, s = 40, and 100 pixels of a 400-pixel width move 10
    // units. The 0.2 floor keeps panning alive near zero distance.
    const float s = 2 * std::max(std::fabs(zoom_distance_), 0.2f) * std::tan(perspective_.fovDegrees * kPi / 180);
    view_.m[3][0] += s * static_cast<float>(pos.x() - last_pos_.x()) / width();
    view_.m[3][2] += s * static_cast<float>(last_pos_.y() - pos.y()) / height();
}

void qtEditor3D::dragZoom(QPoint pos)
{
    const float s = 2 * std::max(std::fabs(zoom_distance_), 0.2f) * std::tan(perspective_.fovDegrees * kPi / 180);
    // An upward drag (pos.y below last_pos_.y) increases the depth translation, scaled as in
    // dragPan.
    view_.m[3][1] += s * static_cast<float>(last_pos_.y() - pos.y()) / height();
    zoom_distance_ = view_.m[3][1];
}

// ---------------------------------------------------------------- slots

void qtEditor3D::setLockX(bool on)
{
    lock_x_ = on;
    // Repainting redraws the lock ticks for the new state.
    update();
}

void qtEditor3D::setLockY(bool on)
{
    lock_y_ = on;
    update();
}

void qtEditor3D::setLockZ(bool on)
{
    lock_z_ = on;
    update();
}

void qtEditor3D::changed(int) {}

// notify_mask_ gates change reports. Bit 1 gates inserts (code 1) and deletions (code 2), bit 2
// gates moves (3), and bit 4 gates left-button releases (5).
void qtEditor3D::notifyIf(int bit, int code)
{
    if (notify_mask_ & bit)
        changed(code);
}

void qtEditor3D::deleteSelected()
{
    bool any = false;
    // Removing from the last index down keeps the indices still to visit valid. With 1 and 3
    // selected, 3 goes first and 1 stays index 1.
    for (int i = pointCount() - 1; i >= 0; --i)
        if (isSelected(i)) {
            any = true;
            removePoint(i);
        }
    // Notification, undo and repaint happen once, and only if something was selected.
    if (any) {
        notifyIf(1, 2);
        saveUndoState();
        update();
    }
}

// ---------------------------------------------------------------- selection

void qtEditor3D::saveSelection()
{
    const int n = pointCount();
    // With no points, the previous snapshot is kept.
    if (n < 1)
        return;
    selection_snapshot_.resize(n);
    for (int i = 0; i < n; ++i)
        selection_snapshot_[i] = isSelected(i) ? 1 : 0;
}

void qtEditor3D::restoreSelection()
{
    const int n = pointCount();
    if (n < 1)
        return;
    // Each rubber-band move restores the press-time selection before adding the band, so shrinking
    // the band deselects again.
    clearSelection();
    for (int i = 0; i < n && i < selection_snapshot_.size(); ++i)
        if (selection_snapshot_[i])
            setSelected(i, true);
}

void qtEditor3D::selectInRectangle(const QRect& r)
{
    for (int i = 0, n = pointCount(); i < n; ++i) {
        const Vector3f s = worldToScreen(pointOrOrigin(i));
        const int x = trunc_px(s.x), y = trunc_px(s.y);
        // Bounds are inclusive up to left + width, one pixel past right(). A rectangle with zero
        // width or height selects nothing.
        if (x >= r.left() && x <= r.left() + r.width() && y >= r.top() && y <= r.top() + r.height() &&
            r.width() > 0 && r.height() > 0)
            setSelected(i, toggle_select_ ? !isSelected(i) : true);
    }
}

void qtEditor3D::setInteractionMode(int m)
{
    if (m != mode_)
        setCursor(Qt::ArrowCursor);
    mode_ = m;
}

// ---------------------------------------------------------------- mouse

void qtEditor3D::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    mouse_pos_ = last_pos_ = pos;
    // Shift counts when either the filter tracked it or the event carries it.
    const bool shift = shift_down_ || (e->modifiers() & Qt::ShiftModifier);
    if (e->button() == Qt::LeftButton) {
        press_pos_ = pos;
        // Without toggling or shift, a press starts a fresh selection; shift adds to it.
        if (!toggle_select_ && !shift)
            clearSelection();
        const int i = pointAt(pos, &picked_point_);
        // In rectangle-select mode a click selects the point under it only with shift.
        if (i >= 0 && (!rectangle_select_ || shift))
            setSelected(i, toggle_select_ ? !isSelected(i) : true);
        const bool grabbed = i >= 0 || pickOther(pos, picked_point_, true);
        // A press on empty space without shift leaves the mode unchanged, so later moves may turn
        // the view.
        if (!grabbed) {
            if (shift) {
                saveSelection();
                setInteractionMode(RUBBER_BAND);
            }
        } else if (rectangle_select_ && shift) {
            saveSelection();
            setInteractionMode(RUBBER_BAND);
        } else {
            setInteractionMode(MOVING);
        }
        // buttons_ holds held buttons as bits: 1 left, 2 middle, 4 right. mouseMoveEvent matches
        // this mask against the view-turn masks.
        buttons_ |= 1;
        update();
    } else if (e->button() == Qt::RightButton) {
        if (rectangle_select_ && shift) {
            clearSelection();
            update();
        } else {
            const int i = pointAt(pos);
            // A point under the cursor is removed directly; otherwise removeAt gets the position.
            // Notification and undo follow only when a removal happened.
            if ((i >= 0 && removePoint(i)) || (i < 0 && removeAt(pos))) {
                notifyIf(1, 2);
                saveUndoState();
                update();
            }
        }
        buttons_ |= 4;
    }
    Q_EMIT mousePressed();
}

void qtEditor3D::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    mouse_pos_ = pos;
    const bool shift = shift_down_ || (e->modifiers() & Qt::ShiftModifier);
    if (e->button() != Qt::LeftButton) {
        setInteractionMode(IDLE);
        return;
    }
    // Rectangle selection with shift takes no double-click action.
    if (rectangle_select_ && shift)
        return;
    const int hit = pointAt(pos);
    if (hit >= 0) {
        doubleClickPoint(hit);
        return;
    }
    // doubleClickEmpty can take the double-click; when it returns true, nothing is inserted.
    if (doubleClickEmpty(pos))
        return;
    Vector3f at;
    const int j = findInsertPosition(pos, &at);
    bool inserted = false;
    if (j >= 0) {
        // A new point is selected and becomes picked_point_, so the same button can drag it
        // straight away.
        if (insertPoint(j, at)) {
            setSelected(j, true);
            picked_point_ = at;
            inserted = true;
        }
    } else if (insertOther(pos)) {
        pickOther(pos, picked_point_, true);
        inserted = true;
    }
    if (inserted) {
        if (!(rectangle_select_ && shift))
            setInteractionMode(MOVING);
        notifyIf(1, 1);
        saveUndoState();
    } else if (j < 0) {
        setInteractionMode(IDLE);
    }
    update();
}

void qtEditor3D::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    const bool shift = shift_down_ || (e->modifiers() & Qt::ShiftModifier);
    if (mode_ == MOVING) {
        // The drag step is measured from mouse_pos_ with y counted upward. It is mapped at
        // picked_point_'s depth, which stays as picked for the whole drag.
        const float dx = static_cast<float>(pos.x() - mouse_pos_.x());
        const float dy = static_cast<float>(-(pos.y() - mouse_pos_.y()));
        mouse_pos_ = pos;
        Vector3f delta = screenDeltaToModel(picked_point_, dx, dy);
        // Locks zero the model-space components, so a locked axis never changes during a drag.
        if (lock_x_)
            delta.x = 0;
        if (lock_y_)
            delta.y = 0;
        if (lock_z_)
            delta.z = 0;
        moveSelected(delta);
        // moved_ makes the release save one undo state per drag instead of one per move.
        moved_ = true;
        notifyIf(2, 3);
        update();
    } else if (mode_ == RUBBER_BAND) {
        restoreSelection();
        mouse_pos_ = pos;
        const QRect r(std::min(press_pos_.x(), pos.x()), std::min(press_pos_.y(), pos.y()),
                      std::abs(pos.x() - press_pos_.x()), std::abs(pos.y() - press_pos_.y()));
        selectInRectangle(r);
        update();
    } else if (!(rectangle_select_ && shift)) {
        bool turned = true;
        // The whole mask must equal one of the three view masks. Zoom is checked first, so a mask
        // equal to several goes to zoom.
        if (buttons_ == zoom_buttons_)
            dragZoom(pos);
        else if (buttons_ == pan_buttons_)
            dragPan(pos);
        else if (buttons_ == rotate_buttons_)
            dragRotate(pos);
        else
            turned = false;
        if (turned)
            update();
    }
    // Every move updates last_pos_, so the next turn uses only the latest step.
    last_pos_ = pos;
}

void qtEditor3D::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        buttons_ &= ~1;
        notifyIf(4, 5);
        // A click without movement saves no undo state.
        if (moved_)
            saveUndoState();
        moved_ = false;
    } else if (e->button() == Qt::RightButton) {
        buttons_ &= ~4;
    } else if (e->button() == Qt::MiddleButton) {
        buttons_ &= ~2;
    }
    const bool was_band = mode_ == RUBBER_BAND;
    setInteractionMode(IDLE);
    // The repaint removes the rectangle, since drawSelectionRectangle draws only in RUBBER_BAND
    // mode.
    if (was_band)
        update();
    Q_EMIT mouseReleased();
}

// ---------------------------------------------------------------- keys

bool qtEditor3D::activeHere() const
{
    // Several editors all receive every key, and only the visible one in the active window acts.
    return isVisible() && window()->isActiveWindow();
}

bool qtEditor3D::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(e);
    const bool down = e->type() == QEvent::KeyPress;
    switch (key->key()) {
    // Modifier state is tracked on press and release in every window, active or not.
    case Qt::Key_Control:
        control_down_ = down;
        return false;
    case Qt::Key_Shift:
        shift_down_ = down;
        return false;
    case Qt::Key_Alt:
        alt_down_ = down;
        return false;
    default:
        break;
    }
    // A key its receiver ignores travels up to the parents, through this
    // filter each time: act on its first delivery to a widget only.
    if (!down || !watched->isWidgetType() || !activeHere())
        return false;
    auto* receiver = static_cast<QWidget*>(watched);
    // A key passed up is the same event object arriving at an ancestor of the widget that saw it
    // last.
    const bool passed_up = e == last_key_event_ && last_key_receiver_ && receiver != last_key_receiver_ &&
                           receiver->isAncestorOf(last_key_receiver_);
    last_key_event_ = e;
    last_key_receiver_ = receiver;
    if (passed_up)
        return false;
    const bool control = control_down_ || (key->modifiers() & Qt::ControlModifier);
    const int k = key->key();
    if (k == Qt::Key_Delete || k == Qt::Key_Backspace) {
        deleteSelected();
    } else if (control) {
        if (k == undo_key_)
            undo();
        else if (k == redo_key_)
            redo();
    } else if (view_keys_) {
        if (k == Qt::Key_X) {
            viewX();
        } else if (k == Qt::Key_Y) {
            viewY();
        } else if (k == Qt::Key_Z) {
            viewZ();
        } else if (k == Qt::Key_R) {
            resetView();
            update();
        }
    }
    // The filter never consumes a key, so the key also reaches its receiver.
    return false;
}

// ---------------------------------------------------------------- painting

void qtEditor3D::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Hidden resizes leave the aspect as is. paintEvent sets it again before drawing.
    if (isVisible() && width() > 0 && height() > 0)
        perspective_.aspect = static_cast<float>(width()) / static_cast<float>(height());
}

void qtEditor3D::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    QPixmap pixmap(size());
    pixmap.fill(color_of(background_color_));
    perspective_.aspect = static_cast<float>(width()) / static_cast<float>(height());
    // painter_ is active only between begin and end, so the drawing helpers below work only inside
    // a paint.
    painter_.begin(&pixmap);
    paintAll();
    painter_.end();
    QPainter(this).drawPixmap(0, 0, pixmap);
}

void qtEditor3D::paintAll()
{
    if (minimumSize() != QSize(200, 200))
        setMinimumSize(200, 200);
    drawScene();
    if (show_axes_) {
        // A small cross in the home orientation at the widget's centre.
        const Matrix4f kept = view_;
        view_ = defaultView();
        // The helpers project through view_, so swapping it here draws these axes in the default
        // view. The 5-unit axes in drawScene follow the current view.
        drawAxes(1.0f, 1.0f);
        view_ = kept;
    }
    drawSelectionRectangle();
}

void qtEditor3D::drawScene()
{
    drawCurve();
    if (show_axes_)
        drawAxes(5.0f, 2.0f);
}

void qtEditor3D::setPenColor(const float* rgba, float width)
{
    const QColor c = color_of(rgba);
    // The width is truncated to whole pixels, and the brush takes the same colour.
    painter_.setPen(QPen(c, static_cast<int>(width)));
    painter_.setBrush(c);
}

void qtEditor3D::drawSegment(const Vector3f& a, const Vector3f& b)
{
    const Vector3f sa = worldToScreen(a), sb = worldToScreen(b);
    // Any end with depth past 1 drops the whole segment; there is no partial clipping.
    if (sa.z > 1 || sb.z > 1)
        return;
    painter_.drawLine(trunc_px(sa.x), trunc_px(sa.y), trunc_px(sb.x), trunc_px(sb.y));
}

void qtEditor3D::drawAxes(float length, float width)
{
    for (int axis = 0; axis < 3; ++axis) {
        // The positive half is drawn at the given width, the negative half at 1 pixel.
        setPenColor(kAxisColors[axis], std::trunc(width));
        drawSegment({}, axis_vector(axis, length));
        setPenColor(kAxisColors[axis], 1);
        drawSegment({}, axis_vector(axis, -length));
    }
}

void qtEditor3D::drawCurveSegment(const Vector3f& a, const Vector3f& b)
{
    setPenColor(curve_color_, 1);
    drawSegment(a, b);
}

void qtEditor3D::drawPointMarker(const Vector3f& p, bool selected)
{
    const Vector3f s = worldToScreen(p);
    if (s.z > 1)
        return;
    const QColor c = selected ? QColor(255, 0, 0) : QColor(51, 51, 51);
    painter_.setPen(c);
    painter_.setBrush(c);
    // The marker is a 7×7 square centred on the point, from −3 to +3.
    painter_.fillRect(trunc_px(s.x) - 3, trunc_px(s.y) - 3, 7, 7, c);
}

void qtEditor3D::drawLockIndicators()
{
    const bool locked[3] = {lock_x_, lock_y_, lock_z_};
    bool shown[3];
    bool any = false;
    for (int a = 0; a < 3; ++a) {
        // An axis is shown when it is free while another is locked, showing where points can still
        // move. Locking x alone shows y and z; no lock, or all three, shows nothing.
        shown[a] = !locked[a] && (locked[(a + 1) % 3] || locked[(a + 2) % 3]);
        any = any || shown[a];
    }
    if (!any)
        return;
    // The tick length grows with the view distance in m[3][1], which keeps the ticks at a similar
    // size on screen.
    const float len = 0.125f * std::tan(perspective_.fovDegrees * kPi / 180) * view_.m[3][1];
    for (int i = 0, n = pointCount(); i < n; ++i) {
        Vector3f p;
        if (!point(i, p))
            continue;
        for (int a = 0; a < 3; ++a)
            if (shown[a]) {
                setPenColor(kAxisColors[a], 1);
                drawSegment(p, p + axis_vector(a, len));
            }
    }
}

void qtEditor3D::drawCurve()
{
    const int n = pointCount();
    if (n <= 0)
        return;
    Vector3f prev;
    evaluate(0.0f, prev);
    // curve_samples_ segments join evaluate() at evenly spaced parameters; 4 gives 0, 0.25, 0.5,
    // 0.75 and 1. Lock ticks and markers are drawn after, so they sit on top.
    for (int i = 1; i <= curve_samples_; ++i) {
        Vector3f cur;
        evaluate(static_cast<float>(i) / static_cast<float>(curve_samples_), cur);
        drawCurveSegment(prev, cur);
        prev = cur;
    }
    drawLockIndicators();
    for (int i = 0; i < n; ++i)
        drawPointMarker(pointOrOrigin(i), isSelected(i));
}

void qtEditor3D::drawSelectionRectangle()
{
    if (mode_ != RUBBER_BAND)
        return;
    painter_.setPen(QColor(255, 0, 0));
    painter_.setBrush(Qt::NoBrush);
    // Normalizing lets the band be dragged in any direction from the press point.
    painter_.drawRect(QRect(press_pos_, mouse_pos_).normalized());
}

#pragma once
// qtEditor3D: a perspective view of a set of 3D control points and the
// curve through them, drawn with QPainter into a pixmap (no OpenGL), where
// the user selects, inserts, deletes and drags points and turns, pans and
// zooms the view. It knows nothing of what the points are: every access
// goes through the virtual hooks below, whose defaults describe "no point
// set" (pointCount -1). svSpline3DEditor and svHPatchEditor bind it to a
// spline's control points and to a hyper-patch lattice.
//
// Camera: p' = p . view . Rx(-pi/2) . perspective (row vectors, see
// editors/vector_math.h); the fixed turn about X makes the model's Z point
// up and its Y away from the viewer, so the default view (identity
// translated by (0, 20, 0)) looks along +Y at the origin from 20 away.
// Screen x = (x + 1) w / 2, y = (1 - y) h / 2; depth > 1 lies behind the eye
// or beyond the far plane and is not drawn.
//
// Gestures: left press picks (square of pickTolerance pixels, lowest index
// wins) and drags the selection in the plane through the grabbed point
// parallel to the screen; Shift + left on empty space draws a rubber band;
// left double click inserts on the nearest segment; right click removes;
// left drag on empty space turns the view about orbitCentre, right drag
// pans, both buttons zoom. Keys (only while this widget's window is the
// active window; the application-wide filter never eats an event): Delete
// and Backspace delete the selection, Ctrl+Z / Ctrl+Y undo and redo in the
// point set's own history, X / Y / Z look along an axis, R resets the view.
//
// changed(code) notifications: 1 inserted, 2 removed, 3 moved during a
// drag, 5 left button released, 6 undo, 7 redo; notifyMask bit 1 gates
// codes 1 and 2, bit 2 code 3, bit 4 code 5.
#include "editors/vector_math.h"

#include <QByteArray>
#include <QPainter>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class qtDialog3D;

struct Editor3DPerspective {
    float fovDegrees = 35.0f; // half the vertical field of view
    float xScale = 1.0f;
    float aspect = 1.0f; // width / height
    float nearPlane = 0.001f;
    float farPlane = 1000.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};

class qtEditor3D : public QWidget {
    Q_OBJECT
public:
    enum Mode { IDLE = 0, MOVING = 3, RUBBER_BAND = 4 };

    explicit qtEditor3D(QWidget* parent = nullptr, const char* name = nullptr, int = 0);
    ~qtEditor3D() override;

    bool lockX() const { return lock_x_; }
    bool lockY() const { return lock_y_; }
    bool lockZ() const { return lock_z_; }

    void setShiftDown(bool on) { shift_down_ = on; }
    void setControlDown(bool on) { control_down_ = on; }
    void setAltDown(bool on) { alt_down_ = on; }
    void setZoomButtons(int b) { zoom_buttons_ = b; }
    void setPanButtons(int b) { pan_buttons_ = b; }
    void setRotateButtons(int b) { rotate_buttons_ = b; }
    void setNotifyMask(int m) { notify_mask_ = m; }
    void setUndoKey(int k) { undo_key_ = k; }
    void setRedoKey(int k) { redo_key_ = k; }
    void setToggleSelect(bool on) { toggle_select_ = on; }
    void setRectangleSelect(bool on) { rectangle_select_ = on; }
    void setViewKeys(bool on) { view_keys_ = on; }
    void setBackgroundColor(float r, float g, float b, float a);
    void setCurveColor(float r, float g, float b, float a);

    int notifyMask() const { return notify_mask_; }
    int mode() const { return mode_; }
    bool moved() const { return moved_; }
    int buttons() const { return buttons_; }
    const Matrix4f& view() const { return view_; }
    void setView(const Matrix4f& v) { view_ = v; }
    const Vector3f& orbitCentre() const { return orbit_centre_; }
    void setOrbitCentre(const Vector3f& c) { orbit_centre_ = c; }
    float zoomDistance() const { return zoom_distance_; }
    const Editor3DPerspective& perspective() const { return perspective_; }
    const Vector3f& pickedPoint() const { return picked_point_; }

    // The whole projection: view . Rx(-pi/2) . perspective.
    Matrix4f projection() const;
    // Widget x, y and depth of a model point; and back.
    Vector3f worldToScreen(const Vector3f& p) const;
    Vector3f screenToWorld(float sx, float sy, float depth) const;
    // The model delta that moves p by (dx, dy) pixels (dy up) on screen.
    Vector3f screenDeltaToModel(const Vector3f& p, float dx, float dy) const;
    // Index of the point under pos (and its position), -1 for none.
    int pointAt(QPoint pos, Vector3f* at = nullptr) const;
    // Where a double click at pos inserts: the index (-1 without a point
    // set) and the new point.
    int findInsertPosition(QPoint pos, Vector3f* at) const;
    // The trackball's turn from the mouse at `last` to `current`.
    Matrix4f trackballRotation(const Vector3f& centre, QPoint current, QPoint last) const;
    // Turns the view by R about the orbit centre, which keeps its place in
    // camera space.
    void rotateView(const Matrix4f& r);

public Q_SLOTS:
    void setLockX(bool on);
    void setLockY(bool on);
    void setLockZ(bool on);
    void viewX();
    void viewY();
    void viewZ();
    virtual void changed(int code);

Q_SIGNALS:
    void mousePressed();
    void mouseReleased();
    // Sent by the bound editors just before they change the point set, so
    // that a host can take one undo snapshot before a session's first edit.
    void aboutToChange();

public:
    // The hooks over the point set, with "no point set" defaults.
    virtual void drawScene();
    virtual void drawCurve();
    virtual void drawSelectionRectangle();
    virtual int pickTolerance() const { return pick_tolerance_; }
    virtual void drawPointMarker(const Vector3f& p, bool selected);
    virtual void drawCurveSegment(const Vector3f& a, const Vector3f& b);
    virtual bool pickOther(QPoint, Vector3f&, bool) { return false; }
    virtual bool setSelected(int, bool) { return false; }
    virtual bool isSelected(int) const { return false; }
    virtual bool insertOther(QPoint) { return false; }
    virtual bool insertPoint(int, const Vector3f&) { return false; }
    virtual bool removeAt(QPoint) { return false; }
    virtual bool removePoint(int) { return false; }
    virtual void clearSelection() {}
    virtual void moveSelected(const Vector3f&) {}
    virtual int pointCount() const { return -1; }
    virtual bool point(int, Vector3f&) const { return false; }
    virtual bool evaluate(float, Vector3f&) const { return false; }
    virtual void deleteSelected();
    virtual bool doubleClickEmpty(QPoint) { return false; }
    virtual void doubleClickPoint(int) {}
    virtual void saveUndoState() {}
    virtual void undo() {}
    virtual void redo() {}
    virtual void resetView();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    // Drawing helpers for the hooks (the painter is open during paintAll).
    void setPenColor(const float* rgba, float width);
    void drawSegment(const Vector3f& a, const Vector3f& b);
    void drawAxes(float length, float width);
    // Short strokes along the free axes while another one is locked.
    void drawLockIndicators();
    static Matrix4f defaultView();
    Matrix4f& viewRef() { return view_; }
    const float* curveColor() const { return curve_color_; }

private:
    // Point i, the origin when the hook cannot deliver it.
    Vector3f pointOrOrigin(int i) const;
    void selectInRectangle(const QRect& r);
    void saveSelection();
    void restoreSelection();
    void dragRotate(QPoint pos);
    void dragPan(QPoint pos);
    void dragZoom(QPoint pos);
    void setInteractionMode(int m);
    void paintAll();
    bool activeHere() const;
    void notifyIf(int bit, int code);
    // Looks along an axis: the view's rotation becomes exactly c.
    void lookAlong(const Matrix3f& c);

    QPainter painter_;
    QByteArray selection_snapshot_;
    int mode_ = IDLE;
    int notify_mask_ = 7;
    bool moved_ = false;
    bool lock_x_ = false, lock_y_ = false, lock_z_ = false;
    Vector3f picked_point_;
    int curve_samples_ = 100;
    QPoint press_pos_, mouse_pos_, last_pos_;
    bool shift_down_ = false, control_down_ = false, alt_down_ = false;
    int buttons_ = 0;
    int zoom_buttons_ = 5;
    int pan_buttons_ = 4;
    int rotate_buttons_ = 1;
    int undo_key_ = Qt::Key_Z;
    int redo_key_ = Qt::Key_Y;
    bool toggle_select_ = false;
    bool rectangle_select_ = false;
    bool view_keys_ = true;
    float zoom_distance_ = 20.0f;
    int pick_tolerance_ = 5;
    Editor3DPerspective perspective_;
    Matrix4f view_;
    Vector3f orbit_centre_;
    float background_color_[4] = {1, 1, 1, 1};
    float curve_color_[4] = {0.5f, 0.5f, 0.5f, 1};
    bool show_axes_ = true;
    // The key event last acted on, to tell its trip up the parents.
    const QEvent* last_key_event_ = nullptr;
    QPointer<QWidget> last_key_receiver_;
};

#pragma once
// SVFlatCurveEditor: draws and edits a two-dimensional point set in a
// rectangle: a flat curve over the unit square, the outline of a Horn, Leaf
// or Revo cross-section, or a primitive's profile. It is the small preview
// of a points editor and the editing surface of the pop-up
// SVFlatCurveEditorDelux, which adds a point-count field and OK / Cancel.
//
// Data: the editor owns one point set (svVecPointStruct or one of the
// svPointStruct record sets) opened in place over the bound record; each
// binding makes a fresh one, and with it the backup that cancelling since
// the binding restores. At most one kind is bound at a time.
//
// Edits run inside the data editors' change bracket (beginChange /
// endChange): a drag is one bracket, begun at the first move that moves
// something (a plain click adds no undo step); a double click inserts into
// a flat curve; Backspace / Delete remove the selected points of a flat
// curve but its end points.
//
// Coordinates: a flat curve's point (x, y) is drawn at (W x, H (1 - y));
// the shapes are centred and scaled by the zoom (0.01..100): the right-hand
// image of (x, y) lies at u = (z x + 1) / 2, v = 1 - (z y + 1) / 2 and its
// mirror at u = 0.5 - z x / 2; the Revo shape's vertical is the point's
// third coordinate, v = 0.5 - z p3; a profile has no mirror.
//
// A point-count request is held at kMaxPoints: the core would grow the set
// until memory runs out.
#include "editors/data_editor.h"

#include <memory>

class svVecPointStruct;
class svPointStruct;
class QPainter;
class QPushButton;
class SVNumberEditor;
struct SD_FlatCurve;
struct SD_Horn;
struct SD_Leaf;
struct SD_Revo;
struct SD_Primitive;

class SVFlatCurveEditor : public SVDataEditor {
    Q_OBJECT
public:
    // What is bound.
    enum Kind { NONE, CURVE, HORN_SHAPE, LEAF_SHAPE, REVO_SHAPE, PROFILE };
    // Largest point count an editor asks of the core.
    static constexpr int kMaxPoints = 10000;

    explicit SVFlatCurveEditor(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    ~SVFlatCurveEditor() override;

    // Each drops the set held before; null data leaves the editor unbound.
    void bindCurve(SD_FlatCurve* curve);
    void bindHornShape(SD_Horn* horn);
    void bindLeafShape(SD_Leaf* leaf);
    void bindRevoShape(SD_Revo* revo);
    void bindProfile(SD_Primitive* primitive, bool closed);

    void setResolution(int r) { resolution_ = r; }
    void setBarStyle(bool on) { bar_style_ = on; }
    void setPointsEditable(bool on) { points_editable_ = on; }
    void setInsertEnabled(bool on) { insert_enabled_ = on; }
    void setDeleteEnabled(bool on) { delete_enabled_ = on; }
    void setPickDistance(float d) { pick_distance_ = d; }
    // Held in 0.01..100; a value that is no number is ignored.
    void setZoom(float z);
    // 1 while a flat curve is bound, else the zoom.
    float zoom() const;

    Kind kind() const { return kind_; }
    int pointCount() const; // 0 unbound
    bool profileClosed() const { return profile_closed_; }
    bool pointsEditable() const { return points_editable_; }
    bool barStyle() const { return bar_style_; }
    float pickDistance() const { return pick_distance_; }
    // The bound sets (null when another kind or nothing is bound).
    svVecPointStruct* curveSet() const { return curve_.get(); }
    svPointStruct* shapeSet() const { return shape_.get(); }
    // Widget position of point i's (right-hand) image.
    QPointF imageOf(int i) const;

public Q_SLOTS:
    void setPointNum(double v);
    void cancelChangesSinceEdit();
    void copyToAllKeyFrames() {}

Q_SIGNALS:
    void curveChanged();
    void selectionsChanged();
    void pointsChanged(double v);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void unbind();
    void bound(Kind kind);
    bool isShape() const { return kind_ == HORN_SHAPE || kind_ == LEAF_SHAPE || kind_ == REVO_SHAPE; }
    // Point i as (x, y, p3); false outside the set.
    bool pointOf(int i, float* p) const;
    bool isSelected(int i) const;
    void setSelected(int i, bool on);
    void selectAll(bool on);
    // Widget position of point i, or of its mirror image.
    QPointF image(const float* p, bool mirror) const;
    int hit(float px, float py) const;
    void moveSelected(float dx, float dy);
    bool anySelected() const;
    void removeSelected();
    void paintTicks(QPainter& p, const QColor& dark) const;
    void paintCurve(QPainter& p) const;

    std::unique_ptr<svVecPointStruct> curve_;
    std::unique_ptr<svPointStruct> shape_;
    Kind kind_ = NONE;
    int resolution_ = 110;
    bool bar_style_ = false;
    bool points_editable_ = true;
    bool insert_enabled_ = true;
    bool delete_enabled_ = true;
    float pick_distance_ = 0.1f;
    bool dragging_ = false;
    float last_x_ = 0, last_y_ = 0;
    bool shift_held_ = false;
    bool zooming_ = false;
    bool left_pressed_ = false;
    bool profile_closed_ = true;
    bool moved_ = false;
    float zoom_ = 1.0f;
    int last_zoom_y_ = 0;
};

// The pop-up of the flat kinds: the large curve editor, the point-count
// field and Cancel / OK. Shown, it holds the main window's Undo off; OK or
// closing the window keeps the edits, Cancel restores the state of the last
// binding (with nothing changed since, it is no edit and adds no undo
// step); both unlock the component in the hierarchy.
class SVFlatCurveEditorDelux : public SVDataEditor {
    Q_OBJECT
public:
    explicit SVFlatCurveEditorDelux(QWidget* parent = nullptr, const char* name = nullptr,
                                    Qt::WindowFlags flags = {});
    ~SVFlatCurveEditorDelux() override;

    // Each stores the component, rebinds the curve editor and loads the
    // point-count field; null data changes nothing.
    void bindCurve(SD_Struct* component, SD_FlatCurve* curve);
    void bindHornShape(SD_Struct* component, SD_Horn* horn);
    void bindLeafShape(SD_Struct* component, SD_Leaf* leaf);
    void bindRevoShape(SD_Struct* component, SD_Revo* revo);
    void bindProfile(SD_Struct* component, SD_Primitive* primitive, bool closed);

    SVFlatCurveEditor* curveEditor() const { return editor_; }
    SVNumberEditor* pointsField() const { return points_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    SD_Struct* boundComponent() const { return component_; }

public Q_SLOTS:
    void show();
    void hide();
    void setPointNum(double v);
    void ok();
    void cancel();
    void reset() {}

Q_SIGNALS:
    void pointsChanged(double v);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void loadPoints(const char* label, int minimum);

    SVFlatCurveEditor* editor_;
    SVNumberEditor* points_;
    QPushButton* cancel_;
    QPushButton* ok_;
    SD_Struct* component_ = nullptr;
};

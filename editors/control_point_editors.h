#pragma once
// The 3D editor bound to a point set: svSpline3DEditor to a spline's control
// points (the curve through them drawn in 100 steps), svHPatchEditor to a
// hyper-patch lattice of (n + 1)^3 points drawn as its grid lines. The host
// hands the point set over and keeps owning it; the editors never delete
// it. Undo and redo step through the set's own history, and every gesture
// that changes the points ends with a snapshot there. Without a point set
// every hook is inert.
//
// Before each change of the points the editors send aboutToChange(), and
// changed() marks the model changed (the host sets which codes reach it).
// A spline never drops below two points.
#include "editors/editor_3d.h"

class svPointStruct;
class svHPatchPointStruct;

// The hooks both editors share over an svPointStruct.
class svPointSet3DEditor : public qtEditor3D {
    Q_OBJECT
public:
    explicit svPointSet3DEditor(QWidget* parent = nullptr, const char* name = nullptr);

    svPointStruct* pointSet() const { return points_; }

    bool setSelected(int i, bool on) override;
    bool isSelected(int i) const override;
    void clearSelection() override;
    void moveSelected(const Vector3f& delta) override;
    int pointCount() const override;
    bool point(int i, Vector3f& out) const override;
    void changed(int code) override;
    void saveUndoState() override;
    void undo() override;
    void redo() override;

protected:
    void setPointSet(svPointStruct* points);
    svPointStruct* points_ = nullptr;
};

class svSpline3DEditor : public svPointSet3DEditor {
    Q_OBJECT
public:
    explicit svSpline3DEditor(QWidget* parent = nullptr, const char* name = nullptr, svPointStruct* points = nullptr);

    void setPoints(svPointStruct* points);

    bool insertPoint(int i, const Vector3f& p) override;
    bool removePoint(int i) override;
    bool evaluate(float t, Vector3f& out) const override;
};

class svHPatchEditor : public svPointSet3DEditor {
    Q_OBJECT
public:
    explicit svHPatchEditor(QWidget* parent = nullptr, const char* name = nullptr,
                            svHPatchPointStruct* points = nullptr);

    void setPoints(svHPatchPointStruct* points);
    svHPatchPointStruct* patch() const { return patch_; }

    void drawScene() override;
    void resetView() override;

public Q_SLOTS:
    void setModelVisible(bool on) { model_visible_ = on; }
    bool modelVisible() const { return model_visible_; }

private:
    void frame();
    svHPatchPointStruct* patch_ = nullptr;
    bool model_visible_ = false;
};

/*
 * Forwards qtEditor3D's selection, point-access, move and undo hooks to a borrowed svPointStruct
 * held in points_. When no set is bound, each hook does nothing or returns false or zero.
 * svSpline3DEditor adds insertion, removal and curve sampling over that set. svHPatchEditor also
 * keeps the set as a lattice and draws its grid lines, lock indicators and point markers. Every
 * edit emits aboutToChange before touching the points and calls the set's changed() afterwards.
 */
#include "editors/control_point_editors.h"

#include "facade/point_sets.h"
#include "facade/sv_global.h"

#include <algorithm>

// ---------------------------------------------------------------- shared hooks

svPointSet3DEditor::svPointSet3DEditor(QWidget* parent, const char* name) : qtEditor3D(parent, name) {}

void svPointSet3DEditor::setPointSet(svPointStruct* points)
{
    // Only the pointer is stored; update() schedules a repaint showing the new set.
    points_ = points;
    update();
}

bool svPointSet3DEditor::setSelected(int i, bool on)
{
    if (points_)
        points_->setSelected(i, on);
    // Reports true whether or not a set is bound.
    return true;
}

bool svPointSet3DEditor::isSelected(int i) const
{
    return points_ && points_->isSelected(i);
}

void svPointSet3DEditor::clearSelection()
{
    if (points_)
        points_->setAll(false);
}

void svPointSet3DEditor::moveSelected(const Vector3f& delta)
{
    if (!points_)
        return;
    const int n = pointCount();
    bool any = false;
    // Stops at the first selected point; the scan only needs to know that one exists.
    for (int i = 0; i < n && !any; ++i)
        any = points_->isSelected(i);
    // With nothing selected or a zero delta, the function returns before aboutToChange, so a move
    // that changes nothing sends no signal.
    if (!any || delta == Vector3f())
        return;
    Q_EMIT aboutToChange();
    for (int i = 0; i < n; ++i)
        if (points_->isSelected(i))
            if (float* p = points_->point(i)) {
                p[0] += delta.x;
                p[1] += delta.y;
                p[2] += delta.z;
            }
    points_->changed();
}

int svPointSet3DEditor::pointCount() const
{
    // A negative count from the set is reported as zero.
    return points_ ? std::max(points_->count(), 0) : 0;
}

bool svPointSet3DEditor::point(int i, Vector3f& out) const
{
    const float* p = points_ ? points_->point(i) : nullptr;
    if (!p)
        return false;
    out = Vector3f(p[0], p[1], p[2]);
    return true;
}

void svPointSet3DEditor::changed(int)
{
    // The code is ignored here; only a bound editor marks the model changed.
    if (points_)
        svGlobal::modelChanged();
}

void svPointSet3DEditor::saveUndoState()
{
    if (points_)
        points_->saveUndoState();
}

void svPointSet3DEditor::undo()
{
    if (!points_)
        return;
    // aboutToChange is sent only when the history has a step, but undo, changed and update run
    // regardless.
    if (points_->canUndo())
        Q_EMIT aboutToChange();
    points_->undo();
    changed(6);
    update();
}

void svPointSet3DEditor::redo()
{
    if (!points_)
        return;
    if (points_->canRedo())
        Q_EMIT aboutToChange();
    points_->redo();
    changed(7);
    update();
}

// ---------------------------------------------------------------- spline

svSpline3DEditor::svSpline3DEditor(QWidget* parent, const char* name, svPointStruct* points)
    : svPointSet3DEditor(parent, name)
{
    setPointSet(points);
}

void svSpline3DEditor::setPoints(svPointStruct* points)
{
    setPointSet(points);
}

bool svSpline3DEditor::insertPoint(int i, const Vector3f& p)
{
    if (!points_ || i < 0)
        return false;
    // An empty set is asked for index 1: its end.
    i = std::min(i, pointCount());
    Q_EMIT aboutToChange();
    const bool done = points_->insertPoint(i, p.x, p.y, p.z);
    points_->changed();
    return done;
}

bool svSpline3DEditor::removePoint(int i)
{
    // A spline needs two points.
    if (!points_ || pointCount() <= 2 || i < 0 || i >= pointCount())
        return false;
    Q_EMIT aboutToChange();
    const bool done = points_->removePoint(i);
    points_->changed();
    return done;
}

bool svSpline3DEditor::evaluate(float t, Vector3f& out) const
{
    if (!points_)
        return false;
    // Starts zeroed, so a sample that writes nothing yields the origin.
    float p[3] = {0, 0, 0};
    points_->sample(p, t);
    out = Vector3f(p[0], p[1], p[2]);
    return true;
}

// ---------------------------------------------------------------- hyper-patch

svHPatchEditor::svHPatchEditor(QWidget* parent, const char* name, svHPatchPointStruct* points)
    : svPointSet3DEditor(parent, name)
{
    // The framing does not depend on the points, so it is set up before any set is bound.
    frame();
    setOrbitCentre({0.5f, 0.5f, 0.5f});
    setPoints(points);
}

void svHPatchEditor::setPoints(svHPatchPointStruct* points)
{
    // patch_ and points_ hold the same object; patch_ keeps the lattice type needed for gridSize
    // and three-index access.
    patch_ = points;
    setPointSet(points);
}

// The unit cube's centre on the viewing axis, 2 away.
void svHPatchEditor::frame()
{
    Matrix4f v = defaultView();
    v.postTranslate(0, -18, 0);
    v.preTranslate(-0.5f, -0.5f, -0.5f);
    setView(v);
}

void svHPatchEditor::resetView()
{
    // The base reset runs first, then frame() restores the cube framing over it.
    qtEditor3D::resetView();
    frame();
}

void svHPatchEditor::drawScene()
{
    // Unit axes from the cube's centre, whatever the axes switch says.
    const Matrix4f kept = view();
    // This shifts the live view so the axes start at the cube's centre; setView(kept) below undoes
    // the shift before the grid is drawn.
    viewRef().preTranslate(0.5f, 0.5f, 0.5f);
    drawAxes(1.0f, 1.0f);
    setView(kept);
    if (!patch_ || pointCount() <= 0)
        return;
    const int n = patch_->gridSize();
    // n is the cell count per axis and s the point count. For n = 2, s = 3, giving 2·3·3 = 18
    // segments in each direction and 54 in total.
    const int s = n + 1;
    auto at = [this](int i, int j, int k) {
        const float* p = patch_->point(i, j, k);
        // A point the lattice cannot supply is drawn at a default-constructed vector.
        return p ? Vector3f(p[0], p[1], p[2]) : Vector3f();
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < s; ++j)
            for (int k = 0; k < s; ++k)
                drawCurveSegment(at(i, j, k), at(i + 1, j, k));
    for (int i = 0; i < s; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < s; ++k)
                drawCurveSegment(at(i, j, k), at(i, j + 1, k));
    for (int i = 0; i < s; ++i)
        for (int j = 0; j < s; ++j)
            for (int k = 0; k < n; ++k)
                drawCurveSegment(at(i, j, k), at(i, j, k + 1));
    // Lock indicators and point markers come after the grid, so they are drawn over it.
    drawLockIndicators();
    for (int i = 0, c = pointCount(); i < c; ++i) {
        Vector3f p;
        point(i, p);
        drawPointMarker(p, isSelected(i));
    }
}

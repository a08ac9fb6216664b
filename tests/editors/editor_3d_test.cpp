// The 3D pop-ups as a user meets them: shown under a real X server, pressed,
// dragged, double-clicked and typed at with QTest at the positions the
// test's own projection gives, and probed in their pixels. The points live
// in control-point sets the test owns.
#include "editors/control_point_editors.h"
#include "editors/dialog_3d.h"
#include "editors/points_editor.h"
#include "facade/point_sets.h"
#include "tests/editors/point_records.h"
#include "tests/editors/projection_double.h"
#include "tests/support/qt_app.h"

#include <QKeyEvent>
#include <QPointer>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace editor_test;

namespace {

// Point i of a control-point set as the editors' vector.
Vector3f at(const CpSet& cp, int i)
{
    // Converts the set's point i coordinate by coordinate.
    return {cp.at(i)[0], cp.at(i)[1], cp.at(i)[2]};
}

// Counts the keys that reach a widget after the application's filters.
struct KeyRecorder : QObject {
    // Key codes in the order they arrived.
    std::vector<int> keys;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            keys.push_back(static_cast<QKeyEvent*>(e)->key());
        // Returning false lets each event go on to the widget; the recorder only watches.
        return false;
    }
};

class Editor3DTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(sylvo_test::qt_app(), nullptr); }
    void TearDown() override
    {
        // The pop-up is destroyed first because it was bound to the points struct.
        popup.reset();
        points.reset();
    }
    // The spline pop-up over `cp`, shown and active.
    void show(CpSet& cp)
    {
        points = std::make_unique<svPointStruct>(&cp.s, true);
        popup = std::make_unique<SVSpline3DEditorDelux>();
        popup->bindPoints(nullptr, points.get());
        popup->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup.get()));
        // Activation is awaited because the key test depends on which window is active.
        popup->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(popup.get()));
    }
    qtEditor3D* e() const { return popup->editor3D(); }
    // Where the test's own projection puts a model point.
    D3 screenOf(const Vector3f& p) const
    {
        // The test's double projection, using the widget's actual size.
        return screen(from(e()->view()), e()->width(), e()->height(), {p.x, p.y, p.z});
    }
    QPoint posOf(const Vector3f& p) const
    {
        const D3 s = screenOf(p);
        // Truncated to whole pixels, which is why on-screen checks allow one pixel.
        return {static_cast<int>(s[0]), static_cast<int>(s[1])};
    }
    // The model point the drag from p by (dx, dy) pixels should reach.
    Vector3f dragged(const Vector3f& p, QPoint by) const
    {
        const D3 s = screenOf(p);
        // Unprojected at the point's own depth: the drag is expected to move the point in the
        // plane of constant screen depth.
        const D3 q = unproject(from(e()->view()), e()->width(), e()->height(), s[0] + by.x(), s[1] + by.y(), s[2]);
        return {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2])};
    }

    std::unique_ptr<svPointStruct> points;
    std::unique_ptr<SVSpline3DEditorDelux> popup;
};

void expect_near(const Vector3f& a, const Vector3f& b, float tol, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

} // namespace

TEST_F(Editor3DTest, APressSelectsAndADragMovesByTheModelDelta)
{
    // Four points in the y = 0 plane.
    CpSet cp({{-3, 0, -2}, {-1, 0, 2}, {1, 0, -1}, {3, 0, 2}});
    show(cp);
    const Vector3f p1 = at(cp, 1), p2 = at(cp, 2);
    QTest::mouseClick(e(), Qt::LeftButton, {}, posOf(p1));
    EXPECT_TRUE(points->isSelected(1));
    EXPECT_FALSE(points->isSelected(0));
    QTest::mouseClick(e(), Qt::LeftButton, {}, posOf(p2));
    // A click without a modifier replaces the selection instead of adding to it.
    EXPECT_FALSE(points->isSelected(1)) << "a press elsewhere selects anew";

    const QPoint by(24, -18);
    const Vector3f want = dragged(p1, by);
    drag(e(), posOf(p1), posOf(p1) + by, 6);
    // The depth of a far point holds few bits in floats: a tenth of a unit.
    expect_near(at(cp, 1), want, 0.1f, "the dragged point");
    // Tolerance 0: a point the drag did not touch must stay bit for bit.
    expect_near(at(cp, 2), p2, 0, "another point");
    // On screen the dragged point must land within a pixel of where the cursor ended.
    const QPoint now = posOf(at(cp, 1));
    EXPECT_NEAR(now.x(), posOf(p1).x() + by.x(), 1);
    EXPECT_NEAR(now.y(), posOf(p1).y() + by.y(), 1);
}

TEST_F(Editor3DTest, LockedAxesKeepTheirCoordinate)
{
    struct Row {
        bool x, y, z;
    };
    // Each axis locked alone, then all three together.
    for (const Row& r : {Row{true, false, false}, Row{false, true, false}, Row{false, false, true},
                         Row{true, true, true}}) {
        CpSet cp({{-3, 0, -2}, {-1, 0, 2}, {1, 0, -1}});
        show(cp);
        // Turned so that a screen drag changes every coordinate.
        Matrix4f v = Matrix4f::rotationZ(0.5f) * Matrix4f::rotationX(0.4f);
        v.setTranslation({0, 20, 0});
        e()->setView(v);
        e()->setLockX(r.x);
        e()->setLockY(r.y);
        e()->setLockZ(r.z);
        const Vector3f p = at(cp, 1);
        const Vector3f free = dragged(p, {30, 20});
        drag(e(), posOf(p), posOf(p) + QPoint(30, 20));
        const Vector3f got = at(cp, 1);
        // Locked: exactly kept; free: where the drag takes it.
        EXPECT_NEAR(got.x, r.x ? p.x : free.x, r.x ? 0.0f : 0.1f);
        EXPECT_NEAR(got.y, r.y ? p.y : free.y, r.y ? 0.0f : 0.1f);
        EXPECT_NEAR(got.z, r.z ? p.z : free.z, r.z ? 0.0f : 0.1f);
        // Only x is checked to have really moved when free.
        if (!r.x) {
            EXPECT_NE(got.x, p.x);
        }
    }
}

TEST_F(Editor3DTest, TheRubberBandAddsItsPointsToTheSelection)
{
    CpSet cp({{-3, 0, -2}, {-1, 0, 2}, {1, 0, -1}, {3, 0, 2}});
    show(cp);
    // Point 0 alone is selected first.
    QTest::mouseClick(e(), Qt::LeftButton, {}, posOf(at(cp, 0)));
    const QPoint a = posOf(at(cp, 2)), b = posOf(at(cp, 3));
    // The band runs from below-left to above-right of points 2 and 3 with an 8-pixel margin, so
    // its corners are not given top-left first.
    const QPoint from(std::min(a.x(), b.x()) - 8, std::max(a.y(), b.y()) + 8);
    const QPoint to(std::max(a.x(), b.x()) + 8, std::min(a.y(), b.y()) - 8);
    // Shift adds the band's points: 0, 2 and 3 end up selected, and 1, which lies left of the
    // band, does not.
    drag(e(), from, to, 4, Qt::ShiftModifier);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(points->isSelected(i), i != 1) << i;
    // After the release the editor is back in IDLE mode.
    EXPECT_EQ(e()->mode(), qtEditor3D::IDLE);
    expect_near(at(cp, 2), {1, 0, -1}, 0, "a band moves nothing");
}

TEST_F(Editor3DTest, ADoubleClickInsertsWhereTheNearestSegmentSays)
{
    struct Row {
        const char* where;
        std::vector<Pt> pts;
        // The click: a blend of the projections of points a and b.
        int a, b;
        double t;
        int index;
    };
    const std::vector<Pt> three = {{-3, 0, -2}, {0, 0, 2}, {3, 0, -1}};
    // A click before the first point inserts at 0, one past the last appends at 3, and one between
    // points 1 and 2 inserts at 2. A single point and an empty set both report index 1.
    const Row rows[] = {
        {"before the first", three, 0, 1, -0.3, 0},
        {"past the last", three, 1, 2, 1.3, 3},
        {"mid-segment", three, 1, 2, 0.5, 2},
        {"one point", {{1, 0, 1}}, 0, 0, 0, 1},
        {"empty set", {}, -1, -1, 0, 1},
    };
    for (const Row& r : rows) {
        CpSet cp({});
        for (const Pt& p : r.pts)
            Points_append(cp.s.points, p.data());
        show(cp);
        // With no points there is nothing to project, so the click goes to a third of the widget's
        // width and height.
        QPoint click(e()->width() / 3, e()->height() / 3);
        if (r.a >= 0) {
            const D3 sa = screenOf(at(cp, r.a)), sb = screenOf(at(cp, r.b));
            // Beside a single point the click moves 40 and 25 pixels off it; on a segment it moves
            // 3 pixels down, just off the line.
            click = QPoint(static_cast<int>(sa[0] + (sb[0] - sa[0]) * r.t) + (r.a == r.b ? 40 : 0),
                           static_cast<int>(sa[1] + (sb[1] - sa[1]) * r.t) + (r.a == r.b ? 25 : 3));
        }
        const int n = cp.count();
        Vector3f unused;
        EXPECT_EQ(e()->findInsertPosition(click, &unused), r.index) << r.where;
        QTest::mouseDClick(e(), Qt::LeftButton, {}, click);
        ASSERT_EQ(cp.count(), n + 1) << r.where;
        // The reported index is clamped to the count: an empty set reports 1 but its new point
        // sits at 0.
        const int inserted = std::min(r.index, n);
        // The new point must project back under the click within a pixel.
        const QPoint put = posOf(at(cp, inserted));
        EXPECT_NEAR(put.x(), click.x(), 1) << r.where;
        EXPECT_NEAR(put.y(), click.y(), 1) << r.where;
        // Every coordinate must be finite, including in the single-point and empty cases.
        for (int i = 0; i < cp.count(); ++i) {
            EXPECT_TRUE(std::isfinite(at(cp, i).x) && std::isfinite(at(cp, i).y) && std::isfinite(at(cp, i).z));
        }
    }
}

TEST_F(Editor3DTest, ASplineKeepsTwoPoints)
{
    CpSet cp({{-2, 0, 0}, {2, 0, 1}});
    show(cp);
    // A right click on a point is what removes it, once there are more than two.
    QTest::mouseClick(e(), Qt::RightButton, {}, posOf(at(cp, 0)));
    EXPECT_EQ(cp.count(), 2) << "a right click removes no point of two";
    // Selects every point and then presses Delete.
    points->setAll(true);
    QTest::keyClick(e(), Qt::Key_Delete);
    EXPECT_EQ(cp.count(), 2) << "nor does Delete";
    // Double-clicks 5 pixels below the midpoint of the two points.
    QTest::mouseDClick(e(), Qt::LeftButton, {}, (posOf(at(cp, 0)) + posOf(at(cp, 1))) / 2 + QPoint(0, 5));
    EXPECT_EQ(cp.count(), 3) << "a double click still inserts";
    QTest::mouseClick(e(), Qt::RightButton, {}, posOf(at(cp, 1)));
    EXPECT_EQ(cp.count(), 2) << "and a third point can go again";
}

TEST_F(Editor3DTest, KeysActOnlyInTheActiveWindowAndAreNeverEaten)
{
    CpSet cp({{-3, 0, -2}, {-1, 0, 2}, {1, 0, -1}});
    show(cp);
    // The filter sits on the editor, so it records every key that reaches it.
    KeyRecorder seen;
    e()->installEventFilter(&seen);
    const Vector3f start = at(cp, 1);
    drag(e(), posOf(start), posOf(start) + QPoint(20, 0));
    const Vector3f moved = at(cp, 1);
    ASSERT_NE(moved.x, start.x);

    // Undo must restore the exact start, and redo the exact moved position.
    QTest::keyClick(e(), Qt::Key_Z, Qt::ControlModifier);
    expect_near(at(cp, 1), start, 0, "Ctrl+Z");
    QTest::keyClick(e(), Qt::Key_Y, Qt::ControlModifier);
    expect_near(at(cp, 1), moved, 0, "Ctrl+Y");

    // Another window active: the keys are not the pop-up's.
    QLineEdit other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::keyClick(&other, Qt::Key_Z, Qt::ControlModifier);
    expect_near(at(cp, 1), moved, 0, "Ctrl+Z elsewhere");
    const Matrix4f view = e()->view();
    // The view keys typed there must go into the line edit and leave the pop-up's view unchanged.
    QTest::keyClicks(&other, "xyzr");
    EXPECT_EQ(other.text(), QStringLiteral("xyzr"));
    EXPECT_TRUE(e()->view() == view);

    // Back in the pop-up: the view keys turn the view and still reach it.
    popup->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(popup.get()));
    // Cleared so the list holds only the keys sent after reactivation.
    seen.keys.clear();
    QTest::keyClick(e(), Qt::Key_X);
    // X sets the view along X, whose first row is (0, 1, 0).
    EXPECT_EQ(e()->view().m[0][1], 1.0f) << "looking along X";
    QTest::keyClick(e(), Qt::Key_R);
    EXPECT_TRUE(e()->view().linear().m[0][0] == 1.0f && e()->view().m[3][1] == 20.0f) << "reset";
    QTest::keyClick(e(), Qt::Key_Y);
    QTest::keyClick(e(), Qt::Key_Z);
    // All four keys still reach the editor, so acting on them does not consume them.
    EXPECT_EQ(seen.keys, (std::vector<int>{Qt::Key_X, Qt::Key_R, Qt::Key_Y, Qt::Key_Z}));
}

TEST_F(Editor3DTest, MarkersShowTheSelectionAndNothingBehindTheEye)
{
    // The last point lies behind the eye (the camera stands 20 before the
    // origin on -Y).
    CpSet cp({{-3, 0, -2}, {-1, 0, 2}, {1, 0, -1}, {-1, -30, 0.5f}});
    show(cp);
    points->setSelected(1, true);
    // Renders the widget into an image for the pixel probes.
    const QImage shot = e()->grab().toImage();
    // The selected marker is red and the others are grey.
    EXPECT_EQ(shot.pixelColor(posOf(at(cp, 1))), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(posOf(at(cp, 0))), QColor(51, 51, 51));
    EXPECT_EQ(shot.pixelColor(posOf(at(cp, 2))), QColor(51, 51, 51));
    const D3 behind = screenOf(at(cp, 3));
    // A depth above 1 confirms the point is behind the eye; its mirrored projection falls inside
    // the widget, and no grey marker may be drawn there.
    ASSERT_GT(behind[2], 1.0);
    const QPoint b(static_cast<int>(behind[0]), static_cast<int>(behind[1]));
    ASSERT_TRUE(shot.rect().contains(b)) << "its mirror image falls in the widget";
    EXPECT_NE(shot.pixelColor(b), QColor(51, 51, 51));
}

namespace {

// A lattice editor that counts what it draws.
struct CountingPatchEditor : svHPatchEditor {
    int segments = 0;
    int markers = 0;
    void drawCurveSegment(const Vector3f& a, const Vector3f& b) override
    {
        ++segments;
        // The base call keeps the drawing, so the grab still shows the markers.
        svHPatchEditor::drawCurveSegment(a, b);
    }
    void drawPointMarker(const Vector3f& p, bool selected) override
    {
        ++markers;
        svHPatchEditor::drawPointMarker(p, selected);
    }
};

} // namespace

TEST_F(Editor3DTest, ALatticeOfDegreeOneShowsEightMarkersAndTwelveSegments)
{
    PatchPtr patch(SD_hpatch_new());
    svHPatchPointStruct lattice(patch.get());
    // Degree 1 gives two points per axis: 2 × 2 × 2 = 8 points and the 12 edges of a box between
    // them.
    ASSERT_TRUE(lattice.setDimension(1));
    CountingPatchEditor editor;
    editor.setPoints(&lattice);
    editor.resize(400, 300);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    // Reset after showing, so only the paint done by grab is counted.
    editor.segments = editor.markers = 0;
    const QImage shot = editor.grab().toImage();
    EXPECT_EQ(editor.segments, 12);
    EXPECT_EQ(editor.markers, 8);
    for (int i = 0; i < 8; ++i) {
        Vector3f p;
        ASSERT_TRUE(editor.point(i, p));
        const D3 s = screen(from(editor.view()), 400, 300, {p.x, p.y, p.z});
        // Every lattice point shows the grey unselected marker.
        EXPECT_EQ(shot.pixelColor(static_cast<int>(s[0]), static_cast<int>(s[1])), QColor(51, 51, 51)) << i;
    }
    editor.setModelVisible(false);
    EXPECT_FALSE(editor.modelVisible());
}

TEST_F(Editor3DTest, TheLockDialogHostsOneEditorAndPassesTheBoxesOn)
{
    qtDialog3D dialog;
    // No editor is registered yet, so the toggle has nothing to pass on.
    dialog.toggleLockX(true); // nothing registered yet: nothing happens
    // Made with the dialog as its parent, the editor becomes the dialog's editor.
    auto* first = new svSpline3DEditor(&dialog);
    EXPECT_EQ(dialog.editor(), first);
    EXPECT_FALSE(first->lockX()) << "a new editor starts unlocked";
    QPointer<qtEditor3D> gone(first);
    // A second editor replaces the first, and the QPointer turns null once the first is deleted.
    auto* second = new svSpline3DEditor(&dialog);
    EXPECT_TRUE(gone.isNull()) << "the first editor is deleted";
    EXPECT_EQ(dialog.editor(), second);
    // Each click toggles Y on the current editor; setChecked on the Z button passes its state on
    // the same way.
    dialog.lockButton(1)->click();
    EXPECT_TRUE(second->lockY());
    dialog.lockButton(1)->click();
    EXPECT_FALSE(second->lockY());
    dialog.lockButton(2)->setChecked(true);
    EXPECT_TRUE(second->lockZ());
    // The lock buttons are indexed 0, 1, 2 for X, Y, Z.
    EXPECT_EQ(dialog.lockButton(0)->text(), QStringLiteral("X"));
}

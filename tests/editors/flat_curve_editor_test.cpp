// The flat curve editor as a user meets it: shown, pressed, dragged and
// typed at with QTest, over records the test owns, for all five kinds; the
// undo bracket seen through counting hooks.
#include "editors/editor_hooks.h"
#include "editors/flat_curve_editor.h"
#include "facade/point_sets.h"
#include "tests/editors/point_records.h"
#include "tests/support/qt_app.h"
#include "tests/support/report_capture.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>
#include <memory>

using namespace editor_test;

namespace {

// A bare SVFlatCurveEditor, 512 by 512 and shown on screen, is fed hand-built horn, leaf, revo,
// profile and curve records and driven by QTest clicks, drags, two-button zooms and keys. SetUp
// installs hooks that only count, so remembers and notifies record the undo steps and change
// reports an action causes, without a window behind them. Tests read points back through curveSet
// or shapeSet. They compare them with the model numbers that a widget position maps to, using at()
// for a point's own image position and shape_pos for a shape coordinate.
class FlatCurveEditorTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(sylvo_test::qt_app(), nullptr);
        EditorHooks counting;
        counting.remember = [this] { ++remembers; };
        counting.notify = [this] { ++notifies; };
        installEditorHooks(counting);
        editor = std::make_unique<SVFlatCurveEditor>();
        editor->resize(512, 512);
        editor->show();
        // The test waits until the window is exposed, so that clicks and grab() reach a widget
        // with its final size.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    void TearDown() override
    {
        // The editor is destroyed first and the hooks are emptied afterwards, so no counting
        // lambda that captures this is left installed once the fixture is gone.
        editor.reset();
        installEditorHooks({});
    }
    // The point's image position is rounded to whole pixels, because QTest takes integer
    // positions.
    QPoint at(int i) const { return editor->imageOf(i).toPoint(); }

    std::unique_ptr<SVFlatCurveEditor> editor;
    int remembers = 0;
    int notifies = 0;
};

// Widget position of model point (x, y) of a shape at zoom 1 in 512 x 512.
QPoint shape_pos(float x, float y)
{
    // Model x and y run from -1 to 1 across the widget at 256 px per unit, with y pointing up:
    // shape_pos(0.25, 0) is (320, 256), and shape_pos(0.375, 0) is (352, 256), 32 px or 0.125
    // units further right.
    return {static_cast<int>(512 * (x + 1) / 2), static_cast<int>(512 * (1 - (y + 1) / 2))};
}

} // namespace

TEST_F(FlatCurveEditorTest, APointExactlyThePickDistanceAwayIsNotPicked)
{
    HornPtr horn(SD_horn_new());
    set_points(&horn->shape_knots, {{0.25f, 0.0f, 0}, {0.5f, 0.5f, 0}, {0.25f, 0.75f, 0}});
    editor->bindHornShape(horn.get());
    editor->setPickDistance(0.125f);
    struct Row {
        QPoint press;
        bool picked;
    };
    // Point 0 lies at x 0.25: 0.125 away is exactly the distance, less is in.
    const Row rows[] = {{shape_pos(0.375f, 0), false}, {shape_pos(0.25f, 0.125f), false},
                        {shape_pos(0.3125f, 0), true}, {shape_pos(0.25f, 0), true}};
    for (const Row& r : rows) {
        QTest::mouseClick(editor.get(), Qt::LeftButton, {}, r.press);
        EXPECT_EQ(editor->shapeSet()->isSelected(0), r.picked) << r.press.x() << "," << r.press.y();
    }
    EXPECT_EQ(remembers, 0) << "clicks that move nothing take no undo step";

    // The default distance 0.1: a point 0.1 across from the centre.
    editor->setPickDistance(0.1f);
    set_points(&horn->shape_knots, {{0.1f, 0.0f, 0}, {0.5f, 0.5f, 0}, {0.25f, 0.75f, 0}});
    editor->bindHornShape(horn.get());
    QTest::mouseClick(editor.get(), Qt::LeftButton, {}, QPoint(256, 256));
    EXPECT_FALSE(editor->shapeSet()->isSelected(0)) << "exactly 0.1 away";
    // Point 0 is moved to 0.0999 through the live point pointer without rebinding, which brings it
    // just inside the distance of 0.1 from the centre click.
    editor->shapeSet()->point(0)[0] = 0.0999f;
    QTest::mouseClick(editor.get(), Qt::LeftButton, {}, QPoint(256, 256));
    EXPECT_TRUE(editor->shapeSet()->isSelected(0));
}

TEST_F(FlatCurveEditorTest, ALeafShapesLastPointHasNoMarkerAndCannotBeHit)
{
    LeafPtr leaf(SD_leaf_new());
    set_points(&leaf->shape_knots, {{0.0f, -0.5f, 0}, {0.5f, 0.0f, 0}, {0.0f, 0.75f, 0}});
    editor->bindLeafShape(leaf.get());
    ASSERT_EQ(editor->pointCount(), 3);
    // The grab is compared pixel by pixel: a marker covers a point's exact image position in the
    // palette's Light colour.
    const QImage shot = editor->grab().toImage();
    const QColor light = editor->palette().color(QPalette::Light);
    EXPECT_EQ(shot.pixelColor(at(1)), light) << "an inner point's marker";
    EXPECT_NE(shot.pixelColor(at(2)), light) << "the last point has none";
    QTest::mouseClick(editor.get(), Qt::LeftButton, {}, at(2));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(editor->shapeSet()->isSelected(i)) << i;
    QTest::mouseClick(editor.get(), Qt::LeftButton, {}, at(1));
    EXPECT_TRUE(editor->shapeSet()->isSelected(1));
}

TEST_F(FlatCurveEditorTest, DraggingMovesEachKindAlongItsOwnAxes)
{
    // One point per kind at a known place, dragged 64 px right and 32 px up
    // (1/8 and 1/16 of the widget): model units are widget fractions x 2 for
    // the centred shapes (dx and dy counted at zoom 1).
    Curve curve({{0, 0.5f, 0}, {0.5f, 0.5f, 0}, {1, 0.5f, 0}});
    HornPtr horn(SD_horn_new());
    LeafPtr leaf(SD_leaf_new());
    RevoPtr revo(SD_revo_new());
    PrimPtr prim(SD_primitive_new("Undefined"));
    for (SD_ControlPoints* s : {&horn->shape_knots, &leaf->shape_knots, &revo->shape_knots})
        set_points(s, {{0.25f, 0, 0}, {0.5f, 0.25f, 0.25f}, {0.25f, 0.5f, 0.5f}});
    make_profile(prim.get(), 5);
    struct Row {
        const char* kind;
        std::function<void()> bind;
        float dx, dy, dz;
    };
    // On the 0 to 1 curve, 64 px is 0.125 and 32 px up is 0.0625. On the centred shapes, 64 px is
    // 0.25. Horn and leaf take no vertical part, revo's 32 px lands in z as 0.0625, and the
    // profile's lands in y as 0.125.
    const Row rows[] = {
        {"curve", [&] { editor->bindCurve(&curve.c); }, 0.125f, 0.0625f, 0},
        {"horn", [&] { editor->bindHornShape(horn.get()); }, 0.25f, 0, 0},
        {"leaf", [&] { editor->bindLeafShape(leaf.get()); }, 0.25f, 0, 0},
        {"revo", [&] { editor->bindRevoShape(revo.get()); }, 0.25f, 0, 0.0625f},
        {"profile", [&] { editor->bindProfile(prim.get(), true); }, 0.25f, 0.125f, 0},
    };
    for (const Row& r : rows) {
        r.bind();
        ASSERT_GE(editor->pointCount(), 2) << r.kind;
        const int i = 1;
        float before[3];
        // A curve binding fills curveSet, while a shape or profile binding fills shapeSet;
        // whichever is set holds the live points.
        const float* p = editor->curveSet() ? editor->curveSet()->point(i) : editor->shapeSet()->point(i);
        std::copy(p, p + 3, before);
        // Keep the drag in the right half, where the shapes are edited.
        const QPoint from = at(i);
        // The counts are reset on each row, since the earlier rows' binds and drags would
        // otherwise add to them.
        remembers = notifies = 0;
        drag(editor.get(), from, from + QPoint(64, -32));
        p = editor->curveSet() ? editor->curveSet()->point(i) : editor->shapeSet()->point(i);
        EXPECT_NEAR(p[0] - before[0], r.dx, 0.01f) << r.kind;
        EXPECT_NEAR(p[1] - before[1], r.dy, 0.01f) << r.kind;
        EXPECT_NEAR(p[2] - before[2], r.dz, 0.01f) << r.kind;
        EXPECT_EQ(remembers, 1) << r.kind << ": one drag, one undo step";
        EXPECT_EQ(notifies, 1) << r.kind;
    }
}

TEST_F(FlatCurveEditorTest, HornPointsLeftOfTheCentreLineStopOnIt)
{
    HornPtr horn(SD_horn_new());
    set_points(&horn->shape_knots, {{0.5f, 0.0f, 0}, {0.5f, 0.5f, 0}, {0.25f, 0.75f, 0}});
    editor->bindHornShape(horn.get());
    // Widget x 10 would be near model x -0.96, and the drag also moves 40 px down; the point stops
    // at x 0 and keeps its y of 0.
    drag(editor.get(), at(0), QPoint(10, at(0).y() + 40));
    const float* p = editor->shapeSet()->point(0);
    EXPECT_NEAR(p[0], 0.0f, 1e-5f);
    EXPECT_EQ(p[1], 0.0f) << "a Horn shape moves across only";
}

TEST_F(FlatCurveEditorTest, ShiftKeepsTheSelectionAndTheDragMovesAllOfIt)
{
    Curve curve({{0, 0.2f, 0}, {0.25f, 0.2f, 0}, {0.5f, 0.2f, 0}, {0.75f, 0.2f, 0}, {1, 0.2f, 0}});
    editor->bindCurve(&curve.c);
    QTest::mouseClick(editor.get(), Qt::LeftButton, {}, at(1));
    QTest::keyPress(editor.get(), Qt::Key_Shift);
    QTest::mouseClick(editor.get(), Qt::LeftButton, {}, at(3));
    // While Shift is held, a click on empty space leaves points 1 and 3 selected.
    QTest::mouseClick(editor.get(), Qt::LeftButton, {}, QPoint(256, 40)); // empty space
    QTest::keyRelease(editor.get(), Qt::Key_Shift);
    EXPECT_TRUE(editor->curveSet()->isSelected(1));
    EXPECT_TRUE(editor->curveSet()->isSelected(3));
    EXPECT_FALSE(editor->curveSet()->isSelected(2));
    // 128 px up on the 0 to 1 curve is 0.25, so both selected points go from 0.2 to 0.45 while
    // point 2 stays where it is.
    drag(editor.get(), at(1), at(1) + QPoint(0, -128));
    EXPECT_NEAR(curve.at(1)[1], 0.45f, 0.01f);
    EXPECT_NEAR(curve.at(3)[1], 0.45f, 0.01f);
    EXPECT_NEAR(curve.at(2)[1], 0.2f, 1e-6f);
}

TEST_F(FlatCurveEditorTest, ZoomStaysWithinItsBoundsAndAFlatCurveIgnoresIt)
{
    RevoPtr revo(SD_revo_new());
    editor->bindRevoShape(revo.get());
    // The right button is held first and the left is pressed second; the vertical move made with
    // both buttons down is what changes the zoom.
    auto zoom_by = [&](int dy) {
        QTest::mousePress(editor.get(), Qt::RightButton, {}, QPoint(256, 256));
        QTest::mousePress(editor.get(), Qt::LeftButton, {}, QPoint(300, 256));
        move_with(editor.get(), QPoint(300, 256 + dy), Qt::LeftButton | Qt::RightButton);
        QTest::mouseRelease(editor.get(), Qt::LeftButton, {}, QPoint(300, 256 + dy));
        QTest::mouseRelease(editor.get(), Qt::RightButton, {}, QPoint(300, 256 + dy));
    };
    zoom_by(256); // + 256 / 512
    // One 256 px drag takes the zoom from 1 to 1.5.
    EXPECT_FLOAT_EQ(editor->zoom(), 1.5f);
    // The 300 further steps go far past the bounds in each direction, so the zoom ends exactly at
    // 100 going up and at 0.01 going down.
    for (int i = 0; i < 300; ++i)
        zoom_by(256);
    EXPECT_FLOAT_EQ(editor->zoom(), 100.0f);
    for (int i = 0; i < 300; ++i)
        zoom_by(-256);
    EXPECT_FLOAT_EQ(editor->zoom(), 0.01f);
    EXPECT_EQ(remembers, 0) << "zooming is no edit";

    Curve curve({{0, 0, 0}, {1, 1, 0}});
    // After a curve is bound, the same drag leaves the zoom at 1.0, although it stood at 0.01 with
    // the revo.
    editor->bindCurve(&curve.c);
    zoom_by(256);
    EXPECT_FLOAT_EQ(editor->zoom(), 1.0f);
}

TEST_F(FlatCurveEditorTest, BackspaceAndDeleteKeepTheEndPoints)
{
    struct Row {
        const char* what;
        std::vector<int> selected;
        bool write_back;
        int key;
        int left;
    };
    // Points 0 and 3 sit at x 0 and 1. Deleting all four keeps the two ends, leaving 2, and
    // deleting only the ends removes nothing, leaving 4. One inner point leaves 3, and with
    // write-back off the record keeps all 4, while pointsChanged still fires once with 4.
    const Row rows[] = {
        {"all selected", {0, 1, 2, 3}, true, Qt::Key_Backspace, 2},
        {"ends only", {0, 3}, true, Qt::Key_Backspace, 4},
        {"inner one, Delete", {2}, true, Qt::Key_Delete, 3},
        {"write-back off", {1, 2}, false, Qt::Key_Backspace, 4},
    };
    for (const Row& r : rows) {
        Curve curve({{0, 0.1f, 0}, {0.3f, 0.5f, 0}, {0.6f, 0.4f, 0}, {1, 0.9f, 0}});
        editor->bindCurve(&curve.c);
        for (int i : r.selected)
            editor->curveSet()->setSelected(i, true);
        if (!r.write_back)
            editor->clearWriteBack();
        QSignalSpy points(editor.get(), &SVFlatCurveEditor::pointsChanged);
        editor->setFocus();
        QTest::keyClick(editor.get(), static_cast<Qt::Key>(r.key));
        EXPECT_EQ(curve.count(), r.left) << r.what;
        ASSERT_EQ(points.count(), 1) << r.what;
        EXPECT_EQ(points.at(0).at(0).toDouble(), r.left) << r.what;
        EXPECT_FLOAT_EQ(curve.at(0)[0], 0.0f) << r.what;
        EXPECT_FLOAT_EQ(curve.at(curve.count() - 1)[0], 1.0f) << r.what;
        // Write-back is switched back on, so the next row's curve is written through again.
        editor->setWriteBack();
    }
}

TEST_F(FlatCurveEditorTest, DoubleClickInsertsUnderTheMouse)
{
    Curve curve({{0, 0, 0}, {1, 1, 0}});
    editor->bindCurve(&curve.c);
    QSignalSpy points(editor.get(), &SVFlatCurveEditor::pointsChanged);
    // On the 0 to 1 curve, (128, 128) is x 0.25 and, counted from the bottom, y 0.75; the new
    // point falls between the two ends as index 1 and starts out selected.
    QTest::mouseDClick(editor.get(), Qt::LeftButton, {}, QPoint(128, 128));
    ASSERT_EQ(curve.count(), 3);
    EXPECT_NEAR(curve.at(1)[0], 0.25f, 1e-3f);
    EXPECT_NEAR(curve.at(1)[1], 0.75f, 1e-3f);
    EXPECT_TRUE(editor->curveSet()->isSelected(1));
    ASSERT_GE(points.count(), 1);
    EXPECT_EQ(points.last().at(0).toDouble(), 3.0);
}

TEST_F(FlatCurveEditorTest, PointCountRequestsResampleAndAreCapped)
{
    Curve curve({{0, 0, 0}, {1, 1, 0}});
    editor->bindCurve(&curve.c);
    QSignalSpy points(editor.get(), &SVFlatCurveEditor::pointsChanged);
    // Asking for 2 resamples to 3, the least the editor keeps, while the signal still carries the
    // 2 that was asked for.
    editor->setPointNum(2);
    EXPECT_EQ(curve.count(), 3) << "at least three";
    ASSERT_EQ(points.count(), 1);
    EXPECT_EQ(points.at(0).at(0).toDouble(), 2.0) << "the count asked for is signalled";

    // The same count again changes nothing and says nothing.
    remembers = 0;
    // 3.7 counts as the 3 already held, so there is no resample, no signal and no undo step.
    editor->setPointNum(3.7);
    EXPECT_EQ(points.count(), 1);
    EXPECT_EQ(remembers, 0);

    sylvo_test::ReportCapture report;
    // 1e9 is held at kMaxPoints and reported on stderr together with the count kept.
    editor->setPointNum(1e9);
    EXPECT_EQ(curve.count(), SVFlatCurveEditor::kMaxPoints);
    EXPECT_EQ(report.err(), "ERROR: SVFlatCurveEditor::setPointNum: 1000000000 points asked, 10000 kept.\n");
    editor->setPointNum(std::nan(""));
    EXPECT_EQ(curve.count(), 3) << "no number reads as 0, held at 3";
}

TEST_F(FlatCurveEditorTest, CancelRestoresTheStateOfTheBinding)
{
    PrimPtr prim(SD_primitive_new("Undefined"));
    make_profile(prim.get(), 5);
    editor->bindProfile(prim.get(), false);
    ASSERT_GE(editor->pointCount(), 3);
    const int n = editor->pointCount();
    float first[3];
    std::copy(editor->shapeSet()->point(0), editor->shapeSet()->point(0) + 3, first);
    // The drag and the resample both come after the bind, and cancelChangesSinceEdit brings back
    // the bound point count and point 0's position from before either of them.
    drag(editor.get(), at(0), at(0) + QPoint(40, 40));
    editor->setPointNum(n + 4);
    EXPECT_EQ(editor->pointCount(), n + 4);
    editor->cancelChangesSinceEdit();
    ASSERT_EQ(editor->pointCount(), n);
    EXPECT_EQ(editor->shapeSet()->point(0)[0], first[0]);
    EXPECT_EQ(editor->shapeSet()->point(0)[1], first[1]);
}

TEST_F(FlatCurveEditorTest, AnUnboundEditorPaintsItsFrameAndIgnoresTheMouse)
{
    // With nothing bound, the double-click, drag, Backspace and setPointNum each leave no points
    // behind and take no undo step.
    QTest::mouseDClick(editor.get(), Qt::LeftButton, {}, QPoint(100, 100));
    drag(editor.get(), QPoint(100, 100), QPoint(200, 200));
    editor->setFocus();
    QTest::keyClick(editor.get(), Qt::Key_Backspace);
    editor->setPointNum(12);
    EXPECT_EQ(editor->pointCount(), 0);
    EXPECT_EQ(remembers, 0);
    const QImage shot = editor->grab().toImage();
    // Pixel (0, 200) on the left edge is in the WindowText colour of the frame, which is painted
    // even with no binding.
    EXPECT_EQ(shot.pixelColor(0, 200), editor->palette().color(QPalette::WindowText));
}

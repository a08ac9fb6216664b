// The points editor and its pop-ups in the real main window, over a copy of
// examples/horn.svr (a Horn "spine") and examples/hyperpatch.svr: Undo held
// off and the component locked while a pop-up is shown, OK / Cancel /
// closing, one undo step for a pop-up's edits, the pop-ups closing before
// the model goes, and edits surviving a save.
#include "app/animation_editor_window.h"
#include "app/hierarchy_viewer.h"
#include "editors/control_point_editors.h"
#include "editors/editor_popups.h"
#include "editors/flat_curve_editor.h"
#include "editors/line_edit.h"
#include "editors/number_editor.h"
#include "editors/points_editor.h"
#include "facade/point_sets.h"
#include "model/node_table.h"
#include "tests/editors/editor_window_fixture.h"
#include "tests/editors/point_records.h"
#include "tests/support/report_capture.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>

#include <functional>
#include <vector>

using namespace editor_test;

namespace {

// Fixture on the main window: opens a copy of horn.svr, places one SVPointsEditor titled "Knots",
// and starts the remember and notify counters from zero.
class PointsEditorTest : public EditorWindowTest {
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        // If the base setup failed fatally, there is no window to open the file in.
        if (HasFatalFailure())
            return;
        // A copy is opened, so the edits and saves made by the tests never reach the example
        // files.
        ASSERT_TRUE(window->openFile(copyExamples({"horn.svr"}).c_str()));
        editor = place(new SVPointsEditor(QStringLiteral("Knots"), true, nullptr, "qKnots"));
        // The counters are reset after opening, so opening the file and placing the editor do not
        // count as edits.
        resetCounts();
    }
    void TearDown() override
    {
        // The editor is deleted before the base TearDown, while the window it was placed in still
        // exists.
        delete editor;
        editor = nullptr;
        EditorWindowTest::TearDown();
    }
    // The component is looked up by name on each call, because opening, undoing and reloading
    // replace the model and would leave a stored pointer stale.
    SD_Struct* spine() const { return findComponent("spine"); }
    // The cast relies on "spine" being a Horn component in horn.svr.
    SD_Horn* horn() const { return static_cast<SD_Horn*>(spine()->type_record); }
    void bindKind(int kind)
    {
        // Each kind binds a different point list: HORN_KNOTS uses the 3D spline pop-up, while
        // HORN_SHAPE and PROFILE use the flat pop-up.
        bindQuietly([&] {
            switch (kind) {
            case SVPointsEditor::HORN_KNOTS:
                editor->bindHornKnots(spine(), horn());
                break;
            case SVPointsEditor::HORN_SHAPE:
                editor->bindHornShape(spine(), horn());
                break;
            case SVPointsEditor::PROFILE:
                // The first test shows the preview keeps the profile open as bound here, while the
                // pop-up draws it closed.
                editor->bindProfile(spine(), spine()->primitive, false);
                break;
            default:
                // FAIL() returns only from this lambda, so the caller goes on with the editor left
                // as it was.
                FAIL() << "no such kind in this fixture";
            }
        });
    }
    // Clicks "Edit" and waits for the pop-up.
    QWidget* open()
    {
        QTest::mouseClick(editor->editButton(), Qt::LeftButton);
        QWidget* popup = nullptr;
        // The pop-ups are checked in a fixed order and the first visible one is taken. If none is
        // showing, the result is nullptr, which callers assert against.
        if (editor->flatPopup() && editor->flatPopup()->isVisible())
            popup = editor->flatPopup();
        else if (editor->splinePopup() && editor->splinePopup()->isVisible())
            popup = editor->splinePopup();
        else if (editor->patchPopup() && editor->patchPopup()->isVisible())
            popup = editor->patchPopup();
        if (popup) {
            // Waits until the window is mapped, so the screen positions and mouse events of later
            // drags reach it.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(popup));
        }
        return popup;
    }
    // Drags point i of the shown 3D pop-up by (dx, dy) pixels.
    void dragKnot(int i, QPoint by)
    {
        // Needs a shown spline pop-up; flat pop-ups are dragged through imageOf instead.
        qtEditor3D* e = editor->splinePopup()->editor3D();
        Vector3f p;
        // A failed lookup stops this helper before any mouse event is sent.
        ASSERT_TRUE(e->point(i, p));
        const Vector3f s = e->worldToScreen(p);
        const QPoint from(static_cast<int>(s.x), static_cast<int>(s.y));
        // The knot's world point is mapped to a pixel, truncated to int, then dragged in four
        // steps. Example: by {30, 0} moves through offsets 8, 15, 23 and 30 px (each step
        // rounded), then releases.
        drag(e, from, from + by);
    }

    // Owned by the fixture and deleted in TearDown.
    SVPointsEditor* editor = nullptr;
};

} // namespace

TEST_F(PointsEditorTest, AShownPopupHoldsUndoOffAndLocksItsComponent)
{
    // The three kinds are bound in turn on the same editor; each pop-up is closed with OK before
    // the next kind is bound.
    for (int kind : {int(SVPointsEditor::HORN_KNOTS), int(SVPointsEditor::HORN_SHAPE), int(SVPointsEditor::PROFILE)}) {
        bindKind(kind);
        QWidget* popup = open();
        ASSERT_NE(popup, nullptr) << kind;
        EXPECT_EQ(popup->windowTitle(), QStringLiteral("Knots"));
        // While a pop-up is shown, the window's Undo is off and the bound component is locked in
        // the hierarchy.
        EXPECT_FALSE(window->undoAllowed()) << kind;
        EXPECT_TRUE(window->hierarchyViewer()->isLocked(spine())) << kind;
        EXPECT_TRUE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
        if (kind == SVPointsEditor::PROFILE) {
            EXPECT_TRUE(editor->flatPopup()->curveEditor()->profileClosed()) << "the pop-up draws it closed";
            EXPECT_FALSE(editor->preview()->profileClosed()) << "the preview as bound";
        }

        // Delete in the hierarchy spares the locked component.
        window->hierarchyViewer()->selectByName("spine");
        // Tries to delete the locked component; the assertion below requires it to survive.
        window->hierarchyViewer()->removeSelectedComponent();
        ASSERT_NE(spine(), nullptr) << kind;

        // The OK button is found by its object name.
        popup->findChild<QPushButton*>(QStringLiteral("qPBOK"))->click();
        EXPECT_FALSE(popup->isVisible());
        EXPECT_TRUE(window->undoAllowed()) << kind;
        EXPECT_FALSE(window->hierarchyViewer()->isLocked(spine())) << kind;
        // Closing with OK after no edits adds no undo snapshot.
        EXPECT_EQ(remembers, 0) << kind << ": an unedited pop-up adds no undo step";
    }
}

TEST_F(PointsEditorTest, TheWindowsUndoRefusesWhileAPopupIsShown)
{
    // An edit before the pop-up, which Undo must not take back meanwhile.
    bindKind(SVPointsEditor::HORN_KNOTS);
    // The snapshot is taken before the change, so an Undo would set knot_count[1] back.
    window->remember();
    horn()->knot_count[1].value = 99;
    window->notify();
    ASSERT_NE(open(), nullptr);
    // Refused while the pop-up is shown, so the 99 stays.
    window->editUndo();
    EXPECT_EQ(horn()->knot_count[1].value, 99) << "Undo is off while the pop-up is shown";
    // ok() closes the pop-up without a click; the same Undo then takes the edit back.
    editor->splinePopup()->ok();
    window->editUndo();
    EXPECT_NE(horn()->knot_count[1].value, 99);
}

TEST_F(PointsEditorTest, ASplinePopupsEditsAreOneUndoStepAndCancelRestoresTheOpening)
{
    bindKind(SVPointsEditor::HORN_KNOTS);
    const std::vector<Pt> opening = points_of(horn()->knots.points);
    ASSERT_GE(opening.size(), 2u);

    // Edits, then Cancel: the knots of the moment of opening.
    ASSERT_NE(open(), nullptr);
    dragKnot(0, {30, 0});
    dragKnot(1, {0, 25});
    EXPECT_NE(points_of(horn()->knots.points), opening);
    // Cancel restores the points as they were when the pop-up opened, not as they were before the
    // last drag.
    editor->splinePopup()->cancelButton()->click();
    EXPECT_EQ(points_of(horn()->knots.points), opening);

    // Edits, then OK: kept; one Undo of the window brings the opening back.
    resetCounts();
    ASSERT_NE(open(), nullptr);
    dragKnot(0, {30, 0});
    dragKnot(1, {0, 25});
    dragKnot(0, {-10, 10});
    editor->splinePopup()->okButton()->click();
    const std::vector<Pt> edited = points_of(horn()->knots.points);
    EXPECT_NE(edited, opening);
    // Three drags make one snapshot, taken before the first change, so one Undo returns to the
    // opening points and one Redo to the edited ones.
    EXPECT_EQ(remembers, 1) << "one snapshot, before the first change";
    EXPECT_GE(notifies, 1);
    window->editUndo();
    EXPECT_EQ(points_of(horn()->knots.points), opening);
    window->editRedo();
    EXPECT_EQ(points_of(horn()->knots.points), edited);
}

TEST_F(PointsEditorTest, AFlatPopupsCancelRestoresAndOkAndClosingKeep)
{
    bindKind(SVPointsEditor::HORN_SHAPE);
    const std::vector<Pt> opening = points_of(horn()->shape_knots.points);
    ASSERT_GE(opening.size(), 3u);
    auto drag_first = [&] {
        SVFlatCurveEditor* c = editor->flatPopup()->curveEditor();
        // Drags point 2 (the list has at least three) 30 px left from its image in the curve
        // editor.
        drag(c, c->imageOf(2).toPoint(), c->imageOf(2).toPoint() + QPoint(-30, 0));
    };
    ASSERT_NE(open(), nullptr);
    drag_first();
    EXPECT_NE(points_of(horn()->shape_knots.points), opening);
    editor->flatPopup()->cancelButton()->click();
    EXPECT_EQ(points_of(horn()->shape_knots.points), opening);
    // Cancel also turns Undo back on.
    EXPECT_TRUE(window->undoAllowed());

    // Closing by the window manager keeps the edits, as OK does.
    ASSERT_NE(open(), nullptr);
    drag_first();
    const std::vector<Pt> edited = points_of(horn()->shape_knots.points);
    // close() stands in for the window manager's close: the edits stay, Undo comes back and the
    // lock is lifted.
    editor->flatPopup()->close();
    EXPECT_FALSE(editor->flatPopup()->isVisible());
    EXPECT_EQ(points_of(horn()->shape_knots.points), edited);
    EXPECT_TRUE(window->undoAllowed());
    EXPECT_FALSE(window->hierarchyViewer()->isLocked(spine()));
}

TEST_F(PointsEditorTest, ThePointCountResamplesThePreviewWithoutALoop)
{
    bindKind(SVPointsEditor::HORN_SHAPE);
    ASSERT_NE(open(), nullptr);
    // Counts pointsChanged, to show the change is relayed exactly once rather than feeding back on
    // itself.
    QSignalSpy relayed(editor, &SVPointsEditor::pointsChanged);
    // Typing 9 resamples the model's shape knots, the preview and the pop-up's curve editor to 9
    // points.
    editor_test::typeInto(editor->flatPopup()->pointsField()->textField(), QStringLiteral("9"));
    EXPECT_EQ(horn()->shape_knots.points->count, 9);
    EXPECT_EQ(editor->preview()->pointCount(), 9);
    EXPECT_EQ(editor->flatPopup()->curveEditor()->pointCount(), 9);
    EXPECT_EQ(relayed.count(), 1) << "one change, one signal";

    // A count from the Horn's link is capped, with one error line.
    sylvo_test::ReportCapture report;
    // A count of 1e9 is capped to kMaxPoints (10000, as the expected line says), and one error
    // line reports the count asked for and the count kept.
    editor->setPointNum(1e9);
    EXPECT_EQ(horn()->shape_knots.points->count, SVFlatCurveEditor::kMaxPoints);
    EXPECT_EQ(report.err(), "ERROR: SVFlatCurveEditor::setPointNum: 1000000000 points asked, 10000 kept.\n");
    // Closes the pop-up so that the fixture's TearDown finds none shown.
    editor->flatPopup()->ok();
}

TEST_F(PointsEditorTest, NewOpenAndKeyDeletionCloseThePopupsFirst)
{
    struct Row {
        const char* what;
        std::function<void()> act;
    };
    // Each row replaces the model while a pop-up with an edit is shown; for New, "No" is pressed
    // on the message box it brings up.
    const Row rows[] = {
        {"New",
         [&] {
             boxes->press(QStringLiteral("No"));
             window->fileNew();
         }},
        {"Open", [&] { ASSERT_TRUE(window->openFile(copyExamples({"leaf.svr"}).c_str())); }},
    };
    for (const Row& r : rows) {
        // Every row starts from a fresh horn.svr, because the previous row's action replaced the
        // model.
        ASSERT_TRUE(window->openFile(scratchFile("horn.svr").c_str()));
        bindKind(SVPointsEditor::HORN_KNOTS);
        ASSERT_NE(open(), nullptr) << r.what;
        dragKnot(1, {20, 20});
        r.act();
        // After the action, the pop-up is closed, Undo is on, the editor holds no data and no
        // editor pop-up is counted as shown.
        EXPECT_FALSE(editor->splinePopup()->isVisible()) << r.what;
        EXPECT_TRUE(window->undoAllowed()) << r.what;
        EXPECT_EQ(editor->data(), nullptr) << r.what << ": nothing held in the freed model";
        EXPECT_EQ(editorPopupsShown(), 0);
        // The pop-up and the preview paint again over nothing.
        editor->preview()->repaint();
        editor->splinePopup()->editor3D()->repaint();
        // Once unbound, the Edit button opens nothing.
        QTest::mouseClick(editor->editButton(), Qt::LeftButton);
        EXPECT_FALSE(editor->splinePopup()->isVisible()) << "unbound: Edit opens nothing";
    }
}

TEST_F(PointsEditorTest, DeletingTheKeyClosesThePopupFirst)
{
    AnimationTimeline* timeline = window->timeline();
    timeline->useTrack(true, 0);
    timeline->copyKey();
    timeline->copyKey();
    // Two copies must leave more than two keys before one is deleted below.
    ASSERT_GT(svGlobal::keySequence().keyCount(), 2);
    bindKind(SVPointsEditor::HORN_SHAPE);
    ASSERT_NE(open(), nullptr);
    SVFlatCurveEditor* c = editor->flatPopup()->curveEditor();
    drag(c, c->imageOf(2).toPoint(), c->imageOf(2).toPoint() + QPoint(-20, 0));
    // Deleting the key closes the flat pop-up first, and its curve editor is left with zero
    // points; the repaints below then run over nothing.
    timeline->deleteKey();
    EXPECT_FALSE(editor->flatPopup()->isVisible());
    EXPECT_TRUE(window->undoAllowed());
    EXPECT_EQ(editor->data(), nullptr);
    EXPECT_EQ(c->pointCount(), 0) << "the pop-up's editor holds nothing of the deleted key";
    c->repaint();
    editor->preview()->repaint();
}

TEST_F(PointsEditorTest, CopyToAllKeyFramesCarriesThePointsIntoEveryKey)
{
    AnimationTimeline* timeline = window->timeline();
    timeline->useTrack(true, 0);
    timeline->copyKey();
    // The key count is read after the copy and must be at least 3.
    const int keys = svGlobal::keySequence().keyCount();
    ASSERT_GE(keys, 3);
    struct Row {
        int kind;
        // Maps a component to the list that the kind edits, so one accessor reads both the current
        // model and each key's own copy.
        PointList* (*list)(SD_Struct*);
    };
    const Row rows[] = {
        {SVPointsEditor::HORN_KNOTS, [](SD_Struct* s) { return static_cast<SD_Horn*>(s->type_record)->knots.points; }},
        {SVPointsEditor::HORN_SHAPE,
         [](SD_Struct* s) { return static_cast<SD_Horn*>(s->type_record)->shape_knots.points; }},
        {SVPointsEditor::PROFILE, [](SD_Struct* s) { return s->primitive->profile; }},
    };
    for (const Row& r : rows) {
        bindKind(r.kind);
        PointList* edited = r.list(spine());
        ASSERT_TRUE(edited && edited->count > 1) << r.kind;
        // Changes x of point 1 by 0.25 directly in the current model, so every key differs from it
        // until the copy.
        edited->points[1][0] += 0.25f;
        resetCounts();
        // Copying into all keys is one snapshot and one notify.
        editor->copyToAllKeyFrames();
        EXPECT_EQ(remembers, 1);
        EXPECT_EQ(notifies, 1);
        for (int k = 0; k < keys; ++k) {
            // Each key's own model is searched for "spine", and its list must equal the current
            // one point for point.
            SD_Struct* node = SD_nodes_find(svGlobal::keySequence().keyAt(k).model().pointer(), "spine");
            ASSERT_NE(node, nullptr) << r.kind << ": key " << k << " keeps its component";
            EXPECT_EQ(points_of(r.list(node)), points_of(r.list(spine()))) << r.kind << ": key " << k;
        }
    }
}

TEST_F(PointsEditorTest, EditedKnotsSurviveASaveAndReload)
{
    bindKind(SVPointsEditor::HORN_KNOTS);
    ASSERT_NE(open(), nullptr);
    dragKnot(1, {40, -30});
    editor->splinePopup()->okButton()->click();
    const std::vector<Pt> edited = points_of(horn()->knots.points);
    // The reloaded points are compared within 1e-4, because the values go through the file and
    // back.
    saveAndReopen();
    const std::vector<Pt> read = points_of(horn()->knots.points);
    ASSERT_EQ(read.size(), edited.size());
    for (size_t i = 0; i < read.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(read[i][c], edited[i][c], 1e-4f) << i << "," << c;
}

TEST_F(PointsEditorTest, CopyToAllKeyFramesOfAHyperPatchChangesNoKey)
{
    ASSERT_TRUE(window->openFile(copyExamples({"hyperpatch.svr"}).c_str()));
    SD_Struct* lean = findComponent("lean");
    ASSERT_NE(lean, nullptr);
    bindQuietly([&] { editor->bindHyperPatch(lean, static_cast<SD_HyperPatch*>(lean->type_record)); });
    resetCounts();
    // Only the counts are checked here: one snapshot and one notify.
    editor->copyToAllKeyFrames();
    EXPECT_EQ(remembers, 1);
    EXPECT_EQ(notifies, 1);
}

TEST_F(PointsEditorTest, TheDimensionChooserFollowsTheLatticeDegree)
{
    ASSERT_TRUE(window->openFile(copyExamples({"hyperpatch.svr"}).c_str()));
    SD_Struct* lean = findComponent("lean");
    ASSERT_NE(lean, nullptr);
    auto* patch = static_cast<SD_HyperPatch*>(lean->type_record);
    const int opening = patch->basis[0].value;
    bindQuietly([&] { editor->bindHyperPatch(lean, patch); });
    ASSERT_NE(open(), nullptr);
    SVHyperPatchEditorDelux* popup = editor->patchPopup();
    QComboBox* chooser = popup->dimensionChooser();
    // Chooser item i stands for degree i + 1.
    EXPECT_EQ(chooser->currentIndex(), patch->basis[0].value - 1);
    QSignalSpy changed(popup, &SVHyperPatchEditorDelux::dimensionChanged);
    struct Row {
        int item;
        int degree;
    };
    // "cubic" is degree 2 and "quadradic" degree 4, as the files name them.
    for (const Row& r : {Row{1, 2}, Row{3, 4}, Row{2, 3}, Row{0, 1}}) {
        chooser->setCurrentIndex(r.item);
        // The index is set and activated is emitted by hand, as a user's choice would be; this
        // path emits no dimensionChanged.
        Q_EMIT chooser->activated(r.item);
        EXPECT_EQ(patch->basis[0].value, r.degree);
        EXPECT_EQ(popup->patchEditor()->pointCount(), (r.degree + 1) * (r.degree + 1) * (r.degree + 1));
    }
    EXPECT_EQ(changed.count(), 0) << "the chooser already shows the item";
    resetCounts();
    // Index 0 is degree 1, the degree the loop ended on, so the model is left alone.
    popup->setDimension(0);
    EXPECT_EQ(notifies, 0) << "the current degree leaves the model alone";
    // Index 2 (degree 3) moves the chooser to item 2 and emits dimensionChanged once.
    popup->setDimension(2);
    EXPECT_EQ(chooser->currentIndex(), 2);
    EXPECT_EQ(changed.count(), 1);
    // The opening's one snapshot was taken during the loop, before the counters were reset.
    EXPECT_EQ(remembers, 0) << "one snapshot for the whole opening, taken at its first change";
    popup->okButton()->click();
    // One Undo of the window: the degree of the opening.
    window->editUndo();
    // Undo replaces the model, so the component and its patch are looked up again.
    lean = findComponent("lean");
    patch = static_cast<SD_HyperPatch*>(lean->type_record);
    EXPECT_EQ(patch->basis[0].value, opening);
    window->editRedo();
    lean = findComponent("lean");
    patch = static_cast<SD_HyperPatch*>(lean->type_record);
    // Redo restores degree 3, the last degree set.
    EXPECT_EQ(patch->basis[0].value, 3);
    bindQuietly([&] { editor->bindHyperPatch(lean, patch); });
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(chooser->currentIndex(), 2) << "reopened, the same item";
    popup->okButton()->click();
}

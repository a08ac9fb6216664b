// Point sets of the curve and control-point editors: editing in place,
// selection flags, undo and redo over snapshots, revert to the state at
// opening, and the component records kept in step.
#include "facade/point_sets.h"

#include "generate/state.h"
#include "model/compound_param.h"
#include "model/deform_records.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/primitive.h"
#include "model/revo_record.h"
#include "model/tree_record.h"
#include "runtime/curve_eval.h"
#include "runtime/memory.h"
#include "runtime/point_list.h"
#include "tests/support/point_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using sylvo_test::CpSet;
using sylvo_test::Curve;
using sylvo_test::HornPtr;
using sylvo_test::LeafPtr;
using sylvo_test::list_of;
using sylvo_test::PatchPtr;
using sylvo_test::points_of;
using sylvo_test::PrimPtr;
using sylvo_test::Pt;
using sylvo_test::RevoPtr;
using sylvo_test::TreePtr;

// Reads one 0 or 1 for each of flagCount() entries rather than count(), so a set whose flag array
// lags its point list shows that directly.
template <class Set>
std::vector<int> flags_of(const Set& s)
{
    std::vector<int> out;
    for (int i = 0; i < s.flagCount(); ++i)
        out.push_back(s.isSelected(i) ? 1 : 0);
    return out;
}

} // namespace

// ---------------------------------------------------------------- flat curves

TEST(VecPointSet, OpensWithClearedFlagsOneSnapshotAndABackupCopy)
{
    Curve curve({{0, 0, 0}, {0.5f, 0.5f, 0}, {1, 1, 0}});
    // The second argument is the same true in every set opened over a bare curve or point set in
    // this file.
    svVecPointStruct set(&curve.c, true);
    EXPECT_EQ(set.count(), 3);
    EXPECT_EQ(flags_of(set), (std::vector<int>{0, 0, 0}));
    ASSERT_NE(set.history(), nullptr);
    EXPECT_EQ(set.history()->snapshots.size(), 1u);
    // The cursor counts snapshots up to the current one, so cursor 1 over one snapshot leaves
    // nothing to undo or redo.
    EXPECT_EQ(set.history()->cursor, 1);
    EXPECT_FALSE(set.canUndo());
    EXPECT_FALSE(set.canRedo());
    ASSERT_NE(set.backup(), nullptr);
    // The backup is a deep copy: its own curve record and its own point list with equal
    // coordinates, so edits made in place never reach it.
    EXPECT_FALSE(set.backup()->inPlace());
    EXPECT_NE(set.backup()->curve(), &curve.c);
    EXPECT_NE(set.backup()->curve()->points, curve.c.points);
    EXPECT_EQ(points_of(set.backup()->curve()->points), points_of(curve.c.points));
    // Indices outside 0 to count-1 give null, and selection calls with such indices change
    // nothing.
    EXPECT_EQ(set.point(3), nullptr);
    EXPECT_EQ(set.point(-1), nullptr);
    EXPECT_FALSE(set.isSelected(5));
    set.setSelected(7, true); // ignored
    EXPECT_EQ(flags_of(set), (std::vector<int>{0, 0, 0}));
}

TEST(VecPointSet, InsertAtAnExistingXReplacesThatPointAndAddsNoFlag)
{
    Curve curve({{0, 0, 0}, {0.5f, 0.5f, 0}, {1, 1, 0}});
    svVecPointStruct set(&curve.c, true);
    // Points stay sorted by x, so x 0.25 goes between 0 and 0.5 at index 1.
    set.insertPoint(0.25f, 0.75f);
    EXPECT_EQ(points_of(curve.c.points), (std::vector<Pt>{{0, 0, 0}, {0.25f, 0.75f, 0}, {0.5f, 0.5f, 0}, {1, 1, 0}}));
    EXPECT_EQ(flags_of(set), (std::vector<int>{0, 1, 0, 0})) << "a new point comes selected";
    set.setSelected(1, false);
    // x 0.5 already exists, so only its y changes to 0.1; the count stays 4 and no flag is added.
    set.insertPoint(0.5f, 0.1f);
    EXPECT_EQ(points_of(curve.c.points), (std::vector<Pt>{{0, 0, 0}, {0.25f, 0.75f, 0}, {0.5f, 0.1f, 0}, {1, 1, 0}}));
    EXPECT_EQ(flags_of(set), (std::vector<int>{0, 0, 0, 0}));
}

TEST(VecPointSet, FirstPointOfAListWithoutStorageLeavesTheFlags)
{
    SD_FlatCurve c{};
    // A list fresh from Points_new, with no points and no room reserved.
    c.points = Points_new();
    {
        svVecPointStruct set(&c, true);
        EXPECT_EQ(set.count(), 0);
        set.insertPoint(0.3f, 0.4f);
        EXPECT_EQ(set.count(), 1);
        // The point is added but the flag array does not grow, so flagCount stays 0 while count is
        // 1.
        EXPECT_EQ(set.flagCount(), 0);
    }
    // The set is gone after the inner block, and only then is the curve's list freed.
    SD_flatcurve_free(&c);
}

TEST(VecPointSet, RemoveDropsThePointAndItsFlag)
{
    Curve curve({{0, 0, 0}, {0.2f, 0.1f, 0}, {0.6f, 0.3f, 0}, {1, 1, 0}});
    svVecPointStruct set(&curve.c, true);
    // Selects (0.6, 0.3); once index 1 is removed, that flag moves down with its point to index 1.
    set.setSelected(2, true);
    set.removePoint(1);
    EXPECT_EQ(points_of(curve.c.points), (std::vector<Pt>{{0, 0, 0}, {0.6f, 0.3f, 0}, {1, 1, 0}}));
    EXPECT_EQ(flags_of(set), (std::vector<int>{0, 1, 0}));
    set.removePoint(3); // outside: nothing
    EXPECT_EQ(set.count(), 3);
    EXPECT_EQ(set.flagCount(), 3);

    // No point lies within 0.1 of (0.3, 0.9), so the result is negative and nothing is removed.
    EXPECT_LT(set.removeNearest(0.3f, 0.9f, 0.1f), 0);
    // (0.62, 0.31) is within 0.1 of (0.6, 0.3), which is removed and its index 1 returned.
    EXPECT_EQ(set.removeNearest(0.62f, 0.31f, 0.1f), 1);
    EXPECT_EQ(points_of(curve.c.points), (std::vector<Pt>{{0, 0, 0}, {1, 1, 0}}));
    EXPECT_EQ(flags_of(set), (std::vector<int>{0, 0}));
    // Only (0, 0) and (1, 1) remain, a straight line, so x 0.25 evaluates to 0.25.
    EXPECT_FLOAT_EQ(set.evaluate(0.25f), 0.25f);
}

TEST(VecPointSet, MoveSelectedKeepsEndsInXNeighboursInOrderAndTheUnitSquare)
{
    struct Case {
        const char* what;
        int selected;
        float dx, dy;
        Pt expected;
    };
    // On the curve (0, 0.1), (0.3, 0.4), (0.6, 0.8), (1, 0.9): end points keep their x and move in
    // y only; an interior x move is dropped whole unless it stays strictly between its neighbours
    // (0.3 + 0.3 = 0.6 meets the next point, so x stays 0.3); y is clamped to 0..1 (0.8 + 0.5
    // gives 1, 0.4 - 2 gives 0).
    const Case cases[] = {
        {"first point: y only", 0, 0.3f, 0.2f, {0, 0.3f, 0}},
        {"last point: y only", 3, -0.3f, -0.2f, {1, 0.7f, 0}},
        {"interior within neighbours", 1, 0.1f, 0.1f, {0.4f, 0.5f, 0}},
        {"interior would pass the next point", 1, 0.4f, 0, {0.3f, 0.4f, 0}},
        {"interior onto the next point", 1, 0.3f, 0, {0.3f, 0.4f, 0}},
        {"interior would pass the previous point", 2, -0.5f, 0, {0.6f, 0.8f, 0}},
        {"y clamped above", 2, 0, 0.5f, {0.6f, 1, 0}},
        {"y clamped below", 1, 0, -2, {0.3f, 0, 0}},
    };
    for (const Case& c : cases) {
        Curve curve({{0, 0.1f, 0}, {0.3f, 0.4f, 0}, {0.6f, 0.8f, 0}, {1, 0.9f, 0}});
        svVecPointStruct set(&curve.c, true);
        set.setSelected(c.selected, true);
        set.moveSelected(c.dx, c.dy);
        const float* p = set.point(c.selected);
        EXPECT_FLOAT_EQ(p[0], c.expected[0]) << c.what;
        EXPECT_FLOAT_EQ(p[1], c.expected[1]) << c.what;
    }
    // Two neighbours moved together stay in order.
    Curve curve({{0, 0, 0}, {0.3f, 0, 0}, {0.4f, 0, 0}, {1, 0, 0}});
    svVecPointStruct set(&curve.c, true);
    set.setAll(true);
    for (int step = 0; step < 20; ++step)
        set.moveSelected(0.07f, 0.05f);
    for (int i = 0; i + 1 < set.count(); ++i)
        EXPECT_LT(set.point(i)[0], set.point(i + 1)[0]);
    EXPECT_EQ(set.point(0)[0], 0.0f);
    EXPECT_EQ(set.point(3)[0], 1.0f);
    EXPECT_EQ(set.point(3)[1], 1.0f);
    // One point alone.
    set.movePoint(1, -0.2f, -2);
    EXPECT_EQ(set.point(1)[1], 0.0f);
}

TEST(PointSets, ResizeKeepsEarlierSelectionsOnCurvesAndClearsThemOnControlPoints)
{
    Curve curve({{0, 0, 0}, {0.5f, 0.5f, 0}, {1, 1, 0}});
    svVecPointStruct vec(&curve.c, true);
    vec.setSelected(0, true);
    vec.setSelected(2, true);
    // Growing a curve keeps the earlier flags and adds cleared ones; shrinking keeps the flags of
    // the points that remain.
    vec.resize(6);
    EXPECT_EQ(vec.count(), 6);
    EXPECT_EQ(flags_of(vec), (std::vector<int>{1, 0, 1, 0, 0, 0}));
    vec.resize(2);
    EXPECT_EQ(flags_of(vec), (std::vector<int>{1, 0}));

    CpSet set({{0, 0, 0}, {0, 0, 1}, {0, 0, 2}});
    svPointStruct cp(&set.s, true);
    cp.setAll(true);
    // Resizing control points returns a success flag and clears every selection, even the ones on
    // points that remain.
    EXPECT_TRUE(cp.resize(5));
    EXPECT_EQ(cp.count(), 5);
    EXPECT_EQ(flags_of(cp), (std::vector<int>{0, 0, 0, 0, 0}));
}

// ---------------------------------------------------------------- control points

TEST(PointSet, InsertPointTakesIndicesZeroToCountOnly)
{
    struct Case {
        int index;
        bool ok;
    };
    // A set of 3 points takes indices 0 to 3, where 3 appends at the end; -1, 4 and 100 are
    // refused and leave the points and flags as they were.
    const Case cases[] = {{-1, false}, {0, true}, {1, true}, {3, true}, {4, false}, {100, false}};
    for (const Case& c : cases) {
        CpSet set({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
        svPointStruct cp(&set.s, true);
        cp.setSelected(0, true);
        const std::vector<Pt> before = points_of(set.s.points);
        EXPECT_EQ(cp.insertPoint(c.index, 9, 8, 7), c.ok) << c.index;
        if (!c.ok) {
            EXPECT_EQ(points_of(set.s.points), before) << c.index;
            EXPECT_EQ(flags_of(cp), (std::vector<int>{1, 0, 0})) << c.index;
            continue;
        }
        std::vector<Pt> want = before;
        want.insert(want.begin() + c.index, Pt{9, 8, 7});
        EXPECT_EQ(points_of(set.s.points), want) << c.index;
        // The new control point comes unselected, unlike a point inserted on a flat curve, and the
        // earlier flags shift with their points.
        std::vector<int> flags = {1, 0, 0};
        flags.insert(flags.begin() + c.index, 0);
        EXPECT_EQ(flags_of(cp), flags) << c.index;
    }
}

TEST(PointSet, InsertGrowsByTenAndNeedsAList)
{
    // A zero-initialised record has no list: count reports -1 and insertion fails until a list is
    // attached.
    SD_ControlPoints s{};
    {
        svPointStruct set(&s, true);
        EXPECT_EQ(set.count(), -1);
        EXPECT_FALSE(set.insertPoint(0, 1, 2, 3));
        s.points = Points_new();
        EXPECT_EQ(set.count(), 0);
        EXPECT_TRUE(set.insertPoint(0, 1, 2, 3));
        // The first insertion reserves room for 10 points; the 11th grows it to 20.
        EXPECT_EQ(s.points->allocated, 10);
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(set.insertPoint(0, static_cast<float>(i), 0, 0));
        EXPECT_EQ(s.points->count, 11);
        EXPECT_EQ(s.points->allocated, 20);
        // Each insertion at index 0 pushes the earlier points back, so the first point inserted,
        // with x 1, ends at index 10.
        EXPECT_EQ(s.points->points[10][0], 1.0f);
        EXPECT_EQ(set.flagCount(), 11);
    }
    SD_cpset_free(&s);
}

TEST(PointSet, MoveSelectedClampsOnlyToANonEmptyBox)
{
    CpSet set({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
    svPointStruct cp(&set.s, true);
    cp.setSelected(0, true);
    cp.setSelected(2, true);
    // With no bounds set the move is not clamped: (0, 0, 0) becomes (5, -5, 0.5) and (2, 2, 2)
    // becomes (7, -3, 2.5).
    cp.moveSelected(5, -5, 0.5f);
    EXPECT_EQ(points_of(set.s.points), (std::vector<Pt>{{5, -5, 0.5f}, {1, 1, 1}, {7, -3, 2.5f}}));
    cp.setBounds(-1, -1, -1, 1, 1, 1);
    // A zero move still clamps the selected points into the box: (5, -5, 0.5) becomes (1, -1, 0.5)
    // and (7, -3, 2.5) becomes (1, -1, 1); the unselected (1, 1, 1) is not touched.
    cp.moveSelected(0, 0, 0);
    EXPECT_EQ(points_of(set.s.points), (std::vector<Pt>{{1, -1, 0.5f}, {1, 1, 1}, {1, -1, 1}}));
    cp.setBounds(0, 0, 0, 0, 0, 3); // one axis open is enough
    // (1, 1, 1) moved by (4, 4, 4) is (5, 5, 5), clamped to the flat box gives (0, 0, 3).
    cp.movePoint(1, 4, 4, 4);
    EXPECT_EQ(points_of(set.s.points)[1], (Pt{0, 0, 3}));
}

TEST(PointSet, SampleWalksTheSplineWithTheCurveWeight)
{
    CpSet set({{0, 0, 0}, {1, 0, 1}, {0, 1, 3}, {2, 2, 4}});
    set.s.curve.value = 4;
    svPointStruct cp(&set.s, true);
    for (float t : {0.0f, 0.3f, 0.5f, 0.9f, 1.0f}) {
        float got[3], want[3];
        cp.sample(got, t);
        // The expected point comes from Points_eval over the same list and the list's length, with
        // the weight written out from the curve value; the test asks for an exact match.
        Points_eval(set.s.points, t, static_cast<float>(0.45 + 0.035 * 36), Points_length(set.s.points), want);
        EXPECT_EQ((Pt{got[0], got[1], got[2]}), (Pt{want[0], want[1], want[2]})) << t;
    }
}

TEST(PointSet, UndoAtCursorOneDoesNothingAndANewEditDropsTheRedoTail)
{
    CpSet set({{0, 0, 0}, {1, 0, 0}});
    svPointStruct cp(&set.s, true);
    // At cursor 1 undo does nothing: the cursor and the points are unchanged.
    cp.undo();
    EXPECT_EQ(cp.history()->cursor, 1);
    EXPECT_EQ(points_of(set.s.points), (std::vector<Pt>{{0, 0, 0}, {1, 0, 0}}));

    cp.insertPoint(2, 2, 0, 0);
    cp.saveUndoState();
    cp.insertPoint(3, 3, 0, 0);
    cp.saveUndoState();
    EXPECT_EQ(cp.history()->snapshots.size(), 3u);
    cp.undo();
    // Two undos go back to the opening two-point state and leave two states to redo.
    cp.undo();
    EXPECT_EQ(cp.count(), 2);
    EXPECT_TRUE(cp.canRedo());
    cp.insertPoint(0, -1, 0, 0);
    // Saving after an undo drops the redo tail first, so the history holds the opening state and
    // the new one, with the cursor on the second.
    cp.saveUndoState();
    EXPECT_EQ(cp.history()->snapshots.size(), 2u);
    EXPECT_EQ(cp.history()->cursor, 2);
    EXPECT_FALSE(cp.canRedo());
    cp.redo(); // nothing left to redo
    EXPECT_EQ(points_of(set.s.points), (std::vector<Pt>{{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}}));
    cp.undo();
    EXPECT_EQ(points_of(set.s.points), (std::vector<Pt>{{0, 0, 0}, {1, 0, 0}}));
    cp.redo();
    EXPECT_EQ(cp.count(), 3);
}

TEST(PointSet, RevertRestoresTheStateAtOpeningWithItsFlags)
{
    CpSet set({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    PointList* list = set.s.points;
    {
        svPointStruct cp(&set.s, true);
        cp.setAll(true);
        cp.moveSelected(0, 1, 0);
        cp.removePoint(0);
        cp.saveUndoState();
        // The move and the removal are both undone by revert, which also clears the flags; the
        // saved snapshot does not matter.
        cp.revert();
        EXPECT_EQ(flags_of(cp), (std::vector<int>{0, 0, 0}));
    }
    // Checked after the set is gone: the restored points sit in the same list the model had at
    // opening.
    EXPECT_EQ(set.s.points, list) << "the model keeps its list record";
    EXPECT_EQ(points_of(set.s.points), (std::vector<Pt>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
}

TEST(PointSet, BindStartsAFreshHistoryOverTheNewSet)
{
    CpSet a({{0, 0, 0}});
    CpSet b({{5, 0, 0}, {6, 0, 0}});
    svPointStruct cp(&a.s, true);
    cp.insertPoint(1, 1, 0, 0);
    cp.saveUndoState();
    // Binding moves the set onto b: flags sized to b's two points, a new history of one snapshot,
    // and a backup taken from b, so the revert below restores b's points.
    cp.bind(&b.s);
    EXPECT_EQ(cp.controlPoints(), &b.s);
    EXPECT_EQ(cp.flagCount(), 2);
    EXPECT_EQ(cp.history()->snapshots.size(), 1u);
    cp.removePoint(0);
    cp.revert();
    EXPECT_EQ(points_of(b.s.points), (std::vector<Pt>{{5, 0, 0}, {6, 0, 0}}));
}

// ---------------------------------------------------------------- component records

TEST(RecordPointSets, EditsKeepTheRecordCountInStep)
{
    HornPtr horn(SD_horn_new());
    ASSERT_TRUE(horn);
    // A knot set over a horn keeps the horn's knot count equal to the number of points after each
    // edit.
    svHornKnotPointStruct knots(horn.get());
    EXPECT_EQ(knots.record(), horn.get());
    EXPECT_EQ(knots.controlPoints(), &horn->knots);
    const int n = knots.count();
    ASSERT_GT(n, 0);
    EXPECT_TRUE(knots.insertPoint(1, 0, 1, 1));
    EXPECT_EQ(horn->knot_count[0].value, n + 1);
    EXPECT_TRUE(knots.removePoint(0));
    EXPECT_TRUE(knots.removePoint(0));
    EXPECT_EQ(horn->knot_count[0].value, n - 1);
    knots.saveUndoState();
    knots.setAll(true);
    // Resizing to 7 sets the count, the points list and the rest list to 7 and clears all flags.
    EXPECT_TRUE(knots.resize(7));
    EXPECT_EQ(horn->knot_count[0].value, 7);
    EXPECT_EQ(horn->knots.points->count, 7);
    EXPECT_EQ(horn->knots.rest->count, 7);
    EXPECT_EQ(flags_of(knots), std::vector<int>(7, 0));
    knots.saveUndoState();
    // Undo goes back to the state saved before the resize, count n-1 included, because the count
    // is restored along with the points.
    knots.undo();
    EXPECT_EQ(horn->knot_count[0].value, n - 1) << "undo brings the count back";
    EXPECT_EQ(horn->knots.points->count, n - 1);
    // Revert goes back to the state at opening, with its n points.
    knots.revert();
    EXPECT_EQ(horn->knot_count[0].value, n);
}

TEST(RecordPointSets, ResetsGiveTheDefaultShapes)
{
    const float tiny = 1e-6f;
    {
        HornPtr horn(SD_horn_new());
        svHornKnotPointStruct knots(horn.get());
        knots.movePoint(1, 3, 3, 3);
        knots.reset();
        // A horn knot reset gives three points up the z axis, at 0, 10 and 20, copies them into
        // the rest list and sets the count to 3.
        EXPECT_EQ(points_of(horn->knots.points), (std::vector<Pt>{{0, 0, 0}, {0, 0, 10}, {0, 0, 20}}));
        EXPECT_EQ(points_of(horn->knots.rest), points_of(horn->knots.points));
        EXPECT_EQ(horn->knot_count[0].value, 3);
        EXPECT_TRUE(knots.canUndo()) << "the reset is a snapshot";
    }
    {
        HornPtr horn(SD_horn_new());
        svHornShapeKnotPointStruct shape(horn.get());
        shape.reset();
        // The shape knot reset gives three points whose x falls from 1 through the cosine shown to
        // about 0 while y runs from -1 to 1, with the rest list the same.
        const std::vector<Pt> pts = points_of(horn->shape_knots.points);
        ASSERT_EQ(pts.size(), 3u);
        EXPECT_FLOAT_EQ(pts[0][0], 1);
        EXPECT_FLOAT_EQ(pts[1][0], std::cos(0.7853982f));
        EXPECT_NEAR(pts[2][0], 0, tiny);
        EXPECT_FLOAT_EQ(pts[0][1], -1);
        EXPECT_FLOAT_EQ(pts[2][1], 1);
        EXPECT_EQ(points_of(horn->shape_knots.rest), pts);
        EXPECT_EQ(horn->shape_knot_count[0].value, 3);
    }
    {
        TreePtr tree(SD_tree_new());
        svTreeKnotPointStruct knots(tree.get());
        knots.resize(9);
        // The tree's knots go back to the three default points whatever the count was before.
        knots.reset();
        EXPECT_EQ(points_of(tree->knots.points), (std::vector<Pt>{{0, 0, 0}, {0, 0, 10}, {0, 0, 20}}));
        EXPECT_EQ(tree->knot_count[0].value, 3);
    }
    {
        LeafPtr leaf(SD_leaf_new());
        svLeafShapeKnotPointStruct shape(leaf.get());
        shape.setAll(true);
        shape.reset();
        const std::vector<Pt> pts = points_of(leaf->shape_knots.points);
        ASSERT_EQ(pts.size(), 6u);
        EXPECT_EQ(leaf->shape_knot_count[0].value, 6);
        EXPECT_EQ(flags_of(shape), std::vector<int>(6, 0));
        // x the cosine over a half turn, y evenly from -1 to 1: the right
        // half of an outline from (0, -1) to (0, 1) whose ends carry the
        // cosine's tiny remainder.
        EXPECT_NE(pts[0][0], 0.0f);
        EXPECT_NEAR(pts[0][0], 0, tiny);
        EXPECT_NE(pts[5][0], 0.0f);
        EXPECT_NEAR(pts[5][0], 0, tiny);
        for (int i = 0; i < 6; ++i) {
            // y is 2i/5 - 1: -1, -0.6, -0.2, 0.2, 0.6, 1 for i = 0 to 5.
            EXPECT_FLOAT_EQ(pts[i][1], 2.0f * i / 5 - 1) << i;
            EXPECT_EQ(pts[i][2], 0.0f);
            EXPECT_FLOAT_EQ(pts[i][0], std::cos(static_cast<float>(M_PI) * i / 5 - static_cast<float>(M_PI) / 2)) << i;
            if (i > 0 && i < 5) {
                // The smallest interior x, at i = 1 and i = 4, is cos(0.3 pi), about 0.59.
                EXPECT_GT(pts[i][0], 0.1f) << i;
            }
        }
        EXPECT_EQ(points_of(leaf->shape_knots.rest), pts);
    }
    {
        RevoPtr revo(SD_revo_new());
        svRevoShapeKnotPointStruct profile(revo.get());
        profile.resize(8);
        // A profile reset over 8 points gives 5 and sets the record's point count to 5; point 2
        // has x 1 and point 4 has z 0.5.
        profile.reset();
        EXPECT_EQ(revo->points[0].value, 5);
        ASSERT_EQ(profile.count(), 5);
        EXPECT_NEAR(profile.point(2)[0], 1, tiny);
        EXPECT_FLOAT_EQ(profile.point(4)[2], 0.5f);
    }
}

TEST(RecordPointSets, ProfileFollowsThePrimitive)
{
    PrimPtr prim(SD_primitive_new("Undefined"));
    ASSERT_TRUE(prim);
    prim->points[0].value = 6;
    // The primitive fills in its default points for the count of 6 set just above; the shown call
    // returns 1 for it.
    ASSERT_EQ(SD_primitive_default_points(prim.get()), 1);
    svProfilPointStruct profile(prim.get());
    EXPECT_EQ(profile.record(), prim.get());
    ASSERT_EQ(profile.count(), 6);
    EXPECT_EQ(profile.controlPoints()->points, prim->profile);
    // The profile points are the primitive's own list, and there is no rest list.
    EXPECT_EQ(profile.controlPoints()->rest, nullptr);

    EXPECT_TRUE(profile.insertPoint(6, 0.5f, 0.5f, 0));
    EXPECT_EQ(prim->points[0].value, 7);
    // The buffer count stays one above the point count, here 8 for 7 points and 7 for 6 after the
    // revert.
    EXPECT_EQ(prim->point_buffer_count, 8);

    // Without a profile bit a reset leaves the points alone.
    profile.movePoint(0, 0.25f, 0, 0);
    const std::vector<Pt> moved = points_of(prim->profile);
    const size_t snapshots = profile.history()->snapshots.size();
    prim->profile_flags = 0;
    // With profile_flags 0 the reset changes no points and takes no snapshot.
    profile.reset();
    EXPECT_EQ(points_of(prim->profile), moved);
    EXPECT_EQ(profile.history()->snapshots.size(), snapshots);
    prim->profile_flags = SD_PROFILE_APPLY_3D;
    profile.setAll(true);
    // With SD_PROFILE_APPLY_3D the reset replaces the points, keeps the count at 7, clears the
    // flags and takes one snapshot.
    profile.reset();
    EXPECT_EQ(profile.count(), 7);
    EXPECT_NE(points_of(prim->profile), moved);
    EXPECT_EQ(flags_of(profile), std::vector<int>(7, 0));
    EXPECT_EQ(profile.history()->snapshots.size(), snapshots + 1);

    EXPECT_TRUE(profile.resize(9));
    EXPECT_EQ(prim->points[0].value, 9);
    EXPECT_EQ(prim->profile->count, 9);
    // Revert undoes both the insert and the resize, bringing the primitive back to 6 points.
    profile.revert();
    EXPECT_EQ(prim->points[0].value, 6);
    EXPECT_EQ(prim->profile->count, 6);
    EXPECT_EQ(prim->point_buffer_count, 7);
}

// ---------------------------------------------------------------- HyperPatch

TEST(HPatchPointSet, OpensWithTwoIdenticalSnapshots)
{
    PatchPtr patch(SD_hpatch_new());
    ASSERT_TRUE(patch);
    testing::internal::CaptureStdout();
    // Opening a patch set writes this line to standard output, which the test captures and checks.
    svHPatchPointStruct set(patch.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "svHPatchPointStruct set\n");
    EXPECT_EQ(set.gridSize(), 3);
    // Grid size 3 gives 4 points per side: 4 x 4 x 4 = 64 lattice points, with the patch's offsets
    // as the rest list.
    EXPECT_EQ(set.count(), 64);
    EXPECT_EQ(set.controlPoints()->points, patch->lattice);
    EXPECT_EQ(set.controlPoints()->rest, patch->offsets);
    ASSERT_EQ(set.history()->snapshots.size(), 2u);
    EXPECT_EQ(points_of(set.history()->snapshots[0]->controlPoints()->points),
              points_of(set.history()->snapshots[1]->controlPoints()->points));
    // Because the two opening snapshots are identical, undo is possible at once and changes
    // nothing.
    EXPECT_TRUE(set.canUndo());
    set.undo();
    EXPECT_EQ(points_of(patch->lattice), points_of(set.history()->snapshots[1]->controlPoints()->points));

    // The other sets start with one.
    HornPtr horn(SD_horn_new());
    svHornKnotPointStruct knots(horn.get());
    EXPECT_EQ(knots.history()->snapshots.size(), 1u);
    EXPECT_FALSE(knots.canUndo());
}

TEST(HPatchPointSet, LatticeIndexingDimensionAndRevert)
{
    PatchPtr patch(SD_hpatch_new());
    testing::internal::CaptureStdout();
    svHPatchPointStruct set(patch.get());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(set.record(), patch.get());
    float* p = set.point(1, 2, 3);
    ASSERT_NE(p, nullptr);
    // point(i, j, k) is i + 4j + 16k for grid size 3, so (1, 2, 3) is index 49, at (i/3, j/3,
    // k/3); k = 4 is outside and gives null.
    EXPECT_EQ(p, set.point(1 + 2 * 4 + 3 * 16));
    EXPECT_EQ((Pt{p[0], p[1], p[2]}), (Pt{1.0f / 3, 2.0f / 3, 1}));
    EXPECT_EQ(set.point(3, 3, 4), nullptr);

    set.setSelected(0, true);
    // Dimension 2 rebuilds a 3 x 3 x 3 lattice of 27 points and offsets and clears every flag, and
    // the set still points at the patch's lattice.
    EXPECT_TRUE(set.setDimension(2));
    EXPECT_EQ(patch->basis[0].value, 2);
    EXPECT_EQ(set.count(), 27);
    EXPECT_EQ(patch->offsets->count, 27);
    EXPECT_EQ(flags_of(set), std::vector<int>(27, 0));
    EXPECT_EQ(set.controlPoints()->points, patch->lattice);
    // Refused, with the basis and the count left as they were.
    EXPECT_FALSE(set.setDimension(7)) << "a size the lattice cannot take";
    EXPECT_EQ(patch->basis[0].value, 2);
    EXPECT_EQ(set.count(), 27);

    set.setAll(true);
    set.moveSelected(0.5f, 0, 0);
    // The reset puts back the regular lattice, so the corner (2, 2, 2) has x 1 again, and clears
    // the flags.
    set.reset();
    EXPECT_EQ(set.point(2, 2, 2)[0], 1.0f);
    EXPECT_EQ(flags_of(set), std::vector<int>(27, 0));

    set.movePoint(0, 0, 0, -1);
    set.revert();
    // Revert restores the basis as well as the points, giving 64 points and offsets again.
    EXPECT_EQ(patch->basis[0].value, 3);
    EXPECT_EQ(set.count(), 64);
    EXPECT_EQ(patch->offsets->count, 64);
    EXPECT_EQ(set.point(0)[2], 0.0f);
    EXPECT_EQ(set.controlPoints()->points, patch->lattice);
}

TEST(HPatchPointSet, UndoAcrossADimensionChangeBringsTheBasisBack)
{
    PatchPtr patch(SD_hpatch_new());
    testing::internal::CaptureStdout();
    svHPatchPointStruct set(patch.get());
    testing::internal::GetCapturedStdout();
    set.setDimension(1);
    set.saveUndoState();
    // Undo goes back past the dimension change because the snapshot holds the basis: 64 points and
    // basis 3.
    set.undo();
    EXPECT_EQ(set.count(), 64);
    EXPECT_EQ(patch->basis[0].value, 3);
    EXPECT_EQ(patch->offsets->count, 64);
    // Redo brings back grid size 1, that is 2 x 2 x 2 = 8 points.
    set.redo();
    EXPECT_EQ(set.count(), 8);
    EXPECT_EQ(set.gridSize(), 1);
    EXPECT_EQ(patch->offsets->count, 8);
}

// ---------------------------------------------------------------- reference model

namespace {

// The editors' history written plainly: a list of states, a cursor and the
// state at opening.
template <class State>
struct RefHistory {
    // The working state, which edits change directly.
    State cur;
    // The state at opening; revert copies it into cur without touching the history.
    State backup;
    // Saved states; snaps[cursor - 1] is the state the cursor stands on.
    std::vector<State> snaps;
    int cursor = 1;

    // Opens with one snapshot and cursor 1, as the real sets do.
    explicit RefHistory(const State& s) : cur(s), backup(s), snaps{s} {}
    void save()
    {
        // Drops the redo tail beyond the cursor before appending, so after undo twice from cursor
        // 3, a save leaves two snapshots with the cursor on 2.
        snaps.resize(static_cast<size_t>(cursor));
        snaps.push_back(cur);
        cursor = static_cast<int>(snaps.size());
    }
    void undo()
    {
        // Steps back one snapshot and loads it; at cursor 1 nothing happens.
        if (cursor > 1)
            cur = snaps[static_cast<size_t>(--cursor - 1)];
    }
    void redo()
    {
        // Loads the snapshot after the current one, if any, and moves the cursor onto it.
        if (cursor < static_cast<int>(snaps.size()))
            cur = snaps[static_cast<size_t>(cursor++)];
    }
    void revert() { cur = backup; }
};

// Points with one selection flag each, kept the same length.
struct RefState {
    std::vector<Pt> pts;
    std::vector<int> flags;
};

void ref_curve_insert(RefState& s, float x, float y)
{
    size_t j = 0;
    // Finds the first point whose x is not below the new x.
    while (j < s.pts.size() && s.pts[j][0] < x)
        ++j;
    // An equal x replaces that point in place and keeps its flag.
    if (j < s.pts.size() && s.pts[j][0] == x) {
        s.pts[j] = {x, y, 0};
        return;
    }
    s.pts.insert(s.pts.begin() + static_cast<long>(j), Pt{x, y, 0});
    // A new point comes in selected, at its place in x order.
    s.flags.insert(s.flags.begin() + static_cast<long>(j), 1);
}

void ref_curve_move(RefState& s, float dx, float dy)
{
    const int n = static_cast<int>(s.pts.size());
    for (int i = 0; i < n; ++i) {
        if (!s.flags[static_cast<size_t>(i)])
            continue;
        Pt& p = s.pts[static_cast<size_t>(i)];
        // An interior x is moved only if the new x lies strictly between the neighbours as they
        // stand now; points earlier in the loop may already have moved.
        if (i > 0 && i < n - 1) {
            float x = p[0] + dx;
            if (x > s.pts[static_cast<size_t>(i - 1)][0] && x < s.pts[static_cast<size_t>(i + 1)][0])
                p[0] = x;
        }
        // y always moves, and then both coordinates are clamped to 0..1, which also keeps the
        // ends' x in range.
        p[1] += dy;
        p[0] = std::min(std::max(p[0], 0.0f), 1.0f);
        p[1] = std::min(std::max(p[1], 0.0f), 1.0f);
    }
}

} // namespace

TEST(PointSetReference, CurveMatchesAPlainListModelThroughRandomEdits)
{
    // A fixed seed keeps every run's 3000 steps the same, so a failing step number can be
    // replayed.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(0, 1), step(-0.2f, 0.2f);
    Curve curve({{0, 0.2f, 0}, {0.5f, 0.6f, 0}, {1, 0.4f, 0}});
    RefHistory<RefState> ref({points_of(curve.c.points), {0, 0, 0}});
    auto set = std::make_unique<svVecPointStruct>(&curve.c, true);
    for (int stepno = 0; stepno < 3000; ++stepno) {
        // Nine choices: saving has two of them, and revert happens in a quarter of the default
        // case.
        const int op = static_cast<int>(rng() % 9);
        const int n = static_cast<int>(ref.cur.pts.size());
        switch (op) {
        case 0: { // x on a grid so that equal x happens
            float x = std::round(unit(rng) * 20) / 20, y = unit(rng);
            set->insertPoint(x, y);
            ref_curve_insert(ref.cur, x, y);
            break;
        }
        case 1:
            // At least two points always remain.
            if (n > 2) {
                int i = static_cast<int>(rng() % static_cast<unsigned>(n));
                set->removePoint(i);
                ref.cur.pts.erase(ref.cur.pts.begin() + i);
                ref.cur.flags.erase(ref.cur.flags.begin() + i);
            }
            break;
        case 2: {
            float dx = step(rng), dy = step(rng);
            set->moveSelected(dx, dy);
            ref_curve_move(ref.cur, dx, dy);
            break;
        }
        case 3: {
            int i = static_cast<int>(rng() % static_cast<unsigned>(n)), f = static_cast<int>(rng() % 2);
            set->setSelected(i, f != 0);
            ref.cur.flags[static_cast<size_t>(i)] = f;
            break;
        }
        case 4:
        case 5:
            set->saveUndoState();
            ref.save();
            break;
        case 6:
            set->undo();
            ref.undo();
            break;
        case 7:
            set->redo();
            ref.redo();
            break;
        default:
            if (rng() % 4 == 0) {
                set->revert();
                ref.revert();
            }
        }
        // After each step the points, flags and undo and redo availability must match the plain
        // model.
        ASSERT_EQ(points_of(curve.c.points), ref.cur.pts) << "step " << stepno << " op " << op;
        ASSERT_EQ(flags_of(*set), ref.cur.flags) << "step " << stepno << " op " << op;
        ASSERT_EQ(set->canUndo(), ref.cursor > 1) << stepno;
        ASSERT_EQ(set->canRedo(), ref.cursor < static_cast<int>(ref.snaps.size())) << stepno;
    }
}

TEST(PointSetReference, HornKnotsMatchAPlainListModelThroughRandomEdits)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> coord(-5, 5);
    HornPtr horn(SD_horn_new());
    svHornKnotPointStruct set(horn.get());
    // The horn starts with its default knots, all unselected.
    RefHistory<RefState> ref({points_of(horn->knots.points), std::vector<int>(horn->knots.points->count, 0)});
    for (int stepno = 0; stepno < 3000; ++stepno) {
        const int op = static_cast<int>(rng() % 8);
        const int n = static_cast<int>(ref.cur.pts.size());
        switch (op) {
        case 0: {
            int i = static_cast<int>(rng() % static_cast<unsigned>(n + 2)) - 1; // sometimes out of range
            Pt p{coord(rng), coord(rng), coord(rng)};
            bool ok = set.insertPoint(i, p[0], p[1], p[2]);
            // Insertion must succeed exactly for indices 0 to n, which the range -1 to n covers at
            // both ends.
            ASSERT_EQ(ok, i >= 0 && i <= n);
            if (ok) {
                ref.cur.pts.insert(ref.cur.pts.begin() + i, p);
                ref.cur.flags.insert(ref.cur.flags.begin() + i, 0);
            }
            break;
        }
        case 1:
            // At least one point always remains, which keeps the modulo by n in the other cases
            // from dividing by zero.
            if (n > 1) {
                int i = static_cast<int>(rng() % static_cast<unsigned>(n));
                set.removePoint(i);
                ref.cur.pts.erase(ref.cur.pts.begin() + i);
                ref.cur.flags.erase(ref.cur.flags.begin() + i);
            }
            break;
        case 2: {
            Pt d{coord(rng), coord(rng), coord(rng)};
            // No bounds are set on this set, so the model adds the move to the selected points
            // without clamping.
            set.moveSelected(d[0], d[1], d[2]);
            for (size_t i = 0; i < ref.cur.pts.size(); ++i)
                if (ref.cur.flags[i])
                    for (int c = 0; c < 3; ++c)
                        ref.cur.pts[i][static_cast<size_t>(c)] += d[static_cast<size_t>(c)];
            break;
        }
        case 3: {
            int i = static_cast<int>(rng() % static_cast<unsigned>(n));
            // The selection is only ever set, never cleared, so it only grows between reverts and
            // resizes.
            set.setSelected(i, true);
            ref.cur.flags[static_cast<size_t>(i)] = 1;
            break;
        }
        case 4:
            set.saveUndoState();
            ref.save();
            break;
        case 5:
            set.undo();
            ref.undo();
            break;
        case 6:
            set.redo();
            ref.redo();
            break;
        default:
            if (rng() % 4 == 0) {
                set.revert();
                ref.revert();
            }
        }
        ASSERT_EQ(points_of(horn->knots.points), ref.cur.pts) << "step " << stepno << " op " << op;
        ASSERT_EQ(flags_of(set), ref.cur.flags) << "step " << stepno << " op " << op;
        // The horn's knot count must follow the number of points on every step, including after
        // undo, redo and revert.
        ASSERT_EQ(horn->knot_count[0].value, static_cast<int>(ref.cur.pts.size())) << stepno;
    }
}

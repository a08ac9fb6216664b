// Every pop-up kind of the points editor, opened by its "Edit" button over
// records the test owns, against a reviewed picture.
#include "editors/flat_curve_editor.h"
#include "editors/points_editor.h"
#include "facade/point_sets.h"
#include "tests/editors/point_records.h"
#include "tests/support/paths.h"
#include "tests/support/qt_app.h"
#include "tests/support/reference_image.h"
#include "tests/support/widget_layout.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace editor_test;

namespace {

// A selected point in each picture shows the selection colour too.
void select_second(SVPointsEditor& editor)
{
    // Selects point 1 of whichever set the open pop-up shows: the flat curve set, the flat shape
    // set or the 3D spline points. The hyperpatch pop-up gets no selection here.
    if (SVFlatCurveEditorDelux* flat = editor.flatPopup()) {
        SVFlatCurveEditor* c = flat->curveEditor();
        if (c->curveSet())
            c->curveSet()->setSelected(1, true);
        else if (c->shapeSet())
            c->shapeSet()->setSelected(1, true);
    }
    if (SVSpline3DEditorDelux* spline = editor.splinePopup(); spline && spline->points())
        spline->points()->setSelected(1, true);
}

} // namespace

TEST(PopupPictures, EachKindMatchesItsReviewedPicture)
{
    // An application object must exist before any widget is made.
    ASSERT_NE(sylvo_test::qt_app(), nullptr);
    // The test owns every record and they outlive each editor in the loop; each binding passes
    // nullptr for the component.
    Curve curve({{0, 0.2f, 0}, {0.3f, 0.8f, 0}, {0.7f, 0.4f, 0}, {1, 0.6f, 0}});
    HornPtr horn(SD_horn_new());
    set_points(&horn->shape_knots, {{0.8f, -0.8f, 0}, {0.6f, -0.2f, 0}, {0.7f, 0.3f, 0}, {0.2f, 0.9f, 0}});
    set_points(&horn->knots, {{0, 0, -3}, {1, 0, -1}, {-1, 1, 1}, {0, 0, 3}});
    LeafPtr leaf(SD_leaf_new());
    set_points(&leaf->shape_knots, {{0, -0.9f, 0}, {0.5f, -0.3f, 0}, {0.4f, 0.4f, 0}, {0, 0.9f, 0}});
    RevoPtr revo(SD_revo_new());
    set_points(&revo->shape_knots, {{0.2f, 0, -0.4f}, {0.6f, 0, -0.2f}, {0.3f, 0, 0.1f}, {0.5f, 0, 0.4f}});
    PrimPtr prim(SD_primitive_new("Undefined"));
    // Gives the primitive a 6-point profile to draw.
    make_profile(prim.get(), 6);
    PatchPtr patch(SD_hpatch_new());
    struct Row {
        const char* name;
        std::function<void(SVPointsEditor&)> bind;
        std::function<QWidget*(SVPointsEditor&)> popup;
    };
    auto flat = [](SVPointsEditor& e) -> QWidget* { return e.flatPopup(); };
    const Row rows[] = {
        {"curve", [&](SVPointsEditor& e) { e.bindCurve(nullptr, &curve.c); }, flat},
        {"horn_shape", [&](SVPointsEditor& e) { e.bindHornShape(nullptr, horn.get()); }, flat},
        {"leaf_shape", [&](SVPointsEditor& e) { e.bindLeafShape(nullptr, leaf.get()); }, flat},
        {"revo_shape", [&](SVPointsEditor& e) { e.bindRevoShape(nullptr, revo.get()); }, flat},
        {"profile", [&](SVPointsEditor& e) { e.bindProfile(nullptr, prim.get(), false); }, flat},
        {"spline", [&](SVPointsEditor& e) { e.bindHornKnots(nullptr, horn.get()); },
         [](SVPointsEditor& e) -> QWidget* { return e.splinePopup(); }},
        {"hyperpatch", [&](SVPointsEditor& e) { e.bindHyperPatch(nullptr, patch.get()); },
         [](SVPointsEditor& e) -> QWidget* { return e.patchPopup(); }},
    };
    for (const Row& r : rows) {
        // A fresh editor for each row, so nothing from a previous pop-up carries into a picture.
        SVPointsEditor editor(QStringLiteral("Shape"), true);
        r.bind(editor);
        editor.editButton()->click();
        // Picks which of the three pop-ups this row's binding opens.
        QWidget* popup = r.popup(editor);
        ASSERT_NE(popup, nullptr) << r.name;
        // Waits until the window is shown, so grab captures it painted.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup)) << r.name;
        select_second(editor);
        // Converted to one fixed pixel format before comparing with the reference image.
        const QImage picture = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The picture and the pop-up's texts are compared with reference files named
        // popup_<name>.png and popup_<name>.txt.
        sylvo_test::expect_matches_reference(
            picture, sylvo_test::source_path(std::string("tests/editors/reference/popup_") + r.name + ".png"),
            std::string("popup_") + r.name);
        sylvo_test::expect_texts_match_reference(
            popup, sylvo_test::source_path(std::string("tests/editors/reference/popup_") + r.name + ".txt"),
            std::string("popup_") + r.name);
    }
}

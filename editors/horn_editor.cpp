// The Horn page: stem, curvature (three types, each with its own widgets),
// cross-section shape by range or by spline, and the remaining ranges.
#include "editors/editor_hooks.h"
#include "editors/flag_editor.h"
#include "editors/gui_helpers.h"
#include "editors/kind_editors.h"
#include "editors/number_editor.h"
#include "editors/points_editor.h"
#include "editors/range_editor.h"
#include "facade/primitive_handle.h"
#include "model/horn_record.h"

#include <QSignalBlocker>

// Builds the Horn page's own tab and binds it to a Horn record. createWidgets lays out the stem
// numbers, a Curvature combo with six ranges and a spline editor, a Shape combo with a range or a
// points editor, a Top switch and four more ranges. edit binds each widget to a field of the
// node's SD_Horn record, ties Segments to the shape points, then shows the widgets that match
// apply_shape and the stored curvature type. A user choice in Curvature goes through
// setCurvatureType, which changes the record between editorRemember and editorNotify and then
// shows the matching widgets.
SVHornComponentEditor::SVHornComponentEditor(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SVKindComponentEditor(parent, name, flags, "SVHornComponentEditor", COMP_HORN, "COMP_HORN")
{
    kind_index_ = COMP_HORN;
    buildTabs(QStringLiteral("Ho&rn"));
}

void SVHornComponentEditor::createWidgets()
{
    createNameEditor();
    insertLabel(QStringLiteral("Stem:"));
    segments = addNumber("Segments");
    insertSeparator();
    length = addNumber("Length");
    insertSeparator();
    insertLabel(QStringLiteral("Curvature:"));
    // The combo's indices 0, 1 and 2 are the types showCurvatureWidgets tests: 0 and 1 show the
    // six ranges, 2 shows the spline editor.
    curvature = addFlag("Curvature",
                        {QStringLiteral("implicit range=00000000"), QStringLiteral("fixed range=00000001"),
                         QStringLiteral("spline=00000010")},
                        SVFlagEditor::COMBO_BOX);
    // Only the user's pick should reach setCurvatureType; showCurvatureWidgets blocks this signal
    // when it selects the index itself, so a refresh takes no undo step.
    connect(curvature, &SVFlagEditor::selectedIndex, this, &SVHornComponentEditor::setCurvatureType);
    // Same order as the curve array in edit(); the two must stay in step, or a label ends up on
    // the wrong field.
    const char* ranges[6] = {"Rotation X", "Rotation Y", "Rotation Z", "Translation X", "Translation Y", "Translation Z"};
    for (int i = 0; i < 6; ++i)
        curvatureRanges[i] = addRange(ranges[i]);
    spline = addPoints("Spline", false);
    insertSeparator();
    shape = addFlag("Shape", {QStringLiteral("range=00000000"), QStringLiteral("spline=00000001")},
                    SVFlagEditor::COMBO_BOX);
    // Choosing a shape only swaps which widget is visible; the value itself reaches apply_shape
    // through the flag's own binding in edit().
    connect(shape, &SVFlagEditor::selectedIndex, this, &SVHornComponentEditor::showShapeWidgets);
    shapeRange = addRange("Range");
    shapePoints = addPoints("Points", false);
    insertSeparator();
    top = addFlag("Top", {QStringLiteral("on=00000001"), QStringLiteral("off=00000000")},
                  SVFlagEditor::RADIO_BUTTONS);
    insertSeparator();
    // Pointers to the members let one loop create and store all four ranges, each followed by a
    // separator.
    SVRangeEditor** rest[4] = {&scale, &steps, &screw, &flap};
    const char* labels[4] = {"Scale", "Steps", "Screw", "Flap"};
    for (int i = 0; i < 4; ++i) {
        *rest[i] = addRange(labels[i]);
        insertSeparator();
    }
    // beginEdit binds the name editor only once this is set, and showCurvatureWidgets does nothing
    // without it.
    kind_widgets_created_ = 1;
}

void SVHornComponentEditor::edit(SD_Struct* node)
{
    if (!beginEdit(node))
        return;
    // Null when the record is missing or is not a Horn; the bindings are then skipped, but linking
    // and endEdit still run.
    auto* horn = static_cast<SD_Horn*>(kindRecord("Horn"));
    if (horn) {
        segments->bindFloat(node, &horn->segments[0]);
        length->bindFloat(node, &horn->length[0]);
        // The sixth slot, labelled Translation Z, is bound to dense[0] rather than to a tr entry.
        Range* curve[6] = {&horn->rot[0].r[0], &horn->rot[0].r[1], &horn->rot[0].r[2],
                           &horn->tr[0].r[0],  &horn->tr[0].r[1],  &horn->dense[0]};
        for (int i = 0; i < 6; ++i)
            curvatureRanges[i]->bindRange(node, curve[i]);
        spline->bindHornKnots(node, horn);
        shape->bindShort(node, &horn->apply_shape, 0);
        shapeRange->bindRange(node, &horn->shape[0]);
        shapePoints->bindHornShape(node, horn);
        top->bindShort(node, &horn->top, 0);
        scale->bindRange(node, &horn->scale[0]);
        steps->bindRange(node, &horn->steps[0]);
        screw->bindRange(node, &horn->screw[0]);
        flap->bindRange(node, &horn->flap[0]);
    }
    // A new segment count resizes the shape knots, and the reverse.
    linkCountAndPoints(segments, shapePoints);
    linkPrimitivePoints();
    if (horn) {
        // apply_shape 0 shows shapeRange; any other value shows shapePoints.
        showShapeWidgets(horn->apply_shape);
        showCurvatureWidgets(svHorn(horn).curvatureType());
    }
    endEdit();
}

void SVHornComponentEditor::showShapeWidgets(int index)
{
    showOneOf(index, shapeRange, shapePoints);
}

void SVHornComponentEditor::showCurvatureWidgets(int type)
{
    if (!kind_widgets_created_)
        return;
    {
        // The blocker lives only inside this brace, so it is released before the widgets change
        // and later user picks reach setCurvatureType again.
        const QSignalBlocker quiet(curvature);
        curvature->selectIndex(type);
    }
    // Only 0 and 1 count as range types, so 2, or any other value, shows the spline editor
    // instead.
    const bool ranges = type == 0 || type == 1;
    for (SVRangeEditor* range : curvatureRanges)
        ranges ? showWidget(range) : hideWidget(range);
    ranges ? hideWidget(spline) : showWidget(spline);
    updateWidgets();
}

void SVHornComponentEditor::setCurvatureType(int type)
{
    // No bound node after a refused edit, and no record if the node is not a Horn; either way
    // nothing changes.
    SD_Struct* node = boundNode();
    auto* horn = static_cast<SD_Horn*>(kindRecord("Horn"));
    if (!node || !horn)
        return;
    // The change sits between editorRemember and editorNotify, so it is recorded as one step with
    // the state from before it.
    editorRemember();
    svHorn(horn).setCurvatureType(type, node->name);
    editorNotify();
    showCurvatureWidgets(type);
}

// The Leaf page: segments and length, curvature ranges, outline by range or
// by spline, scale, radial deformation and the two tropism curves.
#include "editors/flag_editor.h"
#include "editors/gui_helpers.h"
#include "editors/kind_editors.h"
#include "editors/number_editor.h"
#include "editors/points_editor.h"
#include "editors/range_editor.h"
#include "model/leaf_records.h"

// Builds and binds the Leaf page, following the Horn page's pattern but with four curvature ranges
// and no curvature type, plus two scale numbers, a radial deformation and the two tropism curves.
// createWidgets fills the kind tab in display order. edit binds each widget to a field of the
// SD_Leaf record, raises the Segments minimum to three, ties Segments to the outline points and
// shows the range or the points according to apply_shape.
SVLeafComponentEditor::SVLeafComponentEditor(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SVKindComponentEditor(parent, name, flags, "SVLeafComponentEditor", COMP_LEAF, "COMP_LEAF")
{
    kind_index_ = COMP_LEAF;
    buildTabs(QStringLiteral("&Leaf"));
}

void SVLeafComponentEditor::createWidgets()
{
    createNameEditor();
    segments = addNumber("Segments");
    insertSeparator();
    length = addNumber("Length");
    insertSeparator();
    // Spelled as users have always seen it on this page.
    insertLabel(QStringLiteral("Curavture:"));
    // Same order as the curve array in edit(); the fourth label is bound to dense[0].
    const char* ranges[4] = {"Rotation X", "Rotation Y", "Rotation Z", "Translation Z"};
    for (int i = 0; i < 4; ++i)
        curvatureRanges[i] = addRange(ranges[i]);
    insertSeparator();
    shape = addFlag("Shape", {QStringLiteral("range=00000000"), QStringLiteral("spline=00000001")},
                    SVFlagEditor::COMBO_BOX);
    connect(shape, &SVFlagEditor::selectedIndex, this, &SVLeafComponentEditor::showShapeWidgets);
    shapeRange = addRange("Range");
    shapePoints = addPoints("Shape", false);
    insertSeparator();
    scaleX = addNumber("Scale X");
    insertSeparator();
    scaleY = addNumber("Scale Y");
    insertSeparator();
    radialDeform = addNumber("Radial deform");
    insertSeparator();
    addTropisms(&phototropism, &gravitropism);
    kind_widgets_created_ = 1;
}

void SVLeafComponentEditor::edit(SD_Struct* node)
{
    if (!beginEdit(node))
        return;
    auto* leaf = static_cast<SD_Leaf*>(kindRecord("Leaf"));
    if (leaf) {
        segments->bindFloat(node, &leaf->segments[0]);
        length->bindFloat(node, &leaf->length[0]);
        // The Translation Z slot is bound to dense[0], not to a translation field.
        Range* curve[4] = {&leaf->rot[0].r[0], &leaf->rot[0].r[1], &leaf->rot[0].r[2], &leaf->dense[0]};
        for (int i = 0; i < 4; ++i)
            curvatureRanges[i]->bindRange(node, curve[i]);
        shape->bindShort(node, &leaf->apply_shape, 0);
        shapeRange->bindRange(node, &leaf->shape[0]);
        shapePoints->bindLeafShape(node, leaf);
        // The x and y of one scale entry are split over two separate number editors.
        scaleX->bindFloat(node, &leaf->scale[0].x);
        scaleY->bindFloat(node, &leaf->scale[0].y);
        radialDeform->bindFloat(node, &leaf->rad_deform[0]);
        phototropism->bindCurve(node, &leaf->phototropism);
        gravitropism->bindCurve(node, &leaf->gravitropism);
        // A leaf needs three segments; the window binds with the notify
        // switch off, so this takes no undo step.
        segments->setMin(3);
    }
    // Linked even when there is no Leaf record, so a changed segment count still resizes the
    // outline points and the reverse.
    linkCountAndPoints(segments, shapePoints);
    linkPrimitivePoints();
    // apply_shape 0 shows the Range editor; any other value shows the outline points.
    if (leaf)
        showShapeWidgets(leaf->apply_shape);
    endEdit();
}

void SVLeafComponentEditor::showShapeWidgets(int index)
{
    showOneOf(index, shapeRange, shapePoints);
}

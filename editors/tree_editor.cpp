// The Tree page: stem, crookedness, branches and tropisms; most of the
// shaping is curves over the stem, each with a small preview.
#include "editors/flag_editor.h"
#include "editors/gui_helpers.h"
#include "editors/kind_editors.h"
#include "editors/number_editor.h"
#include "editors/points_editor.h"
#include "model/tree_record.h"

SVTreeComponentEditor::SVTreeComponentEditor(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SVKindComponentEditor(parent, name, flags, "SVTreeComponentEditor", COMP_TREE, "COMP_TREE")
{
    // As on the other kind pages, kind_index_ is set before the tabs are built.
    kind_index_ = COMP_TREE;
    buildTabs(QStringLiteral("T&ree"));
}

void SVTreeComponentEditor::createWidgets()
{
    createNameEditor();
    insertLabel(QStringLiteral("Stem:"));
    segments = addNumber("Segments");
    length = addNumber("Length");
    insertSeparator();
    trunkScale = addNumber("Trunk-scale");
    insertSeparator();
    // The two lowest bits of the option byte belong to others.
    spline = addFlag("Spline", {QStringLiteral("on=000001**"), QStringLiteral("off=000000**")},
                     SVFlagEditor::RADIO_BUTTONS);
    // Picking a Spline choice shows or hides the stem's points at once; index 0, the first choice
    // (on), shows them.
    connect(spline, &SVFlagEditor::selectedIndex, this, &SVTreeComponentEditor::showSplinePointsWidgets);
    points = addPoints("Points", false);
    insertSeparator();
    shape = addPoints("Shape", true);
    insertSeparator();
    top = addFlag("Top", {QStringLiteral("on=00000001"), QStringLiteral("off=00000000")},
                  SVFlagEditor::RADIO_BUTTONS);
    insertSeparator();
    insertLabel(QStringLiteral("Crookedness:"));
    amount = addNumber("Amount");
    intensity = addPoints("Intensity", true);
    insertSeparator();
    deviate = addPoints("Deviate", true);
    insertSeparator();
    screw = addPoints("Screw", true);
    insertSeparator();
    insertLabel(QStringLiteral("Branches:"));
    number = addNumber("Number");
    // There are six choices whose patterns are the whole byte values 0 to 5, offered in a combo
    // box.
    arrangement = addFlag("Arrangement",
                          {QStringLiteral("perpendicular=00000000"), QStringLiteral("lateral=00000001"),
                           QStringLiteral("alternate perpendicular=00000010"),
                           QStringLiteral("alternate lateral=00000011"), QStringLiteral("pair perpendicular=00000100"),
                           QStringLiteral("pair lateral=00000101")},
                          SVFlagEditor::COMBO_BOX);
    distribution = addPoints("Distribution", true);
    growthScale = addPoints("Growth Scale", true);
    geometricScale = addPoints("Geometric Scale", true);
    angle = addPoints("Angle", true);
    dense = addPoints("Dense", true);
    insertSeparator();
    // addTropisms fills the two curve editors through the pointers it is given; edit binds them
    // along with the other curves.
    addTropisms(&phototropism, &gravitropism);
    kind_widgets_created_ = 1;
}

void SVTreeComponentEditor::edit(SD_Struct* node)
{
    if (!beginEdit(node))
        return;
    // A null record skips all binding and leaves the visibility of the points as it was.
    auto* tree = static_cast<SD_Tree*>(kindRecord("Tree"));
    if (tree) {
        segments->bindFloat(node, &tree->segments[0]);
        length->bindFloat(node, &tree->len[0]);
        trunkScale->bindFloat(node, &tree->ini_scale[0]);
        // Spline, Top and Arrangement edit whole bytes of the record (mode, top, pairs) through
        // their bit patterns.
        spline->bind(node, &tree->mode, 0);
        points->bindTreeKnots(node, tree);
        top->bind(node, &tree->top, 0);
        amount->bindFloat(node, &tree->kruschtl_knots[0]);
        number->bindFloat(node, &tree->branch_num[0]);
        arrangement->bind(node, &tree->pairs, 0);
        // Every curve editor is paired with its curve here, so adding a curve takes one entry; the
        // loop binds each pair in order.
        const std::pair<SVPointsEditor*, SD_FlatCurve*> curves[] = {
            {shape, &tree->shape},
            {intensity, &tree->kruschtl},
            {deviate, &tree->deviate},
            {screw, &tree->screw},
            {distribution, &tree->branchiness},
            {growthScale, &tree->scale},
            {geometricScale, &tree->geom_scale},
            {angle, &tree->angle},
            {dense, &tree->dense},
            {phototropism, &tree->phototropism},
            {gravitropism, &tree->gravitropism},
        };
        for (const auto& [editor, curve] : curves)
            editor->bindCurve(node, curve);
    }
    linkPrimitivePoints();
    // The stem's points show exactly for a Tree stored with Spline, also
    // when its option byte matches neither choice.
    if (tree)
        showSplinePointsWidgets((tree->mode & SD_TREE_SPLINE) ? 0 : 1);
    endEdit();
}

void SVTreeComponentEditor::showSplinePointsWidgets(int index)
{
    // Index 0 shows the points and any other index hides them. edit passes 0 exactly when mode has
    // the SD_TREE_SPLINE bit, and updateWidgets runs after either change.
    index == 0 ? showWidget(points) : hideWidget(points);
    updateWidgets();
}

// The pages that are a table of bound widgets and nothing more: Hydra,
// PhiBall, Wreath, Revo, and the World and Instance pages.
#include "editors/gui_helpers.h"
#include "editors/kind_editors.h"
#include "editors/number_editor.h"
#include "editors/points_editor.h"
#include "editors/range_editor.h"
#include "editors/string_editor.h"
#include "model/deform_records.h"
#include "model/revo_record.h"
#include "model/value_records.h"

// Inserts a separator and hands the editor back. The editor argument is made before the body runs,
// so each separator follows its widget on the page.
template <class Editor>
static Editor* separated(Editor* editor, SVComponentEditor* page)
{
    page->insertSeparator();
    return editor;
}

SVHydraComponentEditor::SVHydraComponentEditor(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SVKindComponentEditor(parent, name, flags, "SVHydraComponentEditor", COMP_HYDRA, "COMP_HYDRA")
{
    // kind_index_ is set before buildTabs, so it already holds the kind while the tabs are built;
    // the & in the label marks the tab's shortcut letter.
    kind_index_ = COMP_HYDRA;
    buildTabs(QStringLiteral("Hyd&ra"));
}

void SVHydraComponentEditor::createWidgets()
{
    // The name editor comes first on every page of this file, and kind_widgets_created_ is set
    // only after all kind widgets exist.
    createNameEditor();
    number = separated(addNumber("Number"), this);
    fan = separated(addRange("Fan"), this);
    twist = separated(addRange("Twist"), this);
    spin = separated(addRange("Spin"), this);
    scale = separated(addRange("Scale"), this);
    kind_widgets_created_ = 1;
}

void SVHydraComponentEditor::edit(SD_Struct* node)
{
    // When beginEdit refuses the node, nothing is bound and endEdit is not called.
    if (!beginEdit(node))
        return;
    // Without a Hydra record the widgets keep whatever they were bound to before, while
    // linkPrimitivePoints and endEdit still run.
    if (auto* hydra = static_cast<SD_Hydra*>(kindRecord("Hydra"))) {
        // Each editor gets the address of the first element of its array in the record.
        number->bindFloat(node, &hydra->number[0]);
        fan->bindRange(node, &hydra->fan[0]);
        twist->bindRange(node, &hydra->twist[0]);
        spin->bindRange(node, &hydra->spin[0]);
        scale->bindRange(node, &hydra->scale[0]);
    }
    linkPrimitivePoints();
    endEdit();
}

SVPhiBallComponentEditor::SVPhiBallComponentEditor(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SVKindComponentEditor(parent, name, flags, "SVPhiBallComponentEditor", COMP_PHIBALL, "COMP_PHIBALL")
{
    kind_index_ = COMP_PHIBALL;
    buildTabs(QStringLiteral("Phibal&l"));
}

void SVPhiBallComponentEditor::createWidgets()
{
    createNameEditor();
    // Number and radius are single numbers; fan, angle, translation and scale are ranges bound
    // through bindRange.
    number = separated(addNumber("Number"), this);
    radius = separated(addNumber("Radius"), this);
    fan = separated(addRange("Fan"), this);
    angle = separated(addRange("Angle"), this);
    translation = separated(addRange("Translation"), this);
    scale = separated(addRange("Scale"), this);
    influence = separated(addNumber("Influence"), this);
    kind_widgets_created_ = 1;
}

void SVPhiBallComponentEditor::edit(SD_Struct* node)
{
    if (!beginEdit(node))
        return;
    if (auto* ball = static_cast<SD_PhiBall*>(kindRecord("PhiBall"))) {
        number->bindFloat(node, &ball->number[0]);
        radius->bindFloat(node, &ball->radius[0]);
        fan->bindRange(node, &ball->fan[0]);
        angle->bindRange(node, &ball->angle[0]);
        translation->bindRange(node, &ball->trans[0]);
        scale->bindRange(node, &ball->scale[0]);
        influence->bindFloat(node, &ball->influence[0]);
    }
    linkPrimitivePoints();
    endEdit();
}

SVWreathComponentEditor::SVWreathComponentEditor(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SVKindComponentEditor(parent, name, flags, "SVWreathComponentEditor", COMP_WREATH, "COMP_WREATH")
{
    kind_index_ = COMP_WREATH;
    buildTabs(QStringLiteral("W&reath"));
}

void SVWreathComponentEditor::createWidgets()
{
    createNameEditor();
    // The page has only two numbers; edit binds the second one to the record's translation array.
    number = separated(addNumber("Number"), this);
    radius = separated(addNumber("Radius"), this);
    kind_widgets_created_ = 1;
}

void SVWreathComponentEditor::edit(SD_Struct* node)
{
    if (!beginEdit(node))
        return;
    if (auto* wreath = static_cast<SD_Wreath*>(kindRecord("Wreath"))) {
        number->bindFloat(node, &wreath->number[0]);
        // The wreath's radius is the parameter its files call Translation.
        radius->bindFloat(node, &wreath->translation[0]);
    }
    linkPrimitivePoints();
    endEdit();
}

SVRevoComponentEditor::SVRevoComponentEditor(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SVKindComponentEditor(parent, name, flags, "SVRevoComponentEditor", COMP_REVO, "COMP_REVO")
{
    kind_index_ = COMP_REVO;
    buildTabs(QStringLiteral("&Revo"));
}

void SVRevoComponentEditor::createWidgets()
{
    createNameEditor();
    // There is a single points editor, and edit hands it the whole Revo record rather than one
    // array.
    shape = separated(addPoints("Shape", false), this);
    kind_widgets_created_ = 1;
}

void SVRevoComponentEditor::edit(SD_Struct* node)
{
    if (!beginEdit(node))
        return;
    // bindRevoShape is skipped without a record; linkPrimitivePoints and endEdit run either way.
    if (auto* revo = static_cast<SD_Revo*>(kindRecord("Revo")))
        shape->bindRevoShape(node, revo);
    linkPrimitivePoints();
    endEdit();
}

SVWorldComponentEditor::SVWorldComponentEditor(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SVKindComponentEditor(parent, name, flags, "SVWorldComponentEditor", COMP_WORLD, "COMP_WORLD")
{
    kind_index_ = COMP_WORLD;
    buildTabs(QStringLiteral("Wo&rld"));
}

void SVWorldComponentEditor::createWidgets()
{
    createNameEditor();
    // The light and gravitation formulas are shown but bound to nothing:
    // what is typed stays in the field.
    const char* axes[3] = {"?Function X", "?Function Y", "?Function Z"};
    insertLabel(QStringLiteral("Light:"));
    // Both groups reuse the same three labels: functions[0..2] hold the light fields and
    // functions[3..5] the gravitation fields.
    for (int i = 0; i < 3; ++i)
        functions[i] = addString(axes[i]);
    // Two separators in a row part the light group from the gravitation group.
    insertSeparator();
    insertSeparator();
    insertLabel(QStringLiteral("Gravitation:"));
    for (int i = 0; i < 3; ++i)
        functions[3 + i] = addString(axes[i]);
    insertSeparator();
    kind_widgets_created_ = 1;
}

void SVWorldComponentEditor::edit(SD_Struct* node)
{
    // No kind record is looked up here; edit only runs the common begin, point-link and end steps.
    if (!beginEdit(node))
        return;
    linkPrimitivePoints();
    endEdit();
}

SVInstanceComponentEditor::SVInstanceComponentEditor(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SVKindComponentEditor(parent, name, flags, "SVInstanceComponentEditor", COMP_INSTANCE, "COMP_INSTANCE")
{
    kind_index_ = COMP_INSTANCE;
    buildTabs(QStringLiteral("&Instance"));
}

void SVInstanceComponentEditor::createWidgets()
{
    createNameEditor();
    // All four Instance values are single numbers, each followed by a separator.
    life = separated(addNumber("Life Duration"), this);
    barrier = separated(addNumber("Barrier"), this);
    beginOffset = separated(addNumber("Begin Random Offset"), this);
    endOffset = separated(addNumber("End Random Offset"), this);
    kind_widgets_created_ = 1;
}

void SVInstanceComponentEditor::edit(SD_Struct* node)
{
    if (!beginEdit(node))
        return;
    // As on the other pages, a missing Instance record leaves the four editors with their earlier
    // bindings.
    if (auto* instance = static_cast<SD_Instance*>(kindRecord("Instance"))) {
        life->bindFloat(node, &instance->life[0]);
        barrier->bindFloat(node, &instance->barrier[0]);
        beginOffset->bindFloat(node, &instance->begin_rand_offset[0]);
        endOffset->bindFloat(node, &instance->end_rand_offset[0]);
    }
    linkPrimitivePoints();
    endEdit();
}

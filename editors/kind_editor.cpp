// The pattern every component kind page follows.
#include "editors/component_tabs.h"
#include "editors/flag_editor.h"
#include "editors/gui_helpers.h"
#include "editors/kind_editors.h"
#include "editors/number_editor.h"
#include "editors/points_editor.h"
#include "editors/range_editor.h"
#include "editors/string_editor.h"
#include "facade/sv_global.h"
#include "model/camera_record.h"
#include "model/deform_records.h"
#include "report/report.h"

#include <cstring>

// Gives every kind page its shared frame. The constructor stores the class name, the required kind
// index and the kind name that the refusal lines use. buildTabs fills each tab's list through the
// subclass's createWidgets and the shared builders, and the add helpers insert labelled data
// editors into the current list. Each subclass edit() runs beginEdit, binds its widgets to the
// record kindRecord returns, calls linkPrimitivePoints and closes with endEdit. beginEdit locks
// updates and blocks signals, and only endEdit undoes that, so every path past a successful
// beginEdit must reach endEdit. The small Simple, Camera, Functional, Attractor and Patch pages
// follow the base.
SVKindComponentEditor::SVKindComponentEditor(QWidget* parent, const char* name, Qt::WindowFlags flags,
                                             const char* className, int kind, const char* kindName)
    : SVComponentEditor(parent, name, flags), class_name_(className), required_kind_(kind), kind_name_(kindName)
{
}

void SVKindComponentEditor::buildTabs(const QString& kindTitle, bool sharedTabs)
{
    // List indices follow this title order: the kind tab is list 0 when present, then Basic,
    // Primitive and Material.
    QStringList titles;
    if (!kindTitle.isEmpty())
        titles << kindTitle;
    if (sharedTabs)
        titles << QStringLiteral("&Basic") << QStringLiteral("&Primitive") << QStringLiteral("&Material");
    createTab(titles);
    // With an empty kindTitle, as on the Simple page, Basic gets list 0 and the rest shift down by
    // one.
    int list = 0;
    if (!kindTitle.isEmpty()) {
        setCurrentList(list++);
        // createWidgets runs only when there is a kind tab, so the Simple page's empty override is
        // never called from here.
        createWidgets();
    }
    // The Camera page passes false and stops after its own tab.
    if (!sharedTabs)
        return;
    setCurrentList(list++);
    createBasicWidgets();
    setCurrentList(list++);
    createPrimitiveWidgets();
    setCurrentList(list);
    createMaterialWidgets();
}

void SVKindComponentEditor::createNameEditor()
{
    auto* name = addString("Name");
    // The rename goes through updateNames, which keeps the name unique and
    // follows it in every key.
    name->clearWriteBack();
    // The new name arrives only on Return, through textReady, and goes to updateNames instead of
    // being written straight into the node.
    connect(name, &SVStringEditor::textReady, this, &SVComponentEditor::updateNames);
    // Kept so that beginEdit can bind it to each new node.
    kind_name_editor_ = name;
    insertSeparator();
}

SVNumberEditor* SVKindComponentEditor::addNumber(const char* label)
{
    auto* editor = new SVNumberEditor(QString::fromLatin1(label), 6);
    insertWidget(editor);
    return editor;
}

SVRangeEditor* SVKindComponentEditor::addRange(const char* label)
{
    auto* editor = new SVRangeEditor(QString::fromLatin1(label), 6, 1);
    insertWidget(editor);
    return editor;
}

SVFlagEditor* SVKindComponentEditor::addFlag(const char* label, const QStringList& options, int style)
{
    auto* editor = new SVFlagEditor(QString::fromLatin1(label), options, style);
    insertWidget(editor);
    return editor;
}

SVPointsEditor* SVKindComponentEditor::addPoints(const char* label, bool preview)
{
    auto* editor = new SVPointsEditor(QString::fromLatin1(label), preview);
    insertWidget(editor);
    return editor;
}

SVStringEditor* SVKindComponentEditor::addString(const char* label)
{
    auto* editor = new SVStringEditor(QString::fromLatin1(label), 0);
    insertWidget(editor);
    return editor;
}

void SVKindComponentEditor::addTropisms(SVPointsEditor** phototropism, SVPointsEditor** gravitropism)
{
    insertLabel(QStringLiteral("Tropisms:"));
    *phototropism = addPoints("Phototropism", true);
    *gravitropism = addPoints("Gravitropism", true);
    insertSeparator();
}

// Any non-zero index counts as the second widget, so a flag value of 1, 2 or more all show second.
void SVKindComponentEditor::showOneOf(int index, QWidget* first, QWidget* second)
{
    if (index == 0) {
        showWidget(first);
        hideWidget(second);
    } else {
        hideWidget(first);
        showWidget(second);
    }
    // Re-lays out the list so that hidden widgets leave no gap.
    updateWidgets();
}

bool SVKindComponentEditor::beginEdit(SD_Struct* node)
{
    // A null node is refused before anything changes, so both the bound node and the widgets stay
    // as they were.
    if (!node) {
        Report_err("ERROR: %s::edit(), cannot edit a NULL pointer\n", class_name_);
        return false;
    }
    if (componentKindIndex(node) != required_kind_) {
        Report_err("ERROR: %s::edit(), SD_Struct_ptr must be of type %s\n", class_name_, kind_name_);
        // With no bound node, kindRecord returns null from now on, so slots that look up the
        // record do nothing.
        clearBoundNode();
        return false;
    }
    // Undone only by endEdit; returning true obliges the caller to reach it.
    lockUpdates();
    blockAllSignals(true);
    // Binds the shared tabs; each data editor loads with its own signals
    // blocked, so the bindings below feed nothing back either.
    SVComponentEditor::edit(node);
    // Only pages that built a kind tab and called createNameEditor have a name editor; the Simple
    // page skips this.
    if (kind_widgets_created_ && kind_name_editor_)
        kind_name_editor_->bind(node, node->name);
    return true;
}

void* SVKindComponentEditor::kindRecord(const char* typeName) const
{
    SD_Struct* node = boundNode();
    // A record of another type is rejected by comparing type_name, e.g. an FFD node asked for Horn
    // gives null.
    if (!node || !node->type_record || std::strcmp(node->type_name, typeName) != 0)
        return nullptr;
    return node->type_record;
}

void SVKindComponentEditor::linkCountAndPoints(SVNumberEditor* count, SVPointsEditor* points)
{
    // Removes every outgoing connection of count, including those from the previous edit, so
    // repeated edits do not stack duplicate links; any other listener is cut as well.
    QObject::disconnect(count, nullptr, nullptr, nullptr);
    // A new count resizes the point set, and a changed point set writes its size back into the
    // count.
    connect(count, qOverload<double>(&SVNumberEditor::valChanged), points, &SVPointsEditor::setPointNum);
    QObject::disconnect(points, nullptr, nullptr, nullptr);
    connect(points, &SVPointsEditor::pointsChanged, count, qOverload<double>(&SVNumberEditor::setVal));
}

void SVKindComponentEditor::linkPrimitivePoints()
{
    const PrimitiveTabWidgets* primitive = primitiveTabWidgets();
    // Skipped when the Primitive tab or either of its two widgets is missing.
    if (primitive && primitive->pointCount && primitive->profileCurve)
        linkCountAndPoints(primitive->pointCount, primitive->profileCurve);
}

void SVKindComponentEditor::endEdit()
{
    // The reverse order of beginEdit: signals come back on before updates are unlocked.
    blockAllSignals(false);
    unlockUpdates();
    // One layout after all show and hide calls, instead of one after each.
    updateWidgets();
}

// ------------------------------------------------------------ small kinds

SVSimpleComponentEditor::SVSimpleComponentEditor(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SVKindComponentEditor(parent, name, flags, "SVSimpleComponentEditor", COMP_SIMPLE, "COMP_SIMPLE")
{
    kind_index_ = COMP_SIMPLE;
    // An empty title means the page has only the shared tabs.
    buildTabs(QString());
}

void SVSimpleComponentEditor::edit(SD_Struct* node)
{
    if (!beginEdit(node))
        return;
    // The Simple page has no record of its own, so only the Primitive tab's link is set.
    linkPrimitivePoints();
    endEdit();
}

// The camera page leaves kindIndex at -1: the Primitive tab reads it, and
// a camera has no primitive to choose.
SVCameraComponentEditor::SVCameraComponentEditor(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SVKindComponentEditor(parent, name, flags, "SVCameraComponentEditor", COMP_CAMERA, "COMP_CAMERA")
{
    // Only the camera tab is built, with no Basic, Primitive or Material tabs.
    buildTabs(QStringLiteral("Came&ra"), false);
}

void SVCameraComponentEditor::createWidgets()
{
    createNameEditor();
    SVNumberEditor** fields[] = {&zoom, &shiftRight, &shiftUp, &ratio};
    const char* labels[] = {"Zoom", "Shift Horizontal", "Shift Vertical", "Ratio"};
    for (int i = 0; i < 4; ++i) {
        *fields[i] = addNumber(labels[i]);
        // Each value change asks the view to take over the stored camera; edit() binds with
        // signals blocked, so binding alone does not trigger it.
        connect(*fields[i], qOverload<double>(&SVNumberEditor::valChanged), this,
                &SVCameraComponentEditor::notifyCamera);
        insertSeparator();
    }
    kind_widgets_created_ = 1;
}

void SVCameraComponentEditor::edit(SD_Struct* node)
{
    if (!beginEdit(node))
        return;
    if (auto* camera = static_cast<SD_Camera*>(kindRecord("Camera"))) {
        zoom->bindFloat(node, &camera->zoom[0]);
        shiftRight->bindFloat(node, &camera->shift_right[0]);
        shiftUp->bindFloat(node, &camera->shift_up[0]);
        ratio->bindFloat(node, &camera->ratio[0]);
    }
    linkPrimitivePoints();
    endEdit();
}

void SVCameraComponentEditor::notifyCamera(double)
{
    // The new value is ignored; the view reads the camera from the model instead.
    svGlobal::cameraRecall();
}

SVFunctionalComponentEditor::SVFunctionalComponentEditor(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SVKindComponentEditor(parent, name, flags, "SVFunctionalComponentEditor", COMP_FUNCTIONAL, "COMP_FUNCTIONAL")
{
    kind_index_ = COMP_FUNCTIONAL;
    buildTabs(QStringLiteral("&Functional"));
}

void SVFunctionalComponentEditor::createWidgets()
{
    createNameEditor();
    kind_widgets_created_ = 1;
}

void SVFunctionalComponentEditor::edit(SD_Struct* node)
{
    if (!beginEdit(node))
        return;
    linkPrimitivePoints();
    endEdit();
}

namespace {

const QStringList& deformOptions()
{
    // Built on the first call and then shared by the Attractor and Patch pages.
    static const QStringList options{QStringLiteral("triangles=00000000"), QStringLiteral("skeleton=00000001")};
    return options;
}

const QStringList& onOffOptions()
{
    static const QStringList options{QStringLiteral("on=00000001"), QStringLiteral("off=00000000")};
    return options;
}

} // namespace

SVAttractorComponentEditor::SVAttractorComponentEditor(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SVKindComponentEditor(parent, name, flags, "SVAttractorComponentEditor", COMP_ATTRACTOR, "COMP_ATTRACTOR")
{
    kind_index_ = COMP_ATTRACTOR;
    buildTabs(QStringLiteral("Attracto&r"));
}

void SVAttractorComponentEditor::createWidgets()
{
    createNameEditor();
    deform = addFlag("Deform", deformOptions(), SVFlagEditor::COMBO_BOX);
    insertSeparator();
    separator = addFlag("Separator", onOffOptions(), SVFlagEditor::RADIO_BUTTONS);
    insertSeparator();
    kind_widgets_created_ = 1;
}

void SVAttractorComponentEditor::edit(SD_Struct* node)
{
    if (!beginEdit(node))
        return;
    // Attractor nodes carry an FFD record; its deform and separator shorts are bound to the two
    // flags.
    if (auto* ffd = static_cast<SD_FFD*>(kindRecord("FFD"))) {
        deform->bindShort(node, &ffd->deform_points, 0);
        separator->bindShort(node, &ffd->separator, 0);
    }
    linkPrimitivePoints();
    endEdit();
}

SVPatchComponentEditor::SVPatchComponentEditor(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SVKindComponentEditor(parent, name, flags, "SVPatchComponentEditor", COMP_PATCH, "COMP_PATCH")
{
    kind_index_ = COMP_PATCH;
    buildTabs(QStringLiteral("Pa&tch"));
}

void SVPatchComponentEditor::createWidgets()
{
    createNameEditor();
    patch = addPoints("Patch", false);
    insertSeparator();
    deform = addFlag("Deform", deformOptions(), SVFlagEditor::COMBO_BOX);
    insertSeparator();
    // Same options as the Attractor's separator, shown as a combo box here instead of radio
    // buttons.
    separator = addFlag("Separator", onOffOptions(), SVFlagEditor::COMBO_BOX);
    insertSeparator();
    kind_widgets_created_ = 1;
}

void SVPatchComponentEditor::edit(SD_Struct* node)
{
    if (!beginEdit(node))
        return;
    if (auto* hyper = static_cast<SD_HyperPatch*>(kindRecord("HyperPatch"))) {
        // The whole hyper-patch record goes to the points editor, not a single field.
        patch->bindHyperPatch(node, hyper);
        deform->bindShort(node, &hyper->deform_points, 0);
        separator->bindShort(node, &hyper->separator, 0);
    }
    linkPrimitivePoints();
    endEdit();
}

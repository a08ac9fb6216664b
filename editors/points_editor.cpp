/*
 * Implements the points editor row of a component page and the pop-up windows it opens to edit a
 * point list in full. SV3DEditorDelux is the common frame of the two 3D pop-ups, spline knots and
 * hyper patch: a qtEditor3D above a row of view buttons, Cancel and OK. It folds the edits of one
 * opening into one undo step. SVPointsEditor records which kind of record it is bound to, creates
 * the matching pop-up once, and on Edit builds the point set the 3D pop-ups work on. It then locks
 * the component while the pop-up is shown. The spline and patch point sets belong to
 * SVPointsEditor and are freed whenever their pop-up hides or the model is released.
 */
#include "editors/points_editor.h"

#include "editors/control_point_editors.h"
#include "editors/editor_hooks.h"
#include "editors/editor_popups.h"
#include "editors/flat_curve_editor.h"
#include "facade/point_sets.h"
#include "facade/sv_global.h"
#include "model/compound_param.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/primitive.h"
#include "model/revo_record.h"
#include "model/tree_record.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

// ---------------------------------------------------------------- 3D pop-ups

SV3DEditorDelux::SV3DEditorDelux(QWidget* parent, const char* name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    setFont(QFont(QStringLiteral("helvetica"), 7, QFont::Normal));
    // makeTopLevel later fixes each pop-up it makes at 500 by 500.
    setFixedSize(500, 300);
}

SV3DEditorDelux::~SV3DEditorDelux()
{
    // A pop-up that is destroyed while shown is also reported as hidden.
    editorPopupHidden(this);
}

// Each subclass constructor calls this once, with its own 3D editor and an optional extra control
// for column 3 of the button row. The editor's aboutToChange starts an edit here.
void SV3DEditorDelux::build(qtEditor3D* editor, QWidget* extra)
{
    editor_ = editor;
    editor_->setNotifyMask(5);
    editor_->setMinimumSize(450, 300);
    connect(editor_, &qtEditor3D::aboutToChange, this, &SV3DEditorDelux::beginEdit);
    box_ = new QWidget(this);
    auto* grid = new QGridLayout(box_);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(10);
    // Ten equally stretched columns: the view buttons take 0 to 2, the extra control 3, and Cancel
    // and OK take 8 and 9.
    for (int c = 0; c < 10; ++c)
        grid->setColumnStretch(c, 1);
    struct Button {
        const char* text;
        const char* name;
        int column;
        void (qtEditor3D::*slot)();
    };
    const Button views[] = {{"View &X", "qPBViewX", 0, &qtEditor3D::viewX},
                            {"View &Y", "qPBViewY", 1, &qtEditor3D::viewY},
                            {"View &Z", "qPBViewZ", 2, &qtEditor3D::viewZ}};
    for (const Button& b : views) {
        auto* button = new QPushButton(QString::fromUtf8(b.text), box_);
        button->setObjectName(QString::fromUtf8(b.name));
        button->setFixedSize(50, 20);
        grid->addWidget(button, 0, b.column, Qt::AlignCenter);
        // Each view button calls the editor's view slot through the member pointer in the table.
        connect(button, &QPushButton::clicked, editor_, b.slot);
    }
    if (extra) {
        extra->setParent(box_);
        extra->setFixedSize(50, 20);
        grid->addWidget(extra, 0, 3, Qt::AlignCenter);
    }
    cancel_ = new QPushButton(QStringLiteral("Cancel"), box_);
    cancel_->setObjectName(QStringLiteral("qPBCancel"));
    ok_ = new QPushButton(QStringLiteral("OK"), box_);
    ok_->setObjectName(QStringLiteral("qPBOK"));
    for (QPushButton* b : {cancel_, ok_})
        b->setFixedSize(50, 20);
    grid->addWidget(cancel_, 0, 8, Qt::AlignCenter);
    grid->addWidget(ok_, 0, 9, Qt::AlignCenter);
    connect(cancel_, &QPushButton::clicked, this, &SV3DEditorDelux::cancel);
    connect(ok_, &QPushButton::clicked, this, &SV3DEditorDelux::ok);

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("qLO"));
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    // Stretch factors 36 and 2 leave most of the height to the editor.
    layout->addWidget(editor_, 36);
    layout->addWidget(box_, 2);
}

// Every opening starts a new session, with nothing edited and nothing left to report.
void SV3DEditorDelux::startSession(SD_Struct* component, svPointStruct* points)
{
    component_ = component;
    points_ = points;
    edited_ = false;
    unreported_ = false;
}

void SV3DEditorDelux::beginEdit()
{
    // The model's snapshot of the state at opening, once per opening: all
    // edits of the pop-up become one undo step of the main window.
    if (!edited_)
        editorRemember();
    // unreported_ marks an edit made since the last editorNotify; reportEdit clears it.
    edited_ = true;
    unreported_ = true;
}

// Calls editorNotify at most once per batch of edits. Mouse releases in the subclasses, OK and
// Cancel all come here.
void SV3DEditorDelux::reportEdit()
{
    if (!unreported_)
        return;
    unreported_ = false;
    editorNotify();
}

void SV3DEditorDelux::show()
{
    editorPopupShown(this);
    QWidget::show();
}

void SV3DEditorDelux::hide()
{
    editorPopupHidden(this);
    QWidget::hide();
    Q_EMIT hidden();
}

void SV3DEditorDelux::update()
{
    // editor_ is null until build runs.
    if (editor_)
        editor_->update();
    QWidget::update();
}

void SV3DEditorDelux::ok()
{
    editorUnlock(component_);
    // Edits by key (Delete, Ctrl+Z) have no release that reported them.
    reportEdit();
    hide();
}

void SV3DEditorDelux::cancel()
{
    editorUnlock(component_);
    // The revert goes through its own editorRemember and editorNotify, like any edit. It tells the
    // program that the model changed before the revert is reported. A session without edits closes
    // without touching the model.
    if (edited_ && points_) {
        editorRemember();
        points_->revert();
        svGlobal::modelChanged();
        unreported_ = true;
        reportEdit();
    }
    hide();
}

void SV3DEditorDelux::closeEvent(QCloseEvent* e)
{
    // Closed by the window manager: the edits stay, as with OK.
    if (isVisible())
        ok();
    e->accept();
}

SVSpline3DEditorDelux::SVSpline3DEditorDelux(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SV3DEditorDelux(parent, name, flags)
{
    build(new svSpline3DEditor(this, "qSVFCE"), nullptr);
    // Each mouse release reports the edits made since the last report.
    connect(editor_, &qtEditor3D::mouseReleased, this, &SVSpline3DEditorDelux::reportEdit);
}

svSpline3DEditor* SVSpline3DEditorDelux::splineEditor() const
{
    return static_cast<svSpline3DEditor*>(editor_);
}

void SVSpline3DEditorDelux::bindPoints(SD_Struct* component, svPointStruct* points)
{
    // The session starts first, so the first edit of the new set takes a fresh snapshot.
    startSession(component, points);
    splineEditor()->setPoints(points);
}

SVHyperPatchEditorDelux::SVHyperPatchEditorDelux(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SV3DEditorDelux(parent, name, flags)
{
    chooser_ = new QComboBox(this);
    chooser_->setObjectName(QStringLiteral("qCBDimension"));
    // "cubic" names degree 2 and "quadradic" degree 4, as the files know them.
    chooser_->addItems({QStringLiteral("linear"), QStringLiteral("cubic"), QStringLiteral("quartic"),
                        QStringLiteral("quadradic")});
    // activated fires on the user's choice; setDimension turns item i into grid size i + 1.
    connect(chooser_, &QComboBox::activated, this, &SVHyperPatchEditorDelux::setDimension);
    build(new svHPatchEditor(this, "qSVHPE"), chooser_);
    connect(editor_, &qtEditor3D::mouseReleased, this, &SVHyperPatchEditorDelux::reportEdit);
}

svHPatchEditor* SVHyperPatchEditorDelux::patchEditor() const
{
    return static_cast<svHPatchEditor*>(editor_);
}

void SVHyperPatchEditorDelux::bindPoints(SD_Struct* component, svHPatchPointStruct* points)
{
    startSession(component, points);
    patch_ = points;
    patchEditor()->setPoints(points);
    if (points) {
        const QSignalBlocker quiet(chooser_);
        // Grid size n shows as item n - 1. The blocker keeps the combo box quiet while it follows
        // the bound set.
        chooser_->setCurrentIndex(points->gridSize() - 1);
    }
}

// Example: item 2 asks for grid size 3; a set that already has that size is not edited. The change
// is bracketed by beginEdit and reportEdit, so it joins the session's undo step. dimensionChanged
// goes out only when the combo box had to be moved, which happens when the call comes from code
// rather than from the combo box.
void SVHyperPatchEditorDelux::setDimension(int i)
{
    const int n = i + 1;
    if (patch_ && patch_->gridSize() != n) {
        beginEdit();
        patch_->setDimension(n);
        editor_->update();
        reportEdit();
    }
    if (chooser_->currentIndex() != i) {
        chooser_->setCurrentIndex(i);
        Q_EMIT dimensionChanged(i);
    }
}

// ---------------------------------------------------------------- points editor

SVPointsEditor::SVPointsEditor(const QString& label, bool withPreview, QWidget* parent, const char* name,
                               Qt::WindowFlags flags)
    : SVDataEditor(parent, name, flags), label_text_(label)
{
    label_ = new SVDataEditorLabel(label + QStringLiteral("*"), this, "qL");
    label_->setFixedSize(70, 39);
    connect(label_, &SVDataEditorLabel::copyToAllKeyFramesRequested, this, &SVPointsEditor::copyToAllKeyFrames);
    if (withPreview) {
        preview_ = new SVFlatCurveEditor(this, "qSVFCE");
        preview_->setFixedSize(110, 25);
        preview_->setBarStyle(true);
        preview_->setInsertEnabled(false);
        preview_->setDeleteEnabled(false);
        preview_->setPickDistance(0.2f);
    }
    edit_ = new QPushButton(QStringLiteral("Edit"), this);
    edit_->setObjectName(QStringLiteral("qPB"));
    edit_->setFixedSize(50, 20);
    connect(edit_, &QPushButton::clicked, this, &SVPointsEditor::openDeluxWidget);

    QGridLayout* grid = makeGrid();
    grid->addWidget(label_, 0, 0, Qt::AlignLeft);
    grid->addWidget(edit_, 0, 1, Qt::AlignRight);
    if (preview_) {
        grid->addWidget(preview_, 0, 2, 1, 2, Qt::AlignCenter);
        // Widths add up: 110 + 50 + 70 = 230 with the preview, or 120 without. The height is the
        // preview's 25 or the button's 20.
        setFixedWidth(preview_->minimumWidth() + edit_->minimumWidth() + label_->minimumWidth());
        setFixedHeight(preview_->minimumHeight());
    } else {
        setFixedWidth(edit_->minimumWidth() + label_->minimumWidth());
        setFixedHeight(edit_->minimumHeight());
    }
    // Registers releaseModel with the model-holder hooks; the destructor removes it again first
    // thing.
    editorModelHolderAdd(this, [this] { releaseModel(); });
}

SVPointsEditor::~SVPointsEditor()
{
    editorModelHolderRemove(this);
    // Visible pop-ups are closed before deletion. For the 3D ones, closing runs OK through
    // closeEvent, which unlocks the component and frees the point set on hide.
    for (QWidget* popup : {static_cast<QWidget*>(flat_), static_cast<QWidget*>(spline_),
                           static_cast<QWidget*>(patch_popup_)})
        if (popup && popup->isVisible())
            popup->close();
    delete flat_;
    delete spline_;
    delete patch_popup_;
    delete spline_set_;
    delete patch_set_;
}

void SVPointsEditor::makeTopLevel(QWidget* popup)
{
    // With a null parent and Qt::Window, the pop-up becomes a top-level window that stays on top.
    // It stays hidden until Edit shows it.
    popup->setParent(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    popup->move(200, 200);
    popup->setVisible(false);
    popup->setFixedSize(500, 500);
}

void SVPointsEditor::createDeluxWidget()
{
    // Each pop-up is made on the first bind of a kind that needs it and is reused by later binds.
    // The five flat kinds share one flat-curve pop-up.
    switch (kind_) {
    case CURVE:
    case HORN_SHAPE:
    case LEAF_SHAPE:
    case REVO_SHAPE:
    case PROFILE:
        if (!flat_) {
            flat_ = new SVFlatCurveEditorDelux(nullptr, "qSVFCED");
            makeTopLevel(flat_);
        }
        break;
    case HORN_KNOTS:
    case TREE_KNOTS:
        if (!spline_) {
            spline_ = new SVSpline3DEditorDelux(nullptr, "qSVS3DED");
            makeTopLevel(spline_);
            // Hiding the spline pop-up, through OK, Cancel or close, frees the point set built for
            // it.
            connect(spline_, &SV3DEditorDelux::hidden, this, &SVPointsEditor::freeSplineSet);
        }
        break;
    case HYPER_PATCH:
        if (!patch_popup_) {
            patch_popup_ = new SVHyperPatchEditorDelux(nullptr, "qSVHPED");
            makeTopLevel(patch_popup_);
            connect(patch_popup_, &SV3DEditorDelux::hidden, this, &SVPointsEditor::freePatchSet);
        }
        break;
    default:
        break;
    }
}

// closed matters only for profiles: bindData passes the bound flag, and Edit passes true.
void SVPointsEditor::bindFlat(SVFlatCurveEditorDelux* popup, bool closed)
{
    SD_Struct* c = component();
    switch (kind_) {
    case CURVE:
        popup->bindCurve(c, static_cast<SD_FlatCurve*>(data_));
        break;
    case HORN_SHAPE:
        popup->bindHornShape(c, static_cast<SD_Horn*>(data_));
        break;
    case LEAF_SHAPE:
        popup->bindLeafShape(c, static_cast<SD_Leaf*>(data_));
        break;
    case REVO_SHAPE:
        popup->bindRevoShape(c, static_cast<SD_Revo*>(data_));
        break;
    case PROFILE:
        popup->bindProfile(c, static_cast<SD_Primitive*>(data_), closed);
        break;
    default:
        break;
    }
}

void SVPointsEditor::bindPreview()
{
    if (!preview_)
        return;
    // Only a flat curve may be edited in the preview itself; shapes and profiles are view-only
    // there.
    switch (kind_) {
    case CURVE:
        preview_->bindCurve(static_cast<SD_FlatCurve*>(data_));
        preview_->setPointsEditable(true);
        break;
    case HORN_SHAPE:
        preview_->bindHornShape(static_cast<SD_Horn*>(data_));
        preview_->setPointsEditable(false);
        break;
    case LEAF_SHAPE:
        preview_->bindLeafShape(static_cast<SD_Leaf*>(data_));
        preview_->setPointsEditable(false);
        break;
    case REVO_SHAPE:
        preview_->bindRevoShape(static_cast<SD_Revo*>(data_));
        preview_->setPointsEditable(false);
        break;
    case PROFILE:
        preview_->bindProfile(static_cast<SD_Primitive*>(data_), closed_);
        preview_->setPointsEditable(false);
        break;
    default:
        break;
    }
}

void SVPointsEditor::bindData(int kind, SD_Struct* component, void* data, bool closed)
{
    setComponent(component);
    kind_ = kind;
    data_ = data;
    closed_ = closed;
    createDeluxWidget();
    // Only flat kinds go on. The 3D kinds bind their pop-up on Edit, when their point sets are
    // built, and without a flat pop-up there is nothing to bind.
    if (!flat_ || kind == HORN_KNOTS || kind == TREE_KNOTS || kind == HYPER_PATCH)
        return;
    bindPreview();
    bindFlat(flat_, closed);
    switch (kind) {
    case CURVE:
        // Sizes per kind: a curve may shrink to 400 by 300, a horn shape is fixed at 500 by 500, a
        // revo shape needs a width of 500, and the other kinds need at least 500 by 500.
        flat_->setMinimumSize(400, 300);
        break;
    case HORN_SHAPE:
        flat_->setFixedSize(500, 500);
        break;
    case REVO_SHAPE:
        flat_->setMinimumSize(500, 0);
        break;
    default:
        flat_->setMinimumSize(500, 500);
        break;
    }
}

void SVPointsEditor::bindCurve(SD_Struct* component, SD_FlatCurve* curve)
{
    bindData(CURVE, component, curve);
}

void SVPointsEditor::bindHornKnots(SD_Struct* component, SD_Horn* horn)
{
    bindData(HORN_KNOTS, component, horn);
}

void SVPointsEditor::bindHornShape(SD_Struct* component, SD_Horn* horn)
{
    bindData(HORN_SHAPE, component, horn);
}

void SVPointsEditor::bindTreeKnots(SD_Struct* component, SD_Tree* tree)
{
    bindData(TREE_KNOTS, component, tree);
}

void SVPointsEditor::bindLeafShape(SD_Struct* component, SD_Leaf* leaf)
{
    bindData(LEAF_SHAPE, component, leaf);
}

void SVPointsEditor::bindRevoShape(SD_Struct* component, SD_Revo* revo)
{
    bindData(REVO_SHAPE, component, revo);
}

void SVPointsEditor::bindProfile(SD_Struct* component, SD_Primitive* primitive, bool closed)
{
    bindData(PROFILE, component, primitive, closed);
}

void SVPointsEditor::bindHyperPatch(SD_Struct* component, SD_HyperPatch* patch)
{
    bindData(HYPER_PATCH, component, patch);
}

// The pop-up is unbound before the set is deleted, so it keeps no pointer to freed points. This
// runs on every hide of the pop-up and before each new set is built.
void SVPointsEditor::freeSplineSet()
{
    if (spline_)
        spline_->bindPoints(nullptr, nullptr);
    delete spline_set_;
    spline_set_ = nullptr;
}

void SVPointsEditor::freePatchSet()
{
    if (patch_popup_)
        patch_popup_->bindPoints(nullptr, nullptr);
    delete patch_set_;
    patch_set_ = nullptr;
}

void SVPointsEditor::previewFollows()
{
    // A resampled or restored profile may live in a new list, which the
    // preview's set would not see.
    if (kind_ == PROFILE)
        bindPreview();
}

void SVPointsEditor::openDeluxWidget()
{
    // Does nothing before a bind or after releaseModel.
    if (!data_)
        return;
    editorPrepareChange();
    QWidget* shown = nullptr;
    // A fresh point set is built from the record on every opening, replacing the one from the
    // previous opening. spline_ or patch_popup_ exists because the bind of this kind made it.
    if (kind_ == HORN_KNOTS || kind_ == TREE_KNOTS) {
        freeSplineSet();
        if (kind_ == HORN_KNOTS)
            spline_set_ = new svHornKnotPointStruct(static_cast<SD_Horn*>(data_));
        else
            spline_set_ = new svTreeKnotPointStruct(static_cast<SD_Tree*>(data_));
        spline_->bindPoints(component(), spline_set_);
        spline_->update();
        shown = spline_;
    } else if (kind_ == HYPER_PATCH) {
        freePatchSet();
        patch_set_ = new svHPatchPointStruct(static_cast<SD_HyperPatch*>(data_));
        patch_popup_->bindPoints(component(), patch_set_);
        patch_popup_->update();
        shown = patch_popup_;
    } else if (flat_) {
        // The pop-up always draws a profile closed.
        bindFlat(flat_, true);
        SVFlatCurveEditor* c = flat_->curveEditor();
        // All outgoing connections of the curve editor and the preview are dropped before they are
        // linked again, so repeated Edit clicks leave one connection each. The two views then
        // redraw each other and share the point count.
        c->disconnect();
        connect(c, &SVFlatCurveEditor::pointsChanged, this, &SVPointsEditor::pointsChanged);
        connect(c, &SVFlatCurveEditor::pointsChanged, this, &SVPointsEditor::setPointNum);
        connect(c, &SVFlatCurveEditor::curveChanged, this, &SVPointsEditor::previewFollows);
        if (SVFlatCurveEditor* p = preview_) {
            p->disconnect();
            connect(p, &SVFlatCurveEditor::curveChanged, c, qOverload<>(&QWidget::update));
            connect(p, &SVFlatCurveEditor::selectionsChanged, c, qOverload<>(&QWidget::update));
            connect(c, &SVFlatCurveEditor::curveChanged, p, qOverload<>(&QWidget::update));
            connect(c, &SVFlatCurveEditor::selectionsChanged, p, qOverload<>(&QWidget::update));
            connect(p, &SVFlatCurveEditor::pointsChanged, c, &SVFlatCurveEditor::setPointNum);
            connect(c, &SVFlatCurveEditor::pointsChanged, p, &SVFlatCurveEditor::setPointNum);
        }
        shown = flat_;
    }
    if (!shown)
        return;
    // For the 3D pop-ups, OK, Cancel and closing unlock the component again.
    editorLock(component());
    shown->setWindowTitle(label_text_);
    // shown is a plain QWidget*, so show is called through the pop-up's own type. That way
    // SV3DEditorDelux::show, which reports the pop-up as shown, runs.
    if (shown == flat_)
        flat_->show();
    else
        static_cast<SV3DEditorDelux*>(shown)->show();
}

void SVPointsEditor::setPointNum(double v)
{
    // busy is static, so one flag is shared by every SVPointsEditor. It stops re-entry while flat_
    // and the preview are updated, whose point-count signals can lead back here.
    static bool busy = false;
    if (busy)
        return;
    busy = true;
    if (flat_) {
        const QSignalBlocker quiet(flat_);
        flat_->setPointNum(v);
    }
    if (preview_) {
        const QSignalBlocker quiet(preview_);
        preview_->setPointNum(v);
    }
    previewFollows();
    busy = false;
}

namespace {

// What the key sequence copies for each kind: the core finds the parameter
// in the other keys by the count value's place in its record and then takes
// the points over from the edited record (kinds of the key sequence's
// parameter copy: 10 profile, 12 Horn knots, 14 Tree knots, 17 a shape).
struct KeyCopy {
    IValue* count;
    int kind;
};

// Gives, for each kind, the first count value and the copy kind. CURVE, HYPER_PATCH and unknown
// kinds give a null count.
KeyCopy key_copy_of(int kind, void* data)
{
    switch (kind) {
    case SVPointsEditor::HORN_KNOTS:
        return {&static_cast<SD_Horn*>(data)->knot_count[0], 12};
    case SVPointsEditor::HORN_SHAPE:
        return {&static_cast<SD_Horn*>(data)->shape_knot_count[0], 17};
    case SVPointsEditor::TREE_KNOTS:
        return {&static_cast<SD_Tree*>(data)->knot_count[0], 14};
    case SVPointsEditor::LEAF_SHAPE:
        return {&static_cast<SD_Leaf*>(data)->shape_knot_count[0], 17};
    case SVPointsEditor::REVO_SHAPE:
        return {&static_cast<SD_Revo*>(data)->points[0], 17};
    case SVPointsEditor::PROFILE:
        return {&static_cast<SD_Primitive*>(data)->points[0], 10};
    default:
        return {nullptr, 0};
    }
}

} // namespace

void SVPointsEditor::copyToAllKeyFrames()
{
    if (!data_)
        return;
    // The snapshot and the notification happen even when the kind has nothing to copy.
    editorRemember();
    SD_Struct* c = component();
    const svKeySequence keys = svGlobal::keySequence();
    // A flat curve's own point list is copied directly; the other kinds go through their count
    // value.
    if (kind_ == CURVE) {
        keys.copyPointsToKeys(c, &static_cast<SD_FlatCurve*>(data_)->points, svKey(), 2);
    } else if (const KeyCopy copy = key_copy_of(kind_, data_); copy.count) {
        // The typed copies take a control-point set where the core reads
        // the count value: it would write through that set's bytes into
        // the other keys' records. The count value is what it needs.
        keys.copyParameterToKeys(c, copy.count, copy.kind, svKey(), 2);
    }
    editorNotify();
}

// Drops every pointer into the model. Visible pop-ups are closed, both point sets freed, and the
// flat pop-up's curve editor and the preview unbound. data_ and the component are cleared, so Edit
// does nothing until the next bind.
void SVPointsEditor::releaseModel()
{
    for (QWidget* popup : {static_cast<QWidget*>(flat_), static_cast<QWidget*>(spline_),
                           static_cast<QWidget*>(patch_popup_)})
        if (popup && popup->isVisible())
            popup->close();
    freeSplineSet();
    freePatchSet();
    if (flat_)
        flat_->curveEditor()->bindCurve(nullptr);
    if (preview_)
        preview_->bindCurve(nullptr);
    data_ = nullptr;
    setComponent(nullptr);
}

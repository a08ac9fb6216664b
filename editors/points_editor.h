#pragma once
// SVPointsEditor: the row of a component page that edits a point set: a
// label with the "Copy to all key frames" menu, an "Edit" button and,
// optionally, a small preview of a flat kind. The editing happens in a
// pop-up made on first use and kept: SVFlatCurveEditorDelux for the flat
// kinds, SVSpline3DEditorDelux for Horn and Tree knots,
// SVHyperPatchEditorDelux for a hyper-patch lattice.
//
// Kinds (bind operation: data, pop-up):
//   1 bindCurve      flat curve parameter   flat
//   2 bindHornKnots  Horn record "Knots"     spline
//   3 bindHornShape  Horn record shape       flat (preview not editable)
//   4 bindTreeKnots  Tree record "Knots"     spline
//   5 bindLeafShape  Leaf record shape       flat
//   6 bindRevoShape  Revo record shape       flat
//   7 bindProfile    primitive profile       flat (the pop-up draws it closed)
//   8 bindHyperPatch hyper-patch lattice     hyper-patch
//
// While a pop-up is shown the main window's Undo is off and the component
// is locked in the hierarchy. OK and closing the window keep the edits;
// Cancel restores the state at opening. The edits of a 3D pop-up become one
// undo step of the model: the snapshot is taken before its first change,
// and an unedited pop-up adds none. Before the program frees the model
// (closeEditorPopups, editors/editor_popups.h) every pop-up closes as with
// OK and every points editor lets go of the data it was bound to.
#include "editors/data_editor.h"

class QComboBox;
class QPushButton;
class SVFlatCurveEditor;
class SVFlatCurveEditorDelux;
class qtEditor3D;
class svHPatchEditor;
class svHPatchPointStruct;
class svPointStruct;
class svSpline3DEditor;
struct SD_FlatCurve;
struct SD_Horn;
struct SD_HyperPatch;
struct SD_Leaf;
struct SD_Primitive;
struct SD_Revo;
struct SD_Tree;

// What the two 3D pop-ups share: the 3D editor above a row of buttons
// ("View X/Y/Z", Cancel, OK) and the undo session of one opening.
class SV3DEditorDelux : public QWidget {
    Q_OBJECT
public:
    qtEditor3D* editor3D() const { return editor_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    SD_Struct* boundComponent() const { return component_; }
    // The point set bound, null when none.
    svPointStruct* points() const { return points_; }

public Q_SLOTS:
    void show();
    void hide();
    void update();
    void ok();
    void cancel();
    void reset() {}

Q_SIGNALS:
    // After every hide: the owner may free the point set now.
    void hidden();

protected:
    SV3DEditorDelux(QWidget* parent, const char* name, Qt::WindowFlags flags);
    ~SV3DEditorDelux() override;
    // Builds the layout around the editor; `extra` goes into column 3.
    void build(qtEditor3D* editor, QWidget* extra);
    // A new opening: the session starts unedited.
    void startSession(SD_Struct* component, svPointStruct* points);
    // Before a change: the one undo snapshot of this opening.
    void beginEdit();
    // After a finished gesture: tell the model when something changed.
    void reportEdit();
    void closeEvent(QCloseEvent* e) override;
    QWidget* buttonBox() const { return box_; }

    qtEditor3D* editor_ = nullptr;
    svPointStruct* points_ = nullptr;
    SD_Struct* component_ = nullptr;

private:
    QWidget* box_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* ok_ = nullptr;
    bool edited_ = false;   // a snapshot was taken in this opening
    bool unreported_ = false; // changed since the last report
};

class SVSpline3DEditorDelux : public SV3DEditorDelux {
    Q_OBJECT
public:
    explicit SVSpline3DEditorDelux(QWidget* parent = nullptr, const char* name = nullptr,
                                   Qt::WindowFlags flags = {});
    void bindPoints(SD_Struct* component, svPointStruct* points);
    svSpline3DEditor* splineEditor() const;
};

class SVHyperPatchEditorDelux : public SV3DEditorDelux {
    Q_OBJECT
public:
    explicit SVHyperPatchEditorDelux(QWidget* parent = nullptr, const char* name = nullptr,
                                     Qt::WindowFlags flags = {});
    void bindPoints(SD_Struct* component, svHPatchPointStruct* points);
    svHPatchEditor* patchEditor() const;
    QComboBox* dimensionChooser() const { return chooser_; }

public Q_SLOTS:
    // Degree i + 1: the lattice is rebuilt when its degree differs.
    void setDimension(int i);
    void copyToAllKeyFrames() {}

Q_SIGNALS:
    void dimensionChanged(int i);

private:
    svHPatchPointStruct* patch_ = nullptr;
    QComboBox* chooser_;
};

class SVPointsEditor : public SVDataEditor {
    Q_OBJECT
public:
    enum Kind {
        NONE = 0,
        CURVE = 1,
        HORN_KNOTS = 2,
        HORN_SHAPE = 3,
        TREE_KNOTS = 4,
        LEAF_SHAPE = 5,
        REVO_SHAPE = 6,
        PROFILE = 7,
        HYPER_PATCH = 8,
    };

    SVPointsEditor(const QString& label, bool withPreview, QWidget* parent = nullptr, const char* name = nullptr,
                   Qt::WindowFlags flags = {});
    ~SVPointsEditor() override;

    void bindCurve(SD_Struct* component, SD_FlatCurve* curve);
    void bindHornKnots(SD_Struct* component, SD_Horn* horn);
    void bindHornShape(SD_Struct* component, SD_Horn* horn);
    void bindTreeKnots(SD_Struct* component, SD_Tree* tree);
    void bindLeafShape(SD_Struct* component, SD_Leaf* leaf);
    void bindRevoShape(SD_Struct* component, SD_Revo* revo);
    void bindProfile(SD_Struct* component, SD_Primitive* primitive, bool closed);
    void bindHyperPatch(SD_Struct* component, SD_HyperPatch* patch);

    int kind() const { return kind_; }
    void* data() const { return data_; }
    SVFlatCurveEditor* preview() const { return preview_; }
    SVDataEditorLabel* label() const { return label_; }
    QPushButton* editButton() const { return edit_; }
    SVFlatCurveEditorDelux* flatPopup() const { return flat_; }
    SVSpline3DEditorDelux* splinePopup() const { return spline_; }
    SVHyperPatchEditorDelux* patchPopup() const { return patch_popup_; }

    // Closes the pop-ups as OK and drops every point set over the data;
    // the editor is unbound afterwards.
    void releaseModel();

public Q_SLOTS:
    void openDeluxWidget();
    void setPointNum(double v);
    void copyToAllKeyFrames();

Q_SIGNALS:
    void pointsChanged(double v);

private:
    void bindData(int kind, SD_Struct* component, void* data, bool closed = true);
    void createDeluxWidget();
    void bindFlat(SVFlatCurveEditorDelux* popup, bool closed);
    void bindPreview();
    void makeTopLevel(QWidget* popup);
    void freeSplineSet();
    void freePatchSet();
    void previewFollows();

    void* data_ = nullptr;
    int kind_ = NONE;
    bool closed_ = true;
    SVFlatCurveEditor* preview_ = nullptr;
    SVDataEditorLabel* label_ = nullptr;
    QPushButton* edit_ = nullptr;
    QString label_text_;
    SVFlatCurveEditorDelux* flat_ = nullptr;
    SVSpline3DEditorDelux* spline_ = nullptr;
    svPointStruct* spline_set_ = nullptr;
    SVHyperPatchEditorDelux* patch_popup_ = nullptr;
    svHPatchPointStruct* patch_set_ = nullptr;
};

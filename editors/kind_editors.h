#pragma once
// The component editor pages of each component kind
// (editors/component_editor.h): a tab of the kind's own parameters first,
// then the shared Basic, Primitive and Material tabs. Simple has only the
// shared tabs, Camera only its own.
//
// Every page follows one pattern (SVKindComponentEditor): the constructor
// builds the tabs and their lists; edit(node) refuses a null node or a
// node of another kind with one line on the error stream (a refused kind
// leaves no bound node, while the widgets keep their last binding), binds
// the shared tabs and then each widget of the kind's tab to one parameter
// of the node's kind record, and lays the page out once. A node whose kind
// record is missing or of another type leaves the kind's widgets unbound.
//
// Pages live as long as the parameter editor window; between two edits
// their data editors stay bound to the last node and write the user's
// changes straight into it.
//
// The World, Functional and Instance pages are never shown by the window
// (those kinds get the empty page) but are complete pages all the same.
#include "editors/component_editor.h"

class SVFlagEditor;
class SVNumberEditor;
class SVPointsEditor;
class SVRangeEditor;
class SVStringEditor;

class SVKindComponentEditor : public SVComponentEditor {
    Q_OBJECT
protected:
    // className and kindName spell the refusal lines; kind is the index
    // edit() requires.
    SVKindComponentEditor(QWidget* parent, const char* name, Qt::WindowFlags flags, const char* className, int kind,
                          const char* kindName);

    // The kind tab (when kindTitle is not empty) and the shared ones, each
    // list built by its builder.
    void buildTabs(const QString& kindTitle, bool sharedTabs = true);

    // Builders of the kind tab: each inserts its widget into the current
    // list.
    void createNameEditor();
    SVNumberEditor* addNumber(const char* label);
    SVRangeEditor* addRange(const char* label);
    SVFlagEditor* addFlag(const char* label, const QStringList& options, int style);
    SVPointsEditor* addPoints(const char* label, bool preview);
    SVStringEditor* addString(const char* label);
    // The "Tropisms:" group of the plant kinds: two curves with previews.
    void addTropisms(SVPointsEditor** phototropism, SVPointsEditor** gravitropism);
    // Exactly one of two widgets shown (the first for index 0), laid out.
    void showOneOf(int index, QWidget* first, QWidget* second);

    // edit(), before the kind's own bindings: the checks, the shared tabs
    // and the name. False when the node was refused.
    bool beginEdit(SD_Struct* node);
    // The node's kind record when its type name is typeName, else null.
    void* kindRecord(const char* typeName) const;
    // The Primitive tab's point count and its profile editor follow each
    // other, and nothing else listens to them.
    void linkPrimitivePoints();
    // edit(), after the kind's own bindings: signals on, one layout.
    void endEdit();

    // Two signals of a pair of editors tie a count to a point set: every
    // other connection from either editor goes.
    static void linkCountAndPoints(SVNumberEditor* count, SVPointsEditor* points);

private:
    const char* class_name_;
    int required_kind_;
    const char* kind_name_;
};

class SVSimpleComponentEditor : public SVKindComponentEditor {
    Q_OBJECT
public:
    explicit SVSimpleComponentEditor(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    void edit(SD_Struct* node) override;
    void createWidgets() override {}
};

class SVCameraComponentEditor : public SVKindComponentEditor {
    Q_OBJECT
public:
    explicit SVCameraComponentEditor(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    void edit(SD_Struct* node) override;
    void createWidgets() override;

    SVNumberEditor* zoom = nullptr;
    SVNumberEditor* shiftRight = nullptr;
    SVNumberEditor* shiftUp = nullptr;
    SVNumberEditor* ratio = nullptr;

public Q_SLOTS:
    // The view takes over the camera stored in the model.
    void notifyCamera(double);
};

class SVFunctionalComponentEditor : public SVKindComponentEditor {
    Q_OBJECT
public:
    explicit SVFunctionalComponentEditor(QWidget* parent = nullptr, const char* name = nullptr,
                                         Qt::WindowFlags flags = {});
    void edit(SD_Struct* node) override;
    void createWidgets() override;
};

class SVAttractorComponentEditor : public SVKindComponentEditor {
    Q_OBJECT
public:
    explicit SVAttractorComponentEditor(QWidget* parent = nullptr, const char* name = nullptr,
                                        Qt::WindowFlags flags = {});
    void edit(SD_Struct* node) override;
    void createWidgets() override;

    SVFlagEditor* deform = nullptr;
    SVFlagEditor* separator = nullptr;
};

class SVPatchComponentEditor : public SVKindComponentEditor {
    Q_OBJECT
public:
    explicit SVPatchComponentEditor(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    void edit(SD_Struct* node) override;
    void createWidgets() override;

    SVPointsEditor* patch = nullptr;
    SVFlagEditor* deform = nullptr;
    SVFlagEditor* separator = nullptr;
};

class SVHornComponentEditor : public SVKindComponentEditor {
    Q_OBJECT
public:
    explicit SVHornComponentEditor(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    void edit(SD_Struct* node) override;
    void createWidgets() override;

    SVNumberEditor* segments = nullptr;
    SVNumberEditor* length = nullptr;
    SVFlagEditor* curvature = nullptr;
    // Rotation X, Y, Z, Translation X, Y, Z (Dense).
    SVRangeEditor* curvatureRanges[6] = {};
    SVPointsEditor* spline = nullptr;
    SVFlagEditor* shape = nullptr;
    SVRangeEditor* shapeRange = nullptr;
    SVPointsEditor* shapePoints = nullptr;
    SVFlagEditor* top = nullptr;
    SVRangeEditor* scale = nullptr;
    SVRangeEditor* steps = nullptr;
    SVRangeEditor* screw = nullptr;
    SVRangeEditor* flap = nullptr;

public Q_SLOTS:
    // 0 the Range editor, else the shape points.
    void showShapeWidgets(int index);
    // Selects the type in Curvature, quietly, and shows its widgets.
    void showCurvatureWidgets(int type);
    // The user's choice: one undo step that changes the Horn's curvature.
    void setCurvatureType(int type);
};

class SVTreeComponentEditor : public SVKindComponentEditor {
    Q_OBJECT
public:
    explicit SVTreeComponentEditor(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    void edit(SD_Struct* node) override;
    void createWidgets() override;

    SVNumberEditor* segments = nullptr;
    SVNumberEditor* length = nullptr;
    SVNumberEditor* trunkScale = nullptr;
    SVFlagEditor* spline = nullptr;
    SVPointsEditor* points = nullptr;
    SVPointsEditor* shape = nullptr;
    SVFlagEditor* top = nullptr;
    SVNumberEditor* amount = nullptr;
    SVPointsEditor* intensity = nullptr;
    SVPointsEditor* deviate = nullptr;
    SVPointsEditor* screw = nullptr;
    SVNumberEditor* number = nullptr;
    SVFlagEditor* arrangement = nullptr;
    SVPointsEditor* distribution = nullptr;
    SVPointsEditor* growthScale = nullptr;
    SVPointsEditor* geometricScale = nullptr;
    SVPointsEditor* angle = nullptr;
    SVPointsEditor* dense = nullptr;
    SVPointsEditor* phototropism = nullptr;
    SVPointsEditor* gravitropism = nullptr;

public Q_SLOTS:
    // 0 ("on") shows the stem's spline points, else hides them.
    void showSplinePointsWidgets(int index);
};

class SVLeafComponentEditor : public SVKindComponentEditor {
    Q_OBJECT
public:
    explicit SVLeafComponentEditor(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    void edit(SD_Struct* node) override;
    void createWidgets() override;

    SVNumberEditor* segments = nullptr;
    SVNumberEditor* length = nullptr;
    // Rotation X, Y, Z, Translation Z (Dense).
    SVRangeEditor* curvatureRanges[4] = {};
    SVFlagEditor* shape = nullptr;
    SVRangeEditor* shapeRange = nullptr;
    SVPointsEditor* shapePoints = nullptr;
    SVNumberEditor* scaleX = nullptr;
    SVNumberEditor* scaleY = nullptr;
    SVNumberEditor* radialDeform = nullptr;
    SVPointsEditor* phototropism = nullptr;
    SVPointsEditor* gravitropism = nullptr;

public Q_SLOTS:
    // 0 the Range editor, else the outline points.
    void showShapeWidgets(int index);
};

class SVHydraComponentEditor : public SVKindComponentEditor {
    Q_OBJECT
public:
    explicit SVHydraComponentEditor(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    void edit(SD_Struct* node) override;
    void createWidgets() override;

    SVNumberEditor* number = nullptr;
    SVRangeEditor* fan = nullptr;
    SVRangeEditor* twist = nullptr;
    SVRangeEditor* spin = nullptr;
    SVRangeEditor* scale = nullptr;
};

class SVPhiBallComponentEditor : public SVKindComponentEditor {
    Q_OBJECT
public:
    explicit SVPhiBallComponentEditor(QWidget* parent = nullptr, const char* name = nullptr,
                                      Qt::WindowFlags flags = {});
    void edit(SD_Struct* node) override;
    void createWidgets() override;

    SVNumberEditor* number = nullptr;
    SVNumberEditor* radius = nullptr;
    SVRangeEditor* fan = nullptr;
    SVRangeEditor* angle = nullptr;
    SVRangeEditor* translation = nullptr;
    SVRangeEditor* scale = nullptr;
    SVNumberEditor* influence = nullptr;
};

class SVWreathComponentEditor : public SVKindComponentEditor {
    Q_OBJECT
public:
    explicit SVWreathComponentEditor(QWidget* parent = nullptr, const char* name = nullptr,
                                     Qt::WindowFlags flags = {});
    void edit(SD_Struct* node) override;
    void createWidgets() override;

    SVNumberEditor* number = nullptr;
    SVNumberEditor* radius = nullptr;
};

class SVRevoComponentEditor : public SVKindComponentEditor {
    Q_OBJECT
public:
    explicit SVRevoComponentEditor(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    void edit(SD_Struct* node) override;
    void createWidgets() override;

    SVPointsEditor* shape = nullptr;
};

class SVWorldComponentEditor : public SVKindComponentEditor {
    Q_OBJECT
public:
    explicit SVWorldComponentEditor(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    void edit(SD_Struct* node) override;
    void createWidgets() override;

    // Light X, Y, Z, then Gravitation X, Y, Z; never bound.
    SVStringEditor* functions[6] = {};
};

class SVInstanceComponentEditor : public SVKindComponentEditor {
    Q_OBJECT
public:
    explicit SVInstanceComponentEditor(QWidget* parent = nullptr, const char* name = nullptr,
                                       Qt::WindowFlags flags = {});
    void edit(SD_Struct* node) override;
    void createWidgets() override;

    SVNumberEditor* life = nullptr;
    SVNumberEditor* barrier = nullptr;
    SVNumberEditor* beginOffset = nullptr;
    SVNumberEditor* endOffset = nullptr;
};

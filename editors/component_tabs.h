#pragma once
// The widgets of the Basic, Primitive and Material tabs, which every
// component editor page shows (editors/component_editor.h). Each set exists
// once for the program: the first page that builds a tab creates it, later
// pages insert the same objects into their own lists. The widgets have no
// parent of their own; the page laid out last holds them.
//
// Life: every page holds a reference (sharedTabsAcquire in its constructor,
// sharedTabsRelease in its destructor, after it has handed the widgets back
// parentless). When the last page goes, the widgets are deleted, and a later
// page creates them again.
#include <QWidget>

class SVColorEditor;
class SVFlagEditor;
class SVNumberEditor;
class SVPointsEditor;
class SVRangeEditor;
class SVStringEditor;

// Translation, rotation and scale X, Y, Z, and the page's choice to keep
// the three scales equal: the component's transform on the Basic tab, the
// primitive's own on the Primitive tab.
struct TransformEditors {
    SVNumberEditor* translate[3] = {};
    SVNumberEditor* rotate[3] = {};
    SVNumberEditor* scale[3] = {};
    SVFlagEditor* lockScale = nullptr;
};

// Name, transform and phototropism of the component.
struct BasicTabWidgets {
    SVStringEditor* name = nullptr;
    TransformEditors transform;
    SVFlagEditor* photoDirection = nullptr;
    SVNumberEditor* photoStrength = nullptr;
};

// The primitive: kind, the parameters the kind uses, its own transform.
struct PrimitiveTabWidgets {
    SVStringEditor* name = nullptr;
    SVFlagEditor* type = nullptr;      // all thirteen GUI primitive types
    SVFlagEditor* shortType = nullptr; // the flat ones a Leaf can carry
    SVNumberEditor* resolution = nullptr;
    SVNumberEditor* pointCount = nullptr;
    SVNumberEditor* torusMinor = nullptr;
    SVFlagEditor* deformable = nullptr;
    SVFlagEditor* profile = nullptr;
    SVPointsEditor* profileCurve = nullptr;
    SVFlagEditor* shading = nullptr;
    SVFlagEditor* separator = nullptr;
    SVFlagEditor* triangulation = nullptr;
    SVRangeEditor* displace = nullptr;
    SVNumberEditor* kernel = nullptr;
    SVNumberEditor* strength = nullptr;
    SVFlagEditor* direction = nullptr;
    SVNumberEditor* hotSpot[3] = {};
    TransformEditors transform;
};

// Colour and texture of the primitive.
struct MaterialTabWidgets {
    SVStringEditor* name = nullptr;
    SVFlagEditor* colorUsage = nullptr;
    SVStringEditor* colorName = nullptr;
    SVNumberEditor* alpha = nullptr;
    SVColorEditor* colors[4] = {}; // diffuse, ambient, specular, emission
    SVFlagEditor* textureUsage = nullptr;
    SVStringEditor* textureName = nullptr;
    SVStringEditor* textureFile = nullptr;
    SVNumberEditor* shiftU = nullptr;
    SVNumberEditor* shiftV = nullptr;
    SVNumberEditor* scaleU = nullptr;
    SVNumberEditor* scaleV = nullptr;
    SVFlagEditor* mapping = nullptr;
};

// The sets; null until a page builds the tab.
const BasicTabWidgets* basicTabWidgets();
const PrimitiveTabWidgets* primitiveTabWidgets();
const MaterialTabWidgets* materialTabWidgets();
// The sets, created on the first call.
const BasicTabWidgets& createdBasicTabWidgets();
const PrimitiveTabWidgets& createdPrimitiveTabWidgets();
const MaterialTabWidgets& createdMaterialTabWidgets();

// A locked scale: Scale X, Y and Z each take v (and write it when bound),
// none of them signalling it.
void setScalesQuietly(const TransformEditors& w, double v);

// Whether the widget belongs to one of the shared sets.
bool isSharedTabWidget(const QWidget* widget);

void sharedTabsAcquire();
void sharedTabsRelease();

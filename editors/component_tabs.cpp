/*
 * Builds the widget sets of the Basic, Primitive and Material tabs into one function-local static
 * record and hands them out on request. Each factory passes every widget it creates through
 * kept(), which records it in a single list. That list answers isSharedTabWidget and drives the
 * delete when the last page releases. Pages count themselves in through sharedTabsAcquire and
 * sharedTabsRelease. When the count reaches zero, all widgets are deleted and the three structs
 * reset, so the next created* call builds fresh ones.
 */
#include "editors/component_tabs.h"

#include "editors/color_editor.h"
#include "editors/flag_editor.h"
#include "editors/number_editor.h"
#include "editors/points_editor.h"
#include "editors/range_editor.h"
#include "editors/string_editor.h"

#include <QSignalBlocker>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// pages counts acquires not yet released. The unique_ptrs own only the structs of raw pointers,
// never the widgets; the widgets vector is what gets deleted.
struct SharedTabs {
    int pages = 0;
    std::unique_ptr<BasicTabWidgets> basic;
    std::unique_ptr<PrimitiveTabWidgets> primitive;
    std::unique_ptr<MaterialTabWidgets> material;
    // Every widget of the three sets, for the ownership test and the
    // final delete.
    std::vector<QWidget*> widgets;
};

// A function-local static built on the first call, so every caller shares the same record for the
// life of the program.
SharedTabs& shared()
{
    static SharedTabs tabs;
    return tabs;
}

// Records each widget it is given and returns it unchanged, so creation and registration happen in
// one expression. A widget built without kept() is invisible to isSharedTabWidget and is never
// deleted by sharedTabsRelease.
template <class W>
W* kept(W* widget)
{
    shared().widgets.push_back(widget);
    return widget;
}

SVNumberEditor* number(const char* label)
{
    return kept(new SVNumberEditor(QString::fromLatin1(label), 6));
}

SVFlagEditor* flags(const char* label, const QStringList& options, int style)
{
    return kept(new SVFlagEditor(QString::fromLatin1(label), options, style));
}

SVFlagEditor* onOff(const char* label)
{
    // Two radio options, "on" listed first.
    return flags(label, {QStringLiteral("on=00000001"), QStringLiteral("off=00000000")}, SVFlagEditor::RADIO_BUTTONS);
}

// A Name editor of the shared tabs: the rename goes through the page, so
// the editor itself never writes the name.
SVStringEditor* nameEditor()
{
    auto* name = kept(new SVStringEditor(QStringLiteral("Name"), 0));
    name->clearWriteBack();
    return name;
}

// Each call creates ten fresh editors: nine numbers, then the lock flag. The Basic and Primitive
// tabs therefore hold separate transform sets.
TransformEditors transformEditors()
{
    static const char* const axes[3] = {" X", " Y", " Z"};
    TransformEditors w;
    for (int i = 0; i < 3; ++i)
        w.translate[i] = number((std::string("Translation") + axes[i]).c_str());
    for (int i = 0; i < 3; ++i)
        w.rotate[i] = number((std::string("Rotation") + axes[i]).c_str());
    for (int i = 0; i < 3; ++i)
        w.scale[i] = number((std::string("Scale") + axes[i]).c_str());
    w.lockScale = onOff("Lock Scale");
    return w;
}

std::unique_ptr<BasicTabWidgets> makeBasic()
{
    auto w = std::make_unique<BasicTabWidgets>();
    w->name = nameEditor();
    w->transform = transformEditors();
    w->photoDirection = flags("Direction",
                              {QStringLiteral("X Axis=00000000"), QStringLiteral("Y Axis=00000001"),
                               QStringLiteral("Z Axis=00000010")},
                              SVFlagEditor::COMBO_BOX);
    w->photoStrength = number("Strength");
    return w;
}

std::unique_ptr<PrimitiveTabWidgets> makePrimitive()
{
    auto w = std::make_unique<PrimitiveTabWidgets>();
    w->name = nameEditor();
    w->type = flags("Primitive Type",
                    {QStringLiteral("None=00000000"), QStringLiteral("Tube=00000001"), QStringLiteral("Area=00000010"),
                     QStringLiteral("Square=00000011"), QStringLiteral("Circle=00000100"),
                     QStringLiteral("Box=00000101"), QStringLiteral("Sphere=00000110"),
                     QStringLiteral("Torus=00000111"), QStringLiteral("Cylinder=00001000"),
                     QStringLiteral("Cone=00001001"), QStringLiteral("Attractor=00001010"),
                     QStringLiteral("Triangle Up=00001011"), QStringLiteral("Triangle Down=00001100")},
                    SVFlagEditor::COMBO_BOX);
    // Carries the same "Primitive Type" label as type, offering four of its options with identical
    // values.
    w->shortType = flags("Primitive Type",
                         {QStringLiteral("Area=00000010"), QStringLiteral("Square=00000011"),
                          QStringLiteral("Triangle Up=00001011"), QStringLiteral("Triangle Down=00001100")},
                         SVFlagEditor::COMBO_BOX);
    w->resolution = number("Resolution");
    w->pointCount = number("Points");
    // The page applies these two itself (the count also reshapes the
    // profile), so the editors only show them.
    for (SVNumberEditor* e : {w->resolution, w->pointCount})
        e->clearWriteBack();
    // The two type selectors likewise only display; the page writes the chosen type.
    for (SVFlagEditor* e : {w->type, w->shortType})
        e->clearWriteBack();
    w->torusMinor = number("Torus Minor");
    w->deformable = onOff("Deformable");
    w->profile = flags("Profile", {QStringLiteral("on=*****010"), QStringLiteral("off=*****000")},
                       SVFlagEditor::RADIO_BUTTONS);
    // There is no helper for the points editor, so it is registered through kept() directly.
    w->profileCurve = kept(new SVPointsEditor(QStringLiteral("Points"), false));
    w->shading = flags("Shading", {QStringLiteral("on=*1******"), QStringLiteral("off=*0******")},
                       SVFlagEditor::RADIO_BUTTONS);
    w->separator = onOff("Separator");
    w->triangulation = flags("Triangulation", {QStringLiteral("simple=00000001"), QStringLiteral("optimal=00000000")},
                             SVFlagEditor::COMBO_BOX);
    w->displace = kept(new SVRangeEditor(QStringLiteral("Displace"), 6, 1));
    w->kernel = number("Kernel");
    w->strength = number("Strength");
    w->direction = flags("Direction",
                         {QStringLiteral("Point=1111111111111111"), QStringLiteral("X Axis=0000000000000000"),
                          QStringLiteral("Y Axis=0000000000000001"), QStringLiteral("Z Axis=0000000000000010"),
                          QStringLiteral("Hot Spot=0000000000000011")},
                         SVFlagEditor::COMBO_BOX);
    // These reuse the "Translation X/Y/Z" labels but are editors distinct from both transform
    // sets.
    w->hotSpot[0] = number("Translation X");
    w->hotSpot[1] = number("Translation Y");
    w->hotSpot[2] = number("Translation Z");
    // The primitive's own transform, separate from the component transform on the Basic tab.
    w->transform = transformEditors();
    return w;
}

std::unique_ptr<MaterialTabWidgets> makeMaterial()
{
    auto w = std::make_unique<MaterialTabWidgets>();
    w->name = nameEditor();
    w->colorUsage = flags("Color", {QStringLiteral("inherit=00000000"), QStringLiteral("set=00000001")},
                          SVFlagEditor::RADIO_BUTTONS);
    w->colorName = kept(new SVStringEditor(QStringLiteral("Name"), 0));
    w->alpha = number("Alpha");
    for (int c = 0; c < 4; ++c)
        w->colors[c] = kept(new SVColorEditor(c));
    w->textureUsage = flags("Texture", {QStringLiteral("inherit=00000010"), QStringLiteral("set=00000001")},
                            SVFlagEditor::RADIO_BUTTONS);
    w->textureName = kept(new SVStringEditor(QStringLiteral("Name"), 0));
    w->textureFile = kept(new SVStringEditor(QStringLiteral("FileName"), 1));
    w->shiftU = number("Shift U");
    w->shiftV = number("Shift V");
    w->scaleU = number("Scale U");
    w->scaleV = number("Scale V");
    w->mapping = flags("Mapping",
                       {QStringLiteral("none=00010000"), QStringLiteral("linear=00100000"),
                        QStringLiteral("reflection=01000000")},
                       SVFlagEditor::COMBO_BOX);
    return w;
}

} // namespace

// Plain lookups: null before the first created* call and again after the last release.
const BasicTabWidgets* basicTabWidgets()
{
    return shared().basic.get();
}

const PrimitiveTabWidgets* primitiveTabWidgets()
{
    return shared().primitive.get();
}

const MaterialTabWidgets* materialTabWidgets()
{
    return shared().material.get();
}

// Built lazily on first use. The returned reference stays valid only until the final
// sharedTabsRelease resets the struct.
const BasicTabWidgets& createdBasicTabWidgets()
{
    if (!shared().basic)
        shared().basic = makeBasic();
    return *shared().basic;
}

const PrimitiveTabWidgets& createdPrimitiveTabWidgets()
{
    if (!shared().primitive)
        shared().primitive = makePrimitive();
    return *shared().primitive;
}

const MaterialTabWidgets& createdMaterialTabWidgets()
{
    if (!shared().material)
        shared().material = makeMaterial();
    return *shared().material;
}

void setScalesQuietly(const TransformEditors& w, double v)
{
    // Each blocker lasts one iteration and then restores that editor's previous blocked state, so
    // an editor that was already blocked stays blocked.
    for (SVNumberEditor* e : w.scale) {
        const QSignalBlocker quiet(e);
        e->setVal(v);
    }
}

bool isSharedTabWidget(const QWidget* widget)
{
    const std::vector<QWidget*>& all = shared().widgets;
    // A null widget returns false without searching; otherwise a linear search over every
    // registered widget.
    return widget && std::find(all.begin(), all.end(), widget) != all.end();
}

void sharedTabsAcquire()
{
    ++shared().pages;
}

void sharedTabsRelease()
{
    SharedTabs& tabs = shared();
    // With two pages, the count drops to one and the function returns. With one page, the count
    // drops to zero and teardown follows. A release while the count is already zero also tears
    // down.
    if (tabs.pages > 0 && --tabs.pages > 0)
        return;
    // Deletion walks the list rather than the structs, because the structs hold only non-owning
    // pointers.
    for (QWidget* w : tabs.widgets)
        delete w;
    // Emptying the list keeps isSharedTabWidget from matching deleted addresses, and a rebuilt set
    // starts from an empty registry.
    tabs.widgets.clear();
    tabs.basic.reset();
    tabs.primitive.reset();
    tabs.material.reset();
}

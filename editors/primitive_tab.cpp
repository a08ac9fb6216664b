// The Primitive tab of every component page: the primitive's kind, the
// parameters that kind uses and the primitive's own transform.
#include "editors/component_editor.h"

#include "editors/component_helpers.h"
#include "editors/component_tabs.h"
#include "editors/editor_hooks.h"
#include "editors/flag_editor.h"
#include "editors/gui_helpers.h"
#include "editors/number_editor.h"
#include "editors/number_text.h"
#include "editors/points_editor.h"
#include "editors/range_editor.h"
#include "editors/string_editor.h"
#include "facade/primitive_handle.h"
#include "facade/value_handles.h"
#include "model/primitive.h"

#include <QSignalBlocker>

#include <string>

namespace {

// Only the type indexes this tab treats specially are named; any other index falls to the default
// case of typeWidgets and gets a resolution editor.
enum PrimitiveType { TYPE_NONE = 0, TYPE_TUBE = 1, TYPE_AREA = 2, TYPE_TORUS = 7, TYPE_ATTRACTOR = 10 };
// The Direction option that shows the hot spot, and the type it belongs to.
constexpr int kHotSpotOption = 4;

// Which groups of the tab a primitive type uses.
struct TypeWidgets {
    // Every flag starts false, so a default TypeWidgets hides every group, the transform included.
    bool resolution = false;
    bool points = false;
    bool torus = false;
    bool deformable = false;
    bool profile = false;
    bool look = false;      // shading, separator, triangulation, displace
    bool attractor = false; // kernel, strength, direction
    bool transform = false;
    bool rotationX = false;
};

// Example: TYPE_TORUS (7) gives resolution, torus and deformable plus the full transform; an
// unnamed index such as 3 gives resolution and the full transform; TYPE_AREA (2) gives points,
// deformable, profile and look with the transform but without its rotation about X.
TypeWidgets typeWidgets(int type)
{
    TypeWidgets w;
    switch (type) {
    case TYPE_NONE:
        // Returns before the two lines below, so a page with no primitive type also hides its
        // transform.
        return w;
    case TYPE_TUBE:
    case TYPE_AREA:
        w.points = w.deformable = w.profile = w.look = true;
        break;
    case TYPE_TORUS:
        w.resolution = w.torus = w.deformable = true;
        break;
    case TYPE_ATTRACTOR:
        w.attractor = true;
        break;
    default:
        w.resolution = true;
        break;
    }
    w.transform = true;
    // An area lies in a plane that its rotation about X would tip over.
    w.rotationX = type != TYPE_AREA;
    return w;
}

// Rebinding inside a user's edit loads the editors without a bracket of
// their own: the edit that caused it is the one change.
class QuietBinding {
public:
    // Records whether notification was on before turning it off, so the destructor turns it back
    // on only in that case; inside a caller that is already quiet it stays quiet afterwards.
    QuietBinding() : was_on_(SVDataEditor_notifyEnabled()) { SVDataEditor_disableNotify(); }
    ~QuietBinding()
    {
        if (was_on_)
            SVDataEditor_enableNotify();
    }
    // Not copyable, so each quiet scope restores notification at most once.
    QuietBinding(const QuietBinding&) = delete;
    QuietBinding& operator=(const QuietBinding&) = delete;

private:
    bool was_on_;
};

// Tube and Area are the two types that typeWidgets gives a point count and a profile.
bool usesProfile(int type)
{
    return type == TYPE_TUBE || type == TYPE_AREA;
}

} // namespace

// Inserts every group whatever the current type; the insertion order is the top-to-bottom order of
// the tab, and showPrimitiveWidgets later decides which groups are visible.
void SVComponentEditor::createPrimitiveWidgets()
{
    const PrimitiveTabWidgets& w = createdPrimitiveTabWidgets();
    insertWidget(w.name);
    insertSeparator();
    insertWidget(w.type);
    insertWidget(w.shortType);
    insertSeparator();
    insertWidget(w.resolution);
    insertWidget(w.pointCount);
    insertSeparator();
    insertWidget(w.torusMinor);
    insertSeparator();
    insertWidget(w.deformable);
    insertSeparator();
    insertWidget(w.profile);
    insertWidget(w.profileCurve);
    insertSeparator();
    insertWidget(w.shading);
    insertSeparator();
    insertWidget(w.separator);
    insertSeparator();
    insertWidget(w.triangulation);
    insertSeparator();
    insertWidget(w.displace);
    insertSeparator();
    insertWidget(w.kernel);
    insertSeparator();
    insertWidget(w.strength);
    insertSeparator();
    insertWidget(w.direction);
    insertSeparator();
    insertLabel(QStringLiteral("Hot Spot:"));
    for (SVNumberEditor* e : w.hotSpot)
        insertWidget(e);
    insertSeparator();
    insertTransform(w.transform);
}

// With no primitive every field editor is bound to null. Each signal connection is preceded by a
// disconnect of every connection from that widget, so binding the tab again does not stack
// duplicate slots.
void SVComponentEditor::bindPrimitiveTab()
{
    const PrimitiveTabWidgets& w = *primitiveTabWidgets();
    SD_Struct* s = node_;
    SD_Primitive* p = s->primitive;
    SD_Transform* t = p ? p->transform : nullptr;
    w.name->bind(s, s->name);
    w.torusMinor->bindFloat2(s, p ? &p->torus_minor[0] : nullptr);
    w.deformable->bind(s, p ? &p->deformable : nullptr, 0);
    w.profile->bindShort(s, p ? &p->profile_flags : nullptr, 0);
    w.profileCurve->bindProfile(s, p, closedProfile(p));
    w.shading->bindShort(s, p ? &p->profile_flags : nullptr, 0);
    w.separator->bind(s, p ? &p->separator : nullptr, 0);
    w.triangulation->bind(s, p ? &p->simple_triangulation : nullptr, 0);
    w.displace->bindRange(s, p ? &p->displace : nullptr);
    w.kernel->bindFloat2(s, p ? &p->attractor_center[0] : nullptr);
    w.strength->bindFloat2(s, p ? &p->attractor_strength[0] : nullptr);
    w.direction->bindShort(s, p ? &p->attractor_mode : nullptr, 0);
    w.hotSpot[0]->bindFloat(s, p ? &p->attractor_hot_spot[0].x : nullptr);
    w.hotSpot[1]->bindFloat(s, p ? &p->attractor_hot_spot[0].y : nullptr);
    w.hotSpot[2]->bindFloat(s, p ? &p->attractor_hot_spot[0].z : nullptr);
    QObject::disconnect(w.name, nullptr, nullptr, nullptr);
    connect(w.name, &SVStringEditor::textReady, this, &SVComponentEditor::updateNames);
    // Both type choosers drive the same slot, which then keeps the two in step.
    for (SVFlagEditor* type : {w.type, w.shortType}) {
        QObject::disconnect(type, nullptr, nullptr, nullptr);
        connect(type, &SVFlagEditor::selectedValue, this, &SVComponentEditor::setPrimitiveTypeAndUpdatePrimitiveWidgets);
    }
    QObject::disconnect(w.resolution, nullptr, nullptr, nullptr);
    connect(w.resolution, qOverload<double>(&SVNumberEditor::valChanged), this,
            &SVComponentEditor::setPrimitiveResolution);
    // A count is checked before the editor stores it: its profile arrays
    // are made at once, and a count past the scene's budget would end the
    // program for want of memory.
    w.pointCount->setValueCheck([this](double n) {
        std::string why;
        // pointCountFits fills why when it refuses; the text goes to the status line and the false
        // return stops the editor from storing the count.
        if (svPrimitive::pointCountFits(n, node_ ? node_->name : nullptr, &why))
            return true;
        editorStatusMessage(why);
        return false;
    });
    QObject::disconnect(w.pointCount, nullptr, nullptr, nullptr);
    // Qt calls these two slots in connection order: the profile curve editor hears the new count
    // before setPrimitivePoints writes it and rebuilds the primitive's points.
    connect(w.pointCount, qOverload<double>(&SVNumberEditor::valChanged), w.profileCurve,
            &SVPointsEditor::setPointNum);
    connect(w.pointCount, qOverload<double>(&SVNumberEditor::valChanged), this,
            &SVComponentEditor::setPrimitivePoints);
    QObject::disconnect(w.profile, nullptr, nullptr, nullptr);
    connect(w.profile, &SVFlagEditor::selectedIndex, this, &SVComponentEditor::setProfileWidgets);
    QObject::disconnect(w.direction, nullptr, nullptr, nullptr);
    connect(w.direction, &SVFlagEditor::selectedIndex, this, qOverload<int>(&SVComponentEditor::setHotSpotWidgets));
    // The lock flag is a member, so the locked-scale slot reads the state the transform's lock
    // editor set.
    bindTransform(w.transform, t, &primitive_lock_scale_, &SVComponentEditor::updatePrimitiveTransform,
                  &SVComponentEditor::updatePrimitiveLockedScales);
}

void SVComponentEditor::setPrimitiveTypeAndUpdatePrimitiveWidgets(int type)
{
    const PrimitiveTabWidgets* w = primitiveTabWidgets();
    if (!node_ || !w)
        return;
    // A change of kind is one undo step, also while a page is being bound;
    // setting the same kind again changes nothing.
    if (type != primitiveTypeIndex(node_)) {
        editorRemember();
        setComponentPrimitive(node_, type);
        editorNotify();
    } else {
        setComponentPrimitive(node_, type);
    }
    {
        // selectValue would otherwise emit selectedValue, which is connected back to this slot and
        // would run it again.
        const QSignalBlocker quiet(w->type);
        const QSignalBlocker quiet_short(w->shortType);
        w->type->selectValue(type);
        w->shortType->selectValue(type);
    }
    // The many show and hide calls of showPrimitiveWidgets run inside this bracket; updateWidgets
    // at the end then refreshes the page once.
    lockUpdates();
    showPrimitiveWidgets(type);
    unlockUpdates();
    // A Leaf carries only flat primitives; a Revo's primitive is its own
    // surface and cannot be chosen.
    const bool leaf = kind_index_ == COMP_LEAF;
    const bool revo = kind_index_ == COMP_REVO;
    // Result: a Leaf shows only the short chooser, a Revo shows neither, every other component
    // shows only the full chooser.
    leaf || revo ? hideWidget(w->type) : showWidget(w->type);
    leaf ? showWidget(w->shortType) : hideWidget(w->shortType);
    updateWidgets();
}

void SVComponentEditor::showPrimitiveWidgets(int type)
{
    const PrimitiveTabWidgets& w = *primitiveTabWidgets();
    SD_Primitive* p = node_->primitive;
    // Resolution and point count are bound only when shown; a hidden editor is bound to null, so
    // it holds no pointer into a field the type does not use.
    const TypeWidgets shown = typeWidgets(type);
    auto show = [this](QWidget* widget, bool on) { on ? showWidget(widget) : hideWidget(widget); };
    show(w.resolution, shown.resolution);
    show(w.pointCount, shown.points);
    show(w.torusMinor, shown.torus);
    show(w.deformable, shown.deformable);
    show(w.profile, shown.profile);
    for (QWidget* look : std::initializer_list<QWidget*>{w.shading, w.separator, w.triangulation, w.displace})
        show(look, shown.look);
    for (QWidget* attractor : std::initializer_list<QWidget*>{w.kernel, w.strength, w.direction})
        show(attractor, shown.attractor);
    const TransformEditors& transform = w.transform;
    for (SVNumberEditor* const* group : {transform.translate, transform.rotate, transform.scale})
        for (int i = 0; i < 3; ++i)
            show(group[i], shown.transform);
    // Runs after the loop, which has just shown all three rotations, so that an Area hides its
    // rotation about X.
    show(transform.rotate[0], shown.rotationX);
    show(transform.lockScale, shown.transform);

    {
        // These rebinds happen inside the change of type, whose own remember and notify make it
        // the single undo step.
        const QuietBinding quiet;
        w.resolution->bindFloat(node_, p && shown.resolution ? &p->resolution[0] : nullptr);
        w.pointCount->bindInt(node_, p && shown.points ? &p->points[0] : nullptr);
        w.profileCurve->bindProfile(node_, type == TYPE_NONE ? nullptr : p, closedProfile(p));
    }

    // A profile_flags of 0 passes index 1 and hides the curve editor; any other value passes index
    // 0 and shows it.
    if (usesProfile(type) && p)
        setProfileWidgets(p->profile_flags == 0 ? 1 : 0);
    else
        hideWidget(w.profileCurve);
    // An attractor_mode of 3 passes index 4, the only index that shows the hot spot; any other
    // mode, or any other type, hides it.
    if (type == TYPE_ATTRACTOR && p)
        setHotSpotWidgets(p->attractor_mode == 3 ? kHotSpotOption : 0, TYPE_ATTRACTOR);
    else
        setHotSpotWidgets(0, TYPE_ATTRACTOR);
}

// A Leaf's primitive and an Area lie flat and open; every other profile
// goes round.
bool SVComponentEditor::closedProfile(const SD_Primitive* p) const
{
    // Example: any primitive of a Leaf gives false, an Area elsewhere gives false, a Tube in
    // another component gives true, and a null primitive outside a Leaf gives true.
    return kind_index_ != COMP_LEAF && !(p && p->kind_index == SD_PRIMITIVE_AREA);
}

void SVComponentEditor::setProfileWidgets(int index)
{
    const PrimitiveTabWidgets* w = primitiveTabWidgets();
    if (!node_ || !w)
        return;
    // A non-zero index hides the curve editor and zero shows it.
    index ? hideWidget(w->profileCurve) : showWidget(w->profileCurve);
    updateWidgets();
}

void SVComponentEditor::setHotSpotWidgets(int index, int kind)
{
    const PrimitiveTabWidgets* w = primitiveTabWidgets();
    if (!node_ || !w)
        return;
    // Both conditions are needed, so a stale index cannot show the hot spot for a type that is not
    // an attractor.
    const bool shown = index == kHotSpotOption && kind == TYPE_ATTRACTOR;
    for (SVNumberEditor* e : w->hotSpot)
        shown ? showWidget(e) : hideWidget(e);
    updateWidgets();
}

// The one-argument form is the slot that the direction chooser's selectedIndex signal reaches.
void SVComponentEditor::setHotSpotWidgets(int index)
{
    setHotSpotWidgets(index, TYPE_ATTRACTOR);
}

void SVComponentEditor::setPrimitiveResolution(double v)
{
    const PrimitiveTabWidgets* w = primitiveTabWidgets();
    if (!node_ || !w || !node_->primitive)
        return;
    if (usesProfile(primitiveTypeIndex(node_))) {
        // A profile type has no resolution: the editor is unbound and nothing is written.
        w->resolution->bindFloat(node_, nullptr);
        return;
    }
    node_->primitive->resolution[0].value = floatFromNumber(v);
    // The editor's bracket carried the component into the other keys before
    // this write; carry it again, or the other keys keep the old value.
    editorNotify();
}

// For Tube and Area the count is stored and the point arrays are prepared at once; for any other
// type the editor is unbound and the primitive is left untouched.
void SVComponentEditor::setPrimitivePoints(double v)
{
    const PrimitiveTabWidgets* w = primitiveTabWidgets();
    if (!node_ || !w || !node_->primitive)
        return;
    if (usesProfile(primitiveTypeIndex(node_))) {
        node_->primitive->points[0].value = intFromNumber(v);
        SD_primitive_prepare_points(node_->primitive);
    } else {
        w->pointCount->bindInt(node_, nullptr);
    }
}

// The value is ignored; the parameter only matches the signature of valChanged, and the transform
// is recomputed from its fields.
void SVComponentEditor::updatePrimitiveTransform(double)
{
    if (node_ && node_->primitive)
        svTransform(node_->primitive->transform).update();
}

// With the lock on, one changed scale is copied to all three, for example scale X set to 2 makes Y
// and Z 2; with the lock off the slot does nothing.
void SVComponentEditor::updatePrimitiveLockedScales(double v)
{
    const PrimitiveTabWidgets* w = primitiveTabWidgets();
    if (!primitive_lock_scale_ || !w)
        return;
    setScalesQuietly(w->transform, v);
    updatePrimitiveTransform(v);
}

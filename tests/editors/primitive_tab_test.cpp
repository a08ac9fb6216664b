// The Primitive tab: which widgets each primitive type shows, changing the
// type, the profile and hot-spot groups, and binding without a change.
#include "tests/editors/component_page_fixture.h"

#include "editors/points_editor.h"
#include "editors/range_editor.h"
#include "generate/rebuild.h"
#include "model/primitive.h"
#include "runtime/point_list.h"

#include <QLabel>

#include <map>

namespace editor_test {
namespace {

using PrimitiveTab = ComponentPageTest;

// What the Primitive tab shows, top to bottom: the widgets by short names,
// labels by their text, separators as '|'.
std::string shownItems(const SVComponentEditor* page)
{
    // Maps each widget of the tab to the short name used in the expected strings.
    const PrimitiveTabWidgets& w = primitiveTab();
    std::map<const QWidget*, std::string> names = {
        {w.name, "Name"},
        {w.type, "Type"},
        {w.shortType, "ShortType"},
        {w.resolution, "Resolution"},
        {w.pointCount, "Points"},
        {w.torusMinor, "TorusMinor"},
        {w.deformable, "Deformable"},
        {w.profile, "Profile"},
        {w.profileCurve, "Curve"},
        {w.shading, "Shading"},
        {w.separator, "Separator"},
        {w.triangulation, "Triangulation"},
        {w.displace, "Displace"},
        {w.kernel, "Kernel"},
        {w.strength, "Strength"},
        {w.direction, "Direction"},
        {w.transform.lockScale, "Lock"},
    };
    static const char* const axes[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        // The per-axis fields are named by letter and axis, for example HX, TY, RZ, SX.
        names[w.hotSpot[i]] = std::string("H") + axes[i];
        names[w.transform.translate[i]] = std::string("T") + axes[i];
        names[w.transform.rotate[i]] = std::string("R") + axes[i];
        names[w.transform.scale[i]] = std::string("S") + axes[i];
    }
    std::string shown;
    // Walks the items in order and skips hidden ones. Separators become '|', labels give their
    // text, known widgets their short name, and anything else '?'.
    for (int i = 0; i < page->itemCount(PRIMITIVE_TAB); ++i) {
        const WidgetListItem* item = page->item(PRIMITIVE_TAB, i);
        if (!shownOn(page, PRIMITIVE_TAB, item->widget))
            continue;
        std::string name = "?";
        if (item->state == WidgetListItem::SEPARATOR)
            name = "|";
        else if (auto* label = qobject_cast<QLabel*>(item->widget); label && item->state == WidgetListItem::LABEL)
            name = label->text().toStdString();
        else if (names.count(item->widget))
            name = names[item->widget];
        // Names are joined with single spaces, with none before the first.
        shown += (shown.empty() ? "" : " ") + name;
    }
    return shown;
}

// Shared tails of the expected strings; as macros, they join the adjacent string literals at
// compile time.
#define TRANSFORM "Transformation: TX TY TZ RX RY RZ SX SY SZ Lock |"
#define LOOK "Shading | Separator | Triangulation | Displace |"

// A component of the example, the type index it must have (-1 for a kind without a GUI type), and
// what the tab must show for it.
struct TypeCase {
    const char* component; // of examples/simple.svr
    int type;
    const char* shown;
};

// "area" differs from "tube" only in lacking RX in its transformation.
const TypeCase kTypeCases[] = {
    {"kinds", 0, "Name | Type |"},
    {"tube", 1, "Name | Type | Points | Deformable | Profile | " LOOK " " TRANSFORM},
    {"area", 2, "Name | Type | Points | Deformable | Profile | " LOOK " Transformation: TX TY TZ RY RZ SX SY SZ Lock |"},
    {"square", 3, "Name | Type | Resolution | " TRANSFORM},
    {"circle", 4, "Name | Type | Resolution | " TRANSFORM},
    {"box", 5, "Name | Type | Resolution | " TRANSFORM},
    {"sphere", 6, "Name | Type | Resolution | " TRANSFORM},
    {"torus", 7, "Name | Type | Resolution | TorusMinor | Deformable | " TRANSFORM},
    {"cylinder", 8, "Name | Type | Resolution | " TRANSFORM},
    {"cone", 9, "Name | Type | Resolution | " TRANSFORM},
    {"attractor", 10, "Name | Type | Kernel | Strength | Direction | " TRANSFORM},
    {"triangle1", 11, "Name | Type | Resolution | " TRANSFORM},
    {"triangle2", 12, "Name | Type | Resolution | " TRANSFORM},
    {"meshball", -1, "Name | Type | Resolution | " TRANSFORM}, // a kind without a GUI type
};

TEST_F(PrimitiveTab, EachTypeShowsItsWidgetsAndBindingChangesNothing)
{
    TestPage* page = makePage();
    // Showing a component decides a texture usage the file left open, once
    // (the material tab's test covers it); from then on binding is silent.
    for (const TypeCase& c : kTypeCases)
        bind(page, c.component);
    // A first pass binds each component once, so the one-time texture decision happens before the
    // model and undo count are recorded.
    settle();
    const std::string before = savedModel("before.svr");
    const int undo = svGlobal::undoCount();
    resetCounts();
    for (const TypeCase& c : kTypeCases) {
        SCOPED_TRACE(c.component);
        SD_Struct* node = bind(page, c.component);
        ASSERT_EQ(primitiveTypeIndex(node), c.type);
        EXPECT_EQ(shownItems(page), c.shown);
        // The type chooser is checked only for kinds that have an index in it.
        if (c.type >= 0) {
            EXPECT_EQ(primitiveTab().type->currentIndex(), c.type);
        }
        // Resolution and the point count follow the type.
        EXPECT_EQ(primitiveTab().resolution->isBound(), std::string(c.shown).find("Resolution") != std::string::npos);
        EXPECT_EQ(primitiveTab().pointCount->isBound(), std::string(c.shown).find("Points") != std::string::npos);
    }
    EXPECT_EQ(svGlobal::undoCount(), undo);
    EXPECT_EQ(remembers, 0);
    EXPECT_EQ(notifies, 0);
    // The saved model is unchanged text, so binding altered nothing.
    EXPECT_EQ(savedModel("after.svr"), before);
}

TEST_F(PrimitiveTab, LeafPagesOfferTheFlatTypesAndRevoPagesNone)
{
    TestPage* leaf = makePage(COMP_LEAF);
    bind(leaf, "square");
    // A leaf page shows ShortType instead of Type; its chooser has 4 items, with Square at index
    // 1.
    EXPECT_EQ(shownItems(leaf), "Name | ShortType | Resolution | " TRANSFORM);
    EXPECT_EQ(primitiveTab().shortType->currentIndex(), 1) << "Square";
    EXPECT_EQ(primitiveTab().shortType->comboBox()->count(), 4);

    TestPage* revo = makePage(COMP_REVO);
    bind(revo, "square");
    // A revo page shows neither type chooser.
    EXPECT_EQ(shownItems(revo), "Name | Resolution | " TRANSFORM);

    // A type the short selector lacks leaves it as it was.
    bind(leaf, "box");
    EXPECT_EQ(primitiveTab().shortType->currentIndex(), 1);
    EXPECT_EQ(primitiveTab().type->currentIndex(), 5);
}

TEST_F(PrimitiveTab, ChoosingATypeIsOneUndoStepInEveryKey)
{
    TestPage* page = makePage();
    svKeySequence keys = svGlobal::keySequence();
    ASSERT_EQ(keys.keyCount(), 2) << "the example has a key at each end";
    bind(page, "sphere");
    settle();
    showTab(page, PRIMITIVE_TAB);
    // Undo is cleared, so the undo count below counts only this choice.
    svGlobal::clearUndo();
    resetCounts();

    // Sphere (6) becomes torus (7), with one snapshot and one notify.
    chooseOption(primitiveTab().type, 7);
    EXPECT_EQ(svGlobal::undoCount(), 1);
    EXPECT_EQ(remembers, 1);
    EXPECT_EQ(notifies, 1);
    EXPECT_EQ(primitiveTypeIndex(nodeInKey(0, "sphere")), 7);
    EXPECT_EQ(primitiveTypeIndex(nodeInKey(1, "sphere")), 7) << "the other key takes the new kind";
    EXPECT_EQ(shownItems(page), "Name | Type | Resolution | TorusMinor | Deformable | " TRANSFORM);

    // The same type again is no edit.
    settle();
    QComboBox* combo = primitiveTab().type->comboBox();
    // Activating the item already chosen adds no undo step.
    Q_EMIT combo->activated(7);
    EXPECT_EQ(svGlobal::undoCount(), 1);

    window->editUndo();
    // Undo restores 6 in both the current model and key 1.
    EXPECT_EQ(primitiveTypeIndex(findComponent("sphere")), 6) << "Undo brings the sphere back";
    EXPECT_EQ(primitiveTypeIndex(nodeInKey(1, "sphere")), 6);
    bind(page, "sphere");
    EXPECT_EQ(primitiveTab().type->currentIndex(), 6);
    // Redo brings the torus back, which the save and reload then check by kind name and index.
    window->editRedo();

    saveAndReopen();
    SD_Struct* node = bind(page, "sphere");
    EXPECT_STREQ(node->primitive->kind_name, "Torus");
    EXPECT_EQ(primitiveTab().type->currentIndex(), 7);
}

TEST_F(PrimitiveTab, TheHotSpotFollowsTheAttractorDirection)
{
    TestPage* page = makePage();
    // Mode 3 shows direction item 4 together with the Hot Spot fields; item 1 is mode 0 with no
    // hot spot, and item 0 is mode -1.
    findComponent("attractor")->primitive->attractor_mode = 3;
    bind(page, "attractor");
    EXPECT_EQ(shownItems(page), "Name | Type | Kernel | Strength | Direction | Hot Spot: HX HY HZ | " TRANSFORM);
    EXPECT_EQ(primitiveTab().direction->currentIndex(), 4);

    chooseOption(primitiveTab().direction, 1);
    EXPECT_EQ(findComponent("attractor")->primitive->attractor_mode, 0);
    EXPECT_EQ(shownItems(page), "Name | Type | Kernel | Strength | Direction | " TRANSFORM);
    chooseOption(primitiveTab().direction, 0);
    EXPECT_EQ(findComponent("attractor")->primitive->attractor_mode, -1) << "Point";

    chooseOption(primitiveTab().direction, 4);
    EXPECT_TRUE(shownOn(page, PRIMITIVE_TAB, primitiveTab().hotSpot[1]));
    // Hot spot field 1 is the Y axis, stored in attractor_hot_spot[0].y.
    typeInto(primitiveTab().hotSpot[1]->textField(), QStringLiteral("2.5"));
    saveAndReopen();
    SD_Struct* attractor = findComponent("attractor");
    EXPECT_EQ(attractor->primitive->attractor_mode, 3);
    EXPECT_FLOAT_EQ(attractor->primitive->attractor_hot_spot[0].y.value, 2.5f);
}

TEST_F(PrimitiveTab, TheProfileChoiceWritesTheDisplayWord)
{
    TestPage* page = makePage();
    SD_Struct* tube = findComponent("tube");
    // With the flags cleared, the Profile choice shows item 1 (off) and the curve is hidden.
    tube->primitive->profile_flags = 0;
    bind(page, "tube");
    showTab(page, PRIMITIVE_TAB);
    SVFlagEditor* profile = primitiveTab().profile;
    EXPECT_EQ(profile->currentIndex(), 1) << "off";
    EXPECT_FALSE(shownOn(page, PRIMITIVE_TAB, primitiveTab().profileCurve));

    // Item 0 sets SD_PROFILE_APPLY_3D, shading item 0 adds SD_PROFILE_FLAT, and Profile off clears
    // only SD_PROFILE_APPLY_3D.
    clickOption(profile, 0);
    EXPECT_EQ(tube->primitive->profile_flags, SD_PROFILE_APPLY_3D);
    EXPECT_TRUE(shownOn(page, PRIMITIVE_TAB, primitiveTab().profileCurve));
    EXPECT_EQ(primitiveTab().profileCurve->kind(), SVPointsEditor::PROFILE);
    EXPECT_EQ(primitiveTab().profileCurve->data(), tube->primitive);
    clickOption(primitiveTab().shading, 0);
    EXPECT_EQ(tube->primitive->profile_flags, SD_PROFILE_APPLY_3D | SD_PROFILE_FLAT);
    clickOption(profile, 1);
    EXPECT_EQ(tube->primitive->profile_flags, SD_PROFILE_FLAT);
    EXPECT_FALSE(shownOn(page, PRIMITIVE_TAB, primitiveTab().profileCurve));
    clickOption(profile, 0);
    saveAndReopen();
    // The curve follows the whole display word: shading alone shows it,
    // with Profile "off".
    findComponent("area")->primitive->profile_flags = SD_PROFILE_FLAT;
    bind(page, "area");
    EXPECT_EQ(primitiveTab().profile->currentIndex(), 1);
    EXPECT_TRUE(shownOn(page, PRIMITIVE_TAB, primitiveTab().profileCurve));
    bind(page, "tube");
    // The tube keeps both flags set before the save through the reload.
    EXPECT_EQ(findComponent("tube")->primitive->profile_flags, SD_PROFILE_APPLY_3D | SD_PROFILE_FLAT);
}

TEST_F(PrimitiveTab, ResolutionAndPointCountReachThePrimitive)
{
    TestPage* page = makePage();
    bind(page, "sphere");
    // The new resolution reaches the current model and key 1 alike.
    typeInto(primitiveTab().resolution->textField(), QStringLiteral("12"));
    EXPECT_FLOAT_EQ(findComponent("sphere")->primitive->resolution[0].value, 12.0f);
    EXPECT_FLOAT_EQ(nodeInKey(1, "sphere")->primitive->resolution[0].value, 12.0f) << "every key";

    bind(page, "tube");
    // "9.7" is stored as 9, not rounded up to 10, and the profile is resized to 9 points.
    typeInto(primitiveTab().pointCount->textField(), QStringLiteral("9.7"));
    SD_Primitive* tube = findComponent("tube")->primitive;
    EXPECT_EQ(tube->points[0].value, 9);
    ASSERT_NE(tube->profile, nullptr);
    EXPECT_EQ(tube->profile->count, 9) << "the profile takes the new count";

    saveAndReopen();
    EXPECT_FLOAT_EQ(findComponent("sphere")->primitive->resolution[0].value, 12.0f);
    EXPECT_EQ(findComponent("tube")->primitive->points[0].value, 9);
}

// A point count past what the scene may hold is refused before anything
// is stored or made for it (2e9 points would be arrays of gigabytes): no
// change, no undo step, a line in the status bar.
TEST_F(PrimitiveTab, APointCountPastTheTriangleBudgetIsRefused)
{
    TestPage* page = makePage();
    bind(page, "tube");
    SD_Primitive* tube = findComponent("tube")->primitive;
    const int before = tube->points[0].value;
    resetCounts();
    // 2e9 is refused: the count, the profile and key 1 keep their value, no snapshot is taken, the
    // field shows the old count again and the status bar reports it.
    typeInto(primitiveTab().pointCount->textField(), QStringLiteral("2e9"));
    EXPECT_EQ(tube->points[0].value, before);
    ASSERT_NE(tube->profile, nullptr);
    EXPECT_EQ(tube->profile->count, before);
    EXPECT_EQ(nodeInKey(1, "tube")->primitive->points[0].value, before) << "every key";
    EXPECT_EQ(remembers, 0) << "no undo step";
    EXPECT_EQ(primitiveTab().pointCount->textField()->text().toStdString(), std::to_string(before));
    EXPECT_EQ(window->statusText().toStdString(),
              "'tube': 2000000000 points would pass the scene's limit of " + std::to_string(SD_triangle_budget()) +
                  " triangles, not set !!!");
    // A count within it is taken as before.
    typeInto(primitiveTab().pointCount->textField(), QStringLiteral("12"));
    EXPECT_EQ(tube->points[0].value, 12);
    EXPECT_EQ(tube->profile->count, 12);
}

TEST_F(PrimitiveTab, LockedScalesMoveTogether)
{
    TestPage* page = makePage();
    SD_Struct* box = bind(page, "box");
    showTab(page, PRIMITIVE_TAB);
    SD_Transform* t = box->primitive->transform;
    // Unlocked, only x changes, and the transform's matrix is rebuilt from the new scale.
    typeInto(primitiveTab().transform.scale[0]->textField(), QStringLiteral("3"));
    EXPECT_FLOAT_EQ(t->scale.x.value, 3.0f);
    EXPECT_FLOAT_EQ(t->scale.y.value, 1.0f) << "unlocked";
    EXPECT_FLOAT_EQ(t->matrix[0], 3.0f) << "the transform is recomputed";

    // The lock on the Primitive tab locks only the primitive's scale, not the basic one.
    clickOption(primitiveTab().transform.lockScale, 0);
    EXPECT_TRUE(page->primitiveLockScale());
    EXPECT_FALSE(page->basicLockScale());
    // With the lock on, setting z to 0.5 sets all three axes and rewrites the X field's text.
    typeInto(primitiveTab().transform.scale[2]->textField(), QStringLiteral("0.5"));
    for (float v : {t->scale.x.value, t->scale.y.value, t->scale.z.value})
        EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_EQ(primitiveTab().transform.scale[0]->textField()->text(), "0.5");
    EXPECT_FLOAT_EQ(t->matrix[5], 0.5f);
    saveAndReopen();
    const SD_FVec3& read = findComponent("box")->primitive->transform->scale;
    for (float v : {read.x.value, read.y.value, read.z.value})
        EXPECT_FLOAT_EQ(v, 0.5f);
}

} // namespace
} // namespace editor_test

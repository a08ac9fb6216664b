// The Basic tab (transform, locked scales, phototropism) and the Material
// tab (colour and texture usage, the texture mapping).
#include "tests/editors/component_page_fixture.h"

#include "editors/color_editor.h"
#include "model/primitive.h"

#include <initializer_list>

namespace editor_test {
namespace {

using BasicTab = ComponentPageTest;
using MaterialTab = ComponentPageTest;

// Checks all three components of a scale vector in one call, and tags each failure with `where` so
// a long test names the step that broke.
void expectScales(const SD_FVec3& s, float x, float y, float z, const char* where)
{
    EXPECT_FLOAT_EQ(s.x.value, x) << where;
    EXPECT_FLOAT_EQ(s.y.value, y) << where;
    EXPECT_FLOAT_EQ(s.z.value, z) << where;
}

// The lock lives on the page, so toggling it records nothing in the model. With it on, one typed
// scale sets all three as a single undo step, which Undo reverts whole and a save keeps.
TEST_F(BasicTab, LockedScalesAreOneUndoStep)
{
    TestPage* page = makePage();
    SD_Struct* box = bind(page, "box");
    showTab(page, BASIC_TAB);
    // The fixture's box starts at 1.5, 1.0, 0.5, and each later expectation is measured against
    // these values.
    expectScales(box->transform->scale, 1.5f, 1.0f, 0.5f, "as read");

    // Unlocked, a scale stands alone.
    typeInto(basicTab().transform.scale[0]->textField(), QStringLiteral("3"));
    expectScales(box->transform->scale, 3.0f, 1.0f, 0.5f, "unlocked");
    // Index 0 of the matrix is its first diagonal entry, and the test expects the typed x scale to
    // reach it.
    EXPECT_FLOAT_EQ(box->transform->matrix[0], 3.0f) << "the matrix follows";

    // The counts start afresh here, so the lock click below must leave both the undo count and
    // remembers at zero.
    freshHistory();
    // Option 0 means locked: later, currentIndex 0 reads as on and 1 as off.
    clickOption(basicTab().transform.lockScale, 0);
    EXPECT_TRUE(page->basicLockScale());
    EXPECT_EQ(remembers, 0) << "the lock is the page's, not the model's";
    EXPECT_EQ(svGlobal::undoCount(), 0);

    typeInto(basicTab().transform.scale[1]->textField(), QStringLiteral("2"));
    // With the lock on, typing 2 into y copies it to x and z, so 3, 1, 0.5 becomes 2, 2, 2.
    // matrix[10], the third diagonal entry, follows.
    expectScales(box->transform->scale, 2.0f, 2.0f, 2.0f, "locked");
    EXPECT_FLOAT_EQ(box->transform->matrix[10], 2.0f);
    for (SVNumberEditor* e : basicTab().transform.scale)
        EXPECT_EQ(e->textField()->text(), "2");
    // Three scales changed, yet there is one undo step, because the locked edit is grouped.
    EXPECT_EQ(svGlobal::undoCount(), 1);

    // Undo brings back all three earlier scales together, which shows they formed one step.
    window->editUndo();
    expectScales(findComponent("box")->transform->scale, 3.0f, 1.0f, 0.5f, "after Undo");
    // Redo reapplies 2, 2, 2 before saving, so the reopened file must hold the locked values and
    // not the undone ones.
    window->editRedo();
    saveAndReopen();
    expectScales(findComponent("box")->transform->scale, 2.0f, 2.0f, 2.0f, "read back");

    // Another page has its own lock, off.
    TestPage* other = makePage(COMP_HORN);
    bind(other, "sphere");
    EXPECT_FALSE(other->basicLockScale());
    EXPECT_EQ(basicTab().transform.lockScale->currentIndex(), 1);
    // Binding the first page again loads its own on state, index 0, into the same selector.
    bind(page, "box");
    EXPECT_EQ(basicTab().transform.lockScale->currentIndex(), 0);
}

TEST_F(BasicTab, TranslationRotationAndPhototropismReachTheModel)
{
    TestPage* page = makePage();
    SD_Struct* cone = findComponent("cone");
    cone->photo_dir = 3; // origin: no option of the selector
    bind(page, "square");
    showTab(page, BASIC_TAB);
    // This records what the square made the selector show. The cone's direction 3 has no option,
    // so binding the cone must keep this index rather than change it.
    const int shown = basicTab().photoDirection->currentIndex();
    EXPECT_EQ(shown, findComponent("square")->photo_dir);
    bind(page, "cone");
    EXPECT_EQ(basicTab().photoDirection->currentIndex(), shown) << "kept from before";
    EXPECT_EQ(cone->photo_dir, 3) << "showing writes nothing";

    // Choosing option 2 writes 2 directly into photo_dir.
    chooseOption(basicTab().photoDirection, 2);
    EXPECT_EQ(cone->photo_dir, 2);
    typeInto(basicTab().photoStrength->textField(), QStringLiteral("0.25"));
    typeInto(basicTab().transform.translate[2]->textField(), QStringLiteral("-4"));
    typeInto(basicTab().transform.rotate[1]->textField(), QStringLiteral("0.5"));
    // The test expects the typed z translation of -4 in slot 14 of the matrix.
    EXPECT_FLOAT_EQ(cone->transform->matrix[14], -4.0f) << "the matrix follows";

    saveAndReopen();
    // The cone is looked up again, so the checks read the reopened model rather than the pointer
    // from before saving.
    cone = findComponent("cone");
    EXPECT_EQ(cone->photo_dir, 2);
    EXPECT_FLOAT_EQ(cone->photo[0].value, 0.25f);
    EXPECT_FLOAT_EQ(cone->transform->translate.z.value, -4.0f);
    EXPECT_FLOAT_EQ(cone->transform->rotate.y.value, 0.5f);
}

// These are the six colour widgets that the colour-usage option shows or hides, gathered so each
// check can loop over one list.
std::vector<QWidget*> colourWidgets()
{
    const MaterialTabWidgets& w = materialTab();
    return {w.colorName, w.alpha, w.colors[0], w.colors[1], w.colors[2], w.colors[3]};
}

// These are the seven texture widgets that the texture usage shows or hides.
std::vector<QWidget*> textureWidgets()
{
    const MaterialTabWidgets& w = materialTab();
    return {w.textureName, w.textureFile, w.shiftU, w.shiftV, w.scaleU, w.scaleV, w.mapping};
}

TEST_F(MaterialTab, InheritingTheColourHidesItsWidgets)
{
    TestPage* page = makePage();
    SD_Struct* torus = bind(page, "torus");
    showTab(page, MATERIAL_TAB);
    // The torus starts with use_gfx_color 1, and with that every colour widget is shown.
    ASSERT_EQ(torus->primitive->use_gfx_color, 1);
    for (QWidget* w : colourWidgets())
        EXPECT_TRUE(shownOn(page, MATERIAL_TAB, w));

    freshHistory();
    // Option 0 writes 0 into both the bound node and key 1's node as one undo step, and hides all
    // six colour widgets.
    clickOption(materialTab().colorUsage, 0);
    EXPECT_EQ(torus->primitive->use_gfx_color, 0);
    EXPECT_EQ(nodeInKey(1, "torus")->primitive->use_gfx_color, 0);
    EXPECT_EQ(svGlobal::undoCount(), 1);
    for (QWidget* w : colourWidgets())
        EXPECT_FALSE(shownOn(page, MATERIAL_TAB, w));

    // Switching back to 1 shows the widgets again. The alpha edit that follows lands while they
    // are hidden.
    clickOption(materialTab().colorUsage, 1);
    EXPECT_EQ(torus->primitive->use_gfx_color, 1);
    for (QWidget* w : colourWidgets())
        EXPECT_TRUE(shownOn(page, MATERIAL_TAB, w));
    clickOption(materialTab().colorUsage, 0);
    typeInto(materialTab().alpha->textField(), QStringLiteral("0.5")); // hidden, still bound
    saveAndReopen();
    EXPECT_EQ(findComponent("torus")->primitive->use_gfx_color, 0);
}

TEST_F(MaterialTab, AColourUsageBeyondTheOptionsIsReportedAndLeavesTheWidgets)
{
    TestPage* page = makePage();
    bind(page, "torus");
    // The value 2 lies past the two colorUsage options, so binding the box asks the option list
    // for index 2.
    findComponent("box")->primitive->use_gfx_color = 2;
    testing::internal::CaptureStderr();
    bind(page, "box");
    const std::string err = testing::internal::GetCapturedStderr();
    // The option list reports the bad index on stderr in this exact form. The widgets keep the
    // state the torus left, and the model keeps 2.
    EXPECT_NE(err.find("ERROR: PList::get(), get index 2 out of bounds [0..1]\n"), std::string::npos) << err;
    for (QWidget* w : colourWidgets())
        EXPECT_TRUE(shownOn(page, MATERIAL_TAB, w)) << "as the torus left them";
    EXPECT_EQ(findComponent("box")->primitive->use_gfx_color, 2);
}

TEST_F(MaterialTab, SettingATextureOverANoneFileEmptiesIt)
{
    TestPage* page = makePage();
    SD_Primitive* square = findComponent("square")->primitive;
    // A "None" file with handler 2 hides every texture widget, while the file field still reads
    // None.
    std::strcpy(square->texture_file, "None");
    square->texture_handler = 2;
    bind(page, "square");
    showTab(page, MATERIAL_TAB);
    for (QWidget* w : textureWidgets())
        EXPECT_FALSE(shownOn(page, MATERIAL_TAB, w));
    EXPECT_EQ(materialTab().textureFile->field()->text(), "None");

    freshHistory();
    // Choosing usage 1 writes handler 1 and empties the "None" file in one undo step with one
    // remember call. Key 1's node follows.
    clickOption(materialTab().textureUsage, 1);
    EXPECT_EQ(square->texture_handler, 1);
    EXPECT_STREQ(square->texture_file, "");
    EXPECT_EQ(materialTab().textureFile->field()->text(), "");
    for (QWidget* w : textureWidgets())
        EXPECT_TRUE(shownOn(page, MATERIAL_TAB, w));
    EXPECT_EQ(svGlobal::undoCount(), 1);
    EXPECT_EQ(remembers, 1);
    EXPECT_EQ(nodeInKey(1, "square")->primitive->texture_handler, 1);

    // Undo brings "None" back, so emptying the file belongs to the same step as the handler
    // change.
    window->editUndo();
    EXPECT_STREQ(findComponent("square")->primitive->texture_file, "None");
    window->editRedo();
    saveAndReopen();
    EXPECT_EQ(findComponent("square")->primitive->texture_handler, 1);
    EXPECT_STREQ(findComponent("square")->primitive->texture_file, "");
}

// Showing a component decides a texture usage its file left open.
TEST_F(MaterialTab, ShowingAnUndecidedTextureDecidesIt)
{
    struct Case {
        const char* component;
        const char* file;
        int handler;    // stored after showing
        // undoSteps also serves as the expected remember and notify counts.
        int undoSteps;
    };
    // An empty file settles on handler 2 and records nothing. A named file settles on 1 with one
    // undo step, one remember call and one notify.
    const Case cases[] = {
        {"circle", "", 2, 0},
        {"cylinder", "checker.ppm", 1, 1},
    };
    TestPage* page = makePage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        SD_Primitive* p = findComponent(c.component)->primitive;
        std::strcpy(p->texture_file, c.file);
        p->texture_handler = 0;
        freshHistory();
        bind(page, c.component);
        EXPECT_EQ(p->texture_handler, c.handler);
        EXPECT_EQ(svGlobal::undoCount(), c.undoSteps);
        EXPECT_EQ(remembers, c.undoSteps);
        EXPECT_EQ(notifies, c.undoSteps);
        // Handler 1 shows index 1, and any other handler, here 2, shows index 0.
        EXPECT_EQ(materialTab().textureUsage->currentIndex(), c.handler == 1 ? 1 : 0);
    }
}

TEST_F(MaterialTab, TheMappingWritesTheLowByteOnly)
{
    TestPage* page = makePage();
    SD_Primitive* sphere = findComponent("sphere")->primitive;
    SD_Primitive* circle = findComponent("circle")->primitive;
    sphere->texture_mode = 0x10C0; // alpha, reflection and UVW: no option matches
    sphere->texture_handler = circle->texture_handler = 1;
    // The circle's 0x10 shows mapping index 0. The sphere's mode matches no option, so binding it
    // leaves index 0 on screen and writes nothing.
    circle->texture_mode = 0x10;
    bind(page, "circle");
    showTab(page, MATERIAL_TAB);
    EXPECT_EQ(materialTab().mapping->currentIndex(), 0);
    bind(page, "sphere");
    EXPECT_EQ(materialTab().mapping->currentIndex(), 0) << "the previous choice stays";
    EXPECT_EQ(sphere->texture_mode, 0x10C0);

    // Only the low byte is replaced: 0x10C0 keeps its 0x10 high byte and takes 0x20, which gives
    // 0x1020.
    chooseOption(materialTab().mapping, 1);
    EXPECT_EQ(sphere->texture_mode, 0x1020);
    // Scale V and the texture name are typed as well, so the reopened model checks them along with
    // the mode.
    typeInto(materialTab().scaleV->textField(), QStringLiteral("4"));
    typeInto(materialTab().textureName->field(), QStringLiteral("bark"));
    saveAndReopen();
    sphere = findComponent("sphere")->primitive;
    EXPECT_EQ(sphere->texture_mode, 0x1020);
    EXPECT_FLOAT_EQ(sphere->texture_scale_t[0].value, 4.0f);
    EXPECT_STREQ(sphere->texture_name, "bark");
}

} // namespace
} // namespace editor_test

// What the kind pages do with the components they show: the widgets that
// follow a choice, the curvature change of a Horn, the links between a
// count and its point set, edits that survive Save and reload, and the two
// pages the window never shows.
#include "tests/editors/kind_page_fixture.h"

#include "editors/component_tabs.h"
#include "editors/flat_curve_editor.h"
#include "generate/state.h"
#include "model/camera_record.h"
#include "model/deform_records.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/tree_record.h"
#include "model/value_records.h"
#include "tests/support/reference_image.h"
#include "tests/support/report_capture.h"
#include "tests/support/widget_layout.h"

#include <QPushButton>

#include <functional>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace kind_page_test;

namespace {

// rebind emits the hierarchy window's component-changed signal. The tests write a record directly,
// then rebind to see what the raised page makes of the new values.
class KindPagesTest : public KindPageTest {
protected:
    // Shows the component again, as the hierarchy does after changing it.
    void rebind() { Q_EMIT window->hierarchyWindow()->aComponentChanged(); }
};

// All of the curvature ranges must be visible on tab 0. A mix of shown and hidden ranges makes
// both this and hidesRanges false.
bool showsRanges(SVHornComponentEditor* page)
{
    for (SVRangeEditor* r : page->curvatureRanges)
        if (!shownOn(page, 0, r))
            return false;
    return true;
}

bool hidesRanges(SVHornComponentEditor* page)
{
    for (SVRangeEditor* r : page->curvatureRanges)
        if (shownOn(page, 0, r))
            return false;
    return true;
}

// The Horn's mode word is written directly and the page rebound. The table pairs each mode with
// the curvature index the page must pick; the spline editor shows only for index 2, where the
// ranges hide.
TEST_F(KindPagesTest, HornCurvatureFollowsTheModeWordWithoutAnUndoStep)
{
    auto* page = openPage<SVHornComponentEditor>("horn.svr", "spine");
    ASSERT_NE(page, nullptr);
    auto* horn = recordOf<SD_Horn>(findComponent("spine"));
    const struct {
        int16_t mode;
        int type;
    } cases[] = {{1, 0}, {2, 1}, {3, 0}, {6, 2}, {7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        horn->mode = c.mode;
        const int undo = svGlobal::undoCount();
        rebind();
        EXPECT_EQ(page->curvature->currentIndex(), c.type);
        EXPECT_EQ(c.type == 2, shownOn(page, 0, page->spline));
        EXPECT_TRUE(c.type == 2 ? hidesRanges(page) : showsRanges(page));
        // Binding only reads: there is no undo step, no pending refresh, and the mode stays as
        // written, so 7 remains 7 while index 0 is shown.
        EXPECT_EQ(svGlobal::undoCount(), undo);
        EXPECT_EQ(window->refreshState(), 0);
        EXPECT_EQ(horn->mode, c.mode);
    }
}

// The test closes the burst from opening first, so the choice below is counted alone.
TEST_F(KindPagesTest, HornCurvatureChoiceIsOneUndoStep)
{
    auto* page = openPage<SVHornComponentEditor>("horn.svr", "spine");
    ASSERT_NE(page, nullptr);
    endBurst();
    auto* horn = recordOf<SD_Horn>(findComponent("spine"));
    ASSERT_EQ(horn->mode, SD_HORN_PLAIN);
    // These values are kept so that returning to the implicit range can be checked against them.
    const float moveScale = horn->move_scale.value;
    const float segments = horn->segments[0].value;
    const Range dense = horn->dense[0];
    const int undo = svGlobal::undoCount();

    chooseOption(page->curvature, 1); // fixed range
    // Choosing the fixed range is one undo step. It multiplies move_scale by the segment count
    // (0.1 with 10 segments gives 1.0) and sets the smooth mode.
    EXPECT_EQ(svGlobal::undoCount(), undo + 1);
    // The record is looked up again, so the checks read whatever record the component holds after
    // the choice.
    horn = recordOf<SD_Horn>(findComponent("spine"));
    EXPECT_FLOAT_EQ(horn->move_scale.value, moveScale * segments);
    EXPECT_EQ(horn->mode, SD_HORN_SMOOTH);
    EXPECT_TRUE(showsRanges(page));
    endBurst();

    chooseOption(page->curvature, 2); // spline
    EXPECT_TRUE(shownOn(page, 0, page->spline));
    EXPECT_TRUE(hidesRanges(page));
    endBurst();
    // Back to the implicit range: plain mode, with dense and move_scale as they were before the
    // first choice.
    chooseOption(page->curvature, 0); // implicit range
    horn = recordOf<SD_Horn>(findComponent("spine"));
    EXPECT_EQ(horn->mode, SD_HORN_PLAIN);
    EXPECT_FLOAT_EQ(horn->dense[0].begin, dense.begin);
    EXPECT_FLOAT_EQ(horn->dense[0].end, dense.end);
    EXPECT_FLOAT_EQ(horn->move_scale.value, moveScale);
    EXPECT_TRUE(showsRanges(page));
}

TEST_F(KindPagesTest, HornSegmentsAndShapeKnotsFollowEachOther)
{
    auto* page = openPage<SVHornComponentEditor>("horn.svr", "spine");
    ASSERT_NE(page, nullptr);
    auto* horn = recordOf<SD_Horn>(findComponent("spine"));
    // As a file may hold it: no option of Shape matches, the widgets
    // still show the spline.
    horn->apply_shape = 2;
    rebind();
    EXPECT_TRUE(shownOn(page, 0, page->shapePoints));
    EXPECT_FALSE(shownOn(page, 0, page->shapeRange));

    // The pop-up opened by the edit button has as many knots as Segments holds, and it follows a
    // later change of Segments while it is open.
    typeInto(page->segments->textField(), QStringLiteral("5"));
    QTest::mouseClick(page->shapePoints->editButton(), Qt::LeftButton);
    SVFlatCurveEditorDelux* popup = page->shapePoints->flatPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->curveEditor()->pointCount(), 5);
    typeInto(page->segments->textField(), QStringLiteral("8"));
    EXPECT_EQ(popup->curveEditor()->pointCount(), 8);
    // A count set in the pop-up sets Segments.
    popup->curveEditor()->setPointNum(6);
    EXPECT_EQ(page->segments->textField()->text(), QStringLiteral("6"));
    EXPECT_FLOAT_EQ(recordOf<SD_Horn>(findComponent("spine"))->segments[0].value, 6.0f);
    popup->close();
}

TEST_F(KindPagesTest, HornTranslationZEditsDense)
{
    auto* page = openPage<SVHornComponentEditor>("horn.svr", "spine");
    ASSERT_NE(page, nullptr);
    auto* horn = recordOf<SD_Horn>(findComponent("spine"));
    const float trZ = horn->tr[0].r[2].begin;
    // The sixth curvature range writes dense, not the Z of the translation range, which keeps its
    // value.
    typeInto(page->curvatureRanges[5]->beginText(), QStringLiteral("1.25"));
    EXPECT_FLOAT_EQ(horn->dense[0].begin, 1.25f);
    EXPECT_FLOAT_EQ(horn->tr[0].r[2].begin, trZ);
}

TEST_F(KindPagesTest, TreeSplineChoiceShowsThePointsAndIsSaved)
{
    auto* page = openPage<SVTreeComponentEditor>("tree1.svr", "trunk");
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(recordOf<SD_Tree>(findComponent("trunk"))->mode & SD_TREE_SPLINE);
    // Index 1 is shown when the record lacks SD_TREE_SPLINE; choosing index 0 sets the flag and
    // shows the points.
    EXPECT_EQ(page->spline->currentIndex(), 1);
    EXPECT_FALSE(shownOn(page, 0, page->points));
    clickOption(page->spline, 0);
    EXPECT_TRUE(shownOn(page, 0, page->points));
    EXPECT_TRUE(recordOf<SD_Tree>(findComponent("trunk"))->mode & SD_TREE_SPLINE);
    // The window's tick rebuilds the Tree with its spline before the save.
    endBurst();
    window->fileSave();
    // The saved file then holds a line starting with "Spline".
    EXPECT_NE(fileText(window->fileName()).find("\nSpline"), std::string::npos);
    clickOption(page->spline, 1);
    EXPECT_FALSE(shownOn(page, 0, page->points));
}

// Spline chosen and saved within one burst of edits, before the window's
// tick rebuilds: the window closed and another made in the same process
// leave nothing of the first window's scene graph behind.
TEST_F(KindPagesTest, TreeSplineSavedBeforeTheTickLeavesNoGraphBehind)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the leak checker comes with the address sanitizer";
#else
    auto* page = openPage<SVTreeComponentEditor>("tree1.svr", "trunk");
    ASSERT_NE(page, nullptr);
    // The save follows the choice with no endBurst, so it runs before the tick's rebuild.
    clickOption(page->spline, 0);
    window->fileSave();
    EXPECT_NE(fileText(window->fileName()).find("\nSpline"), std::string::npos);
    clickOption(page->spline, 1);
    // The first window is deleted and a new one opens the same example, so its scene graph is no
    // longer referenced.
    replaceWindow();
    ASSERT_NE(openPage<SVTreeComponentEditor>("tree1.svr", "trunk"), nullptr);
    // The recoverable leak check returns 0 when it finds no leaked memory, and the test may go on
    // afterwards.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

TEST_F(KindPagesTest, TreeArrangementKeepsItsChoiceForAnUnknownValue)
{
    auto* page = openPage<SVTreeComponentEditor>("tree1.svr", "trunk");
    ASSERT_NE(page, nullptr);
    auto* tree = recordOf<SD_Tree>(findComponent("trunk"));
    // pairs 3 shows "alternate lateral". pairs 6 matches no option, so the combo keeps its choice
    // and the record keeps 6.
    tree->pairs = 3;
    rebind();
    EXPECT_EQ(page->arrangement->comboBox()->currentText(), QStringLiteral("alternate lateral"));
    tree->pairs = 6;
    rebind();
    EXPECT_EQ(page->arrangement->comboBox()->currentText(), QStringLiteral("alternate lateral"));
    EXPECT_EQ(tree->pairs, 6);
}

TEST_F(KindPagesTest, LeafSegmentsMinimumBecomesThreeQuietly)
{
    openExample("leaf.svr");
    auto* leaf = recordOf<SD_Leaf>(findComponent("blade"));
    // The file stores a minimum of 1. The record is fetched before the page is raised, so the
    // raise itself is seen to change it.
    ASSERT_EQ(leaf->segments[0].min, 1.0f);
    const int undo = svGlobal::undoCount();
    clickComponent("blade");
    auto* page = qobject_cast<SVLeafComponentEditor*>(raised());
    ASSERT_NE(page, nullptr);
    // Raising the page lifts the minimum to 3 with no undo step, no pending refresh and no
    // modified flag.
    EXPECT_EQ(leaf->segments[0].min, 3.0f);
    EXPECT_EQ(svGlobal::undoCount(), undo);
    EXPECT_EQ(window->refreshState(), 0);
    EXPECT_FALSE(window->modified());

    // Scale Y is the second value of Scale alone.
    const float x = leaf->scale[0].x.value, z = leaf->scale[0].z.value;
    typeInto(page->scaleY->textField(), QStringLiteral("0.75"));
    EXPECT_FLOAT_EQ(leaf->scale[0].y.value, 0.75f);
    EXPECT_FLOAT_EQ(leaf->scale[0].x.value, x);
    EXPECT_FLOAT_EQ(leaf->scale[0].z.value, z);

    // The outline source swaps its two editors.
    chooseOption(page->shape, 1);
    // Shape option 1 shows the points editor and option 0 the range editor, with apply_shape
    // following the index.
    EXPECT_EQ(leaf->apply_shape, 1);
    EXPECT_TRUE(shownOn(page, 0, page->shapePoints));
    EXPECT_FALSE(shownOn(page, 0, page->shapeRange));
    chooseOption(page->shape, 0);
    EXPECT_EQ(leaf->apply_shape, 0);
    EXPECT_FALSE(shownOn(page, 0, page->shapePoints));
    EXPECT_TRUE(shownOn(page, 0, page->shapeRange));
}

TEST_F(KindPagesTest, EveryCameraFieldMakesTheViewTakeTheStoredCamera)
{
    auto* page = openPage<SVCameraComponentEditor>("horn.svr", "Root");
    ASSERT_NE(page, nullptr);
    // The Camera page has a single tab and no kind index.
    EXPECT_EQ(page->tabWidget()->count(), 1);
    EXPECT_EQ(page->kindIndex(), -1);
    SVNumberEditor* fields[] = {page->zoom, page->shiftRight, page->shiftUp, page->ratio};
    for (SVNumberEditor* field : fields) {
        // The flag is cleared before each field, so each field is shown to set it on its own.
        SD_flag_camera_apply = 0;
        typeInto(field->textField(), QStringLiteral("0.5"));
        EXPECT_EQ(SD_flag_camera_apply, 1);
        EXPECT_FLOAT_EQ(field->value(), 0.5f);
    }
}

TEST_F(KindPagesTest, AWrongNodeAfterAGoodOneLeavesTheWidgetsOnTheGoodOne)
{
    auto* page = openPage<SVHornComponentEditor>("horn.svr", "spine");
    ASSERT_NE(page, nullptr);
    SD_Struct* spine = findComponent("spine");
    {
        sylvo_test::ReportCapture quiet;
        // Root is the wrong kind of node for a Horn page. The reports it causes are captured, the
        // page drops its binding, and its field editors stay on spine, where a typed length still
        // lands.
        page->edit(findComponent("Root"));
    }
    EXPECT_EQ(page->boundNode(), nullptr);
    EXPECT_EQ(page->segments->component(), spine);
    typeInto(page->length->textField(), QStringLiteral("3"));
    EXPECT_FLOAT_EQ(recordOf<SD_Horn>(spine)->length[0].value, 3.0f);
}

TEST_F(KindPagesTest, APointCountSetInTheProfileReachesThePrimitiveTab)
{
    const struct {
        const char* file;
        const char* component;
    } cases[] = {{"horn.svr", "spine"}, {"simple.svr", "box"}, {"leaf.svr", "blade"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.component);
        openExample(c.file);
        clickComponent(c.component);
        const PrimitiveTabWidgets* primitive = primitiveTabWidgets();
        ASSERT_NE(primitive, nullptr);
        // GTEST_SKIP ends the whole test, so the components after the first without a profile
        // editor go unchecked.
        if (!primitive->profileCurve)
            GTEST_SKIP() << "the Primitive tab has no profile editor";
        // The signal's count of 9 reaches the Primitive tab's point count.
        Q_EMIT primitive->profileCurve->pointsChanged(9);
        EXPECT_EQ(primitive->pointCount->value(), 9);
    }
}

// One parameter per page, edited as a user does, saved and opened again.
TEST_F(KindPagesTest, AnEditOnEveryPageSurvivesSaveAndReload)
{
    // Each row pairs an edit made through the page with a check on the reloaded component. Tree's
    // amount is checked in kruschtl_knots and Wreath's radius in translation. HyperPatch has no
    // check: its edit flips the deform choice, and the expected value is derived below.
    const struct {
        const char* file;
        const char* component;
        std::function<void(SVComponentEditor*)> edit;
        std::function<void(SD_Struct*)> check;
    } cases[] = {
        {"simple.svr", "box",
         [](SVComponentEditor*) { typeInto(basicTabWidgets()->transform.translate[0]->textField(), QStringLiteral("1.5")); },
         [](SD_Struct* s) { EXPECT_FLOAT_EQ(s->transform->translate.x.value, 1.5f); }},
        {"horn.svr", "spine",
         [](SVComponentEditor* p) {
             typeInto(static_cast<SVHornComponentEditor*>(p)->length->textField(), QStringLiteral("7"));
         },
         [](SD_Struct* s) { EXPECT_FLOAT_EQ(recordOf<SD_Horn>(s)->length[0].value, 7.0f); }},
        {"tree1.svr", "trunk",
         [](SVComponentEditor* p) {
             typeInto(static_cast<SVTreeComponentEditor*>(p)->amount->textField(), QStringLiteral("3"));
         },
         [](SD_Struct* s) { EXPECT_FLOAT_EQ(recordOf<SD_Tree>(s)->kruschtl_knots[0].value, 3.0f); }},
        {"leaf.svr", "blade",
         [](SVComponentEditor* p) {
             typeInto(static_cast<SVLeafComponentEditor*>(p)->radialDeform->textField(), QStringLiteral("0.25"));
         },
         [](SD_Struct* s) { EXPECT_FLOAT_EQ(recordOf<SD_Leaf>(s)->rad_deform[0].value, 0.25f); }},
        {"revo.svr", "vase",
         [](SVComponentEditor*) { typeInto(basicTabWidgets()->transform.rotate[2]->textField(), QStringLiteral("0.5")); },
         [](SD_Struct* s) { EXPECT_FLOAT_EQ(s->transform->rotate.z.value, 0.5f); }},
        {"hydra.svr", "fan",
         [](SVComponentEditor* p) {
             typeInto(static_cast<SVHydraComponentEditor*>(p)->fan->beginText(), QStringLiteral("0.3"));
         },
         [](SD_Struct* s) { EXPECT_FLOAT_EQ(recordOf<SD_Hydra>(s)->fan[0].begin, 0.3f); }},
        {"phiball.svr", "head",
         [](SVComponentEditor* p) {
             typeInto(static_cast<SVPhiBallComponentEditor*>(p)->radius->textField(), QStringLiteral("2.5"));
         },
         [](SD_Struct* s) { EXPECT_FLOAT_EQ(recordOf<SD_PhiBall>(s)->radius[0].value, 2.5f); }},
        {"wreath.svr", "ring",
         [](SVComponentEditor* p) {
             typeInto(static_cast<SVWreathComponentEditor*>(p)->radius->textField(), QStringLiteral("3.5"));
         },
         [](SD_Struct* s) { EXPECT_FLOAT_EQ(recordOf<SD_Wreath>(s)->translation[0].value, 3.5f); }},
        {"hyperpatch.svr", "lean",
         [](SVComponentEditor* p) {
             auto* page = static_cast<SVPatchComponentEditor*>(p);
             chooseOption(page->deform, page->deform->currentIndex() == 0 ? 1 : 0);
         },
         nullptr},
        {"horn.svr", "Root",
         [](SVComponentEditor* p) {
             typeInto(static_cast<SVCameraComponentEditor*>(p)->zoom->textField(), QStringLiteral("55"));
         },
         [](SD_Struct* s) { EXPECT_FLOAT_EQ(recordOf<SD_Camera>(s)->zoom[0].value, 55.0f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.component);
        openExample(c.file);
        clickComponent(c.component);
        SVComponentEditor* page = shownPage();
        ASSERT_NE(page, nullptr);
        // Pages other than HyperPatch keep -1; the HyperPatch record's deform_points is read
        // before the edit.
        int16_t deform = -1;
        if (qobject_cast<SVPatchComponentEditor*>(page))
            deform = recordOf<SD_HyperPatch>(page->boundNode())->deform_points;
        c.edit(page);
        // The component is saved with Ctrl+S and looked up in the model opened again from the
        // saved file.
        SD_Struct* reloaded = saveAndReload(c.component);
        ASSERT_NE(reloaded, nullptr);
        if (c.check)
            c.check(reloaded);
        else
            EXPECT_EQ(recordOf<SD_HyperPatch>(reloaded)->deform_points, deform ? 0 : 1);
    }
}

TEST_F(KindPagesTest, AnAttractorEditSurvivesSaveAndReload)
{
    openExample("ffd.svr");
    // flag2 is set before the click, so the attractor page is the one raised. After the reload the
    // kind is still attractor, with the new deform choice.
    recordOf<SD_FFD>(findComponent("sway"))->field.flag2 = 1;
    clickComponent("sway");
    auto* page = qobject_cast<SVAttractorComponentEditor*>(raised());
    ASSERT_NE(page, nullptr);
    chooseOption(page->deform, 1);
    SD_Struct* reloaded = saveAndReload("sway");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(componentKindIndex(reloaded), COMP_ATTRACTOR);
    EXPECT_EQ(recordOf<SD_FFD>(reloaded)->deform_points, 1);
}

TEST_F(KindPagesTest, WorldFunctionFieldsReachNoModelValue)
{
    openExample("world.svr");
    SD_Struct* outer = findComponent("outer");
    ASSERT_EQ(componentKindIndex(outer), COMP_WORLD);
    // The page is built outside the window and bound with notifications switched off.
    auto page = std::make_unique<SVWorldComponentEditor>();
    page->resize(300, 500);
    page->show();
    SVDataEditor_disableNotify();
    page->edit(outer);
    SVDataEditor_enableNotify();
    EXPECT_EQ(page->boundNode(), outer);
    EXPECT_EQ(tabTitles(page.get()), (std::vector<std::string>{"Wo&rld", "&Basic", "&Primitive", "&Material"}));
    EXPECT_EQ(listTexts(page.get(), 0),
              (std::vector<std::string>{"Name", "-", "[Light:]", "?Function X", "?Function Y", "?Function Z", "-",
                                        "-", "[Gravitation:]", "?Function X", "?Function Y", "?Function Z", "-"}));
    const std::string before = scratchFile("before.svr"), after = scratchFile("after.svr");
    ASSERT_TRUE(svGlobal::saveQueue(before.c_str()));
    // "x*2" is typed into every function field. The field keeps the text, yet the model saved
    // afterwards matches the one saved before byte for byte.
    for (SVStringEditor* f : page->functions)
        typeInto(f->field(), QStringLiteral("x*2"));
    EXPECT_EQ(page->functions[4]->field()->text(), QStringLiteral("x*2"));
    ASSERT_TRUE(svGlobal::saveQueue(after.c_str()));
    EXPECT_EQ(fileText(before), fileText(after));
}

TEST_F(KindPagesTest, InstanceNumbersShowAndWriteTheirParameters)
{
    openExample("instance.svr");
    SD_Struct* flower = findComponent("flower");
    ASSERT_EQ(componentKindIndex(flower), COMP_INSTANCE);
    auto page = std::make_unique<SVInstanceComponentEditor>();
    page->resize(300, 500);
    page->show();
    SVDataEditor_disableNotify();
    page->edit(flower);
    SVDataEditor_enableNotify();
    EXPECT_EQ(listTexts(page.get(), 0),
              (std::vector<std::string>{"Name", "-", "Life Duration", "-", "Barrier", "-", "Begin Random Offset", "-",
                                        "End Random Offset", "-"}));
    auto* instance = recordOf<SD_Instance>(flower);
    // Each field first shows its stored value to the six digits a field shows, then typing 0.125
    // stores exactly that.
    const std::pair<SVNumberEditor*, FValue*> fields[] = {
        {page->life, &instance->life[0]},
        {page->barrier, &instance->barrier[0]},
        {page->beginOffset, &instance->begin_rand_offset[0]},
        {page->endOffset, &instance->end_rand_offset[0]},
    };
    for (const auto& [field, value] : fields) {
        EXPECT_TRUE(sameNumber(shown(field->textField()), value->value));
        typeInto(field->textField(), QStringLiteral("0.125"));
        EXPECT_FLOAT_EQ(value->value, 0.125f);
    }
}

// Every page as the user sees it, against its reviewed picture.
TEST_F(KindPagesTest, EveryPageMatchesItsPicture)
{
    const struct {
        const char* file;
        const char* component;
    } cases[] = {
        {"simple.svr", "box"},  {"horn.svr", "spine"},   {"tree1.svr", "trunk"},   {"leaf.svr", "blade"},
        {"revo.svr", "vase"},   {"hydra.svr", "fan"},    {"phiball.svr", "head"},  {"wreath.svr", "ring"},
        {"hyperpatch.svr", "lean"}, {"horn.svr", "Root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.component);
        openExample(c.file);
        clickComponent(c.component);
        SVComponentEditor* page = shownPage();
        ASSERT_NE(page, nullptr);
        // Pending events run before the editor is grabbed. The picture and the field texts are
        // each compared with the reference files named after the page's object name.
        QApplication::processEvents();
        const std::string name = page->objectName().toStdString();
        const std::string reference = std::string(SYLVO_SOURCE_DIR) + "/tests/editors/reference/" + name;
        sylvo_test::expect_matches_reference(editor->grab().toImage(), reference + ".png", name);
        sylvo_test::expect_texts_match_reference(page, reference + ".txt", name);
    }
}

} // namespace

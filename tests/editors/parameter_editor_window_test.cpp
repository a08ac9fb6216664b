// The parameter editor window in the main window: the page each kind of
// component gets when it is clicked in the hierarchy, the empty page, and
// pages that never outlive the model they show.
#include "tests/editors/kind_page_fixture.h"

#include "app/hierarchy_window.h"
#include "model/camera_record.h"
#include "model/deform_records.h"
#include "model/horn_record.h"
#include "model/primitive.h"
#include "model/leaf_records.h"
#include "model/tree_record.h"
#include "model/value_records.h"
#include "facade/animation_handles.h"
#include "tests/support/example_files.h"
#include "tests/support/report_capture.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>

#include <filesystem>

#include <functional>
#include <memory>

using namespace kind_page_test;

namespace {

// Tab titles every component page shares after its own kind tab; & marks the keyboard mnemonic in
// each Qt title.
const std::vector<std::string> kSharedTabs = {"&Basic", "&Primitive", "&Material"};

// Kind tab first, then the shared three: withShared("Ho&rn") gives Ho&rn, &Basic, &Primitive,
// &Material.
std::vector<std::string> withShared(const char* kindTab)
{
    std::vector<std::string> tabs = {kindTab};
    tabs.insert(tabs.end(), kSharedTabs.begin(), kSharedTabs.end());
    return tabs;
}

// An FFD marked as an attractor, under the Root camera.
const char* const kAttractorModel = R"(Version 0.93

Model {

Struct {
Name "Root"
Children {
  "pull"
}
Camera {
Zoom  40
}
}

Struct {
Name "pull"
FFD {
Func_X "x"
Bezier        FALSE
Attractor     TRUE
}
}
}
)";

// One row per component kind: which example to open, which component to click, and what its page
// must then show.
struct KindCase {
    const char* file;       // an example, or "attractor.svr" (kAttractorModel)
    const char* component;
    // Compared with the shown page's QObject object name, not its class name.
    const char* page;       // object name
    // Expected titles of every tab, in order.
    std::vector<std::string> tabs;
    std::vector<std::string> items; // list 0 of a kind tab; empty: not checked
    // What the kind tab shows against the stored values.
    std::function<void(SVComponentEditor*, SD_Struct*)> shows;
};

const std::vector<KindCase>& kindCases()
{
    // Built on the first call and kept, so every test reads the same rows.
    static const std::vector<KindCase> cases = {
        {"simple.svr", "torus", "qSimpleComponentEditor", kSharedTabs, {}, nullptr},
        {"horn.svr",
         "spine",
         "qHornComponentEditor",
         withShared("Ho&rn"),
         {"Name",          "-",          "[Stem:]",    "Segments",      "-",        "Length",   "-",
          "[Curvature:]",  "Curvature",  "Rotation X", "Rotation Y",    "Rotation Z", "Translation X",
          "Translation Y", "Translation Z", "Spline",  "-",             "Shape",    "Range",    "Points",
          "-",             "Top",        "-",          "Scale",         "-",        "Steps",    "-",
          "Screw",         "-",          "Flap",       "-"},
         [](SVComponentEditor* page, SD_Struct* node) {
             auto* p = static_cast<SVHornComponentEditor*>(page);
             auto* horn = recordOf<SD_Horn>(node);
             // sameNumber takes a field's shown text and a stored value; each store is read at
             // index 0.
             EXPECT_TRUE(sameNumber(shown(p->segments->textField()), horn->segments[0].value));
             EXPECT_TRUE(sameNumber(shown(p->length->textField()), horn->length[0].value));
             // Translation Z shows Dense.
             EXPECT_TRUE(sameNumber(shown(p->curvatureRanges[5]->beginText()), horn->dense[0].begin));
             // Range editors show begin and end in two fields, and each check reads one of them.
             EXPECT_TRUE(sameNumber(shown(p->scale->endText()), horn->scale[0].end));
             // The shape combo's index is 1 when apply_shape is set and 0 otherwise.
             EXPECT_EQ(p->shape->currentIndex(), horn->apply_shape ? 1 : 0);
             // The spline editor is handed the whole horn record, not one field of it.
             EXPECT_EQ(p->spline->data(), horn);
         }},
        {"tree1.svr",
         "trunk",
         "qTreeComponentEditor",
         withShared("T&ree"),
         {"Name",        "-",       "[Stem:]",       "Segments",      "Length",          "-",     "Trunk-scale",
          "-",           "Spline",  "Points",        "-",             "Shape",           "-",     "Top",
          "-",           "[Crookedness:]", "Amount", "Intensity",     "-",               "Deviate", "-",
          "Screw",       "-",       "[Branches:]",   "Number",        "Arrangement",     "Distribution",
          "Growth Scale", "Geometric Scale", "Angle", "Dense",        "-",               "[Tropisms:]",
          "Phototropism", "Gravitropism", "-"},
         [](SVComponentEditor* page, SD_Struct* node) {
             auto* p = static_cast<SVTreeComponentEditor*>(page);
             auto* tree = recordOf<SD_Tree>(node);
             EXPECT_TRUE(sameNumber(shown(p->segments->textField()), tree->segments[0].value));
             // The Length field shows the store named len, and trunkScale shows ini_scale.
             EXPECT_TRUE(sameNumber(shown(p->length->textField()), tree->len[0].value));
             EXPECT_TRUE(sameNumber(shown(p->trunkScale->textField()), tree->ini_scale[0].value));
             EXPECT_TRUE(sameNumber(shown(p->number->textField()), tree->branch_num[0].value));
             // The arrangement combo's index equals pairs itself.
             EXPECT_EQ(p->arrangement->currentIndex(), tree->pairs);
             // The Distribution and Gravitropism editors hold pointers into the tree record.
             EXPECT_EQ(p->distribution->data(), &tree->branchiness);
             EXPECT_EQ(p->gravitropism->data(), &tree->gravitropism);
         }},
        {"leaf.svr",
         "blade",
         "qLeafComponentEditor",
         withShared("&Leaf"),
         {"Name",       "-",          "Segments",      "-",     "Length", "-",       "[Curavture:]",
          "Rotation X", "Rotation Y", "Rotation Z",    "Translation Z", "-", "Shape", "Range",
          "Shape",      "-",          "Scale X",       "-",     "Scale Y", "-",      "Radial deform",
          "-",          "[Tropisms:]", "Phototropism", "Gravitropism", "-"},
         [](SVComponentEditor* page, SD_Struct* node) {
             auto* p = static_cast<SVLeafComponentEditor*>(page);
             auto* leaf = recordOf<SD_Leaf>(node);
             EXPECT_TRUE(sameNumber(shown(p->segments->textField()), leaf->segments[0].value));
             // Index 3 of the curvature ranges, listed as Translation Z, shows dense, just as
             // index 5 does on the horn page.
             EXPECT_TRUE(sameNumber(shown(p->curvatureRanges[3]->beginText()), leaf->dense[0].begin));
             EXPECT_TRUE(sameNumber(shown(p->scaleX->textField()), leaf->scale[0].x.value));
             EXPECT_TRUE(sameNumber(shown(p->scaleY->textField()), leaf->scale[0].y.value));
             EXPECT_TRUE(sameNumber(shown(p->radialDeform->textField()), leaf->rad_deform[0].value));
         }},
        {"revo.svr", "vase", "qRevoComponentEditor", withShared("&Revo"), {"Name", "-", "Shape", "-"},
         [](SVComponentEditor* page, SD_Struct* node) {
             // The revo shape editor is given the node's type_record directly.
             EXPECT_EQ(static_cast<SVRevoComponentEditor*>(page)->shape->data(), node->type_record);
         }},
        {"hydra.svr",
         "fan",
         "qHydraComponentEditor",
         withShared("Hyd&ra"),
         {"Name", "-", "Number", "-", "Fan", "-", "Twist", "-", "Spin", "-", "Scale", "-"},
         [](SVComponentEditor* page, SD_Struct* node) {
             auto* p = static_cast<SVHydraComponentEditor*>(page);
             auto* hydra = recordOf<SD_Hydra>(node);
             EXPECT_TRUE(sameNumber(shown(p->number->textField()), hydra->number[0].value));
             // Fan, Twist, Spin and Scale are ranges; one end of each is checked.
             EXPECT_TRUE(sameNumber(shown(p->fan->beginText()), hydra->fan[0].begin));
             EXPECT_TRUE(sameNumber(shown(p->twist->endText()), hydra->twist[0].end));
             EXPECT_TRUE(sameNumber(shown(p->spin->beginText()), hydra->spin[0].begin));
             EXPECT_TRUE(sameNumber(shown(p->scale->endText()), hydra->scale[0].end));
         }},
        {"phiball.svr",
         "head",
         "qPhiBallComponentEditor",
         withShared("Phibal&l"),
         {"Name", "-", "Number", "-", "Radius", "-", "Fan", "-", "Angle", "-", "Translation", "-", "Scale", "-",
          "Influence", "-"},
         [](SVComponentEditor* page, SD_Struct* node) {
             auto* p = static_cast<SVPhiBallComponentEditor*>(page);
             auto* ball = recordOf<SD_PhiBall>(node);
             EXPECT_TRUE(sameNumber(shown(p->number->textField()), ball->number[0].value));
             EXPECT_TRUE(sameNumber(shown(p->radius->textField()), ball->radius[0].value));
             EXPECT_TRUE(sameNumber(shown(p->angle->beginText()), ball->angle[0].begin));
             EXPECT_TRUE(sameNumber(shown(p->translation->endText()), ball->trans[0].end));
             EXPECT_TRUE(sameNumber(shown(p->influence->textField()), ball->influence[0].value));
         }},
        {"wreath.svr", "ring", "qWreathComponentEditor", withShared("W&reath"),
         {"Name", "-", "Number", "-", "Radius", "-"},
         [](SVComponentEditor* page, SD_Struct* node) {
             auto* p = static_cast<SVWreathComponentEditor*>(page);
             auto* wreath = recordOf<SD_Wreath>(node);
             EXPECT_TRUE(sameNumber(shown(p->number->textField()), wreath->number[0].value));
             // The Radius field shows the wreath's translation store.
             EXPECT_TRUE(sameNumber(shown(p->radius->textField()), wreath->translation[0].value));
         }},
        {"attractor.svr", "pull", "qAttractorComponentEditor", withShared("Attracto&r"),
         {"Name", "-", "Deform", "-", "Separator", "-"},
         [](SVComponentEditor* page, SD_Struct* node) {
             auto* p = static_cast<SVAttractorComponentEditor*>(page);
             auto* ffd = recordOf<SD_FFD>(node);
             // The deform index is 1 when deform_points is set; the separator index runs the other
             // way, 0 when separator is set.
             EXPECT_EQ(p->deform->currentIndex(), ffd->deform_points ? 1 : 0);
             EXPECT_EQ(p->separator->currentIndex(), ffd->separator ? 0 : 1);
         }},
        {"hyperpatch.svr", "lean", "qPatchComponentEditor", withShared("Pa&tch"),
         {"Name", "-", "Patch", "-", "Deform", "-", "Separator", "-"},
         [](SVComponentEditor* page, SD_Struct* node) {
             auto* p = static_cast<SVPatchComponentEditor*>(page);
             auto* patch = recordOf<SD_HyperPatch>(node);
             // The patch editor is handed the hyper-patch record itself.
             EXPECT_EQ(p->patch->data(), patch);
             EXPECT_EQ(p->deform->currentIndex(), patch->deform_points ? 1 : 0);
         }},
        {"horn.svr", "Root", "qCameraComponentEditor", {"Came&ra"},
         {"Name", "-", "Zoom", "-", "Shift Horizontal", "-", "Shift Vertical", "-", "Ratio", "-"},
         [](SVComponentEditor* page, SD_Struct* node) {
             // Root is a camera; its page has one tab and none of the shared ones.
             auto* p = static_cast<SVCameraComponentEditor*>(page);
             auto* camera = recordOf<SD_Camera>(node);
             EXPECT_TRUE(sameNumber(shown(p->zoom->textField()), camera->zoom[0].value));
             // shiftRight and shiftUp show shift_right and shift_up, listed as Shift Horizontal
             // and Shift Vertical.
             EXPECT_TRUE(sameNumber(shown(p->shiftRight->textField()), camera->shift_right[0].value));
             EXPECT_TRUE(sameNumber(shown(p->shiftUp->textField()), camera->shift_up[0].value));
             EXPECT_TRUE(sameNumber(shown(p->ratio->textField()), camera->ratio[0].value));
         }},
    };
    return cases;
}

// Adds to KindPageTest the status-line reader and the case opener that the kind tests use.
class ParameterEditorWindowTest : public KindPageTest {
protected:
    // The last text the status line showed while the spy listened, empty
    // for none: the line clears a text after a few seconds, which a slow
    // run outlasts before the check.
    static QString lastSaid(const QSignalSpy& said)
    {
        // Walks the recorded messageChanged texts newest first and returns the first one that is
        // not empty.
        for (auto it = said.rbegin(); it != said.rend(); ++it)
            if (!it->at(0).toString().isEmpty())
                return it->at(0).toString();
        return QString();
    }
    void openCase(const KindCase& c)
    {
        // attractor.svr is not an example file; its model comes from the kAttractorModel text.
        if (std::string(c.file) == "attractor.svr")
            openModel(c.file, kAttractorModel);
        else
            openExample(c.file);
    }
};

TEST_F(ParameterEditorWindowTest, EveryKindShowsItsPageBoundToTheClickedComponent)
{
    // Rows run in order in one window, so whether a kind's page already exists depends on earlier
    // rows and on the load.
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(std::string(c.file) + " " + c.component);
        openCase(c);
        SD_Struct* node = findComponent(c.component);
        ASSERT_NE(node, nullptr);
        // Undo count before the click; showing the page must leave it unchanged.
        const int undo = svGlobal::undoCount();
        // After a load the hierarchy opens the Root (a camera) by itself.
        const bool made = editor->page(componentKindIndex(node)) != nullptr;
        // Clear the status line before the spy starts, so only messages caused by the click are
        // recorded.
        window->statusMessage(QString());
        QSignalSpy said(window->findChild<QStatusBar*>(), &QStatusBar::messageChanged);
        clickComponent(c.component);
        SVComponentEditor* page = shownPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName().toStdString(), c.page);
        // The editor, the page and the raised page id all agree on the clicked node and its kind.
        EXPECT_EQ(editor->currentNode(), node);
        EXPECT_EQ(page->boundNode(), node);
        EXPECT_EQ(editor->raisedId(), componentKindIndex(node));
        EXPECT_EQ(tabTitles(page), c.tabs);
        // Rows with an empty items list, such as the simple component, skip the list check.
        if (!c.items.empty()) {
            EXPECT_EQ(listTexts(page, 0), c.items);
        }
        // The first page of a kind is made now, and says so.
        EXPECT_EQ(lastSaid(said), made ? QString() : QStringLiteral("Please wait, creating editor."));
        // shows is null for the simple row, which has no kind tab to check.
        if (c.shows)
            c.shows(page, node);
        // Showing is no edit.
        EXPECT_EQ(svGlobal::undoCount(), undo);
        // Beyond the undo count, neither refreshState nor the modified flag may change from
        // showing a page.
        EXPECT_EQ(window->refreshState(), 0);
        EXPECT_FALSE(window->modified());

        // The page is made once: showing the kind again says nothing.
        clickNothing();
        EXPECT_EQ(raised(), editor->emptyPage());
        window->statusMessage(QString());
        clickComponent(c.component);
        EXPECT_EQ(shownPage(), page);
        // No spy this time: a page that already exists posts nothing, so the status text stays as
        // it was cleared.
        EXPECT_EQ(window->statusText(), QString());
    }
}

// Every component of every example, clicked in turn: its kind's page (or
// the empty page) bound to it, and nothing recorded as an edit.
TEST_F(ParameterEditorWindowTest, EveryComponentOfEveryExampleOpensItsPage)
{
    // Page object names indexed by componentKindIndex, with kPageCount entries; nullptr marks a
    // kind whose components get the empty page.
    const char* const pages[ParameterEditorWindow::kPageCount] = {
        "qSimpleComponentEditor", "qHornComponentEditor",    "qTreeComponentEditor",   "qLeafComponentEditor",
        "qRevoComponentEditor",   "qHydraComponentEditor",   "qPhiBallComponentEditor", "qWreathComponentEditor",
        "qAttractorComponentEditor", "qPatchComponentEditor", nullptr, nullptr, nullptr, "qCameraComponentEditor",
        nullptr};
    // Every example file, opened by its file name.
    for (const std::string& path : sylvo_test::example_files()) {
        const std::string file = std::filesystem::path(path).filename().string();
        SCOPED_TRACE(file);
        openExample(file.c_str());
        std::vector<std::string> names;
        // Names are gathered from the current key's model first; each is then found again with
        // findComponent before its click.
        svStructIterator all(svGlobal::keySequence().currentKey().model());
        for (svStruct s = all.first(); s; s = all.next())
            names.push_back(s.name());
        // An example with no components would leave the loop with nothing to check.
        ASSERT_FALSE(names.empty());
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            SD_Struct* node = findComponent(name.c_str());
            // Showing a texture file whose use the model left undecided
            // decides it: the one change that showing makes.
            const SD_Primitive* p = node->primitive;
            // True for a primitive whose texture_handler is 0 while texture_file is not empty; for
            // those the undo count may grow, so it goes unchecked.
            const bool decides = p && p->texture_handler == 0 && p->texture_file[0];
            const int undo = svGlobal::undoCount();
            clickComponent(name.c_str());
            if (!decides) {
                EXPECT_EQ(svGlobal::undoCount(), undo);
            }
            EXPECT_EQ(editor->currentNode(), node);
            const int kind = componentKindIndex(node);
            // A negative kind index has no entry in the table and means the empty page.
            const char* page = kind >= 0 ? pages[kind] : nullptr;
            if (page) {
                ASSERT_NE(shownPage(), nullptr);
                EXPECT_EQ(shownPage()->objectName().toStdString(), page);
                EXPECT_EQ(shownPage()->boundNode(), node);
            } else {
                EXPECT_EQ(raised(), editor->emptyPage());
            }
        }
    }
}

TEST_F(ParameterEditorWindowTest, KindsWithoutAPageShowTheEmptyPage)
{
    // Four components of named kinds and four whose kind index is -1, all expected to raise the
    // empty page.
    const struct {
        const char* file;
        const char* component;
        int kind;
    } cases[] = {
        {"world.svr", "outer", COMP_WORLD},   {"ffd.svr", "sway", COMP_FUNCTIONAL},
        {"instance.svr", "flower", COMP_INSTANCE}, {"prune.svr", "cut", COMP_PRUNE},
        {"metamesh.svr", "web", -1},          {"leafheart.svr", "heart", -1},
        {"import.svr", "pot", -1},            {"script.svr", "stem", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.component);
        openExample(c.file);
        SD_Struct* node = findComponent(c.component);
        ASSERT_NE(node, nullptr);
        // The kind is checked first, so a row fails plainly if the example's component is not of
        // the kind listed.
        EXPECT_EQ(componentKindIndex(node), c.kind);
        clickComponent(c.component);
        EXPECT_EQ(editor->currentNode(), node);
        EXPECT_EQ(raised(), editor->emptyPage());
        // raisedId reports the empty page's id, not the component's kind.
        EXPECT_EQ(editor->raisedId(), ParameterEditorWindow::kEmptyPage);
    }
    // Nothing selected.
    clickComponent("Root");
    ASSERT_NE(shownPage(), nullptr);
    clickNothing();
    // With nothing selected the current node is null, not the last component clicked.
    EXPECT_EQ(editor->currentNode(), nullptr);
    EXPECT_EQ(raised(), editor->emptyPage());
}

TEST_F(ParameterEditorWindowTest, TheSameComponentIsNotBoundAgainUnlessTheHierarchyChangedIt)
{
    auto* page = openPage<SVHornComponentEditor>("horn.svr", "spine");
    ASSERT_NE(page, nullptr);
    SD_Struct* spine = findComponent("spine");
    // The stored segments text, taken before anything is typed.
    const QString segments = page->segments->textField()->text();
    // Text typed but not entered is what a rebinding would overwrite.
    page->segments->textField()->setText(QStringLiteral("99"));
    // Editing the node that is already bound does not rebind it, so the unentered 99 stays.
    editor->edit(spine);
    EXPECT_EQ(page->segments->textField()->text(), QStringLiteral("99"));
    // A change reported by the hierarchy forces a rebind of the same node, which puts the stored
    // text back.
    Q_EMIT window->hierarchyWindow()->aComponentChanged();
    EXPECT_EQ(page->segments->textField()->text(), segments);
    EXPECT_EQ(page->boundNode(), spine);
}

TEST_F(ParameterEditorWindowTest, NewOpenUndoAndDropNeverLeaveThePageOnAFreedModel)
{
    auto* page = openPage<SVHornComponentEditor>("horn.svr", "spine");
    ASSERT_NE(page, nullptr);

    // fileNew drops the model: no current node, and the empty page is raised.
    window->fileNew();
    EXPECT_EQ(editor->currentNode(), nullptr);
    EXPECT_EQ(raised(), editor->emptyPage());

    // Open while the page is shown: nothing, or the Root the hierarchy
    // opens after a load, of the new model.
    openExample("horn.svr");
    clickComponent("spine");
    ASSERT_EQ(shownPage(), page);
    // Opening a copy of horn.svr while the spine page is up unbinds it: right after openFile the
    // current node is null.
    ASSERT_TRUE(window->openFile(scratchFile("horn.svr").c_str()));
    EXPECT_EQ(editor->currentNode(), nullptr);
    EXPECT_EQ(raised(), editor->emptyPage());
    // Pending events may include the hierarchy opening Root, so either outcome below is accepted.
    QApplication::processEvents();
    EXPECT_TRUE(editor->currentNode() == nullptr || editor->currentNode() == findComponent("Root"));

    // Undo of an edit made on the page: the page shows the restored model.
    clickComponent("spine");
    endBurst();
    typeInto(page->length->textField(), QStringLiteral("7"));
    endBurst();
    // The horn record is fetched again by name each time instead of kept, since undo may replace
    // the node.
    EXPECT_FLOAT_EQ(recordOf<SD_Horn>(findComponent("spine"))->length[0].value, 7.0f);
    window->editUndo();
    SD_Struct* restored = findComponent("spine");
    // After undo, the editor and the page are bound to the node now in the model, and the field
    // shows its length rather than 7.
    EXPECT_EQ(editor->currentNode(), restored);
    EXPECT_EQ(page->boundNode(), restored);
    EXPECT_NE(recordOf<SD_Horn>(restored)->length[0].value, 7.0f);
    EXPECT_TRUE(sameNumber(shown(page->length->textField()), recordOf<SD_Horn>(restored)->length[0].value));
    // An edit after the undo reaches the restored model.
    typeInto(page->length->textField(), QStringLiteral("5"));
    EXPECT_FLOAT_EQ(recordOf<SD_Horn>(findComponent("spine"))->length[0].value, 5.0f);
    endBurst();

    // A dropped file, its save question answered "No".
    boxes->press(QStringLiteral("No"));
    // As with Open, the page is unbound at once and the empty page raised.
    ASSERT_TRUE(window->openDroppedFile(scratchFile("leaf.svr").c_str()));
    EXPECT_EQ(editor->currentNode(), nullptr);
    EXPECT_EQ(raised(), editor->emptyPage());
    // After pending events, clicking blade in the new model shows the leaf page.
    QApplication::processEvents();
    clickComponent("blade");
    EXPECT_EQ(shownPage()->objectName(), QStringLiteral("qLeafComponentEditor"));
}

TEST_F(ParameterEditorWindowTest, EachPageRefusesANullAndAWrongNodeWithItsLine)
{
    openExample("horn.svr");
    SD_Struct* spine = findComponent("spine");
    SD_Struct* root = findComponent("Root");
    ASSERT_NE(spine, nullptr);
    ASSERT_NE(root, nullptr);
    // Each page class, with the name and kind constant that appear in its error lines.
    const struct {
        std::function<SVComponentEditor*()> make;
        const char* name;
        const char* kind;
    } pages[] = {
        {[] { return new SVAttractorComponentEditor(); }, "SVAttractorComponentEditor", "COMP_ATTRACTOR"},
        {[] { return new SVCameraComponentEditor(); }, "SVCameraComponentEditor", "COMP_CAMERA"},
        {[] { return new SVFunctionalComponentEditor(); }, "SVFunctionalComponentEditor", "COMP_FUNCTIONAL"},
        {[] { return new SVHornComponentEditor(); }, "SVHornComponentEditor", "COMP_HORN"},
        {[] { return new SVHydraComponentEditor(); }, "SVHydraComponentEditor", "COMP_HYDRA"},
        {[] { return new SVInstanceComponentEditor(); }, "SVInstanceComponentEditor", "COMP_INSTANCE"},
        {[] { return new SVLeafComponentEditor(); }, "SVLeafComponentEditor", "COMP_LEAF"},
        {[] { return new SVPatchComponentEditor(); }, "SVPatchComponentEditor", "COMP_PATCH"},
        {[] { return new SVPhiBallComponentEditor(); }, "SVPhiBallComponentEditor", "COMP_PHIBALL"},
        {[] { return new SVRevoComponentEditor(); }, "SVRevoComponentEditor", "COMP_REVO"},
        {[] { return new SVSimpleComponentEditor(); }, "SVSimpleComponentEditor", "COMP_SIMPLE"},
        {[] { return new SVTreeComponentEditor(); }, "SVTreeComponentEditor", "COMP_TREE"},
        {[] { return new SVWorldComponentEditor(); }, "SVWorldComponentEditor", "COMP_WORLD"},
        {[] { return new SVWreathComponentEditor(); }, "SVWreathComponentEditor", "COMP_WREATH"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        // The page is made without a parent and deleted at the end of each pass.
        std::unique_ptr<SVComponentEditor> page(p.make());
        // A node of another kind: the Root camera for every page but the
        // camera's, which gets the Horn.
        SD_Struct* wrong = std::string(p.kind) == "COMP_CAMERA" ? spine : root;
        // Holds what the pages report as errors while it lives, read back through err().
        sylvo_test::ReportCapture capture;
        page->edit(nullptr);
        page->edit(wrong);
        // Exactly two lines, the null one first; for the horn page the second reads "ERROR:
        // SVHornComponentEditor::edit(), SD_Struct_ptr must be of type COMP_HORN".
        EXPECT_EQ(capture.err(), std::string("ERROR: ") + p.name + "::edit(), cannot edit a NULL pointer\n" +
                                     "ERROR: " + p.name + "::edit(), SD_Struct_ptr must be of type " + p.kind + "\n");
        // Neither refused call binds the page.
        EXPECT_EQ(page->boundNode(), nullptr);
    }
}

} // namespace

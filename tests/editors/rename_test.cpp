// Renaming the bound component from any Name editor of its page.
#include "tests/editors/component_page_fixture.h"

#include "facade/sv_global.h"
#include "model/unit.h"

namespace editor_test {
namespace {

using Rename = ComponentPageTest;

// Typing a name; an empty one is the field cleared.
void typeName(QLineEdit* field, const QString& text)
{
    // A non-empty name is typed. An empty one cannot be typed, so the field is selected, deleted
    // and confirmed with Return.
    if (!text.isEmpty())
        return typeInto(field, text);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClick(field, Qt::Key_Return);
}

// Every Name editor of the page shows this name.
void expectNamesShown(const TestPage* page, const char* name)
{
    // The page's own Name editor and those of the basic, primitive and material tabs must all
    // agree.
    for (SVStringEditor* e : {page->name, basicTab().name, primitiveTab().name, materialTab().name})
        EXPECT_EQ(e->field()->text(), name);
}

// Renaming box to the existing "sphere" brings a "Name Conflict" box, and "sphere+" is stored in
// its place.
TEST_F(Rename, AClashStoresTheUniqueNameInEveryKeyAndEveryNameEditor)
{
    TestPage* page = makePage();
    bind(page, "box");
    showTab(page, BASIC_TAB);
    int repaints = 0;
    // Wraps the installed repaint hook so calls are counted while the hook it replaces still runs.
    EditorHooks counted = editorHooks();
    counted.repaintHierarchy = [&repaints, inner = counted.repaintHierarchy] {
        ++repaints;
        inner();
    };
    installEditorHooks(counted);
    // The OK answer is scripted before the typing that opens the box.
    boxes->press("OK");
    typeInto(basicTab().name->field(), QStringLiteral("sphere"));
    ASSERT_EQ(boxes->seen.size(), 1u);
    EXPECT_EQ(repaints, 1) << "the hierarchy shows the changed name at once";
    EXPECT_EQ(boxes->seen[0].title, "Name Conflict");
    EXPECT_EQ(boxes->seen[0].text, "There already was already a component named 'sphere'.\n"
                                   "The name has been changed to 'sphere+'.");
    EXPECT_EQ(findComponent("box"), nullptr);
    // Keys 0 and 1 both hold the renamed node.
    for (int key = 0; key < 2; ++key)
        EXPECT_NE(nodeInKey(key, "sphere+"), nullptr) << "key " << key;
    EXPECT_NE(findComponent("sphere"), nullptr) << "the other one keeps its name";
    expectNamesShown(page, "sphere+");
    EXPECT_EQ(page->boundNode(), findComponent("sphere+"));

    // A plain rename from the kind tab, no box.
    typeInto(page->name->field(), QStringLiteral("crate"));
    // The box count stays at 1, so the plain rename raised no box.
    EXPECT_EQ(boxes->seen.size(), 1u);
    expectNamesShown(page, "crate");
    EXPECT_NE(nodeInKey(1, "crate"), nullptr);

    // After the reopen only "crate" is found, neither earlier name.
    saveAndReopen();
    EXPECT_NE(findComponent("crate"), nullptr);
    EXPECT_EQ(findComponent("box"), nullptr);
    EXPECT_EQ(findComponent("sphere+"), nullptr);
}

// A backslash inside a name is accepted, unlike one at the end. Finding "sphere" after the reopen
// shows the file is still read past that name.
TEST_F(Rename, ABackslashInsideANameSurvivesSaving)
{
    TestPage* page = makePage();
    bind(page, "cone");
    typeInto(page->name->field(), QStringLiteral("cone\\2"));
    ASSERT_NE(findComponent("cone\\2"), nullptr);
    saveAndReopen();
    EXPECT_NE(findComponent("cone\\2"), nullptr);
    EXPECT_NE(findComponent("sphere"), nullptr) << "the rest of the file read too";
}

// A fresh history and zeroed counts mean that exactly one remember and one undo step come from the
// rename; undo then restores "cone".
TEST_F(Rename, UndoBringsTheOldNameBack)
{
    TestPage* page = makePage();
    bind(page, "cone");
    freshHistory();
    resetCounts();
    typeInto(page->name->field(), QStringLiteral("spire"));
    EXPECT_NE(findComponent("spire"), nullptr);
    EXPECT_EQ(remembers, 1);
    EXPECT_EQ(svGlobal::undoCount(), 1);
    window->editUndo();
    EXPECT_NE(findComponent("cone"), nullptr);
    EXPECT_EQ(findComponent("spire"), nullptr);
}

// A 29-character name fits; uniquifying it would not.
const char kLongest[] = "abcdefghijklmnopqrstuvwxyz012";
// sizeof counts the terminator, so 29 characters plus 1 equals SD_NODE_NAME_SIZE. A uniquified
// name with "+" would reach 30 and not fit.
static_assert(sizeof kLongest == SD_NODE_NAME_SIZE);

// One refused rename: the component to bind, the text typed, and the text the error box must show.
struct Refusal {
    const char* component;
    const char* typed;
    const char* box; // the error box's text
};

// The kLongest case clashes only because the test below first renames "circle" to kLongest.
const Refusal kRefusals[] = {
    {"Root", "Trunk", "Cannot rename the root."},
    {"box", "", "A component needs a name."},
    {"box", kLongest,
     "A component named 'abcdefghijklmnopqrstuvwxyz012' exists already, and the unique name "
     "'abcdefghijklmnopqrstuvwxyz012+' has 30 characters; a component name holds at most 29."},
    // The model file quotes names: these would make it unreadable.
    {"box", "a\"b", "A component name cannot hold '\"'."},
    {"box", "ab\\", "A component name cannot end in '\\'."},
    // Refused by the Name editor itself before it reaches the page.
    {"box", "abcdefghijklmnopqrstuvwxyz0123", "This text has 30 characters; the field holds at most 29."},
};

// Each refusal is typed into the kind tab's Name editor and into the material tab's. Each must
// bring exactly one "Error" box and no undo step, and must leave the node's name, its key 1 entry
// and every editor showing the old name.
TEST_F(Rename, RefusedNamesLeaveTheStoredName)
{
    TestPage* page = makePage();
    // A component with the longest name, in both keys.
    ASSERT_TRUE(svGlobal::keySequence().renameStruct("circle", kLongest));
    ASSERT_NE(nodeInKey(1, kLongest), nullptr);

    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.typed);
        SD_Struct* node = bind(page, r.component);
        for (SVStringEditor* editor : {page->name, materialTab().name}) {
            // The box count before typing, so each round checks for exactly one new box.
            const size_t seen = boxes->seen.size();
            boxes->press("OK");
            resetCounts();
            typeName(editor->field(), QString::fromLatin1(r.typed));
            EXPECT_EQ(remembers, 0) << "no undo step";
            ASSERT_EQ(boxes->seen.size(), seen + 1) << "one error box";
            EXPECT_EQ(boxes->seen.back().title, "Error");
            EXPECT_EQ(boxes->seen.back().text, r.box);
            EXPECT_STREQ(node->name, r.component);
            EXPECT_NE(nodeInKey(1, r.component), nullptr);
            expectNamesShown(page, r.component);
        }
    }
}

TEST_F(Rename, AFailedRenameSaysSoAndLeavesTheStoredName)
{
    window->openFile(copyExamples({"instance.svr"}).c_str());
    TestPage* page = makePage(COMP_INSTANCE);
    // An entity of that name makes the Instance's rename fail.
    svEntity copy = svGlobal::unit().findEntity("flower").duplicate();
    ASSERT_TRUE(copy);
    std::strcpy(copy.pointer()->target, "stalk");

    // The rename fails with its own message, and the stored name and every Name editor keep
    // "flower".
    SD_Struct* flower = bind(page, "flower");
    boxes->press("OK");
    typeInto(basicTab().name->field(), QStringLiteral("stalk"));
    ASSERT_EQ(boxes->seen.size(), 1u);
    EXPECT_EQ(boxes->seen[0].text, "The component 'flower' could not be renamed to 'stalk'.");
    EXPECT_STREQ(flower->name, "flower");
    expectNamesShown(page, "flower");
}

} // namespace
} // namespace editor_test

// The hierarchy viewer as the user meets it in the main window: clicks,
// drags and keys at the points the grid puts the components, each checked
// in the model through the facade and in the undo history; the layout of
// shared, grouped and cyclic hierarchies; drops; keys; the selection
// across undo and key copies.
#include "tests/app/hierarchy_fixture.h"

#include "app/hierarchy_icons.h"
#include "editors/gui_helpers.h"
#include "facade/primitive_handle.h"
#include "model/primitive.h"
#include "tests/support/paths.h"
#include "tests/support/reference_image.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QUrl>

#include <fstream>
#include <functional>
#include <iterator>
#include <algorithm>
#include <vector>

using sylvo_test::HierarchyTest;

// Makes the fixture's protected helpers public so that the row lambdas, which receive the test as
// a T&, can call them.
class ViewerTable : public HierarchyTest {
public:
    using HierarchyTest::band;
    using HierarchyTest::cellOf;
    using HierarchyTest::click;
    using HierarchyTest::drag;
    using HierarchyTest::emptySpace;
    using HierarchyTest::icon;
    using HierarchyTest::linkKind;
    using HierarchyTest::viewer;
    using HierarchyTest::window;

    // Sends the key straight to the viewer widget, so the viewer needs no focus of its own.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(viewer, Qt::Key(k), mods); }
    int count() const { return componentCount(); }
    // Set inside a row's act and read by its check, carrying the component count from one lambda
    // to the other.
    int count_before = 0;
};

namespace {

// act is the user's gesture. box is a prefix of the refusal text expected. undo_steps is the exact
// change in undoCount. check then reads the model through the facade.
struct Row {
    const char* name;
    std::function<void(ViewerTable&)> act;
    const char* box; // the refusal shown, or null
    int undo_steps;  // snapshots the act takes
    std::function<void(ViewerTable&)> check;
};

} // namespace

TEST_F(ViewerTable, EachClickDragAndKeyDoesWhatTheUserMeant)
{
    using T = ViewerTable;
    const Row rows[] = {
        {"click selects and opens", [](T& t) { t.click(t.icon("trunk")); }, nullptr, 0,
         [](T& t) {
             // The fixture's reading of currentComponent and the viewer's own selectedName must
             // agree.
             EXPECT_EQ(selectedName(t.viewer), "trunk");
             EXPECT_EQ(t.viewer->selectedName(), "trunk");
         }},
        {"drag reparents", [](T& t) { t.drag(t.icon("twig"), t.icon("lonely")); }, nullptr, 1,
         [](T& t) {
             EXPECT_EQ(t.linkKind("branch", "twig"), 0) << "gone from the parent it was dragged from";
             EXPECT_EQ(t.linkKind("lonely", "twig"), SV_LINK_CHILDREN) << "a Simple's own list is its children";
             // A reparent leaves nothing selected.
             EXPECT_EQ(t.viewer->currentComponent(), nullptr);
         }},
        {"shift-drag adds a parent", [](T& t) { t.drag(t.icon("twig"), t.icon("lonely"), Qt::ShiftModifier); },
         nullptr, 1,
         [](T& t) {
             // Shift keeps the old link to branch and adds the new one under lonely.
             EXPECT_EQ(t.linkKind("branch", "twig"), SV_LINK_CHILDREN);
             EXPECT_EQ(t.linkKind("lonely", "twig"), SV_LINK_CHILDREN);
         }},
        {"drag under the second parent of a shared one",
         [](T& t) { t.drag(t.icon("shared", 1), t.icon("lonely")); }, nullptr, 1,
         [](T& t) {
             // icon("shared", 1) is the second cell showing shared, at (1,3) under branch.
             EXPECT_EQ(t.linkKind("branch", "shared"), 0) << "the copy dragged was the one under branch";
             EXPECT_EQ(t.linkKind("trunk", "shared"), SV_LINK_CHILDREN);
             EXPECT_EQ(t.linkKind("lonely", "shared"), SV_LINK_CHILDREN);
         }},
        {"drop onto a descendant", [](T& t) { t.drag(t.icon("trunk"), t.icon("twig")); },
         "Cannot make a component the child of one of it's own children.", 0,
         [](T& t) {
             // The refused drop leaves trunk under Root and takes no undo step.
             EXPECT_EQ(t.linkKind("Root", "trunk"), SV_LINK_CHILDREN);
             EXPECT_EQ(t.linkKind("twig", "trunk"), 0);
         }},
        {"camera drag", [](T& t) { t.drag(t.icon("Root"), t.icon("lonely")); }, "Cannot reparent the camera.", 0,
         [](T& t) { EXPECT_EQ(t.linkKind("lonely", "Root"), 0); }},
        {"release on empty space unlinks", [](T& t) { t.drag(t.icon("twig"), t.emptySpace()); }, nullptr, 1,
         [](T& t) {
             EXPECT_EQ(t.linkKind("branch", "twig"), 0);
             EXPECT_NE(findComponent("twig"), nullptr) << "a root now";
             int c = -1, r = -1;
             // As a root, twig is drawn on the top row.
             EXPECT_TRUE(t.cellOf("twig", &c, &r));
             EXPECT_EQ(r, 0);
         }},
        {"a root released on empty space", [](T& t) { t.drag(t.icon("lonely"), t.emptySpace()); }, nullptr, 0,
         [](T& t) {
             // lonely is already a root with no link to cut, so nothing in the model changes and
             // no step is taken.
             EXPECT_NE(findComponent("lonely"), nullptr);
             EXPECT_EQ(t.viewer->currentComponent(), nullptr) << "only the selection went";
         }},
        {"delete a shared component",
         [](T& t) {
             t.click(t.icon("shared"));
             t.key(Qt::Key_Delete);
         },
         "The component named 'shared' is shared by", 0,
         [](T& t) {
             // shared hangs from both trunk and branch, so the delete is refused and the model
             // stays unmodified.
             EXPECT_NE(findComponent("shared"), nullptr);
             EXPECT_FALSE(t.window->hasUnsavedWork()) << "a refused delete changes nothing";
         }},
        {"delete a locked component",
         [](T& t) {
             t.click(t.icon("twig"));
             // The lock makes the delete do nothing without a box; the loop unlocks twig after
             // every row.
             t.viewer->lockComponent(findComponent("twig"));
             t.key(Qt::Key_Delete);
         },
         nullptr, 0, [](T&) { EXPECT_NE(findComponent("twig"), nullptr); }},
        {"delete with Backspace",
         [](T& t) {
             t.click(t.icon("twig"));
             t.key(Qt::Key_Backspace);
         },
         nullptr, 1,
         [](T& t) {
             // Backspace deletes as Delete does: twig, its link from branch and the selection all
             // go.
             EXPECT_EQ(findComponent("twig"), nullptr);
             EXPECT_EQ(t.linkKind("branch", "twig"), 0);
             EXPECT_EQ(t.viewer->currentComponent(), nullptr);
         }},
        {"delete the camera",
         [](T& t) {
             t.click(t.icon("Root"));
             t.key(Qt::Key_Delete);
         },
         "Cannot delete camera.", 0, [](T&) { EXPECT_NE(findComponent("Root"), nullptr); }},
        {"delete with nothing selected",
         [](T& t) {
             // Clicking empty space clears the selection first.
             t.click(t.emptySpace());
             t.key(Qt::Key_Delete);
         },
         "No component selected to remove.", 0, [](T&) {}},
        {"Ctrl+C copies without links",
         [](T& t) {
             t.count_before = t.count();
             t.click(t.icon("branch"));
             // The copy brings no links along, so exactly one component is added.
             t.key(Qt::Key_C, Qt::ControlModifier);
         },
         nullptr, 1, [](T& t) { EXPECT_EQ(t.count(), t.count_before + 1); }},
        {"Ctrl+K copies the subtree",
         [](T& t) {
             t.count_before = t.count();
             t.click(t.icon("branch"));
             t.key(Qt::Key_K, Qt::ControlModifier);
         },
         nullptr, 1, [](T& t) { EXPECT_EQ(t.count(), t.count_before + 3) << "branch, twig and shared"; }},
        {"Ctrl+H hides",
         [](T& t) {
             t.click(t.icon("twig"));
             t.key(Qt::Key_H, Qt::ControlModifier);
         },
         nullptr, 1, [](T&) { EXPECT_TRUE(svGlobal::keySequence().isHidden("twig")); }},
        {"Ctrl+G groups and the subtree goes from the picture",
         [](T& t) {
             t.click(t.icon("branch"));
             // Grouping branch removes its subtree from the picture.
             t.key(Qt::Key_G, Qt::ControlModifier);
         },
         nullptr, 1,
         [](T& t) {
             EXPECT_TRUE(svGlobal::keySequence().isGroup("branch"));
             int c, r;
             // twig hangs only under branch, so it leaves the grid; shared also hangs from trunk,
             // so it stays.
             EXPECT_FALSE(t.cellOf("twig", &c, &r));
             EXPECT_TRUE(t.cellOf("shared", &c, &r)) << "still under trunk";
         }},
        {"C without Control does nothing",
         [](T& t) {
             t.count_before = t.count();
             t.click(t.icon("branch"));
             // A plain C reaches the viewer but is no shortcut.
             t.key(Qt::Key_C);
         },
         nullptr, 0, [](T& t) { EXPECT_EQ(t.count(), t.count_before); }},
        {"a link takes kind 512 into a Horn's own list",
         [](T& t) {
             // The band click selects the link from branch into twig, not twig itself; interface
             // index 1 gives that link SV_LINK_TYPE.
             t.click(t.band("twig"));
             t.viewer->setLinkTypeFromInterface(1);
         },
         nullptr, 1,
         [](T& t) {
             EXPECT_EQ(t.linkKind("branch", "twig"), SV_LINK_TYPE);
             // currentLink names a link by the component it leads into.
             EXPECT_EQ(t.viewer->currentLink(), findComponent("twig"));
         }},
        {"a link takes kind 16",
         [](T& t) {
             t.click(t.band("twig"));
             t.viewer->setLinkTypeFromInterface(2);
         },
         nullptr, 1, [](T& t) { EXPECT_EQ(t.linkKind("branch", "twig"), SV_LINK_LEAFS); }},
        {"a link keeps kind 1",
         [](T& t) {
             t.click(t.band("twig"));
             t.viewer->setLinkTypeFromInterface(0);
         },
         nullptr, 0,
         [](T& t) {
             // The link already has SV_LINK_CHILDREN, so index 0 changes nothing and takes no
             // step.
             EXPECT_EQ(t.linkKind("branch", "twig"), SV_LINK_CHILDREN);
             EXPECT_EQ(t.viewer->linkKind(), SV_LINK_CHILDREN);
         }},
        {"a link under a Simple stays simple when the window's control asks for multiple",
         [](T& t) {
             t.click(t.band("branch"));
             auto* choice = t.window->hierarchyWindow()->findChild<QComboBox*>(QStringLiteral("qLinkCB"));
             ASSERT_NE(choice, nullptr);
             // The control shows the selected link's kind, the link from trunk into branch.
             ASSERT_EQ(choice->currentText(), "simple") << "the selected link's kind";
             // Key_Down moves the control from simple to multiple.
             QTest::keyClick(choice, Qt::Key_Down);
             EXPECT_EQ(choice->currentText(), "multiple");
         },
         nullptr, 0,
         [](T& t) {
             EXPECT_EQ(t.linkKind("trunk", "branch"), SV_LINK_CHILDREN);
             // The control sets the kind that later links take, while the link from trunk keeps
             // its kind and the model is untouched.
             EXPECT_EQ(t.viewer->linkKind(), SV_LINK_TYPE) << "the kind new links take";
             EXPECT_FALSE(t.window->hasUnsavedWork());
         }},
        {"clicking a leaf link makes its kind current",
         [](T& t) {
             // The current kind is reset to children first, so only the click on the leaf link can
             // make it SV_LINK_LEAFS.
             t.viewer->setLinkTypeFromInterface(0);
             t.click(t.band("leafy"));
         },
         nullptr, 0,
         [](T& t) {
             EXPECT_EQ(t.viewer->linkKind(), SV_LINK_LEAFS);
             // leafy is marked Reference in the family, so its link reads as re-used.
             EXPECT_TRUE(t.viewer->isReferenceLink());
         }},
        {"re-use of a link",
         [](T& t) {
             t.click(t.band("twig"));
             t.viewer->referenceLink(true);
         },
         nullptr, 1, [](T&) { EXPECT_TRUE(svGlobal::keySequence().isReference("twig")); }},
        {"recursion of a link",
         [](T& t) {
             t.click(t.band("twig"));
             // The text "7" becomes twig's first recursion value.
             t.viewer->setLinkRecursion(QStringLiteral("7"));
         },
         nullptr, 1, [](T&) { EXPECT_EQ(findComponent("twig")->recursion[0].value, 7); }},
        {"recursion without a link", [](T& t) { t.viewer->setLinkRecursion(QStringLiteral("7")); },
         "Please select a link to set recursion on.", 0, [](T&) {}},
        {"add under the selected component",
         [](T& t) {
             t.count_before = t.count();
             t.click(t.icon("lonely"));
             // Adds a new Tree component as a child of lonely and selects it.
             t.viewer->addUnderSelectedComponent(COMP_TREE);
         },
         nullptr, 1,
         [](T& t) {
             EXPECT_EQ(t.count(), t.count_before + 1);
             SD_Struct* made = t.viewer->currentComponent();
             ASSERT_NE(made, nullptr) << "the new component is selected";
             EXPECT_EQ(componentKindIndex(made), COMP_TREE);
             EXPECT_EQ(t.linkKind("lonely", made->name), SV_LINK_CHILDREN);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row reopens the family, so each act meets the same model and the same grid.
        ASSERT_TRUE(window->openFile(family.c_str()));
        settle();
        // Each row starts with new links taking interface index 1, SV_LINK_TYPE.
        viewer->setLinkTypeFromInterface(1);
        const int undo_before = svGlobal::undoCount();
        if (row.box)
            boxes->press("OK");
        const size_t seen_before = boxes->seen.size();
        row.act(*this);
        EXPECT_EQ(boxes->pending(), 0u);
        if (row.box) {
            ASSERT_GT(boxes->seen.size(), seen_before);
            // Only the start of the text is compared, because refusals such as the shared one go
            // on to name more.
            EXPECT_TRUE(boxes->seen.back().text.startsWith(QString::fromLatin1(row.box)))
                << boxes->seen.back().text.toStdString();
        } else {
            EXPECT_EQ(boxes->seen.size(), seen_before) << "no box";
        }
        // The step count must match exactly, so a refused act must take no snapshot at all.
        EXPECT_EQ(svGlobal::undoCount() - undo_before, row.undo_steps);
        // Repainting lets the check read the grid as it is after the act.
        viewer->repaint();
        row.check(*this);
        // Unlocks twig after every row, so that a lock set by one row cannot reach the next.
        viewer->unlockComponent(findComponent("twig"));
    }
}

TEST_F(HierarchyTest, TheFamilyLiesOnTheGridAsDrawnAndTheClickSignalsCarryIt)
{
    struct Place {
        const char* name;
        int column, row, nth;
    };
    // The second cell showing shared, at (1,3), is the copy under branch.
    for (const Place& p : {Place{"Root", 0, 0, 0}, Place{"lonely", 4, 0, 0}, Place{"trunk", 0, 1, 0},
                           Place{"branch", 0, 2, 0}, Place{"shared", 2, 2, 0}, Place{"leafy", 3, 2, 0},
                           Place{"twig", 0, 3, 0}, Place{"shared", 1, 3, 1}}) {
        int c = -1, r = -1;
        ASSERT_TRUE(cellOf(p.name, &c, &r, p.nth)) << p.name;
        EXPECT_EQ(c, p.column) << p.name;
        EXPECT_EQ(r, p.row) << p.name;
    }
    EXPECT_EQ(viewer->rootName(), "lonely") << "the last root found";

    // The spies record each signal's arguments, so the payload of a click can be read back.
    QSignalSpy opened(viewer, &HierarchyViewer::openedComponent);
    QSignalSpy selected(viewer, &HierarchyViewer::selectedComponent);
    QSignalSpy link(viewer, &HierarchyViewer::selectedLink);
    click(icon("trunk"));
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(opened.last().at(0).value<SD_Struct_ptr>(), findComponent("trunk"));
    EXPECT_EQ(selected.last().at(0).value<SD_Struct_ptr>(), findComponent("trunk"));
    // A -1 as the link signal's second argument means no link kind: an icon click selects no link.
    EXPECT_EQ(link.last().at(1).toInt(), -1);

    click(band("branch"));
    EXPECT_EQ(opened.last().at(0).value<SD_Struct_ptr>(), nullptr) << "a link opens nothing";
    EXPECT_EQ(link.last().at(0).value<SD_Struct_ptr>(), findComponent("branch"));
    // A band click carries the component the link leads into, and that link's kind.
    EXPECT_EQ(link.last().at(1).toInt(), SV_LINK_CHILDREN);

    // The hit edges: the icon's lower right 22/57 of a cell, the band of 35
    // pixels above it (below the icons of the row above); the 35 pixels left
    // of an icon are nothing.
    const QPoint twig = HierarchyViewer::cellTopLeft(0, 3);
    struct Hit {
        QPoint at;
        const char* component;
        const char* link;
    };
    // These offsets are measured from twig's icon corner. 1..21 lies inside the icon, x 0 and x 23
    // are beside it, and y -1 to -35 is the band into twig. y -36 reaches branch's icon above, and
    // x 30 in the band belongs to the link into shared in the next column.
    for (const Hit& h : {Hit{twig + QPoint(1, 1), "twig", nullptr}, Hit{twig + QPoint(21, 21), "twig", nullptr},
                         Hit{twig + QPoint(0, 5), nullptr, nullptr}, Hit{twig + QPoint(5, -1), nullptr, "twig"},
                         Hit{twig + QPoint(5, -35), nullptr, "twig"}, Hit{twig + QPoint(5, -36), "branch", nullptr},
                         Hit{twig + QPoint(23, 5), nullptr, nullptr},
                         Hit{twig + QPoint(30, -10), nullptr, "shared"}}) {
        // Clicking empty space first clears both selections, so each hit starts from nothing.
        click(emptySpace());
        click(h.at);
        SCOPED_TRACE(testing::Message() << h.at.x() << "," << h.at.y());
        EXPECT_EQ(selectedName(viewer), h.component ? h.component : "");
        SD_Struct* l = viewer->currentLink();
        EXPECT_EQ(l ? std::string(l->name) : "", h.link ? h.link : "");
    }
}

TEST_F(HierarchyTest, RightClickSelectsAndAsksForTheMenuAtThePointer)
{
    QSignalSpy right(viewer, &HierarchyViewer::rightClick);
    click(icon("branch"), Qt::RightButton);
    ASSERT_EQ(right.count(), 1);
    // The signal carries the pointer in global coordinates, ready for a popup menu.
    EXPECT_EQ(right.first().at(0).toPoint(), viewer->mapToGlobal(icon("branch")));
    EXPECT_EQ(selectedName(viewer), "branch");
}

TEST_F(HierarchyTest, WhileNotInteractiveTheTreePaintsButTakesNoInput)
{
    // Input is turned off while the widget stays enabled, so it keeps painting.
    window->disableHierarchy();
    EXPECT_FALSE(viewer->interactive());
    EXPECT_TRUE(viewer->isEnabled()) << "the widget itself stays enabled";
    const int undo_before = svGlobal::undoCount();
    click(icon("twig"));
    drag(icon("twig"), icon("lonely"));
    QTest::keyClick(viewer, Qt::Key_Delete);
    // A palette drop is refused too.
    dropText(emptySpace(), QStringLiteral("type:component;id:0;"));
    // None of the clicks, drags, keys or drops took a step or changed a link.
    EXPECT_EQ(svGlobal::undoCount(), undo_before);
    EXPECT_EQ(viewer->currentComponent(), nullptr);
    EXPECT_EQ(linkKind("branch", "twig"), SV_LINK_CHILDREN);
    int c, r;
    EXPECT_TRUE(cellOf("twig", &c, &r)) << "still painted";
    // Re-enabling brings clicks back at once.
    window->enableHierarchy();
    click(icon("twig"));
    EXPECT_EQ(selectedName(viewer), "twig");
}

TEST_F(HierarchyTest, PaletteDropsCreateComponentsAndSetPrimitives)
{
    const int count = componentCount();
    const int undo_first = svGlobal::undoCount();
    // The text type:component;id:N; makes a component of kind N. Dropped on empty space, it
    // becomes a root under a default name, HyperPatch for a patch.
    dropText(emptySpace(), QStringLiteral("type:component;id:%1;").arg(COMP_PATCH));
    EXPECT_EQ(svGlobal::undoCount(), undo_first + 1);
    EXPECT_EQ(componentCount(), count + 1);
    SD_Struct* made = findComponent("HyperPatch");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(componentKindIndex(made), COMP_PATCH);
    EXPECT_EQ(findParent("HyperPatch"), nullptr) << "a new root";

    viewer->setLinkTypeFromInterface(0);
    // Dropped on an icon, the new component is linked under it with the current kind, here index
    // 0.
    dropText(icon("branch"), QStringLiteral("type:component;id:%1;").arg(COMP_LEAF));
    EXPECT_EQ(linkKind("branch", "Leaf"), SV_LINK_CHILDREN) << "linked with the current kind";

    // Closing the previous bracket lets the next drop's step be counted on its own.
    endBurst();
    const int undo_before = svGlobal::undoCount();
    // An unknown kind makes no component, yet the drop's bracket still adds a step.
    dropText(emptySpace(), QStringLiteral("type:component;id:99;"));
    EXPECT_EQ(componentCount(), count + 2) << "no component of an unknown kind";
    EXPECT_EQ(svGlobal::undoCount(), undo_before + 1) << "the drop is bracketed all the same";

    endBurst();
    // A primitive drop sets twig's primitive type and selects twig.
    dropText(icon("twig"), QStringLiteral("type:primitive;id:5;"));
    EXPECT_EQ(primitiveTypeIndex(findComponent("twig")), 5);
    EXPECT_EQ(selectedName(viewer), "twig") << "the component dropped on is selected";

    // The refusal box is answered in advance: a primitive must land on a component.
    boxes->press("OK");
    dropText(emptySpace(), QStringLiteral("type:primitive;id:6;"));
    ASSERT_FALSE(boxes->seen.empty());
    EXPECT_TRUE(boxes->seen.back().text.startsWith("Primitives must be dragged onto components."));
    EXPECT_EQ(viewer->currentComponent(), nullptr);

    boxes->press("OK");
    dropText(icon("twig"), QStringLiteral("something else"));
    EXPECT_TRUE(boxes->seen.back().text.startsWith("Cannot drop this object into the scenegraph."));
    // The count holds the unknown-kind drop and the primitive drop on twig, and nothing more.
    EXPECT_EQ(svGlobal::undoCount(), undo_before + 2) << "refused drops take no step";
}

TEST_F(HierarchyTest, ADroppedModelFileAsksFirstAndCancelKeepsTheWork)
{
    const std::string other = copyExamples({"horn.svr"});
    click(icon("twig"));
    // Hiding twig gives the model unsaved work, so the dropped file must ask first.
    QTest::keyClick(viewer, Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(window->hasUnsavedWork());

    QMimeData mime;
    // A drop carrying a local file URL is a request to load that file.
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(other))});
    boxes->press("Cancel");
    drop(emptySpace(), &mime);
    EXPECT_EQ(boxes->seen.back().title, "Save?");
    EXPECT_EQ(window->fileName(), family);
    EXPECT_TRUE(svGlobal::keySequence().isHidden("twig")) << "the edit stays";
    EXPECT_TRUE(window->hasUnsavedWork());
    EXPECT_EQ(window->statusText(), "Loading aborted.");

    // No discards the hidden twig and loads horn.svr.
    boxes->press("No");
    drop(emptySpace(), &mime);
    EXPECT_EQ(window->fileName(), other);
    EXPECT_FALSE(window->hasUnsavedWork());
    EXPECT_NE(findComponent("spine"), nullptr);
    EXPECT_EQ(viewer->currentComponent(), nullptr) << "nothing points into the freed model";
    settle();
    int c, r;
    EXPECT_TRUE(cellOf("spine", &c, &r));

    // The text protocol's file key, escaped as a URL, without a question
    // now that nothing is unsaved.
    std::string escaped = "file://" + family;
    // The dot before svr is written as %2E, so the drop finds family.svr only if the viewer
    // decodes the URL.
    escaped.replace(escaped.rfind('.'), 1, "%2E");
    dropText(emptySpace(), QString::fromStdString(escaped + ";"));
    EXPECT_EQ(window->fileName(), family);
    EXPECT_NE(findComponent("twig"), nullptr);
}

TEST_F(HierarchyTest, AReparentSurvivesSaveAndReload)
{
    drag(icon("twig"), icon("lonely"));
    const std::string saved = scratchFile("saved.svr");
    // Saved through saveFile, so no dialog is involved.
    ASSERT_EQ(window->saveFile(saved.c_str(), ".svr", true, SAVE_MODEL), SAVE_WRITTEN);
    ASSERT_TRUE(window->openFile(saved.c_str()));
    settle();
    EXPECT_EQ(linkKind("lonely", "twig"), SV_LINK_CHILDREN);
    EXPECT_EQ(linkKind("branch", "twig"), 0);
    int c = -1, r = -1;
    // lonely is a root on row 0, so twig, directly below it, is on row 1.
    ASSERT_TRUE(cellOf("twig", &c, &r));
    EXPECT_EQ(r, 1) << "drawn under lonely";
}

TEST_F(HierarchyTest, AnEditOfTheSelectedComponentReachesEveryKeyAndUndoReselectsIt)
{
    svKeySequence seq = svGlobal::keySequence();
    // A second key, interpolated at time 0.5, lets the edit be checked in more than one model.
    ASSERT_TRUE(seq.insertInterpolatedKey(0.5f));
    ASSERT_GE(seq.keyCount(), 2);
    click(icon("twig"));
    viewer->setPrimitiveTypeOnSelectedComponent(6);
    // Each key has its own model, so twig is looked up by name in each one.
    for (int k = 0; k < seq.keyCount(); ++k) {
        svStructIterator nodes(seq.keyAt(k).model());
        SD_Struct* twig = nullptr;
        for (svStruct s = nodes.first(); s; s = nodes.next())
            if (std::strcmp(s.name(), "twig") == 0)
                twig = s.pointer();
        ASSERT_NE(twig, nullptr) << "key " << k;
        EXPECT_EQ(primitiveTypeIndex(twig), 6) << "key " << k;
    }

    window->editUndo();
    // Undo brings back a snapshot model. The viewer selects by name again, so currentComponent
    // points into that new model.
    SD_Struct* again = viewer->currentComponent();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, findComponent("twig")) << "the same name, in the model the undo brought back";
    EXPECT_NE(primitiveTypeIndex(again), 6);
    window->editRedo();
    EXPECT_EQ(viewer->currentComponent(), findComponent("twig"));
    EXPECT_EQ(primitiveTypeIndex(viewer->currentComponent()), 6);
    // The item saves read the same selection.
    EXPECT_EQ(window->currentComponent(), viewer->currentComponent());
    const std::string item = scratchFile("item.svr");
    // SAVE_ITEM writes the selected component, found through the window's currentComponent.
    ASSERT_EQ(window->saveFile(item.c_str(), ".svr", true, SAVE_ITEM), SAVE_WRITTEN);
    std::ifstream in(item);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Name \"twig\""), std::string::npos) << text;
}

// The primitive dropped on a component other than the selected one still
// reaches every key: the component dropped on is the one copied.
TEST_F(HierarchyTest, APrimitiveDroppedOnAnotherComponentReachesEveryKey)
{
    svKeySequence seq = svGlobal::keySequence();
    ASSERT_TRUE(seq.insertInterpolatedKey(0.5f));
    // lonely is selected while twig is the drop target, and the drop moves the selection to twig.
    click(icon("lonely"));
    dropText(icon("twig"), QStringLiteral("type:primitive;id:9;"));
    EXPECT_EQ(selectedName(viewer), "twig");
    for (int k = 0; k < seq.keyCount(); ++k) {
        svStructIterator nodes(seq.keyAt(k).model());
        for (svStruct s = nodes.first(); s; s = nodes.next())
            if (std::strcmp(s.name(), "twig") == 0) {
                EXPECT_EQ(primitiveTypeIndex(s.pointer()), 9) << "key " << k;
            }
    }
}

TEST_F(HierarchyTest, NewAndOpenLeaveNoSelectionIntoTheOldModel)
{
    click(icon("twig"));
    ASSERT_NE(viewer->currentComponent(), nullptr);
    window->fileNew();
    // New frees the old model, so the selection into it is cleared.
    EXPECT_EQ(viewer->currentComponent(), nullptr);
    settle();
    click(emptySpace());
    ASSERT_TRUE(window->openFile(family.c_str()));
    settle();
    click(icon("branch"));
    // Reopening the same file also frees the old model, so both the selection and the viewer's
    // target are cleared.
    ASSERT_TRUE(window->openFile(family.c_str()));
    EXPECT_EQ(viewer->currentComponent(), nullptr);
    EXPECT_EQ(viewer->target().component, nullptr);
}

// Models a user can load that the layout must survive: links that close
// cycles (a component in its own Children, two that name each other with
// no root above them) and a hierarchy wider and deeper than the grid.
TEST_F(HierarchyTest, CyclesAndModelsBeyondTheGridPaintWithoutHarm)
{
    const std::string cyclic = writeModel("cyclic.svr", R"(Version 0.93
Model {
Struct {
Name "Root"
Children {
  "self"
}
Camera {
}
}
Struct {
Name "self"
Children {
  "self"
  "ping"
}
}
Struct {
Name "ping"
Children {
  "self"
}
}
Struct {
Name "yin"
Children {
  "yang"
}
}
Struct {
Name "yang"
Children {
  "yin"
}
}
}
)");
    ASSERT_TRUE(window->openFile(cyclic.c_str()));
    settle();
    for (const char* name : {"Root", "self", "ping", "yin", "yang"}) {
        int c, r;
        EXPECT_TRUE(cellOf(name, &c, &r)) << name << " is shown";
    }
    int c = -1, r = -1;
    ASSERT_TRUE(cellOf("self", &c, &r, 1));
    EXPECT_EQ(r, 2) << "the link into itself is drawn once, one row down, and not followed";
    click(icon("self"));
    // A drag still reparents in a model with cycles.
    drag(icon("ping"), icon("Root"));
    EXPECT_EQ(linkKind("Root", "ping"), SV_LINK_CHILDREN);

    // 70 children in a row and a chain 70 deep.
    std::string wide = "Version 0.93\nModel {\nStruct {\nName \"Root\"\nChildren {\n";
    for (int i = 0; i < 70; ++i)
        wide += "  \"w" + std::to_string(i) + "\"\n";
    wide += "  \"d0\"\n}\nCamera {\n}\n}\n";
    for (int i = 0; i < 70; ++i)
        wide += "Struct {\nName \"w" + std::to_string(i) + "\"\n}\n";
    for (int i = 0; i < 70; ++i) {
        wide += "Struct {\nName \"d" + std::to_string(i) + "\"\n";
        if (i + 1 < 70)
            wide += "Children {\n  \"d" + std::to_string(i + 1) + "\"\n}\n";
        wide += "}\n";
    }
    wide += "}\n";
    // Root holds w0..w69 and then d0 on row 1, so everything from column 64 on falls outside the
    // grid.
    ASSERT_TRUE(window->openFile(writeModel("wide.svr", wide).c_str()));
    testing::internal::CaptureStderr();
    settle();
    const std::string err = testing::internal::GetCapturedStderr();
    // The report counts w64..w69 and the chain from d0 as the seven subtrees that could not be
    // placed.
    EXPECT_NE(err.find("ERROR: HierarchyViewer::paintEvent(), 7 subtree(s) beyond the 64 x 64 grid not shown, the "
                       "first at [w64]"),
              std::string::npos)
        << err;
    EXPECT_TRUE(cellOf("w63", &c, &r));
    EXPECT_EQ(c, 63);
    EXPECT_FALSE(cellOf("w64", &c, &r));
    EXPECT_FALSE(cellOf("d0", &c, &r)) << "the chain came after the grid's last column";
    // That is 10 pixels of margin, 63 steps of 57 and 67 for the last cell: 3668 pixels.
    EXPECT_EQ(viewer->width(), 10 + 57 * 63 + 67) << "the widget spans the whole grid";
    // Far out on the grid, a click still selects.
    window->hierarchyWindow()->scrollArea()->ensureVisible(10 + 57 * 63 + 11, 10 + 57 + 11, 80, 80);
    settle();
    click(icon("w63"));
    EXPECT_EQ(selectedName(viewer), "w63");
}

TEST_F(HierarchyTest, AChainDeeperThanTheGridStopsAtItsLastRow)
{
    std::string deep = "Version 0.93\nModel {\nStruct {\nName \"Root\"\nChildren {\n  \"d0\"\n}\nCamera {\n}\n}\n";
    for (int i = 0; i < 70; ++i) {
        deep += "Struct {\nName \"d" + std::to_string(i) + "\"\n";
        if (i + 1 < 70)
            deep += "Children {\n  \"d" + std::to_string(i + 1) + "\"\n}\n";
        deep += "}\n";
    }
    deep += "}\n";
    ASSERT_TRUE(window->openFile(writeModel("deep.svr", deep).c_str()));
    testing::internal::CaptureStderr();
    settle();
    const std::string err = testing::internal::GetCapturedStderr();
    // d0 sits on row 1 under Root, so d62 reaches the last row, 63, and the one subtree left out
    // starts at d63.
    EXPECT_NE(err.find("1 subtree(s) beyond the 64 x 64 grid not shown, the first at [d63]"), std::string::npos) << err;
    int c, r;
    EXPECT_TRUE(cellOf("d62", &c, &r));
    EXPECT_EQ(r, 63);
    EXPECT_FALSE(cellOf("d63", &c, &r));
    EXPECT_EQ(viewer->height(), 10 + 57 * 63 + 67);
}

TEST_F(HierarchyTest, ALinkToAMissingComponentIsReportedAndNotDrawn)
{
    const std::string broken = writeModel("broken.svr", R"(Version 0.93
Model {
Struct {
Name "Root"
Children {
  "here"
  "gone"
}
Camera {
}
}
Struct {
Name "here"
}
}
)");
    // The reader's report goes to stderr, which is checked, while stdout is dropped.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const bool opened = window->openFile(broken.c_str());
    settle();
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened) << "the reader keeps such a model and names the link";
    EXPECT_NE(err.find("no tree found for [gone] while linking trees by name"), std::string::npos) << err;
    int c, r;
    // here, the linked component that exists, is still drawn.
    EXPECT_TRUE(cellOf("here", &c, &r));
}

// The picture of a sample hierarchy: labels cut to seven characters and
// "..", arrows for child and own-list links, bars for leaf links, dotted
// links into components marked for re-use, the group symbol with no
// subtree below it, hidden and selected variants.
TEST_F(HierarchyTest, ASampleHierarchyMatchesItsReviewedPicture)
{
    const std::string sample = writeModel("sample.svr", R"(Version 0.93
Model {
Struct {
Name "Root"
Children {
  "longbranch"
}
Camera {
}
}
Struct {
Name "longbranch"
Children {
  "seven77"
  "bundle"
}
Leafs {
  "leaf"
}
Tree {
Branches {
  "reused"
}
}
}
Struct {
Name "seven77"
Hide
}
Struct {
Name "bundle"
Group
Children {
  "inside"
}
}
Struct {
Name "inside"
}
Struct {
Name "leaf"
Leaf {
}
}
Struct {
Name "reused"
Reference
}
}
)");
    ASSERT_TRUE(window->openFile(sample.c_str()));
    // A second viewer, standalone and disabled, draws the opened model for the picture, apart from
    // the main window's layout.
    HierarchyViewer alone(nullptr, "qSample");
    alone.setEnabled(false);
    alone.resize(300, 260);
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    // seven77 is hidden in the file, so it shows the selected and hidden variant at once.
    alone.selectByName("seven77");
    alone.repaint();
    // Where each icon stands, apart from how the labels' font draws it.
    struct Place {
        const char* name;
        int column, row;
    };
    for (const Place& p : {Place{"Root", 0, 0}, Place{"longbranch", 0, 1}, Place{"seven77", 0, 2},
                           Place{"bundle", 1, 2}, Place{"reused", 2, 2}, Place{"leaf", 3, 2}}) {
        int c = -1, r = -1;
        // The places are read from the main window's viewer, which lays out the same opened model.
        EXPECT_TRUE(cellOf(p.name, &c, &r)) << p.name;
        EXPECT_EQ(c, p.column) << p.name;
        EXPECT_EQ(r, p.row) << p.name;
    }
    int c, r;
    // inside lies below the group bundle, so it is not drawn.
    EXPECT_FALSE(cellOf("inside", &c, &r));
    // Converting to RGB32 makes the comparison independent of the format the grab returns.
    const QImage picture = alone.grab().toImage().convertToFormat(QImage::Format_RGB32);
    sylvo_test::expect_matches_reference(picture, sylvo_test::source_path("tests/app/reference/hierarchy.png"),
                                         "hierarchy_sample");
}

TEST(HierarchyIcons, EveryKindAndTypeHasEightDistinctVariantsOfTheRightSize)
{
    // An application object must exist before any pixmap is built.
    ASSERT_NE(sylvo_test::qt_app(), nullptr);
    for (int kind = 0; kind < kComponentIconKinds; ++kind) {
        std::vector<QImage> distinct;
        for (int v = 0; v < kIconVariants; ++v) {
            const QImage p = componentIcon(kind, v).toImage();
            EXPECT_EQ(p.size(), QSize(kIconSize, kIconSize));
            // Counts the distinct pictures among a kind's variants by comparing each with those
            // kept so far.
            if (std::find(distinct.begin(), distinct.end(), p) == distinct.end())
                distinct.push_back(p);
        }
        // The camera cannot be hidden: its hidden pictures are its plain ones.
        EXPECT_EQ(distinct.size(), kind == COMP_CAMERA ? 4u : 8u) << "kind " << kind;
    }
    for (int type = 0; type < kPrimitiveIconTypes; ++type)
        for (int v = 0; v < kIconVariants; ++v)
            EXPECT_EQ(primitiveIcon(type, v).size(), QSize(kIconSize, kIconSize));
    // A kind outside the table, or a variant past the last, gives a null pixmap.
    EXPECT_TRUE(componentIcon(-1, 0).isNull());
    EXPECT_TRUE(componentIcon(15, 0).isNull());
    EXPECT_TRUE(primitiveIcon(0, 8).isNull());
    // Group pictures are the same symbol for every kind.
    EXPECT_EQ(componentIcon(COMP_HORN, 1).toImage(), componentIcon(COMP_TREE, 1).toImage());
    // The plain variant 0 differs from kind to kind.
    EXPECT_NE(componentIcon(COMP_HORN, 0).toImage(), componentIcon(COMP_TREE, 0).toImage());
}

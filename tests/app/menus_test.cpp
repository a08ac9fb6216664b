// The main window's menus as a user meets them: the shortcuts typed into
// the real window, the Edit entries following the hierarchy's selection and
// the undo history, the Edit menu popped up by a right click in the
// hierarchy, the Window entries and the Help menu's web entries.
#include "app/drag_window.h"
#include "app/help_addresses.h"
#include "app/parameter_editor_window.h"
#include "editors/gui_helpers.h"
#include "editors/line_edit.h"
#include "editors/string_editor.h"
#include "tests/app/hierarchy_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/page_popups.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include <functional>

using namespace sylvo_test;

class Menus : public HierarchyTest {
protected:
    // The family opened afresh, Undo allowed, new links simple: where each
    // row of the tables starts.
    void startFromTheFamily()
    {
        // Undo is re-enabled first because some rows end with it disabled. settle waits until the
        // opened family is shown. Making Simple the link type for new links puts that entry in the
        // checked state every table row expects to begin from.
        window->enableUndo();
        ASSERT_TRUE(window->openFile(family.c_str()));
        settle();
        window->editSetLinkTypeSimple();
    }
    // A key as the user types it, to whatever has the focus in the window.
    void type(Qt::Key key)
    {
        QWidget* focus = QApplication::focusWidget();
        // Falls back to the window when nothing has the focus, so the key still reaches the
        // window-wide shortcuts. Every key is sent with Ctrl held.
        QTest::keyClick(focus ? focus : window, key, Qt::ControlModifier);
    }

    void activate()
    {
        window->activateWindow();
        // Window-context shortcuts only fire in the active window, so the test stops here if
        // activation never arrives.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // Looks up an Edit entry by its text and returns null when no entry has that text. The tests
    // use this to see which label a toggled entry carries, for example Hide or UnHide.
    QAction* edit(const char* text) { return menu_entry(window, {"&Edit", text}); }
};

TEST_F(Menus, ShortcutsReachTheirCommandsFromAnywhereInTheWindow)
{
    activate();
    click(icon("branch"));
    viewer->setFocus();
    // The family's component count before any copy. Ctrl+C adds one and Ctrl+K adds three (branch,
    // twig and shared), giving start + 4.
    const int start = componentCount();

    type(Qt::Key_C);
    EXPECT_EQ(componentCount(), start + 1) << "Ctrl+C copies the component";
    // Closes the current burst of changes so the next command records its own undo step. Without
    // it the Ctrl+K copy could merge with the Ctrl+C copy, and Ctrl+Z would remove both.
    endBurst();
    click(icon("branch"));
    type(Qt::Key_K);
    EXPECT_EQ(componentCount(), start + 4) << "Ctrl+K copies branch, twig and shared";
    endBurst();

    type(Qt::Key_Z);
    // Going back from start + 4 to start + 1 shows that Ctrl+Z removed all three Ctrl+K copies as
    // one step.
    EXPECT_EQ(componentCount(), start + 1) << "Ctrl+Z undoes the last copy";
    EXPECT_EQ(window->statusText(), "Change undone.");
    type(Qt::Key_Y);
    EXPECT_EQ(componentCount(), start + 4) << "Ctrl+Y redoes it";
    endBurst();

    viewer->setFocus();
    click(icon("twig"));
    type(Qt::Key_H);
    EXPECT_TRUE(svGlobal::keySequence().isHidden("twig")) << "Ctrl+H";
    EXPECT_NE(edit("UnHide Component"), nullptr) << "the entry follows";
    endBurst();
    click(icon("branch"));
    type(Qt::Key_G);
    EXPECT_TRUE(svGlobal::keySequence().isGroup("branch")) << "Ctrl+G";
    EXPECT_NE(edit("UnGroup Component"), nullptr);
    endBurst();

    type(Qt::Key_S);
    EXPECT_EQ(window->statusText(), "File saved.") << "Ctrl+S";
    EXPECT_FALSE(window->hasUnsavedWork());
    // Rereads the saved file from disk. The count of start + 4 shows the saved text held the
    // copies.
    ASSERT_TRUE(window->loadFile(family.c_str()));
    EXPECT_EQ(componentCount(), start + 4) << "the copies are in the file";

    // Ctrl+A is Save As.
    const std::string saved = scratchFile("saved as.svr");
    // Queues the path for the next file dialog. A pending count of 0 afterwards shows that Ctrl+A
    // opened that dialog and used the answer.
    boxes->chooseFile(QString::fromStdString(saved));
    type(Qt::Key_A);
    EXPECT_EQ(boxes->pending(), 0u);
    EXPECT_EQ(window->fileName(), saved);
    ASSERT_TRUE(window->loadFile(saved.c_str()));
    // The shortcuts need the window active again: without a window manager
    // nothing gives the activation back after the file dialog.
    activate();
    EXPECT_TRUE(svGlobal::keySequence().isHidden("twig"));
    EXPECT_TRUE(svGlobal::keySequence().isGroup("branch"));
    const std::string again = scratchFile("again.svr");
    // Saves the reloaded model to a second file. Lines starting with "Queue " are dropped from
    // both texts before comparing, so they may differ between two saves of the same model.
    ASSERT_EQ(window->saveFile(again.c_str(), ".svr", true, SAVE_MODEL), SAVE_WRITTEN);
    EXPECT_EQ(without_lines(file_text(saved), "Queue "), without_lines(file_text(again), "Queue ")) << "the reloaded model is the saved one";

    viewer->setFocus();
    type(Qt::Key_N);
    EXPECT_EQ(window->statusText(), "New file.") << "Ctrl+N";
    EXPECT_EQ(window->fileName(), "");

    // The path is queued before Ctrl+O, and activation is asked for again afterwards for the same
    // reason as after Save As.
    boxes->chooseFile(QString::fromStdString(family));
    type(Qt::Key_O);
    activate();
    EXPECT_EQ(window->fileName(), family) << "Ctrl+O";
    EXPECT_NE(findComponent("trunk"), nullptr);

    // The flag is set before Ctrl+Q and cleared by it. With no unsaved work, no question box is
    // queued or needed.
    ASSERT_TRUE(restartFlag());
    type(Qt::Key_Q);
    EXPECT_FALSE(restartFlag()) << "Ctrl+Q quits a model without unsaved work";
}

// Inside a text field the field's own editing keys win over the menu's
// shortcuts: Ctrl+A selects the field's text, Ctrl+Z undoes its typing,
// Ctrl+C copies it. No dialog opens and the model stays as it was.
TEST_F(Menus, ATextFieldKeepsItsEditingKeys)
{
    activate();
    click(icon("branch"));
    QLineEdit* name = nullptr;
    // Finds the visible string editor whose text is the opened component's name. If more than one
    // matches, the last wins.
    for (SVStringEditor* e : window->parameterEditor()->findChildren<SVStringEditor*>())
        if (e->isVisible() && e->field()->text() == "branch")
            name = e->field();
    ASSERT_NE(name, nullptr) << "the Name field of the opened component";
    const int components = componentCount();
    const int undo_steps = svGlobal::undoCount();
    // A known status text, so any menu command a shortcut ran instead of the field would show up
    // by replacing it.
    window->statusMessage(QStringLiteral("before"));
    name->setFocus();

    type(Qt::Key_A);
    EXPECT_EQ(name->selectedText(), "branch") << "Ctrl+A selected the text";
    EXPECT_EQ(window->fileName(), family) << "no Save As";
    QTest::keyClicks(name, QStringLiteral("limb"));
    ASSERT_EQ(name->text(), "limb");
    type(Qt::Key_Z);
    EXPECT_EQ(name->text(), "branch") << "Ctrl+Z undid the typing";
    // The system clipboard is saved here and put back after the Ctrl+C check, so the test leaves
    // it as it found it.
    const QString clipboard = QApplication::clipboard()->text();
    type(Qt::Key_A);
    type(Qt::Key_C);
    EXPECT_EQ(QApplication::clipboard()->text(), "branch") << "Ctrl+C copied the text";
    QApplication::clipboard()->setText(clipboard);

    EXPECT_EQ(QApplication::focusWidget(), name) << "the keys were typed into the field";
    EXPECT_EQ(componentCount(), components) << "no component copied";
    // No undo step, no status change and an unchanged component count together show that no menu
    // command ran.
    EXPECT_EQ(svGlobal::undoCount(), undo_steps);
    EXPECT_EQ(window->statusText(), "before");
    EXPECT_NE(findComponent("branch"), nullptr);
}

TEST_F(Menus, EditEntriesFollowTheSelectionAndTheUndoHistory)
{
    // One table row: a setup run on the freshly opened family. The rest gives the expected enabled
    // state of File > Save Item, the editing entries, Re-Use Link, Undo and Redo, the labels the
    // Hide and Group entries carry, and which Set Link Type entry is checked.
    struct Row {
        const char* name;
        std::function<void()> setup;
        bool saveItem;
        bool editable; // copy, copy with children, hide, group, delete, set primitive
        bool reuse;
        bool undo;
        bool redo;
        const char* hide;
        const char* group;
        bool simple;
        bool multiple;
    };
    // A copy of branch closed as its own undo step, so Undo has exactly one step to offer.
    auto copy_branch = [&] {
        click(icon("branch"));
        window->editCopyComponent();
        endBurst();
    };
    const Row rows[] = {
        {"nothing selected", [&] { click(emptySpace()); }, false, false, false, false, false, "Hide Component",
         "Group Component", true, false},
        {"the Root camera", [&] { click(icon("Root")); }, true, false, false, false, false, "Hide Component",
         "Group Component", true, false},
        {"a Horn", [&] { click(icon("branch")); }, true, true, false, false, false, "Hide Component",
         "Group Component", true, false},
        {"a hidden component",
         [&] {
             // Hidden through the key sequence directly rather than the menu, so no undo step is
             // taken and Undo stays greyed in this row.
             svGlobal::keySequence().setHidden("twig", true);
             click(icon("twig"));
         },
         true, true, false, false, false, "UnHide Component", "Group Component", true, false},
        {"a grouped component",
         [&] {
             svGlobal::keySequence().setGroup("branch", true);
             click(icon("branch"));
         },
         true, true, false, false, false, "Hide Component", "UnGroup Component", true, false},
        {"a selected link", [&] { click(band("branch")); }, false, false, true, false, false, "Hide Component",
         "Group Component", true, false},
        {"link type multiple",
         [&] {
             // twig's parent is a Horn, which keeps a list of multiple links.
             click(band("twig"));
             // Changing the selected link's type is expected to leave Undo enabled and Multiple
             // checked.
             window->editSetLinkTypeMultiple();
         },
         false, false, true, true, false, "Hide Component", "Group Component", false, true},
        {"an edit to undo", copy_branch, true, true, false, true, false, "Hide Component", "Group Component", true,
         false},
        {"an edit undone",
         [&] {
             copy_branch();
             // Clicking branch again after the undo restores a component selection, so the editing
             // entries are enabled while only Redo is.
             window->editUndo();
             click(icon("branch"));
         },
         true, true, false, false, true, "Hide Component", "Group Component", true, false},
        {"undo disabled by a pop-up",
         [&] {
             copy_branch();
             // Undo is disabled while the history holds a step, so the entry must be greyed
             // although there is something to undo.
             window->disableUndo();
         },
         true, true, false, false, false, "Hide Component", "Group Component", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row reopens the family, so no row sees another's changes or selection.
        startFromTheFamily();
        // An ASSERT failing inside the helper only leaves the helper, so the loop checks for it
        // and stops here.
        if (HasFatalFailure())
            return;
        row.setup();
        EXPECT_EQ(menu_entry(window, {"&File", "Save &Item"})->isEnabled(), row.saveItem);
        for (const char* text : {"&Copy Component", "Copy Component &And Children", "&Delete Component",
                                 "Set Primitive On Component"})
            EXPECT_EQ(edit(text)->isEnabled(), row.editable) << text;
        // The label is asserted to exist before isEnabled is called on it, because edit returns
        // null for absent text.
        ASSERT_NE(edit(row.hide), nullptr) << row.hide;
        ASSERT_NE(edit(row.group), nullptr) << row.group;
        EXPECT_EQ(edit(row.hide)->isEnabled(), row.editable);
        EXPECT_EQ(edit(row.group)->isEnabled(), row.editable);
        EXPECT_EQ(edit("Re-Use Link")->isEnabled(), row.reuse);
        EXPECT_EQ(edit("&Undo")->isEnabled(), row.undo);
        EXPECT_EQ(edit("&Redo")->isEnabled(), row.redo);
        EXPECT_EQ(menu_entry(window, {"&Edit", "Set Link Type", "&Simple"})->isChecked(), row.simple);
        EXPECT_EQ(menu_entry(window, {"&Edit", "Set Link Type", "&Multiple"})->isChecked(), row.multiple);
    }
    // The last row left Undo disabled, and later tests in the fixture expect it on.
    window->enableUndo();
}

TEST_F(Menus, RightClickPopsTheEditMenuWhoseEntriesActOnTheSelection)
{
    const QPoint at = icon("branch");
    click(at, Qt::RightButton);
    QMenu* menu = window->editMenu();
    ASSERT_TRUE(menu->isVisible());
    // The popped menu is placed so that its first entry's top-left corner sits at the pointer's
    // global position.
    EXPECT_EQ(menu->pos() + menu->actionGeometry(menu->actions().first()).topLeft(), viewer->mapToGlobal(at))
        << "the first entry at the pointer";
    EXPECT_EQ(selectedName(viewer), "branch");

    // New Component > Horn, by the keys of the popped-up menu.
    const int before = componentCount();
    const int steps = svGlobal::undoCount();
    // N and then H act as the mnemonics of New Component and Horn. After N, the active popup must
    // be a different widget from the Edit menu, which shows the submenu opened.
    QTest::keyClick(menu, Qt::Key_N);
    QWidget* sub = QApplication::activePopupWidget();
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(sub, menu) << "the submenu opened";
    QTest::keyClick(sub, Qt::Key_H);
    // Choosing the Horn closes the whole menu chain, not just the submenu.
    EXPECT_FALSE(menu->isVisible());
    ASSERT_EQ(componentCount(), before + 1);
    SD_Struct* made = viewer->currentComponent();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(componentKindIndex(made), COMP_HORN);
    const std::string name = made->name;
    EXPECT_NE(linkKind("branch", name.c_str()), 0) << "under the selected component";
    EXPECT_EQ(window->statusText(), "Editting horn component..");
    endBurst();
    // After endBurst, creating the Horn and linking it under branch count as a single undo step.
    EXPECT_EQ(svGlobal::undoCount(), steps + 1) << "one undo step";

    // Set Primitive > Torus on the new component.
    click(icon(name.c_str()), Qt::RightButton);
    ASSERT_TRUE(menu->isVisible());
    // The right-click menu is the same QMenu as the menu bar's Edit menu, so its entry is found
    // through the bar.
    QAction* torus = menu_entry(window, {"&Edit", "Set Primitive On Component", "Tor&us"});
    ASSERT_NE(torus, nullptr);
    torus->trigger();
    menu->hide();
    EXPECT_EQ(primitiveTypeIndex(findComponent(name.c_str())), 7);
    EXPECT_EQ(window->statusText(), "Primitive on current component set to torus.");
    endBurst();
    EXPECT_EQ(svGlobal::undoCount(), steps + 2);
    window->editUndo();
    EXPECT_NE(primitiveTypeIndex(findComponent(name.c_str())), 7);
    // The two undos unwind in reverse order: the first removes the torus and the second removes
    // the Horn.
    window->editUndo();
    EXPECT_EQ(findComponent(name.c_str()), nullptr);

    // The camera takes no primitive: the entry is disabled, and the slot
    // itself refuses.
    click(icon("Root"), Qt::RightButton);
    EXPECT_FALSE(edit("Set Primitive On Component")->isEnabled());
    menu->hide();
    // OK is queued because calling the slot directly, past the greyed entry, raises a box.
    boxes->press("OK");
    window->editSetPrimitiveTorus();
    ASSERT_FALSE(boxes->seen.empty());
    EXPECT_TRUE(boxes->seen.back().text.startsWith("Cannot set the primitive on the camera."));
}

TEST_F(Menus, WindowEntriesToggleTheirDocksAndKeepTheirMarks)
{
    const char* texts[6] = {"Show/Hide &Hierarchy Editor", "Show/Hide &Libraries",      "Show/Hide &Model View",
                            "Show/Hide &Animation Editor", "Show/Hide &Parameter Editor", "Show/Hide &Animation Controls"};
    const char* names[6] = {"qHierarchy",       "qLibraries",       "qModelView",
                            "qAnimationEditor", "qParameterEditor", "qAnimationControl"};
    const char* statuses[6] = {"Toggled heirarchy window visibility.",        "Toggled library window visibility.",
                               "Toggled modelview window visibility.",        "Toggled animation editor window visibility.",
                               "Toggled parameter editor window visibility.", "Toggled animation control window visibility."};
    // findDockWindow needs the two out parameters, whose values this test ignores.
    auto dock = [&](int i) {
        int c, r;
        return window->findDockWindow(names[i], &c, &r);
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(names[i]);
        QAction* a = menu_entry(window, {"&Window", texts[i]});
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isChecked());
        a->trigger();
        EXPECT_FALSE(a->isChecked());
        EXPECT_FALSE(dock(i)->isVisible());
        // As this test observes: a hidden docked window reports state 3 and a shown one 0, while
        // the floating case below gives 1 when shown and 2 when hidden.
        EXPECT_EQ(dock(i)->dockState(), 3);
        EXPECT_EQ(window->statusText().toStdString(), statuses[i]);
        a->trigger();
        EXPECT_TRUE(a->isChecked());
        EXPECT_TRUE(dock(i)->isVisible());
        EXPECT_EQ(dock(i)->dockState(), 0);
    }

    // All six hidden: the window keeps its menu and status rows only.
    const int menu_row = window->menuBar()->height();
    for (const char* text : texts)
        menu_entry(window, {"&Window", text})->trigger();
    EXPECT_EQ(window->dockedTotal(), 0);
    // With all six docks hidden the window shrinks below 100 px but keeps at least the menu bar's
    // height.
    EXPECT_LT(window->height(), 100);
    EXPECT_GE(window->height(), menu_row);
    EXPECT_TRUE(window->menuBar()->isVisible());
    for (const char* text : texts)
        menu_entry(window, {"&Window", text})->trigger();
    EXPECT_EQ(window->dockedTotal(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(dock(i)->isVisible()) << names[i];

    // A floating window is hidden and shown where it floats.
    dock(1)->toggleAt(50, 50);
    ASSERT_EQ(dock(1)->dockState(), 1);
    window->windowShowHideLW();
    EXPECT_EQ(dock(1)->dockState(), 2);
    EXPECT_FALSE(menu_entry(window, {"&Window", texts[1]})->isChecked());
    window->windowShowHideLW();
    EXPECT_EQ(dock(1)->dockState(), 1);
    EXPECT_TRUE(dock(1)->isVisible());
    EXPECT_TRUE(menu_entry(window, {"&Window", texts[1]})->isChecked());
    dock(1)->toggleAt(0, 0);
}

TEST_F(Menus, ExportEntriesOpenTheirFormatsOptionsOrFileDialog)
{
    // An entry with options shows its dialog first; the others ask for the
    // file (or, for a sequence, whether to go on) at once. All declined
    // here: nothing is written.
    struct Row {
        const char* text;
        // A format with a null caption has no options dialog.
        const char* options; // the dialog's caption, or null
        const char* sequenceOptions;
    };
    const Row rows[] = {
        {"RayShade .&shade", nullptr, nullptr},
        {"Wavefront .&obj", "Wavefront OBJ Export Options", "Wavefront OBJ Export Sequence Options"},
        {"Autocad .&dxf", nullptr, nullptr},
        {"Renderman .&rib", "Rib Export Options", "Rib Export Options"},
        {"LightWave 6.5 .&lwo", "LightWave Export Options", "LightWave Export Options"},
        {"3D Studio .&3ds", "3D Studio Export Options", "3D Studio Export Options"},
        {"VRML 1.0 .&wrl", nullptr, nullptr},
    };
    for (const Row& row : rows)
        for (const char* menu : {"&Export", "Export Sequence"}) {
            SCOPED_TRACE(std::string(menu) + " > " + row.text);
            const bool once = std::string(menu) == "&Export";
            const char* caption = once ? row.options : row.sequenceOptions;
            QAction* a = menu_entry(window, {"&File", menu, row.text});
            ASSERT_NE(a, nullptr);
            // With an options caption, the next dialog is checked for that title and rejected.
            // Without one, Export cancels its file dialog, and Export Sequence answers No to its
            // question.
            if (caption)
                boxes->handle([&](QWidget* dialog) {
                    EXPECT_EQ(dialog->windowTitle().toStdString(), caption);
                    static_cast<QDialog*>(dialog)->reject();
                });
            else if (once)
                boxes->cancelFile();
            else
                boxes->press("No");
            a->trigger();
            // A pending count of 0 shows the queued answer was used, so the dialog or question the
            // row expects did appear.
            EXPECT_EQ(boxes->pending(), 0u);
            if (!caption && !once) {
                EXPECT_EQ(boxes->seen.back().title, "Saving sequence.");
            }
        }
}

TEST_F(Menus, AboutShowsTheSplashAndTexturesReload)
{
    // The Help menu is looked up without an ampersand, unlike the other menus.
    menu_entry(window, {"Help", "About"})->trigger();
    ASSERT_TRUE(window->splash()->isVisible());
    QTest::mouseClick(window->splash(), Qt::LeftButton);
    EXPECT_FALSE(window->splash()->isVisible()) << "a click closes it";

    menu_entry(window, {"&Special", "Reload &Textures"})->trigger();
    EXPECT_EQ(window->statusText(), "Textures reloaded.");
}

// Each command of the Edit menu tells in the status line what it did: its
// text when it did it, and none that claims so when it was refused or did
// nothing. A refusal the menu already prevents (a greyed entry) is run
// through the entry's handler as its key would.
TEST_F(Menus, EveryEditCommandsStatusFollowsWhatItDid)
{
    // A status text set before every command. Rows expecting it back show commands that leave the
    // status line alone, while refused rows expect it emptied.
    const char* kBefore = "an earlier text";
    QWidget* popup = nullptr;
    auto copy_branch = [&] {
        click(icon("branch"));
        window->editCopyComponent();
        endBurst();
    };
    const std::string tree = copyExamples({"tree6.svr"});
    // Switches to the tree example and selects trunk, for the rows that need a Shape pop-up open
    // on a component.
    auto open_tree = [&] {
        ASSERT_TRUE(window->openFile(tree.c_str()));
        settle();
        click(icon("trunk"));
    };
    // One row: a setup, the entry's path under Edit, whether the user finds it enabled, the text
    // the refusal box starts with, the expected status, how far the undo count moves (-1 for an
    // undo) and an optional extra check.
    struct Row {
        const char* name;
        std::function<void()> setup;
        std::vector<const char*> entry;
        bool enabled;     // as the user finds the entry
        const char* box;  // the refusal's box, or null
        const char* status;
        int undo_steps;   // how the history moved
        std::function<void()> check;
    };
    const Row rows[] = {
        {"a new component", [&] { click(icon("trunk")); }, {"&New Component", "&Simple"}, true, nullptr,
         "Editting simple component..", 1, [&] { EXPECT_NE(findComponent("Simple"), nullptr); }},
        {"a copy", [&] { click(icon("branch")); }, {"&Copy Component"}, true, nullptr, kBefore, 1, {}},
        {"a copy of the camera", [&] { click(icon("Root")); }, {"&Copy Component"}, false, "Cannot copy camera.", "",
         0, {}},
        {"a copy with children", [&] { click(icon("branch")); }, {"Copy Component &And Children"}, true, nullptr,
         "Component (and children) copied, ready to paste under next selected component.", 1, {}},
        {"a copy with children of nothing", [&] { click(emptySpace()); }, {"Copy Component &And Children"}, false,
         "No component selected to copy.", "", 0, {}},
        {"hiding", [&] { click(icon("twig")); }, {"Hide Component"}, true, nullptr, "Component hidden/unhidden.", 1,
         [&] { EXPECT_TRUE(svGlobal::keySequence().isHidden("twig")); }},
        {"hiding the camera", [&] { click(icon("Root")); }, {"Hide Component"}, false, "Cannot hide camera.", "", 0,
         {}},
        {"grouping", [&] { click(icon("branch")); }, {"Group Component"}, true, nullptr,
         "Component grouped/ungrouped.", 1, [&] { EXPECT_TRUE(svGlobal::keySequence().isGroup("branch")); }},
        {"grouping nothing", [&] { click(emptySpace()); }, {"Group Component"}, false,
         "No component selected to group.", "", 0, {}},
        {"deleting", [&] { click(icon("twig")); }, {"&Delete Component"}, true, nullptr, "Component deleted.", 1,
         [&] { EXPECT_EQ(findComponent("twig"), nullptr); }},
        {"deleting a group with what only it holds",
         [&] {
             // Grouped directly before selecting. Deleting the group removes branch and twig,
             // which only it holds, but not shared.
             svGlobal::keySequence().setGroup("branch", true);
             click(icon("branch"));
         },
         {"&Delete Component"}, true, nullptr, "Component deleted.", 1,
         [&] {
             EXPECT_EQ(findComponent("branch"), nullptr);
             EXPECT_EQ(findComponent("twig"), nullptr);
             EXPECT_NE(findComponent("shared"), nullptr) << "trunk still holds it";
         }},
        {"deleting with a curve pop-up open on it",
         [&] {
             open_tree();
             // A Shape pop-up open on trunk makes Delete refuse with a status and no box,
             // recording no undo step.
             popup = open_page_popup(window, QStringLiteral("Shape"));
             ASSERT_NE(popup, nullptr);
         },
         {"&Delete Component"}, true, nullptr, "Nothing deleted: the component is open in an editor.", 0,
         [&] { EXPECT_NE(findComponent("trunk"), nullptr); }},
        {"deleting a shared component", [&] { click(icon("shared")); }, {"&Delete Component"}, true,
         "The component named 'shared' is shared by",
         "Nothing deleted: the component is shared by more than one parent.", 0,
         [&] { EXPECT_NE(findComponent("shared"), nullptr); }},
        {"deleting a shared group",
         [&] {
             svGlobal::keySequence().setGroup("shared", true);
             click(icon("shared"));
         },
         {"&Delete Component"}, true, "The component named 'shared' is shared by",
         "Nothing deleted: the component is shared by more than one parent.", 0,
         [&] { EXPECT_NE(findComponent("shared"), nullptr); }},
        {"deleting the camera", [&] { click(icon("Root")); }, {"&Delete Component"}, false, "Cannot delete camera.",
         "Nothing deleted: the camera cannot be deleted.", 0, {}},
        {"deleting nothing", [&] { click(emptySpace()); }, {"&Delete Component"}, false,
         "No component selected to remove.", "Nothing deleted: no component is selected.", 0, {}},
        {"a primitive", [&] { click(icon("branch")); }, {"Set Primitive On Component", "Tor&us"}, true, nullptr,
         "Primitive on current component set to torus.", 1,
         [&] { EXPECT_EQ(primitiveTypeIndex(findComponent("branch")), 7); }},
        {"a primitive on the camera", [&] { click(icon("Root")); }, {"Set Primitive On Component", "Tor&us"}, false,
         "Cannot set the primitive on the camera.", "", 0, {}},
        {"a link type", [&] { click(band("twig")); }, {"Set Link Type", "&Multiple"}, true, nullptr,
         "Linktype set to multiple.", 1, [&] { EXPECT_EQ(linkKind("branch", "twig"), SV_LINK_TYPE); }},
        {"the link type of new links", [&] { click(emptySpace()); }, {"Set Link Type", "&Multiple"}, true, nullptr,
         "Linktype set to multiple.", 0, [&] { EXPECT_EQ(viewer->linkKind(), SV_LINK_TYPE); }},
        {"a link type the parent cannot take", [&] { click(band("branch")); }, {"Set Link Type", "&Multiple"}, true,
         nullptr, "Linktype not set: the parent cannot take such a link.", 0,
         [&] { EXPECT_EQ(linkKind("trunk", "branch"), SV_LINK_CHILDREN) << "trunk is a Simple"; }},
        {"a link back to simple",
         [&] {
             // The branch–twig link is set to SV_LINK_TYPE first, so setting Simple has a change
             // to make and records one step. The next row, with the link already simple, records
             // none.
             svGlobal::keySequence().changeLink("branch", "twig", SV_LINK_CHILDREN, SV_LINK_TYPE);
             click(band("twig"));
         },
         {"Set Link Type", "&Simple"}, true, nullptr, "Linktype set to simple.", 1,
         [&] { EXPECT_EQ(linkKind("branch", "twig"), SV_LINK_CHILDREN); }},
        {"the link type the link has", [&] { click(band("twig")); }, {"Set Link Type", "&Simple"}, true, nullptr,
         "Linktype set to simple.", 0, [&] { EXPECT_EQ(linkKind("branch", "twig"), SV_LINK_CHILDREN); }},
        {"re-use", [&] { click(band("branch")); }, {"Re-Use Link", "O&n"}, true, nullptr, "Link re-usage set to on.", 1,
         [&] { EXPECT_TRUE(findComponent("branch")->reference); }},
        {"re-use without a link", [&] { click(icon("branch")); }, {"Re-Use Link", "O&n"}, false, nullptr, "", 0,
         [&] { EXPECT_FALSE(findComponent("branch")->reference); }},
        {"undo", copy_branch, {"&Undo"}, true, nullptr, "Change undone.", -1, {}},
        {"undo with nothing to undo", [] {}, {"&Undo"}, false, nullptr, "", 0, {}},
        {"undo while a pop-up is shown",
         [&] {
             copy_branch();
             open_tree();
             popup = open_page_popup(window, QStringLiteral("Shape"));
             ASSERT_NE(popup, nullptr);
             // remember and notify record one more change while the pop-up is open. The row
             // expects Undo greyed and nothing undone despite the history.
             window->remember();
             window->notify();
             endBurst();
         },
         {"&Undo"}, false, nullptr, "", 0, {}},
        {"redo",
         [&] {
             copy_branch();
             window->editUndo();
             endBurst();
         },
         {"&Redo"}, true, nullptr, "Change redone.", 1, {}},
        {"redo with nothing to redo", copy_branch, {"&Redo"}, false, nullptr, "", 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        startFromTheFamily();
        if (HasFatalFailure())
            return;
        // Reset so the cleanup at the end of the loop never touches a pop-up pointer left over
        // from an earlier row.
        popup = nullptr;
        row.setup();
        // An ASSERT inside a setup lambda only returns from the lambda, so the failure is checked
        // again here.
        if (HasFatalFailure())
            return;
        settle();
        QAction* a = edit(row.entry[0]);
        // Walks the submenu path under Edit, ending on the deepest entry. The walk stops early if
        // any lookup returns null.
        for (size_t i = 1; a && i < row.entry.size(); ++i)
            a = menu_entry(window, {"&Edit", row.entry[0], row.entry[i]});
        ASSERT_NE(a, nullptr);
        // A submenu's entries are greyed with it.
        const bool enabled = a->isEnabled() && edit(row.entry[0])->isEnabled();
        EXPECT_EQ(enabled, row.enabled);
        window->statusMessage(QString::fromLatin1(kBefore));
        const bool unsaved = window->hasUnsavedWork();
        const int steps = svGlobal::undoCount();
        // OK is queued before the command only when the row expects a refusal box.
        if (row.box)
            boxes->press("OK");
        const size_t seen = boxes->seen.size();
        // QAction::trigger does nothing on a disabled action, so for greyed entries the triggered
        // signal is emitted directly to run the handler.
        if (enabled)
            a->trigger();
        else
            QMetaObject::invokeMethod(a, "triggered", Qt::DirectConnection, Q_ARG(bool, false));
        EXPECT_EQ(boxes->pending(), 0u);
        if (row.box) {
            ASSERT_GT(boxes->seen.size(), seen);
            EXPECT_TRUE(boxes->seen.back().text.startsWith(QString::fromLatin1(row.box)))
                << boxes->seen.back().text.toStdString();
        } else {
            EXPECT_EQ(boxes->seen.size(), seen) << "no box";
        }
        EXPECT_EQ(window->statusText().toStdString(), row.status);
        EXPECT_EQ(svGlobal::undoCount() - steps, row.undo_steps);
        endBurst();
        // When the command records no step, the unsaved-work flag must be unchanged as well.
        if (row.undo_steps == 0) {
            EXPECT_EQ(window->hasUnsavedWork(), unsaved) << "nothing changed";
        }
        // Repaints on the changed model before the row's own check runs.
        viewer->repaint();
        if (row.check)
            row.check();
        // A pop-up still shown is closed through its OK button, so it cannot stay open into the
        // next row.
        if (popup && popup->isVisible())
            popup_button(popup, "qPBOK")->click();
    }
    window->enableUndo();
}

// Records the URLs the desktop would have opened.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Every URL handed to the recorder, in order. Tests clear it between cases.
    std::vector<QUrl> opened;
public Q_SLOTS:
    // Called by name through QDesktopServices::setUrlHandler in place of the desktop's opener.
    void open(const QUrl& url) { opened.push_back(url); }
};

TEST_F(Menus, WebEntriesOpenOnlyWebPagesAfterTheQuestion)
{
    UrlRecorder recorder;
    const char* schemes[] = {"http", "https", "file", "mailto", "sh"};
    // Every scheme here is routed to the recorder, so an address the application passed on would
    // show in opened rather than launching anything. Only the http and https rows with a host
    // expect an entry.
    for (const char* scheme : schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");

    struct Row {
        const char* name;
        const char* slot;
        int entry;
        const char* address;
        bool cancel;
        bool opened;
    };
    const Row rows[] = {
        {"cancelled", "helpWebsite", HELP_WEBSITE, "https://example.org/", true, false},
        {"https", "helpWebsiteOnlineStore", HELP_ONLINE_STORE, "https://example.org/store?x=1",
         false, true},
        {"http", "helpWebsiteDiscussionGroup", HELP_USER_GROUP, "http://example.org/group", false,
         true},
        {"a local file", "helpWebsiteReference", HELP_REFERENCE, "file:///etc/passwd", false, false},
        {"a program", "helpWebsiteTutorial", HELP_TUTORIAL, "/usr/bin/xterm -e sh", false, false},
        {"a shell line", "helpWebsiteTutorial", HELP_TUTORIAL, "sh:rm -rf ~", false, false},
        {"mail", "helpWebsite", HELP_WEBSITE, "mailto:someone@example.org", false, false},
        {"no host", "helpWebsite", HELP_WEBSITE, "https:///path", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        recorder.opened.clear();
        setHelpWebAddress(row.entry, row.address);
        window->statusMessage(QStringLiteral("before"));
        // The answers are queued in the order the boxes appear: the question first, then an OK for
        // the refusal box that follows a confirmed but refused address.
        boxes->press(row.cancel ? "Cancel" : "OK");
        if (!row.cancel && !row.opened)
            boxes->press("OK");
        ASSERT_TRUE(QMetaObject::invokeMethod(window, row.slot));
        EXPECT_EQ(boxes->pending(), 0u);
        ASSERT_FALSE(boxes->seen.empty());
        // The index of the question box. It is two back from the end when a refusal followed, else
        // the last; with five seen boxes and a refusal, that is index 3.
        const size_t question = boxes->seen.size() - ((!row.cancel && !row.opened) ? 2 : 1);
        EXPECT_EQ(boxes->seen[question].title, "Going online..");
        EXPECT_EQ(boxes->seen[question].text, "This request will bring you to a website.\n\nIs this ok?");
        if (row.opened) {
            ASSERT_EQ(recorder.opened.size(), 1u);
            // The address must reach the desktop exactly as it was set, character for character.
            EXPECT_EQ(recorder.opened[0].toString().toStdString(), row.address);
            EXPECT_EQ(window->statusText(), "Website is loading .. please wait.");
        } else {
            EXPECT_TRUE(recorder.opened.empty());
            EXPECT_EQ(window->statusText(), "before");
        }
        if (!row.cancel && !row.opened) {
            EXPECT_TRUE(boxes->seen.back().text.contains(QString::fromLatin1(row.address))) << "the refusal names it";
        }
        // A null address puts the entry back to its default for the later rows and tests.
        setHelpWebAddress(row.entry, nullptr);
    }
    for (const char* scheme : schemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));

    // The installation's defaults are web pages.
    for (int e = 0; e < HELP_WEB_ENTRIES; ++e)
        EXPECT_TRUE(webAddressUrl(helpWebAddress(e)).isValid()) << helpWebAddress(e);
}

namespace {

// Environment variables as they were before, whatever the test set.
class EnvironmentKept {
public:
    // Records each variable's value and whether it was set at all, so a variable that was unset is
    // unset again rather than left empty.
    explicit EnvironmentKept(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            kept_.push_back({n, qgetenv(n), qEnvironmentVariableIsSet(n)});
    }
    ~EnvironmentKept()
    {
        // Restores in the destructor, so the environment comes back even when an ASSERT ends the
        // test early.
        for (const Variable& v : kept_)
            if (v.set)
                qputenv(v.name, v.value);
            else
                qunsetenv(v.name);
    }

private:
    struct Variable {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<Variable> kept_;
};

} // namespace

// Without a web browser the desktop opens nothing: the status line says so
// and shows the address, for every web entry.
TEST_F(Menus, AWebEntryWithoutABrowserSaysSoInTheStatusLine)
{
    // No opener on the search path and none named in the environment.
    const EnvironmentKept kept({"PATH", "BROWSER", "DEFAULT_BROWSER"});
    // The search path holds only the scratch directory, which has no opener program in it.
    qputenv("PATH", QByteArray::fromStdString(scratch.string()));
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");

    const struct {
        const char* text;
        int entry;
    } entries[] = {
        {"Visit Website", HELP_WEBSITE},
        {"Visit Online Store", HELP_ONLINE_STORE},
        {"Visit User Group", HELP_USER_GROUP},
        {"Download Reference Manual", HELP_REFERENCE},
        {"Download Tutorial", HELP_TUTORIAL},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.text);
        QAction* action = menu_entry(window, {"Help", e.text});
        ASSERT_NE(action, nullptr);
        // OK answers the question. The entry then finds no browser and reports the failure with
        // its address in the status line.
        boxes->press("OK");
        action->trigger();
        EXPECT_EQ(boxes->pending(), 0u);
        EXPECT_EQ(window->statusText().toStdString(),
                  "The website could not be opened: " + helpWebAddress(e.entry));
    }
}

#include "menus_test.moc"

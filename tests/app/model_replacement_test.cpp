// What the user sees right after the model is replaced (File > Open, New,
// Insert Item): the view on screen shows the new model without any further
// input, and no control of the window still acts on the old one.
#include "app/animation_control_window.h"
#include "app/hierarchy_viewer.h"
#include "app/hierarchy_window.h"
#include "app/model_view_window.h"
#include "facade/animation_handles.h"
#include "tests/app/hierarchy_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/qt_widget_app.h"
#include "view/sylv_window.h"

#include <QAction>
#include <QCheckBox>
#include <QMenuBar>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>

using sylvo_test::MainWindowTest;
using sylvo_test::menu_entry;
using sylvo_test::wait_for;

namespace {

class ModelReplacement : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // The timers run as in the program; the splash would cover the view.
        window->startTimers();
        window->splash()->hide();
        gl = window->modelView()->viewHolder()->findChild<sylvWindow*>();
        ASSERT_NE(gl, nullptr);
    }

    // The view's pixels as the X server shows them: no paint is forced, so
    // a view that was never asked to draw again still shows its last frame.
    QImage onScreen() const
    {
        const QPoint at = gl->mapTo(window, QPoint(0, 0));
        return window->screen()
            ->grabWindow(window->winId(), at.x(), at.y(), gl->width(), gl->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // What the view draws for the model that is open now.
    QImage drawnNow() const { return gl->grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

    // Waits until the screen shows the open model; false when it does not
    // within the wait's bound.
    bool screenShowsTheOpenModel()
    {
        return wait_for([&] { return onScreen() == drawnNow(); });
    }

    // The screen changes away from `before` by itself, and then shows what
    // the view draws for the open model.
    void expectRedrawnFrom(const QImage& before)
    {
        EXPECT_TRUE(wait_for([&] { return onScreen() != before; })) << "the screen still shows the old model";
        // Everything that follows from the replacement has run.
        QCoreApplication::processEvents();
        EXPECT_EQ(onScreen(), drawnNow()) << "the screen shows the open model";
    }

    sylvWindow* gl = nullptr;
};

} // namespace

TEST_F(ModelReplacement, OpenNewInsertAndUndoRedrawTheViewAtOnce)
{
    const std::string tree = copyExamples({"tree6.svr", "horn.svr", "simple.svr", "checker.ppm"});
    ASSERT_TRUE(window->openFile(tree.c_str()));
    ASSERT_TRUE(screenShowsTheOpenModel());
    const QImage treeOnScreen = onScreen();

    // File > Open over it.
    boxes->chooseFile(QString::fromStdString(scratchFile("horn.svr")));
    window->fileOpen();
    EXPECT_EQ(window->statusText(), "File opened.");
    expectRedrawnFrom(treeOnScreen);
    const QImage hornOnScreen = onScreen();

    // File > New: an empty scene, only the axes.
    window->fileNew();
    EXPECT_EQ(window->statusText(), "New file.");
    expectRedrawnFrom(hornOnScreen);
    const QImage emptyOnScreen = onScreen();

    // Insert Item: what the file brings in shows (here its background).
    boxes->chooseFile(QString::fromStdString(scratchFile("simple.svr")));
    window->fileInsert();
    EXPECT_EQ(window->statusText(), "Elements inserted.");
    expectRedrawnFrom(emptyOnScreen);
    const QImage insertedOnScreen = onScreen();

    // Undo and Redo put another model in place too: the horn's spine,
    // deleted, comes back and goes again.
    ASSERT_TRUE(window->openFile(scratchFile("horn.svr").c_str()));
    expectRedrawnFrom(insertedOnScreen);
    window->hierarchyViewer()->selectByName("spine");
    window->hierarchyViewer()->removeSelectedComponent();
    ASSERT_TRUE(wait_for([&] { return onScreen() != hornOnScreen && onScreen() == drawnNow(); }));
    const QImage deletedOnScreen = onScreen();
    window->editUndo();
    EXPECT_EQ(window->statusText(), "Change undone.");
    expectRedrawnFrom(deletedOnScreen);
    EXPECT_EQ(onScreen(), hornOnScreen) << "the spine is back";
    window->editRedo();
    EXPECT_EQ(window->statusText(), "Change redone.");
    expectRedrawnFrom(hornOnScreen);
    EXPECT_EQ(onScreen(), deletedOnScreen) << "the spine is gone again";
}

// The hierarchy's grid follows each replacement at once, not at its next
// paint, which can come late (the window composes with the view's
// texture): a click aims at the model shown. Here no paint comes at all.
TEST_F(ModelReplacement, TheHierarchyGridHoldsTheNewModelBeforeAnyPaint)
{
    const std::string tree = copyExamples({"tree6.svr", "horn.svr", "simple.svr", "checker.ppm"});
    ASSERT_TRUE(window->openFile(tree.c_str()));
    HierarchyViewer* viewer = window->hierarchyViewer();
    auto on_grid = [&](const char* name) {
        int c = -1, r = -1;
        return sylvo_test::hierarchy_cell_of(viewer, name, &c, &r);
    };
    viewer->setUpdatesEnabled(false);
    ASSERT_TRUE(window->openFile(scratchFile("horn.svr").c_str()));
    EXPECT_TRUE(on_grid("spine")) << "Open";
    EXPECT_FALSE(on_grid("trunk")) << "Open";
    window->fileNew();
    EXPECT_FALSE(on_grid("spine")) << "New";
    boxes->chooseFile(QString::fromStdString(scratchFile("simple.svr")));
    window->fileInsert();
    EXPECT_TRUE(on_grid("kinds")) << "Insert Item";
    window->editUndo();
    EXPECT_FALSE(on_grid("kinds")) << "Undo";
    window->editRedo();
    EXPECT_TRUE(on_grid("kinds")) << "Redo";
    viewer->setUpdatesEnabled(true);
}

namespace {

// The animation as a save writes it.
std::string saved_text(const std::string& path)
{
    EXPECT_TRUE(svGlobal::saveQueue(path.c_str()));
    return sylvo_test::file_text(path);
}

} // namespace

// Undo of Insert Item gives back the model as it was before, the colour
// the inserted file brought in included; Redo brings the insert again.
TEST_F(ModelReplacement, UndoOfAnInsertGivesBackTheWholeModelBeforeIt)
{
    const std::string tree = copyExamples({"tree6.svr", "simple.svr", "checker.ppm"});
    ASSERT_TRUE(window->openFile(tree.c_str()));
    ASSERT_TRUE(screenShowsTheOpenModel());
    const QImage treeOnScreen = onScreen();
    EXPECT_EQ(treeOnScreen.pixelColor(2, 2).name().toStdString(), QColor(0, 0, 0).name().toStdString()) << "the tree's own background";
    const std::string treeText = saved_text(scratchFile("tree before.svr"));

    QAction* insert = menu_entry(window, {"&File", "Insert Item"});
    QAction* undo = menu_entry(window, {"&Edit", "&Undo"});
    QAction* redo = menu_entry(window, {"&Edit", "&Redo"});
    ASSERT_TRUE(insert && undo && redo);
    boxes->chooseFile(QString::fromStdString(scratchFile("simple.svr")));
    insert->trigger();
    EXPECT_EQ(window->statusText(), "Elements inserted.");
    expectRedrawnFrom(treeOnScreen);
    const QImage insertedOnScreen = onScreen();
    EXPECT_EQ(insertedOnScreen.pixelColor(2, 2).name().toStdString(), QColor(20, 30, 40).name().toStdString()) << "the inserted file's background";
    EXPECT_NE(findComponent("kinds"), nullptr);
    const std::string insertedText = saved_text(scratchFile("inserted.svr"));

    ASSERT_TRUE(undo->isEnabled());
    undo->trigger();
    EXPECT_EQ(window->statusText(), "Change undone.");
    expectRedrawnFrom(insertedOnScreen);
    EXPECT_EQ(onScreen().pixelColor(2, 2).name().toStdString(), QColor(0, 0, 0).name().toStdString()) << "the background before the insert";
    EXPECT_TRUE(onScreen() == treeOnScreen) << "the picture before the insert";
    EXPECT_EQ(findComponent("kinds"), nullptr);
    EXPECT_EQ(sylvo_test::first_difference(saved_text(scratchFile("tree after undo.svr")), treeText), "equal")
        << "the model before the insert";

    ASSERT_TRUE(redo->isEnabled());
    redo->trigger();
    EXPECT_EQ(window->statusText(), "Change redone.");
    expectRedrawnFrom(treeOnScreen);
    EXPECT_EQ(onScreen().pixelColor(2, 2).name().toStdString(), QColor(20, 30, 40).name().toStdString()) << "the inserted file's background again";
    EXPECT_TRUE(onScreen() == insertedOnScreen);
    EXPECT_EQ(sylvo_test::first_difference(saved_text(scratchFile("inserted again.svr")), insertedText), "equal");
}

// A file that does not read, opened or inserted, leaves the model as it
// was, background colour and all, though it began with a colour of its own.
// A failed Insert leaves no undo step and no change mark: Undo and Redo
// stay as they were, an edit undone before it still redoes.
TEST_F(ModelReplacement, AFileThatDoesNotReadLeavesTheBackground)
{
    const std::string tree = copyExamples({"tree6.svr", "simple.svr", "checker.ppm"});
    const std::string simple = sylvo_test::file_text(scratchFile("simple.svr"));
    const std::string nonsense = scratchFile("nonsense.svr");
    std::ofstream(nonsense) << "Version 0.93\nBackground 200, 10, 10\nModel {\nnonsense\n";
    const std::string truncated = scratchFile("truncated.svr");
    std::ofstream(truncated) << simple.substr(0, simple.size() / 2);
    QAction* undo = menu_entry(window, {"&Edit", "&Undo"});
    QAction* redo = menu_entry(window, {"&Edit", "&Redo"});
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    // An edit undone: one step for Redo, none for Undo, the model changed.
    auto undone_edit = [&] {
        window->remember();
        svGlobal::keySequence().setHidden("trunk", true);
        window->notify(false);
        ASSERT_TRUE(wait_for([&] { return window->refreshState() == 0; }));
        ASSERT_TRUE(undo->isEnabled());
        undo->trigger();
        ASSERT_TRUE(wait_for([&] { return window->refreshState() == 0; }));
    };
    const std::string files[] = {nonsense, truncated, scratchFile("checker.ppm")};
    for (const std::string& file : files)
        for (const char* command : {"&Open", "Insert Item"})
            for (bool history : {false, true}) {
                // Open asks first about the unsaved undone edit.
                if (history && std::string(command) == "&Open")
                    continue;
                SCOPED_TRACE(file + " " + command + (history ? " after an undone edit" : ""));
                ASSERT_TRUE(window->openFile(tree.c_str()));
                if (history)
                    undone_edit();
                if (HasFatalFailure())
                    return;
                ASSERT_TRUE(screenShowsTheOpenModel());
                const QImage before = onScreen();
                const std::string text = saved_text(scratchFile("tree before.svr"));
                const int undos = svGlobal::undoCount();
                const int redos = svGlobal::redoCount();
                const bool unsaved = window->hasUnsavedWork();
                const QString caption = window->windowTitle();
                boxes->chooseFile(QString::fromStdString(file)).press("OK");
                testing::internal::CaptureStdout();
                testing::internal::CaptureStderr();
                menu_entry(window, {"&File", command})->trigger();
                testing::internal::GetCapturedStderr();
                testing::internal::GetCapturedStdout();
                EXPECT_EQ(boxes->pending(), 0u);
                ASSERT_FALSE(boxes->seen.empty());
                EXPECT_TRUE(boxes->seen.back().text.startsWith("File could not be loaded.")) << "the read failed";
                EXPECT_EQ(sylvo_test::first_difference(saved_text(scratchFile("tree after.svr")), text), "equal")
                    << "the model kept";
                // The refresh tick that would follow an edit has passed.
                ASSERT_TRUE(wait_for([&] { return window->refreshState() == 0; }));
                EXPECT_EQ(svGlobal::undoCount(), undos) << "no undo step";
                EXPECT_EQ(svGlobal::redoCount(), redos);
                EXPECT_EQ(undo->isEnabled(), undos > 0);
                EXPECT_EQ(redo->isEnabled(), redos > 0);
                EXPECT_EQ(window->hasUnsavedWork(), unsaved);
                EXPECT_EQ(window->windowTitle().toStdString(), caption.toStdString());
                // The next rebuild, drawn.
                svGlobal::modelChanged();
                svGlobal::doWork();
                ASSERT_TRUE(screenShowsTheOpenModel());
                EXPECT_EQ(onScreen().pixelColor(2, 2).name().toStdString(), QColor(0, 0, 0).name().toStdString());
                EXPECT_TRUE(onScreen() == before);
            }
}

namespace {

// The family model of the hierarchy tests, with a component selected.
class ControlsAfterReplacement : public sylvo_test::HierarchyTest {
protected:
    QPushButton* keyButton(const char* name) const
    {
        return window->animationControl()->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // The Edit menu's entry of this text (the entries of a selection).
    QAction* editEntry(const char* text) const
    {
        for (QAction* a : window->editMenu()->actions())
            if (a->text() == QLatin1String(text))
                return a;
        return nullptr;
    }

    // Every control that acts on the selected component or the current
    // key, with whether it is enabled.
    std::vector<std::pair<std::string, bool>> controls() const
    {
        HierarchyWindow* h = window->hierarchyWindow();
        std::vector<std::pair<std::string, bool>> all = {
            {"Del", keyButton("qPBDeleteKey")->isEnabled()},
            {"Copy", h->copyButton()->isEnabled()},
            {"CopyAll", h->copyAllButton()->isEnabled()},
            {"Group", h->groupButton()->isEnabled()},
            {"Hide", h->hideButton()->isEnabled()},
            {"Delete", h->deleteButton()->isEnabled()},
            {"ReUse", h->reuseBox()->isEnabled()},
        };
        for (const char* text : {"&Copy Component", "Copy Component &And Children", "Hide Component",
                                 "Group Component", "&Delete Component"}) {
            QAction* a = editEntry(text);
            all.push_back({text, a && a->isEnabled()});
        }
        return all;
    }

    // A third key, and a component selected: every control is enabled.
    void useEveryControl()
    {
        QTest::mouseClick(keyButton("qPBNewKey"), Qt::LeftButton);
        ASSERT_EQ(svGlobal::keySequence().keyCount(), 3);
        click(icon("branch"));
        for (const auto& [name, enabled] : controls())
            if (name != "ReUse") {
                ASSERT_TRUE(enabled) << name;
            }
    }

    void expectAllDisabled()
    {
        for (const auto& [name, enabled] : controls())
            EXPECT_FALSE(enabled) << name << " still acts on the old model";
    }
};

} // namespace

TEST_F(ControlsAfterReplacement, NewAndOpenLeaveNothingEnabledThatActsOnTheOldModel)
{
    struct Command {
        const char* name;
        std::function<void()> run;
        const char* status;
    };
    const Command commands[] = {
        {"New", [&] { window->fileNew(); }, "New file."},
        {"Open",
         [&] {
             boxes->chooseFile(QString::fromStdString(family));
             window->fileOpen();
         },
         "File opened."},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(window->openFile(family.c_str()));
        settle();
        useEveryControl();
        boxes->press("No");
        c.run();
        ASSERT_EQ(window->statusText(), c.status);
        ASSERT_EQ(svGlobal::keySequence().keyCount(), 2);
        expectAllDisabled();
        // "Del" would have taken the key at time 0.
        QTest::mouseClick(keyButton("qPBDeleteKey"), Qt::LeftButton);
        EXPECT_EQ(svGlobal::keySequence().keyCount(), 2);
    }
}

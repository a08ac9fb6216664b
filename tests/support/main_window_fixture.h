#pragma once
// The real main window of a GUI test, as main builds it, with a scripted
// answerer for its boxes and dialogs: a box the test did not script fails
// the test instead of blocking it. Each test gets a scratch directory and
// finds the process's directory, the playback range and the restart flag
// as they were. It needs sylvo_app: the tests of app/ and of the editors
// (which are tested inside the window) include it.
#include "app/application_window.h"
#include "app/frame_time.h"
#include "facade/sv_global.h"
#include "generate/state.h"
#include "tests/support/modal_boxes.h"
#include "tests/support/qt_app.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include <unistd.h>

namespace sylvo_test {

// An entry of the menu bar by its path, texts as built ("&Edit", "&Undo");
// null when the path leads nowhere.
inline QAction* menu_entry(ApplicationWindow* window, std::initializer_list<const char*> path)
{
    QList<QAction*> actions = window->menuBar()->actions();
    QAction* found = nullptr;
    for (const char* text : path) {
        found = nullptr;
        for (QAction* a : actions)
            if (a->text() == QLatin1String(text)) {
                found = a;
                break;
            }
        if (!found)
            return nullptr;
        if (found->menu())
            actions = found->menu()->actions();
    }
    return found;
}

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(qt_app(), nullptr);
        // As main: the image plugins are loaded before any window or view.
        SD_init_jpeg_io();
        cwd_ = std::filesystem::current_path();
        testing::internal::CaptureStdout();
        ASSERT_TRUE(svGlobal::initialize());
        // Textures are cached by name for the process: an earlier test's
        // scratch directory must not decide what this test's model shows.
        // The window starts, as the program does, with a new scene, not
        // with the model an earlier test left (whose textures, looked up
        // from this test's directory, would be cached as missing).
        svGlobal::flushTextures();
        svGlobal::newScene();
        window = new ApplicationWindow();
        testing::internal::GetCapturedStdout();
        mainWindow = window;
        window->resize(900, 600);
        setRestartFlag();
        boxes = std::make_unique<BoxAnswerer>();
        boxes->expectNoBox();
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        scratch = std::filesystem::temp_directory_path() /
                  ("sylvo_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
    }
    void TearDown() override
    {
        boxes.reset();
        mainWindow = nullptr;
        delete window;
        std::filesystem::current_path(cwd_);
        std::filesystem::remove_all(scratch);
        setTimelineRange(0, 100000);
        setRestartFlag();
    }

    std::string scratchFile(const char* name) const { return (scratch / name).string(); }

    // Copies of examples in the scratch directory (no answer of a test can
    // write over the originals); the path of the first.
    std::string copyExamples(std::initializer_list<const char*> names) const
    {
        for (const char* name : names)
            std::filesystem::copy_file(std::string(SYLVO_SOURCE_DIR) + "/examples/" + name, scratch / name);
        return scratchFile(*names.begin());
    }

    // The window on screen with a copy of simple.svr opened, as a user has it.
    void showWithExample()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(window->openFile(copyExamples({"simple.svr", "checker.ppm"}).c_str()));
    }

    ApplicationWindow* window = nullptr;
    std::unique_ptr<BoxAnswerer> boxes;
    std::filesystem::path scratch;

private:
    std::filesystem::path cwd_;
};

} // namespace sylvo_test

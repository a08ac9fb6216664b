// Every example loaded through the facade and drawn in a 400 x 400 view
// under the X server, against reviewed pictures under tests/facade/reference
// (tests/support/reference_image.h). Also the view handle's switches.
#include "facade/sv_global.h"
#include "generate/camera_glue.h"
#include "tests/facade/facade_fixture.h"
#include "tests/support/paths.h"
#include "tests/support/reference_image.h"
#include "view/sylv_window.h"
#include "view/view_record.h"

#include "tests/support/qt_app.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace facade_test;

namespace {

constexpr int kSize = 400;

using sylvo_test::wait_for;

QApplication* app() { return sylvo_test::qt_app(); }

std::vector<std::string> examples()
{
    std::vector<std::string> files;
    const std::string dir = sylvo_test::source_path("examples");
    if (std::filesystem::is_directory(dir))
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".svr")
                files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// The model view window's part: a front widget the view opens into.
class ExampleFrames : public FacadeTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(app(), nullptr);
        FacadeTest::SetUp();
        static QWidget* front = nullptr;
        if (!front) {
            front = new QWidget;
            front->resize(kSize, kSize);
            svGlobal::attachView(true, front);
            view_set_size(kSize, kSize);
            front->show();
        }
    }

    // Load, recall the camera, one work step, as the main window does.
    QImage draw(const std::string& path)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool loaded = svGlobal::loadQueue(path.c_str());
        svGlobal::cameraRecall();
        svGlobal::doWork();
        svGlobal::clearUndo();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(loaded) << path;
        sylvWindow* window = svGlobal::viewWidget().pointer();
        if (!window)
            return QImage();
        wait_for([&] { return window->isVisible() && window->width() == kSize && SD_global->view->gl_ready; });
        testing::internal::CaptureStdout();
        for (int i = 0; i < 3; ++i) {
            svGlobal::doWork();
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        testing::internal::GetCapturedStdout();
        return window->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }
};

} // namespace

TEST_F(ExampleFrames, EveryExampleMatchesItsReference)
{
    const std::vector<std::string> files = examples();
    if (files.empty())
        GTEST_SKIP() << "no examples yet";
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const QImage frame = draw(file);
        ASSERT_EQ(frame.width(), kSize);
        ASSERT_EQ(frame.height(), kSize);
        const std::string name = std::filesystem::path(file).stem().string();
        sylvo_test::expect_matches_reference(
            frame, sylvo_test::source_path("tests/facade/reference/" + name + ".png"), "example_" + name);
    }
}

TEST_F(ExampleFrames, ViewHandleForwardsTheDisplaySwitches)
{
    svView handle = svGlobal::viewWidget();
    ASSERT_TRUE(handle);
    GLKamera* view = SD_global->view;
    const uint32_t before = view->display_flags;
    handle.setViewEdges(!(before & VIEW_SHOW_EDGES));
    EXPECT_NE(view->display_flags & VIEW_SHOW_EDGES, before & VIEW_SHOW_EDGES);
    handle.setViewEdges(before & VIEW_SHOW_EDGES);
    EXPECT_EQ(view->display_flags, before);
    handle.setLockAxis(2);
    EXPECT_EQ(handle.lockAxis(), 2);
    handle.setLockAxis(0);
    handle.redraw();
    svView none;
    none.redraw();
    none.setViewAxis(true);
    EXPECT_EQ(none.lockAxis(), 0);
}

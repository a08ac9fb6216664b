// Every example loaded through the facade and drawn in a 400 x 400 view
// under the X server, against reviewed pictures under tests/facade/reference
// (tests/support/reference_image.h). Also the view handle's switches.
#include "facade/sv_global.h"
#include "generate/camera_glue.h"
#include "generate/state.h"
#include "geometry/tree_stats.h"
#include "tests/facade/facade_fixture.h"
#include "tests/support/example_files.h"
#include "tests/support/paths.h"
#include "tests/support/reference_image.h"
#include "view/sylv_window.h"
#include "view/view_record.h"

#include "tests/support/qt_app.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace facade_test;

namespace {

constexpr int kSize = 400;

using sylvo_test::wait_for;

QApplication* app() { return sylvo_test::qt_app(); }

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

    // Load from the model's directory, recall the camera, one work step, as
    // the main window does; then Fit, so that the whole model is in view
    // (unless asked to keep the model's own camera).
    QImage draw(const std::string& path, bool fit = true)
    {
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(path).parent_path());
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
        if (!window) {
            std::filesystem::current_path(before);
            return QImage();
        }
        wait_for([&] { return window->isVisible() && window->width() == kSize && SD_global->view->gl_ready; });
        testing::internal::CaptureStdout();
        auto settle = [] {
            for (int i = 0; i < 3; ++i) {
                svGlobal::doWork();
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            }
        };
        settle();
        if (fit) {
            svGlobal::cameraFit();
            settle();
        }
        // The grab may paint for the first time on a slow machine, and the
        // first paint loads the textures by names relative to the model's
        // directory, as the program keeps it current after a load.
        QImage frame = window->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        testing::internal::GetCapturedStdout();
        std::filesystem::current_path(before);
        return frame;
    }
};

} // namespace

TEST_F(ExampleFrames, EveryExampleMatchesItsReference)
{
    const std::vector<std::string> files = sylvo_test::example_files();
    ASSERT_FALSE(files.empty());
    bool counts_differ = false;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const QImage frame = draw(file);
        ASSERT_EQ(frame.width(), kSize);
        ASSERT_EQ(frame.height(), kSize);
        int displayed = 0, generated = 0;
        svGlobal::polygonCounts(&displayed, &generated);
        EXPECT_GT(displayed, 0) << "the work step drew the model";
        EXPECT_EQ(displayed, TreeTriangleCount()) << "displayed: made by the last geometry pass";
        EXPECT_EQ(generated, TreeTriangleTotal(SD_global->start)) << "generated: the whole tree";
        counts_differ = counts_differ || displayed != generated;
        // Apart from the reviewed picture: after Fit the model stands out from
        // the background (the corner's colour) and spans a good part of the view.
        const QRgb background = frame.pixel(0, 0);
        int model = 0, left = kSize, right = -1, top = kSize, bottom = -1;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (frame.pixel(x, y) != background) {
                    ++model;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_GT(model, kSize * kSize / 100) << "the model is drawn";
        EXPECT_GT(std::max(right - left, bottom - top), kSize / 3) << "Fit brings the whole model into view";
        const std::string name = std::filesystem::path(file).stem().string();
        const std::string reference = sylvo_test::source_path("tests/facade/reference/" + name + ".png");
        // A new example fails here until its picture is drawn and reviewed.
        sylvo_test::expect_matches_reference(frame, reference, "example_" + name);
    }
    EXPECT_TRUE(counts_differ) << "some example (an imported mesh) tells the two counts apart";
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

TEST_F(ExampleFrames, BackgroundInUnitRange)
{
    const float rgb[3] = {1.0f, 0.5f, 0.0f};
    svGlobal::setBackground(rgb);
    const float* back = svGlobal::background();
    EXPECT_NEAR(back[0], 1.0f, 1e-6);
    EXPECT_NEAR(back[1], 127 / 255.0f, 1e-6);
    EXPECT_NEAR(back[2], 0.0f, 1e-6);
}

// The model's own camera, looking along +y with z up from 12 units away,
// shows the red box in the middle over the model's background; the
// chequered box on the right keeps both colours of its texture. Uploading
// that texture once overwrote the widget's frame buffer and left the whole
// frame black.
TEST_F(ExampleFrames, OwnCameraShowsTheModelInItsColoursOverItsBackground)
{
    const QImage frame = draw(sylvo_test::source_path("tests/facade/data/front_view.svr"), false);
    ASSERT_EQ(frame.width(), kSize);
    const QColor corner = frame.pixelColor(2, 2);
    EXPECT_EQ(corner.name().toStdString(), "#141e28") << "the background 20, 30, 40";
    const QColor middle = frame.pixelColor(kSize / 2, kSize / 2);
    EXPECT_GT(middle.red(), 100) << middle.name().toStdString();
    EXPECT_LT(middle.green(), 40) << middle.name().toStdString();
    EXPECT_LT(middle.blue(), 40) << middle.name().toStdString();
    // The chequered box's front face spans x 3.2 to 4.8 at 11 units away.
    int darkest = 255, lightest = 0;
    for (int y = 185; y < 215; ++y)
        for (int x = 315; x < 370; ++x) {
            const int grey = qGray(frame.pixel(x, y));
            darkest = std::min(darkest, grey);
            lightest = std::max(lightest, grey);
        }
    EXPECT_GT(lightest - darkest, 60) << "the texture's squares show";
}

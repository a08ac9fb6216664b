// Pictures of the view, exports and sequences over the playback range,
// through the File slots as a user runs them, read back by ImageMagick and
// assimp; what an exporter has to say reaches the user.
#include "app/application_window.h"
#include "app/model_view_window.h"
#include "editors/component_helpers.h"
#include "generate/state.h"
#include "model/node.h"
#include "model/primitive.h"
#include "tests/image/image_test_util.h"
#include "tests/support/assimp_info.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/file_text.h"
#include "tests/support/main_window_fixture.h"
#include "view/view_bridge.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

using sylvo_test::MainWindowTest;

namespace {

// ImageMagick's view of a picture: "width height format".
std::string identify(const std::string& path)
{
    std::string out;
    if (image_test::run_program({"identify", "-format", "%w %h %m", path}, &out) != 0)
        return "unreadable: " + out;
    return out;
}

class Saving : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        showWithExample();
    }

    int viewWidth() const { return window->modelView()->viewWidth(); }
    int viewHeight() const { return window->modelView()->viewHeight(); }
};

} // namespace

TEST_F(Saving, TheAnsweredSizeIsTheImageSizeAndTheViewKeepsItsOwn)
{
    const int width = viewWidth();
    const int height = viewHeight();
    const std::string png = scratchFile("shot.png");
    boxes->chooseFile(QString::fromStdString(png)).type("640 480");
    window->fileSaveImagePNG();
    EXPECT_EQ(window->statusText(), "Image saved.");
    EXPECT_EQ(identify(png), "640 480 PNG");
    QImage picture(QString::fromStdString(png));
    EXPECT_EQ(picture.pixelColor(2, 2), QColor(20, 30, 40)) << "the model's background";
    EXPECT_EQ(viewWidth(), width);
    EXPECT_EQ(viewHeight(), height);
    EXPECT_EQ(window->imageDimensions(), "640 480") << "the next default";

    const std::string jpg = scratchFile("shot.jpg");
    boxes->chooseFile(QString::fromStdString(jpg)).press("OK");
    window->fileSaveImageJPG();
    EXPECT_EQ(identify(jpg), "640 480 JPEG");
}

TEST_F(Saving, ASizeThatCannotBeRenderedIsRefused)
{
    struct Case {
        const char* answer;
        bool box;
    };
    const Case cases[] = {{"0 0", true}, {"640", true}, {"-5 100", true}, {"100000 100", true}};
    const std::string png = scratchFile("refused.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        boxes->chooseFile(QString::fromStdString(png)).type(c.answer).press("OK");
        window->fileSaveImagePNG();
        EXPECT_EQ(window->statusText(), "Saving aborted.");
        EXPECT_FALSE(std::filesystem::exists(png));
        ASSERT_FALSE(boxes->seen.empty());
        EXPECT_EQ(boxes->seen.back().title, "Error");
        EXPECT_TRUE(boxes->seen.back().text.contains("must lie between 1 and")) << boxes->seen.back().text.toStdString();
    }
    // Cancelling the size question writes nothing and keeps the last size.
    boxes->chooseFile(QString::fromStdString(png)).press("Cancel");
    window->fileSaveImagePNG();
    EXPECT_EQ(window->statusText(), "Saving aborted.");
    EXPECT_FALSE(std::filesystem::exists(png));
    EXPECT_EQ(window->imageDimensions(), "100000 100");
}

TEST_F(Saving, ASequenceWritesOneImagePerFrameOfTheRange)
{
    setTimelineRange(1, 10);
    const std::string base = scratchFile("name.png");
    boxes->press("Yes").chooseFile(QString::fromStdString(base)).type("64 48");
    window->fileSaveImagePNGSequence();
    ASSERT_GE(boxes->seen.size(), 1u);
    EXPECT_EQ(boxes->seen[0].title, "Saving sequence.");
    EXPECT_TRUE(boxes->seen[0].text.startsWith(
        "This will save out the entire sequence as 10 images,\nfrom frame 1 to frame 10.\n\nDo you wish to continue?"));
    EXPECT_EQ(window->progressDialog()->maximum(), 10);
    EXPECT_FALSE(window->progressDialog()->isVisible());
    EXPECT_EQ(window->statusText(), "Images saved.");
    for (int frame = 0; frame <= 11; ++frame) {
        const std::string name = scratchFile(QString::asprintf("name_%05d.png", frame).toLatin1().constData());
        const bool in_range = frame >= 1 && frame <= 10;
        ASSERT_EQ(std::filesystem::exists(name), in_range) << name;
        if (in_range) {
            EXPECT_EQ(identify(name), "64 48 PNG") << name;
        }
    }
}

TEST_F(Saving, StopKeepsTheFramesWritten)
{
    setTimelineRange(0, 19);
    QProgressDialog* progress = window->progressDialog();
    QPushButton* stop = progress->findChild<QPushButton*>();
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), "Stop");
    // The user presses "Stop" while the fourth frame is due.
    QObject::connect(progress->findChild<QProgressBar*>(), &QProgressBar::valueChanged, stop, [stop](int value) {
        if (value == 3)
            stop->click();
    });
    const std::string base = scratchFile("run.png");
    boxes->press("Yes").chooseFile(QString::fromStdString(base)).type("32 32");
    window->fileSaveImagePNGSequence();
    EXPECT_EQ(window->statusText(), "Images saved.");
    for (int frame = 0; frame < 20; ++frame) {
        const std::string name = scratchFile(QString::asprintf("run_%05d.png", frame).toLatin1().constData());
        EXPECT_EQ(std::filesystem::exists(name), frame < 3) << name;
    }
}

// The progress window goes with its sequence: once the files are written it
// does not come back (it had a timer of its own to show itself later). The
// event loop runs for a fixed while here because nothing is to happen in it.
TEST_F(Saving, NoProgressWindowAppearsAfterASequence)
{
    setTimelineRange(0, 2);
    boxes->press("Yes").chooseFile(QString::fromStdString(scratchFile("seq.dxf")));
    window->fileExportDXFSequence();
    EXPECT_EQ(window->statusText(), "File exported.");
    EXPECT_TRUE(std::filesystem::exists(scratchFile("seq_00002.dxf")));
    QProgressDialog* progress = window->progressDialog();
    bool appeared = false;
    QElapsedTimer loop;
    loop.start();
    while (loop.elapsed() < 6000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        appeared = appeared || progress->isVisible();
    }
    EXPECT_FALSE(appeared) << "at " << progress->value() << " of " << progress->maximum();
}

TEST_F(Saving, EveryObjOfASequenceReadsInAssimp)
{
    setTimelineRange(0, 2);
    const std::string base = scratchFile("seq.obj");
    boxes->press("Yes").chooseFile(QString::fromStdString(base));
    window->fileExportOBJSequence();
    ASSERT_GE(boxes->seen.size(), 1u);
    EXPECT_TRUE(boxes->seen[0].text.startsWith("This will save out the entire sequence as 3 files,"));
    EXPECT_EQ(window->statusText(), "File exported.");
    for (int frame = 0; frame <= 2; ++frame) {
        const std::string name = scratchFile(QString::asprintf("seq_%05d.obj", frame).toLatin1().constData());
        const sylvo_test::AssimpReport report = sylvo_test::assimp_info(name);
        EXPECT_TRUE(report.ok) << name << "\n" << report.output;
        EXPECT_GT(report.triangles, 0) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(scratchFile("seq_00003.obj")));

    // "No" to the question writes nothing.
    boxes->press("No");
    window->fileExportOBJSequence();
    EXPECT_EQ(boxes->pending(), 0u);

    // One frame through its own slot.
    const std::string single = scratchFile("single.obj");
    boxes->chooseFile(QString::fromStdString(single));
    window->fileExportOBJ();
    EXPECT_EQ(window->statusText(), "File exported.");
    EXPECT_TRUE(sylvo_test::assimp_info(single).ok);
}

// The exporters' own remarks: a texture name longer than a 3DS file holds
// is cut, the file written and the cut shown in the log window; a file that
// cannot be opened fails with its reason in an error box, for 3DS and LWO
// alike; an export without remarks says so in the status line.
TEST_F(Saving, AnExportersRemarksAreShown)
{
    boxes->chooseFile(QString::fromStdString(scratchFile("quiet.3ds")));
    window->fileExport3DS();
    EXPECT_EQ(window->statusText(), "File exported.");

    const std::string long_name = "a_rather_long_checker_name.ppm";
    std::filesystem::copy_file(scratchFile("checker.ppm"), scratchFile(long_name.c_str()));
    ASSERT_EQ(SD_primitive_set_texture_file(findComponent("box")->primitive, long_name.c_str()), 1);
    SD_mark_changed();
    svGlobal::doWork();

    struct Case {
        const char* name;
        bool three_ds; // else LWO
        std::string path;
        const char* title;
        std::string text;
        const char* button;
    };
    const Case cases[] = {
        {"3DS remark", true, scratchFile("remark.3ds"), "Export Error Log", "WARNING: Texture File Name too long", "Close"},
        {"3DS failure", true, "/nonexistent-dir/x.3ds", "Error", "can't open '/nonexistent-dir/x.3ds'", "OK"},
        {"LWO failure", false, "/nonexistent-dir/x.lwo", "Error", "can't open '/nonexistent-dir/x.lwo'", "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes->chooseFile(QString::fromStdString(c.path)).press(QString::fromLatin1(c.button));
        window->statusMessage(QString());
        if (c.three_ds)
            window->fileExport3DS();
        else
            window->fileExportLWO();
        ASSERT_FALSE(boxes->seen.empty());
        EXPECT_EQ(boxes->seen.back().title, c.title);
        EXPECT_TRUE(boxes->seen.back().text.contains(QString::fromStdString(c.text))) << boxes->seen.back().text.toStdString();
        EXPECT_NE(window->statusText(), "File exported.") << "the remark is shown instead";
    }
    EXPECT_TRUE(std::filesystem::exists(scratchFile("remark.3ds"))) << "a remark does not stop the export";
}

// An export that meets the file size limit (a quota, an administrator's
// limit) fails as any failed write does: an error box names the file and
// the reason, the earlier files stay as they were and nothing is left
// beside them.
TEST_F(Saving, AnExportPastTheFileSizeLimitKeepsTheEarlierFiles)
{
    const std::string obj = scratchFile("limited.obj");
    const std::string mtl = scratchFile("limited.mtl");
    for (const std::string& path : {obj, mtl})
        std::ofstream(path, std::ios::binary) << "earlier\n";
    std::set<std::string> before;
    for (const auto& e : std::filesystem::directory_iterator(scratch))
        before.insert(e.path().filename().string());

    boxes->chooseFile(QString::fromStdString(obj)).press("Yes").press("OK");
    {
        sylvo_test::FileSizeLimit limit(2000);
        ASSERT_TRUE(limit.ok());
        window->fileExportOBJ();
    }
    ASSERT_FALSE(boxes->seen.empty());
    EXPECT_EQ(boxes->seen.back().title, "Error");
    EXPECT_TRUE(boxes->seen.back().text.contains(QString::fromStdString("can't write '" + obj + "': File too large")))
        << boxes->seen.back().text.toStdString();
    EXPECT_NE(window->statusText(), "File exported.");
    for (const std::string& path : {obj, mtl})
        EXPECT_EQ(sylvo_test::file_text(path), "earlier\n");
    std::set<std::string> after;
    for (const auto& e : std::filesystem::directory_iterator(scratch))
        after.insert(e.path().filename().string());
    EXPECT_EQ(after, before) << "no temporary file left";
}

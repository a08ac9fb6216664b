// The main window as a user meets the core's messages: a broken model
// opened from the command line names its fault in the status row, Open of
// a broken file shows it in the error box, and the polygon counts follow
// the model and the polygon-resolution slider.
#include "app/application_window.h"

#include "editors/slide_bar.h"
#include "facade/sv_global.h"
#include "report/report.h"
#include "tests/support/modal_boxes.h"
#include "tests/support/paths.h"
#include "tests/support/qt_app.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const char* const kBroken = "Version 0.93\nModel {\nStruct {\nName \"a\"\nNoSuchKeyword 1\n}\n}\n";

// Each test gets a freshly built window, registered as mainWindow, and its own scratch directory
// for the model files it writes.
class WindowMessages : public testing::Test {
protected:
    void SetUp() override
    {
        // Widgets need the shared QApplication, so the test stops here if it could not be made.
        ASSERT_NE(sylvo_test::qt_app(), nullptr);
        // With Qt's own dialogs, the file dialog is a QFileDialog widget that answer_file_dialog
        // can find as the active modal widget and drive.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // TearDown restores this directory, so a test that moves the current directory does not
        // affect the next test.
        cwd = std::filesystem::current_path().string();
        // Startup output from initialize and the window's constructor is captured and thrown away,
        // keeping it out of the test log.
        testing::internal::CaptureStdout();
        ASSERT_TRUE(svGlobal::initialize());
        window = new ApplicationWindow();
        testing::internal::GetCapturedStdout();
        // TearDown clears mainWindow before it deletes the window, so nothing can reach the
        // deleted window through it.
        mainWindow = window;
        window->resize(900, 600);
        dir = sylvo_test::scratch_dir();
    }
    void TearDown() override
    {
        // This must come before the delete below.
        mainWindow = nullptr;
        delete window;
        std::filesystem::current_path(cwd);
    }
    std::string write(const std::string& name, const std::string& text)
    {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    }
    // The window on screen with its timers, as main starts it.
    void start()
    {
        window->show();
        // Painting and grab() depend on an exposed window, and the timers are started only after
        // the window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->startTimers();
    }
    ApplicationWindow* window = nullptr;
    std::string cwd;
    std::string dir;
};

// Some dark text pixels on the label's light background.
bool shows_text(QWidget* w)
{
    // Any pixel with a gray level below 100 (on the 0–255 scale) counts as text, and the scan
    // stops at the first one found.
    const QImage image = w->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                return true;
    return false;
}

// Answers the next file dialog with the given file.
void answer_file_dialog(const std::string& path)
{
    // The dialog runs in fileOpen's own modal loop, so the answer has to come from the event loop:
    // the timer polls every 20 ms and deletes itself only once it has found a dialog to answer.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->selectFile(QString::fromStdString(path));
        // The accept is queued, so the dialog closes from its own loop after this slot has
        // returned.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        timer->deleteLater();
    });
    timer->start();
}

} // namespace

TEST_F(WindowMessages, BrokenModelFromTheCommandLineNamesItsLineInTheStatusRow)
{
    const std::string broken = write("broken.svr", kBroken);
    start();
    testing::internal::CaptureStderr();
    // Stderr is captured so the test can check that the terminal also gets the message; note the
    // two spaces after "command:".
    EXPECT_FALSE(window->loadFile(broken.c_str()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Line 5: unknown command:  NoSuchKeyword"), std::string::npos)
        << "the terminal still gets every message";

    QLabel* messages = window->messagesLabel();
    // The label starts with the first message, and the tooltip is expected to carry the line that
    // names the file.
    EXPECT_TRUE(messages->text().startsWith("Line 5: unknown command:  NoSuchKeyword")) << messages->text().toStdString();
    EXPECT_TRUE(messages->toolTip().contains("can't read queue " + QString::fromStdString(broken)));
    // The 50 ms wait lets the timers started by start() run before the label's visibility and
    // pixels are checked.
    QTest::qWait(50);
    EXPECT_TRUE(messages->isVisible()) << "no welcome text covers the fault";
    EXPECT_TRUE(shows_text(messages));
    // The failed load leaves the window untitled.
    EXPECT_EQ(window->windowTitle(), "[untitled] - Sylvo 3.5 (051204)");

    // The next file command starts afresh; a model that loads leaves the
    // area empty, whatever the rebuild after it prints.
    testing::internal::CaptureStdout();
    // The rebuild after a good load prints "branches : " on stdout, and that output must not reach
    // the message area.
    ASSERT_TRUE(window->loadFile(sylvo_test::source_path("examples/tree6.svr").c_str()));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("branches : "), std::string::npos);
    EXPECT_EQ(messages->text(), "");
    EXPECT_TRUE(window->fileMessages().empty());
}

TEST_F(WindowMessages, OpenOfABrokenFileShowsItsLinesInTheErrorBox)
{
    const std::string broken = write("broken.svr", kBroken);
    const std::string simple = sylvo_test::source_path("examples/simple.svr");
    start();
    // A good model is opened first, so the test can check that a failed Open leaves it in place.
    ASSERT_TRUE(window->loadFile(simple.c_str()));
    const svKey before = svGlobal::key();

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // boxes records each message box shown while it exists.
    sylvo_test::BoxAnswerer boxes;
    // The answer must be set up before fileOpen, because fileOpen blocks inside the dialog.
    answer_file_dialog(broken);
    window->fileOpen();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();

    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
    // The box shows the headline, a blank line, then each message on its own line, the last one
    // ending in " !!!".
    EXPECT_EQ(boxes.seen[0].text.toStdString(), "File could not be loaded.\n\n"
                                                "Line 5: unknown command:  NoSuchKeyword\n"
                                                "can't read queue " + broken + " !!!");
    EXPECT_EQ(svGlobal::key(), before) << "the open model stays";
    EXPECT_EQ(window->fileName(), simple);

    // A good file through the same slot: no box, the status says so.
    answer_file_dialog(simple);
    window->fileOpen();
    EXPECT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(window->statusText(), "File opened.");
    EXPECT_EQ(window->messagesLabel()->text(), "");
}

TEST_F(WindowMessages, TwentyLinesThenEllipsis)
{
    // An export that fails after many lines; its writer comes from outside.
    svGlobal::setExportWriters(nullptr, [](int, const char*) {
        for (int i = 1; i <= 25; ++i)
            Report_err("complaint %d\n", i);
        Report_err("no newline at the end");
        return 0;
    });
    start();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(window->saveFile((dir + "/out.rib").c_str(), ".rib", true, SAVE_EXPORT_RIB));
    testing::internal::GetCapturedStderr();
    // The writers are reset so that later tests use the default ones.
    svGlobal::setExportWriters(nullptr, nullptr);

    // Only the first 20 lines are kept, and fileMessagesCut records that more arrived.
    ASSERT_EQ(window->fileMessages().size(), 20u);
    EXPECT_EQ(window->fileMessages().back(), "complaint 20");
    EXPECT_TRUE(window->fileMessagesCut());
    // The label joins the kept lines and ends with two spaces and "...".
    EXPECT_TRUE(window->messagesLabel()->text().endsWith("complaint 20  ..."));

    sylvo_test::BoxAnswerer boxes;
    window->fileErrorBox("File could not be saved.");
    ASSERT_EQ(boxes.seen.size(), 1u);
    QStringList lines = boxes.seen[0].text.split('\n');
    // The box holds 23 lines: the headline, a blank line, the 20 kept messages and "...".
    ASSERT_EQ(lines.size(), 2 + 20 + 1);
    EXPECT_EQ(lines[0], "File could not be saved.");
    EXPECT_EQ(lines[2], "complaint 1");
    EXPECT_EQ(lines[21], "complaint 20");
    EXPECT_EQ(lines[22], "...");
}

TEST_F(WindowMessages, LongLinesLeaveTheBoxWholeLines)
{
    // Each message is "N " followed by 300 x's, which makes 302 characters.
    svGlobal::setExportWriters(nullptr, [](int, const char*) {
        for (int i = 0; i < 5; ++i)
            Report_err("%d %s\n", i, std::string(300, 'x').c_str());
        return 0;
    });
    start();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(window->saveFile((dir + "/out.rib").c_str(), ".rib", true, SAVE_EXPORT_RIB));
    testing::internal::GetCapturedStderr();
    svGlobal::setExportWriters(nullptr, nullptr);

    sylvo_test::BoxAnswerer boxes;
    window->fileErrorBox("File could not be saved.");
    ASSERT_EQ(boxes.seen.size(), 1u);
    const QStringList lines = boxes.seen[0].text.split('\n');
    // lines[2] to lines[4] are the first three messages, and lines[5] is the ellipsis.
    ASSERT_EQ(lines.size(), 2 + 3 + 1) << "three lines fit the box, then the ellipsis";
    EXPECT_EQ(lines[4].size(), 302);
    EXPECT_EQ(lines.back(), "...");
}

namespace {

// The two numbers of " %d disp. / %d gen.".
bool read_counts(const QLabel* label, int* displayed, int* generated)
{
    // The label text is converted to Latin-1, and the function reports true only when both
    // integers are parsed.
    return std::sscanf(label->text().toLatin1().constData(), " %d disp. / %d gen.", displayed, generated) == 2;
}

} // namespace

TEST_F(WindowMessages, PolygonCountsFollowTheModelAndTheResolution)
{
    start();
    // Stdout stays captured until the counts have been read after the slider move, so the
    // rebuilds' output stays out of the log.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(window->loadFile(sylvo_test::source_path("examples/tree6.svr").c_str()));
    int displayed = 0, generated = 0;
    // The 1000 ms timer writes the label after the work step has drawn.
    ASSERT_TRUE(sylvo_test::wait_for([&] {
        // Requiring displayed > 0 skips any reading taken before the model has been drawn.
        return read_counts(window->polyCountLabel(), &displayed, &generated) && displayed > 0;
    })) << window->polyCountLabel()->text().toStdString();
    EXPECT_GT(generated, 0);
    EXPECT_GE(generated, displayed) << "the whole tree holds at least what the pass made";

    // The user drags the slider down to a quarter.
    auto* slider = window->findChild<SlideBar*>();
    ASSERT_NE(slider, nullptr);
    // A click 25 pixels in from the left edge, at mid-height, moves the slider to a low
    // resolution.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(25, slider->height() / 2));
    int low_displayed = 0, low_generated = 0;
    // The test waits until the displayed count drops below the full-resolution reading.
    EXPECT_TRUE(sylvo_test::wait_for([&] {
        return read_counts(window->polyCountLabel(), &low_displayed, &low_generated) && low_displayed < displayed;
    })) << window->polyCountLabel()->text().toStdString();
    testing::internal::GetCapturedStdout();
    EXPECT_GT(low_displayed, 0);
    EXPECT_GT(low_generated, 0);
    // The generated count must drop as well, not only the displayed one.
    EXPECT_LT(low_generated, generated);
}

// The main window under the X server: its columns, dock windows and status
// row, the caption, the work step's modelChanged, the refresh that turns a
// burst of reports into one change, the polygon label, the file helpers,
// and the core's messages as the user meets them in the status row and the
// error boxes.
#include "app/application_window.h"
#include "app/batch_conversion.h"
#include "app/drag_window.h"
#include "app/model_view_window.h"
#include "app/parameter_editor_window.h"
#include "editors/slide_bar.h"

#include "facade/sv_global.h"
#include "generate/state.h"
#include "report/report.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/paths.h"
#include "tests/support/reference_image.h"
#include "view/sylv_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using sylvo_test::MainWindowTest;

TEST_F(MainWindowTest, ThreeColumnsSixDockWindowsAndTheStatusRow)
{
    for (int i = 0; i < 3; ++i) {
        auto* split = window->findChild<QSplitter*>(QStringLiteral("qSubSplit%1").arg(i));
        ASSERT_NE(split, nullptr) << i;
        EXPECT_EQ(split->count(), 2) << "two dock windows in column " << i;
    }
    const char* names[] = {"qHierarchy", "qLibraries", "qModelView", "qAnimationEditor", "qParameterEditor",
                           "qAnimationControl"};
    for (int i = 0; i < 6; ++i) {
        // Starting from -2 means the expected column and row can only come from findDockWindow
        // writing them.
        int column = -2, row = -2;
        DragWindow* w = window->findDockWindow(names[i], &column, &row);
        ASSERT_NE(w, nullptr) << names[i];
        // The names are listed in dock order: index i lies in column i / 2, row i % 2, so
        // qModelView at index 2 is column 1, row 0.
        EXPECT_EQ(column, i / 2) << names[i];
        EXPECT_EQ(row, i % 2) << names[i];
    }
    // An unknown name returns null and sets both outputs to -1, so they start at 0 here to show
    // they were overwritten.
    int column = 0, row = 0;
    EXPECT_EQ(window->findDockWindow("qNothing", &column, &row), nullptr);
    EXPECT_EQ(column, -1);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(window->findDockWindow("qModelView", &column, &row)->windowTitle(), "Model View");

    bool polys = false;
    // Any one label with this exact text is enough; the loop does not stop at the first match.
    for (QLabel* label : window->findChildren<QLabel*>())
        polys = polys || label->text() == " Polys: ";
    EXPECT_TRUE(polys);
    EXPECT_EQ(window->statusText(), "Welcome to Sylvo 3.5 (051204)");
    window->updateCaption();
    EXPECT_EQ(window->windowTitle(), "[untitled] - Sylvo 3.5 (051204)");
    EXPECT_NE(window->modelView()->viewHolder()->findChild<sylvWindow*>(), nullptr)
        << "the core put its OpenGL widget into the model view";
}

TEST_F(MainWindowTest, PolygonLabelShowsDisplayedThenGenerated)
{
    window->updatePolyCount();
    int displayed = -1, generated = -1;
    svGlobal::polygonCounts(&displayed, &generated);
    EXPECT_EQ(window->polyCountLabel()->text(),
              QString::asprintf(" %d disp. / %d gen.", displayed, generated));
}

TEST_F(MainWindowTest, WorkStepEmitsModelChangedOnlyAfterChanges)
{
    // The spy exists before the timers start, so a signal from the very first step is counted.
    QSignalSpy changed(window, &ApplicationWindow::modelChanged);
    window->show();
    window->startTimers();
    svGlobal::modelChanged();
    QElapsedTimer timer;
    timer.start();
    while (changed.count() == 0 && timer.elapsed() < sylvo_test::kWaitMillis)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(changed.count(), 1) << "the 20 ms step ran doWork after the change";
    EXPECT_FALSE(svGlobal::needsUpdate());
    // 200 ms spans about ten more 20 ms steps, none of which may emit again without a new change.
    QTest::qWait(200);
    EXPECT_EQ(changed.count(), 1) << "no further change, no further signal";
}

TEST_F(MainWindowTest, TwoReportsInOneIntervalGiveOneRefresh)
{
    window->show();
    window->startTimers();
    QSignalSpy changed(window, &ApplicationWindow::modelChanged);
    window->remember();
    // Two reports right after remember raise refreshState to 2 without setting modified; only the
    // timer's refresh marks the window modified.
    window->notify(false);
    window->notify(false);
    EXPECT_EQ(window->refreshState(), 2);
    EXPECT_FALSE(window->modified());
    // The first tick only notes the burst (2 to 1), the next applies it.
    std::vector<int> states{2};
    QElapsedTimer timer;
    timer.start();
    while (window->refreshState() != 0 && timer.elapsed() < sylvo_test::kWaitMillis) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // Only changes of state are recorded, so the vector holds the order of values seen, not
        // how many passes each one lasted.
        if (window->refreshState() != states.back())
            states.push_back(window->refreshState());
    }
    EXPECT_EQ(states, (std::vector<int>{2, 1, 0}));
    EXPECT_TRUE(window->modified());
    while (changed.count() == 0 && timer.elapsed() < sylvo_test::kWaitMillis)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // A further 100 ms gives any second modelChanged time to arrive before the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(changed.count(), 1) << "one rebuild for the burst";
    EXPECT_EQ(window->windowTitle(), "[untitled]* - Sylvo 3.5 (051204)");
}

TEST_F(MainWindowTest, AllWindowsFloatingShrinksToTheStatusRows)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const char* names[] = {"qHierarchy", "qLibraries", "qModelView", "qAnimationEditor", "qParameterEditor",
                           "qAnimationControl"};
    for (const char* name : names) {
        int c, r;
        // With every dock window in state 3, resetWidgets leaves none docked and the main window
        // shrinks.
        window->findDockWindow(name, &c, &r)->setDockState(3);
    }
    window->resetWidgets();
    EXPECT_EQ(window->dockedTotal(), 0);
    // The window system may answer with the size it had before the shrink.
    EXPECT_TRUE(sylvo_test::wait_for([&] { return window->height() < 100; })) << window->height();
    for (const char* name : names) {
        int c, r;
        // Setting state 0 on all six and resetting again brings two docked windows back, as
        // dockedCount(1) shows.
        window->findDockWindow(name, &c, &r)->setDockState(0);
    }
    window->resetWidgets();
    EXPECT_EQ(window->dockedCount(1), 2);
}

TEST_F(MainWindowTest, LoadingAFileNamesTheCaptionAndFailureKeepsTheModel)
{
    std::string simple = sylvo_test::source_path("examples/simple.svr");
    std::string cwd = std::filesystem::current_path().string();
    // A successful load sets the file name, puts the full path in the caption and makes the file's
    // directory, with a trailing slash, the current directory.
    ASSERT_TRUE(window->loadFile(simple.c_str()));
    EXPECT_EQ(window->fileName(), simple);
    EXPECT_EQ(window->windowTitle().toStdString(), simple + " - Sylvo 3.5 (051204)");
    EXPECT_EQ(window->currentDirectory(), sylvo_test::source_path("examples") + "/");
    svKey before = svGlobal::key();

    // Both streams are captured so the failed load's messages do not reach the terminal; the
    // animation key from before must survive the failure.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(window->loadFile("/nonexistent/none.svr"));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(svGlobal::key(), before) << "a failed load keeps the old animation";
    // An empty name and a null pointer both fail without loading anything.
    EXPECT_FALSE(window->loadFile(""));
    EXPECT_FALSE(window->loadFile(nullptr));

    // A name relative to the current directory loads, although loading makes
    // the file's own directory current.
    std::filesystem::current_path(sylvo_test::source_path(""));
    // The relative name is resolved against the source directory set just above; fileName still
    // reports the absolute path.
    ASSERT_TRUE(window->loadFile("examples/simple.svr"));
    EXPECT_EQ(window->fileName(), simple);

    window->fileNew();
    EXPECT_EQ(window->windowTitle(), "[untitled] - Sylvo 3.5 (051204)");
    EXPECT_EQ(window->statusText(), "New file.");
    // Loading left the examples directory current, so the test's own directory is put back.
    std::filesystem::current_path(cwd);
}

TEST(FileHelpers, ReplaceExtension)
{
    struct Case {
        const char* path;
        const char* extension;
        const char* result;
    };
    // The cases fix the edges: a dot in a directory name is not an extension, a name already
    // ending in the new extension stays as it is, a leading dot after a slash counts as the start
    // of an extension, and a dot at the very start of the string does not.
    const Case cases[] = {
        {"old.dir/model", ".svr", "old.dir/model.svr"},
        {"tree.svr", ".obj", "tree.obj"},
        {"tree.svr.obj", ".obj", "tree.svr.obj"},
        {"/data/.hidden", ".svr", "/data/.svr"},
        {".svr", ".obj", ".svr.obj"},
        {"plain", ".png", "plain.png"},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        replaceExtension(path, c.extension);
        EXPECT_EQ(path, c.result) << c.path;
    }
}

TEST(FileHelpers, BatchPatternKeepsTheDirectoryPart)
{
    namespace fs = std::filesystem;
    // The process id in the folder name keeps concurrent runs from sharing files.
    fs::path dir = fs::temp_directory_path() / ("sylvo_batch_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Each temporary ofstream is flushed and closed at the end of its statement, before the
    // pattern is expanded.
    for (const char* name : {"b.svr", "a.svr", "c.txt"})
        std::ofstream(dir / name) << "Version 0.93\n";
    // b.svr is written before a.svr, yet the result lists a first; c.txt does not match the
    // pattern, and the directory part stays in each path.
    std::vector<std::string> found = batchExpandPattern((dir.string() + "/*.svr").c_str());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], (dir / "a.svr").string());
    EXPECT_EQ(found[1], (dir / "b.svr").string());
    EXPECT_TRUE(batchExpandPattern((dir.string() + "/*.none").c_str()).empty());
    fs::remove_all(dir);
}

// End to end: the file loaded as the program loads it, drawn by the work
// step in the Model View, against a reviewed picture.
TEST_F(MainWindowTest, ModelViewShowsTheLoadedModel)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->startTimers();
    // loadFile changes the current directory, so the starting one is saved and restored at the
    // end.
    std::string cwd = std::filesystem::current_path().string();
    ASSERT_TRUE(window->loadFile(sylvo_test::source_path("examples/simple.svr").c_str()));
    ASSERT_TRUE(sylvo_test::wait_for([] { return !svGlobal::needsUpdate(); })) << "the work step rebuilt the model";
    sylvWindow* gl = window->modelView()->viewHolder()->findChild<sylvWindow*>();
    ASSERT_NE(gl, nullptr);
    QImage frame = gl->grabFramebuffer();
    ASSERT_FALSE(frame.isNull());
    QColor corner = frame.pixelColor(2, 2);
    EXPECT_EQ(corner.red(), 20);
    EXPECT_EQ(corner.green(), 30);
    EXPECT_EQ(corner.blue(), 40);
    // The whole picture, seen through the file's own camera.
    sylvo_test::expect_matches_reference(frame.convertToFormat(QImage::Format_RGB32),
                                         sylvo_test::source_path("tests/app/reference/simple.png"),
                                         "main_window_simple");
    std::filesystem::current_path(cwd);
}

// ------------------------------------------------- the core's messages

namespace {

const char* const kBroken = "Version 0.93\nModel {\nStruct {\nName \"a\"\nNoSuchKeyword 1\n}\n}\n";

std::string write_scratch(const std::string& name, const std::string& text)
{
    const std::string path = sylvo_test::scratch_dir() + "/" + name;
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // path is returned.
    std::ofstream(path) << text;
    return path;
}

// Loading makes the model's folder current; the test's own comes back.
struct KeepDirectory {
    // The directory is taken at construction and restored in the destructor, which also runs when
    // an ASSERT ends the test early.
    std::filesystem::path cwd = std::filesystem::current_path();
    ~KeepDirectory() { std::filesystem::current_path(cwd); }
};

// The window on screen with its timers, as main starts it.
void start(ApplicationWindow* window)
{
    window->show();
    // On failure this ASSERT returns only from start; the calling test carries on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->startTimers();
}

// A file command during which the core reports what report() prints.
template <typename Report>
void file_command_reporting(ApplicationWindow* window, Report report)
{
    // messagesBegin and messagesEnd enclose report() the way a file command encloses its work, and
    // stderr is captured so the reported lines stay off the terminal.
    testing::internal::CaptureStderr();
    window->messagesBegin();
    report();
    window->messagesEnd();
    testing::internal::GetCapturedStderr();
}

// Some dark text pixels on the label's light background.
bool shows_text(QWidget* w)
{
    // The first pixel with gray below 100 is enough; a fully light grab returns false.
    const QImage image = w->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                return true;
    return false;
}

} // namespace

TEST_F(MainWindowTest, BrokenModelFromTheCommandLineNamesItsLineInTheStatusRow)
{
    KeepDirectory keep;
    const std::string broken = write_scratch("broken.svr", kBroken);
    start(window);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(window->loadFile(broken.c_str()));
    // The status row gets the messages while stderr still receives them, and the failed load is
    // reported by the false return.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Line 5: unknown command:  NoSuchKeyword"), std::string::npos)
        << "the terminal still gets every message";

    QLabel* messages = window->messagesLabel();
    EXPECT_TRUE(messages->text().startsWith("Line 5: unknown command:  NoSuchKeyword")) << messages->text().toStdString();
    // The label starts with the first message, and the tooltip also holds the later "can't read
    // queue" line with the file's path.
    EXPECT_TRUE(messages->toolTip().contains("can't read queue " + QString::fromStdString(broken)));
    // The short wait lets the timers run, so a welcome text that replaced the label would show up
    // before visibility is checked.
    QTest::qWait(50);
    EXPECT_TRUE(messages->isVisible()) << "no welcome text covers the fault";
    EXPECT_TRUE(shows_text(messages));
    // The caption stays untitled because the failed load set no file name.
    EXPECT_EQ(window->windowTitle(), "[untitled] - Sylvo 3.5 (051204)");

    // The next file command starts afresh; a model that loads leaves the
    // area empty, whatever the rebuild after it prints.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(window->loadFile(sylvo_test::source_path("examples/tree6.svr").c_str()));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("branches : "), std::string::npos);
    // The successful load clears both the label and the stored message list, although tree6 prints
    // to stdout while it is built.
    EXPECT_EQ(messages->text(), "");
    EXPECT_TRUE(window->fileMessages().empty());
}

TEST_F(MainWindowTest, OpenOfABrokenFileShowsItsLinesInTheErrorBox)
{
    KeepDirectory keep;
    // Non-native dialogs are used so the boxes helper can answer the file dialog and the error box
    // that follow.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    const std::string broken = write_scratch("broken.svr", kBroken);
    const std::string simple = sylvo_test::source_path("examples/simple.svr");
    start(window);
    ASSERT_TRUE(window->loadFile(simple.c_str()));
    const svKey before = svGlobal::key();

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The queued answers pick the broken file in the file dialog and then press OK in the error
    // box.
    boxes->chooseFile(QString::fromStdString(broken)).press("OK");
    window->fileOpen();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();

    ASSERT_EQ(boxes->seen.size(), 2u) << "the file dialog, then the error box";
    EXPECT_EQ(boxes->seen[1].icon, QMessageBox::Critical);
    // The box text is the heading, a blank line, then each message line in order, the last ending
    // in " !!!".
    EXPECT_EQ(boxes->seen[1].text.toStdString(), "File could not be loaded.\n\n"
                                                 "Line 5: unknown command:  NoSuchKeyword\n"
                                                 "can't read queue " + broken + " !!!");
    EXPECT_EQ(svGlobal::key(), before) << "the open model stays";
    EXPECT_EQ(window->fileName(), simple);

    // A good file through the same slot: no box, the status says so.
    boxes->chooseFile(QString::fromStdString(simple));
    window->fileOpen();
    // seen goes from 2 to 3, so the good file raised the file dialog and no error box.
    EXPECT_EQ(boxes->seen.size(), 3u) << "only the file dialog";
    EXPECT_EQ(window->statusText(), "File opened.");
    EXPECT_EQ(window->messagesLabel()->text(), "");
}

TEST_F(MainWindowTest, TwentyLinesThenEllipsis)
{
    // 25 complete lines and one without a newline are reported; only the first 20 lines are kept,
    // and the cut flag records the rest.
    file_command_reporting(window, [] {
        for (int i = 1; i <= 25; ++i)
            Report_err("complaint %d\n", i);
        Report_err("no newline at the end");
    });

    ASSERT_EQ(window->fileMessages().size(), 20u);
    EXPECT_EQ(window->fileMessages().back(), "complaint 20");
    EXPECT_TRUE(window->fileMessagesCut());
    EXPECT_TRUE(window->messagesLabel()->text().endsWith("complaint 20  ..."));

    boxes->press("OK");
    window->fileErrorBox("File could not be saved.");
    ASSERT_EQ(boxes->seen.size(), 1u);
    QStringList lines = boxes->seen[0].text.split('\n');
    // 23 lines: the heading, a blank line, the twenty kept messages and the closing "...".
    ASSERT_EQ(lines.size(), 2 + 20 + 1);
    EXPECT_EQ(lines[0], "File could not be saved.");
    EXPECT_EQ(lines[2], "complaint 1");
    EXPECT_EQ(lines[21], "complaint 20");
    EXPECT_EQ(lines[22], "...");
}

TEST_F(MainWindowTest, LongLinesLeaveTheBoxWholeLines)
{
    file_command_reporting(window, [] {
        for (int i = 0; i < 5; ++i)
            Report_err("%d %s\n", i, std::string(300, 'x').c_str());
    });

    boxes->press("OK");
    window->fileErrorBox("File could not be saved.");
    ASSERT_EQ(boxes->seen.size(), 1u);
    const QStringList lines = boxes->seen[0].text.split('\n');
    // 2 + 3 + 1 = 6: only three of the five long lines fit, each kept whole, never cut in the
    // middle.
    ASSERT_EQ(lines.size(), 2 + 3 + 1) << "three lines fit the box, then the ellipsis";
    EXPECT_EQ(lines[4].size(), 302);
    EXPECT_EQ(lines.back(), "...");
}

namespace {

// The two numbers of " %d disp. / %d gen.".
bool read_counts(const QLabel* label, int* displayed, int* generated)
{
    // sscanf returns how many fields it converted, so 2 means both numbers were read; the Latin-1
    // buffer lives until the end of the full expression.
    return std::sscanf(label->text().toLatin1().constData(), " %d disp. / %d gen.", displayed, generated) == 2;
}

} // namespace

TEST_F(MainWindowTest, PolygonCountsFollowTheModelAndTheResolution)
{
    KeepDirectory keep;
    start(window);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(window->loadFile(sylvo_test::source_path("examples/tree6.svr").c_str()));
    int displayed = 0, generated = 0;
    // The 1000 ms timer writes the label after the work step has drawn.
    ASSERT_TRUE(sylvo_test::wait_for([&] {
        return read_counts(window->polyCountLabel(), &displayed, &generated) && displayed > 0;
    })) << window->polyCountLabel()->text().toStdString();
    EXPECT_GT(generated, 0);
    EXPECT_GE(generated, displayed) << "the whole tree holds at least what the pass made";

    // The user drags the slider down to a quarter.
    // The status row's slider, not one of the parameter editor's bars.
    SlideBar* slider = nullptr;
    // The last SlideBar that is not inside the parameter editor is taken as the status row's
    // slider.
    for (SlideBar* bar : window->findChildren<SlideBar*>())
        if (!window->parameterEditor()->isAncestorOf(bar))
            slider = bar;
    ASSERT_NE(slider, nullptr);
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(25, slider->height() / 2));
    int low_displayed = 0, low_generated = 0;
    EXPECT_TRUE(sylvo_test::wait_for([&] {
        // The wait ends once the label shows fewer displayed polygons than at full resolution.
        return read_counts(window->polyCountLabel(), &low_displayed, &low_generated) && low_displayed < displayed;
    })) << window->polyCountLabel()->text().toStdString();
    testing::internal::GetCapturedStdout();
    EXPECT_GT(low_displayed, 0);
    EXPECT_GT(low_generated, 0);
    // The lower setting also makes the generator produce fewer polygons, not only show fewer.
    EXPECT_LT(low_generated, generated);
}

// A file whose Root is no camera (here a Hydra over a box) loads with one
// message, is drawn through the view's own camera, and the view's camera
// can be stored and the model saved and read again, all without a
// sanitizer report.
TEST_F(MainWindowTest, ARootThatIsNoCameraIsLoadedDrawnAndStored)
{
    const std::string dir = sylvo_test::scratch_dir();
    const std::string path = dir + "/hydra_root.svr";
    std::ofstream(path) << "Version 0.93\nBackground 20, 30, 40\nModel {\nStruct {\nName \"Root\"\nChildren {\n"
                           "  \"rest\"\n}\nHydra {\nScale 1, 1,\"id\", 0, 5\n}\n}\nStruct {\nName \"rest\"\n"
                           "Primitive {\nType \"Box\"\nColor \"Xred\"\n}\n}\n}\n";
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->startTimers();
    std::string cwd = std::filesystem::current_path().string();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(window->loadFile(path.c_str()));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Line 4: Root is a Hydra, not a Camera: the view keeps its own camera"), std::string::npos)
        << said;
    // The view's own camera is fitted to the model before waiting for the work step's rebuild.
    svGlobal::cameraFit();
    ASSERT_TRUE(sylvo_test::wait_for([] { return !svGlobal::needsUpdate(); })) << "the work step rebuilt the model";
    sylvWindow* gl = window->modelView()->viewHolder()->findChild<sylvWindow*>();
    ASSERT_NE(gl, nullptr);
    const QImage frame = gl->grabFramebuffer();
    ASSERT_FALSE(frame.isNull());
    const QColor background(20, 30, 40);
    // The corner pixel shows exactly the Background colour the file sets.
    EXPECT_EQ(frame.pixelColor(2, 2), background);
    int model_pixels = 0;
    // Every second pixel in each direction, a quarter of the frame, is enough to find the box.
    for (int y = 0; y < frame.height(); y += 2)
        for (int x = 0; x < frame.width(); x += 2)
            model_pixels += frame.pixelColor(x, y) != background;
    EXPECT_GT(model_pixels, 0) << "the box is drawn";

    // The view's camera is stored before saving, and the saved file is then checked for the Root
    // and its Hydra.
    svGlobal::cameraStore();
    const std::string saved = dir + "/saved.svr";
    ASSERT_TRUE(window->saveFile(saved.c_str(), ".svr", false, SAVE_MODEL));
    std::ifstream in(saved);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Name \"Root\""), std::string::npos);
    EXPECT_NE(text.find("Hydra {"), std::string::npos) << "the Root keeps its kind";
    testing::internal::CaptureStderr();
    // Reading the saved file back must succeed, and the work step must finish rebuilding from it.
    EXPECT_TRUE(window->loadFile(saved.c_str()));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(sylvo_test::wait_for([] { return !svGlobal::needsUpdate(); }));
    // Loading changed the current directory, so the test's own is restored.
    std::filesystem::current_path(cwd);
}


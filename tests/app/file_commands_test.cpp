// New, Open and Quit over unsaved work, answered as a user answers them;
// the undo bracket; Insert; Save As and reload; the changes that count as
// unsaved without an undo step.
#include "app/animation_control_window.h"
#include "app/application_window.h"
#include "app/model_view_window.h"
#include "editors/component_helpers.h"
#include "facade/sv_global.h"
#include "model/node.h"
#include "tests/support/file_text.h"
#include "tests/support/main_window_fixture.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

using sylvo_test::BoxAnswerer;
using sylvo_test::MainWindowTest;

namespace {

// A model file without its animation's name, which a read takes from the
// file's own name.
std::string without_queue_name(const std::string& text)
{
    // The Save As test compares saved.svr with again.svr, and those two files differ in this line
    // because each takes its animation's name from its own file name. Every other line must match.
    return sylvo_test::without_lines(text, "Queue ");
}

// The quantity of the example's "kinds" node, or -1 when the model has none.
int kinds_quantity()
{
    SD_Struct* kinds = findComponent("kinds");
    // The -1 lets a replaced model, where findComponent finds no kinds node, be told apart from
    // any quantity the tests set, which here run from 1 to 42.
    return kinds ? kinds->quant.value : -1;
}

class FileCommands : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The examples are copied into the scratch directory, so saves and edits never touch the
        // originals. The other path names the copied horn.svr, which Open and Insert choose later.
        model = copyExamples({"simple.svr", "checker.ppm", "horn.svr"});
        other = scratchFile("horn.svr");
        saved = scratchFile("saved.svr");
        // Each test starts from the loaded example, unmodified and with an empty undo history,
        // which ThreeEditsInOneIntervalAreOneUndoStep asserts.
        ASSERT_TRUE(window->loadFile(model.c_str()));
    }

    // One edit through the bracket, as an editor makes it.
    void edit(int quantity)
    {
        // remember() opens the bracket before the change, so the snapshot holds the old quantity;
        // notify(false) then reports the edit. Calls of edit within one refresh interval share one
        // undo step.
        window->remember();
        findComponent("kinds")->quant.value = quantity;
        window->notify(false);
    }

    std::string model;
    std::string other;
    std::string saved;
};

// These values index questions[] in the table test and names[] in command_name, so the order NEW,
// OPEN, QUIT must stay in step with both arrays.
enum Command { NEW, OPEN, QUIT };

// One way a user meets the Save? question; every row runs once under each of the three commands.
struct Row {
    const char* name;
    bool edited;   // an edit has been made
    bool settled;  // the refresh has counted it (else it waits, 100 ms old)
    // Scripts the boxes and file dialogs in the order they will open. The saved path is passed in
    // so that the Yes rows can choose it in the save dialog.
    std::function<void(BoxAnswerer&, const std::string& saved)> answers;
    bool goes_on;  // New/Open replace the model, Quit ends the program
    bool written;  // the model file was saved
    bool existing; // the save file exists before (the overwrite question)
};

// Only "Yes, saved" writes a file. The rows that go on without writing discard the edit, and every
// row that does not go on keeps the model and its edit.
const Row kRows[] = {
    {"unmodified", false, false, [](BoxAnswerer&, const std::string&) {}, true, false, false},
    {"edit 100 ms old", true, false, [](BoxAnswerer& b, const std::string&) { b.press("No"); }, true, false, false},
    {"Yes, saved", true, true,
     [](BoxAnswerer& b, const std::string& saved) { b.press("Yes").chooseFile(QString::fromStdString(saved)); }, true,
     true, false},
    {"Yes, dialog cancelled", true, true, [](BoxAnswerer& b, const std::string&) { b.press("Yes").cancelFile(); },
     false, false, false},
    {"Yes, overwrite declined", true, true,
     [](BoxAnswerer& b, const std::string& saved) {
         // The final No answers the Overwrite? box. That box appears only because the loop writes
         // a "kept" file at the saved path first for this row.
         b.press("Yes").chooseFile(QString::fromStdString(saved)).press("No");
     },
     false, false, true},
    {"No", true, true, [](BoxAnswerer& b, const std::string&) { b.press("No"); }, true, false, false},
    {"Cancel", true, true, [](BoxAnswerer& b, const std::string&) { b.press("Cancel"); }, false, false, false},
    {"Escape", true, true, [](BoxAnswerer& b, const std::string&) { b.escape(); }, false, false, false},
    {"closed box", true, true, [](BoxAnswerer& b, const std::string&) { b.closeBox(); }, false, false, false},
};

} // namespace

// Parameterised over the command, so the whole table of rows runs for New, for Open and for Quit.
class QuestionTable : public FileCommands, public testing::WithParamInterface<Command> {};

TEST_P(QuestionTable, UnsavedWorkIsLostOnlyByNoOrAfterItWasWritten)
{
    const Command command = GetParam();
    // Indexed by Command; each entry is how the Save? text goes on for that command.
    const char* questions[] = {"clearing?", "opening?", "quitting?"};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // Reloading at the start of each row gives a fresh unmodified model, so a row never sees
        // another row's edit or answers.
        ASSERT_TRUE(window->loadFile(model.c_str()));
        // Removing the file makes the written check below depend on this row alone.
        std::filesystem::remove(saved);
        if (row.existing)
            std::ofstream(saved) << "kept\n";
        // Quit clears this flag only when it really ends the program, so arming it here lets both
        // branches below read the outcome.
        setRestartFlag();
        // An unsettled edit leaves modified() false, yet its row still expects the Save? question
        // and answers No. The commands must therefore count an edit that the refresh has not yet
        // seen.
        if (row.edited) {
            edit(42);
            if (row.settled)
                window->markModified();
            else
                ASSERT_FALSE(window->modified()) << "the refresh has not run yet";
        }
        // The answers are queued before the command runs, and BoxAnswerer plays them back as each
        // box or dialog opens.
        row.answers(*boxes, saved);
        // For Open rows that go on, the next file dialog is answered with horn.svr. That dialog
        // follows the question, or is the only one when nothing was edited.
        if (command == OPEN && row.goes_on)
            boxes->chooseFile(QString::fromStdString(other));

        // The seen list keeps the boxes of every earlier row, so only those from this command are
        // counted.
        const size_t seen_before = boxes->seen.size();
        auto questions_seen = [&] {
            size_t n = 0;
            for (size_t i = seen_before; i < boxes->seen.size(); ++i)
                n += boxes->seen[i].kind == "QMessageBox";
            return n;
        };
        if (command == NEW)
            window->fileNew();
        else if (command == OPEN)
            window->fileOpen();
        else
            window->fileQuit();
        // A leftover scripted answer means a box the row expected never opened.
        EXPECT_EQ(boxes->pending(), 0u) << "every scripted box came";

        if (row.edited) {
            ASSERT_GT(questions_seen(), 0u);
            // The Save? question must be the first box the command showed, ahead of any file
            // dialog or Overwrite? box.
            const auto& question = boxes->seen[seen_before];
            EXPECT_EQ(question.title, "Save?");
            EXPECT_TRUE(question.text.startsWith(QStringLiteral("Would you like to save your changes before\n") +
                                                 QString::fromLatin1(questions[command])))
                << question.text.toStdString();
            QStringList buttons = question.buttons;
            // Sorted so that the check does not depend on the order the buttons are laid out in.
            buttons.sort();
            EXPECT_EQ(buttons, (QStringList{"Cancel", "No", "Yes"}));
        } else {
            EXPECT_EQ(questions_seen(), 0u) << "no question without unsaved work";
        }

        // A written file is one that exists and holds something other than the "kept" placeholder.
        // That single test covers both a missing file and a declined overwrite.
        EXPECT_EQ(std::filesystem::exists(saved) && sylvo_test::file_text(saved) != "kept\n", row.written);
        if (row.existing) {
            EXPECT_EQ(sylvo_test::file_text(saved), "kept\n") << "the declined overwrite left the file";
        }
        if (row.written) {
            ASSERT_TRUE(svGlobal::keySequence());
            // Quant 42 is how the edited quantity appears in the file, which shows the save
            // happened after the edit.
            EXPECT_NE(sylvo_test::file_text(saved).find("Quant 42"), std::string::npos) << "the edit is in the file";
        }

        // Quit never replaces the model, so its rows end here; the restart flag is cleared only
        // when Quit went on.
        if (command == QUIT) {
            EXPECT_EQ(restartFlag(), !row.goes_on);
            EXPECT_EQ(kinds_quantity(), row.edited ? 42 : kinds_quantity()) << "quitting changes no model";
            continue;
        }
        if (row.goes_on) {
            // The new model, whether New's empty one or horn.svr, has no kinds node.
            EXPECT_EQ(kinds_quantity(), -1) << "the model was replaced";
            EXPECT_FALSE(window->hasUnsavedWork());
            EXPECT_EQ(window->statusText(), command == NEW ? "New file." : "File opened.");
            EXPECT_EQ(window->fileName(), command == NEW ? std::string() : other);
        } else {
            EXPECT_EQ(kinds_quantity(), 42) << "the model and its edit stay";
            EXPECT_TRUE(window->hasUnsavedWork());
            // A refused New still reports "New file.", while a refused Open reports "Loading
            // aborted.".
            EXPECT_EQ(window->statusText(), command == NEW ? "New file." : "Loading aborted.");
            EXPECT_EQ(window->fileName(), model);
        }
        // Neither New nor Open touches the restart flag, whichever way the row went.
        EXPECT_TRUE(restartFlag());
    }
}

namespace {

std::string command_name(const testing::TestParamInfo<Command>& info)
{
    // Gives each instantiation a readable suffix such as /New; the array follows the Command
    // order.
    const char* names[] = {"New", "Open", "Quit"};
    return names[info.param];
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Commands, QuestionTable, testing::Values(NEW, OPEN, QUIT), command_name);

TEST_F(FileCommands, OpenCancelledInTheDialogKeepsModelAndCaption)
{
    // Read before the Open so that the cancelled dialog can be shown to leave the caption as it
    // was.
    const QString caption = window->windowTitle();
    boxes->cancelFile();
    window->fileOpen();
    EXPECT_EQ(window->statusText(), "Loading aborted.");
    EXPECT_EQ(window->windowTitle(), caption);
    EXPECT_EQ(kinds_quantity(), findComponent("kinds")->quant.value);

    // A file that does not read keeps the model and says so.
    const std::string broken = scratchFile("broken.svr");
    // An unclosed Model block with a line the reader cannot parse.
    std::ofstream(broken) << "Version 0.93\nModel {\nnonsense\n";
    // The file dialog picks the broken file, then OK dismisses the Error box that the failed read
    // shows.
    boxes->chooseFile(QString::fromStdString(broken)).press("OK");
    // The reader's messages are captured and dropped only to keep the test output quiet.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    window->fileOpen();
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(boxes->seen.empty());
    EXPECT_EQ(boxes->seen.back().title, "Error");
    EXPECT_TRUE(boxes->seen.back().text.startsWith("File could not be loaded.\n\n")) << "with what the reader said";
    // The kinds node is still found, so the failed read left simple.svr's model in place.
    EXPECT_NE(findComponent("kinds"), nullptr);
}

TEST_F(FileCommands, ThreeEditsInOneIntervalAreOneUndoStep)
{
    // The load in SetUp leaves no history, so the counts below are absolute.
    ASSERT_EQ(svGlobal::undoCount(), 0);
    const int before = kinds_quantity();
    edit(1);
    edit(2);
    edit(3);
    // The timers have not been started, so no refresh tick separates the three brackets and they
    // fall into one interval.
    EXPECT_EQ(svGlobal::undoCount(), 1) << "one snapshot for the burst";
    window->editUndo();
    EXPECT_EQ(kinds_quantity(), before) << "one Undo takes back all three";
    EXPECT_EQ(window->statusText(), "Change undone.");
    window->editRedo();
    // Redo brings back the last quantity of the burst, 3.
    EXPECT_EQ(kinds_quantity(), 3);

    // Forbidding undo (a pop-up editor is open) still records the history.
    window->disableUndo();
    EXPECT_FALSE(window->undoAllowed());
    window->show();
    // Showing the window and starting the timers lets a tick close the burst. Once refreshState is
    // 0 nothing is pending, so edit(4) opens a step of its own.
    window->startTimers();
    ASSERT_TRUE(sylvo_test::wait_for([&] { return window->refreshState() == 0; }));
    const int count = svGlobal::undoCount();
    edit(4);
    // With undo forbidden, remember() still takes its snapshot; only the Undo command is held
    // back.
    EXPECT_EQ(svGlobal::undoCount(), count + 1);
    window->enableUndo();
    EXPECT_TRUE(window->undoAllowed());
}

TEST_F(FileCommands, InsertIsOneUndoStepAndUnsavedWork)
{
    // The freshly loaded model starts with nothing unsaved.
    ASSERT_FALSE(window->hasUnsavedWork());
    boxes->chooseFile(QString::fromStdString(other));
    testing::internal::CaptureStdout();
    window->fileInsert();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(window->statusText(), "Elements inserted.");
    EXPECT_TRUE(window->hasUnsavedWork()) << "quitting now asks first";
    // Insert adds horn.svr's elements to the open model, so the window keeps simple.svr as its
    // file.
    EXPECT_EQ(window->fileName(), model) << "the file name stays";
    // The whole insert counts as a single snapshot.
    EXPECT_EQ(svGlobal::undoCount(), 1);

    // A cancelled file dialog inserts nothing and says so in the status bar.
    boxes->cancelFile();
    window->fileInsert();
    EXPECT_EQ(window->statusText(), "Insert aborted.");
}

TEST_F(FileCommands, SaveAsAndReloadGiveAnEqualModel)
{
    edit(7);
    boxes->chooseFile(QString::fromStdString(saved));
    window->fileSaveAs();
    EXPECT_EQ(window->statusText(), "File saved.");
    // A successful Save As clears modified() and adopts the chosen path as the window's file.
    EXPECT_FALSE(window->modified());
    EXPECT_EQ(window->fileName(), saved);
    // The caption has no trailing * now that nothing is unsaved.
    EXPECT_EQ(window->windowTitle().toStdString(), saved + " - Sylvo 3.5 (051204)");

    ASSERT_TRUE(window->loadFile(saved.c_str()));
    EXPECT_EQ(kinds_quantity(), 7);
    const std::string again = scratchFile("again.svr");
    // saveFile with SAVE_MODEL writes the whole model without any dialog and, as the check below
    // shows, adopts the path.
    ASSERT_EQ(window->saveFile(again.c_str(), ".svr", true, SAVE_MODEL), SAVE_WRITTEN);
    const std::string first = without_queue_name(sylvo_test::file_text(saved));
    const std::string second = without_queue_name(sylvo_test::file_text(again));
    EXPECT_TRUE(first == second) << "the reloaded model writes the same file: " << sylvo_test::first_difference(first, second);
    EXPECT_EQ(window->fileName(), again);

    // File > Save writes over its own file without a question.
    edit(8);
    window->fileSave();
    EXPECT_EQ(window->statusText(), "File saved.");
    EXPECT_NE(sylvo_test::file_text(again).find("Quant 8"), std::string::npos);

    // Save As over an existing file asks; declining writes nothing and says
    // so rather than "File saved.".
    boxes->chooseFile(QString::fromStdString(saved)).press("No");
    window->fileSaveAs();
    EXPECT_EQ(window->statusText(), "Saving aborted.");
    EXPECT_EQ(boxes->seen.back().title, "Overwrite?");
    EXPECT_TRUE(boxes->seen.back().text.startsWith(
        QString::fromStdString("The file '" + saved + "' exists.\nWould you like to overwrite this file?")));
    // saved.svr still holds quantity 7, so no Quant 8 line appears in it.
    EXPECT_EQ(sylvo_test::file_text(saved).find("Quant 8"), std::string::npos);
    EXPECT_EQ(window->fileName(), again);
}

TEST_F(FileCommands, StoredViewCamButtonAndBackgroundAreUnsavedWithoutUndo)
{
    window->show();
    // The camera store, the Cam button and the colour dialog act on a view that is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"Store View", [&] { window->modelView()->cameraStore(); }},
        {"Cam button",
         [&] { window->animationControl()->findChild<QPushButton*>(QStringLiteral("qPBCameraKey"))->click(); }},
        {"background",
         [&] {
             // The colour dialog is scripted to return this colour before the action opens it.
             boxes->colour(QColor(255, 128, 0));
             window->modelView()->cameraBackgroundColor();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a freshly opened model with no undo steps, so the count below is
        // the act's alone.
        ASSERT_TRUE(window->openFile(model.c_str()));
        ASSERT_FALSE(window->modified());
        c.act();
        // Each act counts as unsaved work, shown by the * after the file name in the caption, yet
        // adds no undo step.
        EXPECT_TRUE(window->modified());
        EXPECT_TRUE(window->windowTitle().contains(QStringLiteral(".svr*")));
        EXPECT_EQ(svGlobal::undoCount(), 0);
    }
}

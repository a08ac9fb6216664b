// The flag editor in the main window's parameter dock, over the example
// box's attractor mode word and its separator byte: options that set, clear
// and keep bits, options without bits, select-first, and an unknown style.
#include "editors/flag_editor.h"
#include "model/primitive.h"
#include "tests/editors/editor_window_fixture.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

using editor_test::EditorWindowTest;

namespace {

// A fixture over the real window's dock, whose two accessors hand out references into the example
// box's primitive so each test can set and read the bound field directly. Each test places
// SVFlagEditor widgets built from option strings of the form name=bits. It binds them with the
// notify switch off and then drives them by mouse, keyboard or selectIndex. It checks the field,
// the selectedValue signal, the undo count and, after a save and reopen, the index shown.
class FlagEditor : public EditorWindowTest {
protected:
    // Each call goes through box() again, so after saveAndReopen the reference points into the
    // reopened model and not into the one that was replaced.
    int16_t& mode() const { return box()->primitive->attractor_mode; }
    uint8_t& separator() const { return box()->primitive->separator; }
};

} // namespace

TEST_F(FlagEditor, AChosenOptionSetsClearsAndKeepsBits)
{
    // word picks the 16-bit mode field, bound with bindShort, and otherwise the 8-bit separator,
    // bound with bind; chosen is the index of the button clicked and result is what the field must
    // hold afterwards.
    struct Case {
        const char* name;
        bool word;
        int start;
        QStringList options;
        int chosen;
        int result;
    };
    // In the first case, 0x41 ends in 001 and the on=*****010 option writes 010 under the stars,
    // giving 0x42. Sixteen ones make the short 0xFFFF, which reads back as -1. In the third case,
    // low=00000000 covers only bits 0 to 7, so 0x1234 loses 0x34 and keeps 0x12 above, giving
    // 0x1200.
    const Case cases[] = {
        {"set bit 1, clear 0 and 2, keep 6", true, 0x41, {"off=*****000", "on=*****010"}, 1, 0x42},
        {"every bit of a word", true, 0, {"None=0000000000000000", "Point=1111111111111111"}, 1, -1},
        {"eight bits of a word", true, 0x1234, {"low=00000000", "high=1111111100000000"}, 0, 0x1200},
        {"a byte", false, 0, {"on=00000001", "off=00000000"}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* editor = place(new SVFlagEditor("Mode", c.options, SVFlagEditor::RADIO_BUTTONS));
        if (c.word) {
            mode() = static_cast<int16_t>(c.start);
            bindQuietly([&] { editor->bindShort(box(), &mode(), 0); });
        } else {
            separator() = static_cast<uint8_t>(c.start);
            bindQuietly([&] { editor->bind(box(), &separator(), 0); });
        }
        // The count is taken after the quiet bind, so only the click's own undo step is compared.
        const int undo_steps = svGlobal::undoCount();
        QSignalSpy values(editor, &SVFlagEditor::selectedValue);
        QTest::mouseClick(editor->buttonGroup()->button(c.chosen), Qt::LeftButton);
        EXPECT_EQ(c.word ? mode() : separator(), c.result);
        ASSERT_EQ(values.count(), 1);
        EXPECT_EQ(values.at(0).at(0).toInt(), c.result) << "passed on sign-extended";
        EXPECT_EQ(svGlobal::undoCount(), undo_steps + 1);
        EXPECT_EQ(editor->currentIndex(), c.chosen);

        saveAndReopen();
        EXPECT_EQ(c.word ? mode() : separator(), c.result) << "read back";
        // After the reopen, the editor is rebound to the new box, so currentIndex comes from the
        // saved field that was read back and not from the earlier click.
        bindQuietly([&] {
            if (c.word)
                editor->bindShort(box(), &mode(), 0);
            else
                editor->bind(box(), &separator(), 0);
        });
        EXPECT_EQ(editor->currentIndex(), c.chosen) << "shown again";
        // Each case deletes its editor, so the editors do not pile up in the dock from one case to
        // the next.
        delete editor;
    }
}

TEST_F(FlagEditor, TheComboBoxStyleTakesTheKeyboard)
{
    // The low bits of 0x41 are 001, which match neither 000 nor 010, so the bind has no option to
    // select.
    mode() = 0x41;
    auto* editor = place(new SVFlagEditor("Mode", {"off=*****000", "on=*****010"}, SVFlagEditor::COMBO_BOX));
    bindQuietly([&] { editor->bindShort(box(), &mode(), 0); });
    EXPECT_EQ(mode(), 0x41) << "no option matches: nothing written";
    editor->comboBox()->setFocus();
    // A single Down key on the focused combo box picks the on option, which writes 010 into the
    // low bits and turns 0x41 into 0x42.
    QTest::keyClick(editor->comboBox(), Qt::Key_Down);
    EXPECT_EQ(mode(), 0x42);
    EXPECT_EQ(editor->currentIndex(), 1);
}

TEST_F(FlagEditor, AnOptionWithoutBitsIsReportedAndMatchesEverything)
{
    testing::internal::CaptureStderr();
    // Tube has no equals sign and Cone= has no bits after it; both are reported on stderr, yet
    // both still get a button labelled with their name.
    auto* editor = place(new SVFlagEditor("Shape", {"Tube", "Box=00000001", "Cone="}, SVFlagEditor::RADIO_BUTTONS,
                                          nullptr, "qShape"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: SVFlagEditor(), option 'Tube' must be of the form string=bits.\n"
              "ERROR: SVFlagEditor(), option 'Cone=' must be of the form string=bits.\n");
    EXPECT_EQ(editor->buttonGroup()->button(0)->text(), "Tube");
    // A pattern made only of stars matches every value tried, including -1 and 0x7fff.
    for (int v : {0, 5, -1, 0x7fff})
        EXPECT_TRUE(editor->bitStringMatchesInt("********", v)) << v;
    separator() = 5;
    bindQuietly([&] { editor->bind(box(), &separator(), 0); });
    EXPECT_EQ(editor->currentIndex(), 2) << "Tube and Cone match 5, Box does not; the last shows";
    EXPECT_EQ(separator(), 5);

    testing::internal::CaptureStderr();
    // Both of the following errors land in one capture: the null pattern is reported under the
    // editor's name qShape, and index 7, past the three options, is reported by the list that
    // holds them.
    EXPECT_FALSE(editor->bitStringMatchesInt(nullptr, 0));
    // 0x10000 has bit 16 set and bit 0 clear, so once it is cut to 16 bits the pattern 1 finds bit
    // 0 clear and fails.
    EXPECT_FALSE(editor->bitStringMatchesInt("1", 0x10000)) << "only the low 16 bits take part";
    editor->selectIndex(7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: SVFlagEditor::bitStringMatchesInt(), NULL bitString passed in 'qShape'\n"
              "ERROR: PList::get(), get index 7 out of bounds [0..2]\n");
    EXPECT_EQ(separator(), 5) << "an unknown option changes no bit";
}

TEST_F(FlagEditor, SelectFirstWritesTheFirstOptionWhenNoneMatches)
{
    const QStringList options = {"on=00000001", "off=00000000"};
    auto* keep = place(new SVFlagEditor("Plain", options, SVFlagEditor::RADIO_BUTTONS));
    separator() = 5;
    bindQuietly([&] { keep->bind(box(), &separator(), 0); });
    EXPECT_EQ(separator(), 5) << "5 is neither on nor off";
    EXPECT_EQ(keep->currentIndex(), -1) << "the control keeps its choice (none yet)";

    auto* first = place(new SVFlagEditor("First", options, SVFlagEditor::RADIO_BUTTONS));
    // The final bind argument 1 is what differs from the first editor: with 5 matching neither
    // option, the first option on=00000001 is written, giving 1 and index 0.
    bindQuietly([&] { first->bind(box(), &separator(), 1); });
    EXPECT_EQ(separator(), 1);
    EXPECT_EQ(first->currentIndex(), 0);
    EXPECT_EQ(svGlobal::undoCount(), 0) << "a bind with the switch off";

    // The 1 survives the save, which shows that the write made by select-first reached the model.
    saveAndReopen();
    EXPECT_EQ(separator(), 1);
}

TEST_F(FlagEditor, AnUnknownStyleBuildsNoControl)
{
    testing::internal::CaptureStderr();
    // The editor is built unparented, on the stack and unbound; the error is printed by the
    // constructor itself.
    SVFlagEditor editor("Mode", {"on=1"}, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: SVFlagEditor, style 2 unknown\n");
    EXPECT_EQ(editor.currentIndex(), -1);
    EXPECT_EQ(editor.layout(), nullptr);
    editor.selectIndex(0);
    EXPECT_EQ(editor.value(), 1) << "unbound, the kept value still takes the bits";
}

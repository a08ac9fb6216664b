// The range editor in the main window's parameter dock, over the example
// box's existence range: the function chooser and the formula dialog as a
// user works them, the clamping of a bind, formulas kept through a save,
// and the shared bounds.
#include "editors/line_edit.h"
#include "editors/number_text.h"
#include "editors/range_editor.h"
#include "editors/slide_bar.h"
#include "editors/slider_label.h"
#include "model/name_table.h"
#include "runtime/formula.h"
#include "tests/editors/editor_window_fixture.h"
#include "tests/support/combo_choice.h"

#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

using editor_test::EditorWindowTest;
using editor_test::typeInto;

namespace {

// Fixture that places one range editor labelled "Existence" in the editor window; each test binds
// it to a component's existence range, the box's unless told otherwise.
class RangeEditor : public EditorWindowTest {
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        // After a fatal failure in the base set-up there is no window to place into, so the editor
        // is not made.
        if (HasFatalFailure())
            return;
        editor = place(new SVRangeEditor("Existence"));
    }
    // Points into the component found by name, so writes through it are writes to the model the
    // editor edits.
    Range* existence(const char* node = "box") const { return &findComponent(node)->existence; }
    void bindBox()
    {
        // The first test expects a bind, even one that clamps the stored values, to leave the undo
        // count at zero.
        bindQuietly([&] { editor->bindRange(box(), existence()); });
    }
    // Selects a chooser entry the way a user would, so the editor reacts to the chooser's change
    // just as it would to a click.
    static void choose(SVRangeEditor* on, int index) { sylvo_test::choose_entry(on->chooser(), index); }
    // The name the editor's function reports for the bound range: a table name, or a formula's own
    // text.
    std::string functionName() const { return editor->function()->functionName(); }

    SVRangeEditor* editor = nullptr;
};

} // namespace

// With no evaluator the chooser shows "id" at index 1, which is table entry 0 shifted past
// "custom.." at index 0. Begin 2 and end -1 are clamped into 0..1, giving 1 and 0, and the texts
// show the clamped values.
TEST_F(RangeEditor, ABindWithoutEvaluatorSelectsIdAndClamps)
{
    Range* r = existence();
    r->func = nullptr;
    r->begin_min = r->end_min = 0;
    r->begin_max = r->end_max = 1;
    r->begin = 2;
    r->end = -1;
    bindBox();
    EXPECT_EQ(editor->chooser()->currentIndex(), 1);
    EXPECT_EQ(editor->chooser()->currentText(), "id");
    EXPECT_FLOAT_EQ(r->begin, 1.0f);
    EXPECT_FLOAT_EQ(r->end, 0.0f);
    EXPECT_EQ(editor->beginText()->text(), "1") << "the values shown as clamped";
    EXPECT_EQ(editor->endText()->text(), "0");
    EXPECT_EQ(svGlobal::undoCount(), 0);

    // The reopened model's values equal the texts shown, 1 and 0, so the clamped values are the
    // ones that were written.
    saveAndReopen();
    EXPECT_FLOAT_EQ(existence()->begin, numberFromText(editor->beginText()->text()));
    EXPECT_FLOAT_EQ(existence()->end, numberFromText(editor->endText()->text()));
}

// Index 0 is "custom.." and table entry k sits at k+1, so chooser entries 16 and 31 are table
// entries 15 and 30, both "ceil". Choosing 31 stores entry 15's function, and the chooser then
// shows 16, the first index of that function, both now and after a rebind.
TEST_F(RangeEditor, TheSecondCeilShowsAsTheFirst)
{
    bindBox();
    const QStringList& names = editor->functionNames();
    ASSERT_EQ(names.size(), SD_FUNC_BUILTIN_COUNT + 1);
    EXPECT_EQ(names[0], "custom..");
    ASSERT_EQ(names[16], "ceil");
    ASSERT_EQ(names[31], "ceil");
    choose(editor, 31);
    EXPECT_EQ(existence()->func, SD_funcentry_builtin(15)->function);
    EXPECT_EQ(editor->chooser()->currentIndex(), 16);
    // Choosing a function is one undo step.
    EXPECT_EQ(svGlobal::undoCount(), 1);
    bindBox();
    EXPECT_EQ(editor->chooser()->currentIndex(), 16) << "and on the next bind";
}

// The sphere's range is given "sin" through a second editor. Typing "sin" into the box editor's
// custom dialog must then store the same function and mode word as a table choice, with no
// formula.
TEST_F(RangeEditor, TypingANameInTheDialogIsChoosingIt)
{
    bindBox();
    auto* other = place(new SVRangeEditor("Existence"));
    bindQuietly([&] { other->bindRange(findComponent("sphere"), existence("sphere")); });
    choose(other, 2);
    ASSERT_EQ(other->chooser()->currentText(), "sin");

    // Scripts the text for the next dialog; choosing index 0, "custom..", is what opens it.
    boxes->type("sin");
    choose(editor, 0);
    ASSERT_FALSE(boxes->seen.empty());
    // Only the start and the end of the prompt are checked, not the whole list of functions
    // between them.
    const QString prompt = boxes->seen.back().text;
    EXPECT_TRUE(prompt.startsWith("Enter function here.\n\nUse 'x' to represent the incoming value.\n\n"
                                  "Accepted functions are:\nid(x), sin(x), cos(x), tan(x), asin(x), acos(x), "
                                  "atan(x), sinh(x), cosh(x), \ntanh(x), "))
        << prompt.toStdString();
    EXPECT_TRUE(prompt.endsWith("clamp(x), \n+, -, *, /")) << prompt.toStdString();
    EXPECT_EQ(existence()->func, existence("sphere")->func);
    EXPECT_EQ(existence()->func_code, existence("sphere")->func_code);
    EXPECT_EQ(existence()->formula, nullptr);
    EXPECT_EQ(editor->chooser()->currentText(), "sin") << "the chooser names it";
}

// A formula that parses is stored with SF_func_eval and mode word 2. The editor names it by its
// text, and the chooser stays on "custom..".
TEST_F(RangeEditor, AFormulaThatParsesIsKeptAndShownAsItsText)
{
    bindBox();
    boxes->type("x*2");
    choose(editor, 0);
    Range* r = existence();
    ASSERT_NE(r->formula, nullptr);
    EXPECT_STREQ(r->formula->text, "x*2");
    EXPECT_EQ(r->func, &SF_func_eval);
    EXPECT_EQ(r->func_code, 2);
    EXPECT_EQ(functionName(), "x*2");
    EXPECT_EQ(editor->chooser()->currentIndex(), 0) << "a formula is custom..";

    // Cut short, or the dialog cancelled: the formula stays.
    boxes->type("x*");
    choose(editor, 0);
    // The second opening is cancelled, so neither the failed parse nor the cancel may replace
    // "x*2".
    boxes->press("Cancel");
    choose(editor, 0);
    ASSERT_NE(existence()->formula, nullptr);
    EXPECT_STREQ(existence()->formula->text, "x*2");
    EXPECT_EQ(editor->chooser()->currentIndex(), 0);

    // Read back and bound again: the formula binds without the dialog (no
    // box is scripted; one would fail the test).
    saveAndReopen();
    bindBox();
    ASSERT_NE(existence()->formula, nullptr);
    EXPECT_STREQ(existence()->formula->text, "x*2");
    EXPECT_EQ(functionName(), "x*2");
    EXPECT_EQ(editor->chooser()->currentIndex(), 0);
}

// The bind copies the begin's minimum onto the end, so the 0.5 written first does not survive.
TEST_F(RangeEditor, BothValuesShareOneMinimumAndMaximum)
{
    Range* r = existence();
    r->end_min = 0.5f; // the end's own bounds are not shown: the begin's are
    bindBox();
    EXPECT_FLOAT_EQ(r->end_min, r->begin_min) << "the bind writes one minimum for both";
    // A double click opens the minimum label's line edit; typing -1 there sets both stored
    // minimums and both bars.
    QTest::mouseDClick(editor->minLabel(), Qt::LeftButton);
    typeInto(editor->minLabel()->lineEdit(), "-1");
    EXPECT_FLOAT_EQ(r->begin_min, -1.0f);
    EXPECT_FLOAT_EQ(r->end_min, -1.0f);
    EXPECT_DOUBLE_EQ(editor->beginBar()->min(), -1.0);
    EXPECT_DOUBLE_EQ(editor->endBar()->min(), -1.0);
    // The stored begin takes 5 as typed, while the bar's value stops at the bar's maximum.
    typeInto(editor->beginText(), "5");
    EXPECT_FLOAT_EQ(r->begin, 5.0f) << "written past the maximum";
    EXPECT_DOUBLE_EQ(editor->beginBar()->value(), editor->beginBar()->max());
    // The minimum edit and the begin edit together leave one undo step.
    EXPECT_EQ(svGlobal::undoCount(), 1);

    saveAndReopen();
    EXPECT_FLOAT_EQ(existence()->begin_min, -1.0f);
    EXPECT_FLOAT_EQ(existence()->begin, 5.0f);

    // Disabling the editor also disables the chooser, the begin bar and the maximum label.
    editor->setEnabled(false);
    EXPECT_FALSE(editor->chooser()->isEnabled());
    EXPECT_FALSE(editor->beginBar()->barEnabled());
    EXPECT_FALSE(editor->maxLabel()->isEnabled());
}

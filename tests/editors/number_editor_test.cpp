// The number editor in the main window's parameter dock, bound to the
// example box's "Texture_ScaleS" (2 in 0.01..10) or its quantity: typed
// values, int truncation and saturation, the slider labels, a drag, an empty
// range and what the bar paints.
#include "editors/line_edit.h"
#include "editors/number_editor.h"
#include "editors/number_text.h"
#include "editors/slide_bar.h"
#include "editors/slider_label.h"
#include "model/primitive.h"
#include "tests/editors/editor_window_fixture.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>

using editor_test::EditorWindowTest;
using editor_test::typeInto;

namespace {

// Fixture that puts one SVNumberEditor labelled "Scale S" into the window from EditorWindowTest
// and binds it to the float store before each test; the helpers below read the bound values again
// on every call.
class NumberEditor : public EditorWindowTest {
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        // A fatal failure in the base set-up leaves no window to place the editor in, so set-up
        // stops here.
        if (HasFatalFailure())
            return;
        editor = place(new SVNumberEditor("Scale S"));
        bindScale();
    }

    // Computed from box() on each call rather than kept, so it follows whatever box() returns at
    // the time, including after saveAndReopen.
    FValue* scale() const { return &box()->primitive->texture_scale_s[0]; }
    void bindScale()
    {
        // Binding through bindQuietly leaves remembers at 0, as the drag test checks before its
        // release.
        bindQuietly([&] { editor->bindFloat(box(), scale()); });
    }
    void bindQuantity()
    {
        bindQuietly([&] { editor->bindInt(box(), &box()->quant); });
    }
    // The text the editor's field currently shows, for comparing with numberFromText or with
    // expected strings.
    QString shown() const { return editor->textField()->text(); }

    SVNumberEditor* editor = nullptr;
};

// Colour of column x on the image's middle row, so the checks stay clear of the bar's top and
// bottom edges.
QRgb pixel(const QImage& image, int x)
{
    return image.pixelColor(x, image.height() / 2).rgb();
}

} // namespace

TEST_F(NumberEditor, AValueTypedPastTheMaximumIsWrittenWithTheBarAtItsEnd)
{
    // 25 lies well above the stored maximum of 10.
    typeInto(editor->textField(), "25");
    EXPECT_FLOAT_EQ(scale()->value, 25.0f) << "not limited to the range";
    EXPECT_FLOAT_EQ(scale()->max, 10.0f);
    // The bar holds at most its maximum, 10, while the model keeps 25.
    EXPECT_DOUBLE_EQ(editor->bar()->value(), 10.0);
    const QImage bar = editor->bar()->grab().toImage();
    // Three pixels in from the right end, at mid height, the bar shows the highlight colour, so
    // the fill runs the whole width.
    EXPECT_EQ(pixel(bar, bar.width() - 3), editor->bar()->palette().color(QPalette::Highlight).rgb())
        << "filled to the right end";
    // One typed entry makes exactly one undo step.
    EXPECT_EQ(svGlobal::undoCount(), 1);

    saveAndReopen();
    // After writing and reading the file, the stored value and the text the field shows parse to
    // the same number.
    EXPECT_FLOAT_EQ(scale()->value, numberFromText(shown()));
}

TEST_F(NumberEditor, TypedTextsOnAFloatAndAnIntParameter)
{
    // One row per typed text: which store is bound, the number that store must then hold, and the
    // text the field must show.
    struct Case {
        bool integer;
        const char* typed;
        // held is a double; float rows use f literals, so it equals the float store exactly, e.g.
        // 0.1234567f.
        double held;
        const char* shown;
    };
    // In order: each row changes what the row before left.
    const Case cases[] = {
        {true, "2.9", 2, "2"},
        {true, "-2.9", -2, "-2"},
        {true, "1e20", INT_MAX, "2147483647"},
        {true, "nan", 0, "0"},
        {true, "1234567", 1234567, "1234567"},
        {false, "0.1234567", 0.1234567f, "0.123457"},
        {false, "0.0000001", 0.0000001f, "1e-07"},
        {false, "2.50", 2.5f, "2.5"},
        {false, "1e20", 1e20f, "1e+20"},
        {false, "1e300", FLT_MAX, "3.40282e+38"},
        {false, "-1e300", -FLT_MAX, "-3.40282e+38"},
        {false, "nan", 0, "0"},
        {false, "1", 1, "1"},
        {false, "inf", 0, "0"},
        {false, "1", 1, "1"},
        {false, "-inf", 0, "0"},
        {false, "1", 1, "1"},
        {false, "0,5", 0, "0"}, // a comma is no decimal point here, as in the files
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each row binds again, so int rows edit box()->quant and float rows the texture scale.
        if (c.integer)
            bindQuantity();
        else
            bindScale();
        // A fresh spy for each row, so the count below belongs to that row alone.
        QSignalSpy changed(editor, &SVNumberEditor::valChanged);
        typeInto(editor->textField(), c.typed);
        // Reads whichever store the row bound, widened to double for an exact comparison with
        // held.
        const double held = c.integer ? static_cast<double>(box()->quant.value) : scale()->value;
        EXPECT_EQ(held, c.held);
        // Float rows show six significant digits: 0.1234567 shows as 0.123457, and 1e300 as
        // 3.40282e+38 once saturated to FLT_MAX.
        EXPECT_EQ(shown(), c.shown);
        // Every row sends valChanged exactly once, including those that end at 0 from nan, inf or
        // "0,5".
        ASSERT_EQ(changed.count(), 1);
        // The tolerance is 1e-7 of the held value's size, room for float rounding such as
        // 0.1234567 against 0.1234567f; rows holding 0 get no tolerance at all.
        EXPECT_NEAR(changed.at(0).at(0).toDouble(), c.held, std::fabs(c.held) * 1e-7) << "the number taken";

        // The file keeps the number held, not the six digits shown.
        saveAndReopen();
        // Int rows compare the int with held directly; float rows narrow held to float, the type
        // of the store.
        if (c.integer)
            EXPECT_EQ(box()->quant.value, c.held) << "read back";
        else
            EXPECT_EQ(scale()->value, static_cast<float>(c.held)) << "read back";
    }
}

TEST_F(NumberEditor, TheMaximumLabelIsEditedByDoubleClickTypingAndReturn)
{
    // The labels show the bounds in their short forms: 10 and 0.01 for the fixture's range.
    SliderLabel* maximum = editor->maxLabel();
    EXPECT_EQ(maximum->text(), "10");
    EXPECT_EQ(editor->minLabel()->text(), "0.01");
    // Double-clicking a label opens its line edit; the Return sent by typeInto closes it again.
    QTest::mouseDClick(maximum, Qt::LeftButton);
    ASSERT_TRUE(maximum->lineEdit()->isVisible());
    typeInto(maximum->lineEdit(), "20.5");
    EXPECT_FALSE(maximum->lineEdit()->isVisible());
    EXPECT_FLOAT_EQ(scale()->max, 20.5f);
    EXPECT_FLOAT_EQ(scale()->value, 2.0f) << "the value is not clamped";
    // The bar's maximum follows the model at once.
    EXPECT_DOUBLE_EQ(editor->bar()->max(), 20.5);
    EXPECT_EQ(maximum->text(), "20.5");
    // The new maximum counts as one undo step and one remember.
    EXPECT_EQ(svGlobal::undoCount(), 1);
    EXPECT_EQ(remembers, 1);

    // Return without typing keeps the number shown.
    QTest::mouseDClick(maximum, Qt::LeftButton);
    QTest::keyClick(maximum->lineEdit(), Qt::Key_Return);
    EXPECT_FLOAT_EQ(scale()->max, 20.5f);

    // The label's own forms: six digits after typing, three after setVal.
    QTest::mouseDClick(editor->minLabel(), Qt::LeftButton);
    typeInto(editor->minLabel()->lineEdit(), "0.1234567");
    EXPECT_EQ(editor->minLabel()->text(), "0.123457");
    // setVal changes the label alone: after the save below, the model's minimum is still the typed
    // 0.1234567, not -10.
    editor->minLabel()->setVal(-10.0);
    EXPECT_EQ(editor->minLabel()->text(), "-10");

    saveAndReopen();
    EXPECT_FLOAT_EQ(scale()->max, 20.5f);
    EXPECT_EQ(scale()->min, 0.1234567f) << "as typed, not as the label shows it";
}

TEST_F(NumberEditor, ADragWritesOnceOnRelease)
{
    // The drag presses at x 10, moves to 50 and releases at 88, all at mid height.
    SlideBar* bar = editor->bar();
    QSignalSpy changed(editor, &SVNumberEditor::valChanged);
    const int y = bar->height() / 2;
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(10, y));
    // Built by hand so the move carries the left button in its held-buttons state, as a drag's
    // move does.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, y), bar->mapToGlobal(QPointF(50, y)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(bar, &move);
    EXPECT_FLOAT_EQ(scale()->value, 2.0f) << "the model waits for the release";
    EXPECT_EQ(remembers, 0);
    EXPECT_EQ(changed.count(), 0);
    // Only the release point counts: the value comes from x 88, not from the press or the move.
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(88, y));
    // Maps 88 linearly from the bar's width onto the float bounds; were the bar 200 pixels wide,
    // that gives 0.01 + 0.44 * 9.99 = 4.4056. The f literals match the float-stored min and max.
    const double expected = 0.01f + 88.0 / bar->width() * (10.0f - 0.01f);
    EXPECT_FLOAT_EQ(scale()->value, static_cast<float>(expected));
    EXPECT_EQ(remembers, 1);
    // One release gives one remember, one notify and one valChanged.
    EXPECT_EQ(notifies, 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(svGlobal::undoCount(), 1);

    saveAndReopen();
    // The shown text has a limited number of digits, so the value read back is compared within a
    // relative 1e-5.
    EXPECT_NEAR(scale()->value, numberFromText(shown()), 1e-5 * std::fabs(expected));
}

TEST_F(NumberEditor, AnEmptyRangeDrawsTheFrameAloneAndStillTakesValues)
{
    // A single-point range at a positive, a zero and a negative bound.
    for (float bound : {0.5f, 0.0f, -1.0f}) {
        SCOPED_TRACE(bound);
        // The store is changed directly, and binding again makes the editor read the new range.
        scale()->min = scale()->max = bound;
        bindScale();
        const QImage bar = editor->bar()->grab().toImage();
        const QRgb base = editor->bar()->palette().color(QPalette::Base).rgb();
        // Every fourth column from 2 to width minus 3 must be the base colour, with no fill and no
        // zero line; only two pixels at each end go unchecked.
        for (int x = 2; x < bar.width() - 2; x += 4)
            ASSERT_EQ(pixel(bar, x), base) << "at " << x;
        typeInto(editor->textField(), "3");
        EXPECT_FLOAT_EQ(scale()->value, 3.0f);
        // The bar stays at the single bound while the model takes 3.
        EXPECT_DOUBLE_EQ(editor->bar()->value(), bound);
    }
}

TEST_F(NumberEditor, TheBarPutsFillAndZeroLineWhereTheRangeSays)
{
    struct Case {
        float min, max, value;
    };
    // A symmetric range with the value on each side of zero, plus an off-centre range: {-10,10,5}
    // puts zero at w/2 and the value at 3w/4.
    const Case cases[] = {{-10, 10, 5}, {-10, 10, -5}, {-2, 6, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.value);
        scale()->min = c.min;
        scale()->max = c.max;
        scale()->value = c.value;
        bindScale();
        const QImage bar = editor->bar()->grab().toImage();
        const int w = bar.width();
        // Column of the zero line: for -2..6 it is 2/8 of the width, a quarter of the way in.
        const int zero = static_cast<int>(-c.min / (c.max - c.min) * w);
        const int at = static_cast<int>((c.value - c.min) / (c.max - c.min) * w);
        const QPalette& colours = editor->bar()->palette();
        EXPECT_EQ(pixel(bar, zero), colours.color(QPalette::Dark).rgb()) << "the zero line";
        // Midway between the zero line and the value must be filled, on whichever side of zero the
        // value lies; for -10..10 at -5 that is (w/2 + w/4)/2 = 3w/8.
        EXPECT_EQ(pixel(bar, (zero + at) / 2), colours.color(QPalette::Highlight).rgb()) << "filled";
        // A point beyond the value, on the side away from zero: for -10..10 at 5 this is (3w/4 +
        // w)/2 = 7w/8; at -5 it is w/8.
        const int outside = at > zero ? (at + w) / 2 : at / 2;
        EXPECT_EQ(pixel(bar, outside), colours.color(QPalette::Base).rgb()) << "empty";
    }
}

// The value bar: clamping in normal and reversed ranges, the six value
// signals, percent mapping, one emission per drag and the painted fill.
#include "editors/slide_bar.h"
#include "tests/support/qt_widget_app.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>

namespace {

// The shared application; each test asserts it exists before it makes a widget.
QApplication* app() { return sylvo_test::qt_widget_app(); }

// valChanged is overloaded, so these pointers pick out each form for QSignalSpy.
void (SlideBar::*const valDouble)(double) = &SlideBar::valChanged;
void (SlideBar::*const valInt)(int) = &SlideBar::valChanged;
void (SlideBar::*const valText)(const QString&) = &SlideBar::valChanged;
void (SlideBar::*const valIdText)(int, const QString&) = &SlideBar::valChanged;

} // namespace

TEST(SlideBar, ClampsIntoTheRangeEitherWayRound)
{
    ASSERT_NE(app(), nullptr);
    struct Case {
        double min, max, given, kept;
    };
    const Case cases[] = {
        {0, 1, 0.5, 0.5},   {0, 1, 2, 1},     {0, 1, -1, 0},
        {1, 0, 0.5, 0.5},   {1, 0, 2, 1},     {1, 0, -1, 0},  // reversed
        {3, 3, 7, 3},       {-10, 10, -12, -10},
    };
    for (const Case& c : cases) {
        SlideBar bar(-1, 6);
        bar.setMax(c.max);
        bar.setMin(c.min);
        bar.setMax(c.max);
        bar.setVal(c.given, 0);
        EXPECT_DOUBLE_EQ(bar.value(), c.kept) << c.min << ".." << c.max << " given " << c.given;
    }
}

// The constructor's 7 comes back as the id in the id-and-text form, and its 3 gives three
// significant digits. A setVal with 1 emits even when the value is unchanged, and one with 0 emits
// nothing, so three calls give 2 emissions.
TEST(SlideBar, EmitsAllSixFormsEvenWithoutChange)
{
    ASSERT_NE(app(), nullptr);
    SlideBar bar(7, 3);
    QSignalSpy d(&bar, valDouble), i(&bar, valInt), t(&bar, valText), it(&bar, valIdText);
    bar.setVal(-2.9, 1);
    bar.setVal(-2.9, 1);
    bar.setVal(1.23456, 0);
    ASSERT_EQ(d.count(), 2);
    // The int form truncates -2.9 to -2.
    EXPECT_EQ(i.at(0).at(0).toInt(), -2) << "truncated toward zero";
    EXPECT_EQ(t.at(0).at(0).toString(), "-2.9");
    EXPECT_EQ(it.at(1).at(0).toInt(), 7);
    EXPECT_EQ(it.at(1).at(1).toString(), "-2.9");
    bar.setVal(1.23456, 1);
    EXPECT_EQ(t.at(2).at(0).toString(), "1.23") << "three significant digits";
    EXPECT_EQ(numberText(0.1234567, 6), "0.123457");
    EXPECT_EQ(numberText(0.0000001, 6), "1e-07");
}

// The value 8 stays put when the maximum drops to 5. Setting 5 a second time does not signal, and
// an unparsable minimum text becomes 0 and signals once.
TEST(SlideBar, RangeChangesSignalButDoNotMoveTheValue)
{
    ASSERT_NE(app(), nullptr);
    SlideBar bar(1, 6);
    bar.setVal(8.0, 0);
    QSignalSpy minimum(&bar, static_cast<void (SlideBar::*)(double)>(&SlideBar::minChanged));
    QSignalSpy maximum(&bar, static_cast<void (SlideBar::*)(double)>(&SlideBar::maxChanged));
    bar.setMax(5.0);
    bar.setMax(5.0);
    bar.setMinByText("not a number");
    EXPECT_EQ(maximum.count(), 1) << "the same maximum again is no change";
    EXPECT_EQ(minimum.count(), 1);
    EXPECT_DOUBLE_EQ(bar.min(), 0.0);
    EXPECT_DOUBLE_EQ(bar.value(), 8.0);
}

// Over 0..10, 0.25 gives 2.5; over the reversed 10..0 it gives 10 + 0.25 × (0 − 10) = 7.5; over
// 4..4 every percent gives 4.
TEST(SlideBar, PercentMapping)
{
    ASSERT_NE(app(), nullptr);
    struct Case {
        double min, max, percent, value;
    };
    const Case cases[] = {
        {0, 10, 0.25, 2.5}, {10, 0, 0.25, 7.5}, {4, 4, 0.9, 4},
    };
    for (const Case& c : cases) {
        SlideBar bar(0, 6);
        bar.setMin(c.min);
        bar.setMax(c.max);
        bar.setMin(c.min);
        bar.setValByPercent(c.percent, 0);
        EXPECT_DOUBLE_EQ(bar.value(), c.value) << c.min << ".." << c.max;
    }
}

// On a bar 100 wide over 0..1, a press at x 20 gives 0.2 and a move to 60 gives 0.6, with no
// signal while dragging. The release at 75 emits 0.75 once.
TEST(SlideBar, DragEmitsOnceOnRelease)
{
    ASSERT_NE(app(), nullptr);
    SlideBar bar(0, 6);
    bar.setMin(0.0);
    bar.setMax(1.0);
    bar.resize(100, 10);
    QSignalSpy d(&bar, valDouble);
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_NEAR(bar.value(), 0.2, 1e-9);
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 5), QPointF(60, 5), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&bar, &move);
    EXPECT_NEAR(bar.value(), 0.6, 1e-9);
    EXPECT_EQ(d.count(), 0);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(75, 5));
    ASSERT_EQ(d.count(), 1);
    EXPECT_NEAR(d.at(0).at(0).toDouble(), 0.75, 1e-9);

    // A click on a disabled bar changes nothing and emits nothing.
    bar.setEnabled(false);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(d.count(), 1) << "a disabled bar ignores the mouse";
}

// The fill starts at the left end when the range is all non-negative, at zero when the range spans
// zero, and reaches the right end when it is all non-positive. For -10..10 at width 100, zero is
// at x 50 and 5 is at x 75, so x 60 is filled and x 40 is empty.
TEST(SlideBar, PaintsTheFilledPartFromTheLeftOrFromZero)
{
    ASSERT_NE(app(), nullptr);
    struct Case {
        double min, max, value;
        int filled_x, empty_x;
    };
    const Case cases[] = {
        {0, 10, 5, 25, 75},     // from the left end to the value
        {-10, 10, 5, 60, 40},   // from zero to the value
        {-10, 10, -5, 40, 60},  // from the value to zero
        {-10, 0, -5, 75, 25},   // from the value to the right end
    };
    for (const Case& c : cases) {
        SlideBar bar(0, 6);
        bar.setMin(c.min);
        bar.setMax(c.max);
        bar.setVal(c.value, 0);
        bar.resize(100, 10);
        QImage image = bar.grab().toImage();
        QColor fill = bar.palette().color(QPalette::Highlight);
        QColor base = bar.palette().color(QPalette::Base);
        EXPECT_EQ(image.pixelColor(c.filled_x, 5).rgb(), fill.rgb()) << c.min << ".." << c.max;
        EXPECT_EQ(image.pixelColor(c.empty_x, 5).rgb(), base.rgb()) << c.min << ".." << c.max;
    }
}

// With min equal to max there is no fill: pixels 1 to 98 show the base colour, and column 0 shows
// the frame in the text colour.
TEST(SlideBar, AnEmptyRangeDrawsTheFrameAlone)
{
    ASSERT_NE(app(), nullptr);
    for (double bound : {-5.0, 0.0, 5.0}) {
        SlideBar bar(0, 6);
        bar.setMin(bound);
        bar.setMax(bound);
        bar.setVal(bound, 0);
        bar.resize(100, 10);
        const QImage image = bar.grab().toImage();
        const QRgb base = bar.palette().color(QPalette::Base).rgb();
        for (int x = 1; x < 99; ++x)
            ASSERT_EQ(image.pixelColor(x, 5).rgb(), base) << bound << ".." << bound << " at " << x;
        EXPECT_EQ(image.pixelColor(0, 5).rgb(), bar.palette().color(QPalette::WindowText).rgb()) << "the frame";
    }
}

// Over ±1e30, "1e20" is kept, while its int form saturates at INT_MAX and "-1e20" at INT_MIN.
// "nan" and "inf" become 0, and 2.9 truncates to 2.
TEST(SlideBar, TextsThatAreNoFiniteNumberAreZeroAndIntFormsSaturate)
{
    ASSERT_NE(app(), nullptr);
    SlideBar bar(3, 6);
    bar.setMin(-1e30);
    bar.setMax(1e30);
    QSignalSpy d(&bar, valDouble), i(&bar, valInt);
    const struct {
        const char* text;
        double value;
        int truncated;
    } cases[] = {{"1e20", 1e20, INT_MAX}, {"-1e20", -1e20, INT_MIN}, {"nan", 0, 0}, {"inf", 0, 0}, {"2.9", 2.9, 2}};
    for (const auto& c : cases) {
        bar.setValByText(c.text, 1);
        EXPECT_EQ(bar.value(), c.value) << c.text;
        EXPECT_EQ(i.last().at(0).toInt(), c.truncated) << c.text;
    }
    QSignalSpy minimum(&bar, static_cast<void (SlideBar::*)(int)>(&SlideBar::minChanged));
    // Bound texts that are not finite become 0 as well, and the int form of the minimum signal
    // saturates.
    bar.setMinByText("-inf");
    bar.setMaxByText("nan");
    EXPECT_EQ(bar.min(), 0.0);
    EXPECT_EQ(bar.max(), 0.0);
    bar.setMin(-1e20);
    EXPECT_EQ(minimum.last().at(0).toInt(), INT_MIN);
}

// A value of 1e30 is kept when the maximum shrinks to 1e-300, and it is drawn filled out to the
// right end, at x 97.
TEST(SlideBar, AValueTheRangeNoLongerHoldsIsDrawnAtTheEnd)
{
    ASSERT_NE(app(), nullptr);
    SlideBar bar(0, 6);
    bar.setMin(0.0);
    bar.setMax(1e30);
    bar.setVal(1e30, 0);
    bar.setMax(1e-300); // the value stays, far outside
    bar.resize(100, 10);
    const QImage image = bar.grab().toImage();
    EXPECT_EQ(image.pixelColor(97, 5).rgb(), bar.palette().color(QPalette::Highlight).rgb());
}

// The editors under a locale whose decimal separator is a comma (the C
// library's and the toolkit's): numbers are typed, shown and signalled with
// a point, as the model files write them.
#include "editors/line_edit.h"
#include "editors/number_editor.h"
#include "editors/range_editor.h"
#include "editors/slide_bar.h"
#include "editors/slider_label.h"
#include "model/primitive.h"
#include "tests/editors/editor_window_fixture.h"
#include "tests/support/decimal_comma.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <clocale>

using editor_test::EditorWindowTest;
using editor_test::typeInto;

namespace {

// Adds nothing to the shared editor window fixture; place, box, bindQuietly and saveAndReopen are
// called through it unqualified.
class DecimalComma : public EditorWindowTest {};

} // namespace

TEST_F(DecimalComma, NumbersKeepTheirPoint)
{
    auto* number = place(new SVNumberEditor("Scale S"));
    auto* range = place(new SVRangeEditor("Existence"));
    FValue* scale = &box()->primitive->texture_scale_s[0];
    Range* existence = &box()->existence;
    // Both editors are bound before the locale changes, so only the typing, showing and signalling
    // afterwards run under the comma.
    bindQuietly([&] {
        number->bindFloat(box(), scale);
        range->bindRange(box(), existence);
    });
    // Holds the default locale so it can be restored twice: inside the callback before the save,
    // and again after it, in case the callback stopped at a failed ASSERT or never ran.
    const QLocale before;
    // A false result means no locale with a decimal comma was found; the test then skips instead
    // of passing without checking anything.
    const bool ran = sylvo_test::in_decimal_comma_locale([&] {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ASSERT_EQ(QLocale().decimalPoint(), ",");
        // Typing "0.5" must give 0.5, not a rejected entry or 5, and the field must go on showing
        // the point.
        typeInto(number->textField(), "0.5");
        EXPECT_FLOAT_EQ(scale->value, 0.5f);
        EXPECT_EQ(number->textField()->text(), "0.5");
        QTest::mouseDClick(number->maxLabel(), Qt::LeftButton);
        typeInto(number->maxLabel()->lineEdit(), "1.5");
        EXPECT_FLOAT_EQ(scale->max, 1.5f);
        EXPECT_EQ(number->maxLabel()->text(), "1.5");
        // setVal formats the label without typing, so this checks the display path apart from the
        // typed one.
        number->maxLabel()->setVal(2.25);
        EXPECT_EQ(number->maxLabel()->text(), "2.25");
        typeInto(range->beginText(), "0.25");
        EXPECT_FLOAT_EQ(existence->begin, 0.25f);
        EXPECT_EQ(range->beginText()->text(), "0.25");
        // valChanged is overloaded; the cast picks the QString one so the spy sees the text the
        // bar sends.
        QSignalSpy text(number->bar(), static_cast<void (SlideBar::*)(const QString&)>(&SlideBar::valChanged));
        number->bar()->setVal(0.75, 1);
        ASSERT_EQ(text.count(), 1);
        EXPECT_EQ(text.at(0).at(0).toString(), "0.75");
        EXPECT_EQ(number->textField()->text(), "0.75") << "the bar's value reached the editor";
        QLocale::setDefault(before);
        // The program writes its files under the C numbers (main sets them).
        std::setlocale(LC_NUMERIC, "C");
        // Reopening shows that the values written under the C numbers read back as typed.
        saveAndReopen();
        EXPECT_FLOAT_EQ(box()->primitive->texture_scale_s[0].value, 0.75f);
        EXPECT_FLOAT_EQ(box()->primitive->texture_scale_s[0].max, 1.5f);
        EXPECT_FLOAT_EQ(box()->existence.begin, 0.25f);
    });
    QLocale::setDefault(before);
    if (!ran)
        GTEST_SKIP() << "no locale with a decimal comma here";
}

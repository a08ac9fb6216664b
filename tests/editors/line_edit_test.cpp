// The Return field under the X server: what it hands over, and when.
#include "editors/line_edit.h"
#include "tests/support/qt_widget_app.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(LineEdit, ReturnSendsTheRememberedText)
{
    // Widgets need a QApplication, and the test stops at once if the helper cannot supply one.
    ASSERT_NE(sylvo_test::qt_widget_app(), nullptr);
    LineEdit preset("100", nullptr, "qFrames");
    QSignalSpy ready(&preset, &LineEdit::textReady);
    QTest::keyClick(&preset, Qt::Key_Return);
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(ready.at(0).at(0).toString(), "") << "contents given at construction are not remembered";

    LineEdit field;
    QSignalSpy sent(&field, &LineEdit::textReady);
    QTest::keyClicks(&field, "25");
    QTest::keyClick(&field, Qt::Key_Return);
    // A second Return with nothing typed in between sends the same "25" again, so the remembered
    // text outlasts a send.
    QTest::keyClick(&field, Qt::Key_Return);
    ASSERT_EQ(sent.count(), 2);
    EXPECT_EQ(sent.at(0).at(0).toString(), "25");
    EXPECT_EQ(sent.at(1).at(0).toString(), "25");
}

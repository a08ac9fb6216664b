// The shared dialogs under the X server, answered as a user answers them.
#include "editors/dialogs.h"
#include "tests/support/modal_boxes.h"
#include "tests/support/qt_widget_app.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using sylvo_test::BoxAnswerer;

// Each case arms a BoxAnswerer before the modal ask, so the answer is given while the box is open.
// The string starts as "200 200" so each case shows whether the answer keeps it, clears it or
// replaces it.
TEST(QueryBox, TheAnswerComesBackInTheCallersString)
{
    ASSERT_NE(sylvo_test::qt_widget_app(), nullptr);
    struct Case {
        const char* name;
        std::function<void(BoxAnswerer&)> answer;
        const char* expected;
    };
    // Cancel, Escape and the close box all clear the string, OK leaves the default, typing and
    // Return replace it, and the third button puts its own label in it.
    const Case cases[] = {
        {"typed and Return", [](BoxAnswerer& b) { b.type("640 480"); }, "640 480"},
        {"OK keeps the default", [](BoxAnswerer& b) { b.press("OK"); }, "200 200"},
        {"Cancel", [](BoxAnswerer& b) { b.press("Cancel"); }, ""},
        {"Escape", [](BoxAnswerer& b) { b.escape(); }, ""},
        {"close box", [](BoxAnswerer& b) { b.closeBox(); }, ""},
        {"third button", [](BoxAnswerer& b) { b.press("Reset"); }, "Reset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new answerer for each case, so seen holds only the box of this ask.
        BoxAnswerer boxes;
        c.answer(boxes);
        std::string answer = "200 200";
        QueryBox::ask(QStringLiteral("Dimensions"), &answer, QStringLiteral("Reset"));
        EXPECT_EQ(answer, c.expected);
        // Exactly one box per ask, with the asked text and the third button among its buttons.
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "Dimensions");
        EXPECT_TRUE(boxes.seen[0].buttons.contains("Reset"));
    }
}

TEST(QueryBox, WithoutAStringOrThirdButtonItStillAsks)
{
    ASSERT_NE(sylvo_test::qt_widget_app(), nullptr);
    // With a null string, typing still has to end the box; with no third button, only OK and
    // Cancel are offered.
    BoxAnswerer boxes;
    boxes.type("ignored");
    QueryBox::ask(QStringLiteral("Name?"), nullptr);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].buttons, (QStringList{"OK", "Cancel"}));
}

TEST(SimpleDialog, ButtonsOfOneSizeAndTheCloseBoxCancels)
{
    ASSERT_NE(sylvo_test::qt_widget_app(), nullptr);
    struct Case {
        int bits;
        int buttons;
    };
    // 15 is expected to give all four buttons that the loop below looks for.
    const Case cases[] = {{DIALOG_OK | DIALOG_CANCEL, 2}, {DIALOG_OK, 1}, {15, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        qtSimpleDialog dialog(nullptr, "qDialog", c.bits, false);
        dialog.addWidget(new QLabel(QStringLiteral("A long explanation of the options")), 1);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QList<QPushButton*> buttons;
        // Buttons the bits did not ask for are null and are skipped, so the count checks the bits.
        for (QPushButton* b : {dialog.okButton(), dialog.applyButton(), dialog.cancelButton(), dialog.helpButton()})
            if (b)
                buttons << b;
        ASSERT_EQ(buttons.size(), c.buttons);
        // Every shown button must have the first one's size, even beside a long label.
        for (QPushButton* b : buttons)
            EXPECT_EQ(b->size(), buttons.first()->size()) << b->text().toStdString();

        QSignalSpy cancel(&dialog, &qtSimpleDialog::cancel);
        QSignalSpy button(&dialog, &qtSimpleDialog::button);
        QSignalSpy closed(&dialog, &qtDialog::closed);
        // Closing by the window must act as Cancel: one cancel, one button signal carrying
        // DIALOG_CANCEL, and one closed.
        dialog.close();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(cancel.count(), 1);
        ASSERT_EQ(button.count(), 1);
        EXPECT_EQ(button.at(0).at(0).toInt(), DIALOG_CANCEL);
        EXPECT_EQ(closed.count(), 1);
    }
}

TEST(SimpleDialog, OkAcceptsAndCancelRejectsAModalRun)
{
    ASSERT_NE(sylvo_test::qt_widget_app(), nullptr);
    // The answerer presses while exec runs its own loop; Ok must end it Accepted and Cancel
    // Rejected.
    for (const char* press : {"Ok", "Cancel"}) {
        qtSimpleDialog dialog(nullptr, "qDialog", DIALOG_OK | DIALOG_CANCEL, true);
        BoxAnswerer boxes;
        boxes.press(QString::fromLatin1(press));
        const int result = dialog.exec();
        EXPECT_EQ(result, std::string(press) == "Ok" ? QDialog::Accepted : QDialog::Rejected) << press;
    }
}

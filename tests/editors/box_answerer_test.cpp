// The tests' box answerer itself, on boxes shown as the program shows its
// shared ones: the same widget each time.
#include "tests/support/modal_boxes.h"
#include "tests/support/qt_widget_app.h"

#include <QMessageBox>
#include <gtest/gtest.h>

using sylvo_test::BoxAnswerer;

// The answer itself hides the box, and the box is shown again at once,
// before any poll can see it hidden: that is a second showing, answered by
// the next step.
TEST(BoxAnswerer, ABoxShownAgainAsItsAnswerClosesItIsAnsweredAgain)
{
    ASSERT_NE(sylvo_test::qt_widget_app(), nullptr);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), QStringLiteral("first"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.setModal(true);
    int finished = 0;
    QObject::connect(&box, &QDialog::finished, [&] {
        if (++finished == 1) {
            box.setText(QStringLiteral("second"));
            box.show();
        }
    });
    {
        BoxAnswerer boxes;
        boxes.press("OK").press("Cancel");
        box.show();
        EXPECT_TRUE(sylvo_test::wait_for([&] { return finished == 2; })) << "answers: " << boxes.seen.size();
        EXPECT_EQ(box.result(), QMessageBox::Cancel) << "the second step answered the second showing";
        ASSERT_EQ(boxes.seen.size(), 2u);
        EXPECT_EQ(boxes.seen[0].text, "first");
        EXPECT_EQ(boxes.seen[1].text, "second");
        box.hide();
    }
}

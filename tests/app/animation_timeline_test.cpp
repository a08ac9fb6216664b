// The timeline in the real main window, driven with the mouse and keys at
// positions computed from its own geometry, and its ruler probed in pixels.
#include "app/animation_control_window.h"
#include "app/animation_editor_window.h"
#include "app/application_window.h"
#include "app/frame_time.h"
#include "facade/sv_global.h"
#include "model/key.h"
#include "tests/support/main_window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using sylvo_test::MainWindowTest;

namespace {

class Timeline : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->fileNew();
        timeline = window->timeline();
        control = window->animationControl();
        svGlobal::setFrameCount(100);
        timeline->resetStartAndEndFrames();
        ASSERT_GT(timeline->width(), 200);
        ASSERT_GE(timeline->height(), 50);
    }

    // Where a frame is drawn, in the ruler (row 0) or on the track (row 1).
    QPoint at(int frame, int row) const
    {
        return QPoint(timeline->timeX(frameToTime(frame)), row * AnimationTimeline::kRowHeight + 5);
    }

    svKeySequence sequence() const { return svGlobal::keySequence(); }
    float currentTime() const { return sequence().currentKey().time(); }
    QPushButton* button(const char* name) const { return control->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QAction* deleteItem() const { return timeline->menu()->actions().at(2); }

    AnimationTimeline* timeline = nullptr;
    AnimationControlWindow* control = nullptr;
};

} // namespace

TEST_F(Timeline, ACopyOfAKeyNearTheEndStaysInside)
{
    const int keys = sequence().keyCount();
    const int undo_steps = svGlobal::undoCount();
    svKey last = sequence().keyAt(keys - 1);
    last.pointer()->time = 0.99f;
    sequence().selectKey(last);
    QTest::mouseClick(button("qPBDuplicateKey"), Qt::LeftButton);
    ASSERT_EQ(sequence().keyCount(), keys + 1);
    EXPECT_FLOAT_EQ(currentTime(), 0.98f) << "not 1.01";
    EXPECT_EQ(window->refreshState(), 1) << "a key edit is a change of the model";
    EXPECT_EQ(svGlobal::undoCount(), undo_steps) << "and takes no snapshot";
    QTest::mouseClick(button("qPBDuplicateKey"), Qt::LeftButton);
    EXPECT_FLOAT_EQ(currentTime(), 1.0f) << "0.98 + 0.02 is not above 1";
}

TEST_F(Timeline, TheStartMarkerStopsOneFrameBeforeTheEnd)
{
    timeline->setEndFrame(50);
    control->setFrame(30); // the cursor away from the marker
    QTest::mousePress(timeline, Qt::LeftButton, {}, at(0, 0));
    QTest::mouseMove(timeline, at(80, 0));
    EXPECT_EQ(timelineStartFrame(), 49);
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, at(80, 0));
    EXPECT_EQ(timelineStartFrame(), 49);
    EXPECT_EQ(timelineEndFrame(), 50);

    // And the end marker one frame after the start.
    QTest::mousePress(timeline, Qt::LeftButton, {}, at(50, 0));
    QTest::mouseMove(timeline, at(10, 0));
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, at(10, 0));
    EXPECT_EQ(timelineEndFrame(), 50);

    // Dragging the cursor moves the core's frame on release.
    QTest::mousePress(timeline, Qt::LeftButton, {}, at(30, 0));
    QTest::mouseMove(timeline, at(45, 0));
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, at(45, 0));
    EXPECT_NEAR(svGlobal::frame(), 45, 1);
    EXPECT_EQ(control->getFrame(), svGlobal::frame());
}

TEST_F(Timeline, DeleteIsOfferedFromThreeKeysOn)
{
    QPushButton* del = button("qPBDeleteKey");
    ASSERT_LE(sequence().keyCount(), 2) << "a new animation";
    while (sequence().keyCount() < 2)
        QTest::mouseClick(button("qPBDuplicateKey"), Qt::LeftButton);
    EXPECT_FALSE(del->isEnabled()) << "two keys";
    EXPECT_FALSE(deleteItem()->isEnabled());
    QTest::mouseClick(button("qPBDuplicateKey"), Qt::LeftButton);
    ASSERT_EQ(sequence().keyCount(), 3);
    EXPECT_TRUE(del->isEnabled());
    EXPECT_TRUE(deleteItem()->isEnabled());

    QTest::mouseClick(del, Qt::LeftButton);
    EXPECT_EQ(sequence().keyCount(), 2);
    EXPECT_FALSE(del->isEnabled());
    EXPECT_FALSE(deleteItem()->isEnabled());
    EXPECT_EQ(sequence().currentKey(), sequence().keyAt(0)) << "the first key is current";
    // Neither the button nor the Delete key removes one of the last two.
    QTest::keyClick(timeline, Qt::Key_Delete);
    EXPECT_EQ(sequence().keyCount(), 2);

    // Unchecking "edit" of track 0 makes the key commands do nothing.
    window->animationEditor()->sequences()->editBox(0)->click();
    for (QAction* item : timeline->menu()->actions())
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    QTest::mouseClick(button("qPBDuplicateKey"), Qt::LeftButton);
    EXPECT_EQ(sequence().keyCount(), 2);
}

TEST_F(Timeline, KeysAreMadeAndMovedWithTheMouse)
{
    // A double click on the track makes a key there; it follows the mouse
    // until the release.
    const int keys = sequence().keyCount();
    QTest::mouseDClick(timeline, Qt::LeftButton, {}, at(60, 1));
    ASSERT_EQ(sequence().keyCount(), keys + 1);
    EXPECT_EQ(timeToFrame(currentTime()), 60);

    // Pressing it, dragging and letting go moves it, sorted among the keys.
    QTest::mousePress(timeline, Qt::LeftButton, {}, at(60, 1));
    EXPECT_EQ(timeToFrame(currentTime()), 60);
    QTest::mouseMove(timeline, at(20, 1));
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, at(20, 1));
    EXPECT_NEAR(timeToFrame(currentTime()), 20, 1);
    EXPECT_EQ(timeline->cursorFrame(), timeToFrame(currentTime()));

    // Control+C copies the current key from the keyboard.
    QTest::keyClick(timeline, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(sequence().keyCount(), keys + 2);
}

TEST_F(Timeline, TheRulerHasLongTicksEveryTwentyFiveFrames)
{
    control->setFrame(40); // the cursor between the probed frames
    const QImage picture = timeline->grab().toImage();

    const QRgb dark = timeline->palette().color(QPalette::Dark).rgb();
    auto ink = [&](int frame, int y) { return picture.pixelColor(at(frame, 0).x(), y).rgb() == dark; };
    // Long ticks reach 8 pixels above the line at y = 12, medium ones 4,
    // short ones 2.
    for (int frame : {25, 50, 75}) {
        EXPECT_TRUE(ink(frame, 5)) << frame;
    }
    for (int frame : {5, 10, 30, 55, 80}) {
        EXPECT_FALSE(ink(frame, 5)) << frame;
        EXPECT_TRUE(ink(frame, 9)) << frame;
    }
    for (int frame : {1, 22, 51, 77}) {
        EXPECT_FALSE(ink(frame, 9)) << frame;
        EXPECT_TRUE(ink(frame, 11)) << frame;
    }
    EXPECT_TRUE(ink(0, 5));
}

// The animation control window in the real main window: the playback step
// in each loop mode, and its fields as a user types into them.
#include "app/animation_control_window.h"
#include "app/application_window.h"
#include "app/frame_time.h"
#include "editors/line_edit.h"
#include "facade/sv_global.h"
#include "tests/support/main_window_fixture.h"

#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

using sylvo_test::MainWindowTest;

namespace {

class Controls : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        control = window->animationControl();
        // Ten frames give the range 0 to 9, which the loop-mode table below relies on: looping
        // forward from 8 shows 9 and then wraps to 0.
        frames(10);
    }

    // Sets the count and the range that covers all of it before resetWidgets, so the control's
    // fields are rebuilt from both new values.
    void frames(int n)
    {
        svGlobal::setFrameCount(n);
        setTimelineRange(0, n - 1);
        control->resetWidgets();
    }

    // Frames shown by `steps` calls of step(), as the 33 ms timer makes them.
    std::vector<int> run(int steps)
    {
        std::vector<int> shown;
        for (int i = 0; i < steps; ++i) {
            control->step();
            shown.push_back(control->getFrame());
        }
        return shown;
    }

    // selectAll makes the typed keys replace the field's whole text, and Return submits it; the
    // ASSERT only returns from this helper, so a missing field is reported but the calling test
    // carries on.
    void type(const char* field, const char* text)
    {
        auto* line = control->findChild<LineEdit*>(QString::fromLatin1(field));
        ASSERT_NE(line, nullptr) << field;
        line->selectAll();
        QTest::keyClicks(line, QString::fromLatin1(text));
        QTest::keyClick(line, Qt::Key_Return);
    }

    AnimationControlWindow* control = nullptr;
};

} // namespace

TEST_F(Controls, StepInEachLoopMode)
{
    // loop is the combo index setLoop selects, frames lists what each step shows, and
    // play_mode_after is playMode() once they are shown; in this table loop backwards ends in 2,
    // forward and swing cases in 1, and play once in 0, after showing the far end of the range.
    struct Case {
        const char* name;
        int loop;
        int start;
        bool forward;
        std::vector<int> frames;
        int play_mode_after;
    };
    // Swing forward from 7 climbs to 9, turns down to 0 and climbs again; swing backwards from 1
    // reaches 0 and turns, which is why it ends in mode 1, not 2.
    const Case cases[] = {
        {"loop forward", 0, 8, true, {9, 0, 1}, 1},
        {"loop backwards", 0, 1, false, {0, 9, 8}, 2},
        {"swing forward", 1, 7, true, {8, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2}, 1},
        {"swing backwards", 1, 1, false, {0, 1, 2}, 1},
        {"once forward", 2, 8, true, {9, 0}, 0},
        {"once backwards", 2, 1, false, {0, 9}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control->setLoop(c.loop);
        EXPECT_EQ(control->findChild<QComboBox*>(QStringLiteral("qCBLoop"))->currentIndex(), c.loop);
        // Each case starts paused at its own frame, whatever mode the previous case left behind.
        control->pause();
        control->setFrame(c.start);
        ASSERT_EQ(control->getFrame(), c.start);
        if (c.forward)
            control->forward();
        else
            control->reverse();
        // The step count comes from the expected list, so every case checks exactly the frames it
        // names.
        EXPECT_EQ(run(static_cast<int>(c.frames.size())), c.frames);
        EXPECT_EQ(control->playMode(), c.play_mode_after);
        // A paused window's step changes nothing.
        control->pause();
        const int frame = control->getFrame();
        control->step();
        EXPECT_EQ(control->getFrame(), frame);
    }
}

TEST_F(Controls, StepsStayInsideThePlaybackRange)
{
    // With the range 3 to 5, looping forward from 4 wraps from 5 back to 3, and fastReverse and
    // fastForward land on the range's ends, not on 0 and 9.
    setTimelineRange(3, 5);
    control->setLoop(0);
    control->setFrame(4);
    control->forward();
    EXPECT_EQ(run(3), (std::vector<int>{5, 3, 4}));
    control->stepForward();
    EXPECT_EQ(control->getFrame(), 5);
    EXPECT_EQ(control->playMode(), 0) << "one step, then paused";
    control->fastReverse();
    EXPECT_EQ(control->getFrame(), 3);
    control->fastForward();
    EXPECT_EQ(control->getFrame(), 5);
    // A range of one frame has nowhere to swing to.
    setTimelineRange(5, 5);
    control->setLoop(1);
    control->forward();
    EXPECT_EQ(run(2), (std::vector<int>{5, 5}));
}

TEST_F(Controls, TheFieldsTakeWhatIsTyped)
{
    // A frame outside the range is clamped into it.
    setTimelineRange(0, 9);
    // 500 is beyond the range 0 to 9, so both the frame and the field's text end at 9.
    type("qLEFrame", "500");
    EXPECT_EQ(control->getFrame(), 9);
    EXPECT_EQ(control->findChild<LineEdit*>(QStringLiteral("qLEFrame"))->text(), "9");

    // A count below 3 becomes 3, and the range follows the count.
    type("qLENumFrames", "2");
    EXPECT_EQ(svGlobal::keySequence().frames(), 3);
    EXPECT_EQ(timelineStartFrame(), 0);
    EXPECT_EQ(timelineEndFrame(), 2);
    EXPECT_EQ(window->refreshState(), 1) << "a change of the model";

    // The same count, or no number at all, changes nothing.
    const int state = window->refreshState();
    type("qLENumFrames", "3");
    type("qLENumFrames", "abc");
    EXPECT_EQ(svGlobal::keySequence().frames(), 3);
    EXPECT_EQ(window->refreshState(), state);
    EXPECT_EQ(control->findChild<LineEdit*>(QStringLiteral("qLENumFrames"))->text(), "3");

    // Time 0.5 of 100 frames is frame 50.
    type("qLENumFrames", "100");
    type("qLETime", "0.5");
    EXPECT_EQ(control->getFrame(), 50);
    EXPECT_EQ(control->findChild<LineEdit*>(QStringLiteral("qLETime"))->text(),
              QString::number(frameToTime(50), 'g', 6));
}

TEST_F(Controls, TrackTablesIgnoreIndicesOutsideThem)
{
    EXPECT_TRUE(control->trackEnabled(0));
    EXPECT_FALSE(control->trackCamera(0));
    svGlobal::setAnimating(false);
    for (int track : {-1, 64, 1000}) {
        control->useCamera(true, track);
        control->useTrack(false, track);
    }
    EXPECT_FALSE(svGlobal::animateCamera());
    control->useCamera(true, 63);
    EXPECT_TRUE(svGlobal::animateCamera());
    EXPECT_TRUE(control->trackCamera(63));
    control->useTrack(false, 63);
    EXPECT_FALSE(control->trackEnabled(63));
}

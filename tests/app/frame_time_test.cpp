// Frames and times of the animation windows over the current key sequence's
// frame count, and the playback range.
#include "app/frame_time.h"

#include "tests/facade/facade_fixture.h"

#include <gtest/gtest.h>

using namespace facade_test;

namespace {

class FrameTime : public FacadeTest {
protected:
    // Each test gets a fresh animation whose playback range is opened to 0..100000.
    void SetUp() override
    {
        FacadeTest::SetUp();
        fresh_animation();
        setTimelineRange(0, 100000);
    }
    // The range is put back so that later tests see the 0..100000 that
    // PlaybackRangeStartsAtTheWholeSequence expects.
    void TearDown() override { setTimelineRange(0, 100000); }

    // Sets the frame count of the key sequence that the functions under test read.
    static void frames(int n) { svGlobal::keySequence().setFrames(n); }
};

} // namespace

TEST_F(FrameTime, FramesAndTimesDivideByTheLastFrame)
{
    struct Case {
        int frames;
        float time;
        int frame;
    };
    // With 100 frames, the times 50/99 and 98/99 give back frames 50 and 98. A frame count of 1, 0
    // or -5 is treated as 2, so time 0.5 lands on frame 1.
    const Case cases[] = {
        {100, 0.0f, 0},
        {100, 1.0f, 100}, // one past the last frame: callers clamp
        {100, 0.5f, 50},
        {100, 50.0f / 99.0f, 50},
        {100, 98.0f / 99.0f, 98},
        {100, -0.5f, -49},
        {2, 1.0f, 2},
        {1, 1.0f, 2}, // counts below 2 count as 2
        {0, 0.5f, 1},
        {-5, 0.5f, 1},
    };
    for (const Case& c : cases) {
        frames(c.frames);
        EXPECT_EQ(timeToFrame(c.time), c.frame) << c.frames << " frames, time " << c.time;
    }

    frames(100);
    // For the frames before the last, frameToTime and timeToFrame undo each other.
    for (int k : {0, 1, 33, 50, 98})
        EXPECT_EQ(timeToFrame(frameToTime(k)), k) << "a frame's own time comes back to it";
    EXPECT_EQ(timeToFrame(frameToTime(99)), 100) << "but the last frame's time is 1";
    EXPECT_FLOAT_EQ(frameToTime(99), 1.0f);
    // Any count below 2 reports 2 frames, whose last frame, 1, has time 1.
    for (int n : {1, 0, -3}) {
        frames(n);
        EXPECT_EQ(sequenceFrames(), 2);
        EXPECT_FLOAT_EQ(frameToTime(1), 1.0f) << n << " frames";
    }
}

TEST_F(FrameTime, ClampTimeSnapsToFramesWithinRange)
{
    struct Case {
        int start, end;
        float time;
        bool within;
        float result;
    };
    // With within false, only the whole sequence 0..99 bounds the result. With within true, the
    // playback range bounds it, cut to the sequence first, so -40..500 acts as 0..99.
    const Case cases[] = {
        {0, 100000, 1.0f, false, 1.0f}, // frame 100 maps back to 1
        {0, 100000, 0.5f, false, 50.0f / 99.0f},
        {0, 100000, 0.5f, true, 50.0f / 99.0f},
        {0, 100000, -0.2f, false, 0.0f},
        {0, 100000, 1.7f, true, 1.0f},
        {10, 20, 0.7f, true, 20.0f / 99.0f},
        {10, 20, 0.7f, false, 70.0f / 99.0f},
        {10, 20, 0.0f, true, 10.0f / 99.0f},
        {-40, 500, -1.0f, true, 0.0f}, // a range beyond the sequence
        {30, 20, 0.5f, true, 20.0f / 99.0f}, // backwards: high wins
    };
    frames(100);
    for (const Case& c : cases) {
        // The clamping reads the range from the timeline state, not from an argument.
        setTimelineRange(c.start, c.end);
        float t = c.time;
        clampTime(t, c.within);
        EXPECT_NEAR(t, c.result, 1e-6f) << c.start << ".." << c.end << " time " << c.time << " within " << c.within;
    }

    // A single frame counts as two, frames 0 and 1, so the only times left are 0 and 1.
    frames(1);
    setTimelineRange(0, 100000);
    float t = 0.7f;
    clampTime(t, true);
    EXPECT_FLOAT_EQ(t, 1.0f) << "one frame counts as two: 0.7 snaps to frame 1";
}

TEST_F(FrameTime, RangesAndClampFrame)
{
    struct Case {
        int frames, start, end;
        int low, high;
        float tlow, thigh;
    };
    // The playback range is cut to the frames 0..last before it is reported. A range wholly past
    // one end collapses onto that end, so 150..200 gives 99..99 and -30..-10 gives 0..0.
    const Case cases[] = {
        {100, 0, 100000, 0, 99, 0.0f, 1.0f},
        {100, 10, 20, 10, 20, 10.0f / 99.0f, 20.0f / 99.0f},
        {100, -5, 300, 0, 99, 0.0f, 1.0f},
        {100, 150, 200, 99, 99, 1.0f, 1.0f},
        {100, -30, -10, 0, 0, 0.0f, 0.0f},
        {1, 0, 100000, 0, 1, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        frames(c.frames);
        setTimelineRange(c.start, c.end);
        // The starting values are sentinels, so a call that left an output unset would fail the
        // check.
        int low = -99, high = -99;
        frameRange(low, high);
        EXPECT_EQ(low, c.low) << c.start << ".." << c.end;
        EXPECT_EQ(high, c.high) << c.start << ".." << c.end;
        float tlow = -9, thigh = -9;
        timeRange(tlow, thigh);
        EXPECT_NEAR(tlow, c.tlow, 1e-6f) << c.start << ".." << c.end;
        EXPECT_NEAR(thigh, c.thigh, 1e-6f) << c.start << ".." << c.end;
    }

    struct FrameCase {
        int frame;
        bool within;
        int result;
    };
    // With the range 10..20 set below, within clamps to it; without within, a frame is clamped to
    // 0..99 only.
    const FrameCase frame_cases[] = {
        {100, false, 99}, {-3, false, 0}, {50, false, 50}, {5, true, 10},
        {50, true, 20},   {15, true, 15}, {100, true, 20},
    };
    frames(100);
    setTimelineRange(10, 20);
    for (const FrameCase& c : frame_cases) {
        int k = c.frame;
        clampFrame(k, c.within);
        EXPECT_EQ(k, c.result) << c.frame << " within " << c.within;
    }
}

TEST_F(FrameTime, PlaybackRangeStartsAtTheWholeSequence)
{
    EXPECT_EQ(timelineStartFrame(), 0);
    EXPECT_EQ(timelineEndFrame(), 100000);
    // The setters store the frames as given, here without any clamping by the getters.
    setTimelineRange(3, 7);
    EXPECT_EQ(timelineStartFrame(), 3);
    EXPECT_EQ(timelineEndFrame(), 7);
}

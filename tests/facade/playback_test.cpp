// The playback loop's helpers: recorded frames, elapsed time, camera turns.
#include "facade/playback.h"
#include "generate/state.h"
#include "model/camera_record.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Playback, RecordedFramesFollowRangeAndStep)
{
    PlaybackRecording& r = playback_recording();
    // The recording settings and the frame counter are shared state, so the test copies both here
    // and puts them back at the end for later tests.
    const PlaybackRecording saved = r;
    const int16_t frames = SD_frame_stats.frames;
    // Each case gives the switch, the first and last frame (-1 leaves that end open, as the cases
    // show), the step, the current frame and whether it is recorded; with first 2, last 8 and step
    // 2, frame 6 is recorded and frame 7 is not, and step 0 records nothing.
    const struct {
        bool on;
        int first, last, step, frame;
        bool recorded;
    } cases[] = {
        {false, -1, -1, 1, 5, false}, {true, -1, -1, 1, 5, true},  {true, 6, -1, 1, 5, false},
        {true, -1, 4, 1, 5, false},   {true, 2, 8, 2, 6, true},    {true, 2, 8, 2, 7, false},
        {true, 5, 5, 5, 5, true},     {true, -1, -1, 0, 5, false},
    };
    for (const auto& c : cases) {
        r = PlaybackRecording{c.on, c.first, c.last, c.step};
        SD_frame_stats.frames = static_cast<int16_t>(c.frame);
        EXPECT_EQ(playback_frame_recorded(), c.recorded) << c.first << " " << c.last << " " << c.step << " " << c.frame;
    }
    r = saved;
    SD_frame_stats.frames = frames;
}

TEST(Playback, ElapsedSeconds)
{
    // Seconds and microseconds together: 12.25 - 10.5 gives 1.75.
    EXPECT_DOUBLE_EQ(playback_elapsed(timeval{10, 500000}, timeval{12, 250000}), 1.75);
    EXPECT_DOUBLE_EQ(playback_elapsed(timeval{3, 0}, timeval{3, 0}), 0.0);
}

TEST(Playback, CameraTurnsAboutTheVerticalAxis)
{
    SD_Camera* camera = SD_camera_new();
    ASSERT_NE(camera, nullptr);
    camera->translation[0].x.value = 4;
    camera->view_point[0].y.value = 2;
    // After a quarter turn the view vector points along +z, the foot vector stays a unit vector in
    // the x-y plane lying on the x axis, and the translation and view point set above are back at
    // zero.
    camera_set_turn(camera, M_PI / 2);
    EXPECT_NEAR(camera->view_vector[0].z.value, 1.0, 1e-6);
    const float fx = camera->foot_vector[0].x.value, fy = camera->foot_vector[0].y.value;
    EXPECT_NEAR(std::hypot(fx, fy), 1.0, 1e-6);
    EXPECT_NEAR(std::fabs(fx), 1.0, 1e-6) << "a quarter turn moves -y onto the x axis";
    EXPECT_EQ(camera->translation[0].x.value, 0);
    EXPECT_EQ(camera->view_point[0].y.value, 0);
    // A null camera is passed, and the test only needs the call to return.
    camera_set_turn(nullptr, 1.0);
    SD_camera_free(camera);
}

/*
 * A function-local static holds the recording settings, and playback_frame_recorded checks
 * SD_frame_stats.frames against them. playback_elapsed turns two timevals into seconds.
 * camera_set_turn rotates two fixed start vectors and writes them into the camera's first values.
 */
#include "facade/playback.h"

#include "generate/state.h"
#include "model/camera_record.h"
#include "runtime/matrix.h"

#include <cmath>

PlaybackRecording& playback_recording()
{
    static PlaybackRecording recording;
    return recording;
}

bool playback_frame_recorded()
{
    const PlaybackRecording& r = playback_recording();
    if (!r.on)
        return false;
    // Example: first 10, last -1, step 5 records frames 10, 15 and 20. Frame 12 fails the step
    // test and frame 5 lies before first.
    const int frame = SD_frame_stats.frames;
    if (r.first != -1 && frame < r.first)
        return false;
    if (r.last != -1 && frame > r.last)
        return false;
    // A step of 0 or less records no frame, and the test also keeps the modulo from dividing by
    // zero.
    return r.step > 0 && frame % r.step == 0;
}

double playback_elapsed(const timeval& t0, const timeval& t1)
{
    // Example: t0 at 1 s 900000 µs and t1 at 2 s 100000 µs give 0.2, since each reading becomes
    // seconds before the subtraction.
    return (t1.tv_sec + t1.tv_usec * 1e-6) - (t0.tv_sec + t0.tv_usec * 1e-6);
}

namespace {

void normalise(float* v)
{
    // The length is summed in double; a zero vector is left as it is instead of dividing by zero.
    const double len = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    if (len > 0)
        for (int i = 0; i < 3; ++i)
            v[i] = static_cast<float>(v[i] / len);
}

void store(SD_FVec3& to, const float* v)
{
    to.x.value = v[0];
    to.y.value = v[1];
    to.z.value = v[2];
}

} // namespace

void camera_set_turn(SD_Camera* camera, double angle)
{
    if (!camera)
        return;
    // Both vectors start from the same fixed directions on every call, so repeated calls set an
    // absolute turn and do not add up.
    float view[3] = {0, 0, 1};
    float foot[3] = {0, -1, 0};
    V3_rotate_xyz(view, 0, 0, angle);
    V3_rotate_xyz(foot, 0, 0, angle);
    normalise(view);
    normalise(foot);
    store(camera->view_vector[0], view);
    store(camera->foot_vector[0], foot);
    camera->translation[0].x.value = 0;
    const float zero[3] = {0, 0, 0};
    store(camera->view_point[0], zero);
}

#pragma once
// Small operations of a real-time playback loop that the modeller never
// starts: whether the current frame is one to record, the time between two
// clock readings, and turning a camera record about the vertical axis.
// The recording settings are process-wide; recording is off at start.
#include <sys/time.h>

struct SD_Camera;

struct PlaybackRecording {
    bool on = false;
    int first = -1; // -1: open
    int last = -1;  // -1: open
    int step = 1;
};
PlaybackRecording& playback_recording();

// Whether the frame counter of the frame steps lies in the recorded range
// and on the recording step.
bool playback_frame_recorded();
// Seconds from t0 to t1.
double playback_elapsed(const timeval& t0, const timeval& t1);
// View and foot vectors turned about z by angle (radians), normalised;
// the first Translation value and the View_Point values become 0.
void camera_set_turn(SD_Camera* camera, double angle);

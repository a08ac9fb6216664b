/*
 * Converts between integer frames and normalised times in [0,1] over the key sequence, and keeps a
 * start/end frame range used to limit both. The conversions divide by sequenceFrames() minus one,
 * where the count is at least two. The clamp functions can first limit a value to the range, then
 * always limit it to the whole sequence.
 */
#include "app/frame_time.h"

#include "facade/sv_global.h"

#include <algorithm>
#include <cmath>

namespace {

// The end defaults to 100000, so frameRange caps it at the last frame unless the sequence is
// longer.
int start_frame = 0;
int end_frame = 100000;

// Snaps a little above the time so that a time computed from a frame comes
// back to that frame despite rounding.
constexpr float kFrameNudge = 0.00001f;

} // namespace

int timelineStartFrame()
{
    return start_frame;
}

int timelineEndFrame()
{
    return end_frame;
}

void setTimelineRange(int start, int end)
{
    start_frame = start;
    end_frame = end;
}

int sequenceFrames()
{
    // At least two frames, so the last index is at least 1 and the divisions below never divide by
    // zero.
    return std::max(2, svGlobal::keySequence().frames());
}

void timeRange(float& low, float& high)
{
    const float last = static_cast<float>(sequenceFrames() - 1);
    // The range is normalised by the last index. For example, with 11 frames and start 5, low is
    // 5/10 = 0.5.
    low = std::clamp(std::max(0.0f, static_cast<float>(start_frame) / last), 0.0f, 1.0f);
    high = std::clamp(std::min(1.0f, static_cast<float>(end_frame) / last), 0.0f, 1.0f);
}

void frameRange(int& low, int& high)
{
    const int last = sequenceFrames() - 1;
    low = std::clamp(std::max(0, start_frame), 0, last);
    high = std::clamp(std::min(last, end_frame), 0, last);
}

float frameToTime(int frame)
{
    return static_cast<float>(frame) / static_cast<float>(sequenceFrames() - 1);
}

int timeToFrame(float time)
{
    // Example with 11 frames: time 0.5 gives 11 × 0.50001 = 5.50011, truncated to 5, and
    // frameToTime(5) = 5/10 = 0.5 gives the same time back.
    return static_cast<int>(std::trunc(static_cast<float>(sequenceFrames()) * (time + kFrameNudge)));
}

void clampTime(float& time, bool withinRange)
{
    if (withinRange) {
        float low, high;
        timeRange(low, high);
        // Low first, then high: a range set backwards still gives one answer.
        time = std::min(std::max(time, low), high);
    }
    // Snaps the time to a frame's time, then clamps the result into [0,1].
    time = frameToTime(timeToFrame(time));
    time = std::clamp(time, 0.0f, 1.0f);
}

void clampFrame(int& frame, bool withinRange)
{
    if (withinRange) {
        int low, high;
        frameRange(low, high);
        frame = std::min(std::max(frame, low), high);
    }
    // The final clamp keeps the frame inside the sequence even when no range is applied.
    frame = std::clamp(frame, 0, sequenceFrames() - 1);
}

#pragma once
// Frames and times of the animation windows, and the playback range.
//
// A time runs from 0 to 1 over the frames of the current key sequence:
// frame k lies at k / (frames - 1). Sequences read from files may hold a
// frame count below 2; every conversion here counts that as 2, so no
// division by zero or a negative count can occur.
//
// The playback range (start and end frame) is program-wide and belongs to
// the timeline, which sets it; before that it is 0 to 100000, the whole
// sequence once clamped. Single-threaded, like the rest of the interface.

// The playback range as the timeline last set it.
int timelineStartFrame();
int timelineEndFrame();
void setTimelineRange(int start, int end);

// The current key sequence's frame count, at least 2.
int sequenceFrames();

// The playback range as times, each within 0..1.
void timeRange(float& low, float& high);
// The playback range as frames, each within 0..frames - 1.
void frameRange(int& low, int& high);

float frameToTime(int frame);
// Can give frames (one past the last frame) for a time of 1: callers clamp.
int timeToFrame(float time);

// Snaps a time to its frame's time within 0..1; withinRange first clamps it
// into the playback range.
void clampTime(float& time, bool withinRange);
// Clamps a frame into 0..frames - 1; withinRange first into the playback
// range.
void clampFrame(int& frame, bool withinRange);

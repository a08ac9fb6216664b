#pragma once
// The key resampler: the values of a few key frames at given times become a
// value track of evenly spaced samples, piecewise cubic Hermite with tension
// 0.75. Figure key sequences build their joint tracks with it.
#include "installation/value_track.h"

// Key k's value is the float at base + offsets[k]; times ascend. n samples
// span times[0] .. times[count - 1]; monotone: no overshoot at turning keys.
// Keys of equal time are passed over; a zero span repeats key 0. Null when
// offsets or base is null, count or n is not positive, or memory runs out.
FIG_ValueTrack* SD_keys_resample(const int* offsets, const float* times, const void* base, int count, int n,
                                 int monotone);

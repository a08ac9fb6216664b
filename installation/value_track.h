#pragma once
// A value track: a joint's per-frame values, computed from key frames and
// played back frame by frame. The track owns its value array.
#include <cstdint>

struct FIG_ValueTrack {
    int32_t count;
    int32_t capacity;
    float* values; // count floats
};

FIG_ValueTrack* FIG_track_new();
// Null when an allocation fails.
FIG_ValueTrack* FIG_track_copy(const FIG_ValueTrack* track);
void FIG_track_free(FIG_ValueTrack* track);

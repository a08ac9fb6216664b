/*
 * Allocates zeroed value tracks, makes deep copies of them and frees them. A copy gets its own
 * array sized to exactly count floats. A source with no values, or with a null array, copies as an
 * empty track.
 */
#include "installation/value_track.h"

#include "runtime/memory.h"

#include <cstring>

FIG_ValueTrack* FIG_track_new()
{
    return static_cast<FIG_ValueTrack*>(Mem_calloc(1, sizeof(FIG_ValueTrack)));
}

FIG_ValueTrack* FIG_track_copy(const FIG_ValueTrack* track)
{
    if (!track)
        return nullptr;
    FIG_ValueTrack* copy = FIG_track_new();
    if (!copy)
        return nullptr;
    copy->count = track->count;
    copy->capacity = track->capacity;
    if (track->count > 0 && track->values) {
        copy->values = static_cast<float*>(Mem_malloc(sizeof(float) * track->count));
        if (!copy->values) {
            Mem_free(copy);
            return nullptr;
        }
        std::memcpy(copy->values, track->values, sizeof(float) * track->count);
        // The copy's array holds only count floats, so its capacity becomes count, not the
        // source's capacity.
        copy->capacity = track->count;
    } else {
        copy->count = copy->capacity = 0;
    }
    return copy;
}

void FIG_track_free(FIG_ValueTrack* track)
{
    if (!track)
        return;
    Mem_free(track->values); // also an emptied track's array
    Mem_free(track);
}

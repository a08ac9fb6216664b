/*
 * Keeps one heap-allocated store with two frame records and a frame counter.
 * SD_tracker_frame_write checks and copies a frame into the record chosen by the sync flag,
 * numbers it with the counter and makes it current. Readers get the current frame between
 * SD_tracker_frame_lock and SD_tracker_frame_unlock. The settings live in a separate static that
 * survives create; destroy returns them to their defaults.
 */
#include "installation/tracker_store.h"

#include "report/report.h"
#include "runtime/memory.h"
#include "runtime/object.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

struct TrackerStore {
    SD_TrackerFrame primary;
    SD_TrackerFrame alternate;
    int counter;
    SD_TrackerFrame* current;
    void* lock; // the runtime's lock objects are empty here
};

// The settings outlive the store, so that a driver may set them first.
struct TrackerSettings {
    int sync = 0;
    int processor = -1;
    int setting = 1;
};

TrackerStore* store = nullptr;
TrackerSettings settings;

SD_TrackerFrame* record()
{
    // The sync flag chooses only where the next frame is written; reading follows current, so
    // changing the flag changes nothing read until the next write.
    return settings.sync ? &store->alternate : &store->primary;
}

bool sample_finite(const SD_TrackerSample& s)
{
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(s.angles[k]) || !std::isfinite(s.position[k]))
            return false;
    return true;
}

} // namespace

int SD_tracker_store_create()
{
    if (store)
        return 1;
    // Mem_calloc zeroes the store, so both records start with count 0 and null samples, and
    // current is null until the first write.
    store = static_cast<TrackerStore*>(Mem_calloc(1, sizeof(TrackerStore)));
    if (!store)
        return 0;
    store->lock = cro_none_ptr(0);
    return 1;
}

void SD_tracker_store_destroy()
{
    if (!store)
        return;
    Mem_free(store->primary.samples);
    Mem_free(store->alternate.samples);
    Mem_free(store);
    store = nullptr;
    settings = TrackerSettings();
}

int SD_tracker_store_reset()
{
    // Only the counter is cleared: the current frame stays readable, and the next write gets
    // sequence 1.
    if (store)
        store->counter = 0;
    return 1;
}

int puppet_store_reset()
{
    return SD_tracker_store_reset();
}

int SD_tracker_frame_write(const SD_TrackerSample* samples, int count)
{
    if (!store || count < 0 || (count > 0 && !samples)) {
        Report_err("can't write tracker frame !!!\n");
        return 0;
    }
    // Every sample is checked before anything is allocated or touched, so a rejected frame leaves
    // the previous one current.
    for (int i = 0; i < count; ++i)
        if (!sample_finite(samples[i])) {
            Report_err("tracker sample %d is not a number !!!\n", i);
            return 0;
        }
    SD_TrackerSample* copy = nullptr;
    // A count of 0 installs a frame with no samples and a null array.
    if (count > 0) {
        // Copying field by field into calloc'd memory keeps the spare bytes zero, whatever the
        // caller passed.
        copy = static_cast<SD_TrackerSample*>(Mem_calloc(count, sizeof(SD_TrackerSample)));
        if (!copy)
            return 0;
        for (int i = 0; i < count; ++i) {
            std::memcpy(copy[i].angles, samples[i].angles, sizeof copy[i].angles);
            std::memcpy(copy[i].position, samples[i].position, sizeof copy[i].position);
            copy[i].id = samples[i].id;
        }
    }
    cro_method_none(store->lock);
    SD_TrackerFrame* frame = record();
    // Only the chosen record's old samples are freed; while sync stays 0, every write replaces the
    // primary record in place.
    Mem_free(frame->samples);
    frame->samples = copy;
    frame->count = count;
    frame->sequence = ++store->counter;
    store->current = frame;
    cro_method_none2(store->lock);
    return 1;
}

SD_TrackerFrame* SD_tracker_frame_lock()
{
    if (!store)
        return nullptr;
    cro_method_none(store->lock);
    // May be null when there is a store but no frame yet; the caller still unlocks.
    return store->current;
}

void SD_tracker_frame_unlock()
{
    if (store)
        cro_method_none2(store->lock);
}

int SD_tracker_frame_counter()
{
    return store ? store->counter : 0;
}

void SD_tracker_processor_set(int n)
{
    settings.processor = n;
}

int SD_tracker_processor()
{
    return settings.processor;
}

void SD_tracker_sync_set(int flag)
{
    settings.sync = flag;
}

int SD_tracker_sync()
{
    return settings.sync;
}

void SD_tracker_setting_set(int n)
{
    settings.setting = n;
}

int SD_tracker_setting()
{
    return settings.setting;
}

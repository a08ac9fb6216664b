#pragma once
// The tracker frame store: where a tracker connection leaves the sensor
// readings of the latest frame for the puppet and the tracker driver. There
// is one store per program, made by SD_tracker_store_create; until then, and
// until a first frame is written, there is no frame. The store owns its
// frames. It has two frame records; the sync flag selects the alternate one
// for both writing and reading. Everything runs on the main thread, so the
// lock around a frame is the runtime's empty lock.
#include <cstdint>

// One sensor: its angles in degrees, its position, the number of the
// tracker node it drives (the sensor letter), ten bytes nobody reads.
struct SD_TrackerSample {
    float angles[3];
    float position[3];
    int16_t id;
    uint8_t spare[10];
};

struct SD_TrackerFrame {
    int32_t count;
    int32_t sequence; // the store's frame counter when it was written
    SD_TrackerSample* samples;
};

// 1 once the store exists (also when it did before); 0 when memory runs out.
int SD_tracker_store_create();
// Frees the store and its frames; the settings return to their defaults.
void SD_tracker_store_destroy();
// Clears the frame counter; 1.
int SD_tracker_store_reset();
int puppet_store_reset();

// Installs a frame of count samples (copied, spare bytes zeroed) as the
// current one. 0, with a message, when there is no store, count is negative
// or a sample holds a number that is not finite; 0 when memory runs out.
// The frame before stays current then.
int SD_tracker_frame_write(const SD_TrackerSample* samples, int count);
// The current frame, or null; every lock is followed by an unlock.
SD_TrackerFrame* SD_tracker_frame_lock();
void SD_tracker_frame_unlock();
// Frames written since the last reset.
int SD_tracker_frame_counter();

void SD_tracker_processor_set(int n);
int SD_tracker_processor(); // -1 until set
void SD_tracker_sync_set(int flag);
int SD_tracker_sync();
void SD_tracker_setting_set(int n);
int SD_tracker_setting(); // 1 until set

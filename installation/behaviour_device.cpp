/*
 * Creates the behaviour devices from a fixed table of numbers, names, starting values and
 * per-frame callbacks. It also hands its entry points to the device layer through
 * SD_behaviour_extensions_fill. When SD_midi_in_state is 1, the callbacks read the tracker. When
 * it is 2, they copy values from changed MIDI input devices. Other callbacks derive values from
 * the model's horns, from how fast the feature devices move, and from frame timing. They keep
 * state between calls in one Memory record that SD_behaviour_create resets. The clock and
 * time-of-day sources can be replaced, and passing null brings back SD_clock and
 * SD_daytime_seconds.
 */
#include "installation/behaviour_device.h"

#include "generate/state.h"
#include "installation/midi_in.h"
#include "installation/state_exchange.h"
#include "model/horn_record.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/param_follow.h"
#include "model/type_record.h"
#include "report/report.h"
#include "runtime/clock.h"
#include "runtime/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kFeatures = 8;

// What the callbacks keep from one call to the next.
struct Memory {
    // False until slider_update has run once. The first call measures no change and gets no time
    // step.
    bool slider_called = false;
    unsigned slider_daytime = 0;
    float feature_values[kFeatures] = {};
    bool rate_called = false;
    // The clock reading taken at the previous frame_rate_update call.
    int rate_clock[2] = {0, 0};
    double rate_t[2] = {0, 0}; // the previous t and the one before
};
Memory memory;

SD_BehaviourClock clock_source = nullptr;
SD_BehaviourDaytime daytime_source = nullptr;

void clock_now(int out[2])
{
    if (clock_source)
        clock_source(out);
    else
        SD_clock(out);
}

unsigned daytime_now()
{
    return daytime_source ? daytime_source() : SD_daytime_seconds();
}

float clamp01(double v)
{
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

// The value of MIDI input device 3000 + k for behaviour device 2000 + k, when it changed.
void midi_copy(SD_Device* d)
{
    // The MIDI device is picked by this device's offset from SD_BE_FEATURE_0. If the MIDI device
    // did not change, d keeps its value.
    const SD_Device* m = SD_device_get(SD_MIDI_IN_FIRST + (d->number - SD_BE_FEATURE_0));
    if (m && m->changed)
        d->value = SD_device_value(m);
}

void zoom_update(SD_Device* d)
{
    if (SD_midi_in_state() == 1) {
        float p[3];
        SD_tracker_position(p);
        // The square of the tracker's y coordinate: 0.5 gives 0.25, and -2 gives 4, which is
        // clamped to 1.
        d->value = clamp01(static_cast<double>(p[1]) * p[1]);
    } else if (SD_midi_in_state() == 2) {
        midi_copy(d);
    }
}

void mutate_update(SD_Device* d)
{
    if (SD_midi_in_state() == 1) {
        float p[3];
        SD_tracker_position(p);
        const double length = V3_length(p);
        Report_out("length: %g\n", length);
        // 1 only while the tracker lies within 0.06 of the origin. For example (0.03, 0.04, 0) has
        // length 0.05 and gives 1.
        d->value = length >= 0.06 ? 0.0f : 1.0f;
    } else if (SD_midi_in_state() == 2) {
        midi_copy(d);
    }
}

void feature_update(SD_Device* d)
{
    if (SD_midi_in_state() == 1) {
        float m[16];
        SD_tracker_matrix(m);
        // m[2] is mapped from the range -1 to 1 onto 0 to 1, so 0 gives 0.5.
        d->value = clamp01(std::fabs((static_cast<double>(m[2]) + 1.0) / 2.0));
    } else if (SD_midi_in_state() == 2) {
        midi_copy(d);
    }
}

void curved_update(SD_Device* d)
{
    const SD_StructTable* model = SD_global ? SD_global->model : nullptr;
    if (!model)
        return;
    double sum = 0.0;
    int horns = 0;
    for (int32_t i = 0; i < model->count; ++i) {
        const SD_Struct* node = model->nodes[i];
        if (!node || node->type_code != SD_TYPE_HORN || !node->type_record)
            continue;
        const auto* horn = static_cast<const SD_Horn*>(node->type_record);
        double s = 0.0;
        for (const Range& r : horn->rot[0].r) {
            float end = 0.0f;
            const float begin = SD_range_follower_positions(&r, &end);
            // Each range adds how far both follower positions lie from the middle. Begin 0.5 and
            // end 0.7 add 0.2.
            s += std::fabs(begin - 0.5) + std::fabs(end - 0.5);
        }
        sum += s;
        ++horns;
    }
    if (horns > 0)
        d->value = static_cast<float>(1.0 - sum / horns);
}

void slider_update(SD_Device* d)
{
    // The features update after this device in every frame: their change is
    // measured against what they held at the previous call.
    double a = 0.0;
    for (int k = 0; k < kFeatures; ++k) {
        const SD_Device* f = SD_device_get(SD_BE_FEATURE_0 + k);
        const float v = f ? f->value : 0.0f;
        if (memory.slider_called)
            a += std::fabs(v - memory.feature_values[k]);
        memory.feature_values[k] = v;
    }
    const unsigned now = daytime_now();
    // The time step grows with elapsed daytime: a difference of 4 gives (4 + 1) * 0.01 = 0.05.
    const double c = memory.slider_called ? (SD_daytime_diff(now, memory.slider_daytime) + 1.0) * 0.01 : 0.0;
    memory.slider_called = true;
    memory.slider_daytime = now;
    double v = d->value;
    // Any feature movement raises the value by 10c. Stillness scales it down by 1 - c. With c =
    // 0.05, 0.3 becomes 0.8 on movement, and 0.8 becomes 0.76 when still.
    v += a > 0.0 ? 10.0 * c : -v * c;
    // A value below 0 or above 1 becomes 1. From 0.8 with movement, 1.3 becomes 1.
    d->value = v < 0.0 || v > 1.0 ? 1.0f : static_cast<float>(v);
}

void frame_rate_update(SD_Device* d)
{
    int now[2];
    clock_now(now);
    double measured = 1.0;
    if (memory.rate_called)
        measured = (now[1] - memory.rate_clock[1]) * 0.0001 + (now[0] - memory.rate_clock[0]) * 100.0;
    // One long frame after a steady run is taken for a hiccup. The times are
    // kept as measured, so that a second long frame sets the new pace.
    double t = measured;
    // With previous times 20 and 20, a measured 50 is replaced by 20. If the next frame measures
    // 50 again, 50 is not more than twice 50, so 50 is used.
    if (t > 2.0 * memory.rate_t[0] && memory.rate_t[0] < 2.0 * memory.rate_t[1])
        t = memory.rate_t[0];
    memory.rate_called = true;
    memory.rate_clock[0] = now[0];
    memory.rate_clock[1] = now[1];
    memory.rate_t[1] = memory.rate_t[0];
    memory.rate_t[0] = measured;
    // The result is the inverse of the frame time: 20 gives 0.05. Times below 1, including the
    // first call's 1, give 1.
    d->value = t >= 1.0 ? static_cast<float>(1.0 / t) : 1.0f;
}

void complexity_update(SD_Device* d)
{
    d->value = SD_device_value(SD_device_get(SD_BE_FEATURE_0));
}

void camera_rotation_update(SD_Device* d)
{
    if (SD_midi_in_state() != 2)
        return;
    // Only in MIDI state 2, and only when MIDI input offset 6 has changed, is the value copied.
    const SD_Device* m = SD_device_get(SD_MIDI_IN_FIRST + 6);
    if (m && m->changed)
        d->value = SD_device_value(m);
}

struct Entry {
    int number;
    const char* name;
    float value;
    SD_DeviceCallback callback;
};

// In the order they are made.
const Entry entries[] = {
    {SD_BE_ZOOM, "BE_Zoom", 0.12f, zoom_update},
    {SD_BE_MUTATE, "BE_Mutate", 0.0f, mutate_update},
    {SD_BE_REDUCE, "BE_Reduce", 0.0f, nullptr},
    {SD_BE_MUTATE_PERMITTED, "BE_Mutate_Permitted", 1.0f, nullptr},
    {SD_BE_CURVED, "BE_Curved", 0.0f, curved_update},
    {SD_BE_SLIDER_ACTIVITY, "BE_Slider Activity", 0.0f, slider_update},
    {SD_BE_PULSE, "BE_Pulse", 0.5f, nullptr},
    {SD_BE_NERVOUS, "BE_Nervous", 0.0f, nullptr},
    {SD_BE_FEATURE_0 + 0, "BE_Feature_0", 0.0f, feature_update},
    {SD_BE_FEATURE_0 + 1, "BE_Feature_1", 0.0f, feature_update},
    {SD_BE_FEATURE_0 + 2, "BE_Feature_2", 0.0f, feature_update},
    {SD_BE_FEATURE_0 + 3, "BE_Feature_3", 0.0f, feature_update},
    {SD_BE_FEATURE_0 + 4, "BE_Feature_4", 0.0f, feature_update},
    {SD_BE_FEATURE_0 + 5, "BE_Feature_5", 0.0f, feature_update},
    {SD_BE_FEATURE_0 + 6, "BE_Feature_6", 0.0f, feature_update},
    {SD_BE_FEATURE_0 + 7, "BE_Feature_7", 0.0f, feature_update},
    {SD_BE_COMPLEXITY, "BE_Complexity", 0.0f, complexity_update},
    {SD_BE_FRAME_RATE, "BE_Frame_Rate", 0.0f, frame_rate_update},
    {SD_BE_CAMERA_ROTATION, "BE_Camera_Rotation", 0.0f, camera_rotation_update},
};

void world_change(SD_Device* device)
{
    SD_midi_world_change(device);
}

void subworld_change(SD_Device* device)
{
    SD_midi_subworld_change(device);
}

} // namespace

int SD_behaviour_create()
{
    // A fresh Memory makes a re-created set of devices start without the previous session's
    // feature values or times.
    memory = Memory {};
    for (const Entry& e : entries)
        if (!SD_device_create(e.number, e.value, e.callback, e.name)) {
            Report_out("can't create device %s\n", e.name);
            return 0;
        }
    if (SD_midi_in_state() == 2)
        return midi_device_create(SD_devices_table());
    return 1;
}

void SD_behaviour_update()
{
    SD_midi_in_poll();
}

int SD_behaviour_exit()
{
    if (SD_midi_in_state() == 2)
        SD_midi_in_stop();
    return 1;
}

int SD_behaviour_features_changed()
{
    for (int k = 0; k < kFeatures; ++k) {
        const SD_Device* d = SD_device_get(SD_BE_FEATURE_0 + k);
        if (d && d->changed)
            return 1;
    }
    return 0;
}

void SD_behaviour_mark_all()
{
    // Every existing device in the behaviour number range is marked changed, whether or not its
    // value moved.
    for (int n = SD_DEVICE_BEHAVIOUR_FIRST; n <= SD_DEVICE_BEHAVIOUR_LAST; ++n)
        if (SD_Device* d = SD_device_get(n))
            d->changed = 1;
}

void SD_behaviour_clock_set(SD_BehaviourClock clock, SD_BehaviourDaytime daytime)
{
    clock_source = clock;
    daytime_source = daytime;
}

void SD_behaviour_extensions_fill(SD_DeviceExtensions* e)
{
    // A null record is ignored.
    if (!e)
        return;
    e->behaviour_create = SD_behaviour_create;
    e->behaviour_update = SD_behaviour_update;
    e->midi_in_state = SD_midi_in_state;
    e->midi_world_change = world_change;
    e->midi_subworld_change = subworld_change;
}

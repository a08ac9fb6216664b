/*
 * Keeps the current subworld pointer, a lock flag and 300 puppet channels as file-level state, and
 * routes model-side calls through them. The install step hands the tracker hook, the device
 * extensions and the installation entries to the core. After that, the frame steps run the
 * subworld update only while a current subworld is set. Tracker points taken from the figure's
 * hand and foot slots are written onto the eight corners of a HyperPatch lattice.
 */
#include "installation/subworld_hooks.h"

#include "installation/behaviour_device.h"
#include "installation/compute_common.h"
#include "installation/midi_out.h"
#include "installation/puppet_device.h"
#include "installation/puppet_display.h"
#include "installation/sound_link.h"
#include "installation/subworld.h"

#include "devices/device.h"
#include "devices/mutation.h"
#include "generate/entry_stubs.h"
#include "model/deform_records.h"

#include "runtime/object.h"
#include "runtime/point_list.h"

#include <array>

namespace {

FIG_SubWorld* current = nullptr;
void* lock = nullptr; // the runtime's lock objects are empty here
// When nonzero, SD_hpatch_apply_trackers wraps its work in the subworld lock;
// SD_figure_clock_reset sets it back to 0.
int lock_flag = 0;

struct Channel {
    // A raw reading written as exactly -1 cannot be told from no value, raw or scaled.
    float raw = -1.0f; // no value until a connection writes one
    float scale = 1.0f;
    float offset = 0.0f;
};
std::array<Channel, SD_PUPPET_CHANNELS> channels;

bool in_channels(int channel)
{
    return channel >= 0 && channel < SD_PUPPET_CHANNELS;
}

int puppet_devices_create()
{
    return puppet_device_create(SD_devices_table());
}

// Writes one tracker position into the two lattice points (i, 0, k) and (i, n, k), the second one
// unit higher in y. With n = 2 (side 3), i = 2 and k = 2 these are points 2 + 0 + 18 = 20 and 2 +
// 6 + 18 = 26.
void corner_pair(PointList* lattice, int n, int i, int k, float x, float y, float z)
{
    const int side = n + 1;
    float* low = lattice->points[i + k * side * side];
    float* high = lattice->points[i + n * side + k * side * side];
    low[0] = high[0] = x;
    low[1] = y;
    high[1] = y + 1.0f;
    low[2] = high[2] = z;
}

} // namespace

FIG_SubWorld* SD_subworld_current()
{
    return current;
}

void SD_subworld_current_set(FIG_SubWorld* subworld)
{
    current = subworld;
}

void SD_subworld_lock()
{
    if (lock)
        cro_method_none(lock);
}

void SD_subworld_unlock()
{
    if (lock)
        cro_method_none2(lock);
}

void SD_figure_clock_reset()
{
    lock_flag = 0;
}

int SD_subworld_lock_flag()
{
    return lock_flag;
}

void SD_hpatch_apply_trackers(SD_HyperPatch* patch)
{
    if (!current || !patch)
        return;
    // The flag is read once, so an unlock follows exactly when a lock was taken, even if the flag
    // changes during the call.
    const bool locked = lock_flag != 0;
    if (locked)
        SD_subworld_lock();
    SD_tracker_to_patch(patch, current);
    if (locked)
        SD_subworld_unlock();
}

void SD_subworld_hooks_install()
{
    SD_mutation_tracker_hook_set(SD_hpatch_apply_trackers);
    // Built on the first call only; static storage keeps both tables alive after their addresses
    // are handed to the core.
    static const SD_DeviceExtensions extensions = [] {
        SD_DeviceExtensions e {};
        e.puppet_create = puppet_devices_create;
        e.puppet_reading = SD_puppet_device_value;
        SD_behaviour_extensions_fill(&e);
        return e;
    }();
    SD_device_extensions_set(&extensions);
    static const SD_InstallationEntries entries = {SD_midi_out_open, SD_midi_out_close, SD_midi_out_step,
                                                   SD_link_open,     SD_link_close,      SD_link_step,
                                                   SD_puppet_frame_run};
    SD_installation_entries_set(&entries);
}

void SD_subworld_frame(FIG_SubWorld* subworld)
{
    // A current subworld must be set, but the one updated is the one passed, which need not be the
    // current one.
    if (!current || !subworld)
        return;
    subworld_update(subworld);
}

void SD_subworld_controllers_step(FIG_SubWorld* subworld)
{
    if (!current || !subworld)
        return;
    // The matrices are refreshed first so that the update reads the figure as its joints stand
    // now.
    FIG_tree_update_matrices(subworld->figure);
    subworld_update(subworld);
}

FIG_Node* SD_subworld_puppet()
{
    return current ? current->figure : nullptr;
}

int SD_subworld_tracker_points(FIG_SubWorld* subworld)
{
    if (!subworld)
        return 0;
    // Right foot, left foot, right hand, left hand: A, B, C, D.
    const int slots[4] = {31, 30, 29, 28};
    int stored = 0;
    // A point that fails does not stop the others; the result is 1 only when all four calls
    // succeed.
    for (int point = SD_TRACKER_A; point <= SD_TRACKER_D; ++point)
        if (fig_compute::pos(subworld, slots[point], 33, subworld->tracker_points[point]))
            ++stored;
    return stored == 4 ? 1 : 0;
}

int SD_tracker_to_patch(SD_HyperPatch* patch, const FIG_SubWorld* subworld)
{
    if (!patch || !subworld)
        return 0;
    // The patch's first basis value is the lattice's n.
    return SD_tracker_corners_to_lattice(patch->lattice, patch->basis[0].value, subworld->tracker_points);
}

int SD_tracker_corners_to_lattice(PointList* lattice, int n, const V3 trackers[4])
{
    if (!lattice || !trackers || n < 1)
        return 0;
    const long side = n + 1;
    // Needs (n+1)^3 points, so n = 2 takes 27. side is long, so the cube is computed in long
    // arithmetic.
    if (side * side * side > lattice->count)
        return 0;
    const float* a = trackers[SD_TRACKER_A];
    const float* b = trackers[SD_TRACKER_B];
    const float* c = trackers[SD_TRACKER_C];
    const float* d = trackers[SD_TRACKER_D];
    auto y_of = [](const float* p) { return p[1] * 0.32894737f - 0.5f + 0.5f; };
    auto z_front = [](const float* p) { return p[2] * 0.3144654f + 0.25157234f + 0.5f; };
    auto z_back = [](const float* p) { return (p[2] - 0.664f) * 0.40453073f + 0.5f; };
    // A and B go on the k = 0 face at i = 0 and i = n, C and D on the k = n face. Each face uses
    // its own z mapping, and C and D also have their own x mapping.
    corner_pair(lattice, n, 0, 0, a[0] * 0.29411763f + 0.5f, y_of(a), z_front(a));
    corner_pair(lattice, n, n, 0, b[0] * 0.29411763f + 0.5f, y_of(b), z_front(b));
    corner_pair(lattice, n, 0, n, c[0] * 0.37593988f + 0.17669174f + 0.5f, y_of(c), z_back(c));
    corner_pair(lattice, n, n, n, (d[0] - 0.47f) * 0.37593988f + 0.5f, y_of(d), z_back(d));
    return 1;
}

float SD_puppet_channel_raw(int channel)
{
    return in_channels(channel) ? channels[channel].raw : -1.0f;
}

void SD_puppet_channel_raw_set(int channel, float value)
{
    if (in_channels(channel))
        channels[channel].raw = value;
}

float SD_puppet_channel_scaled(int channel)
{
    const float raw = SD_puppet_channel_raw(channel);
    // An out-of-range channel also reads -1 here, and that return comes before channels is indexed
    // with it.
    if (raw == -1.0f)
        return -1.0f; // no value stays no value
    return raw * channels[channel].scale + channels[channel].offset;
}

void SD_puppet_channel_scale_set(int channel, float scale, float offset)
{
    if (!in_channels(channel))
        return;
    channels[channel].scale = scale;
    channels[channel].offset = offset;
}

void SD_puppet_channels_reset()
{
    // Every channel goes back to raw -1, scale 1 and offset 0.
    channels.fill(Channel {});
}

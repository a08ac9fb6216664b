#include "installation/subworld_hooks.h"

#include "devices/mutation.h"

#include "runtime/object.h"
#include "runtime/point_list.h"

namespace {

FIG_SubWorld* current = nullptr;
void* lock = nullptr; // the runtime's lock objects are empty here
int lock_flag = 0;

struct ChannelScale {
    float scale;
    float offset;
};
ChannelScale channel_scales[SD_PUPPET_CHANNELS];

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
}

void SD_subworld_hooks_install()
{
    SD_mutation_tracker_hook_set(SD_hpatch_apply_trackers);
}

void SD_subworld_frame(FIG_SubWorld* subworld)
{
    if (!current || !subworld)
        return;
}

void SD_subworld_controllers_step(FIG_SubWorld* subworld)
{
    if (!current || !subworld)
        return;
}

FIG_Node* SD_subworld_puppet()
{
    return nullptr;
}

int SD_tracker_corners_to_lattice(PointList* lattice, int n, const V3 trackers[4])
{
    if (!lattice || !trackers || n < 1)
        return 0;
    const long side = n + 1;
    if (side * side * side > lattice->count)
        return 0;
    const float* a = trackers[SD_TRACKER_A];
    const float* b = trackers[SD_TRACKER_B];
    const float* c = trackers[SD_TRACKER_C];
    const float* d = trackers[SD_TRACKER_D];
    auto y_of = [](const float* p) { return p[1] * 0.32894737f - 0.5f + 0.5f; };
    auto z_front = [](const float* p) { return p[2] * 0.3144654f + 0.25157234f + 0.5f; };
    auto z_back = [](const float* p) { return (p[2] - 0.664f) * 0.40453073f + 0.5f; };
    corner_pair(lattice, n, 0, 0, a[0] * 0.29411763f + 0.5f, y_of(a), z_front(a));
    corner_pair(lattice, n, n, 0, b[0] * 0.29411763f + 0.5f, y_of(b), z_front(b));
    corner_pair(lattice, n, 0, n, c[0] * 0.37593988f + 0.17669174f + 0.5f, y_of(c), z_back(c));
    corner_pair(lattice, n, n, n, (d[0] - 0.47f) * 0.37593988f + 0.5f, y_of(d), z_back(d));
    return 1;
}

float SD_puppet_channel_raw(int /*channel*/)
{
    return 0.0f;
}

float SD_puppet_channel_scaled(int channel)
{
    if (channel < 0 || channel >= SD_PUPPET_CHANNELS)
        return 0.0f;
    return SD_puppet_channel_raw(channel) * channel_scales[channel].scale + channel_scales[channel].offset;
}

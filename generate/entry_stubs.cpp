#include "generate/entry_stubs.h"

#include "devices/filter.h"

namespace {

const SD_InstallationEntries* g_entries = nullptr;

} // namespace

void SD_installation_entries_set(const SD_InstallationEntries* entries)
{
    g_entries = entries;
}

int SD_midi_out_init()
{
    return g_entries && g_entries->midi_out_init ? g_entries->midi_out_init() : 0;
}

int SD_link_init()
{
    return g_entries && g_entries->link_init ? g_entries->link_init() : 0;
}

int SD_midi_out_enabled() { return 0; }
int SD_link_enabled() { return 0; }

void SD_midi_out_stop()
{
    if (g_entries && g_entries->midi_out_stop)
        g_entries->midi_out_stop();
}

void SD_midi_out_frame(SD_StructTable* model)
{
    if (g_entries && g_entries->midi_out_frame)
        g_entries->midi_out_frame(model);
}

void SD_link_stop()
{
    if (g_entries && g_entries->link_stop)
        g_entries->link_stop();
}

void SD_link_frame(SD_StructTable* model)
{
    if (g_entries && g_entries->link_frame)
        g_entries->link_frame(model);
}

void SD_puppet_frame() {}

int SD_node_apply_device(SD_Struct*, const SD_Filter* filter)
{
    if (!filter)
        return 0;
    const int id = filter->Device;
    return (id >= ':' && id <= 'D') || id == 'k' || id == 'n' || (id >= 'E' && id <= 'L') ||
           (id >= 'w' && id <= 'z') || (id >= '`' && id <= 'g');
}

/*
 * Keeps the installation's entry table and the two start switches in file-level state and forwards
 * each call through the table. Each forwarder checks the table and the member, so with a null
 * table or member an init answers 0 and the stop and frame calls do nothing. The switches are
 * plain stores and reads, independent of the table.
 */
#include "generate/entry_stubs.h"


namespace {

const SD_InstallationEntries* g_entries = nullptr;
int g_midi_out_enabled = 0;
int g_link_enabled = 0;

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

int SD_midi_out_enabled()
{
    return g_midi_out_enabled;
}

int SD_link_enabled()
{
    return g_link_enabled;
}

void SD_midi_out_enabled_set(int on)
{
    g_midi_out_enabled = on;
}

void SD_link_enabled_set(int on)
{
    g_link_enabled = on;
}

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

void SD_puppet_frame()
{
    if (g_entries && g_entries->puppet_frame)
        g_entries->puppet_frame();
}

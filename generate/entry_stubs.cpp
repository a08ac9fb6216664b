#include "generate/entry_stubs.h"

#include "devices/filter.h"

int SD_midi_out_init() { return 0; }
int SD_link_init() { return 0; }
int SD_midi_out_enabled() { return 0; }
int SD_link_enabled() { return 0; }
void SD_midi_out_stop() {}
void SD_midi_out_frame() {}
void SD_link_stop() {}
void SD_link_frame() {}
void SD_puppet_frame() {}

int SD_node_apply_device(SD_Struct*, const SD_Filter* filter)
{
    if (!filter)
        return 0;
    const int id = filter->Device;
    return (id >= ':' && id <= 'D') || id == 'k' || id == 'n' || (id >= 'E' && id <= 'L') ||
           (id >= 'w' && id <= 'z') || (id >= '`' && id <= 'g');
}

#pragma once
// Entry points of the installation mode that the frame steps and the start-up
// would call: the modeller has no MIDI output, no sound-installation link and
// no puppet, so they do nothing. They are only reached through switches that
// no command sets.
struct SD_Struct;
struct SD_Filter;

int SD_midi_out_init(); // 0: there is no MIDI output
int SD_link_init();     // 0: there is no link
int SD_midi_out_enabled(); // 0
int SD_link_enabled();     // 0
void SD_midi_out_stop();
void SD_midi_out_frame();
void SD_link_stop();
void SD_link_frame();
// Returns at once: no puppet is ever made.
void SD_puppet_frame();
// 1 for the device ids of the figure and installation devices (':' to 'D',
// 'k', 'n', 'E' to 'L', 'w' to 'z' and '`' to 'g'), else 0; the device value
// would go to the puppet, which does not exist.
int SD_node_apply_device(SD_Struct* node, const SD_Filter* filter);

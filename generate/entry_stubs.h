#pragma once
// Entry points of the installation mode that the frame steps and the start-up
// call. The MIDI output and the sound-installation link live in the
// installation folder above this one: it installs them here
// (SD_installation_entries_set) when it sets up its hooks. Without them the
// entries answer as a modeller without an installation: nothing starts and
// nothing is sent. No command of the modeller reaches them.
struct SD_StructTable;

// The installation's own entries; a null member answers as without them.
struct SD_InstallationEntries {
    int (*midi_out_init)();
    void (*midi_out_stop)();
    void (*midi_out_frame)(SD_StructTable* model);
    int (*link_init)();
    void (*link_stop)();
    void (*link_frame)(SD_StructTable* model);
    void (*puppet_frame)();
};
// The table stays the caller's (a static one); null takes them away.
void SD_installation_entries_set(const SD_InstallationEntries* entries);

int SD_midi_out_init(); // 0 without the installation, else its answer
int SD_link_init();     // 0 without the installation, else its answer
// The start gates: the core's start-up starts the MIDI output and the link
// when they are set (the installation's switches set them; 0 at start).
int SD_midi_out_enabled();
int SD_link_enabled();
void SD_midi_out_enabled_set(int on);
void SD_link_enabled_set(int on);
void SD_midi_out_stop();
// One frame of MIDI output from the model's nodes.
void SD_midi_out_frame(SD_StructTable* model);
void SD_link_stop();
// One frame of the sound-installation link: its node table and messages.
void SD_link_frame(SD_StructTable* model);
// One frame of the puppet display; nothing without the installation.
void SD_puppet_frame();

#pragma once
// The MIDI input device: fourteen devices, numbers 3000 to 3013, driven by
// the controllers, programs, notes and pitch bend of MIDI instruments. Index
// i (device 3000 + i) is "MIDI_0" .. "MIDI_8" for i < 9, then the buttons
// left, select and right, the world change and the subworld change.
//
// ".sylvo_midi_in_config" says which messages drive which index; incoming
// messages land in the exchange record, and each frame every device takes
// its value from there. Values: controller and note-on velocity / 127, note
// off 0, pitch bend (14 bits) / 16383, program change 1. A message sets its
// index's event flag; the device's frame step clears it when it takes the
// value. A button's value lasts one frame: the step sets it back to 0, and
// a zero value (release) does not overwrite a press not yet taken.
//
// The port: raw MIDI bytes from a device path set with
// SD_midi_in_port_set (none: no port, and no messages but those handed to
// SD_midi_in_message). It opens when the device is created and is read
// without blocking by SD_midi_in_poll, which the device table's behaviour
// step runs before every frame's device update.
//
// One exchange per program; everything runs on the main thread, so its
// lock is the runtime's empty one.
#include "installation/midi_bytes.h"

struct SD_Device;
struct SD_DeviceTable;

constexpr int SD_MIDI_IN_FIRST = 3000;
enum {
    SD_MIDI_IN_COUNT = 14,
    SD_MIDI_CHANNELS = 16,
    SD_MIDI_CONTROLS = 120, // controller numbers 0 .. 119 (the rest are channel modes)
    SD_MIDI_PROGRAMS = 120,
    SD_MIDI_NOTES = 127,
};

// Indices of the fixed roles.
enum : int {
    SD_MIDI_BUTTON_LEFT = 9,
    SD_MIDI_BUTTON_SELECT = 10,
    SD_MIDI_BUTTON_RIGHT = 11,
    SD_MIDI_WORLD_CHANGE = 12,
    SD_MIDI_SUBWORLD_CHANGE = 13,
};

struct SD_MidiInExchange {
    int pitch_map[SD_MIDI_CHANNELS];                     // index or -1
    int program_map[SD_MIDI_CHANNELS][SD_MIDI_PROGRAMS]; // index or -1
    int note_map[SD_MIDI_CHANNELS][SD_MIDI_NOTES];       // index or -1
    int button[SD_MIDI_IN_COUNT];                        // 1: the index is a button
    float values[SD_MIDI_IN_COUNT];
    int events[SD_MIDI_IN_COUNT];                        // a message arrived, not yet taken
    int control_map[SD_MIDI_CHANNELS][SD_MIDI_CONTROLS]; // index or -1
    void* lock;
    int stop;
    short created;
};

SD_MidiInExchange* SD_midi_in_exchange();
// Clears the exchange, closes the port and forgets the port's path, the
// state and the creation (tests, shutdown).
void SD_midi_in_reset();

// Creates the fourteen devices once (1 at once when created before). 0
// after "CAN'T ESTHABLISH MIDI CONNECTION !!!" when the port does not open,
// or after "can't create device %s" when a device cannot be made.
int midi_device_create(SD_DeviceTable* table);
// Maps cleared, then the configuration; the defaults when it cannot be read.
int SD_midi_in_configure();
// Reads ".sylvo_midi_in_config": 1 when the file was read (an unknown word
// ends the reading with a message and still counts as read), 0 when it
// could not be opened or was cut short by an over-long line.
int midi_read_config();
// The same from a file of any name.
int midi_read_config_file(const char* path);
// Per-frame callback of the fourteen devices.
void midi_device_update(SD_Device* device);
// With device 3012 (3013) changed: record takes its value and is returned;
// else the device itself (null when there is none).
SD_Device* SD_midi_world_change(SD_Device* record);
SD_Device* SD_midi_subworld_change(SD_Device* record);
// 1 when one of the devices 3000, 3001, ... (up to the first missing) changed.
int SD_midi_in_any_changed();
// 1 when a message for that device has arrived and not been taken yet.
int SD_midi_in_received(int device_number);
// Asks the input to stop: the port closes and nothing more is read.
void SD_midi_in_stop();

// The MIDI-in state: 2 makes the behaviour device and the change devices read MIDI.
void SD_midi_in_state_set(int state);
int SD_midi_in_state();

// The port's device path; null or "" for none. Takes effect at the next open.
void SD_midi_in_port_set(const char* path);
const char* SD_midi_in_port();
// Opens the port when one is set: 1 also without one.
int SD_midi_in_port_open();
// Reads what has arrived on the port into the exchange.
void SD_midi_in_poll();
// One message into the exchange, by the maps.
void SD_midi_in_message(const SD_MidiMessage* message);

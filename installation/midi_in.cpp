/*
 * Carries MIDI input from a serial port to the fourteen input devices. SD_midi_in_poll reads raw
 * bytes, SD_midi_parse splits them into messages, and SD_midi_in_message looks each one up in the
 * exchange maps and stores a value and an event flag per index. Each frame, midi_device_update
 * moves an index's value into its device, sets a button back to 0 and clears the flag. The port
 * must be open and SD_midi_in_configure must have filled the maps before messages can drive
 * anything, and midi_device_create does both.
 */
#include "installation/midi_in.h"

#include "devices/device.h"
#include "installation/serial_port.h"
#include "installation/state_exchange.h"
#include "report/report.h"
#include "runtime/object.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The single exchange for the program; the configuration reader fills its maps through
// SD_midi_in_exchange.
SD_MidiInExchange exchange;
int midi_state = 0;

struct Port {
    std::string path;
    SD_SerialPort line;
    // Keeps a message that is only partly read from one read to the next; SD_midi_in_port_open
    // empties it.
    SD_MidiParser parser;
};
Port port;

const char* const role_names[] = {"MIDI_BUTTON_LEFT", "MIDI_BUTTON_SELECT", "MIDI_BUTTON_RIGHT",
                                  "MIDI_WORLD_CHANGE", "MIDI_SUBWORLD_CHANGE"};

void device_name(int index, char* out, size_t size)
{
    // Index 3 gives "MIDI_3"; index 11 gives role_names[2], "MIDI_BUTTON_RIGHT".
    if (index < SD_MIDI_BUTTON_LEFT)
        std::snprintf(out, size, "%s%d", "MIDI_", index);
    else
        std::snprintf(out, size, "%s", role_names[index - SD_MIDI_BUTTON_LEFT]);
}

int index_of(const SD_Device* device)
{
    // Device 3005 gives 5; 3014 or a null device gives -1.
    const int i = device ? device->number - SD_MIDI_IN_FIRST : -1;
    return i >= 0 && i < SD_MIDI_IN_COUNT ? i : -1;
}

// The value of a message for its index, or false when nothing maps it.
bool mapped(const SD_MidiMessage& m, int* index, float* value)
{
    const int channel = m.status & 0x0F;
    const int a = m.data[0];
    const int b = m.data[1];
    *index = -1;
    switch (m.status & 0xF0) {
    case 0x80:
    case 0x90:
        // SD_MIDI_NOTES is 127, so note 127 is never mapped; a note-on with velocity 0 also yields
        // 0.
        if (a < SD_MIDI_NOTES) {
            *index = exchange.note_map[channel][a];
            *value = (m.status & 0xF0) == 0x90 ? static_cast<float>(b) / 127.0f : 0.0f;
        }
        break;
    case 0xB0:
        if (a < SD_MIDI_CONTROLS) {
            *index = exchange.control_map[channel][a];
            *value = static_cast<float>(b) / 127.0f;
        }
        break;
    case 0xC0:
        if (a < SD_MIDI_PROGRAMS) {
            *index = exchange.program_map[channel][a];
            *value = 1.0f;
        }
        break;
    case 0xE0:
        *index = exchange.pitch_map[channel];
        *value = static_cast<float>(a | (b << 7)) / 16383.0f;
        break;
    default: break; // aftertouch and system messages drive nothing
    }
    // The range check also rejects the -1 of an unmapped entry, so *value is only read when it was
    // set.
    return *index >= 0 && *index < SD_MIDI_IN_COUNT;
}

// Matches SD_MidiMessageFn for the parser; the user pointer is not used.
void message_in(const SD_MidiMessage* m, void*)
{
    SD_midi_in_message(m);
}

SD_Device* change_reading(int number, SD_Device* record)
{
    SD_Device* device = SD_device_get(number);
    // An unchanged device is returned itself, not record, so callers must tell the two apart by
    // the pointer.
    if (device && device->changed && record) {
        record->value = SD_device_value(device);
        return record;
    }
    return device;
}

} // namespace

SD_MidiInExchange* SD_midi_in_exchange()
{
    return &exchange;
}

void SD_midi_in_reset()
{
    // The line is closed before the port is overwritten, so its handle is not lost; clearing the
    // exchange also clears created, so the devices can be made again.
    SD_serial_close(&port.line);
    port = Port {};
    exchange = SD_MidiInExchange {};
    midi_state = 0;
}

int midi_device_create(SD_DeviceTable*)
{
    if (exchange.created)
        return 1;
    // Set before the attempt: after a failed creation later calls return 1 without trying again.
    exchange.created = 1;
    if (!SD_exchange_announce("midi") || !SD_midi_in_port_open()) {
        Report_out("CAN'T ESTHABLISH MIDI CONNECTION !!!\n");
        return 0;
    }
    SD_midi_in_configure();
    for (int i = 0; i < SD_MIDI_IN_COUNT; ++i) {
        char name[SD_DEVICE_NAME_SIZE];
        device_name(i, name, sizeof name);
        if (!SD_device_create(SD_MIDI_IN_FIRST + i, 0.0f, midi_device_update, name)) {
            Report_out("can't create device %s\n", name);
            return 0;
        }
        exchange.values[i] = 0.0f;
    }
    // The empty lock of the runtime, as everything here runs on the main thread.
    exchange.lock = cro_none_ptr(0);
    return 1;
}

int SD_midi_in_configure()
{
    std::memset(exchange.button, 0, sizeof exchange.button);
    // Filling with bytes of -1 gives every int the value -1, meaning "unmapped".
    std::memset(exchange.pitch_map, -1, sizeof exchange.pitch_map);
    std::memset(exchange.program_map, -1, sizeof exchange.program_map);
    std::memset(exchange.note_map, -1, sizeof exchange.note_map);
    std::memset(exchange.control_map, -1, sizeof exchange.control_map);
    if (midi_read_config())
        return 1;
    // Without a configuration (or with one cut short) there are no buttons and
    // every message of channel c drives index c mod 14.
    std::memset(exchange.button, 0, sizeof exchange.button);
    for (int c = 0; c < SD_MIDI_CHANNELS; ++c) {
        // Channel 14 drives index 0 and channel 15 drives index 1.
        const int index = c % SD_MIDI_IN_COUNT;
        exchange.pitch_map[c] = index;
        for (int n = 0; n < SD_MIDI_CONTROLS; ++n)
            exchange.control_map[c][n] = index;
        for (int n = 0; n < SD_MIDI_PROGRAMS; ++n)
            exchange.program_map[c][n] = index;
        for (int n = 0; n < SD_MIDI_NOTES; ++n)
            exchange.note_map[c][n] = index;
    }
    return 1;
}

int midi_read_config()
{
    return midi_read_config_file(".sylvo_midi_in_config");
}

void midi_device_update(SD_Device* device)
{
    const int i = index_of(device);
    if (i < 0)
        return;
    cro_method_none(exchange.lock);
    device->value = exchange.values[i];
    if (exchange.button[i])
        exchange.values[i] = 0.0f;
    exchange.events[i] = 0;
    cro_method_none2(exchange.lock);
}

SD_Device* SD_midi_world_change(SD_Device* record)
{
    return change_reading(SD_MIDI_IN_FIRST + SD_MIDI_WORLD_CHANGE, record);
}

SD_Device* SD_midi_subworld_change(SD_Device* record)
{
    return change_reading(SD_MIDI_IN_FIRST + SD_MIDI_SUBWORLD_CHANGE, record);
}

int SD_midi_in_any_changed()
{
    // The scan is not limited to the fourteen: it runs until the first number that has no device.
    for (int n = SD_MIDI_IN_FIRST;; ++n) {
        const SD_Device* device = SD_device_get(n);
        if (!device)
            return 0;
        if (device->changed)
            return 1;
    }
}

int SD_midi_in_received(int device_number)
{
    const int i = device_number - SD_MIDI_IN_FIRST;
    // Before the devices exist no message has been taken in.
    if (!exchange.created || i < 0 || i >= SD_MIDI_IN_COUNT)
        return 0;
    cro_method_none(exchange.lock);
    const int received = exchange.events[i] ? 1 : 0;
    cro_method_none2(exchange.lock);
    return received;
}

void SD_midi_in_stop()
{
    exchange.stop = 1;
    SD_serial_close(&port.line);
}

void SD_midi_in_state_set(int state)
{
    midi_state = state;
}

int SD_midi_in_state()
{
    return midi_state;
}

void SD_midi_in_port_set(const char* path)
{
    port.path = path ? path : "";
}

const char* SD_midi_in_port()
{
    return port.path.c_str();
}

int SD_midi_in_port_open()
{
    SD_serial_close(&port.line);
    port.parser = SD_MidiParser {};
    // Cleared here so that opening again after SD_midi_in_stop lets SD_midi_in_poll read once
    // more.
    exchange.stop = 0;
    if (port.path.empty())
        return 1;
    return SD_serial_open(&port.line, port.path.c_str(), 0);
}

void SD_midi_in_poll()
{
    if (exchange.stop || !SD_serial_is_open(&port.line))
        return;
    // A bounded read per frame: an instrument that never pauses cannot hold the frame up.
    uint8_t buffer[1024];
    // At most 16 reads of 1024 bytes, 16 KiB per call; a read of 0 or an error ends the loop
    // early.
    for (int reads = 0; reads < 16; ++reads) {
        const long n = SD_serial_read(&port.line, reinterpret_cast<char*>(buffer), sizeof buffer);
        if (n <= 0)
            break;
        SD_midi_parse(&port.parser, buffer, n, message_in, nullptr);
    }
}

void SD_midi_in_message(const SD_MidiMessage* m)
{
    int i;
    float value;
    if (!m || !mapped(*m, &i, &value))
        return;
    cro_method_none(exchange.lock);
    // A button resets itself after one frame: its release must not hide a press not yet seen.
    if (!(exchange.button[i] && value == 0.0f && exchange.events[i])) {
        exchange.values[i] = value;
        exchange.events[i] = 1;
    }
    cro_method_none2(exchange.lock);
}

#pragma once
// The MIDI byte stream as a port delivers it, cut into messages: a status
// byte and its data bytes. Running status (data bytes that repeat the last
// channel status) is followed; real-time bytes (0xF8 and above) may stand
// anywhere, even inside a message, and are passed over without breaking it;
// a system exclusive block (0xF0 up to 0xF7 or the next status byte) is
// skipped whole; system common messages end the running status. Data bytes
// without a status are dropped. Bytes arrive in pieces of any size: the
// parser keeps a message that is not complete yet.
#include <cstdint>

struct SD_MidiMessage {
    uint8_t status;  // 0x80 .. 0xEF with the channel in the low four bits, or 0xF1 .. 0xF6
    uint8_t data[2]; // unused ones 0
};

struct SD_MidiParser {
    uint8_t status = 0; // the status in force; 0 none
    uint8_t data[2] = {};
    int have = 0;       // data bytes of the message so far
    bool sysex = false;
};

typedef void (*SD_MidiMessageFn)(const SD_MidiMessage* message, void* user);

// Data bytes a status takes (0 for one without data or unknown).
int SD_midi_data_length(uint8_t status);
// Reads the bytes; every complete message goes to fn in arrival order.
void SD_midi_parse(SD_MidiParser* parser, const uint8_t* bytes, long size, SD_MidiMessageFn fn, void* user);

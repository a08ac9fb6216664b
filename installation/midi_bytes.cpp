#include "installation/midi_bytes.h"

namespace {

void deliver(SD_MidiParser* p, SD_MidiMessageFn fn, void* user)
{
    SD_MidiMessage m {p->status, {p->data[0], p->data[1]}};
    p->have = 0;
    p->data[0] = p->data[1] = 0;
    if (p->status >= 0xF0)
        p->status = 0; // system common messages leave no running status
    if (fn)
        fn(&m, user);
}

void status_byte(SD_MidiParser* p, uint8_t b, SD_MidiMessageFn fn, void* user)
{
    p->have = 0;
    p->data[0] = p->data[1] = 0;
    p->sysex = b == 0xF0;
    p->status = b == 0xF0 || b == 0xF7 ? 0 : b; // exclusive data carries no status of its own
    if (p->status >= 0xF0 && SD_midi_data_length(b) == 0)
        deliver(p, fn, user); // a system common message without data, e.g. tune request
}

} // namespace

int SD_midi_data_length(uint8_t status)
{
    switch (status & 0xF0) {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0: return 2;
    case 0xC0:
    case 0xD0: return 1;
    default: break;
    }
    switch (status) {
    case 0xF1:
    case 0xF3: return 1;
    case 0xF2: return 2;
    default: return 0;
    }
}

void SD_midi_parse(SD_MidiParser* p, const uint8_t* bytes, long size, SD_MidiMessageFn fn, void* user)
{
    if (!p || !bytes)
        return;
    for (long i = 0; i < size; ++i) {
        const uint8_t b = bytes[i];
        if (b >= 0xF8)
            continue; // clock, start, stop, active sensing ...: nothing to map
        if (b & 0x80) {
            status_byte(p, b, fn, user);
            continue;
        }
        if (p->sysex || p->status == 0)
            continue;
        p->data[p->have++] = b;
        if (p->have >= SD_midi_data_length(p->status))
            deliver(p, fn, user);
    }
}

// ".sylvo_midi_in_config": blocks of "DEVICE <device>" followed by the
// statements BUTTON, CHANNEL a[-b], CONTROL a[-b], PROGRAM a[-b], NOTE a[-b]
// and PITCH. A block's sets go into the maps when it ends; later blocks add
// to earlier ones and replace what they name again.
#include "installation/midi_in.h"

#include "report/report.h"
#include "runtime/text_reader.h"

#include <bitset>
#include <cstring>

namespace {

struct Block {
    int index = -1;
    bool button = false;
    bool pitch = false;
    std::bitset<SD_MIDI_CHANNELS> channels;
    std::bitset<SD_MIDI_CONTROLS> controls;
    std::bitset<SD_MIDI_PROGRAMS> programs;
    std::bitset<SD_MIDI_NOTES> notes;
};

struct Role {
    const char* word;
    int index;
};
const Role roles[] = {
    {"WORLD_CHANGE", SD_MIDI_WORLD_CHANGE}, {"SUBWORLD_CHANGE", SD_MIDI_SUBWORLD_CHANGE},
    {"BUTTON_LEFT", SD_MIDI_BUTTON_LEFT},   {"BUTTON_RIGHT", SD_MIDI_BUTTON_RIGHT},
    {"BUTTON_SELECT", SD_MIDI_BUTTON_SELECT},
};

// "a", "a-b" or "a-" after a keyword; false when no number follows.
bool range_get(const char* keyword, int* a, int* b)
{
    if (!Text_is_number_char(Text_char_peek())) {
        Report_err("line %d: missing number after %s\n", Text_line_number(), keyword);
        return false;
    }
    *a = *b = Text_int_get();
    if (Text_char_peek() == '-') {
        Text_char_get();
        const char c = Text_char_peek();
        if (c >= '0' && c <= '9')
            *b = Text_int_get();
    }
    return true;
}

// Sets the bits a..b that the table has; numbers beyond it are reported and
// left out (they would index past the maps).
template <size_t N>
void range_into(std::bitset<N>& set, const char* keyword, int line)
{
    int a, b;
    if (!range_get(keyword, &a, &b) || b < a)
        return;
    if (a < 0 || b >= static_cast<int>(N))
        Report_err("line %d: %s %d-%d reaches outside 0-%d, those numbers skipped\n", line, keyword, a, b,
                   static_cast<int>(N) - 1);
    for (int n = a < 0 ? 0 : a; n <= b && n < static_cast<int>(N); ++n)
        set.set(static_cast<size_t>(n));
}

int device_get()
{
    const int line = Text_line_number();
    if (Text_is_number_char(Text_char_peek())) {
        const int index = Text_int_get();
        if (index < 0 || index >= SD_MIDI_IN_COUNT) {
            Report_err("line %d: DEVICE %d outside 0-%d, block skipped\n", line, index, SD_MIDI_IN_COUNT - 1);
            return -1;
        }
        return index;
    }
    const char* word = Text_word_get();
    for (const Role& r : roles)
        if (std::strcmp(word, r.word) == 0)
            return r.index;
    Report_err("line %d: unknown device ->%s, block skipped\n", line, word);
    return -1;
}

// The statements after "DEVICE <device>", up to the first other word.
void block_read(Block* b)
{
    for (;;) {
        const int line = Text_line_number();
        const char* word = Text_word_peek();
        if (std::strcmp(word, "BUTTON") == 0) {
            Text_word_get();
            b->button = true;
        } else if (std::strcmp(word, "PITCH") == 0) {
            Text_word_get();
            b->pitch = true;
        } else if (std::strcmp(word, "CHANNEL") == 0) {
            Text_word_get();
            range_into(b->channels, "CHANNEL", line);
        } else if (std::strcmp(word, "CONTROL") == 0) {
            Text_word_get();
            range_into(b->controls, "CONTROL", line);
        } else if (std::strcmp(word, "PROGRAM") == 0) {
            Text_word_get();
            range_into(b->programs, "PROGRAM", line);
        } else if (std::strcmp(word, "NOTE") == 0) {
            Text_word_get();
            range_into(b->notes, "NOTE", line);
        } else {
            return;
        }
    }
}

void block_apply(const Block& b)
{
    SD_MidiInExchange* ex = SD_midi_in_exchange();
    if (b.index < 0)
        return;
    if (b.button)
        ex->button[b.index] = 1;
    for (int c = 0; c < SD_MIDI_CHANNELS; ++c) {
        if (!b.channels.test(static_cast<size_t>(c)))
            continue;
        for (int n = 0; n < SD_MIDI_CONTROLS; ++n)
            if (b.controls.test(static_cast<size_t>(n)))
                ex->control_map[c][n] = b.index;
        for (int n = 0; n < SD_MIDI_PROGRAMS; ++n)
            if (b.programs.test(static_cast<size_t>(n)))
                ex->program_map[c][n] = b.index;
        for (int n = 0; n < SD_MIDI_NOTES; ++n)
            if (b.notes.test(static_cast<size_t>(n)))
                ex->note_map[c][n] = b.index;
        if (b.pitch)
            ex->pitch_map[c] = b.index;
    }
}

} // namespace

int midi_read_config_file(const char* path)
{
    TextReaderScope scope; // the devices are made inside the device table's first lookup
    if (!scope.ok() || !path || !Text_file_exists(path) || !Text_open(path)) {
        Report_err("WARNING: failed to read %s !!!\n", path ? path : "");
        return 0;
    }
    while (std::strcmp(Text_word_peek(), "DEVICE") == 0) {
        Text_word_get();
        Block b;
        b.index = device_get();
        block_read(&b);
        block_apply(b);
    }
    const int cut_short = Text_failed(); // the tokenizer has reported the over-long line
    if (!Text_eof() && !cut_short) {
        const char* word = Text_word_peek();
        const int line = Text_line_number();
        Report_err("line %d: unknown command ->%s\n", line, *word ? word : Text_token_get());
    }
    Text_close();
    return cut_short ? 0 : 1;
}

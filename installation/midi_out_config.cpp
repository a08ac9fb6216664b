// ".sylvo_midi_out_config": the property channels ("COMPONENT" ["CHANNEL"] n
// and its kin), "GENERIC", and rows ("GENE" n or "GLOBAL") each followed by
// its entries: "PARAM" name or a quoted name, then optionally "CHANNEL" c and
// "CONTROL" k. Any other word ends the file: at its end that is success.
#include "installation/midi_out.h"

#include "report/report.h"
#include "runtime/text_reader.h"

#include <cstring>
#include <string>

namespace {

const char* const kPropertyWords[SD_MIDI_PROP_COUNT] = {"COMPONENT", "PARENT", "APPEAR", "TYPE", "MULTIPLICATIONS"};
const int kPropertyDefaults[SD_MIDI_PROP_COUNT] = {9, -1, -1, -1, -1};

int g_channels[SD_MIDI_PROP_COUNT] = {9, -1, -1, -1, -1};
int g_generic = 0;

bool word_is(const char* word)
{
    return std::strcmp(Text_word_peek(), word) == 0;
}

// The number after a keyword read on that line; false, with a message, when
// none follows.
bool number_after(const char* keyword, int line, int* out)
{
    if (!Text_is_number_char(Text_char_peek())) {
        Report_err("line %d: missing number after %s\n", line, keyword);
        return false;
    }
    *out = Text_int_get();
    return true;
}

// MIDI carries channels 0..15 and controller numbers 0..127; -1 stands for
// "none" (a property not sent, an entry's default). Anything else would be
// kept and never sent: it is refused with its line.
bool in_midi_range(const char* keyword, int value, int max, int line, const char* refused)
{
    if (value >= -1 && value <= max)
        return true;
    Report_err("line %d: %s %d outside 0-%d, %s\n", line, keyword, value, max, refused);
    return false;
}

int property_of(const char* word)
{
    for (int p = 0; p < SD_MIDI_PROP_COUNT; ++p)
        if (std::strcmp(word, kPropertyWords[p]) == 0)
            return p;
    return -1;
}

void property_read(int property, int line)
{
    const char* keyword = kPropertyWords[property];
    if (word_is("CHANNEL")) {
        line = Text_line_number();
        Text_word_get();
    }
    int channel;
    const std::string what = std::string(keyword) + " CHANNEL";
    if (number_after(keyword, line, &channel) && in_midi_range(what.c_str(), channel, 15, line, "ignored"))
        g_channels[property] = channel;
}

// "GENE" n or "GLOBAL": the row the entries go to; -1 when n names none.
int row_read()
{
    const int line = Text_line_number();
    if (std::strcmp(Text_word_get(), "GLOBAL") == 0)
        return SD_MIDI_OUT_GLOBAL_ROW;
    int gene;
    if (!number_after("GENE", line, &gene))
        return -1;
    if (gene < 0 || gene >= 2 * SD_MIDI_OUT_ROWS) {
        Report_err("line %d: GENE %d outside 0-199, its entries skipped\n", line, gene);
        return -1;
    }
    return gene >= SD_MIDI_OUT_ROWS ? gene - SD_MIDI_OUT_ROWS : gene;
}

// The entries after a row, up to the first word that is neither "PARAM"
// nor a quoted name.
void entries_read(int row)
{
    for (;;) {
        if (word_is("PARAM"))
            Text_word_get();
        else if (Text_char_peek() != '"')
            return;
        const std::string name = Text_string_token_get();
        const std::string skipped = "entry '" + name + "' skipped";
        int channel = -1, controller = -1;
        bool usable = true;
        if (word_is("CHANNEL")) {
            const int line = Text_line_number();
            Text_word_get();
            if (number_after("CHANNEL", line, &channel))
                usable = in_midi_range("CHANNEL", channel, 15, line, skipped.c_str()) && usable;
        }
        if (word_is("CONTROL")) {
            const int line = Text_line_number();
            Text_word_get();
            if (number_after("CONTROL", line, &controller))
                usable = in_midi_range("CONTROL", controller, 127, line, skipped.c_str()) && usable;
        }
        if (row >= 0 && usable)
            SD_midi_out_add_entry(row, name.c_str(), channel, controller);
    }
}

} // namespace

int SD_midi_out_property_channel(int property)
{
    return property >= 0 && property < SD_MIDI_PROP_COUNT ? g_channels[property] : -1;
}

int SD_midi_out_generic()
{
    return g_generic;
}

void SD_midi_out_settings_reset()
{
    std::memcpy(g_channels, kPropertyDefaults, sizeof g_channels);
    g_generic = 0;
}

int SD_midi_configure()
{
    return SD_midi_configure_file(".sylvo_midi_out_config");
}

int SD_midi_configure_file(const char* path)
{
    SD_midi_out_settings_reset();
    TextReaderScope scope;
    if (!scope.ok() || !path || !Text_file_exists(path) || !Text_open(path)) {
        Report_err("WARNING: failed to read %s !!!\n", path ? path : "");
        return 0;
    }
    for (;;) {
        const char* word = Text_word_peek();
        const int line = Text_line_number();
        const int property = property_of(word);
        if (property >= 0) {
            Text_word_get();
            property_read(property, line);
        } else if (std::strcmp(word, "GENERIC") == 0) {
            Text_word_get();
            g_generic = 1;
        } else if (std::strcmp(word, "GENE") == 0 || std::strcmp(word, "GLOBAL") == 0) {
            entries_read(row_read());
        } else {
            break;
        }
    }
    const int cut_short = Text_failed(); // the tokenizer has told of the over-long line
    int ok = !cut_short;
    if (!Text_eof() && !cut_short) {
        const char* word = Text_word_peek();
        const int line = Text_line_number();
        Report_err("line %d: unknown command ->%s\n", line, *word ? word : Text_token_get());
        ok = 0;
    }
    Text_close();
    return ok;
}

// Controller files: "<dir><name>.ctrl", one "key value" line per field.
#include "installation/controller.h"
#include "installation/file_write.h"
#include "report/report.h"

#include "runtime/text_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The first two blank-separated words of each line.
struct KeyValue {
    // The first word of the line; never empty in the list lines_of returns, since lines without
    // one are left out.
    std::string key;
    // The second word, or empty when the line holds only a key.
    std::string value;
    // One-based line number in the whole text, blank lines included, so error reports point at the
    // right line.
    int line;
};

// Splits text at each '\n' and keeps up to two words per line, skipping spaces, tabs and carriage
// returns around them. For "name\tarm extra\n\nid 3" it returns {"name","arm",1} and {"id","3",3}:
// the blank second line is counted but not kept, and "extra" is dropped.
std::vector<KeyValue> lines_of(const char* text)
{
    std::vector<KeyValue> out;
    int line = 0;
    for (const char* p = text; *p;) {
        const char* end = std::strchr(p, '\n');
        if (!end)
            end = p + std::strlen(p);
        ++line;
        auto word = [&](const char*& q) {
            // A carriage return counts as a blank, so CRLF line ends read the same as plain ones.
            while (q < end && (*q == ' ' || *q == '\t' || *q == '\r'))
                ++q;
            const char* start = q;
            while (q < end && *q != ' ' && *q != '\t' && *q != '\r')
                ++q;
            return std::string(start, q);
        };
        const char* q = p;
        KeyValue kv;
        kv.key = word(q);
        kv.value = word(q);
        kv.line = line;
        if (!kv.key.empty())
            out.push_back(kv);
        // On a last line with no newline, end sits on the terminator, so p stops there and the
        // loop ends; otherwise it steps past the newline.
        p = *end ? end + 1 : end;
    }
    return out;
}

// A decimal integer as atoi reads it: blanks, a sign, the digits that
// follow; false for one beyond the int range.
bool int_of(const std::string& text, int32_t* out)
{
    const char* p = text.c_str();
    // from_chars takes a leading minus but not a plus, so the plus is stepped over here. Blanks
    // need no skipping, as words from lines_of never hold any.
    if (*p == '+')
        ++p;
    long long v = 0;
    // Parsing into long long lets a value such as 3000000000 reach the range test below and be
    // refused rather than wrap.
    const auto r = std::from_chars(p, text.c_str() + text.size(), v);
    // A failed parse leaves v at 0, which passes this test, so "abc" or an empty value stores 0 as
    // atoi would, while "12ab" stores 12.
    if (r.ec == std::errc::result_out_of_range || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = r.ec == std::errc() ? static_cast<int32_t>(v) : 0;
    return true;
}

// A float as the "C" locale reads it; false for one that is not finite.
bool float_of(const std::string& text, float* out)
{
    const char* p = text.c_str();
    if (*p == '+')
        ++p;
    double v = 0;
    // from_chars reads the "C" format whatever the locale; "inf" and "nan" parse but are refused
    // by the finiteness tests, and text that is not a number stores 0.0f.
    const auto r = std::from_chars(p, text.c_str() + text.size(), v);
    if (r.ec == std::errc::result_out_of_range || !std::isfinite(v) || !std::isfinite(static_cast<float>(v)))
        return false;
    *out = r.ec == std::errc() ? static_cast<float>(v) : 0.0f;
    return true;
}

// One line into c; false for a number the field cannot hold.
bool line_read(FIG_Controller* c, const KeyValue& kv)
{
    // Keys match exactly, case included; a repeated key leaves the value of its last line. String
    // fields take the value as is, so a key with no value empties the field.
    const std::string& k = kv.key;
    if (k == "name")
        c->name = kv.value;
    else if (k == "abbreviation")
        c->abbreviation = kv.value;
    else if (k == "gesture_filename")
        c->gesture_filename = kv.value;
    else if (k == "mask_filename")
        c->mask_filename = kv.value;
    else if (k == "movement_filename")
        c->movement_filename = kv.value;
    else if (k == "id")
        return int_of(kv.value, &c->id);
    else if (k == "is_enabled")
        return int_of(kv.value, &c->is_enabled);
    else if (k == "type")
        return int_of(kv.value, &c->type);
    else if (k == "speed_limit")
        return int_of(kv.value, &c->speed_limit);
    else if (k == "is_midi_enabled")
        return int_of(kv.value, &c->is_midi_enabled);
    else if (k == "midi_channel")
        return int_of(kv.value, &c->midi_channel);
    else if (k == "midi_note")
        return int_of(kv.value, &c->midi_note);
    else if (k == "min")
        return float_of(kv.value, &c->min);
    else if (k == "max")
        return float_of(kv.value, &c->max);
    else if (k == "decay")
        return float_of(kv.value, &c->decay);
    else if (k == "threshold")
        return float_of(kv.value, &c->threshold);
    return true; // other keys are passed over
}

// Empty strings are left out, so reading the file back keeps whatever the target controller
// already held for that field. A value containing a blank reads back only up to the blank, as
// lines_of keeps one word.
void write_text(FILE* f, const char* key, const std::string& value)
{
    if (!value.empty())
        std::fprintf(f, "%s\t%s\n", key, value.c_str());
}

void write_int(FILE* f, const char* key, int value)
{
    std::fprintf(f, "%s\t%d\n", key, value);
}

void write_float(FILE* f, const char* key, float value)
{
    // %f writes six decimals: 0.25 becomes "0.250000" and 1e-7 becomes "0.000000".
    std::fprintf(f, "%s\t%f\n", key, value);
}

} // namespace

// dir is prepended as given, so it needs its own trailing separator: "data/" and "arm" give
// "data/arm.ctrl". A null dir counts as empty. An empty result means the name was refused, and
// both callers treat it as failure.
std::string controller_file_path(const char* dir, const char* name)
{
    // The name must not lead the path out of the subworld's directory.
    if (!FIG_file_name_usable("controller", name))
        return std::string();
    return std::string(dir ? dir : "") + name + ".ctrl";
}

// Returns 1 after reading, and 0 for a refused name, a null c, a file that cannot be read or a
// number out of range. Fields the file leaves out keep their values in c.
int controller_find_file(const char* dir, const char* name, FIG_Controller* c)
{
    const std::string path = controller_file_path(dir, name);
    if (path.empty() || !c)
        return 0;
    // The slurped text is released with std::free on every return path.
    std::unique_ptr<char, decltype(&std::free)> text(Text_file_slurp(path.c_str()), std::free);
    if (!text) {
        Report_err("CTRL %s NOT FOUND\n", path.c_str());
        return 0;
    }
    // Read into a copy, so that a bad line leaves the controller as it was.
    FIG_Controller read = *c;
    // Lines apply in file order, so the first bad number stops the read and reports its own line.
    for (const KeyValue& kv : lines_of(text.get()))
        if (!line_read(&read, kv)) {
            Report_err("%s: line %d: number out of range\n", path.c_str(), kv.line);
            return 0;
        }
    *c = read;
    return 1;
}

int controller_write_file(const char* dir, const char* name, const FIG_Controller* c)
{
    const std::string path = controller_file_path(dir, name);
    if (path.empty() || !c)
        return 0;
    // The result is FIG_file_write's. Keys go out in a fixed order that the reader does not depend
    // on, since it matches each line by key.
    return FIG_file_write(path.c_str(), [&](FILE* f) {
        write_text(f, "name", c->name);
        write_text(f, "abbreviation", c->abbreviation);
        write_int(f, "id", c->id);
        write_float(f, "decay", c->decay);
        write_float(f, "min", c->min);
        write_float(f, "max", c->max);
        write_float(f, "threshold", c->threshold);
        write_text(f, "gesture_filename", c->gesture_filename);
        write_text(f, "mask_filename", c->mask_filename);
        write_text(f, "movement_filename", c->movement_filename);
        write_int(f, "type", c->type);
        write_int(f, "is_enabled", c->is_enabled);
        write_int(f, "is_midi_enabled", c->is_midi_enabled);
        write_int(f, "speed_limit", c->speed_limit);
        write_int(f, "midi_channel", c->midi_channel);
        write_int(f, "midi_note", c->midi_note);
    });
}

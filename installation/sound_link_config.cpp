// ".velmaris.config": statements in any order, each a keyword and its
// arguments. A word that is no keyword ends the read with "ERROR parsing"
// and a failure; statements whose values the link cannot use are refused
// one by one with a message, keeping what was set before.
#include "installation/sound_link.h"

#include "generate/camera_autofit.h"
#include "report/report.h"
#include "runtime/text_reader.h"

#include <cstring>
#include <string>

namespace {

// The one settings object: SD_net_configure reads into it, SD_link_settings hands it to the
// message and table code, and SD_link_settings_reset puts it back to its defaults.
SD_LinkSettings g_settings;
std::string g_default_host;
int g_statement_line = 0; // the line of the statement being read, for its messages

bool word_is(const char* word)
{
    // Only peeks, so a word that does not match is left for the next reader.
    return std::strcmp(Text_word_peek(), word) == 0;
}

// Takes the word when it is the given one.
bool take_word(const char* word)
{
    if (!word_is(word))
        return false;
    Text_word_get();
    return true;
}

// On a missing number it reports and returns false with *out untouched, so a caller that ignores
// the result keeps the earlier value.
bool int_arg(const char* keyword, int* out)
{
    if (!Text_is_number_char(Text_char_peek())) {
        Report_out("line %d: missing number after %s\n", g_statement_line, keyword);
        return false;
    }
    *out = Text_int_get();
    return true;
}

bool float_arg(const char* keyword, float* out)
{
    if (!Text_is_number_char(Text_char_peek())) {
        Report_out("line %d: missing number after %s\n", g_statement_line, keyword);
        return false;
    }
    *out = Text_float_finite_get(*out);
    return true;
}

// The member pointer lets one loop in statement_read set any int field by its keyword.
struct IntSetting {
    const char* keyword;
    int SD_LinkSettings::*field;
};
// PROC writes the field SD_link_open first fills from the screen layout, so a PROC statement in
// the file wins.
const IntSetting kIntSettings[] = {
    {"FRAME_DELAY", &SD_LinkSettings::frame_delay},
    {"DYNAMIC_DELAY", &SD_LinkSettings::dynamic_delay},
    {"DELETE_DELAY", &SD_LinkSettings::delete_delay},
    {"REPEAT_DELAY", &SD_LinkSettings::repeat_delay},
    {"EXISTENCE_DELAY", &SD_LinkSettings::existence_delay},
    {"POSITION_DELAY", &SD_LinkSettings::position_delay},
    {"FADE_TIME", &SD_LinkSettings::fade_time},
    {"SYNC_TIME", &SD_LinkSettings::sync_time},
    {"SYNC_REPEAT", &SD_LinkSettings::sync_repeat},
    {"RESET_TIME", &SD_LinkSettings::reset_time},
    {"FADE_DELAY", &SD_LinkSettings::fade_delay},
    {"AGE_RANGE", &SD_LinkSettings::age_range},
    {"OPTICAL_WEIGHT_FADE_TIME", &SD_LinkSettings::optical_weight_fade_time},
    {"PROC", &SD_LinkSettings::processor},
};

struct FloatSetting {
    const char* keyword;
    float SD_LinkSettings::*field;
};
const FloatSetting kFloatSettings[] = {
    {"OPTICAL_WEIGHT_MIN", &SD_LinkSettings::optical_weight_min},
    {"STATIC_WEIGHT", &SD_LinkSettings::static_weight},
    {"MULTIPLICATION_WEIGHT", &SD_LinkSettings::multiplication_weight},
    {"BLEND_FILTER", &SD_LinkSettings::blend_filter},
    {"REVERB_EXPONENT", &SD_LinkSettings::reverb_exponent},
    {"DISTANCE_VOLUME", &SD_LinkSettings::distance_volume},
    {"MIN_VOLUME", &SD_LinkSettings::min_volume},
    {"VOLUME_FADE_FILTER", &SD_LinkSettings::volume_fade_filter},
};

// The camera auto-fit's distances, which place the nodes' sounds.
struct DistanceSetting {
    const char* keyword;
    // Returns 0 when the auto-fit refuses the value, which distance_read then reports.
    int (*set)(float);
};
const DistanceSetting kDistanceSettings[] = {
    {"MIN_DISTANCE", SD_autofit_min_distance_set},
    {"MAX_DISTANCE", SD_autofit_max_distance_set},
    {"NEAR_DISTANCE", SD_autofit_near_distance_set},
    {"DISTANCE_EXPONENT", SD_autofit_distance_exponent_set},
};

// A device token, then the speed; a missing speed is reported and the earlier speed kept.
void serial_read(SD_LinkSettings& s)
{
    s.serial_device = Text_string_token_get();
    int_arg("SERIAL", &s.serial_speed);
}

// Every argument is read before the host limit is checked, so a refused host leaves none of its
// words to be read as keywords.
void udp_read(SD_LinkSettings& s, int line)
{
    const std::string host = Text_string_token_get();
    // The port used when no number follows the host.
    int port = 6666;
    int_arg("UDP", &port);
    if (take_word("ASCII"))
        s.binary = 0;
    else if (take_word("BINARY"))
        s.binary = 1;
    if (take_word("PACKETSIZE"))
        int_arg("PACKETSIZE", &s.packet_size);
    if (s.host_count >= SD_LINK_MAX_HOSTS) {
        Report_out("line %d: more than %d hosts, host %s ignored\n", line, SD_LINK_MAX_HOSTS, host.c_str());
        return;
    }
    // The handle starts at -1 and the name and port are filled in; a new host takes the next free
    // entry.
    SD_LinkHost& h = s.hosts[s.host_count++];
    h.handle = -1;
    h.name = host;
    h.port = port;
}

// A byte range of the fields: within 0..253, as 254 starts a message and 255
// means no value.
bool range_read(const char* keyword, int line, int min_gap, int* lo, int* hi)
{
    // On a missing number nothing is stored. INT_RANGE passes a gap of 2: 10 12 is taken, 10 11 is
    // refused.
    int a = *lo, b = *hi;
    if (!int_arg(keyword, &a) || !int_arg(keyword, &b))
        return false;
    // Both ends within the bytes first, so that the gap cannot overflow.
    if (a < 0 || a > 253 || b < 0 || b > 253 || b - a < min_gap) {
        Report_out("line %d: %s %d %d refused: it must lie within 0..253 with max >= min%s\n", line, keyword, a, b,
                   min_gap ? " + 2" : "");
        return false;
    }
    *lo = a;
    *hi = b;
    return true;
}

// The index is checked only after the weight and the pairs are read, so a refused GENE still uses
// up all its numbers.
void gene_read(SD_LinkSettings& s, int line)
{
    int n = 0;
    float weight = 0.5f;
    if (!int_arg("GENE", &n) || !float_arg("GENE", &weight))
        return;
    SD_LinkGene gene;
    gene.weight = weight;
    // Up to five pairs, ending at the first word that is not a number; a sixth pair is then read
    // as a keyword and fails.
    for (int k = 0; k < 5 && Text_is_number_char(Text_char_peek()); ++k) {
        gene.pairs[k][0] = Text_float_finite_get(gene.pairs[k][0]);
        // A missing second number is reported, but the pair is still counted.
        float_arg("GENE", &gene.pairs[k][1]);
        gene.pair_count = k + 1;
    }
    if (n < 0 || n >= SD_LINK_GENES) {
        Report_out("line %d: GENE %d outside 0-%d, ignored\n", line, n, SD_LINK_GENES - 1);
        return;
    }
    // The whole gene is replaced, so no pairs from an earlier GENE with the same index are kept.
    s.genes[n] = gene;
}

void distance_read(const DistanceSetting& d, int line)
{
    float v = 0;
    if (float_arg(d.keyword, &v) && !d.set(v))
        Report_out("line %d: %s %g refused\n", line, d.keyword, static_cast<double>(v));
}

// One statement; false when the keyword (or a word it expects) is unknown.
bool statement_read(SD_LinkSettings& s, const std::string& keyword, int line)
{
    // The keyword must match exactly and with the same case; the int table is searched first, then
    // the float and distance tables.
    const char* k = keyword.c_str();
    for (const IntSetting& i : kIntSettings)
        if (keyword == i.keyword)
            return int_arg(k, &(s.*i.field)), true;
    for (const FloatSetting& f : kFloatSettings)
        if (keyword == f.keyword)
            return float_arg(k, &(s.*f.field)), true;
    for (const DistanceSetting& d : kDistanceSettings)
        if (keyword == d.keyword)
            return distance_read(d, line), true;
    if (keyword == "SERIAL")
        serial_read(s);
    else if (keyword == "UDP")
        udp_read(s, line);
    else if (keyword == "FILE")
        s.file_name = Text_string_token_get();
    else if (keyword == "DEVICE") {
        // DEVICE needs one of three words; any other word is a parse error.
        if (take_word("SERIAL"))
            s.transport = SD_LINK_SERIAL;
        else if (take_word("UDP"))
            s.transport = SD_LINK_UDP;
        else if (take_word("FILE"))
            s.transport = SD_LINK_FILE;
        else
            return false;
    } else if (keyword == "SEND_ALL")
        s.send_all = 1;
    else if (keyword == "SEND_DYNAMIC")
        s.send_dynamic = 1;
    else if (keyword == "MESSAGE_DELAY") {
        // Also sets position_delay, and only when the number was read. The later statement of
        // MESSAGE_DELAY and POSITION_DELAY decides position_delay.
        if (int_arg(k, &s.message_delay))
            s.position_delay = s.message_delay;
    } else if (keyword == "FLOAT_RANGE")
        range_read(k, line, 0, &s.float_min, &s.float_max);
    else if (keyword == "INT_RANGE")
        range_read(k, line, 2, &s.int_min, &s.int_max);
    else if (keyword == "GENE")
        gene_read(s, line);
    else if (keyword == "POSITION_FILTER") {
        // One number for each element of the filter; each missing number is reported and that
        // element keeps its value.
        for (float& v : s.position_filter)
            float_arg(k, &v);
    } else if (keyword == "VERBOUS") {
        // The keyword is spelt VERBOUS.
        s.verbose = 1;
        if (take_word("DYNAMIC"))
            s.verbose_dynamic = 1;
    } else if (keyword == "HANDSHAKE" || keyword == "ACKNOWLEDGE") {
        // HANDSHAKE and ACKNOWLEDGE do the same thing.
        s.handshake = 1;
        if (take_word("TEST"))
            s.test_flag = 1;
    } else
        return false;
    return true;
}

} // namespace

SD_LinkSettings* SD_link_settings()
{
    return &g_settings;
}

void SD_link_default_host_set(const char* name)
{
    // A null name is stored as empty.
    g_default_host = name ? name : "";
}

const char* SD_link_default_host()
{
    return g_default_host.c_str();
}

void SD_link_set_device(const char* name)
{
    g_settings.serial_device = name ? name : "";
}

void SD_link_set_speed(int speed)
{
    g_settings.serial_speed = speed;
}

void SD_link_set_verbose(int value)
{
    // Sets verbosity, a field apart from the verbose flag that VERBOUS sets.
    g_settings.verbosity = value;
}

int SD_link_frame_delay()
{
    return g_settings.frame_delay;
}

void SD_link_settings_reset()
{
    // Also clears the default host, which hosts_reset copies into the first host entry.
    g_settings = SD_LinkSettings {};
    g_default_host.clear();
}

int SD_net_configure(const char* path)
{
    // Only the genes are cleared here. Every other field keeps its default or an earlier value
    // unless a statement sets it again.
    SD_LinkSettings& s = g_settings;
    for (SD_LinkGene& g : s.genes)
        g = SD_LinkGene {};
    TextReaderScope scope;
    // Reports, naming an empty path when path is null, and returns 1 with nothing read.
    if (!scope.ok() || !path || !Text_file_exists(path) || !Text_open(path)) {
        Report_out("can't open configuration file '%s' !!!\n", path ? path : "");
        return 1;
    }
    int ok = 1;
    for (;;) {
        const char* peek = Text_word_peek(); // seeks past blank lines and comments first
        // Tested after the peek, which first moves past blank lines and comments.
        if (Text_eof())
            break;
        const int line = Text_line_number();
        g_statement_line = line;
        // When the next item is not a word, a token is taken instead, so the error message can
        // name it.
        const std::string keyword = *peek ? Text_word_get() : Text_token_get();
        if (!statement_read(s, keyword, line)) {
            const char* word = Text_word_peek();
            // For DEVICE the message names the word that followed, not DEVICE.
            const std::string bad = keyword == "DEVICE" ? (*word ? word : Text_token_get()) : keyword;
            Report_out("ERROR parsing '%s' ->'%s'\n", path, bad.c_str());
            ok = 0;
            break;
        }
    }
    if (Text_failed())
        ok = 0; // the tokenizer has told of the over-long line
    Text_close();
    // Tested after all statements, so HANDSHAKE may come before or after DEVICE.
    if (s.transport != SD_LINK_UDP)
        s.handshake = 0;
    return ok;
}

/*
 * Reads the puppet's serial line once per frame and turns its text lines into raw channel
 * readings. SD_puppet_connect opens the port at the path stored by SD_puppet_line_set, then gives
 * each joint's channel a scale and offset taken from that joint's raw range.
 * SD_puppet_connection_poll passes the bytes it reads to the line splitter, whose line-end
 * callback parses each finished line and stores the reading. One global connection holds the port,
 * the path and the parser counters; disconnecting clears the counters and any half-received line
 * but keeps the path.
 */
#include "installation/puppet_channels.h"

#include "installation/figure_node.h"
#include "installation/figure_walk.h"
#include "installation/line_feed.h"
#include "installation/serial_port.h"
#include "installation/subworld_hooks.h"
#include "report/report.h"

#include <charconv>
#include <cmath>

namespace {

// One connection for the whole program; path survives a disconnect, while port and lines are reset
// by it.
struct Connection {
    std::string path;
    SD_SerialPort port;
    SD_PuppetLines lines;
};
Connection g;

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

void skip_blanks(const char*& at, const char* end)
{
    while (at < end && is_blank(*at))
        ++at;
}

// Line-end callback given to SD_lines_feed. It sorts the finished text into dropped, blank or
// reading, then empties the buffer and clears overlong so the next line starts fresh.
void end_line(SD_PuppetLines* l)
{
    std::string& text = l->partial;
    // A sender that ends lines with CRLF leaves '\r' here; the parser's trailing check treats '\r'
    // as text, so every such line would be dropped.
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    int channel = 0;
    float value = 0;
    if (l->overlong) {
        ++l->dropped;
    } else if (text.find_first_not_of(" \t") == std::string::npos) {
        // an empty line between readings
    } else if (SD_puppet_line_parse(text.data(), static_cast<long>(text.size()), &channel, &value)) {
        SD_puppet_channel_raw_set(channel, value);
        ++l->readings;
    } else {
        ++l->dropped;
    }
    text.clear();
    l->overlong = false;
}

} // namespace

// Accepts optional blanks, a decimal channel in 0..SD_PUPPET_CHANNELS-1, at least one blank, an
// optional '+', a finite number and optional trailing blanks. For example " 12\t-3.5 " gives
// channel 12 and value -3.5, while "12" or "12 3.5 x" return 0. The outputs are written only on
// success.
int SD_puppet_line_parse(const char* line, long length, int* channel, float* value)
{
    if (!line || length < 0 || !channel || !value)
        return 0;
    const char* at = line;
    const char* end = line + length;
    skip_blanks(at, end);
    int c = -1;
    auto r = std::from_chars(at, end, c);
    // The blank required right after the channel stops "12x" or "12-3" from reading as channel 12.
    if (r.ec != std::errc() || c < 0 || c >= SD_PUPPET_CHANNELS || r.ptr == end || !is_blank(*r.ptr))
        return 0;
    at = r.ptr;
    skip_blanks(at, end);
    if (at < end && *at == '+')
        ++at; // from_chars takes no leading '+'
    float v = 0;
    r = std::from_chars(at, end, v);
    // isfinite turns away "inf" and "nan", which from_chars accepts.
    if (r.ec != std::errc() || !std::isfinite(v))
        return 0;
    at = r.ptr;
    skip_blanks(at, end);
    if (at != end)
        return 0;
    *channel = c;
    *value = v;
    return 1;
}

void SD_puppet_lines_feed(SD_PuppetLines* l, const char* bytes, long size)
{
    SD_lines_feed(l, SD_PUPPET_LINE_MAX, bytes, size, end_line);
}

void SD_puppet_line_set(const char* path)
{
    g.path = path ? path : "";
}

const char* SD_puppet_line()
{
    return g.path.c_str();
}

// Linear map from the raw range onto min..max. With raw 0..1000 and limits -90..90 the scale is
// 0.18 and the offset -90, so raw 500 gives 0. Equal raw ends give scale 0 and offset min.
void SD_puppet_joint_scale(const FIG_Node* joint, float* scale, float* offset)
{
    const double low = FIG_joint_raw_low(joint), high = FIG_joint_raw_high(joint);
    const double min = FIG_joint_min(joint), max = FIG_joint_max(joint);
    const double s = high != low ? (max - min) / (high - low) : 0.0;
    *scale = static_cast<float>(s);
    *offset = static_cast<float>(min - low * s);
}

// Closing first means a reconnect also zeroes the parser counters. No scale is set for joints
// whose id lies outside the table or is the unit channel.
int SD_puppet_connect(FIG_Node* puppet, int, int)
{
    SD_puppet_disconnect();
    if (g.path.empty()) {
        Report_err("no line set for the puppet\n");
        return 0;
    }
    if (!SD_serial_open(&g.port, g.path.c_str(), 0))
        return 0;
    FIG_walk(puppet, [](FIG_Node* n) {
        if (FIG_node_type(n) != FIG_JOINT)
            return;
        const int id = FIG_node_id(n);
        if (id < 0 || id >= SD_PUPPET_CHANNELS || id == SD_PUPPET_UNIT_CHANNEL)
            return;
        float scale = 0, offset = 0;
        SD_puppet_joint_scale(n, &scale, &offset);
        SD_puppet_channel_scale_set(id, scale, offset);
    });
    return 1;
}

void SD_puppet_connection_poll()
{
    if (!SD_serial_is_open(&g.port))
        return;
    char buffer[512];
    // 64 reads of at most 512 bytes cap one frame at 32768 bytes. A read that returns 0 or less
    // ends the frame early.
    for (int reads = 0; reads < 64; ++reads) { // what a frame takes at most; the rest waits
        const long n = SD_serial_read(&g.port, buffer, sizeof buffer);
        if (n <= 0)
            break;
        SD_puppet_lines_feed(&g.lines, buffer, n);
    }
}

void SD_puppet_disconnect()
{
    SD_serial_close(&g.port);
    // Throws away any half-received line and zeroes the readings and dropped counts.
    g.lines = SD_PuppetLines {};
}

int SD_puppet_connected()
{
    return SD_serial_is_open(&g.port);
}

const SD_PuppetLines* SD_puppet_connection_lines()
{
    return &g.lines;
}

/*
 * Turns the tracker's byte stream into frames of sensor samples. SD_tracker_lines_feed hands the
 * bytes to SD_lines_feed, with end_line as the handler for each ended line. end_line parses a line
 * into the pending frame, or, on a blank line, moves the pending samples into last and marks a
 * frame as ready. SD_tracker_line_parse reads one line on its own and touches no state.
 */
#include "installation/tracker_lines.h"

#include "installation/line_feed.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The next number of the line from *at; false when there is none or it is
// not finite. from_chars reads the same digits in every locale.
bool number(const char*& at, const char* end, float* out)
{
    while (at < end && is_blank(*at))
        ++at;
    if (at < end && *at == '+')
        ++at; // from_chars takes no leading '+'
    // from_chars takes a leading '-' but not '+', hence the skip above; "inf" and "nan" do parse,
    // so isfinite is what rejects them.
    const auto r = std::from_chars(at, end, *out);
    if (r.ec != std::errc() || !std::isfinite(*out))
        return false;
    at = r.ptr;
    // A number must end at a blank or at the line's end, so "1.5x" fails the line rather than
    // leaving "x" for the next number.
    return at == end || is_blank(*at);
}

void end_line(SD_TrackerLines* l)
{
    std::string& text = l->partial;
    // Dropping a trailing '\r' lets CRLF lines parse and makes a line of only "\r" count as blank.
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    const bool blank = text.find_first_not_of(" \t") == std::string::npos;
    // An overlong line is dropped even when it would have been blank, so it never ends a frame.
    if (l->overlong) {
        ++l->dropped;
    } else if (blank) {
        // A blank line with no pending samples makes no frame, so repeated blank lines keep the
        // last frame; the swap leaves the old frame's buffer in pending, which clear then empties
        // for reuse.
        if (!l->pending.empty()) {
            l->last.swap(l->pending);
            l->pending.clear();
            l->has_frame = true;
            ++l->frames;
        }
    } else {
        SD_TrackerSample s;
        // The size check drops any sample beyond SD_TRACKER_FRAME_MAX in a frame, even a valid
        // one; letters are not checked for duplicates, so two 'a' lines both count.
        if (l->pending.size() < SD_TRACKER_FRAME_MAX &&
            SD_tracker_line_parse(text.data(), static_cast<long>(text.size()), &s))
            l->pending.push_back(s);
        else
            ++l->dropped;
    }
    text.clear();
    l->overlong = false;
}

} // namespace

int SD_tracker_line_parse(const char* line, long length, SD_TrackerSample* sample)
{
    if (!line || !sample || length < 0)
        return 0;
    const char* at = line;
    const char* end = line + length;
    while (at < end && is_blank(*at))
        ++at;
    // The letter must stand alone: "ab 1 2 3 4 5 6" fails, while "a 10 20 30 1.5 -2 0" gives id
    // 97, angles 10, 20, 30 and position 1.5, -2, 0.
    if (at == end || *at < 'a' || *at > 'z' || (at + 1 < end && !is_blank(at[1])))
        return 0;
    SD_TrackerSample s;
    // Zeroing first leaves the spare bytes and any padding at 0 in the stored sample.
    std::memset(&s, 0, sizeof s);
    s.id = static_cast<int16_t>(*at++);
    for (float* v : {&s.angles[0], &s.angles[1], &s.angles[2], &s.position[0], &s.position[1], &s.position[2]})
        if (!number(at, end, v))
            return 0;
    while (at < end && is_blank(*at))
        ++at;
    // Anything after the sixth number, such as a seventh number, fails the line.
    if (at != end)
        return 0;
    *sample = s;
    return 1;
}

void SD_tracker_lines_feed(SD_TrackerLines* l, const char* bytes, long size)
{
    SD_lines_feed(l, SD_TRACKER_LINE_MAX, bytes, size, end_line);
}

void SD_tracker_lines_reset(SD_TrackerLines* l)
{
    if (l)
        *l = SD_TrackerLines {};
}

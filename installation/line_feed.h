#pragma once
// Lines of a device that sends text and is read without waiting: bytes
// arrive in pieces of any size, so a line split across two reads is joined
// in the reader's record (its `partial` text and `overlong` flag), and a
// line longer than the limit is cut off: the rest of it is skipped and the
// line is handed over once, flagged. What a line says is the caller's.
#include <cstddef>

// Feeds the bytes into lines; at every '\n', end_line(lines) takes the line
// in lines->partial (and lines->overlong) and must empty both.
template <typename Lines, typename EndLine>
void SD_lines_feed(Lines* lines, size_t max, const char* bytes, long size, EndLine end_line)
{
    if (!lines || !bytes)
        return;
    for (long i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c == '\n') {
            end_line(lines);
        } else if (!lines->overlong) {
            if (lines->partial.size() >= max) {
                lines->overlong = true;
                lines->partial.clear();
            } else {
                lines->partial.push_back(c);
            }
        }
    }
}

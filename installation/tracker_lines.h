#pragma once
// The tracker connection's line protocol. The tracker sends one line per
// sensor and sample, "letter rx ry rz x y z" (the sensor letter 'a' to 'z',
// three angles in degrees, three position numbers, separated by blanks or
// tabs), and a blank line after the last sensor of a frame. Bytes arrive in
// pieces of any size: a line split across two reads is joined.
//
// A line that does not read as a sample (a letter that is not 'a'..'z', a
// missing, extra or non-finite number, a line longer than
// SD_TRACKER_LINE_MAX) is dropped and counted; so is a sample beyond the
// SD_TRACKER_FRAME_MAX of one frame. A frame of no samples is no frame.
// Parsing knows nothing of the device it reads from.
#include "installation/tracker_store.h"

#include <string>
#include <vector>

enum {
    SD_TRACKER_LINE_MAX = 256,
    SD_TRACKER_FRAME_MAX = 26, // one sample per sensor letter
};

struct SD_TrackerLines {
    std::string partial;                    // the line not yet ended
    bool overlong = false;                  // the partial line was too long: skip to its end
    std::vector<SD_TrackerSample> pending;  // samples of the frame not yet ended
    std::vector<SD_TrackerSample> last;     // the last whole frame
    bool has_frame = false;                 // last holds a frame not yet taken
    long frames = 0;                        // whole frames read
    long dropped = 0;                       // lines dropped
};

// Reads the bytes into the parser.
void SD_tracker_lines_feed(SD_TrackerLines* lines, const char* bytes, long size);
// One line without its end; 1 and the sample when it reads as a sample.
int SD_tracker_line_parse(const char* line, long length, SD_TrackerSample* sample);
// Forgets everything read.
void SD_tracker_lines_reset(SD_TrackerLines* lines);

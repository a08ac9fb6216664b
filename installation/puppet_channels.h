#pragma once
// The physical puppet's connection: a serial line on which the puppet sends
// one line per reading, "channel value" (a channel 0..299 and a number,
// separated by blanks or tabs). Each frame takes what has arrived without
// waiting and writes every reading into the raw channel table
// (subworld_hooks.h); a line split across two reads is joined. A line that
// does not read (a channel outside the table, a missing, extra or
// non-finite number, a line longer than SD_PUPPET_LINE_MAX) is dropped and
// counted.
//
// Connecting also sets each joint's channel scale and offset so that its
// raw range raw_low .. raw_high maps onto its limits min .. max in degrees
// (an empty raw range gets scale 0: the joint rests at its minimum).
// Channel 57 carries the number of the unit the installation plays.
//
// One connection per program; the line's device path is a setting.
#include <string>

struct FIG_Node;

enum {
    SD_PUPPET_LINE_MAX = 64,
    SD_PUPPET_UNIT_CHANNEL = 57,
};

struct SD_PuppetLines {
    std::string partial;  // the line not yet ended
    bool overlong = false; // the partial line was too long: skip to its end
    long readings = 0;     // readings taken
    long dropped = 0;      // lines dropped
};

// One line without its end; 1 with the channel and value when it reads.
int SD_puppet_line_parse(const char* line, long length, int* channel, float* value);
// Reads the bytes, each whole line's reading into the raw channel table.
void SD_puppet_lines_feed(SD_PuppetLines* lines, const char* bytes, long size);

// The device path of the puppet's line ("" at start: no puppet connected).
void SD_puppet_line_set(const char* path);
const char* SD_puppet_line();
// The connect hook: opens the line (closing one that was open) and sets
// the channel scales from the puppet's joints. 0, with a message, when the
// line cannot be opened.
int SD_puppet_connect(FIG_Node* puppet, int a, int b);
// One frame's readings, without waiting; nothing without a connection.
void SD_puppet_connection_poll();
void SD_puppet_disconnect();
int SD_puppet_connected();
// The joint's scale and offset, as the connection sets them.
void SD_puppet_joint_scale(const FIG_Node* joint, float* scale, float* offset);
// The parser state of the connection (tests).
const SD_PuppetLines* SD_puppet_connection_lines();

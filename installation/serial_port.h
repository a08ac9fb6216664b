#pragma once
// A byte line to or from outside hardware (a tracker's serial line, a MIDI
// port, the sound installation's serial line) opened by its device path and
// used without blocking: each frame takes what has arrived and never waits
// for more, and a write takes what the line accepts now. A terminal line is
// put into raw mode (no echo, no line editing, no translation of bytes) and,
// given a speed, set to it; other character devices and fifos are read as
// they are. Lines for writing must already exist as character devices: the
// output never creates or truncates a file.
//
// A port is one descriptor; SD_serial_close releases it. Everything runs on
// the main thread.

struct SD_SerialPort {
    int fd = -1; // -1 when closed
};

// Opens path for reading; speed 0 keeps the line's speed. 0, with a message
// naming the path and the reason, when it cannot be opened or set up (an
// unknown speed among them); the port stays closed then.
int SD_serial_open(SD_SerialPort* port, const char* path, int speed);
// Up to size bytes that have arrived, without waiting: the count, 0 when
// none are there (or the port is closed), -1 after a read error (the port
// is closed then, with a message).
long SD_serial_read(SD_SerialPort* port, char* buffer, long size);
// Opens an existing character device for writing, as SD_serial_open does
// for reading; anything else (a missing path, a plain file, a directory, a
// fifo) is refused with a message naming the path.
int SD_serial_open_output(SD_SerialPort* port, const char* path, int speed);
// Writes what the line takes now: the count written (short when the line
// is full), -1 on an error (errno tells which; the port stays open).
long SD_serial_write(SD_SerialPort* port, const void* bytes, long size);
// 1 when the open port is a terminal line.
int SD_serial_is_terminal(const SD_SerialPort* port);
// 1 when speed is one the lines can be set to (or 0, keeping the speed).
int SD_serial_speed_known(int speed);
void SD_serial_close(SD_SerialPort* port);
int SD_serial_is_open(const SD_SerialPort* port);

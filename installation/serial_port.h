#pragma once
// A byte line from outside hardware (a tracker's serial line, a MIDI port)
// opened by its device path and read without blocking: each frame takes what
// has arrived and never waits for more. A terminal line is put into raw mode
// (no echo, no line editing, no translation of bytes) and, given a speed,
// set to it; other character devices and fifos are read as they are.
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
void SD_serial_close(SD_SerialPort* port);
int SD_serial_is_open(const SD_SerialPort* port);

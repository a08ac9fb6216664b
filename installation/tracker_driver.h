#pragma once
// The tracker driver "ULTRATRAK": a magnetic motion tracker with up to 26
// sensors, named by the letters 'a', 'b', ... in its samples. Each frame the
// driver turns every sensor's rotation and position into devices of the
// device table: angles, positions normalised to an envelope, vectors and
// matrices, absolute (through the calibration matrix C) or relative to the
// reference sensor, and an energy value per sensor.
//
// Device numbers: sensor k owns b + 17k .. b + 17k + 16 (only the configured
// kinds are made, the block is reserved), the energy devices follow at
// b + 17n + k, the dummy vector device "UT_DUMMY_ABS_TSL" at b + 18n, with b
// the driver's "DEVICE_BEGIN" and n its "NUMBER_TRACKERS".
//
// Each frame also leaves the reference sensor's absolute position (scaled
// by "SCALE_POSITION") and rotation in the tracker pose of the state
// exchange, which the behaviour devices read.
//
// Samples come from the tracker frame store. The tracker connection fills
// it: given a device path at registration, the driver reads that line
// without blocking (installation/tracker_lines.h gives the protocol) and
// each update installs the last whole frame that arrived. Without a path
// the store is filled by whoever writes it.
//
// The settings are one static record with the defaults below; the
// configuration ".ULTRATRAK.device" and the calibration file
// ".ULTRATRAK.callibration" change them. Everything runs on the main thread.
#include "installation/tracker_lines.h"
#include "installation/tracker_store.h"
#include "runtime/matrix.h"

#include <cstdint>

struct SD_DeviceDriver;

enum {
    SD_ULTRATRAK_BLOCK = 17,        // device numbers of one sensor
    SD_ULTRATRAK_SENSORS_MAX = 26,  // one per letter
    SD_ULTRATRAK_NAME_MAX = 100,    // kept length of the connection name
};

// Channel kinds, in the order of their device numbers within a sensor's block.
enum : int32_t {
    SD_UT_ROTX = 0x1,
    SD_UT_ROTY = 0x2,
    SD_UT_ROTZ = 0x4,
    SD_UT_ROT = 0x8,
    SD_UT_TRX = 0x10,
    SD_UT_TRY = 0x20,
    SD_UT_TRZ = 0x40,
    SD_UT_TXY = 0x80,
    SD_UT_TSL = 0x100,
    SD_UT_TSF = 0x200,
    SD_UT_REL_ROT = 0x400,
    SD_UT_REL_TRX = 0x800,
    SD_UT_REL_TRY = 0x1000,
    SD_UT_REL_TRZ = 0x2000,
    SD_UT_REL_TXY = 0x4000,
    SD_UT_REL_TSL = 0x8000,
    SD_UT_REL_TSF = 0x10000,
    SD_UT_ENERGY = 0x20000,
};

struct SD_UltratrakSettings {
    int trackers;            // "NUMBER_TRACKERS": 1 .. 26
    float envelope[6];       // "ENVELOPE": x min, x max, y min, y max, z min, z max
    float scale;             // "SCALE_POSITION"
    int processor;           // "PROCESSOR", handed to the frame store at init
    char calibration_letter; // "CALLIBRATE_TRACKER": the reference sensor
    M4 calibration;          // C
    int32_t kinds;           // "DEVICES": SD_UT_* bits
    char connection[SD_ULTRATRAK_NAME_MAX + 1]; // the tracker line's device path
    int speed;               // the line's speed; 0 keeps it
    int first_device;        // b
};

const SD_UltratrakSettings* SD_ultratrak_settings();
// Back to the defaults, connection closed, devices forgotten (tests, shutdown).
void SD_ultratrak_reset();

// Copies the connection name, keeps value when it is not 0, and registers
// the driver (which reads ".ULTRATRAK.device" for its device numbers).
// Null when registration fails, and with a message for a name of more than
// SD_ULTRATRAK_NAME_MAX characters.
SD_DeviceDriver* SD_ultratrak_register(const char* name, int value);
// The driver's init: configuration, devices, frame store, connection. 0 when
// the configuration cannot be read, the device numbers do not fit, or the
// connection does not open.
int SD_ultratrak_init(int first_device);
// Reads ".ULTRATRAK.device" and then the calibration file; 0, with a
// message, when the configuration cannot be opened.
int SD_ultratrak_configure();
// The statements of a configuration file (the file named): 0 when it
// cannot be opened or the tokenizer gave up on it.
int SD_ultratrak_read_config(const char* path);
// The driver's exit: resets the frame store and closes the connection.
int SD_ultratrak_exit(SD_DeviceDriver* driver);
// The driver's per-frame step.
void SD_ultratrak_update(SD_DeviceDriver* driver);

// Calibration: C becomes the inverse of the reference sensor's rotation, so
// that its "ROT" device shows the identity; the run writes the file.
void SD_ultratrak_calibration_run();
void SD_ultratrak_calibrate(const SD_TrackerSample* sample);
// "MATRIX" and C; 0 with a message when the file cannot be written.
int SD_ultratrak_write_calibration(const char* path);
// C from a file written so (a comma after the last number reads too); C
// stays when the file is missing, and, with a message, when it does not
// start with "MATRIX", lacks a number or holds one that is not finite. 1
// when read.
int SD_ultratrak_read_calibration(const char* path);

// The rotation B of a sample (angles in degrees), before calibration.
void SD_ultratrak_rotation(const SD_TrackerSample* sample, float* out);

// The connection: opens the line (an empty name opens nothing and
// succeeds), makes the frame store, and on each poll installs the last
// whole frame that arrived. The lines read so far, for their counters.
int SD_ultratrak_connection_open(const char* name, int value);
void SD_ultratrak_connection_poll();
void SD_ultratrak_connection_close();
const SD_TrackerLines* SD_ultratrak_lines();

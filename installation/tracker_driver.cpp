/*
 * Drives a serial motion tracker as a device driver. Configuration and calibration files are read
 * into one settings record, then devices are made per sensor letter and selected kind in numbered
 * blocks. Each frame, serial lines are fed into a frame store, and each sample in the locked frame
 * sets its sensor's device values or matrices. A sample's rotation and position are calibrated
 * with the settings' matrix, and positions are also taken relative to a reference sensor. The
 * calls run in this order: register, then init (configure, make devices, open the connection),
 * then update every frame, then exit.
 */
#include "installation/tracker_driver.h"

#include "devices/device.h"
#include "devices/device_driver.h"
#include "installation/file_write.h"
#include "installation/serial_port.h"
#include "installation/state_exchange.h"
#include "installation/text_numbers.h"
#include "report/report.h"
#include "runtime/text_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The calibration file is read by configure and rewritten by each calibration run.
const char* const kConfigFile = ".ULTRATRAK.device";
const char* const kCalibrationFile = ".ULTRATRAK.callibration";
constexpr float kDegree = 0.017453293005625408f; // pi / 180 in single precision
constexpr float kQuarterTurn = 1.5707963705062866f;

// What a channel kind's device carries.
enum class Carries { Angle, Rotation, Normalised, Flat, Vector, Placed, Turned, Energy };
enum class From { Absolute, Relative }; // P or Q

// bit selects the kind in the DEVICES statement; offset is the device number within the sensor's
// block; name is formatted with the sensor's capital letter; a nonzero type is applied after
// creation; carries picks the branch in set_devices; from picks the calibrated position P or the
// reference-relative Q.
struct Kind {
    int32_t bit;
    const char* keyword;
    int offset; // within the sensor's block; -1 for the energy device
    const char* name;
    int type; // 0: as the device table makes it
    Carries carries;
    From from;
    int axis;
};

// The table index is the column in devices, and the energy kind must stay last because
// make_devices and the energy loop use kKindCount - 1. For sensor B, TRY becomes "UT_B_ABS_TrY" at
// number b + block + 5.
const Kind kinds[] = {
    {SD_UT_ROTX, "ROTX", 0, "UT_%c_ABS_RotX", 0, Carries::Angle, From::Absolute, 0},
    {SD_UT_ROTY, "ROTY", 1, "UT_%c_ABS_RotY", 0, Carries::Angle, From::Absolute, 1},
    {SD_UT_ROTZ, "ROTZ", 2, "UT_%c_ABS_RotZ", 0, Carries::Angle, From::Absolute, 2},
    {SD_UT_ROT, "ROT", 3, "UT_%c_ABS_ROT", 1, Carries::Rotation, From::Absolute, 0},
    {SD_UT_TRX, "TRX", 4, "UT_%c_ABS_TrX", 0, Carries::Normalised, From::Absolute, 0},
    {SD_UT_TRY, "TRY", 5, "UT_%c_ABS_TrY", 0, Carries::Normalised, From::Absolute, 1},
    {SD_UT_TRZ, "TRZ", 6, "UT_%c_ABS_TrZ", 0, Carries::Normalised, From::Absolute, 2},
    {SD_UT_TXY, "TXY", 7, "UT_%c_ABS_TXY", 4, Carries::Flat, From::Absolute, 0},
    {SD_UT_TSL, "TSL", 8, "UT_%c_ABS_TSL", 2, Carries::Vector, From::Absolute, 0},
    {SD_UT_TSF, "TSF", 9, "UT_%c_ABS_TSF", 16, Carries::Placed, From::Absolute, 0},
    {SD_UT_REL_ROT, "REL_ROT", 10, "UT_%c_REL_ROT", 1, Carries::Turned, From::Relative, 0},
    {SD_UT_REL_TRX, "REL_TRX", 11, "UT_%c_REL_TrX", 0, Carries::Normalised, From::Relative, 0},
    {SD_UT_REL_TRY, "REL_TRY", 12, "UT_%c_REL_TrY", 0, Carries::Normalised, From::Relative, 1},
    {SD_UT_REL_TRZ, "REL_TRZ", 13, "UT_%c_REL_TrZ", 0, Carries::Normalised, From::Relative, 2},
    {SD_UT_REL_TXY, "REL_TXY", 14, "UT_%c_REL_TXY", 4, Carries::Flat, From::Relative, 0},
    {SD_UT_REL_TSL, "REL_TSL", 15, "UT_%c_REL_TSL", 2, Carries::Vector, From::Relative, 0},
    {SD_UT_REL_TSF, "REL_TSF", 16, "UT_%c_REL_TSF", 16, Carries::Placed, From::Relative, 0},
    {SD_UT_ENERGY, "ENERGY", -1, "UT_%c_ENERGY", SD_DEVICE_TYPE_CHANGE, Carries::Energy, From::Absolute, 0},
};
constexpr int kKindCount = sizeof kinds / sizeof kinds[0];

// One tracker, an envelope of -998..998 on each axis, scale 1, processor -1, reference sensor 'a'
// and an identity calibration.
SD_UltratrakSettings defaults()
{
    SD_UltratrakSettings s {};
    s.trackers = 1;
    const float envelope[6] = {-998, 998, -998, 998, -998, 998};
    std::memcpy(s.envelope, envelope, sizeof envelope);
    s.scale = 1.0f;
    s.processor = -1;
    s.calibration_letter = 'a';
    M4_copy(s.calibration, M4_identity);
    return s;
}

// Shared by the readers, the device maker and the per-frame update; SD_ultratrak_reset restores
// the defaults.
SD_UltratrakSettings settings = defaults();

// The devices made by the last init, by sensor and kind (null: not made).
SD_Device* devices[SD_ULTRATRAK_SENSORS_MAX][kKindCount] = {};
// Numbered after the energy devices; each update sets its first three data values to 1.
SD_Device* dummy = nullptr;

struct Connection {
    SD_SerialPort port;
    SD_TrackerLines lines;
};
Connection connection;

// --------------------------------------------------------------- reading

const Kind* kind_named(const char* word)
{
    // Exact, case-sensitive match; null ends the DEVICES list.
    for (const Kind& k : kinds)
        if (std::strcmp(word, k.keyword) == 0)
            return &k;
    return nullptr;
}

// The word is consumed only on a match, so a statement that is absent leaves the reader where it
// was.
bool take(const char* keyword)
{
    if (std::strcmp(Text_word_peek(), keyword) != 0)
        return false;
    Text_word_get();
    return true;
}

// Each axis is a min, max pair. All six values are read even after one fails, so the reader moves
// past them all; the settings change only when every value reads and each min is below its max.
void read_envelope()
{
    const int line = Text_line_number();
    float e[6];
    bool read = true;
    for (float& v : e)
        read = Text_setting_float_get("ENVELOPE", &v) && read; // all six read past, told one by one
    if (!read)
        return;
    for (int axis = 0; axis < 3; ++axis)
        if (!(e[2 * axis] < e[2 * axis + 1])) {
            // A flat or turned-over axis would divide by zero or mirror the positions.
            Report_out("Line %d: ENVELOPE needs min < max on every axis, ignored !!!\n", line);
            return;
        }
    std::memcpy(settings.envelope, e, sizeof e);
}

void read_trackers()
{
    const int line = Text_line_number();
    // n starts at the current value, so a failed read leaves it unchanged.
    int n = settings.trackers;
    if (!Text_setting_int_get("NUMBER_TRACKERS", &n))
        return;
    // More sensors than letters would give devices of other drivers' numbers.
    if (n < 1 || n > SD_ULTRATRAK_SENSORS_MAX) {
        Report_out("Line %d: NUMBER_TRACKERS must lie in 1..%d, %d ignored !!!\n", line, SD_ULTRATRAK_SENSORS_MAX, n);
        return;
    }
    settings.trackers = n;
}

// The statements in their one order; each is looked for once.
void read_statements()
{
    // A word where a number should be is told and read past: the statements
    // after it still read.
    int n = 0;
    // The begin and end numbers are read into a scratch value and discarded.
    if (take("DEVICE_BEGIN"))
        Text_setting_int_get("DEVICE_BEGIN", &n);
    if (take("DEVICE_END"))
        Text_setting_int_get("DEVICE_END", &n);
    if (take("PROCESSOR"))
        Text_setting_int_get("PROCESSOR", &settings.processor);
    // The sync mode is applied only when its number reads.
    if (take("SYNC_MODE") && Text_setting_int_get("SYNC_MODE", &n))
        SD_tracker_sync_set(n);
    if (take("CALLIBRATE_TRACKER")) {
        // Only the first character of the word becomes the reference sensor letter.
        const char* word = Text_word_get();
        if (*word)
            settings.calibration_letter = word[0];
    }
    if (take("NUMBER_TRACKERS"))
        read_trackers();
    if (take("SCALE_POSITION"))
        Text_setting_float_get("SCALE_POSITION", &settings.scale);
    if (take("ENVELOPE"))
        read_envelope();
    if (take("DEVICES")) {
        // The kinds are cleared, then each following kind word adds its bit. The first word that
        // names no kind ends the list and is left for the reader.
        settings.kinds = 0;
        while (const Kind* k = kind_named(Text_word_peek())) {
            Text_word_get();
            settings.kinds |= k->bit;
        }
    }
}

// ------------------------------------------------------------- devices

SD_Device* make_device(int number, const Kind& k, int sensor)
{
    char name[SD_DEVICE_NAME_SIZE];
    // Sensor 0 gets 'A', sensor 1 gets 'B', and so on.
    std::snprintf(name, sizeof name, k.name, 'A' + sensor);
    SD_Device* d = SD_device_create(number, 0.0f, nullptr, name);
    if (!d) {
        Report_out("can't create device %s\n", name);
        return nullptr;
    }
    if (k.type)
        SD_device_set_type(d, k.type);
    return d;
}

void make_devices(int b, int n)
{
    // The table is cleared first, so kinds that are not selected and failed creations stay null.
    std::memset(devices, 0, sizeof devices);
    for (int s = 0; s < n; ++s)
        for (int i = 0; i < kKindCount; ++i)
            if (kinds[i].offset >= 0 && (settings.kinds & kinds[i].bit))
                devices[s][i] = make_device(b + SD_ULTRATRAK_BLOCK * s + kinds[i].offset, kinds[i], s);
    for (int s = 0; s < n; ++s)
        if (settings.kinds & SD_UT_ENERGY)
            devices[s][kKindCount - 1] = make_device(b + SD_ULTRATRAK_BLOCK * n + s, kinds[kKindCount - 1], s);
    dummy = SD_device_create(b + (SD_ULTRATRAK_BLOCK + 1) * n, 0.0f, nullptr, "UT_DUMMY_ABS_TSL");
    if (dummy)
        SD_device_set_type(dummy, 2);
    else
        Report_out("can't create device %s\n", "UT_DUMMY_ABS_TSL");
}

// Maps the axis's envelope min to 0 and its max to 1. With -998..998, a position of 0 gives 0.5.
float normalised(const float* p, int axis)
{
    const float* e = settings.envelope;
    return (p[axis] - e[2 * axis]) / (e[2 * axis + 1] - e[2 * axis]);
}

// One sensor's devices from its sample, its rotation R, P and Q.
void set_devices(SD_Device* const* row, const SD_TrackerSample& sample, const float* r, const float* p,
                 const float* q)
{
    const float s = settings.scale;
    for (int i = 0; i < kKindCount; ++i) {
        SD_Device* d = row[i];
        if (!d)
            continue;
        const Kind& k = kinds[i];
        const float* at = k.from == From::Absolute ? p : q;
        float* data = d->type_data;
        switch (k.carries) {
        // Degrees over 180 plus 0.5, so 0 degrees gives 0.5 and 90 gives 1.
        case Carries::Angle: d->value = sample.angles[k.axis] / 180.0f + 0.5f; break;
        case Carries::Normalised: d->value = normalised(at, k.axis); break;
        case Carries::Energy:
            // Uses the sample's raw position, not P or Q: the mean of its three normalised axes.
            d->value = (normalised(sample.position, 0) + normalised(sample.position, 1) +
                        normalised(sample.position, 2)) / 3.0f;
            break;
        case Carries::Rotation:
            if (data)
                M4_copy(data, r);
            break;
        case Carries::Turned:
            if (data) {
                M4_copy(data, r);
                // The rotation with its translation cleared.
                data[12] = data[13] = data[14] = 0.0f;
            }
            break;
        case Carries::Placed:
            if (data) {
                M4_copy(data, r);
                for (int j = 0; j < 3; ++j)
                    data[12 + j] = s * at[j];
            }
            break;
        case Carries::Flat:
            if (data) {
                data[0] = s * at[0];
                data[1] = s * at[1];
                data[2] = 0.0f;
            }
            break;
        case Carries::Vector:
            if (data)
                for (int j = 0; j < 3; ++j)
                    data[j] = s * at[j];
            break;
        }
    }
}

// The first sample with the letter, or null.
const SD_TrackerSample* sample_of(const SD_TrackerFrame* frame, char letter)
{
    for (int i = 0; i < frame->count; ++i)
        if (frame->samples[i].id == letter)
            return &frame->samples[i];
    return nullptr;
}

void driver_update(const SD_TrackerFrame* frame)
{
    float reference[16];
    // The translation moves the reference sensor to the origin. Without a reference sample, it
    // stays identity and Q equals the raw position.
    M4_copy(reference, M4_identity);
    if (const SD_TrackerSample* ref = sample_of(frame, settings.calibration_letter))
        for (int j = 0; j < 3; ++j)
            reference[12 + j] = -ref->position[j];
    for (int i = 0; i < frame->count; ++i) {
        const SD_TrackerSample& sample = frame->samples[i];
        // Sensor index from the letter: 'a' is 0.
        const int k = sample.id - 'a';
        const bool reference_sensor = sample.id == settings.calibration_letter;
        // A letter beyond the configured sensors has no devices of its own.
        if ((k < 0 || k >= settings.trackers) && !reference_sensor)
            continue;
        float b[16], r[16], p[3], q[3];
        SD_ultratrak_rotation(&sample, b);
        // r is the calibration times the sample's rotation, and p is the calibration applied to
        // the position.
        M4_mult(r, settings.calibration, b);
        M4_transform_point_to(p, settings.calibration, sample.position);
        M4_transform_point_to(q, reference, sample.position);
        if (k >= 0 && k < settings.trackers)
            set_devices(devices[k], sample, r, p, q);
        if (reference_sensor) {
            // The tracker pose the behaviour devices read: the reference
            // sensor's absolute position, scaled, and its rotation.
            const float placed[3] = {settings.scale * p[0], settings.scale * p[1], settings.scale * p[2]};
            SD_tracker_position_set(placed);
            SD_tracker_matrix_set(r);
        }
    }
    if (dummy && dummy->type_data)
        dummy->type_data[0] = dummy->type_data[1] = dummy->type_data[2] = 1.0f;
}

} // namespace

const SD_UltratrakSettings* SD_ultratrak_settings()
{
    return &settings;
}

void SD_ultratrak_reset()
{
    SD_ultratrak_connection_close();
    settings = defaults();
    std::memset(devices, 0, sizeof devices);
    dummy = nullptr;
}

SD_DeviceDriver* SD_ultratrak_register(const char* name, int value)
{
    if (name && std::strlen(name) > SD_ULTRATRAK_NAME_MAX) {
        // A cut device path would name another device.
        Report_out("ULTRATRAK: connection name longer than %d characters !!!\n", SD_ULTRATRAK_NAME_MAX);
        return nullptr;
    }
    // A null name stores an empty connection, which opens no serial port.
    std::snprintf(settings.connection, sizeof settings.connection, "%s", name ? name : "");
    // A value of 0 keeps the speed already set.
    if (value != 0)
        settings.speed = value;
    return device_driver_register("ULTRATRAK", SD_ultratrak_init, SD_ultratrak_exit, SD_ultratrak_update);
}

int SD_ultratrak_read_config(const char* path)
{
    TextReaderScope scope; // the driver starts inside the device table's first lookup
    // Returns 1 unless the reader reports a failure; a missing path or unopened file gives 0.
    if (!scope.ok() || !path || !Text_open(path))
        return 0;
    read_statements();
    const int ok = !Text_failed();
    Text_close();
    return ok;
}

int SD_ultratrak_configure()
{
    if (!SD_ultratrak_read_config(kConfigFile)) {
        // Without its configuration the driver does not start; the program goes on.
        Report_out("can't open configuration file '%s' !!!\n", kConfigFile);
        return 0;
    }
    // A missing or unreadable calibration does not stop the start.
    SD_ultratrak_read_calibration(kCalibrationFile);
    return 1;
}

int SD_ultratrak_init(int first_device)
{
    if (!SD_ultratrak_configure())
        return 0;
    const int n = settings.trackers;
    // The highest number used is the dummy's, first + (block + 1) * n; it is checked before any
    // device is made.
    const long last = static_cast<long>(first_device) + (SD_ULTRATRAK_BLOCK + 1L) * n;
    if (first_device < 0 || last > INT16_MAX) {
        // Device numbers are 16 bits: wrapped ones would land on other devices.
        Report_out("ULTRATRAK: device numbers %d to %ld do not fit !!!\n", first_device, last);
        return 0;
    }
    settings.first_device = first_device;
    make_devices(first_device, n);
    SD_tracker_processor_set(settings.processor);
    return SD_ultratrak_connection_open(settings.connection, settings.speed);
}

int SD_ultratrak_exit(SD_DeviceDriver*)
{
    SD_ultratrak_connection_close();
    return SD_tracker_store_reset();
}

void SD_ultratrak_rotation(const SD_TrackerSample* sample, float* out)
{
    float a[16];
    // A quarter turn about Y, then the sample's X, Y and negated Z angles in radians.
    M4_rotate_xyz_post(a, M4_identity, 0.0, kQuarterTurn, 0.0);
    M4_rotate_xyz(out, a, sample->angles[0] * kDegree, sample->angles[1] * kDegree, -sample->angles[2] * kDegree);
}

void SD_ultratrak_update(SD_DeviceDriver*)
{
    // Polling first lets a frame that just arrived land in the store before the lock. The unlock
    // follows every lock, even when no frame is returned.
    SD_ultratrak_connection_poll();
    const SD_TrackerFrame* frame = SD_tracker_frame_lock();
    if (frame)
        driver_update(frame);
    SD_tracker_frame_unlock();
}

// ----------------------------------------------------------- calibration

void SD_ultratrak_calibrate(const SD_TrackerSample* sample)
{
    if (!sample)
        return;
    float b[16];
    SD_ultratrak_rotation(sample, b);
    // The calibration is the inverse of this sensor's rotation, so r = C * B is identity while the
    // sensor holds that pose.
    M4_invert(settings.calibration, b);
}

void SD_ultratrak_calibration_run()
{
    const SD_TrackerFrame* frame = SD_tracker_frame_lock();
    Report_out("callibrate ULTRATRAK on tracker '%c'\n", settings.calibration_letter);
    if (frame)
        SD_ultratrak_calibrate(sample_of(frame, settings.calibration_letter));
    SD_tracker_frame_unlock();
    // The file is written even when no sample was found, and then it holds the unchanged
    // calibration.
    SD_ultratrak_write_calibration(kCalibrationFile);
}

int SD_ultratrak_write_calibration(const char* path)
{
    // The MATRIX word, then the matrix, in the form SD_ultratrak_read_calibration expects.
    return FIG_file_write(path, [](FILE* f) {
        std::fprintf(f, "MATRIX\n");
        Text_matrix_write(settings.calibration, f);
        std::fprintf(f, "\n\n\n");
    });
}

int SD_ultratrak_read_calibration(const char* path)
{
    if (!path || !Text_file_exists(path))
        return 0; // not calibrated yet: C stays
    TextReaderScope scope;
    if (!scope.ok() || !Text_open(path))
        return 0;
    float c[16];
    const int line = Text_line_number();
    const bool named = std::strcmp(Text_word_get(), "MATRIX") == 0;
    // Reads into c first, so a failed read keeps the previous calibration.
    const bool read = named && Text_finite_matrix_get(c, true) && !Text_failed();
    Text_close();
    // A calibration that does not read would leave the sensors uncalibrated without a word.
    if (!named)
        Report_err("Line %d: MATRIX expected, calibration '%s' not read !!!\n", line, path);
    else if (!read)
        Report_err("calibration '%s' not read !!!\n", path);
    if (read)
        M4_copy(settings.calibration, c);
    return read ? 1 : 0;
}

// ------------------------------------------------------------ connection

int SD_ultratrak_connection_open(const char* name, int value)
{
    // Closing first makes reopening restart the line state.
    SD_ultratrak_connection_close();
    if (!SD_tracker_store_create()) {
        Report_out("can't create tracker frame store !!!\n");
        return 0;
    }
    // Without a name, no serial port opens and only the store is used.
    if (!name || !*name)
        return 1; // frames come from whoever writes the store
    return SD_serial_open(&connection.port, name, value);
}

void SD_ultratrak_connection_poll()
{
    if (!SD_serial_is_open(&connection.port))
        return;
    // A bounded read per frame: a line that never pauses cannot hold the frame up.
    char buffer[4096];
    // At most 16 reads of 4096 bytes each per frame.
    for (int reads = 0; reads < 16; ++reads) {
        const long n = SD_serial_read(&connection.port, buffer, sizeof buffer);
        if (n <= 0)
            break;
        SD_tracker_lines_feed(&connection.lines, buffer, n);
    }
    SD_TrackerLines& lines = connection.lines;
    // Only the last complete frame assembled is written to the store.
    if (lines.has_frame) {
        SD_tracker_frame_write(lines.last.data(), static_cast<int>(lines.last.size()));
        lines.has_frame = false;
    }
}

void SD_ultratrak_connection_close()
{
    SD_serial_close(&connection.port);
    SD_tracker_lines_reset(&connection.lines);
}

const SD_TrackerLines* SD_ultratrak_lines()
{
    return &connection.lines;
}

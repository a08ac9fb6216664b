/*
 * Tests the tracker driver from the device side. A configuration file in the scratch directory is
 * registered, SD_devices_init builds the device table from it, and frames written straight into
 * the sample store become device values, vectors and matrices on the next SD_devices_update. The
 * expected matrices are worked out with the reference math in ref. Further tests cover the layout
 * of device numbers, calibration and its file, the order of statements, refused settings, and the
 * handling of a missing configuration or numbers that do not fit.
 */
#include "installation/tracker_driver.h"

#include "devices/device.h"
#include "devices/device_driver.h"
#include "tests/installation/input_fixture.h"
#include "tests/runtime/matrix_reference.h"
#include "tests/support/paths.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using input_test::name_of;
using input_test::sample;

constexpr double kDegree = 0.017453293005625408;

// Registration must come before SD_devices_init, and the devices see a frame only after the update
// that frame() runs.
class TrackerDriver : public input_test::InputTest {
protected:
    // The driver registered from this configuration and the device table built.
    void start(const std::string& config, const char* connection = "", int speed = 0)
    {
        file(".ULTRATRAK.device", config);
        ASSERT_NE(SD_ultratrak_register(connection, speed), nullptr);
        ASSERT_EQ(SD_devices_init(), 1);
    }
    // One frame of these samples, through the store, and one device update.
    void frame(std::initializer_list<SD_TrackerSample> samples)
    {
        const std::vector<SD_TrackerSample> v(samples);
        ASSERT_EQ(SD_tracker_frame_write(v.data(), static_cast<int>(v.size())), 1);
        SD_devices_update();
    }
    // A missing device gives NaN, which no EXPECT_FLOAT_EQ accepts, so a check on a device that
    // was never built fails instead of reading 0.
    float value(int number)
    {
        const SD_Device* d = SD_device_get(number);
        return d ? d->value : NAN;
    }
    const float* data(int number)
    {
        const SD_Device* d = SD_device_get(number);
        return d ? d->type_data : nullptr;
    }
};

// B of a sample worked out by hand: the quarter turn about y, then the
// sample's angles about x, y and -z.
ref::Mat rotation_by_hand(double rx, double ry, double rz)
{
    const ref::Mat a = ref::rot_y(1.5707963705062866);
    return ref::rot_z(-rz * kDegree) * ref::rot_y(ry * kDegree) * ref::rot_x(rx * kDegree) * a;
}

// Each sensor takes a block of seventeen numbers from DEVICE_BEGIN, and each kind has a fixed
// offset in the block, RotX 0 and TSL 8, whether or not the kinds before it are configured. After
// the blocks come one energy device per sensor, 134 and 135, and then 136.
TEST_F(TrackerDriver, TwoSensorsNumberTheirDevicesInBlocksOfSeventeen)
{
    start("DEVICE_BEGIN 100\nDEVICE_END 200\nNUMBER_TRACKERS 2\nDEVICES ROTX TSL ENERGY\n");
    const struct {
        int number;
        const char* name;
        int type;
    } want[] = {
        {100, "UT_A_ABS_RotX", 0},   {108, "UT_A_ABS_TSL", 2},  {117, "UT_B_ABS_RotX", 0},
        {125, "UT_B_ABS_TSL", 2},    {134, "UT_A_ENERGY", 32},  {135, "UT_B_ENERGY", 32},
        {136, "UT_DUMMY_ABS_TSL", 2},
    };
    for (const auto& w : want) {
        EXPECT_EQ(name_of(w.number), w.name) << w.number;
        ASSERT_NE(SD_device_get(w.number), nullptr);
        EXPECT_EQ(SD_device_get(w.number)->type, w.type) << w.name;
    }
    // Only the configured kinds: the rest of each block stays free.
    for (int n : {101, 103, 109, 116, 118, 133, 137})
        EXPECT_EQ(SD_device_get(n), nullptr) << n;
    EXPECT_EQ(SD_ultratrak_settings()->first_device, 100);
}

TEST_F(TrackerDriver, SamplesBecomeValuesVectorsAndMatrices)
{
    start("DEVICE_BEGIN 100\nNUMBER_TRACKERS 2\nSCALE_POSITION 2\nENVELOPE -10 10 0 4 -1 1\n"
          "DEVICES ROTX ROTY ROTZ ROT TRX TRY TRZ TXY TSL TSF REL_ROT REL_TRX REL_TRY REL_TRZ REL_TXY REL_TSL "
          "REL_TSF ENERGY\n");
    frame({sample('a', -90, 90, 45, 5, 1, 0.5f), sample('b', 10, 20, 30, 1, 3, -0.5f)});
    // Rotations: degrees / 180 + 0.5.
    EXPECT_FLOAT_EQ(value(100), 0.0f);
    EXPECT_FLOAT_EQ(value(101), 1.0f);
    EXPECT_FLOAT_EQ(value(102), 0.75f);
    // Positions on the envelope; not clamped.
    EXPECT_FLOAT_EQ(value(104), 0.75f);
    EXPECT_FLOAT_EQ(value(105), 0.25f);
    EXPECT_FLOAT_EQ(value(106), 0.75f);
    EXPECT_TRUE(ref::near_vec(data(107), 10, 2, 0));
    EXPECT_TRUE(ref::near_vec(data(108), 10, 2, 1));
    // B's matrices: rotation, with the scaled position, and without translation.
    const ref::Mat rb = rotation_by_hand(10, 20, 30);
    EXPECT_TRUE(ref::near_matrix(data(117 + 3), rb));
    EXPECT_TRUE(ref::near_matrix(data(117 + 9), rb * ref::translation(2, 6, -1)));
    EXPECT_TRUE(ref::near_matrix(data(117 + 10), rb));
    // Relative to the reference sensor 'a': Q = (1 - 5, 3 - 1, -0.5 - 0.5).
    EXPECT_FLOAT_EQ(value(117 + 11), (-4.0f + 10) / 20);
    EXPECT_FLOAT_EQ(value(117 + 12), 2.0f / 4);
    EXPECT_FLOAT_EQ(value(117 + 13), 0.0f);
    EXPECT_TRUE(ref::near_vec(data(117 + 14), -8, 4, 0));
    EXPECT_TRUE(ref::near_vec(data(117 + 15), -8, 4, -2));
    EXPECT_TRUE(ref::near_matrix(data(117 + 16), rb * ref::translation(-8, 4, -2)));
    // Energy from the raw position: (0.75 + 0.25 + 0.75) / 3.
    EXPECT_NEAR(value(134), (0.75 + 0.25 + 0.75) / 3, 1e-6);
    EXPECT_TRUE(ref::near_vec(data(136), 1, 1, 1));
}

// From DEVICE_BEGIN 10, TRX to TRZ sit at 14 to 16 and the energy at 10 + 17 = 27. The origin
// gives 0.5 for each of them.
TEST_F(TrackerDriver, OriginOfTheDefaultEnvelopeIsTheMiddle)
{
    start("DEVICE_BEGIN 10\nDEVICES TRX TRY TRZ ENERGY\n");
    frame({sample('a', 0, 0, 0, 0, 0, 0)});
    for (int n : {14, 15, 16, 27})
        EXPECT_FLOAT_EQ(value(n), 0.5f) << name_of(n);
}

// Only the first letter of the calibration word is kept. After the run and one update, sensor b at
// 17 has the identity rotation and a zero relative position. a's relative position is (1 - 4, 2 -
// 5, 3 - 6).
TEST_F(TrackerDriver, CalibratingMakesTheReferenceSensorTheIdentity)
{
    start("DEVICE_BEGIN 0\nCALLIBRATE_TRACKER bravo\nNUMBER_TRACKERS 2\nDEVICES ROT REL_TSL\n");
    EXPECT_EQ(SD_ultratrak_settings()->calibration_letter, 'b');
    frame({sample('a', 5, 6, 7, 1, 2, 3), sample('b', 30, -40, 70, 4, 5, 6)});
    sylvo_test::ReportCapture report;
    SD_ultratrak_calibration_run();
    EXPECT_EQ(report.out(), "callibrate ULTRATRAK on tracker 'b'\n");
    SD_devices_update();
    EXPECT_TRUE(ref::near_matrix(data(17 + 3), ref::Mat::identity()));
    EXPECT_TRUE(ref::near_vec(data(17 + 15), 0, 0, 0));
    // The other sensor turns relative to the reference: B_a . B_b^-1.
    const ref::Mat want = rotation_by_hand(5, 6, 7) * ref::inverse(rotation_by_hand(30, -40, 70));
    EXPECT_TRUE(ref::near_matrix(data(3), want));
    EXPECT_TRUE(ref::near_vec(data(15), -3, -3, -3));
    // The run wrote the calibration, which the next start reads back.
    const M4& c = SD_ultratrak_settings()->calibration;
    float kept[16];
    // The values are copied because c refers into the settings that the reset and the next start
    // rewrite.
    M4_copy(kept, c);
    SD_ultratrak_reset();
    SD_devices_free();
    start("DEVICE_BEGIN 0\nDEVICES ROT\n");
    EXPECT_TRUE(ref::near_matrix(SD_ultratrak_settings()->calibration, ref::Mat::from(kept), 1e-5));
}

// Reading the golden file and writing it back must give the same text. Entries 1 and 14 show that
// values other than the identity were read.
TEST_F(TrackerDriver, CalibrationFileRoundTrips)
{
    const std::string golden = sylvo_test::source_path("tests/installation/golden/ultratrak.callibration");
    ASSERT_EQ(SD_ultratrak_read_calibration(golden.c_str()), 1);
    ASSERT_EQ(SD_ultratrak_write_calibration("written"), 1);
    EXPECT_EQ(figure_test::read_text(dir + "/written"), figure_test::read_text(golden));
    const float* c = SD_ultratrak_settings()->calibration;
    EXPECT_FLOAT_EQ(c[1], -0.5f);
    EXPECT_FLOAT_EQ(c[14], 3.25f);
}

TEST_F(TrackerDriver, CalibrationFileThatDoesNotReadLeavesTheMatrix)
{
    const struct {
        const char* name;
        const char* text; // null: no file
    } cases[] = {
        {"missing", nullptr},
        {"other word", "MATRICES\n1 0 0 0\n0 1 0 0\n0 0 1 0\n5 5 5 1\n"},
        {"short", "MATRIX\n2 0 0 0\n0 2 0 0\n"},
        {"not a number", "MATRIX\n1 0 0 0\n0 1 0 0\n0 0 1 0\n1e99 0 0 1\n"},
    };
    // Each case removes the file first, so only the missing case finds none. Every failing read
    // returns 0 and leaves the identity in place.
    for (const auto& c : cases) {
        const std::string path = dir + "/calibration";
        std::remove(path.c_str());
        if (c.text)
            file("calibration", c.text);
        sylvo_test::ReportCapture quiet;
        EXPECT_EQ(SD_ultratrak_read_calibration(path.c_str()), 0) << c.name;
        EXPECT_TRUE(ref::near_matrix(SD_ultratrak_settings()->calibration, ref::Mat::identity())) << c.name;
    }
}

// Within one file, once a statement comes out of its turn, as PROCESSOR does after SCALE_POSITION,
// neither it nor the DEVICES after it is read. Each read_config call starts the order afresh, so a
// file that begins with PROCESSOR reads it. DEVICES takes kinds up to the first word that is not a
// kind, so TSL after GARBAGE is lost.
TEST_F(TrackerDriver, StatementsAreReadInTheirOrderOnly)
{
    // SCALE_POSITION before PROCESSOR is past its turn: neither is read after
    // it; DEVICES ends at the first word that is no kind.
    start("DEVICE_BEGIN 0\nSYNC_MODE 1\nNUMBER_TRACKERS 3\nSCALE_POSITION 4\nPROCESSOR 7\n"
          "DEVICES TSL ROTX\n");
    const SD_UltratrakSettings* s = SD_ultratrak_settings();
    EXPECT_EQ(s->trackers, 3);
    EXPECT_FLOAT_EQ(s->scale, 4.0f);
    EXPECT_EQ(s->processor, -1);
    EXPECT_EQ(s->kinds, 0);
    EXPECT_EQ(SD_tracker_sync(), 1);
    SD_ultratrak_reset();
    EXPECT_EQ(SD_ultratrak_read_config(figure_test::write_file(dir, "b", "DEVICES TRX ROT GARBAGE TSL\n").c_str()), 1);
    EXPECT_EQ(SD_ultratrak_settings()->kinds, SD_UT_TRX | SD_UT_ROT);
    EXPECT_EQ(SD_ultratrak_read_config(figure_test::write_file(dir, "c", "PROCESSOR 2\nSYNC_MODE 0\n").c_str()), 1);
    EXPECT_EQ(SD_ultratrak_settings()->processor, 2);
}

// After each refusal the defaults stay, one tracker and an x maximum of 998, and the read still
// returns 1. Line numbers count blank lines. Equal bounds, as in y's 5 5, are refused just like a
// reversed range.
TEST_F(TrackerDriver, SettingsThatWouldWriteOtherDevicesAreRefused)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"NUMBER_TRACKERS 0\n", "Line 1: NUMBER_TRACKERS must lie in 1..26, 0 ignored !!!\n"},
        {"NUMBER_TRACKERS 27\n", "Line 1: NUMBER_TRACKERS must lie in 1..26, 27 ignored !!!\n"},
        {"\nENVELOPE 0 1 5 5 0 1\n", "Line 2: ENVELOPE needs min < max on every axis, ignored !!!\n"},
        {"ENVELOPE 0 1 0 1 2 -2\n", "Line 1: ENVELOPE needs min < max on every axis, ignored !!!\n"},
    };
    for (const auto& c : cases) {
        SD_ultratrak_reset();
        sylvo_test::ReportCapture report;
        EXPECT_EQ(SD_ultratrak_read_config(figure_test::write_file(dir, "conf", c.text).c_str()), 1);
        EXPECT_EQ(report.out(), c.message) << c.text;
        EXPECT_EQ(SD_ultratrak_settings()->trackers, 1);
        EXPECT_FLOAT_EQ(SD_ultratrak_settings()->envelope[1], 998.0f);
    }
}

// Neither c nor the uppercase A changes anything: a's RotX stays 0.5, b's is 1, and both energies
// stay at 0.5 from the origin positions of a and b.
TEST_F(TrackerDriver, LetterBeyondTheSensorsWritesNothing)
{
    // With two sensors a 'c' would land on the energy devices' numbers.
    start("DEVICE_BEGIN 0\nNUMBER_TRACKERS 2\nDEVICES ROTX ENERGY\n");
    frame({sample('a', 0, 0, 0, 0, 0, 0), sample('c', 90, 0, 0, 998, 998, 998), sample('b', 90, 0, 0, 0, 0, 0),
           sample('A', 90, 0, 0, 998, 998, 998)});
    EXPECT_FLOAT_EQ(value(0), 0.5f);
    EXPECT_FLOAT_EQ(value(17), 1.0f);
    EXPECT_FLOAT_EQ(value(34), 0.5f);
    EXPECT_FLOAT_EQ(value(35), 0.5f);
}

TEST_F(TrackerDriver, WithoutItsConfigurationInitFailsAndTheProgramGoesOn)
{
    // Registered while the file was there, which is gone when the table is built.
    file(".ULTRATRAK.device", "DEVICE_BEGIN 50\n");
    ASSERT_NE(SD_ultratrak_register("", 0), nullptr);
    std::remove((dir + "/.ULTRATRAK.device").c_str());
    sylvo_test::ReportCapture report;
    // The init fails and builds no devices, yet SD_devices_init still returns 1.
    ASSERT_EQ(SD_devices_init(), 1);
    EXPECT_NE(report.out().find("can't open configuration file '.ULTRATRAK.device' !!!\n"), std::string::npos);
    EXPECT_NE(report.out().find("ULTRATRAK: init() failed !!!\n"), std::string::npos);
    EXPECT_EQ(SD_device_get(50), nullptr);
    SD_devices_update(); // no devices, no frame: nothing to do
}

// Four blocks from 32700 end at 32767, and the four energy devices and the one after them take
// 32768 to 32772. These exceed 32767, the largest signed 16-bit value, and the driver makes none
// of its devices.
TEST_F(TrackerDriver, DeviceNumbersBeyondSixteenBitsAreRefused)
{
    sylvo_test::ReportCapture report;
    start("DEVICE_BEGIN 32700\nNUMBER_TRACKERS 4\nDEVICES ROTX\n");
    EXPECT_NE(report.out().find("ULTRATRAK: device numbers 32700 to 32772 do not fit !!!\n"), std::string::npos);
    EXPECT_EQ(SD_device_find("UT_A_ABS_RotX"), nullptr);
}

TEST_F(TrackerDriver, ExitResetsTheStoreAndClosesTheLine)
{
    start("DEVICE_BEGIN 0\nDEVICES ROTX\n");
    frame({sample('a', 0, 0, 0, 0, 0, 0)});
    frame({sample('a', 0, 0, 0, 0, 0, 0)});
    EXPECT_EQ(SD_tracker_frame_counter(), 2);
    SD_devices_exit();
    EXPECT_EQ(SD_tracker_frame_counter(), 0);
}

TEST_F(TrackerDriver, WithoutAFrameTheDevicesKeepTheirValues)
{
    start("DEVICE_BEGIN 0\nDEVICES ROTX\n");
    // RotX at angle 0 would read 0.5, so 0 shows that no sample reached the devices.
    SD_devices_update();
    EXPECT_FLOAT_EQ(value(0), 0.0f);
}

} // namespace

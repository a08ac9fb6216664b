// The tracker connection: the line protocol, and the driver reading a
// tracker that is a pseudo-terminal standing in for the serial line.
#include "installation/tracker_driver.h"
#include "installation/tracker_lines.h"

#include "devices/device.h"
#include "tests/installation/input_fixture.h"
#include "tests/support/paths.h"
#include "tests/support/pty_pair.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// A line reads only when it has one lowercase letter followed by exactly six numbers, with blanks
// or tabs around them. The first three numbers become the angles and the last three the position.
// Signs, exponents and a leading dot are accepted. The parser refuses nan, 1e39 (beyond float
// range), a decimal comma, a trailing letter, an uppercase or two-letter id, a digit as id, and
// the empty line.
TEST(TrackerLines, OneLineReadsAsASampleOrNot)
{
    const struct {
        const char* line;
        bool reads;
        char letter;
        float numbers[6];
    } cases[] = {
        {"a 1 2 3 4 5 6", true, 'a', {1, 2, 3, 4, 5, 6}},
        {"  z\t-1.5 +2 3e2 -0.25 .5 7  ", true, 'z', {-1.5f, 2, 300, -0.25f, 0.5f, 7}},
        {"a 1 2 3 4 5", false, 0, {}},
        {"a 1 2 3 4 5 6 7", false, 0, {}},
        {"A 1 2 3 4 5 6", false, 0, {}},
        {"ab 1 2 3 4 5 6", false, 0, {}},
        {"1 1 2 3 4 5 6", false, 0, {}},
        {"a 1 2 3 4 5 nan", false, 0, {}},
        {"a 1 2 3 4 5 1e39", false, 0, {}},
        {"a 1,5 2 3 4 5 6", false, 0, {}},
        {"a 1 2 3 4 5 6x", false, 0, {}},
        {"", false, 0, {}},
    };
    for (const auto& c : cases) {
        SD_TrackerSample s {};
        // The parser takes a pointer and a length, not a terminated string, and returns 1 when the
        // line reads.
        const int r = SD_tracker_line_parse(c.line, static_cast<long>(std::strlen(c.line)), &s);
        EXPECT_EQ(r == 1, c.reads) << c.line;
        if (!c.reads || r != 1)
            continue;
        EXPECT_EQ(s.id, c.letter);
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(s.angles[k], c.numbers[k]) << c.line;
            EXPECT_FLOAT_EQ(s.position[k], c.numbers[3 + k]) << c.line;
        }
    }
}

// The first frame is a and b, ended by the first blank line; the second blank line adds no frame.
// 'nonsense' and the 300-character line of x's are the two dropped lines. The a sample after the
// blank lines waits in pending, because no blank line has ended its frame yet.
TEST(TrackerLines, FramesEndAtBlankLinesAndBadLinesAreCounted)
{
    SD_TrackerLines l;
    const std::string text = "a 1 2 3 4 5 6\nnonsense\nb 0 0 0 1 1 1\n\n\n"
                             "a 9 9 9 9 9 9\n" + std::string(300, 'x') + "\n";
    SD_tracker_lines_feed(&l, text.data(), static_cast<long>(text.size()));
    EXPECT_TRUE(l.has_frame);
    EXPECT_EQ(l.frames, 1);
    ASSERT_EQ(l.last.size(), 2u);
    EXPECT_EQ(l.last[1].id, 'b');
    EXPECT_EQ(l.dropped, 2);
    EXPECT_EQ(l.pending.size(), 1u);
    // Surplus samples of one frame (more than one per letter) are dropped.
    SD_TrackerLines many;
    std::string frame;
    for (int i = 0; i < 30; ++i)
        frame += "c 0 0 0 0 0 0\n";
    frame += "\n";
    SD_tracker_lines_feed(&many, frame.data(), static_cast<long>(frame.size()));
    // All thirty lines carry the letter c, and last keeps SD_TRACKER_FRAME_MAX of them. Only the
    // samples beyond that cap are counted as dropped.
    EXPECT_EQ(many.last.size(), static_cast<size_t>(SD_TRACKER_FRAME_MAX));
    EXPECT_EQ(many.dropped, 30 - SD_TRACKER_FRAME_MAX);
}

// start writes a configuration of two sensors from device 200, with sensor b named for calibration
// and ten kinds. It then registers the driver on the given connection and speed and builds the
// device table. An empty connection opens no line.
class TrackerConnection : public input_test::InputTest {
protected:
    void start(const std::string& connection, int speed = 0)
    {
        file(".ULTRATRAK.device", "DEVICE_BEGIN 200\nCALLIBRATE_TRACKER b\nNUMBER_TRACKERS 2\n"
                                  "DEVICES ROTX ROTY ROT TRX TRZ TSL TSF REL_TRY REL_TSF ENERGY\n");
        ASSERT_NE(SD_ultratrak_register(connection.c_str(), speed), nullptr);
        ASSERT_EQ(SD_devices_init(), 1);
    }
    // The driver of this configuration started on the line, one frame sent
    // over it and read; what the start reported.
    std::string start_and_send(const std::string& config, const std::string& frame)
    {
        input_test::inputs_reset();
        file(".ULTRATRAK.device", config);
        sylvo_test::PtyPair tracker;
        EXPECT_TRUE(tracker.ok());
        sylvo_test::ReportCapture report;
        EXPECT_NE(SD_ultratrak_register(tracker.path().c_str(), 0), nullptr);
        EXPECT_EQ(SD_devices_init(), 1);
        EXPECT_TRUE(tracker.send(frame));
        SD_devices_update();
        return report.all();
    }
    // Every value and every matrix or vector of the driver's devices.
    std::vector<float> readings()
    {
        std::vector<float> out;
        for (int n = 200; n <= 236; ++n) {
            const SD_Device* d = SD_device_get(n);
            if (!d)
                continue;
            out.push_back(d->value);
            const int size = d->type == 1 || d->type == 16 ? 16 : d->type == 2 ? 3 : 0;
            for (int k = 0; k < size; ++k)
                out.push_back(d->type_data[k]);
        }
        return out;
    }
};

// The recorded session cut into frames: each piece ends with its blank line.
std::vector<std::string> session_frames()
{
    const std::string text = figure_test::read_text(sylvo_test::source_path("tests/installation/data/tracker_session.txt"));
    std::vector<std::string> frames;
    std::string piece;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        piece += line + "\n";
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            frames.push_back(piece);
            piece.clear();
        }
    }
    return frames;
}

// The samples of a piece, read here on their own: letter and six numbers.
std::vector<SD_TrackerSample> samples_of(const std::string& piece)
{
    std::vector<SD_TrackerSample> out;
    std::istringstream in(piece);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        char letter;
        float v[6];
        if (!(fields >> letter) || letter < 'a' || letter > 'z')
            continue;
        if (fields >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5])
            out.push_back(input_test::sample(letter, v[0], v[1], v[2], v[3], v[4], v[5]));
    }
    return out;
}

// The session runs twice: first each piece's samples are written straight into the store, then the
// raw text is sent over a pseudo-terminal. After every update the readings of the two runs must
// match. The empty piece gets an update too, so both paths must leave the devices as they were.
TEST_F(TrackerConnection, RecordedSessionGivesTheDevicesOfDirectStoreWrites)
{
    const std::vector<std::string> frames = session_frames();
    ASSERT_EQ(frames.size(), 9u); // eight frames and one empty one
    // Written into the store directly.
    start("");
    std::vector<std::vector<float>> direct;
    for (const std::string& piece : frames) {
        const std::vector<SD_TrackerSample> s = samples_of(piece);
        if (!s.empty()) {
            ASSERT_EQ(SD_tracker_frame_write(s.data(), static_cast<int>(s.size())), 1);
        }
        SD_devices_update();
        direct.push_back(readings());
    }
    // Per sensor the readings are ROTX 1, ROTY 1, ROT 17, TRX 1, TRZ 1, TSL 4, TSF 17, REL_TRY 1
    // and REL_TSF 17, which makes 60. Two sensors give 120, and two energy values plus four
    // readings of the last device make 126.
    ASSERT_EQ(direct.back().size(), 2u * (1 + 1 + 17 + 1 + 1 + 4 + 17 + 1 + 17) + 2 + 4);
    input_test::inputs_reset();
    // Sent over the line, one frame a device update.
    sylvo_test::PtyPair tracker;
    ASSERT_TRUE(tracker.ok());
    start(tracker.path(), 38400);
    for (size_t f = 0; f < frames.size(); ++f) {
        ASSERT_TRUE(tracker.send(frames[f]));
        SD_devices_update();
        EXPECT_EQ(readings(), direct[f]) << "frame " << f;
    }
    // The empty piece adds no frame to either count.
    EXPECT_EQ(SD_tracker_frame_counter(), 8);
    EXPECT_EQ(SD_ultratrak_lines()->frames, 8);
    EXPECT_EQ(SD_ultratrak_lines()->dropped, 1); // the heading line
}

// The first write ends inside the number -998, so no frame is complete until the second write adds
// 98 and the blank line. The joined line shows in the values: b's angle 90 gives 90 / 180 + 0.5 =
// 1, and a's x of 998 gives 1 and z of -998 gives 0 on the default envelope.
TEST_F(TrackerConnection, LineSplitAcrossTwoWritesIsJoined)
{
    sylvo_test::PtyPair tracker;
    ASSERT_TRUE(tracker.ok());
    start(tracker.path());
    ASSERT_TRUE(tracker.send("b 90 0 0 0 0 0\na 0 0 0 998 0 -9"));
    SD_devices_update();
    EXPECT_EQ(SD_tracker_frame_counter(), 0); // the frame has not ended
    ASSERT_TRUE(tracker.send("98\n\n"));
    SD_devices_update();
    EXPECT_EQ(SD_tracker_frame_counter(), 1);
    EXPECT_FLOAT_EQ(SD_device_find("UT_B_ABS_RotX")->value, 1.0f);
    EXPECT_FLOAT_EQ(SD_device_find("UT_A_ABS_TrX")->value, 1.0f);
    EXPECT_FLOAT_EQ(SD_device_find("UT_A_ABS_TrZ")->value, 0.0f);
}

// One write holds two whole frames and a third without its blank line. The line reader counts both
// whole frames, but the frame counter rises by one. RotX is 1, from the second frame's 90, not 0
// from the first frame's -90.
TEST_F(TrackerConnection, OnlyTheLastWholeFrameOfAnUpdateIsInstalled)
{
    sylvo_test::PtyPair tracker;
    ASSERT_TRUE(tracker.ok());
    start(tracker.path());
    ASSERT_TRUE(tracker.send("a -90 0 0 0 0 0\n\na 90 0 0 0 0 0\n\na 0 0 0 0 0 0\n"));
    SD_devices_update();
    EXPECT_EQ(SD_tracker_frame_counter(), 1);
    EXPECT_FLOAT_EQ(SD_device_find("UT_A_ABS_RotX")->value, 1.0f);
    EXPECT_EQ(SD_ultratrak_lines()->frames, 2);
}

// A path that does not open reports the system's reason and fails the init, while an empty
// connection opens nothing and fails nothing. In both cases SD_devices_init still returns 1, since
// start asserts it.
TEST_F(TrackerConnection, LineThatDoesNotOpenFailsTheInit)
{
    const struct {
        std::string path;
        int speed;
        std::string message;
    } cases[] = {
        {dir + "/no-such-line", 0, "can't open line '" + dir + "/no-such-line': No such file or directory !!!\n"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        input_test::inputs_reset();
        sylvo_test::ReportCapture report;
        start(c.path, c.speed);
        const bool failed = report.out().find("ULTRATRAK: init() failed !!!\n") != std::string::npos;
        EXPECT_EQ(failed, !c.message.empty()) << c.path;
        // For the empty message find returns 0, so this check passes for any output; the failure
        // check above covers that case.
        EXPECT_EQ(report.out().find(c.message) != std::string::npos, true) << report.out();
    }
    // A name the settings cannot hold whole is refused, not cut.
    {
        sylvo_test::ReportCapture report;
        EXPECT_EQ(SD_ultratrak_register(std::string(101, 'x').c_str(), 0), nullptr);
        EXPECT_EQ(report.out(), "ULTRATRAK: connection name longer than 100 characters !!!\n");
    }
    sylvo_test::PtyPair tracker;
    ASSERT_TRUE(tracker.ok());
    input_test::inputs_reset();
    sylvo_test::ReportCapture report;
    start(tracker.path(), 12345);
    EXPECT_NE(report.out().find("can't set line '" + tracker.path() + "' to speed 12345 !!!\n"), std::string::npos);
}

TEST_F(TrackerConnection, AWordWhereANumberShouldBeIsToldAndTheRestOfTheConfigurationReads)
{
    // Each file has one bad statement; DEVICES after it must still make the
    // sensor's devices, and the refused setting keeps its default.
    const struct {
        const char* bad;
        const char* message;
    } cases[] = {
        {"SCALE_POSITION abc\n", "Line 2: SCALE_POSITION needs a number, 'abc' ignored !!!\n"},
        {"SCALE_POSITION nan\n", "Line 2: SCALE_POSITION needs a number, 'nan' ignored !!!\n"},
        {"SCALE_POSITION -inf\n", "Line 2: SCALE_POSITION needs a number, '-inf' ignored !!!\n"},
        {"SCALE_POSITION 2x\n", "Line 2: SCALE_POSITION needs a number, '2x' ignored !!!\n"},
        {"SCALE_POSITION 1e999\n", "Line 2: number out of range\n"},
        {"NUMBER_TRACKERS one\n", "Line 2: NUMBER_TRACKERS needs a whole number, 'one' ignored !!!\n"},
        {"PROCESSOR 1.5\n", "Line 2: PROCESSOR needs a whole number, '1.5' ignored !!!\n"},
        // Every number of a refused envelope is read past; the default stays whole.
        {"ENVELOPE -10 10 nan 10 -10 10\n", "Line 2: ENVELOPE needs a number, 'nan' ignored !!!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad);
        EXPECT_EQ(start_and_send(std::string("DEVICE_BEGIN 200\n") + c.bad + "DEVICES TRX TSL\n",
                                 "a 0 0 0 499 600 -200\n\n"),
                  c.message);
        const SD_Device* trx = SD_device_find("UT_A_ABS_TrX");
        const SD_Device* tsl = SD_device_find("UT_A_ABS_TSL");
        ASSERT_TRUE(trx && tsl) << "the sensor's devices are made";
        EXPECT_FLOAT_EQ(trx->value, 0.75f) << "x = 499 on the default envelope";
        EXPECT_FLOAT_EQ(tsl->type_data[0], 499.0f) << "the position scale stays 1";
        EXPECT_FLOAT_EQ(tsl->type_data[1], 600.0f);
        EXPECT_FLOAT_EQ(tsl->type_data[2], -200.0f);
        EXPECT_EQ(SD_ultratrak_settings()->trackers, 1);
        EXPECT_EQ(SD_ultratrak_settings()->processor, -1);
    }
}

TEST_F(TrackerConnection, CalibrationReadsWithACommaAfterEveryNumberOrSaysWhyNot)
{
    // C moves every position by (1, 2, 3): the fourth number of the first
    // three lines.
    const struct {
        const char* text;
        const char* message;
        float moved; // 1 when the calibration was read, 0 when C stayed
    } cases[] = {
        {"MATRIX\n1, 0, 0, 1, \n0, 1, 0, 2, \n0, 0, 1, 3, \n0, 0, 0, 1, \n\n\n", "", 1},
        {"MATRIX\n1, 0, 0, 1, \n0, 1, 0, 2, \n0, 0, 1, 3, \n0, 0, 0, 1\n\n\n", "", 1},
        {"MATRIX\n1 0 0 1\n0 1 0 2\n0 0 1 3\n0 0 0 1\n", "", 1},
        {"MATRICES\n1, 0, 0, 1, \n0, 1, 0, 2, \n0, 0, 1, 3, \n0, 0, 0, 1\n",
         "Line 1: MATRIX expected, calibration '.ULTRATRAK.callibration' not read !!!\n", 0},
        {"MATRIX\n1, 0, 0, 1, \n0, 1, 0, 2, \n", "Line 2: matrix of 16 numbers expected\n"
                                                 "calibration '.ULTRATRAK.callibration' not read !!!\n", 0},
        {"MATRIX\n1, 0, 0, 1, \n0, 1, 0, 2, \n0, 0, 1, inf, \n0, 0, 0, 1\n", "Line 2: matrix of 16 numbers expected\n"
                                                 "calibration '.ULTRATRAK.callibration' not read !!!\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        file(".ULTRATRAK.callibration", c.text);
        EXPECT_EQ(start_and_send("DEVICE_BEGIN 200\nDEVICES TSL\n", "a 0 0 0 10 20 30\n\n"), c.message);
        const SD_Device* tsl = SD_device_find("UT_A_ABS_TSL");
        ASSERT_NE(tsl, nullptr);
        EXPECT_FLOAT_EQ(tsl->type_data[0], 10 + 1 * c.moved);
        EXPECT_FLOAT_EQ(tsl->type_data[1], 20 + 2 * c.moved);
        EXPECT_FLOAT_EQ(tsl->type_data[2], 30 + 3 * c.moved);
    }
}

} // namespace

/*
 * Tests MIDI input end to end. A configuration file in the scratch directory decides which of the
 * SD_MIDI_IN_COUNT indexes each channel message drives and which indexes are buttons; a message
 * raises that index's event flag and value in the shared exchange record. The MIDI devices, made
 * at SD_devices_init in behaviour mode with MIDI-in state 2, take those values on
 * SD_devices_update, and the change devices read them one update later. Bytes written to a
 * pseudo-terminal port are cut into messages by the parser, which a separate test drives directly.
 */
#include "installation/midi_in.h"

#include "devices/device.h"
#include "installation/behaviour_device.h"
#include "tests/installation/input_fixture.h"
#include "tests/support/pty_pair.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class MidiIn : public input_test::InputTest {
protected:
    // The maps from this configuration (none: no file).
    std::string configure(const char* config)
    {
        // With a null configuration no file is written, so the reader falls back to its defaults
        // and reports the missing file; configure returns that report's error text and expects the
        // call to succeed either way.
        if (config)
            file(".sylvo_midi_in_config", config);
        sylvo_test::ReportCapture report;
        EXPECT_EQ(SD_midi_in_configure(), 1);
        return report.err();
    }
    // Which index the message drives, and the value it gives: (-1, 0) for none.
    static std::pair<int, float> driven(int status, int a, int b = 0)
    {
        // Every event flag is cleared first so that only the one this message raises is found; the
        // lowest raised index is the one reported.
        SD_MidiInExchange* ex = SD_midi_in_exchange();
        for (int i = 0; i < SD_MIDI_IN_COUNT; ++i)
            ex->events[i] = 0;
        SD_MidiMessage m {static_cast<uint8_t>(status), {static_cast<uint8_t>(a), static_cast<uint8_t>(b)}};
        SD_midi_in_message(&m);
        for (int i = 0; i < SD_MIDI_IN_COUNT; ++i)
            if (ex->events[i])
                return {i, ex->values[i]};
        return {-1, 0.0f};
    }
    // The device table in behaviour mode with MIDI-in state 2, which makes the MIDI devices.
    void start_devices()
    {
        // The device table only makes the MIDI devices with the behaviour extensions installed,
        // behaviour mode on and MIDI-in state 2, all set before SD_devices_init.
        SD_DeviceExtensions e {};
        SD_behaviour_extensions_fill(&e);
        SD_device_extensions_set(&e);
        SD_behaviour_mode_set(1);
        SD_midi_in_state_set(2);
        ASSERT_EQ(SD_devices_init(), 1);
    }
    static float device_value(int index) { return SD_device_get(SD_MIDI_IN_FIRST + index)->value; }
};

struct Probe {
    int status, a, b;
    int index; // -1: drives nothing
    float value;
};

TEST_F(MidiIn, ConfigurationsDecideWhichIndexAMessageDrives)
{
    // Values scale by 127 for controllers and notes and by 16383 for pitch bend: data 0x00, 0x40
    // make 8192, and 127, 127 make 16383, which is 1.0. A later block takes a number over from an
    // earlier one, and reading stops at an unknown command, so "DEVICE 6" after FOO never drives
    // anything.
    const struct {
        const char* name;
        const char* config; // null: no file
        std::vector<Probe> probes;
        const char* messages;
    } cases[] = {
        {"one controller", "DEVICE 3\nCHANNEL 0\nCONTROL 7\n",
         {{0xB0, 7, 127, 3, 1.0f}, {0xB1, 7, 64, -1, 0}, {0xB0, 8, 1, -1, 0}, {0x90, 7, 100, -1, 0}}, ""},
        {"button notes", "DEVICE BUTTON_LEFT\n  BUTTON\n  CHANNEL 9\n  NOTE 36-38\n",
         {{0x99, 36, 127, 9, 1.0f}, {0x99, 38, 127, 9, 1.0f}, {0x99, 35, 127, -1, 0}, {0x99, 39, 127, -1, 0},
          {0x98, 37, 127, -1, 0}},
         ""},
        {"backward range", "DEVICE 1 CHANNEL 0 CONTROL 10-5\n", {{0xB0, 10, 1, -1, 0}, {0xB0, 5, 1, -1, 0}}, ""},
        {"no file", nullptr,
         {{0xBF, 1, 127, 1, 1.0f}, {0xC0, 5, 0, 0, 1.0f}, {0xE3, 0x00, 0x40, 3, 8192.0f / 16383}, {0x9E, 60, 0, 0, 0.0f},
          {0x8D, 60, 64, 13, 0.0f}},
         "WARNING: failed to read .sylvo_midi_in_config !!!\n"},
        {"later block replaces", "DEVICE WORLD_CHANGE CHANNEL 2-3 PROGRAM 0-119 PITCH\nDEVICE 4 CHANNEL 3 PROGRAM 5\n",
         {{0xC2, 0, 0, 12, 1.0f}, {0xC3, 5, 0, 4, 1.0f}, {0xC3, 6, 0, 12, 1.0f}, {0xE2, 127, 127, 12, 1.0f},
          {0xE4, 1, 1, -1, 0}},
         ""},
        {"numbers outside the tables",
         "DEVICE 2 CHANNEL 14-20 CONTROL 118-125\nNOTE 126-127 PROGRAM -1-0\n",
         {{0xBF, 119, 5, 2, 5.0f / 127}, {0xBF, 120, 5, -1, 0}, {0x9F, 126, 1, 2, 1.0f / 127}, {0x9F, 127, 1, -1, 0},
          {0xCF, 0, 0, 2, 1.0f}},
         "line 1: CHANNEL 14-20 reaches outside 0-15, those numbers skipped\n"
         "line 1: CONTROL 118-125 reaches outside 0-119, those numbers skipped\n"
         "line 2: NOTE 126-127 reaches outside 0-126, those numbers skipped\n"
         "line 2: PROGRAM -1-0 reaches outside 0-119, those numbers skipped\n"},
        {"index outside", "DEVICE 14 CHANNEL 0 CONTROL 1\n", {{0xB0, 1, 1, -1, 0}},
         "line 1: DEVICE 14 outside 0-13, block skipped\n"},
        {"unknown device", "DEVICE SIDEWAYS CHANNEL 0 CONTROL 1\n", {{0xB0, 1, 1, -1, 0}},
         "line 1: unknown device ->SIDEWAYS, block skipped\n"},
        {"no DEVICE first", "CHANNEL 0\nCONTROL 1\n", {{0xB0, 1, 1, -1, 0}}, "line 1: unknown command ->CHANNEL\n"},
        {"unknown command stops", "DEVICE 5 CHANNEL 0 CONTROL 3\nFOO\nDEVICE 6 CHANNEL 0 CONTROL 4\n",
         {{0xB0, 3, 1, 5, 1.0f / 127}, {0xB0, 4, 1, -1, 0}}, "line 2: unknown command ->FOO\n"},
        {"missing number", "DEVICE 7 CHANNEL CONTROL 2\n", {{0xB0, 2, 1, -1, 0}}, "line 1: missing number after CHANNEL\n"},
        {"aftertouch drives nothing", nullptr, {{0xA0, 1, 1, -1, 0}, {0xD0, 1, 0, -1, 0}},
         "WARNING: failed to read .sylvo_midi_in_config !!!\n"},
    };
    for (const auto& c : cases) {
        // The file is removed before each case so that a case with no configuration does not read
        // the previous case's file.
        std::remove((dir + "/.sylvo_midi_in_config").c_str());
        EXPECT_EQ(configure(c.config), c.messages) << c.name;
        for (const Probe& p : c.probes) {
            const auto [index, value] = driven(p.status, p.a, p.b);
            EXPECT_EQ(index, p.index) << c.name << ": " << std::hex << p.status << " " << std::dec << p.a;
            EXPECT_FLOAT_EQ(value, p.value) << c.name << ": " << std::hex << p.status << " " << std::dec << p.a;
        }
    }
}

TEST_F(MidiIn, OnlyButtonBlocksMakeButtons)
{
    // Only the BUTTON_LEFT block carries BUTTON, so the other index it drives stays a knob.
    configure("DEVICE BUTTON_LEFT BUTTON CHANNEL 9 NOTE 36-38\nDEVICE 2 CHANNEL 0 CONTROL 1\n");
    const SD_MidiInExchange* ex = SD_midi_in_exchange();
    for (int i = 0; i < SD_MIDI_IN_COUNT; ++i)
        EXPECT_EQ(ex->button[i], i == SD_MIDI_BUTTON_LEFT ? 1 : 0) << i;
    std::remove((dir + "/.sylvo_midi_in_config").c_str());
    // Configuring again without a file clears the button flags the last configuration set.
    configure(nullptr); // defaults: no buttons
    for (int i = 0; i < SD_MIDI_IN_COUNT; ++i)
        EXPECT_EQ(SD_midi_in_exchange()->button[i], 0);
}

TEST_F(MidiIn, DevicesAreMadeOnceWithTheirNames)
{
    // With no configuration file the reader warns; the capture keeps that warning off the test
    // output.
    sylvo_test::ReportCapture quiet; // no configuration: its warning
    start_devices();
    const char* names[] = {"MIDI_0", "MIDI_1", "MIDI_2", "MIDI_3", "MIDI_4", "MIDI_5", "MIDI_6",
                           "MIDI_7", "MIDI_8", "MIDI_BUTTON_LEFT", "MIDI_BUTTON_SELECT", "MIDI_BUTTON_RIGHT",
                           "MIDI_WORLD_CHANGE", "MIDI_SUBWORLD_CHANGE"};
    for (int i = 0; i < SD_MIDI_IN_COUNT; ++i)
        EXPECT_EQ(input_test::name_of(SD_MIDI_IN_FIRST + i), names[i]);
    // The table ends right after the last MIDI device.
    EXPECT_EQ(SD_device_get(SD_MIDI_IN_FIRST + SD_MIDI_IN_COUNT), nullptr);
    const int count = SD_devices_table()->count;
    // Creating the MIDI devices a second time succeeds and adds nothing.
    EXPECT_EQ(midi_device_create(SD_devices_table()), 1);
    EXPECT_EQ(SD_devices_table()->count, count);
}

TEST_F(MidiIn, ButtonLastsOneFrameAndEventsClearWhenTaken)
{
    file(".sylvo_midi_in_config", "DEVICE BUTTON_SELECT BUTTON CHANNEL 0 NOTE 40\nDEVICE 0 CHANNEL 0 CONTROL 1\n");
    start_devices();
    const int select = SD_MIDI_IN_FIRST + SD_MIDI_BUTTON_SELECT;
    EXPECT_EQ(SD_midi_in_received(select), 0);
    // Press and release before the frame: the press is still seen.
    const SD_MidiMessage press {0x90, {40, 127}}, release {0x80, {40, 0}}, knob {0xB0, {1, 127}};
    SD_midi_in_message(&press);
    SD_midi_in_message(&release);
    SD_midi_in_message(&knob);
    // The press is held as received although a release followed it in the same batch.
    EXPECT_EQ(SD_midi_in_received(select), 1);
    SD_devices_update();
    EXPECT_FLOAT_EQ(device_value(SD_MIDI_BUTTON_SELECT), 1.0f);
    EXPECT_FLOAT_EQ(device_value(0), 1.0f);
    // Taking the frame's values clears the received flag.
    EXPECT_EQ(SD_midi_in_received(select), 0);
    EXPECT_EQ(SD_midi_in_any_changed(), 1);
    SD_devices_update();
    EXPECT_FLOAT_EQ(device_value(SD_MIDI_BUTTON_SELECT), 0.0f);
    EXPECT_FLOAT_EQ(device_value(0), 1.0f); // a knob stays where it was turned
    SD_devices_update();
    // After an update with no new message, nothing counts as changed.
    EXPECT_EQ(SD_midi_in_any_changed(), 0);
    // A device number past the MIDI devices reads as not received.
    EXPECT_EQ(SD_midi_in_received(SD_MIDI_IN_FIRST + 20), 0);
}

TEST_F(MidiIn, BytesFromThePortReachTheDevices)
{
    sylvo_test::PtyPair instrument;
    ASSERT_TRUE(instrument.ok());
    file(".sylvo_midi_in_config", "DEVICE 2 CHANNEL 0 CONTROL 7\nDEVICE 5 CHANNEL 0 CONTROL 8\n"
                                  "DEVICE 6 CHANNEL 1 PITCH\nDEVICE BUTTON_RIGHT BUTTON CHANNEL 0 NOTE 60\n");
    SD_midi_in_port_set(instrument.path().c_str());
    // The port must be set before the devices are made, since opening it belongs to making them.
    start_devices();
    // cc 7 = 64 and, by running status, cc 8 = 32 with a clock byte between
    // its two data bytes; then an exclusive block whose data would read as
    // cc 7 = 127 under the old running status; then data without a status.
    ASSERT_TRUE(instrument.send(std::string("\xB0\x07\x40\x08\xF8\x20\xF0\x07\x7F\x07\x7F\xF7\x07\x7F", 14)));
    SD_devices_update();
    EXPECT_FLOAT_EQ(device_value(2), 64.0f / 127);
    EXPECT_FLOAT_EQ(device_value(5), 32.0f / 127);
    // A message split over two reads, a system common message between.
    ASSERT_TRUE(instrument.send(std::string("\xF2\x01\x02\xE1\x00", 5)));
    SD_devices_update();
    EXPECT_FLOAT_EQ(device_value(6), 0.0f);
    // The leading 0x40 completes the pitch bend begun in the last read, 8192 of 16383; the note
    // then starts a new message on channel 0 and presses BUTTON_RIGHT.
    ASSERT_TRUE(instrument.send(std::string("\x40\x90\x3C\x7F", 4)));
    SD_devices_update();
    EXPECT_FLOAT_EQ(device_value(6), 8192.0f / 16383);
    EXPECT_FLOAT_EQ(device_value(SD_MIDI_BUTTON_RIGHT), 1.0f);
    SD_devices_update();
    EXPECT_FLOAT_EQ(device_value(SD_MIDI_BUTTON_RIGHT), 0.0f);
    // Once stopped the port is closed and nothing more arrives.
    SD_midi_in_stop();
    ASSERT_TRUE(instrument.send(std::string("\xB0\x07\x00", 3)));
    SD_devices_update();
    // The knob keeps the 64 it had before the port was stopped.
    EXPECT_FLOAT_EQ(device_value(2), 64.0f / 127);
}

TEST_F(MidiIn, PortThatDoesNotOpenMakesNoDevices)
{
    ASSERT_EQ(SD_devices_init(), 1);
    SD_midi_in_port_set((dir + "/no-port").c_str());
    sylvo_test::ReportCapture report;
    // A path that names nothing fails device creation, with the warning on standard output, and no
    // MIDI device is left in the table.
    EXPECT_EQ(midi_device_create(SD_devices_table()), 0);
    EXPECT_NE(report.out().find("CAN'T ESTHABLISH MIDI CONNECTION !!!\n"), std::string::npos);
    EXPECT_EQ(SD_device_find("MIDI_0"), nullptr);
}

TEST_F(MidiIn, WorldChangeDevicesReadTheirMidiDeviceWhenItChanged)
{
    // Programs 0 to 119 on channel 0 drive WORLD_CHANGE and controller 0 on channel 1 drives
    // SUBWORLD_CHANGE.
    file(".sylvo_midi_in_config", "DEVICE WORLD_CHANGE CHANNEL 0 PROGRAM 0-119\nDEVICE SUBWORLD_CHANGE CHANNEL 1 CONTROL 0\n");
    start_devices();
    SD_Device* world = SD_device_find("World Change");
    SD_Device* subworld = SD_device_find("SubWorld Change");
    // Just made, the MIDI device counts as changed once: its 0 is taken.
    SD_devices_update();
    SD_devices_update();
    EXPECT_FLOAT_EQ(world->value, 0.0f);
    const SD_MidiMessage program {0xC0, {3, 0}}, control {0xB1, {0, 127}};
    SD_midi_in_message(&program);
    SD_midi_in_message(&control);
    SD_devices_update(); // the MIDI devices take the values
    SD_devices_update(); // the change devices, made before them, see the change now
    EXPECT_FLOAT_EQ(world->value, 1.0f);
    EXPECT_FLOAT_EQ(subworld->value, 1.0f);
    // The reading itself: the record when the device changed, else the device.
    SD_Device record {};
    // With nothing new since the last update the device counts as unchanged, so the table's own
    // device comes back instead of the record.
    SD_devices_update();
    EXPECT_EQ(SD_midi_world_change(&record), SD_device_get(SD_MIDI_IN_FIRST + SD_MIDI_WORLD_CHANGE));
}

TEST(MidiBytes, MessagesCutFromTheStream)
{
    struct Got {
        std::vector<std::vector<int>> messages;
    } got;
    auto keep = [](const SD_MidiMessage* m, void* user) {
        static_cast<Got*>(user)->messages.push_back({m->status, m->data[0], m->data[1]});
    };
    SD_MidiParser p;
    // The leading 0x05 has no status and is dropped; 0xFE is a real-time byte and leaves the note
    // intact; 0x3E 0x00 and 0x06 reuse the running status; the exclusive block's data is dropped;
    // 0xF6 carries no data and clears the running status, so 0x30 is dropped; 0x40 0x50 after the
    // song select are dropped too.
    const uint8_t bytes[] = {0x05, 0x90, 0x3C, 0xFE, 0x7F, 0x3E, 0x00, 0xC1, 0x05, 0x06, 0xF0, 0x01, 0x02,
                             0x91, 0x10, 0x20, 0xF6, 0x30, 0xF3, 0x02, 0x40, 0x50, 0xF1};
    SD_midi_parse(&p, bytes, sizeof bytes, keep, &got);
    const std::vector<std::vector<int>> want = {{0x90, 0x3C, 0x7F}, {0x90, 0x3E, 0x00}, {0xC1, 0x05, 0},
                                                {0xC1, 0x06, 0},    {0x91, 0x10, 0x20}, {0xF6, 0, 0},
                                                {0xF3, 0x02, 0}};
    EXPECT_EQ(got.messages, want);
    EXPECT_EQ(p.status, 0xF1); // waiting for its data byte
}

} // namespace

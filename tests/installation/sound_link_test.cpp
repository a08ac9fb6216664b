// The sound-installation link's configuration, field encodings and
// messages, as they reach a loopback UDP peer, a pseudo-terminal line and
// the data file.
#include "installation/sound_link_transport.h"
#include "installation/subworld_hooks.h"
#include "tests/installation/sound_fixture.h"
#include "tests/support/pty_pair.h"
#include "tests/support/report_capture.h"
#include "tests/support/udp_listener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using sound_test::SoundTest;

// Builds a string of bytes from the given values, each cut to one byte.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// The same bytes as the ASCII packet form writes them.
std::string ascii(const std::string& b)
{
    std::string out;
    // Writes each byte as an unsigned decimal with one space between, so 254, 3, 6 becomes 254 3
    // 6.
    for (unsigned char c : b)
        out += (out.empty() ? "" : " ") + std::to_string(c);
    return out;
}

// Tests the messages and transports by acting on the link's settings and on hand-made entries
// directly, without a scene update.
class SoundLink : public SoundTest {
protected:
    // Writes the text as the link's configuration file and reads it; the result is 1 if the
    // reading went through.
    int configure(const std::string& text)
    {
        file(".velmaris.config", text);
        return SD_net_configure(".velmaris.config");
    }
    // A reference to the link's live settings. Writing a field changes the encodings and
    // transports at once, and SD_link_settings_reset puts them back.
    SD_LinkSettings& settings() { return *SD_link_settings(); }
    // An entry with every field of the messages set: PID 5, gene 3, under a
    // repeating ancestor, two value slots, positions k / 8 in order.
    SD_LinkEntry entry()
    {
        // The entry is zero-filled first, so any field not set below stays 0.
        SD_LinkEntry e {};
        e.state = SD_LINK_ANNOUNCED;
        e.pid = 5;
        e.gene = 3;
        e.multiplied = 1;
        e.weight = 0.5f;
        e.mult_value = 2;
        e.gene_weight_copy = 0.5f;
        e.value = 1.0f;
        e.slot_count = 2;
        e.slots[0].value = 0.25f;
        e.slots[1].value = 1.0f;
        for (int k = 0; k < 9; ++k)
            e.positions[k / 3][k % 3] = static_cast<float>(k) / 8.0f;
        e.reverb[0] = 0.5f;
        e.reverb[1] = 1.0f;
        e.reverb[2] = 0.0f;
        return e;
    }
    // The three messages of that entry with FLOAT_RANGE 1..253, worked out
    // by hand: a float v is 1 + trunc(v * 252).
    const std::string insert = bytes({254, 2, 6, 4, 2, 127});
    // The INSERT above is the start byte 254, kind 2, PID 5 + 1 = 6, gene 3 + 1 = 4, multiplied 1
    // + 1 = 2, and weight 0.5 as 1 + trunc(126) = 127. The DELETE is the start byte, kind 3 and
    // the PID.
    const std::string remove = bytes({254, 3, 6});
    // In the DYNAMIC the fade is gene weight 0.5 times value 1, giving 127. Slot 0.25 gives 1 +
    // trunc(63) = 64, and position 1/8 gives 1 + trunc(31.5) = 32. Reverb 0.5 to the 4th is
    // 0.0625, giving 1 + trunc(15.75) = 16.
    const std::string dynamic = bytes({254, 4, 6, 3, 127, 64, 253, 255, 255, 253, // fade, slots, multiplicator
                                       1, 32, 64, 95, 127, 158, 190, 221, 253,    // positions
                                       16, 253, 1,                                // reverb to the 4th
                                       127});                                     // weight
    // Sends the three messages of entry().
    void send_all()
    {
        // Sends INSERT, DELETE, DYNAMIC, the order every peer check here expects to receive.
        SD_LinkEntry e = entry();
        SD_link_msg_insert(&e);
        SD_link_msg_delete(&e);
        SD_link_msg_dynamic(&e);
    }
};

TEST_F(SoundLink, FieldEncodings)
{
    settings().float_min = 1; // the default float range 253..253 keeps every float at 253
    struct Case {
        const char* what;
        int (*encode)(float);
        float in;
        int want;
    };
    // PIDs go up by one and wrap past 252 to 1. Integers go up by one and stop at 253. Small
    // values go up by one. Floats are 1 + trunc(v * 252), held within 1..253, and NaN gives 1.
    const Case cases[] = {
        {"pid 0", [](float v) { return SD_link_encode_pid(static_cast<int>(v)); }, 0, 1},
        {"pid 253", [](float v) { return SD_link_encode_pid(static_cast<int>(v)); }, 253, 1},
        {"pid 252", [](float v) { return SD_link_encode_pid(static_cast<int>(v)); }, 252, 253},
        {"int 0", [](float v) { return SD_link_encode_int(static_cast<int>(v)); }, 0, 1},
        {"int 252", [](float v) { return SD_link_encode_int(static_cast<int>(v)); }, 252, 253},
        {"int 300", [](float v) { return SD_link_encode_int(static_cast<int>(v)); }, 300, 253},
        {"small 1", [](float v) { return SD_link_encode_small(static_cast<int>(v)); }, 1, 2},
        {"float 0.5", SD_link_encode_float, 0.5f, 127},
        {"float -1", SD_link_encode_float, -1.0f, 1},
        {"float 2", SD_link_encode_float, 2.0f, 253},
        {"float 1", SD_link_encode_float, 1.0f, 253},
        {"float nan", SD_link_encode_float, std::nanf(""), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.encode(c.in), c.want) << c.what;
    // The kept default float range sends 253 whatever the value.
    settings().float_min = 253;
    EXPECT_EQ(SD_link_encode_float(0.0f), 253);
    // A narrower integer range wraps the PIDs within it.
    settings().int_min = 10;
    settings().int_max = 19;
    EXPECT_EQ(SD_link_encode_pid(12), 12);
    EXPECT_EQ(SD_link_encode_int(9), 19);
    EXPECT_EQ(SD_link_encode_int(10), 19);
}

TEST_F(SoundLink, AsciiPacketsAndTheDataFile)
{
    // Under the default float range every float field would be 253.
    settings().float_min = 1;
    // A DELETE of PID 5 as the ASCII packet holds it.
    SD_LinkEntry e = entry();
    SD_link_msg_delete(&e);
    // SD_link_packet holds the last message as text; the DELETE of PID 5 carries the encoded PID
    // 6.
    EXPECT_EQ(SD_link_packet(), "254 3 6");
    // The file transport writes an INSERT as six bytes.
    ASSERT_EQ(configure("DEVICE FILE\nFILE \"out.dat\"\nFLOAT_RANGE 1 253\n"), 1);
    sylvo_test::ReportCapture capture;
    // Opening the file transport reports the name of the file it writes to.
    ASSERT_EQ(SD_link_transport_open(), 1);
    EXPECT_EQ(capture.out(), "writing to file: out.dat\n");
    SD_link_msg_insert(&e);
    // Closes the transport before reading, so every written byte is in the file.
    SD_link_transport_close();
    EXPECT_EQ(figure_test::read_text(dir + "/out.dat"), insert);
    // A file that cannot be made is told.
    ASSERT_EQ(configure("DEVICE FILE\nFILE \"no/such/dir/out.dat\"\n"), 1);
    EXPECT_EQ(SD_link_transport_open(), 0);
    EXPECT_NE(capture.out().find("can't open file no/such/dir/out.dat !!!\n"), std::string::npos);
    SD_link_msg_insert(&e); // nothing open: the bytes are counted, nothing written
}

TEST_F(SoundLink, UdpPeerGetsEveryMessageByteExactInBothForms)
{
    sylvo_test::UdpListener peer;
    ASSERT_TRUE(peer.ok());
    // Both packet forms go to the same peer, and the ASCII form sends each message as its bytes in
    // decimal.
    for (const char* form : {"BINARY", "ASCII"}) {
        SCOPED_TRACE(form);
        ASSERT_EQ(configure("FLOAT_RANGE 1 253\nUDP \"127.0.0.1\" " + std::to_string(peer.port()) + " " + form +
                            " PACKETSIZE 64\n"),
                  1);
        ASSERT_EQ(SD_link_transport_open(), 1);
        send_all();
        const bool binary = std::string(form) == "BINARY";
        const std::vector<std::string> want = binary ? std::vector<std::string> {insert, remove, dynamic}
                                                     : std::vector<std::string> {ascii(insert), ascii(remove),
                                                                                 ascii(dynamic)};
        EXPECT_EQ(peer.receive(), want);
        SD_link_transport_close();
        // Clears the hosts, so the next round's configuration starts from none.
        settings().host_count = 0;
    }
}

TEST_F(SoundLink, HostsAreConnectedInOrderAndAFailureStopsTheRest)
{
    sylvo_test::UdpListener a, b;
    ASSERT_TRUE(a.ok() && b.ok());
    const std::string pa = std::to_string(a.port()), pb = std::to_string(b.port());
    // There are three hosts. The first connects, the second has an empty name and cannot, and the
    // third comes after that failure.
    ASSERT_EQ(configure("UDP \"127.0.0.1\" " + pa + " BINARY\nUDP \"\" 7000\nUDP \"127.0.0.1\" " + pb + "\n"), 1);
    sylvo_test::ReportCapture capture;
    // The open fails as a whole, yet the first host stays connected and gets the messages sent
    // afterwards.
    EXPECT_EQ(SD_link_transport_open(), 0);
    EXPECT_EQ(capture.out(), "connect to host: 127.0.0.1 port: " + pa +
                                 "\nconnection esthablished\n"
                                 "connect to host:  port: 7000\ncan't connect to host  port 7000\n");
    SD_LinkEntry e = entry();
    SD_link_msg_delete(&e);
    EXPECT_EQ(a.receive(), std::vector<std::string> {bytes({254, 3, 6})});
    EXPECT_TRUE(b.receive().empty()) << "the host after the failed one stays unconnected";
}

TEST_F(SoundLink, SerialLineGetsTheSameBytes)
{
    sylvo_test::PtyPair line;
    ASSERT_TRUE(line.ok());
    // The pty's path serves as the serial device at 38400, and VERBOUS turns on a report of each
    // byte sent.
    ASSERT_EQ(configure("DEVICE SERIAL\nSERIAL \"" + line.path() + "\" 38400\nFLOAT_RANGE 1 253\nVERBOUS\n"), 1);
    ASSERT_EQ(SD_link_transport_open(), 1);
    sylvo_test::ReportCapture capture;
    send_all();
    // The line gets the raw bytes of all three messages back to back, the same as the binary UDP
    // form. The report shows the start byte 254 as -2.
    EXPECT_EQ(line.receive(), insert + remove + dynamic);
    // Verbose mode shows the serial bytes as signed numbers; a DYNAMIC message
    // only with "VERBOUS DYNAMIC".
    EXPECT_EQ(capture.out(), "start: -2\nINSERT: 2\npid: 6\ngene: 4\nmultiplied: 2\nweight: 127\n"
                             "------------------------------------\n"
                             "start: -2\nDELETE: 3\npid: 6\n------------------------------------\n");
    // Bytes counted so far, to show that a message sent with no line open still adds to the count.
    const long sent = SD_link_bytes_sent();
    SD_link_transport_close();
    // An unsupported speed, or a path that is no terminal, is refused with a message.
    struct Bad {
        std::string config;
        std::string message;
    };
    // 12345 is not a speed the line accepts, and /dev/null opens but is not a terminal. Each open
    // returns 0 with its own message.
    const Bad bad[] = {
        {"DEVICE SERIAL\nSERIAL \"" + line.path() + "\" 12345\n",
         "can't set line '" + line.path() + "' to speed 12345 !!!\n"},
        {"DEVICE SERIAL\nSERIAL \"/dev/null\" 9600\n", "can't use '/dev/null' as a serial line: not a terminal !!!\n"},
    };
    for (const Bad& b : bad) {
        ASSERT_EQ(configure(b.config), 1);
        sylvo_test::ReportCapture told;
        EXPECT_EQ(SD_link_transport_open(), 0);
        EXPECT_EQ(told.out(), b.message);
    }
    SD_LinkEntry e = entry();
    SD_link_msg_delete(&e); // no line open: counted, not written
    // The DELETE's three bytes are counted, though nothing is written.
    EXPECT_EQ(SD_link_bytes_sent(), sent + 3);
}

TEST_F(SoundLink, ConfigurationSetsEverySetting)
{
    sylvo_test::ReportCapture capture;
    // Uses every keyword the reader knows, once each; a line starting with # is passed over.
    ASSERT_EQ(configure("# the installation's link\n"
                        "SERIAL \"/dev/ttyS1\" 9600\nFILE \"link.dat\"\nDEVICE FILE\nSEND_ALL\nSEND_DYNAMIC\n"
                        "FRAME_DELAY 40\nMESSAGE_DELAY 7\nFADE_TIME 250\nFLOAT_RANGE 0 200\nINT_RANGE 3 100\n"
                        "GENE 4 0.9 0 1 0.2 0.8\nGENE 5 0.25\nOPTICAL_WEIGHT_MIN 0.3\nSTATIC_WEIGHT 0.6\n"
                        "MULTIPLICATION_WEIGHT 0.2\nAGE_RANGE 4\nPOSITION_FILTER 1 2 3 4\nVERBOUS DYNAMIC\n"
                        "REVERB_EXPONENT 2\nMAX_DISTANCE 30\nHANDSHAKE TEST\nPROC 3\n"),
              1);
    EXPECT_EQ(capture.out(), "");
    const SD_LinkSettings& s = settings();
    EXPECT_EQ(s.serial_device, "/dev/ttyS1");
    EXPECT_EQ(s.serial_speed, 9600);
    EXPECT_EQ(s.file_name, "link.dat");
    EXPECT_EQ(s.transport, SD_LINK_FILE);
    EXPECT_EQ(s.send_all, 1);
    EXPECT_EQ(s.frame_delay, 40);
    EXPECT_EQ(SD_link_frame_delay(), 40);
    EXPECT_EQ(s.message_delay, 7);
    EXPECT_EQ(s.position_delay, 7) << "MESSAGE_DELAY sets the position delay too";
    EXPECT_EQ(s.fade_time, 250);
    EXPECT_EQ(s.float_min, 0);
    EXPECT_EQ(s.float_max, 200);
    EXPECT_EQ(s.int_min, 3);
    EXPECT_EQ(s.int_max, 100);
    EXPECT_FLOAT_EQ(s.genes[4].weight, 0.9f);
    // GENE 4 0.9 0 1 0.2 0.8 takes the weight first and the rest as pairs: (0, 1) and (0.2, 0.8).
    EXPECT_EQ(s.genes[4].pair_count, 2);
    EXPECT_FLOAT_EQ(s.genes[4].pairs[1][1], 0.8f);
    EXPECT_FLOAT_EQ(s.genes[5].weight, 0.25f);
    // Gene 6 is not named, so it keeps the default weight 0.5.
    EXPECT_FLOAT_EQ(s.genes[6].weight, 0.5f);
    EXPECT_FLOAT_EQ(s.optical_weight_min, 0.3f);
    EXPECT_FLOAT_EQ(s.static_weight, 0.6f);
    EXPECT_FLOAT_EQ(s.multiplication_weight, 0.2f);
    EXPECT_EQ(s.age_range, 4);
    EXPECT_FLOAT_EQ(s.position_filter[3], 4.0f);
    // VERBOUS DYNAMIC sets both the verbose flag and the report of DYNAMIC messages.
    EXPECT_EQ(s.verbose, 1);
    EXPECT_EQ(s.verbose_dynamic, 1);
    EXPECT_FLOAT_EQ(s.reverb_exponent, 2.0f);
    EXPECT_EQ(s.handshake, 0) << "the handshake is for UDP only";
    EXPECT_EQ(s.test_flag, 1);
    EXPECT_EQ(s.processor, 3);
    // A missing file keeps every setting, the genes back at their defaults.
    std::filesystem::remove(dir + "/.velmaris.config");
    // A missing file is reported, yet the reading still returns 1.
    EXPECT_EQ(SD_net_configure(".velmaris.config"), 1);
    EXPECT_EQ(capture.out(), "can't open configuration file '.velmaris.config' !!!\n");
    EXPECT_EQ(s.fade_time, 250);
    EXPECT_FLOAT_EQ(s.genes[4].weight, 0.5f);
}

TEST_F(SoundLink, BadConfigurationsAreToldAndNothingEnds)
{
    // Eleven UDP lines, one more than the ten hosts the settings hold.
    std::string eleven;
    for (int i = 1; i <= 11; ++i)
        eleven += "UDP \"h" + std::to_string(i) + "\" 6666\n";
    struct Case {
        std::string config;
        int result;
        std::string message;
    };
    // An unknown word, or an unknown value after DEVICE, stops the reading with 0. A refused value
    // is reported with its line number, and the reading goes on to return 1.
    const Case cases[] = {
        {"FADE_TIME 5\nSPEED 3\nFADE_TIME 9\n", 0, "ERROR parsing '.velmaris.config' ->'SPEED'\n"},
        {"DEVICE TCP\n", 0, "ERROR parsing '.velmaris.config' ->'TCP'\n"},
        {"\"quoted\"\n", 0, "ERROR parsing '.velmaris.config' ->'\"quoted\"'\n"},
        {eleven, 1, "line 11: more than 10 hosts, host h11 ignored\n"},
        {"GENE 50 0.3\n", 1, "line 1: GENE 50 outside 0-49, ignored\n"},
        {"GENE -1 0.3\n", 1, "line 1: GENE -1 outside 0-49, ignored\n"},
        {"INT_RANGE 5 6\n", 1, "line 1: INT_RANGE 5 6 refused: it must lie within 0..253 with max >= min + 2\n"},
        {"INT_RANGE -1 100\n", 1,
         "line 1: INT_RANGE -1 100 refused: it must lie within 0..253 with max >= min + 2\n"},
        {"INT_RANGE 99999999999 0\n", 1, ""}, // the message names the number as read; checked below
        {"FLOAT_RANGE 10 9\n", 1, "line 1: FLOAT_RANGE 10 9 refused: it must lie within 0..253 with max >= min\n"},
        {"\nFLOAT_RANGE 0 254\n", 1,
         "line 2: FLOAT_RANGE 0 254 refused: it must lie within 0..253 with max >= min\n"},
        {"FADE_TIME\n", 1, "line 1: missing number after FADE_TIME\n"},
        {"MAX_DISTANCE 1\n", 1, "line 1: MAX_DISTANCE 1 refused\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        // Resets to the defaults before each case, so the checks below compare against them:
        // integers 1..253, floats 253..253 and gene weights 0.5.
        SD_link_settings_reset();
        sylvo_test::ReportCapture capture;
        EXPECT_EQ(configure(c.config), c.result);
        // For an empty expected message only the word refused is looked for, since the number is
        // reported as it was read.
        if (c.message.empty())
            EXPECT_NE(capture.out().find("refused"), std::string::npos) << capture.out();
        else
            EXPECT_EQ(capture.out(), c.message);
        // What was refused keeps its setting.
        EXPECT_EQ(settings().int_min, 1);
        EXPECT_EQ(settings().int_max, 253);
        EXPECT_EQ(settings().float_min, 253);
        EXPECT_FLOAT_EQ(settings().genes[49].weight, 0.5f);
    }
    // The ten hosts that fit are kept.
    configure(eleven);
    EXPECT_EQ(settings().host_count, 10);
    EXPECT_EQ(settings().hosts[9].name, "h10");
    // Reading stops at the unknown word: what came before it is kept.
    configure("FADE_TIME 5\nSPEED 3\nFADE_TIME 9\n");
    EXPECT_EQ(settings().fade_time, 5);
    // Through the core's start-up entry, the link then fails to start and the caller goes on.
    SD_subworld_hooks_install();
    sylvo_test::ReportCapture capture;
    // The start-up entry returns 0 with the same parse error that reading directly gives.
    EXPECT_EQ(SD_link_init(), 0);
    EXPECT_EQ(capture.out(), "ERROR parsing '.velmaris.config' ->'SPEED'\n");
}

TEST_F(SoundLink, HandshakeAcknowledgeIsClearedAfterEachMessage)
{
    sylvo_test::UdpListener peer;
    ASSERT_TRUE(peer.ok());
    // ACKNOWLEDGE sets the handshake flag checked next.
    ASSERT_EQ(configure("ACKNOWLEDGE\nUDP \"127.0.0.1\" " + std::to_string(peer.port()) + "\n"), 1);
    EXPECT_EQ(settings().handshake, 1);
    ASSERT_EQ(SD_link_transport_open(), 1);
    send_all();
    EXPECT_EQ(SD_link_acknowledge(), 0) << "computed while sending, then cleared; nothing waits";
    EXPECT_EQ(peer.receive().size(), 3u);
}

// Lines of the text that hold the part.
int lines_with(const std::string& text, const std::string& part)
{
    int n = 0;
    // Counts the places where part occurs in text, each search starting one character after the
    // last hit.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(SoundLink, ReopeningTheLinkReadsItsHostsAfresh)
{
    sylvo_test::UdpListener peer;
    ASSERT_TRUE(peer.ok());
    file(".velmaris.config", "FLOAT_RANGE 1 253\nUDP \"127.0.0.1\" " + std::to_string(peer.port()) + " BINARY\n");
    SD_LinkEntry e = entry();
    // Opens and closes four times with the same configuration. The host count and the single copy
    // of each DELETE show the host list is read afresh, not added to.
    for (int cycle = 1; cycle <= 4; ++cycle) {
        SCOPED_TRACE("open " + std::to_string(cycle));
        sylvo_test::ReportCapture quiet;
        // SD_link_open reads the configuration file itself, so each cycle reads the one host
        // again.
        ASSERT_EQ(SD_link_open(), 1);
        EXPECT_EQ(settings().host_count, 1);
        SD_link_msg_delete(&e);
        EXPECT_EQ(peer.receive(), std::vector<std::string> {remove}) << "each message arrives once";
        SD_link_close();
    }
}

TEST_F(SoundLink, ASerialReceiverThatStopsReadingIsToldOnceUntilItReadsAgain)
{
    sylvo_test::PtyPair line;
    ASSERT_TRUE(line.ok());
    ASSERT_EQ(configure("DEVICE SERIAL\nSERIAL \"" + line.path() + "\" 38400\nFLOAT_RANGE 1 253\n"), 1);
    ASSERT_EQ(SD_link_transport_open(), 1);
    SD_LinkEntry e = entry();
    // The report that follows a failed byte write on the line.
    const std::string error = " Error: " + line.path() + " : writing byte";
    // The receiver reads nothing: sooner or later the line is full.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        sylvo_test::ReportCapture report;
        int messages = 0;
        // Sends DYNAMICs until the first failed write is reported, giving up after 100000
        // messages.
        while (lines_with(report.out(), error) == 0 && messages < 100000) {
            SD_link_msg_dynamic(&e);
            ++messages;
        }
        ASSERT_EQ(lines_with(report.out(), error), 1) << "the line never filled";
        // 200 more messages while the line is still full add no further report.
        for (int more = 0; more < 200; ++more)
            SD_link_msg_dynamic(&e);
        EXPECT_EQ(lines_with(report.out(), error), 1) << "told once, not once a byte";
        // The report starts with a newline, and a space follows writing byte.
        EXPECT_EQ(report.out().rfind("\n Error: " + line.path() + " : writing byte ", 0), 0u) << report.out();
        // The receiver reads again: the next message goes through whole.
        while (!line.receive(50).empty()) {
        }
        // After the line is drained, the DELETE arrives as its three bytes, with no stray bytes
        // from the messages sent while it was full.
        SD_link_msg_delete(&e);
        EXPECT_EQ(line.receive(), remove);
    }
}

TEST_F(SoundLink, AnUnreachablePeerIsToldOnceUntilItIsBack)
{
    // Held by pointer so the listener can be destroyed and made again on the same port.
    auto peer = std::make_unique<sylvo_test::UdpListener>();
    ASSERT_TRUE(peer->ok());
    const int port = peer->port();
    ASSERT_EQ(configure("FLOAT_RANGE 1 253\nUDP \"127.0.0.1\" " + std::to_string(port) + " BINARY\n"), 1);
    ASSERT_EQ(SD_link_transport_open(), 1);
    SD_LinkEntry e = entry();
    // The report for a refused send; counting it checks that each outage is told once.
    const std::string told = "can't send to host 127.0.0.1 port " + std::to_string(port) + ": Connection refused\n";
    sylvo_test::ReportCapture report;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        peer.reset(); // the installation is switched off
        // Twenty DELETEs go to the closed port. Refusals come back on later sends, yet each outage
        // brings only one report.
        for (int frame = 0; frame < 20; ++frame)
            SD_link_msg_delete(&e);
        // One more report each round: one per outage, not one per message.
        EXPECT_EQ(lines_with(report.out(), told), round) << report.out();
        // Back on the same port: after at most one more refusal the messages arrive.
        peer = std::make_unique<sylvo_test::UdpListener>(port);
        ASSERT_TRUE(peer->ok());
        // Four sends go to the reopened peer. One may still meet the refusal left from before, so
        // at least three arrive.
        for (int frame = 0; frame < 4; ++frame)
            SD_link_msg_delete(&e);
        EXPECT_GE(peer->receive().size(), 3u);
        EXPECT_EQ(lines_with(report.out(), told), round) << "a refusal left over from before is not told again";
    }
}

} // namespace

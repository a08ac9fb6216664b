// Chunk nodes byte for byte in both formats' settings, and the paged output
// file under them: the same bytes as a plain stream after any seeks and
// writes, failures that fail and take their file with them.
#include "export/chunk_node.h"
#include "export/chunk_output.h"

#include "runtime/formula.h"
#include "tests/export/hex.h"
#include "tests/export/obj_check.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using export_test::hex;
using export_test::slurp;

// The bytes a node tree writes: fill(stream) makes and closes its nodes.
std::string written(const std::function<void(ChunkStream*)>& fill, size_t page = 64 * 1024, size_t pages = 64)
{
    // Every call writes the same scratch path, overwriting the last result.
    const std::string path = sylvo_test::scratch_dir() + "/chunk.bin";
    {
        ChunkStream s(page, pages);
        EXPECT_TRUE(s.open(path.c_str()));
        // The nodes fill makes are destroyed when fill returns, before close(), so their lengths
        // are written by then.
        fill(&s);
        EXPECT_TRUE(s.close());
    }
    return slurp(path);
}

// A root whose own data are the writes of one call, header left out.
std::string payload(int byteOrder, const std::function<void(ChunkNode&)>& write)
{
    const std::string bytes = written([&](ChunkStream* s) {
        // 0x4D4D has a 2-byte id and a 4-byte length, so substr(6) drops exactly that header.
        ChunkNode n(0x4D4D, 0, byteOrder, true, s);
        write(n);
    });
    return bytes.substr(6);
}

TEST(ChunkNode, StoredLengthsFollowEachFormat)
{
    // 3D Studio: the length counts the 6-byte header.
    EXPECT_EQ(hex(written([](ChunkStream* s) {
                  // Id 02 00, then length 10 (6 header + 4 payload) as 0A 00 00 00, then the int
                  // 3.
                  ChunkNode n(0x0002, 0, CHUNK_LITTLE_ENDIAN, true, s);
                  n.writeInt(3);
              })),
              "02 00 0A 00 00 00 03 00 00 00");
    // LightWave top level: big-endian, payload only.
    EXPECT_EQ(hex(written([](ChunkStream* s) {
                  // The id, then a big-endian length of 4, the payload "LWO2" only, with no header
                  // counted.
                  ChunkNode n("FORM", 0, 0, false, s);
                  n.writeId("LWO2");
              })),
              "46 4F 52 4D 00 00 00 04 4C 57 4F 32");
    // A 16-bit sub-chunk keeps only the low 16 bits of its size.
    const std::string big = written([](ChunkStream* s) {
        ChunkNode n("SURF", CHUNK_LENGTH_16, 0, false, s);
        // 32769 shorts are 65538 bytes, 0x10002; the 16-bit length keeps 0x0002.
        for (int i = 0; i < 65538 / 2; ++i)
            n.writeShort(0);
    });
    EXPECT_EQ(hex(big.substr(0, 6)), "53 55 52 46 00 02");
}

TEST(ChunkNode, DataWritersGiveTheFormatsBytes)
{
    const struct {
        const char* what;
        int order;
        std::function<void(ChunkNode&)> write;
        const char* bytes;
    } cases[] = {
        {"padded 2 characters", 0, [](ChunkNode& n) { n.writeString("ab", true); }, "61 62 00 00"},
        {"padded 3 characters", 0, [](ChunkNode& n) { n.writeString("abc", true); }, "61 62 63 00"},
        {"padded empty", 0, [](ChunkNode& n) { n.writeString("", true); }, "00 00"},
        {"2 characters", 0, [](ChunkNode& n) { n.writeString("ab", false); }, "61 62 00"},
        {"VX 0xFEFF", 1, [](ChunkNode& n) { n.writeVX(0xFEFF); }, "FE FF"},
        {"VX 0xFF00", 1, [](ChunkNode& n) { n.writeVX(0xFF00); }, "FF 00 FF 00"},
        {"VX 0x10000", 1, [](ChunkNode& n) { n.writeVX(0x10000); }, "FF 01 00 00"},
        {"int little", 1, [](ChunkNode& n) { n.writeInt(0x01020304); }, "04 03 02 01"},
        {"int big", 0, [](ChunkNode& n) { n.writeInt(0x01020304); }, "01 02 03 04"},
        {"short big", 0, [](ChunkNode& n) { n.writeShort(0x0102); }, "01 02"},
        {"float", 0, [](ChunkNode& n) { n.writeFloat(1.0f); }, "3F 80 00 00"},
        {"floats", 1,
         [](ChunkNode& n) {
             const float xyz[3] = {1, -2, 0.5f};
             n.writeFloats(xyz);
         },
         "00 00 80 3F 00 00 00 C0 00 00 00 3F"},
        {"id", 1, [](ChunkNode& n) { n.writeId("TXUV"); }, "54 58 55 56"},
        {"COLOR_24", 1, [](ChunkNode& n) { n.writeColor24Chunk(1.0f, 0.5f, 0.0f); }, "11 00 09 00 00 00 FF 7F 00"},
        {"LIN_COLOR_24", 1, [](ChunkNode& n) { n.writeLinColor24Chunk(1.0f, 0.5f, 0.0f); },
         "12 00 09 00 00 00 FF 7F 00"},
        // Out of range clamps: 1.2 would otherwise wrap to 50.
        {"COLOR_24 clamped", 1, [](ChunkNode& n) { n.writeColor24Chunk(1.2f, -0.5f, 0.999f); },
         "11 00 09 00 00 00 FF 00 FE"},
        {"percent 0.1", 1, [](ChunkNode& n) { n.writePercentChunk(0.1f); }, "30 00 08 00 00 00 0A 00"},
        {"percent 1.0", 1, [](ChunkNode& n) { n.writePercentChunk(1.0f); }, "30 00 08 00 00 00 64 00"},
        {"percent 0.7f truncates", 1, [](ChunkNode& n) { n.writePercentChunk(0.7f); }, "30 00 08 00 00 00 45 00"},
        {"percent negative", 1, [](ChunkNode& n) { n.writePercentChunk(-0.5f); }, "30 00 08 00 00 00 CE FF"},
        {"raw", 1, [](ChunkNode& n) { n.writeRaw("xyz", 3); }, "78 79 7A"},
    };
    // Order 1 writes little-endian and order 0 big-endian, as the int cases show.
    for (const auto& c : cases)
        EXPECT_EQ(hex(payload(c.order, c.write)), c.bytes) << c.what;
}

TEST(ChunkNode, ChildrenCountIntoTheirParents)
{
    // Exclusive children one after the other, a grandchild, lengths patched.
    const std::string bytes = written([](ChunkStream* s) {
        ChunkNode root(0x4D4D, 0, CHUNK_LITTLE_ENDIAN, true, s);
        ChunkNode* a = root.openChild(0x0002);
        ASSERT_NE(a, nullptr);
        // While a is open, neither a second exclusive child nor a presized child is accepted.
        EXPECT_EQ(root.openChild(0x3D3D), nullptr) << "a second exclusive child is refused";
        EXPECT_EQ(root.openPresizedChild("PNTS", 0, 4), nullptr) << "no presized child beside it";
        a->writeShort(1);
        root.closeChild(0x0002);
        ChunkNode* b = root.openChild(0x3D3D);
        ASSERT_NE(b, nullptr);
        ChunkNode* c = b->openChild(0x3D3E);
        c->writeInt(7);
        b->closeChild(0x3D3E);
        root.closeChild(0x3D3D);
        // Closing an id that is not open changes nothing.
        root.closeChild(0x1234); // not open: nothing
        // Child a is 6 + 2 = 8 bytes, child b is 6 + (6 + 4) = 16, so the root's total of 0x1E =
        // 30 is 6 + 24.
        EXPECT_EQ(root.payloadSize(), 8u + 16u);
    });
    EXPECT_EQ(hex(bytes), "4D 4D 1E 00 00 00 "
                          "02 00 08 00 00 00 01 00 "
                          "3D 3D 10 00 00 00 3E 3D 0A 00 00 00 07 00 00 00");
}

TEST(ChunkNode, PresizedSiblingsFillInParallel)
{
    // Two reservations filled point, entry, point, entry; the FORM counts
    // what was written, the reservations keep their sizes.
    const std::string bytes = written([](ChunkStream* s) {
        ChunkNode form("FORM", 0, 0, false, s);
        form.writeId("LWO2");
        ChunkNode* p = form.openPresizedChild("PNTS", 0, 4);
        ChunkNode* v = form.openPresizedChild("VMAP", 0, 4);
        ASSERT_TRUE(p && v);
        // Presized children do not count as the open exclusive child.
        EXPECT_FALSE(form.childOpen());
        EXPECT_EQ(form.openChild("POLS", 0), nullptr) << "no exclusive child while presized ones are open";
        // A second child with an id already open is refused.
        EXPECT_EQ(form.openPresizedChild("PNTS", 0, 2), nullptr) << "one child per id";
        for (int i = 0; i < 2; ++i) {
            // The entries are interleaved, but each lands in its own 4-byte reservation.
            p->writeShort(static_cast<uint16_t>(0x1110 + i));
            v->writeShort(static_cast<uint16_t>(0x2220 + i));
        }
        form.closeChild("PNTS");
        form.closeChild("VMAP");
        ChunkNode* pols = form.openChild("POLS", 0);
        ASSERT_NE(pols, nullptr);
        pols->writeId("FACE");
        form.closeChild("POLS");
    });
    // FORM length 0x28 = 40: 4 for "LWO2" plus three 12-byte children.
    EXPECT_EQ(hex(bytes), "46 4F 52 4D 00 00 00 28 4C 57 4F 32 "
                          "50 4E 54 53 00 00 00 04 11 10 11 11 "
                          "56 4D 41 50 00 00 00 04 22 20 22 21 "
                          "50 4F 4C 53 00 00 00 04 46 41 43 45");
}

TEST(ChunkNode, AHeaderNeverLandsInsideAListFilledOutOfStep)
{
    // One entry of each list, then a third presized chunk: its header goes
    // after both reservations, not after the last entry written.
    const std::string bytes = written([](ChunkStream* s) {
        ChunkNode form("FORM", 0, 0, false, s);
        ChunkNode* p = form.openPresizedChild("PNTS", 0, 4);
        ChunkNode* v = form.openPresizedChild("VMAP", 0, 4);
        p->writeShort(0x1111);
        v->writeShort(0x2222);
        // BBOX opens while PNTS and VMAP each hold only one entry.
        ChunkNode* b = form.openPresizedChild("BBOX", 0, 2);
        b->writeShort(0x3333);
        p->writeShort(0x4444);
        v->writeShort(0x5555);
        form.closeChild("BBOX");
        form.closeChild("PNTS");
        form.closeChild("VMAP");
    });
    // BBOX's header follows both full 12-byte reservations; the FORM length 0x22 = 34 is 12 + 12 +
    // 10.
    EXPECT_EQ(hex(bytes), "46 4F 52 4D 00 00 00 22 "
                          "50 4E 54 53 00 00 00 04 11 11 44 44 "
                          "56 4D 41 50 00 00 00 04 22 22 55 55 "
                          "42 42 4F 58 00 00 00 02 33 33");
}

TEST(ChunkNode, ChildrenLeftOpenCloseWithTheirParent)
{
    const std::string bytes = written([](ChunkStream* s) {
        ChunkNode root(0x4D4D, 0, CHUNK_LITTLE_ENDIAN, true, s);
        ChunkNode* editor = root.openChild(0x3D3D);
        ChunkNode* object = editor->openChild(0x4000);
        object->writeString("a", false);
        // neither closed: the root's destruction closes and counts both
    });
    // Inner lengths: object 6 + 2 = 8, editor 6 + 8 = 14 (0E), root 6 + 14 = 20 (14).
    EXPECT_EQ(hex(bytes), "4D 4D 14 00 00 00 3D 3D 0E 00 00 00 00 40 08 00 00 00 61 00");
}

TEST(ChunkNode, AFailedStreamWritesNothingAndRefusesNothing)
{
    ChunkStream s;
    EXPECT_FALSE(s.open("/nonexistent-dir/x.3ds"));
    EXPECT_FALSE(s.good());
    ChunkNode root(0x4D4D, 0, CHUNK_LITTLE_ENDIAN, true, &s);
    // Nodes are still handed out on a failed stream, so callers need no null checks.
    ChunkNode* c = root.openChild(0x0002);
    ASSERT_NE(c, nullptr);
    c->writeInt(3);
    // Writes to a failed stream count nothing; a node with a null stream does the same.
    EXPECT_EQ(c->payloadSize(), 0u);
    root.closeChild(0x0002);
    ChunkNode none(0x4D4D, 0, CHUNK_LITTLE_ENDIAN, true, nullptr);
    none.writeInt(1);
    EXPECT_EQ(none.payloadSize(), 0u);
    EXPECT_FALSE(s.close());
}

// ------------------------------------------------------------ the file

// The paged file against a plain model of the same seeks and writes, with
// pages small enough that every kind of page history occurs.
TEST(ChunkStream, AnyOrderOfSeeksAndWritesGivesThePlainStreamsBytes)
{
    // With 16-byte pages and only 1, 2 or 5 of them, a file of a few thousand bytes spans far more
    // pages than are held.
    for (const size_t pages : {1u, 2u, 5u}) {
        SCOPED_TRACE(pages);
        std::string model;
        // A fixed seed makes the 3000 steps the same on every run.
        uint32_t state = 99;
        const std::string bytes = written(
            [&](ChunkStream* s) {
                uint64_t pos = 0;
                for (int step = 0; step < 3000; ++step) {
                    // Values 0 to 2 seek, 3 to 7 write random bytes, 8 and 9 write zeros.
                    const int what = SF_random_step(&state) % 10;
                    if (what < 3) {
                        // Seeks may land up to 39 bytes past the current end; the model fills such
                        // gaps with zeros through resize.
                        pos = static_cast<uint64_t>(SF_random_step(&state)) % (model.size() + 40);
                        s->seek(pos);
                        continue;
                    }
                    const size_t n = static_cast<size_t>(SF_random_step(&state) % 70);
                    std::string data(n, '\0');
                    if (what < 8)
                        for (char& c : data)
                            c = static_cast<char>(1 + SF_random_step(&state) % 255);
                    if (model.size() < pos + n)
                        model.resize(pos + n, '\0');
                    model.replace(pos, n, data);
                    if (what < 8)
                        s->write(data.data(), n);
                    else
                        s->write_zeros(n);
                    pos += n;
                    // After each write, tell must agree with the model's position.
                    ASSERT_EQ(s->tell(), pos);
                }
            },
            16, pages);
        EXPECT_EQ(bytes, model);
    }
}

TEST(ChunkStream, AReservationNeverFilledStillMakesTheFileLong)
{
    const std::string bytes = written([](ChunkStream* s) {
        s->write("ab", 2);
        // A zero run never filled afterwards must still appear on disk: 2 + 100000 bytes, all zero
        // after the first two.
        s->write_zeros(100000);
    });
    ASSERT_EQ(bytes.size(), 100002u);
    EXPECT_EQ(bytes.find_first_not_of('\0', 2), std::string::npos);
}

TEST(ChunkStream, WriteFailuresFailAndLeaveNoRegularFile)
{
    const std::string dir = sylvo_test::scratch_dir();
    // /dev/full accepts an open but fails writes, so the failure shows up at close.
    if (std::filesystem::exists("/dev/full")) {
        ChunkStream full;
        ASSERT_TRUE(full.open("/dev/full"));
        full.write("x", 1);
        EXPECT_FALSE(full.close()) << "a full disk is a failure";
        EXPECT_TRUE(std::filesystem::exists("/dev/full")) << "a device is never removed";
    }
    // A file that failed after we created it goes; one we could not open stays.
    const std::string made = dir + "/made.3ds";
    ChunkStream s;
    ASSERT_TRUE(s.open(made.c_str()));
    s.write("abc", 3);
    // fail() marks the stream failed; close then answers false and removes the file the stream
    // created.
    s.fail();
    EXPECT_FALSE(s.close());
    EXPECT_FALSE(std::filesystem::exists(made));

    const std::string kept = dir + "/readonly.3ds";
    std::ofstream(kept) << "user data";
    ::chmod(kept.c_str(), 0400);
    if (::geteuid() != 0) {
        ChunkStream r;
        EXPECT_FALSE(r.open(kept.c_str()));
        EXPECT_FALSE(r.close());
        EXPECT_EQ(slurp(kept), "user data");
    }
    // A FIFO without a reader fails at once instead of waiting.
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ChunkStream f;
    EXPECT_FALSE(f.open(fifo.c_str()));
}

TEST(ChunkOutput, SharedStateOfTheChunkWriters)
{
    // The generator: the formula generator's steps on a state of its own.
    SF_random_seed(5);
    const double formula_next = SF_random();
    SF_random_seed(5);
    ChunkRandom_seed(1234);
    // Five ChunkRandom_next values must equal SF_random_step applied to a state seeded with 1234.
    uint32_t state = 1234;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ChunkRandom_next(), SF_random_step(&state));
    EXPECT_EQ(SF_random(), formula_next) << "the formulas' sequence is left alone";

    ThreeDS_warning_clear();
    EXPECT_EQ(ThreeDS_warning_get(), nullptr);
    // Appended warnings pile up in order; after a clear they read as nullptr.
    ThreeDS_warning_append("one\n");
    ThreeDS_warning_append("two\n");
    EXPECT_STREQ(ThreeDS_warning_get(), "one\ntwo\n");
    ThreeDS_warning_clear();
    EXPECT_EQ(ThreeDS_warning_get(), nullptr);

    // With nothing open, close answers 0; after a good open, close answers 1 and get answers
    // nullptr.
    EXPECT_EQ(ChunkOutput_close(), 0) << "nothing open";
    const std::string path = sylvo_test::scratch_dir() + "/shared.bin";
    ChunkStream* s = ChunkOutput_open(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ChunkOutput_get(), s);
    s->write("ok", 2);
    EXPECT_EQ(ChunkOutput_close(), 1);
    EXPECT_EQ(ChunkOutput_get(), nullptr);
    EXPECT_EQ(slurp(path), "ok");
    // Even an unreachable path gives a stream; the failure shows only when close answers 0.
    ASSERT_NE(ChunkOutput_open("/nonexistent-dir/x"), nullptr);
    EXPECT_EQ(ChunkOutput_close(), 0);
}

} // namespace

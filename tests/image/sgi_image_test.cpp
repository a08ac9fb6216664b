/*
 * Tests the SGI image library at two levels. The first is the run-length coder, rle_compact and
 * rle_expand, on single rows. The second is whole files written with iopen, putrow and iclose and
 * read back with iopen and getrow. File bytes are checked against the SGI layout: big-endian
 * header fields and, for RLE files, start and length tables after the 512-byte header. Reading is
 * also run on copies with every multi-byte field reversed, and error paths are checked by their -1
 * or null result and by the messages MessageCapture collects.
 */
#include "image/sgi_image.h"

#include "tests/image/image_test_util.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace image_test;

namespace {

// Encodes a row of 16-bit samples. The buffer is twice rle_compact_bound so that 2-byte output
// fits. The returned count is in units of out_bpp bytes, so the size in bytes is n*out_bpp.
std::vector<uint8_t> encode(const std::vector<uint16_t>& row, int out_bpp = 1)
{
    std::vector<uint8_t> out(rle_compact_bound(row.size()) * 2);
    int n = rle_compact(row.data(), 2, out.data(), out_bpp, static_cast<int>(row.size()));
    out.resize(static_cast<size_t>(n) * out_bpp);
    return out;
}

// Reads a big-endian 16-bit value at byte offset at.
uint16_t be16(const std::string& b, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]));
}

uint32_t be32(const std::string& b, size_t at)
{
    return static_cast<uint32_t>(be16(b, at)) << 16 | be16(b, at + 2);
}

TEST(SgiRle, EncodesRowsAsTheFormatDefines)
{
    // A count with the high bit clear repeats the next sample that many times; 0x80|n is followed
    // by n literal samples; 0 ends the row. In these cases the final two samples come out as
    // repeats of one, so 8 9 10 11 becomes 82 08 09, then 01 0A and 01 0B.
    struct Case {
        std::vector<uint16_t> row;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{1, 1, 1, 1, 2, 3}, {0x04, 0x01, 0x01, 0x02, 0x01, 0x03, 0x00}},
        {{5, 6, 7, 7, 7, 7, 8, 9, 10, 11}, {0x82, 0x05, 0x06, 0x04, 0x07, 0x82, 0x08, 0x09, 0x01, 0x0A, 0x01, 0x0B, 0x00}},
        {{1, 2}, {0x01, 0x01, 0x01, 0x02, 0x00}},
        {{9}, {0x01, 0x09, 0x00}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode(c.row), c.bytes);
        // Decoding must return the row's length and give back the original samples.
        std::vector<uint16_t> back(c.row.size());
        EXPECT_EQ(rle_expand(c.bytes.data(), c.bytes.size(), 1, back.data(), 2, static_cast<int>(back.size())),
                  static_cast<int>(c.row.size()));
        EXPECT_EQ(back, c.row);
    }
}

TEST(SgiRle, LongRunsSplitAt126)
{
    // 300 equal samples split into repeats of 126 + 126 + 48, each count followed by the sample.
    std::vector<uint16_t> same(300, 7);
    EXPECT_EQ(encode(same), (std::vector<uint8_t>{126, 7, 126, 7, 48, 7, 0}));

    // A literal run of 300 distinct samples: 126 + 126 + 46 literals, then
    // the last two samples as single repeats.
    std::vector<uint16_t> ramp(300);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint16_t>(i & 0xFF);
    std::vector<uint8_t> bytes = encode(ramp);
    // The literal headers sit at 0, at 127 (1 + 126) and at 254 (127 + 1 + 126).
    EXPECT_EQ(bytes[0], 0x80 | 126);
    EXPECT_EQ(bytes[127], 0x80 | 126);
    EXPECT_EQ(bytes[254], 0x80 | 46);
    std::vector<uint16_t> back(ramp.size());
    EXPECT_EQ(rle_expand(bytes.data(), bytes.size(), 1, back.data(), 2, 300), 300);
    EXPECT_EQ(back, ramp);

    // Two-byte output keeps 16-bit samples.
    std::vector<uint16_t> wide{1000, 1000, 1000, 65535};
    // With out_bpp 2, each count and sample takes two bytes, so 1000 and 65535 survive.
    std::vector<uint8_t> w = encode(wide, 2);
    std::vector<uint16_t> wback(4);
    EXPECT_EQ(rle_expand(w.data(), w.size(), 2, wback.data(), 2, 4), 4);
    EXPECT_EQ(wback, wide);
}

TEST(SgiRle, ExpandRefusesRunsBeyondTheRowOrTheData)
{
    uint16_t out[4] = {};
    // Expansion returns -1 when a run would overrun the 4-sample row or the data ends mid-run. It
    // stops at a 0 terminator and returns the samples written; with no terminator it stops once
    // the row is full.
    struct Case {
        std::vector<uint8_t> bytes;
        int result;
    } cases[] = {
        {{0x05, 0x01, 0x00}, -1},             // repeat of 5 into a row of 4
        {{0x85, 1, 2, 3, 4, 5, 0x00}, -1},    // literal of 5 into a row of 4
        {{0x83, 1, 2}, -1},                   // literal longer than the data
        {{0x02}, -1},                         // repeat without its sample
        {{0x02, 0x09, 0x00, 0x02, 0x09}, 2},  // stops at the terminator
        {{0x04, 0x09}, 4},                    // no terminator, row filled
    };
    for (const auto& c : cases)
        EXPECT_EQ(rle_expand(c.bytes.data(), c.bytes.size(), 1, out, 2, 4), c.result);
}

TEST(SgiFile, RunLengthFileLayoutIsMostSignificantByteFirst)
{
    std::string path = sylvo_test::scratch_dir() + "/a.rgb";
    // RLE, one byte per channel, dimension 3, 4x2 with 4 channels; rows are written channel by
    // channel.
    SgiImage* image = iopen(path.c_str(), "w", SGI_TYPE_RLE | 1, 3, 4, 2, 4);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->dim, 3);
    const uint16_t rows[2][4] = {{1, 1, 1, 1}, {1, 2, 3, 4}};
    for (unsigned z = 0; z < 4; ++z)
        for (unsigned y = 0; y < 2; ++y)
            ASSERT_EQ(putrow(image, rows[y], y, z), 4);
    ASSERT_EQ(iclose(image), 0);

    std::string b = read_bytes(path);
    // A 512-byte header, then start and length tables of 2 rows x 4 channels = 8 entries of 4
    // bytes each: 512 + 2*32 = 576.
    ASSERT_GE(b.size(), 576u);
    EXPECT_EQ(static_cast<uint8_t>(b[0]), 0x01);
    EXPECT_EQ(static_cast<uint8_t>(b[1]), 0xDA);
    // Storage byte 1 (RLE) and 1 byte per channel read together as 0x0101, then the dimension and
    // the x, y and z sizes.
    EXPECT_EQ(be16(b, 2), 0x0101);
    EXPECT_EQ(be16(b, 4), 3);
    EXPECT_EQ(be16(b, 6), 4);
    EXPECT_EQ(be16(b, 8), 2);
    EXPECT_EQ(be16(b, 10), 4);
    EXPECT_EQ(be32(b, 12), 1u); // minimum
    EXPECT_EQ(be32(b, 16), 4u); // maximum
    EXPECT_EQ(b.substr(24, 8), std::string("no name\0", 8));
    // The first row starts right after the two tables of 8 entries.
    EXPECT_EQ(be32(b, 512), 576u);
    // Row lengths: "1 1 1 1" is 04 01 00 (3 bytes), "1 2 3 4" is 82 01 02 01 03 01 04 00 (8).
    EXPECT_EQ(be32(b, 512 + 32), 3u);
    EXPECT_EQ(be32(b, 512 + 36), 8u);
    // After the tables, each of the four channels adds 3 + 8 bytes of row data.
    EXPECT_EQ(b.size(), 576u + 4 * (3 + 8));
}

TEST(SgiFile, ReadsBothByteOrdersAndBothStorages)
{
    std::string dir = sylvo_test::scratch_dir();
    const uint16_t row0[3] = {10, 20, 30}, row1[3] = {200, 200, 200};
    // RLE and verbatim storage at 1 and 2 bytes per channel, each in a single-channel file of
    // dimension 2.
    for (unsigned type : {SGI_TYPE_RLE | 1u, SGI_TYPE_VERBATIM | 1u, SGI_TYPE_RLE | 2u, SGI_TYPE_VERBATIM | 2u}) {
        std::string path = dir + "/t.rgb";
        SgiImage* w = iopen(path.c_str(), "w", type, 2, 3, 2, 1);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->dim, 2);
        ASSERT_EQ(putrow(w, row0, 0, 0), 3);
        ASSERT_EQ(putrow(w, row1, 1, 0), 3);
        ASSERT_EQ(iclose(w), 0);

        // The same file with every multi-byte value reversed.
        std::string b = read_bytes(path);
        std::string swapped = b;
        auto rev2 = [&](size_t at) { std::swap(swapped[at], swapped[at + 1]); };
        auto rev4 = [&](size_t at) {
            std::swap(swapped[at], swapped[at + 3]);
            std::swap(swapped[at + 1], swapped[at + 2]);
        };
        // Reverses the 16-bit header fields in bytes 0 to 11 and the 32-bit fields at 12, 16, 20
        // and 104; the reader must recognise the reversed magic and swap the rest.
        for (size_t at = 0; at < 12; at += 2)
            rev2(at);
        for (size_t at : {12u, 16u, 20u, 104u})
            rev4(at);
        // RLE files also reverse their 4 table entries: a start and a length for each of 2 rows.
        bool rle = (type & 0xFF00) == SGI_TYPE_RLE;
        if (rle)
            for (size_t at = 512; at < 512 + 16; at += 4)
                rev4(at);
        // At 2 bytes per channel, every 16-bit unit after the header, or after the tables, is
        // reversed too; single bytes have no order to reverse.
        if ((type & 0xFF) == 2) {
            size_t data = rle ? 512 + 16 : 512;
            for (size_t at = data; at + 1 < b.size(); at += 2)
                rev2(at);
        }
        std::string other = dir + "/swapped.rgb";
        write_bytes(other, swapped);

        for (const std::string& p : {path, other}) {
            SgiImage* r = iopen(p.c_str(), "r");
            ASSERT_NE(r, nullptr) << p;
            EXPECT_EQ(r->xsize, 3);
            EXPECT_EQ(r->ysize, 2);
            uint16_t got[3];
            ASSERT_EQ(getrow(r, got, 0, 0), 3) << type;
            EXPECT_EQ(std::vector<uint16_t>(got, got + 3), std::vector<uint16_t>(row0, row0 + 3));
            ASSERT_EQ(getrow(r, got, 1, 0), 3);
            EXPECT_EQ(std::vector<uint16_t>(got, got + 3), std::vector<uint16_t>(row1, row1 + 3));
            EXPECT_EQ(iclose(r), 0);
        }
    }
}

TEST(SgiFile, RowErrorsAreReportedAndFail)
{
    // Collects the library's messages for the whole test.
    MessageCapture messages;
    std::string dir = sylvo_test::scratch_dir();
    std::string path = dir + "/e.rgb";
    SgiImage* w = iopen(path.c_str(), "w", SGI_TYPE_RLE | 1, 3, 2, 2, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->dim, 2); // z size 1
    const uint16_t row[2] = {1, 2};
    // Rows run from 0 to ysize-1, so y = 2 in a 2-row image is out of range.
    EXPECT_EQ(putrow(w, row, 2, 0), -1); // y equal to y size
    EXPECT_NE(messages.str().find("img_seek: row number out of range\n"), std::string::npos);
    ASSERT_EQ(putrow(w, row, 0, 0), 2);
    ASSERT_EQ(iclose(w), 0);

    SgiImage* r = iopen(path.c_str(), "r");
    ASSERT_NE(r, nullptr);
    uint16_t got[2];
    EXPECT_EQ(getrow(r, got, 1, 0), -1); // never written
    EXPECT_EQ(putrow(r, row, 0, 0), -1); // not opened for writing
    iclose(r);

    // With y and z sizes of 1, the stored dimension drops to 1 even though 3 was asked for.
    SgiImage* one = iopen(path.c_str(), "w", SGI_TYPE_RLE | 1, 3, 5, 1, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->dim, 1);
    iclose(one);

    // 512 bytes of 'x' fail the magic check; the 4-byte file has a valid magic but is too short
    // for a header.
    write_bytes(dir + "/bad.rgb", std::string(512, 'x'));
    messages.text().clear();
    EXPECT_EQ(iopen((dir + "/bad.rgb").c_str(), "r"), nullptr);
    EXPECT_NE(messages.str().find("iopen: bad magic in image file"), std::string::npos);
    EXPECT_EQ(iopen((dir + "/missing.rgb").c_str(), "r"), nullptr);
    write_bytes(dir + "/short.rgb", std::string("\x01\xDA\x01\x01", 4));
    EXPECT_EQ(iopen((dir + "/short.rgb").c_str(), "r"), nullptr);
    EXPECT_NE(messages.str().find("iopen: error on read of image header\n"), std::string::npos);
}

TEST(SgiFile, DamagedRunLengthTablesFailTheRow)
{
    std::string dir = sylvo_test::scratch_dir();
    std::string path = dir + "/d.rgb";
    SgiImage* w = iopen(path.c_str(), "w", SGI_TYPE_RLE | 1, 3, 4, 1, 1);
    ASSERT_NE(w, nullptr);
    const uint16_t row[4] = {1, 2, 3, 4};
    putrow(w, row, 0, 0);
    iclose(w);
    // With one row and one channel, the start table is the single entry at 512 and the length
    // table the entry at 516.
    std::string good = read_bytes(path);
    // Writes v big-endian, as the tables store it.
    auto set32 = [](std::string& b, size_t at, uint32_t v) {
        b[at] = static_cast<char>(v >> 24);
        b[at + 1] = static_cast<char>(v >> 16);
        b[at + 2] = static_cast<char>(v >> 8);
        b[at + 3] = static_cast<char>(v);
    };
    struct Case {
        size_t at;
        uint32_t value;
        const char* message;
    } cases[] = {
        {512, 1u << 30, "getrow: error on read of row"},       // row beyond the file
        {516, 1000000, "longer than a row can be"},            // length beyond any row
        {516, 3, "does not fill the row"},                     // literal cut short
    };
    for (const auto& c : cases) {
        MessageCapture messages;
        std::string bad = good;
        set32(bad, c.at, c.value);
        write_bytes(path, bad);
        SgiImage* r = iopen(path.c_str(), "r");
        ASSERT_NE(r, nullptr);
        uint16_t got[4];
        EXPECT_EQ(getrow(r, got, 0, 0), -1);
        EXPECT_NE(messages.str().find(c.message), std::string::npos) << messages.str();
        iclose(r);
    }
}

TEST(SgiFile, RewrittenRowCountsWastedBytes)
{
    std::string path = sylvo_test::scratch_dir() + "/w.rgb";
    SgiImage* w = iopen(path.c_str(), "w", SGI_TYPE_RLE | 1, 2, 3, 1, 1);
    ASSERT_NE(w, nullptr);
    const uint16_t a[3] = {1, 1, 1}, b[3] = {4, 5, 6};
    putrow(w, a, 0, 0);
    // Rewriting row 0 counts the 3 bytes of the first encoding, 03 01 00, in wastebytes, and
    // getrow then returns the newer row.
    putrow(w, b, 0, 0);
    EXPECT_EQ(w->wastebytes, 3u);
    iclose(w);
    SgiImage* r = iopen(path.c_str(), "r");
    ASSERT_NE(r, nullptr);
    uint16_t got[3];
    ASSERT_EQ(getrow(r, got, 0, 0), 3);
    EXPECT_EQ(got[2], 6);
    iclose(r);
}

} // namespace

/*
 * Checks the row-level readers and writers: PPM headers, sample formats, scaling and row order;
 * PPM writing with margins and to standard output; CAZ, CAZN and ZBF round trips with their header
 * values; and merging a grid of tile files into one picture. Files are written as raw bytes into a
 * scratch directory, loaded, and compared as pixel words with R in the low byte and alpha in the
 * high one, starting from row 0. A file must be opened before any row is read or written, and
 * failures are matched on text caught by MessageCapture.
 */
#include "image/image_rows.h"

#include "image/image.h"
#include "image/image_file.h"
#include "tests/image/image_test_util.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace image_test;

namespace {

// Loads a PPM file given as bytes; the image or null, and the messages.
ImagePtr load_ppm_bytes(const std::string& bytes, std::string* messages = nullptr)
{
    // The capture starts before the load so the loader's messages land in it. Every call reuses
    // t.ppm, and a failed load returns null instead of a partly filled record.
    MessageCapture capture;
    std::string path = sylvo_test::scratch_dir() + "/t.ppm";
    write_bytes(path, bytes);
    ImagePtr image(Image_new());
    if (!Image_load_ppm(image.get(), path.c_str()))
        image.reset();
    if (messages)
        *messages = capture.str();
    return image;
}

TEST(PpmRead, HeaderForms)
{
    // Six bytes: one red and one green pixel of three bytes each.
    const std::string red_green("\xff\x00\x00\x00\xff\x00", 6);
    struct Case {
        std::string header;
        unsigned variant;
    } cases[] = {
        {"P6\n2 1\n255\n", IMAGE_PPM_P6},
        {"P6\n# made by hand\n2 1\n255\n", IMAGE_PPM_P6},
        {"P6 2 1 255 ", IMAGE_PPM_P6},
        {"P6\n2\n# width above\n1\n#height above\n255\n", IMAGE_PPM_P6},
        {"P6\r\n2 1\r\n255\r", IMAGE_PPM_P6},
        {"P6\t2\t1\t255\t", IMAGE_PPM_P6},
    };
    // Each header spells the same 2x1 file with maximum 255 but uses different whitespace and
    // comments. data_offset equal to the header length shows that exactly one whitespace byte
    // after the maximum is consumed, for example 11 for "P6 2 1 255 ".
    for (const auto& c : cases) {
        std::string path = sylvo_test::scratch_dir() + "/h.ppm";
        write_bytes(path, c.header + red_green);
        ImagePtr image(Image_new());
        ASSERT_EQ(Image_ropen_ppm(image.get(), path.c_str(), "r", 0), 1) << c.header;
        EXPECT_EQ(image->kind, IMAGE_PPM | c.variant);
        EXPECT_EQ(image->file_pixel_bytes, 3);
        EXPECT_EQ(image->data_offset, static_cast<int>(c.header.size()));
        EXPECT_EQ(image->row_current, 1);
        ASSERT_EQ(Image_read_row_ppm(image.get(), 0), 1);
        // The first file pixel, red, comes back as 0xFF0000FF: R in the low byte and alpha set to
        // 255.
        EXPECT_EQ(image->pixels[0], 0xFF0000FFu);
        EXPECT_EQ(image->pixels[1], 0xFF00FF00u);
    }
}

TEST(PpmRead, VariantsAndScaling)
{
    struct Case {
        std::string bytes;
        std::vector<uint32_t> pixels; // bottom row first
    } cases[] = {
        {std::string("P5\n2 1\n15\n\x0f\x07", 12), {0xFFFFFFFFu, 0xFF777777u}},
        {"P2\n2 1\n15\n15 7\n", {0xFFFFFFFFu, 0xFF777777u}},
        {"P3\n1 2\n255\n1 2 3\n# comment\n4 5 6\n", {0xFF060504u, 0xFF030201u}},
        // Two-byte samples, most significant first: 65535 -> 255, 32768 -> 127.
        {std::string("P5\n2 1\n65535\n\xff\xff\x80\x00", 17), {0xFFFFFFFFu, 0xFF7F7F7Fu}},
        {std::string("P6\n1 1\n1000\n\x03\xe8\x00\x00\x01\xf4", 18), {0xFF7F00FFu}},
    };
    // Samples are scaled to 0..255 as value * 255 / maximum, rounded down. With maximum 15, 7
    // gives 119 (0x77); with 65535, 32768 gives 127; with 1000 the expected word reads R 255, G 0,
    // B 127. In the P3 case the file's second line, 4 5 6, is row 0 and so becomes pixels[0].
    for (const auto& c : cases) {
        std::string messages;
        ImagePtr image = load_ppm_bytes(c.bytes, &messages);
        ASSERT_TRUE(image) << c.bytes << messages;
        EXPECT_EQ(image->channels, 3);
        // The pixel count must equal width times height before the pixel vectors are compared.
        ASSERT_EQ(static_cast<size_t>(image->width) * image->height, c.pixels.size());
        EXPECT_EQ(std::vector<uint32_t>(image->pixels, image->pixels + c.pixels.size()), c.pixels) << c.bytes;
    }
}

TEST(PpmRead, BadFilesFailWithAMessage)
{
    struct Case {
        std::string bytes;
        const char* message;
    } cases[] = {
        {"Q6\n1 1\n255\n...", "is no PPM image"},
        {"P4\n1 1\n\x80", "ppmformat 'P4' not supported"},
        {"P6x1 1 255\n...", "error open file"},
        {"P6\n0 1\n255\n", "wrong image size 0x1"},
        {"P6\n40000 1\n255\n", "wrong image size 40000x1"},
        {"P6\n1 1\n0\n...", "wrong maximum value 0"},
        {"P6\n1 1\n70000\n......", "wrong maximum value 70000"},
        {"P6\n2 2\n255\n\x01\x02\x03", "is truncated"},
        {"P6\n32767 32767\n255\n\x01", "is truncated"},
        {"P5\n1 1\n15\n\x10", "above its maximum value 15"},
        {"P2\n2 2\n255\n1 2 3 x", "truncated or damaged at row 0"},
        {"P3\n1 1\n255\n1 2 300\n", "above its maximum value 255"},
        {"P6\n", "damaged header"},
        {"P6\n1 # not a comment here\n", "damaged header"},
        {"", "is no PPM image"},
    };
    // Each input must fail to load and leave a message containing its text. A missing separator
    // after the magic fails at open, and sizes of 0 or 40000 and maximums of 0 or 70000 are
    // refused. Samples above the maximum are caught in both binary and ASCII files, and a
    // 32767x32767 header followed by one data byte reports truncation.
    for (const auto& c : cases) {
        std::string messages;
        EXPECT_FALSE(load_ppm_bytes(c.bytes, &messages)) << c.bytes;
        EXPECT_NE(messages.find(c.message), std::string::npos) << c.bytes << " -> " << messages;
    }
}

TEST(PpmRead, AsciiMustBeReadTopDown)
{
    std::string path = sylvo_test::scratch_dir() + "/a.ppm";
    write_bytes(path, "P3\n1 2\n255\n1 2 3\n4 5 6\n");
    MessageCapture messages;
    ImagePtr image(Image_new());
    ASSERT_EQ(Image_ropen_ppm(image.get(), path.c_str(), "r", 0), 1);
    // The file's first data line is row 1, and ASCII can only be read forward, so asking for row 0
    // first is refused with a message; after row 1 has been read, row 0 follows and holds 4 5 6.
    EXPECT_EQ(Image_read_row_ppm(image.get(), 0), 0);
    EXPECT_NE(messages.str().find("Sorry, but reversing ASCII-ppm is not supported !!!"), std::string::npos);
    EXPECT_EQ(Image_read_row_ppm(image.get(), 1), 1);
    EXPECT_EQ(Image_read_row_ppm(image.get(), 0), 1);
    EXPECT_EQ(image->pixels[0], 0xFF060504u);
    // The picture has rows 0 and 1 only.
    EXPECT_EQ(Image_read_row_ppm(image.get(), 2), 0); // beyond the picture
}

TEST(PpmRead, BinaryRowsInAnyOrderWithOneRowKept)
{
    std::string path = sylvo_test::scratch_dir() + "/b.ppm";
    write_bytes(path, std::string("P5\n1 3\n255\n\x0a\x0b\x0c", 14));
    // With the last argument 1 the record keeps a single row, so each read replaces what pixels
    // holds.
    ImagePtr image(Image_open_ppm(path.c_str(), "r", 1));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rows_kept, 1);
    for (int row : {0, 2, 1}) {
        ASSERT_EQ(Image_read_row_ppm(image.get(), row), 1);
        // Binary rows can be fetched in any order. Row 0 is the last line in the file, so row r is
        // byte 0x0c - r; row 2 is 0x0a.
        EXPECT_EQ(image->pixels[0] & 0xFF, static_cast<uint32_t>(0x0c - row));
    }
}

TEST(PpmWrite, MarginsAreLeftOut)
{
    std::string path = sylvo_test::scratch_dir() + "/m.ppm";
    ImagePtr image(Image_new());
    ASSERT_EQ(Image_size_set(image.get(), 4, 3), 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            Image_pixel_set(image.get(), x, y, x, y, 100 + x + 10 * y);
    // Each pixel (x, y) was set to R = x, G = y and B = 100 + x + 10y. A margin of 1 on every side
    // leaves columns 1 and 2 of row 1, with B 111 and 112, hence the 2x1 file.
    Image_margins_set(image.get(), 1);
    ASSERT_EQ(Image_write_ppm(image.get(), path.c_str()), 1);
    EXPECT_EQ(read_bytes(path), std::string("P6\n2 1\n255\n\x01\x01\x6f\x02\x01\x70", 17));
    EXPECT_EQ(Image_write_row_ppm(image.get(), 0), 0); // no file open

    // No path: the standard output stream.
    Image_margins_set(image.get(), 0);
    testing::internal::CaptureStdout();
    // A null path writes to standard output. Only row 2 is written, yet the header still states 4
    // 3, and that row's pixels carry B 120 to 123.
    EXPECT_EQ(Image_wopen_ppm(image.get(), nullptr), 1);
    EXPECT_EQ(Image_write_row_ppm(image.get(), 2), 1);
    EXPECT_EQ(Image_close_ppm(image.get()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("P6\n4 3\n255\n\x00\x02\x78\x01\x02\x79\x02\x02\x7a\x03\x02\x7b", 23));
    // A second close finds nothing open and returns 0.
    EXPECT_EQ(Image_close_ppm(image.get()), 0);
}

TEST(CazFiles, RoundTripWithHeaderValues)
{
    std::string dir = sylvo_test::scratch_dir();
    // The three kinds go through the same write and read calls. ZBF's colours are not compared,
    // since its file holds 4 bytes per pixel against 8 for CAZ.
    for (unsigned kind : {IMAGE_CAZ, IMAGE_CAZN, IMAGE_ZBF}) {
        ImagePtr image(Image_new());
        Image_set_flags(image.get(), kind);
        ASSERT_EQ(Image_size_set(image.get(), 3, 2), 1);
        for (int i = 0; i < 6; ++i) {
            image->pixels[i] = 0x10203040u * static_cast<uint32_t>(i + 1);
            image->depth[i] = -1.5f * static_cast<float>(i) + 1e-3f;
            // normals is allocated only for the kind that carries normals, so it is checked before
            // use.
            if (image->normals)
                for (int k = 0; k < 3; ++k)
                    image->normals[3 * i + k] = static_cast<uint8_t>(i * 40 + k);
        }
        // mx[0] of 1e30 checks that a large float survives the header text exactly.
        const float mn[2] = {-1.0f, 0.25f}, mx[2] = {1e30f, 3.0f}, pt[3] = {0.5f, -2.0f, 7.0f};
        Image_bounding_box_set(image.get(), mn, mx);
        Image_origin_set(image.get(), pt);
        std::string path = dir + "/r" + std::to_string(kind);
        ASSERT_EQ(Image_write(image.get(), path.c_str()), 1);

        ImagePtr back(Image_read_as(path.c_str(), "r", 0, kind));
        ASSERT_TRUE(back) << kind;
        // Rows are read from the top index down to 0 before any value is checked.
        for (int row = 1; row >= 0; --row)
            ASSERT_EQ(Image_read_row(back.get(), row), 1);
        // The box holds both minima and then both maxima, so box[1] is mn[1] and box[2] is mx[0].
        EXPECT_EQ(back->box[2], 1e30f);
        EXPECT_EQ(back->box[1], 0.25f);
        EXPECT_EQ(back->point[1], -2.0f);
        // Bytes per pixel in the file: CAZ stores 4 colour and 4 depth bytes, CAZN adds the 3
        // normal bytes, and ZBF uses 4.
        EXPECT_EQ(back->file_pixel_bytes, kind == IMAGE_CAZ ? 8 : kind == IMAGE_CAZN ? 11 : 4);
        for (int i = 0; i < 6; ++i) {
            if (kind != IMAGE_ZBF) {
                EXPECT_EQ(back->pixels[i], image->pixels[i]);
            }
            EXPECT_EQ(back->depth[i], image->depth[i]);
            if (kind == IMAGE_CAZN) {
                EXPECT_EQ(back->normals[3 * i + 2], image->normals[3 * i + 2]);
            }
        }
    }
    // The CAZ layout: header text, then R G B A and the depth least significant byte first.
    ImagePtr one(Image_new());
    Image_set_flags(one.get(), IMAGE_CAZ);
    Image_size_set(one.get(), 1, 1);
    one->pixels[0] = 0x04030201u;
    one->depth[0] = 1.0f;
    ASSERT_EQ(Image_write_caz(one.get(), (dir + "/one.caz").c_str()), 1);
    EXPECT_EQ(read_bytes(dir + "/one.caz"), std::string("CAZ\n1 1\n0 0 0 0\n0 0 0\n\x01\x02\x03\x04\x00\x00\x80\x3f", 30));
}

TEST(CazFiles, BadHeadersFail)
{
    std::string dir = sylvo_test::scratch_dir();
    struct Case {
        std::string bytes;
        unsigned kind;
        const char* message;
    } cases[] = {
        {"CAZN\n1 1\n0 0 0 0\n0 0 0\n", IMAGE_CAZ, "error open file"},
        {"CAX\n1 1\n", IMAGE_CAZ, "is no CAZ image"},
        {"CAZ\n1 1\n0 0 0 0\n0 0 0\n", IMAGE_CAZN, "is no CAZN image"},
        {"ZBX\n", IMAGE_ZBF, "is no ZBF file"},
        {"ZBF\n0 3\n0 0 0 0\n0 0 0\n", IMAGE_ZBF, "wrong size 0x3"},
        {"CAZ\n1 1\n0 0 x 0\n0 0 0\n12345678", IMAGE_CAZ, "damaged header"},
        {"CAZ\n2 1\n0 0 0 0\n0 0 0\n12345678", IMAGE_CAZ, "is truncated"},
    };
    // Each case writes its bytes to the same path and reads them as the given kind. A CAZN header
    // read as CAZ fails at open, and a CAZ header read as CAZN is refused by name. A 2x1 header
    // followed by 8 data bytes is truncated, since 2 pixels need 16.
    for (const auto& c : cases) {
        MessageCapture messages;
        std::string path = dir + "/bad";
        write_bytes(path, c.bytes);
        EXPECT_FALSE(ImagePtr(Image_read_as(path.c_str(), "r", 0, c.kind))) << c.bytes;
        EXPECT_NE(messages.str().find(c.message), std::string::npos) << c.bytes << " -> " << messages.str();
    }
}

// Writes a w by h tile of the given kind where pixel (x, y) has colour (tag, x, y) at full alpha
// and, when the kind has depth, depth tag + 0.5, so every merged pixel tells which tile and
// position it came from.
std::string write_tile(const std::string& dir, const std::string& name, int w, int h, uint8_t tag, unsigned kind)
{
    ImagePtr tile(Image_new());
    Image_set_flags(tile.get(), kind);
    Image_size_set(tile.get(), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Image_pixel_set(tile.get(), x, y, tag, x, y);
            Image_alpha_set(tile.get(), x, y, 1.0);
            if (tile->depth)
                Image_depth_set(tile.get(), x, y, tag + 0.5);
        }
    std::string path = dir + "/" + name;
    EXPECT_EQ(Image_write(tile.get(), path.c_str()), 1);
    return path;
}

TEST(TileMerge, GridsBecomeOnePicture)
{
    std::string dir = sylvo_test::scratch_dir();
    struct Case {
        int nx, ny, tw, th;
        unsigned kind;
    } cases[] = {{2, 2, 3, 2, IMAGE_PPM}, {5, 1, 2, 3, IMAGE_PPM}, {1, 4, 3, 1, IMAGE_PPM}, {2, 3, 2, 2, IMAGE_CAZ},
                 {2, 2, 2, 1, IMAGE_ZBF}};
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (int i = 0; i < c.nx * c.ny; ++i)
            names.push_back(write_tile(dir, "t" + std::to_string(i) + (c.kind == IMAGE_PPM ? ".ppm" : ".caz"), c.tw,
                                       c.th, static_cast<uint8_t>(10 + i), c.kind));
        std::vector<const char*> tiles;
        for (const auto& n : names)
            tiles.push_back(n.c_str());
        std::string out = dir + "/merged";
        int ok = c.kind == IMAGE_PPM   ? Image_tiles_merge(out.c_str(), tiles.data(), c.nx, c.ny)
                 : c.kind == IMAGE_CAZ ? Image_tiles_merge_kind(out.c_str(), tiles.data(), c.nx, c.ny)
                                       : Image_tiles_merge_zbf(out.c_str(), tiles.data(), c.nx, c.ny);
        ASSERT_EQ(ok, 1);
        ImagePtr merged(Image_read_as(out.c_str(), "r", 0, c.kind));
        ASSERT_TRUE(merged);
        ASSERT_EQ(merged->width, c.nx * c.tw);
        ASSERT_EQ(merged->height, c.ny * c.th);
        // All rows are read, top index first, before any pixel is checked.
        for (int row = merged->height - 1; row >= 0; --row)
            ASSERT_EQ(Image_read_row(merged.get(), row), 1);
        for (int y = 0; y < merged->height; ++y)
            for (int x = 0; x < merged->width; ++x) {
                // Tiles go in row-major order from y = 0: tile i fills column band i % nx and row
                // band i / nx. In the 2x2 grid of 3x2 tiles, x = 4, y = 3 lies in tile 1 * 2 + 1 =
                // 3, so its word has R 13, G 4 % 3 = 1 and B 3 % 2 = 1.
                int tile = (y / c.th) * c.nx + x / c.tw;
                if (c.kind != IMAGE_ZBF) {
                    ASSERT_EQ(Image_pixel_get(merged.get(), x, y),
                              0xFF000000u | static_cast<uint32_t>(10 + tile) | (x % c.tw) << 8 | (y % c.th) << 16)
                        << x << "," << y;
                }
                if (c.kind != IMAGE_PPM) {
                    ASSERT_EQ(Image_depth_get(merged.get(), x, y), 10 + tile + 0.5f);
                }
            }
    }
}

TEST(TileMerge, MissingOrUnequalTilesFail)
{
    std::string dir = sylvo_test::scratch_dir();
    std::string a = write_tile(dir, "a.ppm", 3, 2, 1, IMAGE_PPM);
    std::string b = write_tile(dir, "b.ppm", 2, 2, 2, IMAGE_PPM);
    std::string missing = dir + "/none.ppm";
    std::string out = dir + "/out.ppm";
    struct Case {
        std::vector<std::string> tiles;
        const char* message;
    } cases[] = {
        {{missing, a}, "can't open tile-file"},
        {{a, missing}, "can't open tile-file"},
        {{a, b}, "is 2x2, not 3x2"},
    };
    // The first tile sets the expected size, so b at 2x2 is refused against a's 3x2, and a missing
    // tile fails in either position.
    for (const auto& c : cases) {
        MessageCapture messages;
        std::vector<const char*> tiles;
        for (const auto& t : c.tiles)
            tiles.push_back(t.c_str());
        EXPECT_EQ(Image_tiles_merge(out.c_str(), tiles.data(), 2, 1), 0);
        EXPECT_NE(messages.str().find(c.message), std::string::npos) << messages.str();
        EXPECT_TRUE(read_bytes(out).empty()); // no half-merged file left
    }
    // A null tile list is refused.
    EXPECT_EQ(Image_tiles_merge(out.c_str(), nullptr, 2, 1), 0);
}

} // namespace

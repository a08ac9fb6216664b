// GIF89a files: header and table layout checked byte by byte, pixels
// checked by ImageMagick decoding the file.
#include "image/image.h"
#include "tests/image/image_test_util.h"
#include "tests/support/paths.h"
#include "view/gif_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace {

using image_test::ImagePtr;
using image_test::read_bytes;
using image_test::run_program;

// pixel(x, y) with y = 0 the top row.
template <typename Fn>
ImagePtr make_image(int w, int h, Fn&& pixel)
{
    // Image rows are stored bottom first, so the top row y = 0 lands in row h - 1: for w = 3, h =
    // 2, pixel (1, 0) goes to index (2 - 1 - 0) × 3 + 1 = 4. Alpha is forced to 0xff.
    ImagePtr image(Image_new());
    EXPECT_EQ(Image_size_set(image.get(), w, h), 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->pixels[static_cast<size_t>(h - 1 - y) * w + x] = pixel(x, y) | 0xff000000u;
    return image;
}

std::string write_gif(const Image* image, const std::string& name)
{
    const std::string path = sylvo_test::scratch_dir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(GifWriteImage(f, image), 1);
    std::fclose(f);
    return path;
}

// ImageMagick's reading of a file: RGB bytes, top row first.
std::string decoded_rgb(const std::string& path)
{
    // Runs ImageMagick's convert to write the file as raw 8-bit RGB on standard output; a non-zero
    // exit fails the test with the path shown.
    std::string out;
    EXPECT_EQ(run_program({"convert", path, "-depth", "8", "rgb:-"}, &out), 0) << path;
    return out;
}

std::string rgb_of(uint32_t p)
{
    // The pixel's low byte comes first, so 0x3050f0 gives the bytes f0 50 30, the order the colour
    // table and the decoder use.
    return {static_cast<char>(p & 0xff), static_cast<char>((p >> 8) & 0xff), static_cast<char>((p >> 16) & 0xff)};
}

// Keeps the top four bits of each channel: 0x3456f8 becomes 0x3050f0.
uint32_t quantised(uint32_t p) { return p & 0xf0f0f0u; }

std::string quantised_rgb(const Image* image)
{
    std::string s;
    // Walks rows from height - 1 down, the reverse of the stored order, so the string starts with
    // the top row like ImageMagick's output.
    for (int y = image->height - 1; y >= 0; --y)
        for (int x = 0; x < image->width; ++x)
            s += rgb_of(quantised(Image_pixel_get(image, x, y)));
    return s;
}

TEST(GifWriter, OneColourFileLayout)
{
    ImagePtr image = make_image(3, 2, [](int, int) { return 0x3456f8u; });
    const std::string bytes = read_bytes(write_gif(image.get(), "one.gif"));
    // Enough bytes to reach the code size byte at 29: 13 of header and screen descriptor, 6 of a
    // two-entry table and 10 of image descriptor.
    ASSERT_GE(bytes.size(), 13u + 6 + 10 + 1);
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    // Width and height are little-endian 16-bit fields, so bytes 6 and 8 hold the low bytes 3 and
    // 2.
    EXPECT_EQ(static_cast<uint8_t>(bytes[6]), 3);
    EXPECT_EQ(static_cast<uint8_t>(bytes[8]), 2);
    EXPECT_EQ(static_cast<uint8_t>(bytes[10]), 0x80) << "b = 1: colour resolution and table size fields 0";
    EXPECT_EQ(static_cast<uint8_t>(bytes[11]), 0);
    EXPECT_EQ(static_cast<uint8_t>(bytes[12]), 0);
    // Two table entries: the colour cut to four bits a channel, then black.
    EXPECT_EQ(bytes.substr(13, 6), std::string("\xf0\x50\x30\x00\x00\x00", 6));
    EXPECT_EQ(bytes[19], ',');
    EXPECT_EQ(static_cast<uint8_t>(bytes[28]), 0) << "no local table, not interlaced";
    EXPECT_EQ(static_cast<uint8_t>(bytes[29]), 2) << "code size 2";
    EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\0;", 2));
    EXPECT_EQ(decoded_rgb(write_gif(image.get(), "one2.gif")), quantised_rgb(image.get()));
}

TEST(GifWriter, TableSizeFollowsTheColourCount)
{
    const struct {
        int colours;
        int bits;
    } cases[] = {{2, 1}, {3, 2}, {4, 2}, {5, 3}, {16, 4}, {17, 5}, {64, 6}, {128, 7}, {129, 8}, {256, 8}};
    for (const auto& c : cases) {
        // Gives each x a distinct colour after quantising, e.g. x = 1 gives 0x10, and x = 17 gives
        // 0x1110, quantised to 0x1010.
        ImagePtr image = make_image(c.colours, 1, [](int x, int) { return static_cast<uint32_t>(x * 16) << 0 | (x / 16) << 12; });
        const std::string path = write_gif(image.get(), "n" + std::to_string(c.colours) + ".gif");
        const std::string bytes = read_bytes(path);
        const int b = c.bits;
        // b - 1 fills both the resolution and size fields; e.g. 5 colours, b = 3, gives 0x80 |
        // 0x20 | 0x02 = 0xa2, and the 2^b-entry table puts the descriptor at 13 + 24 = 37.
        EXPECT_EQ(static_cast<uint8_t>(bytes[10]), 0x80 | ((b - 1) << 4) | (b - 1)) << c.colours;
        const size_t descriptor = 13 + 3 * (size_t{1} << b);
        EXPECT_EQ(bytes[descriptor], ',') << c.colours;
        EXPECT_EQ(static_cast<uint8_t>(bytes[descriptor + 10]), b < 2 ? 2 : b) << c.colours;
        EXPECT_TRUE(decoded_rgb(path) == quantised_rgb(image.get())) << c.colours;
    }
}

// Every picture comes back as its quantised self: smooth ramps, noise
// limited to 256 colours, and pictures long enough to fill the code table
// and start it again.
TEST(GifWriter, ImageMagickDecodesTheQuantisedSource)
{
    // A fixed seed keeps the noise cases repeatable, and the palette is quantised first so noise
    // drawn from it stays within 256 quantised colours.
    std::mt19937 random(7);
    std::vector<uint32_t> palette(256);
    for (auto& c : palette)
        c = random() & 0xf0f0f0u;
    const struct {
        const char* name;
        int w, h;
        std::function<uint32_t(int, int)> pixel;
    } cases[] = {
        {"ramp", 97, 61, [](int x, int y) { return static_cast<uint32_t>((x % 16) * 17 | ((y % 16) * 17) << 8); }},
        {"noise", 300, 200, [&](int, int) { return palette[random() % 256]; }},
        {"stripes", 1000, 70, [](int x, int y) { return ((x / 3 + y) % 7) * 0x102030u; }},
        {"single_row", 5000, 1, [&](int, int) { return palette[random() % 256]; }},
        {"column", 1, 333, [](int, int y) { return static_cast<uint32_t>(y % 5) * 0x303030u; }},
    };
    for (const auto& c : cases) {
        ImagePtr image = make_image(c.w, c.h, c.pixel);
        EXPECT_TRUE(decoded_rgb(write_gif(image.get(), std::string(c.name) + ".gif")) == quantised_rgb(image.get()))
            << c.name;
    }
}

TEST(GifWriter, ColoursBeyond256TakeTheNearestOfTheFirst)
{
    // 256 greys-and-reds appear first; then colours near some of them.
    auto first = [](int i) { return static_cast<uint32_t>((i & 15) << 4 | (i >> 4) << 12); };
    // first(i) puts i's low four bits in red's top nibble and i >> 4 in green's, a 16 × 16 grid:
    // first(17) = 0x1010 and first(255) = 0xf0f0.
    ImagePtr image = make_image(256 + 3, 1, [&](int x, int) -> uint32_t {
        if (x < 256)
            return first(x);
        if (x == 256)
            return 0x300000u | first(17); // blue 0x30 added: nearest is first(17)
        if (x == 257)
            return 0x100000u | first(255);
        return 0xf0f0f0u; // blue 0xf0, far from all: nearest by distance
    });
    const std::string rgb = decoded_rgb(write_gif(image.get(), "many.gif"));
    ASSERT_EQ(rgb.size(), 3u * 259);
    EXPECT_EQ(rgb.substr(3 * 256, 3), rgb_of(first(17)));
    EXPECT_EQ(rgb.substr(3 * 257, 3), rgb_of(first(255)));
    EXPECT_EQ(rgb.substr(3 * 258, 3), rgb_of(first(255))) << "(f0, f0, 00) is the nearest to white";
    EXPECT_TRUE(rgb.substr(0, 3 * 256) == quantised_rgb(image.get()).substr(0, 3 * 256));
}

TEST(GifWriter, GammaShapesTheTableOnly)
{
    ImagePtr image = make_image(2, 1, [](int x, int) { return x ? 0x808080u : 0u; });
    GifSetGamma(2.0);
    const std::string bytes = read_bytes(write_gif(image.get(), "gamma.gif"));
    GifSetGamma(1.0);
    EXPECT_EQ(static_cast<uint8_t>(bytes[13]), 0);
    // With gamma 2, the 0x80 entry is written as trunc(255 × sqrt(128 / 255)) = trunc(180.67) =
    // 180, while black stays 0; gamma was set back to 1 straight after the write.
    EXPECT_EQ(static_cast<uint8_t>(bytes[16]), static_cast<uint8_t>(std::trunc(255 * std::sqrt(128 / 255.0))));
}

TEST(GifWriter, RefusesMissingInput)
{
    ImagePtr empty(Image_new());
    FILE* f = std::tmpfile();
    EXPECT_EQ(GifWriteImage(nullptr, empty.get()), 0);
    EXPECT_EQ(GifWriteImage(f, nullptr), 0);
    // An image whose size was never set is refused like a null file or a null image.
    EXPECT_EQ(GifWriteImage(f, empty.get()), 0);
    std::fclose(f);
}

} // namespace

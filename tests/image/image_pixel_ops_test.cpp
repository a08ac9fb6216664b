// Whole-image pixel operations and depth compositing: the cases worked out
// by hand, Image_invert against ImageMagick's negate, and CAZ files blended
// row by row.
#include "image/image.h"
#include "image/image_file.h"
#include "image/image_pixel_ops.h"
#include "image/image_rows.h"
#include "tests/image/image_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using image_test::ImagePtr;

// Packs one pixel word with R in the low byte and A in the high byte; rgba(1, 2, 3, 4) is
// 0x04030201.
uint32_t rgba(int r, int g, int b, int a)
{
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(a) << 24;
}

// Every pixel of the w by h image gets the one colour.
ImagePtr filled(int w, int h, uint32_t colour)
{
    ImagePtr image(Image_new());
    EXPECT_EQ(Image_size_set(image.get(), w, h), 1);
    for (int i = 0; i < w * h; ++i)
        image->pixels[i] = colour;
    return image;
}

// Image_pixel_blend takes its two depth and colour pairs in either order. Between two opaque
// pixels the smaller depth wins. A half-transparent front mixes with the back by its alpha,
// 128/255 here, and the result is opaque. A fully transparent pixel at depth 5 with opaque red at
// 2 yields depth 5 and plain red.
TEST(PixelBlend, FrontOverBack)
{
    struct Case {
        const char* what;
        float d1;
        uint32_t c1;
        float d2;
        uint32_t c2;
        float depth;
        uint32_t colour;
    };
    const uint32_t red = rgba(255, 0, 0, 255), blue = rgba(0, 0, 255, 255);
    // The expected channels use the same truncating arithmetic as a mix by alpha/255: red takes
    // that share of 255 and blue takes the rest.
    const int mixed_blue = static_cast<int>(255 * (1 - 128 / 255.0)), mixed_red = static_cast<int>(255 * (128 / 255.0));
    const Case cases[] = {
        {"opaque red in front", 1, red, 2, blue, 1, red},
        {"the same swapped", 2, blue, 1, red, 1, red},
        {"half red over blue", 1, rgba(255, 0, 0, 128), 2, blue, 1, rgba(mixed_red, 0, mixed_blue, 255)},
        {"transparent back", 5, rgba(0, 0, 0, 0), 2, red, 5, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float depth;
        uint32_t colour;
        Image_pixel_blend(c.d1, c.c1, c.d2, c.c2, &depth, &colour);
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(colour, c.colour) << std::hex << colour;
    }
}

TEST(PixelOps, WholeImageOperations)
{
    ImagePtr image = filled(2, 1, rgba(255, 0, 0, 200));
    // Saturation 0 turns each colour byte into the average, 255 / 3 = 85, and inversion then gives
    // 255 - 85 = 170; neither step changes alpha 200.
    Image_saturate(image.get(), 0);
    EXPECT_EQ(image->pixels[0], rgba(85, 85, 85, 200));
    Image_invert(image.get());
    EXPECT_EQ(image->pixels[0], rgba(170, 170, 170, 200));
    Image_opaque(image.get());
    EXPECT_EQ(image->pixels[1] >> 24, 255u);
    // The return value carries alpha 0, while the pixels keep the 255 set by Image_opaque.
    EXPECT_EQ(Image_fill_color(image.get(), 1, 2, 3), rgba(1, 2, 3, 0));
    EXPECT_EQ(image->pixels[0], rgba(1, 2, 3, 255));
    image->pixels[0] = rgba(30, 60, 90, 0);
    // Alpha becomes the mean of the colour bytes, (30 + 60 + 90) / 3 = 60.
    Image_alpha_from_intensity(image.get());
    EXPECT_EQ(image->pixels[0], rgba(30, 60, 90, 60));
    image->pixels[1] = rgba(200, 100, 0, 51); // a = 0.2
    // Each colour is mixed with the background (0, 0, 250) by alpha 0.2: R 200 * 0.2 = 40, G 100 *
    // 0.2 = 20, B 250 * 0.8 = 200, and alpha stays 51.
    Image_composite_background(image.get(), 0, 0, 250);
    EXPECT_EQ(image->pixels[1], rgba(40, 20, 200, 51));
    EXPECT_EQ(Image_pixel_saturate(image.get(), 2, 1, 0) >> 24, 51u);
    // Each packed value holds alpha in the high byte and grey in the low byte; pixel 0 has alpha
    // 60.
    uint16_t* packed = Image_grey_alpha_pack(image.get());
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed[0], (60 << 8) | 77); // composited too: (7 + 14 + 212) / 3
    std::free(packed);
    // Every operation must accept a null image without failing, and the packing must return null
    // for it.
    for (Image* none : {static_cast<Image*>(nullptr)}) {
        Image_invert(none);
        Image_opaque(none);
        Image_saturate(none, 1);
        Image_alpha_from_intensity(none);
        EXPECT_EQ(Image_grey_alpha_pack(none), nullptr);
    }
}

TEST(PixelOps, ErodeAndFillTransparent)
{
    ImagePtr image = filled(3, 3, rgba(10, 20, 30, 255));
    image->pixels[0] = rgba(0, 0, 0, 0); // one transparent corner
    // The centre touches the transparent corner 0 only diagonally yet loses its alpha, so diagonal
    // neighbours count; corner 8, which is not next to it, keeps 255.
    ASSERT_EQ(Image_alpha_erode(image.get()), 1);
    EXPECT_EQ(image->pixels[4] >> 24, 0u);   // the centre
    EXPECT_EQ(image->pixels[0] >> 24, 0u);   // the border unchanged
    EXPECT_EQ(image->pixels[8] >> 24, 255u);
    ASSERT_EQ(Image_fill_transparent(image.get()), 1);
    EXPECT_EQ(image->pixels[4], rgba(10, 20, 30, 0)); // coloured from its opaque neighbours
}

TEST(PixelOps, InvertMatchesImageMagickNegate)
{
    // The process id in the directory name keeps concurrent runs from sharing files.
    const fs::path dir = fs::temp_directory_path() / ("pixel_ops_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ImagePtr image(Image_new());
    ASSERT_EQ(Image_size_set(image.get(), 5, 3), 1);
    // Channels stay within a byte: R reaches at most 14 * 17 = 238, G falls to 255 - 126 = 129,
    // and B wraps through % 256.
    for (int i = 0; i < 15; ++i)
        image->pixels[i] = rgba(i * 17, 255 - i * 9, (i * 53) % 256, 255);
    const std::string in = (dir / "in.ppm").string(), mine = (dir / "mine.ppm").string(),
                      theirs = (dir / "theirs.ppm").string();
    ASSERT_EQ(Image_write_ppm(image.get(), in.c_str()), 1);
    Image_invert(image.get());
    ASSERT_EQ(Image_write_ppm(image.get(), mine.c_str()), 1);
    ASSERT_EQ(image_test::run_program({"convert", in, "-negate", theirs}), 0);
    std::string out;
    // AE counts the pixels that differ, so output 0 means both negations agree on all 15 pixels.
    // compare's exit status is not checked because it is non-zero whenever the images differ.
    image_test::run_program({"compare", "-metric", "AE", mine, theirs, "null:"}, &out, true);
    EXPECT_EQ(out, "0");
    fs::remove_all(dir);
}

class CazBlend : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("caz_blend_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Writes a w by h CAZ file of one colour whose depth grows by one per column, depth + x, and
    // returns its path.
    std::string caz(const char* name, int w, int h, uint32_t colour, float depth)
    {
        ImagePtr image(Image_new());
        Image_set_flags(image.get(), IMAGE_CAZ);
        EXPECT_EQ(Image_size_set(image.get(), w, h), 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                image->pixels[y * w + x] = colour;
                Image_depth_set(image.get(), x, y, depth + x);
            }
        const std::string path = (dir_ / name).string();
        EXPECT_EQ(Image_write_caz(image.get(), path.c_str()), 1);
        return path;
    }
    fs::path dir_;
};

TEST_F(CazBlend, FilesBlendByDepthRowByRow)
{
    const std::string red = caz("red.caz", 3, 2, rgba(255, 0, 0, 255), 1);
    const std::string blue = caz("blue.caz", 3, 2, rgba(0, 0, 255, 255), 2);
    const std::string green = caz("green.caz", 3, 2, rgba(0, 255, 0, 128), 0);
    const std::string out = (dir_ / "out.caz").string();
    // At column x the depth is 1 + x for red, 2 + x for blue and x for green, so red lies nearer
    // than blue and half-transparent green nearest of all. With count 2 only blue and red are
    // blended, red wins, and column 2 has depth 3. With count 3, green lies over red at depth 2
    // and mixes with it by 128/255.
    const char* three[] = {blue.c_str(), red.c_str(), green.c_str()};
    for (int count : {2, 3}) {
        SCOPED_TRACE(count);
        ASSERT_EQ(Image_caz_blend_files(three, count, out.c_str()), 1);
        ImagePtr back(Image_load_new(out.c_str()));
        ASSERT_NE(back, nullptr);
        const uint32_t expected = count == 2 ? rgba(255, 0, 0, 255)
                                             : rgba(static_cast<int>(255 * (1 - 128 / 255.0)), 128, 0, 255);
        EXPECT_EQ(back->pixels[0], expected) << std::hex << back->pixels[0];
        EXPECT_FLOAT_EQ(Image_depth_get(back.get(), 2, 1), count == 2 ? 3 : 2);
    }
    // Count 0 writes nothing; a missing input and unequal sizes are refused.
    fs::remove(out);
    // A count of 0 still succeeds but creates no output file.
    EXPECT_EQ(Image_caz_blend_files(three, 0, out.c_str()), 1);
    EXPECT_FALSE(fs::exists(out));
    const std::string small = caz("small.caz", 2, 2, rgba(0, 0, 0, 255), 0);
    const char* unequal[] = {red.c_str(), blue.c_str(), small.c_str()};
    // small.caz is 2x2 against 3x2 inputs, so both the list form and the pair form refuse it, just
    // as they refuse an input that does not exist.
    EXPECT_EQ(Image_caz_blend_files(unequal, 3, out.c_str()), 0);
    EXPECT_EQ(Image_caz_blend_file(red.c_str(), small.c_str(), out.c_str()), 0);
    const std::string missing = (dir_ / "missing.caz").string();
    EXPECT_EQ(Image_caz_blend_file(red.c_str(), missing.c_str(), out.c_str()), 0);
    const char* one[] = {red.c_str()};
    // A single input still produces an output file.
    ASSERT_EQ(Image_caz_blend_files(one, 1, out.c_str()), 1);
    EXPECT_TRUE(fs::exists(out));
}

TEST(PixelOps, BlendImagesOfEqualSizeOnly)
{
    ImagePtr a = filled(2, 2, rgba(255, 0, 0, 255)), b = filled(2, 2, rgba(0, 0, 255, 255)), c = filled(3, 2, 0);
    // A 3x2 image paired with a 2x2 one yields null instead of a blend.
    EXPECT_EQ(Image_blend(a.get(), c.get()), nullptr);
    ImagePtr blended(Image_blend(a.get(), b.get()));
    ASSERT_NE(blended, nullptr);
    // The result is marked as CAZ, and at pixel 3 the first image's opaque red is what comes out.
    EXPECT_TRUE(blended->kind & IMAGE_CAZ);
    EXPECT_EQ(blended->pixels[3], rgba(255, 0, 0, 255));
}

} // namespace

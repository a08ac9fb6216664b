/*
 * Unit tests for the Image record. They check that Image_new zeroes the record while Image_init
 * sets defaults, and that the kind set by Image_set_flags decides which planes (depth, normals)
 * the size calls allocate. They also cover how rows are addressed when fewer rows are kept than
 * the height, and the per-pixel, sampling, copy and whole-image functions. Each test holds its
 * image in an ImagePtr, so Image_free runs on every exit, failed ASSERTs included. Pixels are
 * packed 32-bit words with red in the low byte and alpha in the high byte, as the expected hex
 * values show.
 */
#include "image/image.h"

#include "tests/image/image_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace image_test;

namespace {

// Image_new yields an all-zero record. Image_init then sets row_current to -2, max_value to 255
// and kind to 0, but keeps width; width 7 and kind 0x40 are set first so the test can tell reset
// fields from kept ones.
TEST(ImageRecord, NewAndInitDiffer)
{
    ImagePtr image(Image_new());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->row_current, 0);
    EXPECT_EQ(image->max_value, 0);
    image->width = 7;
    image->kind = 0x40;
    Image_init(image.get());
    EXPECT_EQ(image->row_current, -2);
    EXPECT_EQ(image->max_value, 255);
    EXPECT_EQ(image->kind, 0);
    EXPECT_EQ(image->width, 7); // sizes are kept
}

TEST(ImageRecord, PlanesFollowTheKind)
{
    // Each row pairs a kind with the planes it must produce: kind 0 gets colour only, CAZ and ZBF
    // add depth, and CAZN adds both depth and normals.
    struct Case {
        unsigned kind;
        bool depth, normals;
    } cases[] = {{0, false, false}, {IMAGE_CAZ, true, false}, {IMAGE_ZBF, true, false}, {IMAGE_CAZN, true, true}};
    for (const auto& c : cases) {
        ImagePtr image(Image_new());
        Image_set_flags(image.get(), c.kind);
        ASSERT_EQ(Image_size_set(image.get(), 64, 32), 1);
        EXPECT_EQ(image->rows_kept, 32);
        ASSERT_NE(image->pixels, nullptr);
        EXPECT_EQ(image->depth != nullptr, c.depth) << c.kind;
        EXPECT_EQ(image->normals != nullptr, c.normals) << c.kind;
        // Freshly sized planes must be zero: 64*32 colour words and, when normals exist, three
        // bytes per pixel.
        for (size_t i = 0; i < 64 * 32; ++i)
            ASSERT_EQ(image->pixels[i], 0u);
        if (c.normals) {
            for (size_t i = 0; i < 64 * 32 * 3; ++i)
                ASSERT_EQ(image->normals[i], 0);
        }
    }
}

TEST(ImageRecord, RowsKeptAddressRowsModulo)
{
    ImagePtr image(Image_new());
    // With rows_kept 1, every row maps to the single stored row, so the pixel written at row 17 is
    // read back through row 3; the value 0x030201 shows red in the low byte.
    ASSERT_EQ(Image_size_set_rows(image.get(), 64, 32, 1), 1);
    Image_pixel_set(image.get(), 5, 17, 1, 2, 3);
    EXPECT_EQ(Image_pixel_get(image.get(), 5, 3), 0x030201u);
    // Asking for 0 kept rows still keeps one.
    ASSERT_EQ(Image_size_set_rows(image.get(), 8, 8, 0), 1);
    EXPECT_EQ(image->rows_kept, 1);
    ASSERT_EQ(Image_size_set_rows(image.get(), 8, 8, 3), 1);
    // With 3 kept rows and width 8, row 4 maps to slot 4 mod 3 = 1, whose first pixel is
    // pixels[8].
    Image_pixel_set(image.get(), 0, 4, 9, 9, 9);
    EXPECT_EQ(image->pixels[8], 0x090909u); // row 4 lives in slot 1
}

TEST(ImageRecord, SizesBeyondTheFieldsFail)
{
    ImagePtr image(Image_new());
    // A width of 40000 and a negative width both fail and leave the image unsized, with no pixel
    // plane; a null image fails too.
    EXPECT_EQ(Image_size_set(image.get(), 40000, 2), 0);
    EXPECT_EQ(Image_size_set(image.get(), -1, 2), 0);
    EXPECT_EQ(image->width, 0);
    EXPECT_EQ(image->pixels, nullptr);
    EXPECT_EQ(Image_size_set_rows(nullptr, 1, 1, 1), 0);
}

TEST(ImageRecord, SetFlagsKeepsUpperBitsAndAddsPlanes)
{
    ImagePtr image(Image_new());
    // Upper bits 0x0C00 must survive Image_set_flags, which replaces only the low kind bits, and
    // Image_kind_get returns only those low bits.
    image->kind = 0x0C00;
    ASSERT_EQ(Image_size_set(image.get(), 4, 4), 1);
    EXPECT_EQ(image->depth, nullptr);
    // Setting a depth kind on an already sized image allocates the depth plane at once, without
    // another Image_size_set.
    Image_set_flags(image.get(), 0x40);
    EXPECT_EQ(image->kind, 0x0C40);
    EXPECT_EQ(Image_kind_get(image.get()), 0x40u);
    EXPECT_NE(image->depth, nullptr);
}

TEST(ImageRecord, PixelAccessors)
{
    ImagePtr image(Image_new());
    Image_set_flags(image.get(), IMAGE_CAZN);
    ASSERT_EQ(Image_size_set(image.get(), 2, 2), 1);
    // Alpha byte 0x80 is set first so the test shows that Image_pixel_set replaces only the three
    // colour bytes.
    image->pixels[0] = 0x80FFFFFFu;
    Image_pixel_set(image.get(), 0, 0, 10, 20, 30);
    uint8_t bytes[4];
    std::memcpy(bytes, &image->pixels[0], 4);
    EXPECT_EQ(image->pixels[0], 0x801E140Au);
    // Alpha 0.5 is stored as the byte 127, so the value read back is 127/255 rather than 0.5.
    Image_alpha_set(image.get(), 1, 1, 0.5);
    EXPECT_EQ(image->pixels[3] >> 24, 127u);
    EXPECT_FLOAT_EQ(Image_alpha_get(image.get(), 1, 1), 127.0f / 255.0f);
    Image_depth_set(image.get(), 1, 0, 2.5);
    EXPECT_FLOAT_EQ(Image_depth_get(image.get(), 1, 0), 2.5f);

    // Components map from [-1,1] to bytes, -1 to 0, 0 to 127 and 1 to 255. Pixel (0,1) in a
    // width-2 image is index 2, so its normal starts at byte 6.
    const float n[3] = {-1.0f, 0.0f, 1.0f};
    Image_normal_set(image.get(), 0, 1, n);
    EXPECT_EQ(image->normals[6], 0);
    EXPECT_EQ(image->normals[7], 127);
    EXPECT_EQ(image->normals[8], 255);
    float back[3];
    // Decoding is consistent with b*2/255-1: byte 127 gives -1/255 ≈ -0.00392, so 0 does not
    // round-trip exactly while -1 and 1 do.
    Image_normal_get(image.get(), 0, 1, back);
    EXPECT_FLOAT_EQ(back[0], -1.0f);
    EXPECT_NEAR(back[1], -0.00392, 1e-5);
    EXPECT_FLOAT_EQ(back[2], 1.0f);
}

TEST(ImageRecord, SampleColorWrapsAndInterpolates)
{
    ImagePtr image(Image_new());
    ASSERT_EQ(Image_size_set(image.get(), 2, 1), 1);
    // In a 2x1 image, u=0 hits column 0 and u=0.5 column 1, so u is scaled by the width. u=0.25
    // falls midway and gives 127. A u outside [0,1) wraps, so -0.25 and 0.75 both blend column 1
    // with column 0.
    image->pixels[0] = 0xFF000000u | 0;   // black
    image->pixels[1] = 0xFF000000u | 255; // red
    struct Case {
        double u, v;
        uint32_t color;
    } cases[] = {
        {0.0, 0.0, 0},       // column 0
        {1.0, 0.0, 0},       // wraps to column 0
        {0.5, 0.0, 255},     // column 1
        {0.25, 0.0, 127},    // halfway between 0 and 1
        {-0.25, 0.0, 127},   // -0.25 wraps to 0.75: halfway between 1 and 0 (wrapped)
        {0.75, 0.0, 127},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Image_sample_color(image.get(), c.u, c.v), c.color) << c.u;
}

TEST(ImageRecord, SampleNormalAndSinglePlanes)
{
    ImagePtr image(Image_new());
    // Image_normals_alloc with 0 kept rows still keeps one row, as Image_size_set_rows does.
    ASSERT_EQ(Image_normals_alloc(image.get(), 2, 1, 0), 1);
    EXPECT_EQ(image->rows_kept, 1);
    // Sampling returns interpolated bytes scaled by 1/255, not remapped to [-1,1]. At u=0.25, x
    // averages 0 and 255 to 127.5/255 = 0.5, and y averages 0 and 51 to 25.5/255 = 0.1.
    image->normals[0] = 0;
    image->normals[3] = 255;
    image->normals[4] = 51;
    float n[3];
    Image_sample_normal(image.get(), 0.25, 0.0, n);
    EXPECT_NEAR(n[0], 0.5, 1e-6);
    EXPECT_NEAR(n[1], 0.1, 1e-6);
    EXPECT_NEAR(n[2], 0.0, 1e-6);
    // Image_depth_alloc also sets width and height and zeroes the plane. A negative width fails
    // and leaves no depth plane.
    ASSERT_EQ(Image_depth_alloc(image.get(), 3, 2, 2), 1);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->depth[5], 0.0f);
    EXPECT_EQ(Image_depth_alloc(image.get(), -3, 2, 2), 0);
    EXPECT_EQ(image->depth, nullptr);
}

TEST(ImageRecord, NameCopyAndWholeImageOperations)
{
    ImagePtr image(Image_new());
    // The name is copied, an empty name is kept as empty, and an over-long name is cut to 199
    // characters.
    Image_name_set(image.get(), "bark.ppm");
    EXPECT_STREQ(image->name, "bark.ppm");
    Image_name_set(image.get(), "");
    EXPECT_STREQ(image->name, "");
    std::string longname(300, 'a');
    Image_name_set(image.get(), longname.c_str());
    EXPECT_EQ(std::strlen(image->name), 199u);

    Image_set_flags(image.get(), IMAGE_CAZ);
    ASSERT_EQ(Image_size_set(image.get(), 3, 1), 1);
    // Each pixel gets a different alpha byte (0x11, 0x22, 0x33) so the later checks can see which
    // alpha values colour keying rewrites.
    image->pixels[0] = 0x11000000u;
    image->pixels[1] = 0x22030201u;
    image->pixels[2] = 0x33000009u;
    image->depth[1] = 4.0f;
    const float mn[2] = {1, 2}, mx[2] = {3, 4};
    Image_bounding_box_set(image.get(), mn, mx);
    // The copy has its own pixel buffer and carries depth and the bounding box. box[3] is mx[1],
    // so the box holds the min pair and then the max pair.
    ImagePtr copy(Image_copy(image.get()));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->pixels, image->pixels);
    EXPECT_EQ(copy->pixels[1], 0x22030201u);
    EXPECT_EQ(copy->depth[1], 4.0f);
    EXPECT_EQ(copy->box[3], 4.0f);
    EXPECT_EQ(Image_copy(nullptr), nullptr);

    // Greying turns RGB 1,2,3 into 2,2,2 and keeps alpha 0x22.
    EXPECT_EQ(Image_to_grey(image.get()), 1);
    EXPECT_EQ(image->pixels[1], 0x22020202u);
    // Keying on black makes pixel 0 fully transparent and the others opaque, returns 0 here and
    // sets channels to 4. Pixel 2 was greyed from red 9 to 3 by the previous call.
    EXPECT_EQ(Image_color_key_alpha(image.get(), 0, 0, 0), 0u);
    EXPECT_EQ(image->pixels[0], 0x00000000u);
    EXPECT_EQ(image->pixels[1] >> 24, 255u);
    EXPECT_EQ(image->pixels[2], 0xFF030303u);
    EXPECT_EQ(image->channels, 4);
    // Null images are accepted: these operations return 0, and free and clear take null.
    EXPECT_EQ(Image_to_grey(nullptr), 0);
    EXPECT_EQ(Image_margins_set(nullptr, 2), 0);
    Image_free(nullptr);
    Image_clear(nullptr);
}

} // namespace

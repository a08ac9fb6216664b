// The scene's texture images: the list, bump maps and lending images to
// textures.
#include "image/image_file.h"
#include "render/shade_images.h"
#include "render/shade_texture.h"
#include "tests/image/image_test_util.h"
#include "tests/render/render_test_util.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using render_test::Scene;

// Lets a std::unique_ptr release an image list through Shade_image_list_free, so each test frees
// its list even when an ASSERT returns early.
struct ListDeleter {
    void operator()(ShadeImageList* l) const { Shade_image_list_free(l); }
};
using ImageList = std::unique_ptr<ShadeImageList, ListDeleter>;

// Lets a std::unique_ptr release a texture through Shade_texture_free; textures only borrow the
// list's pixels, so the list must be freed separately.
struct TextureDeleter {
    void operator()(ShadeTexture* t) const { Shade_texture_free(t); }
};
using TexturePtr = std::unique_ptr<ShadeTexture, TextureDeleter>;

// A width x height image in a list of its own whose grey value at (x, y) is grey(x, y).
template <typename Grey>
Image* grey_image(ShadeImageList* list, int width, int height, Grey grey)
{
    // The new record is appended to the caller's list, so several images built this way sit in
    // that list in call order.
    Image* image = Shade_image_list_add(list);
    EXPECT_EQ(Image_size_set(image, width, height), 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The same grey goes to all three channels; the bump-map checks read this value back
            // as the image's grey.
            const int g = grey(x, y);
            Image_pixel_set(image, x, y, g, g, g);
        }
    return image;
}

// Builds an image texture naming a file, its format kind and the channels it feeds; nothing is
// loaded until Shade_surface_textures_bind.
TexturePtr image_texture(const std::string& file, unsigned kind, uint32_t channels)
{
    TexturePtr t(Shade_texture_new());
    Shade_texture_image_set(t.get(), file.c_str());
    Shade_texture_image_kind_set(t.get(), kind);
    Shade_texture_channels_set(t.get(), channels);
    return t;
}

TEST(ShadeImageList, GrowsByOneRecord)
{
    ImageList list(Shade_image_list_new());
    for (int i = 1; i <= 3; ++i) {
        Image* image = Shade_image_list_add(list.get());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->row_current, -2) << "initialised by the image module";
        EXPECT_EQ(list->count, i);
        // Capacity tracks count exactly: each add grows the array by one record, with no spare
        // room.
        EXPECT_EQ(list->capacity, i);
    }
    // A null list is refused with null rather than dereferenced, and freeing null does nothing.
    EXPECT_EQ(Shade_image_list_add(nullptr), nullptr);
    Shade_image_list_free(nullptr);
}

TEST(ShadeImageList, BumpMapsHoldDifferencesToTheNeighbours)
{
    ImageList list(Shade_image_list_new());
    Image* flat = grey_image(list.get(), 4, 3, [](int, int) { return 200; });
    // On a flat image every difference is 0, so each channel is (0 + 255) / 2 = 127, which is
    // 0x7F; the pixel is 0x7F7F.
    ASSERT_EQ(Shade_image_bump_make(flat), 1);
    EXPECT_TRUE(flat->kind & SHADE_IMAGE_BUMP);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Image_pixel_get(flat, x, y), 0x7F7Fu) << x << "," << y;

    // grey = 10 x + 40 y on 3 x 2 pixels; neighbours wrap around.
    Image* ramp = grey_image(list.get(), 3, 2, [](int x, int y) { return 10 * x + 40 * y; });
    // Each pixel becomes (here minus right neighbour + 255) / 2 in the low byte and (here minus
    // lower neighbour + 255) / 2 in the next byte. At (0, 0): (0 - 10 + 255) / 2 = 122 and (0 - 40
    // + 255) / 2 = 107.
    ASSERT_EQ(Shade_image_bump_make(ramp), 1);
    const struct {
        int x, y, across, down;
    } cases[] = {
        {0, 0, (0 - 10 + 255) / 2, (0 - 40 + 255) / 2},
        {2, 0, (20 - 0 + 255) / 2, (20 - 60 + 255) / 2}, // right neighbour wraps to column 0
        {1, 1, (50 - 60 + 255) / 2, (50 - 10 + 255) / 2}, // the one below wraps to row 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(Image_pixel_get(ramp, c.x, c.y), static_cast<uint32_t>(c.across + (c.down << 8))) << c.x << "," << c.y;

    // An image that was added but never given a size has no pixels, so making a bump map fails and
    // the bump bit stays clear.
    Image* empty = Shade_image_list_add(list.get());
    EXPECT_EQ(Shade_image_bump_make(empty), 0);
    EXPECT_FALSE(empty->kind & SHADE_IMAGE_BUMP);
}

TEST(ShadeImageList, FindsColourAndBumpImagesApart)
{
    ImageList list(Shade_image_list_new());
    Image* colour = Shade_image_list_add(list.get());
    Image_name_set(colour, "bark.ppm");
    Image* bump = Shade_image_list_add(list.get());
    Image_name_set(bump, "bark.ppm");
    bump->kind |= SHADE_IMAGE_BUMP;
    // Both records share a name; the third argument selects between the colour record and the one
    // carrying SHADE_IMAGE_BUMP.
    EXPECT_EQ(Shade_image_find(list.get(), "bark.ppm", 0), &list->items[0]);
    EXPECT_EQ(Shade_image_find(list.get(), "bark.ppm", 1), &list->items[1]);
    EXPECT_EQ(Shade_image_find(list.get(), "moss.ppm", 0), nullptr);
    EXPECT_EQ(Shade_image_find(list.get(), nullptr, 0), nullptr);
    // An ASCII grey file marks its variant in the low kind bits: still a colour image.
    list->items[0].kind |= IMAGE_PPM_P2;
    EXPECT_EQ(Shade_image_find(list.get(), "bark.ppm", 0), &list->items[0]);
}

// Writes two small files into a scratch directory before each test: a binary 2 x 2 colour PPM and
// a 2 x 1 ASCII grey PPM.
class Binding : public Scene {
protected:
    void SetUp() override
    {
        Scene::SetUp();
        dir = sylvo_test::scratch_dir();
        colour = dir + "/colour.ppm";
        // Twelve bytes after the header fill 2 x 2 pixels of 3 channels each.
        image_test::write_bytes(colour, std::string("P6\n2 2\n255\n") + std::string(12, '\x40'));
        grey = dir + "/grey.ppm";
        image_test::write_bytes(grey, "P2\n2 1\n255\n10 90\n");
    }
    std::string dir, colour, grey;
};

TEST_F(Binding, ImageTexturesBorrowLoadedImages)
{
    ShadeImageList* images = Shade_scene.images;
    TexturePtr plain = image_texture(colour, IMAGE_PPM, SHADE_TEX_DIFFUSE);
    // Binding loads the file into the scene's list, and the texture's image then points at that
    // list's pixels instead of holding a copy.
    ASSERT_EQ(Shade_surface_textures_bind(plain.get(), images), 1);
    ASSERT_EQ(images->count, 1);
    EXPECT_EQ(plain->image.pixels, images->items[0].pixels);
    EXPECT_EQ(plain->image.width, 2);
    EXPECT_EQ(plain->image.height, 2);
    EXPECT_EQ(plain->image.channels, 3);
    EXPECT_EQ(plain->bump_image.pixels, nullptr);
    EXPECT_FALSE(plain->flags & SHADE_TEX_TRANSP);
    EXPECT_EQ(Shade_texture_prepare(plain.get()), 1);

    TexturePtr bumpy = image_texture(colour, IMAGE_PPM, SHADE_TEX_DIFFUSE | SHADE_TEX_BUMP);
    ASSERT_EQ(Shade_surface_textures_bind(bumpy.get(), images), 1);
    // The second bind finds the colour image already loaded and only appends the bump map made
    // from it.
    ASSERT_EQ(images->count, 2) << "the colour image is shared, the bump map made once";
    EXPECT_EQ(bumpy->image.pixels, images->items[0].pixels);
    EXPECT_EQ(bumpy->bump_image.pixels, images->items[1].pixels);
    EXPECT_TRUE(images->items[1].kind & SHADE_IMAGE_BUMP);
    // A uniform colour image gives a flat bump map, 0x7F7F, as in the list test above.
    EXPECT_EQ(bumpy->bump_image.pixels[0], 0x7F7Fu);

    TexturePtr bump_only = image_texture(colour, IMAGE_PPM, SHADE_TEX_BUMP);
    ASSERT_EQ(Shade_surface_textures_bind(bump_only.get(), images), 1);
    EXPECT_EQ(images->count, 2);
    // The bump map is found again in the list, so the count stays 2, and without a colour channel
    // no colour image is attached.
    EXPECT_EQ(bump_only->image.pixels, nullptr) << "no colour channel, no colour image";
    EXPECT_EQ(Shade_texture_prepare(bump_only.get()), 1);
}

TEST_F(Binding, TexturesThatCannotBeBound)
{
    ShadeImageList* images = Shade_scene.images;
    TexturePtr none(Shade_texture_new());
    EXPECT_EQ(Shade_surface_textures_bind(none.get(), images), 0) << "no image texture";
    TexturePtr unnamed = image_texture("", IMAGE_PPM, SHADE_TEX_DIFFUSE);
    EXPECT_EQ(Shade_surface_textures_bind(unnamed.get(), images), 0);

    render_test::Printed printed;
    image_test::MessageCapture messages;
    // The missing file fails to load; Printed and MessageCapture keep the resulting error output
    // out of the test log.
    TexturePtr missing = image_texture(dir + "/missing.ppm", IMAGE_PPM, SHADE_TEX_DIFFUSE | SHADE_TEX_BUMP);
    EXPECT_EQ(Shade_surface_textures_bind(missing.get(), images), 0);
    EXPECT_EQ(images->count, 0) << "a failed load leaves the list as it was";
    // The header promises 12 bytes of pixel data but only two follow, so the load fails.
    image_test::write_bytes(dir + "/broken.ppm", "P6\n2 2\n255\nxx");
    TexturePtr broken = image_texture(dir + "/broken.ppm", IMAGE_PPM, SHADE_TEX_DIFFUSE);
    EXPECT_EQ(Shade_surface_textures_bind(broken.get(), images), 0);
    EXPECT_EQ(images->count, 0);
    EXPECT_EQ(Shade_texture_prepare(broken.get()), 0) << "an image texture without pixels cannot be used";
}

TEST_F(Binding, AGreyAsciiImageIsNoBumpMap)
{
    ShadeImageList* images = Shade_scene.images;
    TexturePtr t = image_texture(grey, IMAGE_PPM, SHADE_TEX_DIFFUSE | SHADE_TEX_BUMP);
    ASSERT_EQ(Shade_surface_textures_bind(t.get(), images), 1);
    ASSERT_EQ(images->count, 2);
    EXPECT_TRUE(images->items[0].kind & IMAGE_PPM_P2);
    EXPECT_FALSE(images->items[0].kind & SHADE_IMAGE_BUMP);
    EXPECT_EQ(t->image.pixels[1] & 0xFF, 90u) << "the colour image kept its grey values";
    // Across: (10 - 90 + 255) / 2 = 87. The image is one row high, so the lower neighbour wraps to
    // the pixel itself, giving (0 + 255) / 2 = 127 in the second byte.
    EXPECT_EQ(t->bump_image.pixels[0], static_cast<uint32_t>((10 - 90 + 255) / 2 + (127 << 8)));
    TexturePtr again = image_texture(grey, IMAGE_PPM, SHADE_TEX_DIFFUSE | SHADE_TEX_BUMP);
    ASSERT_EQ(Shade_surface_textures_bind(again.get(), images), 1);
    EXPECT_EQ(images->count, 2) << "both found again, nothing loaded twice";
}

TEST_F(Binding, AnImageWithAlphaActsOnTransparency)
{
    const std::string png = dir + "/alpha.png";
    // Needs the ImageMagick convert program; it writes a 2 x 2 PNG with half alpha, and the test
    // stops if the program fails.
    ASSERT_EQ(image_test::run_program({"convert", "-size", "2x2", "xc:rgba(255,0,0,0.5)", "PNG32:" + png}), 0);
    // The format kind is taken from the file through Image_kind rather than fixed, since this file
    // is PNG and not PPM.
    TexturePtr t = image_texture(png, Image_kind(png.c_str()), SHADE_TEX_DIFFUSE);
    ASSERT_EQ(Shade_surface_textures_bind(t.get(), Shade_scene.images), 1);
    EXPECT_EQ(t->image.channels, 4);
    EXPECT_TRUE(t->flags & SHADE_TEX_TRANSP);
}

} // namespace

// ImageMagick as an independent reader and writer of the image files.
#include "image/image.h"
#include "image/image_file.h"
#include "image/image_rows.h"
#include "image/sgi_image.h"
#include "tests/image/image_test_util.h"
#include "tests/support/paths.h"
#include "image/texture_readers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace image_test;

namespace {

// ImageMagick 6's convert program, looked up on PATH by run_program.
const char* kConvert = "convert-im6.q16";

// A picture with runs, ramps and (optionally) varying alpha.
std::string make_png(const std::string& dir, const std::string& name, bool alpha)
{
    std::string path = dir + "/" + name;
    // A 37x23 red-to-blue gradient multiplied by a checkerboard, so rows hold both runs and ramps.
    std::vector<std::string> args{kConvert, "-size", "37x23", "gradient:red-blue", "(", "-size", "37x23",
                                  "pattern:checkerboard", ")", "-compose", "multiply", "-composite"};
    if (alpha) {
        // Alpha follows (i+j)/60, so it varies along both axes.
        for (const char* a : {"-alpha", "set", "-channel", "A", "-fx", "(i+j)/60", "+channel"})
            args.push_back(a);
    }
    args.push_back("-depth");
    args.push_back("8");
    // The png32 prefix makes ImageMagick write 8-bit RGBA even when alpha is off.
    args.push_back("png32:" + path);
    EXPECT_EQ(run_program(args), 0);
    return path;
}

std::string rgba_of(const std::string& file)
{
    std::string bytes;
    // The reference pixels: ImageMagick's own decode of the file as raw 8-bit RGBA, top row first.
    EXPECT_EQ(run_program({kConvert, file, "-depth", "8", "rgba:-"}, &bytes), 0);
    return bytes;
}

// Sets every alpha byte to 255, the value a three-channel load is expected to give.
std::string opaque(std::string rgba)
{
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = static_cast<char>(255);
    return rgba;
}

// "compare -metric AE": the number of differing pixels, as text.
std::string differing_pixels(const std::string& a, const std::string& b)
{
    std::string out;
    // compare prints the metric on error output and exits non-zero when the images differ, so
    // errors are merged into the text and the status is ignored.
    run_program({"compare", "-metric", "AE", a, b, "null:"}, &out, true);
    return out;
}

bool identified(const std::string& file, const std::string& format)
{
    std::string out;
    // identify prints the format and size as " SGI 37x23 ", and both must match.
    return run_program({"identify", file}, &out) == 0 && out.find(" " + format + " 37x23 ") != std::string::npos;
}

TEST(ImageMagickInterop, ItsSgiAndPpmFilesLoadToItsPixels)
{
    std::string dir = sylvo_test::scratch_dir();
    std::string with_alpha = make_png(dir, "a.png", true);
    std::string solid = make_png(dir, "s.png", false);
    // Each case has convert write the source in one storage variant: SGI RLE or verbatim with or
    // without alpha, binary PPM, plain PPM (-compress none) or 16-bit PPM. The file is loaded with
    // the matching loader and its top-down RGBA is compared with ImageMagick's reading of the
    // source.
    struct Case {
        std::string source;
        std::vector<std::string> options;
        std::string out;
        int (*load)(Image*, const char*);
        int channels;
    } cases[] = {
        {with_alpha, {"-compress", "RLE"}, "sgi:" + dir + "/rle.rgb", Image_load_rgb, 4},
        {with_alpha, {"-compress", "None"}, "sgi:" + dir + "/raw.rgb", Image_load_rgb, 4},
        {solid, {"-alpha", "off", "-compress", "RLE"}, "sgi:" + dir + "/rle3.rgb", Image_load_rgb, 3},
        {solid, {}, "ppm:" + dir + "/p6.ppm", Image_load_ppm, 3},
        {solid, {"-compress", "none"}, "ppm:" + dir + "/p3.ppm", Image_load_ppm, 3},
        {solid, {"-depth", "16"}, "ppm:" + dir + "/p16.ppm", Image_load_ppm, 3},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{kConvert, c.source};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.out);
        ASSERT_EQ(run_program(args), 0) << c.out;
        // The path is the output spec with its format prefix removed.
        std::string file = c.out.substr(c.out.find(':') + 1);
        ImagePtr image(Image_new());
        ASSERT_EQ(c.load(image.get(), file.c_str()), 1) << file;
        EXPECT_EQ(image->channels, c.channels) << file;
        std::string expected = rgba_of(c.source);
        // Three-channel loads are compared with the source's pixels with alpha forced opaque.
        EXPECT_EQ(image_rgba_top_down(image.get()), c.channels == 4 ? expected : opaque(expected)) << file;
    }
}

TEST(ImageMagickInterop, OurFilesPassIdentifyAndCompareEqual)
{
    std::string dir = sylvo_test::scratch_dir();
    std::string with_alpha = make_png(dir, "a.png", true);
    std::string solid = make_png(dir, "s.png", false);
    ImagePtr image(Image_new());
    // loadTextureQt reads both PNGs; the rest of the test writes them back out through each
    // writer.
    ASSERT_EQ(loadTextureQt(image.get(), with_alpha.c_str()), 1);
    ImagePtr solid_image(Image_new());
    ASSERT_EQ(loadTextureQt(solid_image.get(), solid.c_str()), 1);

    // SGI, run-length encoded, through the image writer.
    Image_set_flags(image.get(), IMAGE_SGI);
    ASSERT_EQ(Image_write(image.get(), (dir + "/ours.rgb").c_str()), 1);
    EXPECT_TRUE(identified("sgi:" + dir + "/ours.rgb", "SGI"));
    EXPECT_EQ(differing_pixels(with_alpha, "sgi:" + dir + "/ours.rgb"), "0");

    // SGI, verbatim, through the library.
    SgiImage* raw = iopen((dir + "/raw.rgb").c_str(), "w", SGI_TYPE_VERBATIM | 1, 3, 37, 23, 4);
    ASSERT_NE(raw, nullptr);
    std::vector<uint16_t> row(37);
    for (unsigned y = 0; y < 23; ++y)
        for (unsigned z = 0; z < 4; ++z) {
            for (unsigned x = 0; x < 37; ++x)
                row[x] = (image->pixels[y * 37 + x] >> (8 * z)) & 0xFF;
            ASSERT_EQ(putrow(raw, row.data(), y, z), 37);
        }
    ASSERT_EQ(iclose(raw), 0);
    EXPECT_TRUE(identified("sgi:" + dir + "/raw.rgb", "SGI"));
    EXPECT_EQ(differing_pixels(with_alpha, "sgi:" + dir + "/raw.rgb"), "0");

    // PPM.
    ASSERT_EQ(Image_write_ppm(solid_image.get(), (dir + "/ours.ppm").c_str()), 1);
    EXPECT_TRUE(identified(dir + "/ours.ppm", "PPM"));
    EXPECT_EQ(differing_pixels(solid, dir + "/ours.ppm"), "0");

    // CAZ: its colour bytes, read by ImageMagick as raw RGBA pairs (colour,
    // depth) after the header; every second pixel is the colour.
    Image_set_flags(image.get(), IMAGE_CAZ);
    // Fills depth with distinct values so every depth word in the file is set.
    for (int i = 0; i < 37 * 23; ++i)
        image->depth[i] = 0.25f * static_cast<float>(i);
    std::string caz = dir + "/ours.caz";
    ASSERT_EQ(Image_write_caz(image.get(), caz.c_str()), 1);
    // The expected CAZ header: the magic, the size, then two lines of zeros.
    std::string header = "CAZ\n37 23\n0 0 0 0\n0 0 0\n";
    ASSERT_EQ(read_bytes(caz).substr(0, header.size()), header);
    std::string colour = dir + "/caz_colour.png";
    // After the header, each pixel is 8 bytes (4 colour, 4 depth), read as two RGBA pixels, hence
    // width 74. Rolling the columns by one lets point resampling to 37 columns keep the colour of
    // each pair.
    ASSERT_EQ(run_program({kConvert, "-size", "74x23+" + std::to_string(header.size()), "-depth", "8", "rgba:" + caz,
                           "-roll", "+1+0", "-filter", "point", "-resize", "37x23!", "png32:" + colour}),
              0);
    EXPECT_TRUE(identified(colour, "PNG"));
    EXPECT_EQ(differing_pixels(with_alpha, colour), "0");
}

} // namespace

/*
 * Tests the Qt and ImageMagick texture readers by comparing their pixels with the RGBA bytes that
 * the ImageMagick convert program reports for the same file. make_source writes a small PPM with
 * the image library, convert turns it into each format under test, and rgba_of gives the reference
 * bytes, which are compared with the reader's result after image_rgba_top_down puts its rows in
 * top-down order. Other tests check that coder prefixes and script formats are not loaded, and how
 * a failure is reported once a QApplication exists.
 */
#include "image/texture_readers.h"

#include "image/image.h"
#include "image/image_rows.h"
#include "tests/image/image_test_util.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <string>
#include <vector>

#include <unistd.h>

using namespace image_test;

namespace {

// A 4 x 2 PPM source; pixel (x, y) from the bottom.
std::string make_source(const std::string& dir)
{
    ImagePtr image(Image_new());
    Image_size_set(image.get(), 4, 2);
    // Red is 60x and green is 100y + 20, so every pixel differs and a flipped or mirrored read
    // changes the bytes; for example (3, 1) is 180, 120, 200.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            Image_pixel_set(image.get(), x, y, 60 * x, 100 * y + 20, 200);
    std::string path = dir + "/src.ppm";
    EXPECT_EQ(Image_write_ppm(image.get(), path.c_str()), 1);
    return path;
}

std::string convert(const std::string& /*dir*/, const std::string& src, const std::vector<std::string>& options,
                    const std::string& out)
{
    std::vector<std::string> args{"convert-im6.q16", src};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(out);
    EXPECT_EQ(run_program(args), 0);
    // An output such as "png32:/d/a.png" is returned as the file name after the first colon, so
    // callers get a path they can open.
    std::string::size_type colon = out.find(':');
    return colon == std::string::npos ? out : out.substr(colon + 1);
}

std::string rgba_of(const std::string& file)
{
    std::string bytes;
    // "-depth 8" with "rgba:-" writes four raw bytes per pixel, top row first, to standard output,
    // which run_program captures into bytes.
    EXPECT_EQ(run_program({"convert-im6.q16", file, "-depth", "8", "rgba:-"}, &bytes), 0);
    return bytes;
}

// A picture that ImageMagick makes from the source, and the channel count
// that the reader should give it.
struct Variant {
    // Inserted between the source and the output name on the convert command line.
    std::vector<std::string> options;
    std::string out;
    int channels;
};

TEST(TextureReaders, QtReadsBottomRowFirstWithAlpha)
{
    std::string dir = sylvo_test::scratch_dir();
    std::string src = make_source(dir);
    const Variant cases[] = {
        {{}, dir + "/a.png", 3},
        {{"-alpha", "set", "-channel", "A", "-evaluate", "set", "50%"}, dir + "/b.png", 4},
        {{}, dir + "/c.bmp", 3},
    };
    for (const auto& c : cases) {
        std::string file = convert(dir, src, c.options, c.out);
        ImagePtr image(Image_new());
        // Worked example: a PNG without alpha is expected as 3 channels, and the same PNG with its
        // alpha set to 50% as 4.
        ASSERT_EQ(loadTextureQt(image.get(), file.c_str()), 1) << file;
        EXPECT_EQ(image->channels, c.channels);
        EXPECT_EQ(image_rgba_top_down(image.get()), rgba_of(file)) << file;
    }
    testing::internal::CaptureStderr();
    ImagePtr image(Image_new());
    EXPECT_EQ(loadTextureQt(image.get(), (dir + "/none.png").c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not load image file '" + dir + "/none.png': No such file or directory.\n");
}

TEST(TextureReaders, MagickChannelsByPictureType)
{
    std::string dir = sylvo_test::scratch_dir();
    std::string src = make_source(dir);
    const Variant cases[] = {
        {{}, dir + "/a.jpg", 3},
        {{"-colorspace", "Gray"}, dir + "/g.tif", 1},
        {{}, dir + "/p.gif", 3},
        {{"-alpha", "set", "-channel", "A", "-evaluate", "set", "25%"}, dir + "/t.tga", 4},
        {{}, dir + "/s.sgi", 3},
        {{"-compress", "none"}, dir + "/n.pgm", 1},
    };
    for (const auto& c : cases) {
        std::string file = convert(dir, src, c.options, c.out);
        ImagePtr image(Image_new());
        testing::internal::CaptureStdout();
        // Besides the channel count, the reader prints one line with the size and depth, captured
        // here and checked against the case.
        int channels = loadTextureMagick(image.get(), file.c_str());
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(channels, c.channels) << file;
        EXPECT_EQ(out, "width: 4 height: 2, depth: " + std::to_string(c.channels) + "\n");
        std::string expected = rgba_of(file);
        if (c.channels == 1) // grey pictures are opaque
            for (size_t i = 3; i < expected.size(); i += 4)
                expected[i] = static_cast<char>(255);
        EXPECT_EQ(image_rgba_top_down(image.get()), expected) << file;
        EXPECT_EQ(checkImageReadable(file.c_str()), 1);
    }
}

TEST(TextureReaders, MagickNeverLetsANameOrScriptChooseWhatRuns)
{
    std::string dir = sylvo_test::scratch_dir();
    std::string src = make_source(dir);
    std::string marker = dir + "/ran";
    // A name that would select a coder or a command is only a file name.
    std::string jpeg = convert(dir, src, {}, dir + "/real.jpg");
    // The colon makes the name look like a coder prefix, yet the file is a JPEG and is expected to
    // load with 3 channels.
    std::string odd = dir + "/msl:x.jpg";
    ASSERT_EQ(rename(jpeg.c_str(), odd.c_str()), 0);
    ImagePtr image(Image_new());
    testing::internal::CaptureStdout();
    EXPECT_EQ(loadTextureMagick(image.get(), odd.c_str()), 3);
    testing::internal::GetCapturedStdout();

    std::string names[] = {"|touch " + marker, "ephemeral:" + odd, "msl:" + dir + "/script.msl", "@" + dir + "/list"};
    // Script and vector formats are refused whatever they are called.
    write_bytes(dir + "/script.msl", "<?xml version=\"1.0\"?><image><read filename=\"" + odd +
                                         "\"/><write filename=\"" + marker + "\"/></image>");
    // Each file's extension disagrees with its contents; the reader is expected to go by the
    // contents and return 0 for all of them.
    write_bytes(dir + "/draw.jpg", "push graphic-context\nviewbox 0 0 4 4\nimage over 0,0 4,4 '" + odd + "'\n");
    write_bytes(dir + "/page.tga", "%!PS-Adobe-3.0\n(" + marker + ") (w) file closefile\nshowpage\n");
    write_bytes(dir + "/list", odd + "\n");
    for (const std::string& name : names)
        EXPECT_EQ(loadTextureMagick(image.get(), name.c_str()), 0) << name;
    for (const char* file : {"/script.msl", "/draw.jpg", "/list"}) {
        EXPECT_EQ(loadTextureMagick(image.get(), (dir + file).c_str()), 0) << file;
        EXPECT_EQ(checkImageReadable((dir + file).c_str()), 0) << file;
    }
    EXPECT_EQ(loadTextureMagick(image.get(), (dir + "/page.tga").c_str()), 0);
    // None of the contents may write the marker file, so its absence shows that nothing they
    // describe was carried out.
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
    EXPECT_EQ(checkImageReadable(""), 0);
    EXPECT_EQ(checkImageReadable(nullptr), 0);
}

// Textures load while frames are drawn: even with a window showing, a
// failure is one line and one status text per name, never a modal box
// (which would block this test).
TEST(TextureReaders, FailureReportedOncePerNameWithoutABox)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // QApplication keeps a reference to argc, so argc and argv are locals that outlive app.
    QApplication app(argc, argv);
    QWidget shown;
    shown.show();
    // Static because the lambda must not capture anything to be passed as the hook.
    static std::vector<std::string> texts;
    texts.clear();
    loadTextureFailureHookSet([](const char* text) { texts.push_back(text); });
    testing::internal::CaptureStderr();
    ImagePtr image(Image_new());
    EXPECT_EQ(loadTextureQt(image.get(), "/nonexistent/once.png"), 0);
    // The repeated name adds neither a second stderr line nor a second hook call, so two names
    // give exactly two lines and two texts.
    EXPECT_EQ(loadTextureQt(image.get(), "/nonexistent/once.png"), 0);
    EXPECT_EQ(loadTextureQt(image.get(), "/nonexistent/other.png"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not load image file '/nonexistent/once.png': No such file or directory.\n"
              "Could not load image file '/nonexistent/other.png': No such file or directory.\n");
    loadTextureFailureHookSet(nullptr);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Could not load image file '/nonexistent/once.png': No such file or directory.");
}

TEST(TextureReaders, NoMessageBoxWithoutAShownWindow)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    testing::internal::CaptureStderr();
    ImagePtr image(Image_new());
    EXPECT_EQ(loadTextureQt(image.get(), "/nonexistent/texture.png"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not load image file '/nonexistent/texture.png': No such file or directory."),
              std::string::npos);
}

} // namespace

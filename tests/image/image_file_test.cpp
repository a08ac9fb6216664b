/*
 * Drives the image file layer end to end: mapping suffixes to kinds, writing and reading SGI files
 * with margins and grey output, rejecting damaged or unsupported input, and Image_load_file's
 * search along a texture path. Each test writes real files into a scratch directory, loads them
 * back and compares pixel words. Several tests also run gzip, ImageMagick's convert or find as
 * child processes. use_texture_dir must run before Image_load_file so the search path holds only
 * that test's directory. Where a test checks that unpacking leaves nothing behind, TMPDIR points
 * at a fresh directory first. Messages are checked through MessageCapture or, for the toolkit's
 * output, by capturing stderr.
 */
#include "image/image_file.h"

#include "image/image.h"
#include "image/image_rows.h"
#include "image/texture_path.h"
#include "tests/image/image_test_util.h"
#include "tests/support/paths.h"
#include "tests/support/special_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace image_test;

namespace {

// A search path of one directory and gzip looked up from the fixed places.
void use_texture_dir(const std::string& dir)
{
    // The other variables are removed and SYLVO_TEXTURE_PATH is set before TexturePath_clear and
    // GzipFind run, so both work from this one directory and the default gzip lookup rather than
    // from whatever the caller's environment held.
    for (const char* v : {"SYLVO_ROOT", "SYLVO_HOME", "SYLVO_TEXTURE_DIR", "ZUMO_TEXTURE_PATH", "SYLVO_GZIP"})
        unsetenv(v);
    setenv("SYLVO_TEXTURE_PATH", dir.c_str(), 1);
    TexturePath_clear();
    GzipFind();
}

// Builds a w by h image of the given kind whose bytes, from low to high, are R = 40x, G = 50y, B =
// (x*y) & 0xFF and A = 255 - x - y, so every pixel differs and alpha is below 255; x = 2, y = 1
// gives R 80, G 50, B 2, A 252. R and G stay within a byte only for x up to 6 and y up to 5, which
// covers the sizes used here.
ImagePtr picture(int w, int h, unsigned kind = 0)
{
    ImagePtr image(Image_new());
    Image_set_flags(image.get(), kind);
    Image_size_set(image.get(), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->pixels[y * w + x] = static_cast<uint32_t>(x * 40 | (y * 50) << 8 | ((x * y) & 0xFF) << 16 |
                                                             static_cast<uint32_t>(255 - x - y) << 24);
    return image;
}

// Image_kind goes by suffix and is case sensitive: .CAZ gives 0 while .caz gives IMAGE_CAZ, and
// .cazn is not mistaken for .caz. A trailing .Z or .gz is looked through for the rgb, ppm and cazn
// cases, yet a.bmp.gz gives 0 although a.bmp is IMAGE_BMP; .jpg and a null name also give 0.
TEST(ImageKind, BySuffix)
{
    struct Case {
        const char* name;
        unsigned kind;
    } cases[] = {
        {"a.cazn", IMAGE_CAZN}, {"a.caz", IMAGE_CAZ},    {"a.CAZ", 0},          {"a.tiff", IMAGE_TIFF},
        {"a.tif", IMAGE_TIFF},  {"a.rgb.Z", IMAGE_SGI},  {"a.bmp.gz", 0},       {"a.ppm.gz", IMAGE_PPM},
        {"a.zbf", IMAGE_ZBF},   {"a.png", IMAGE_PNG},    {"a.bmp", IMAGE_BMP},  {"a.jpg", 0},
        {"a.cazn.Z", IMAGE_CAZN}, {nullptr, 0},
    };
    // Streaming a null char pointer is undefined, so the null case is labelled with the word null
    // instead.
    for (const auto& c : cases)
        EXPECT_EQ(Image_kind(c.name), c.kind) << (c.name ? c.name : "null");
}

// A 5x4 SGI round trip keeps four channels, and every pixel word, alpha included, must come back
// unchanged.
TEST(ImageFile, SgiWrittenAndReadBackWithAlpha)
{
    std::string dir = sylvo_test::scratch_dir();
    ImagePtr image = picture(5, 4, IMAGE_SGI);
    ASSERT_EQ(Image_write(image.get(), (dir + "/p.rgb").c_str()), 1);
    ImagePtr back(Image_new());
    ASSERT_EQ(Image_load_rgb(back.get(), (dir + "/p.rgb").c_str()), 1);
    EXPECT_EQ(back->channels, 4);
    ASSERT_EQ(back->width, 5);
    ASSERT_EQ(back->height, 4);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(back->pixels[i], image->pixels[i]) << i;

    // Margins: bottom 2 and top 1 leave height - 3 rows; image row 2 is file row 0.
    image->margin_bottom = 2;
    image->margin_top = 1;
    ASSERT_EQ(Image_write_rgba(image.get(), (dir + "/m.rgb").c_str()), 1);
    ImagePtr cut(Image_new());
    ASSERT_EQ(Image_load_rgb(cut.get(), (dir + "/m.rgb").c_str()), 1);
    ASSERT_EQ(cut->height, 1);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(cut->pixels[x], image->pixels[2 * 5 + x]);

    // Grey and alpha.
    ASSERT_EQ(Image_write_rgb(image.get(), (dir + "/g.rgb").c_str()), 1);
    ASSERT_EQ(Image_load_rgb(cut.get(), (dir + "/g.rgb").c_str()), 1);
    EXPECT_EQ(cut->channels, 2);
    uint32_t p = image->pixels[7];
    // Pixel 7 is x = 2, y = 1, so the grey is its green 50, and the expected word has 50 in R, G
    // and B with alpha 252.
    EXPECT_EQ(cut->pixels[7], ((p >> 8) & 0xFF) * 0x010101u | (p & 0xFF000000u));

    // Image_rgb_read_pixels returns a bare pixel buffer with no record; index 19 is the last pixel
    // of the 5x4 image, and the buffer goes back through Image_release.
    uint32_t* raw = Image_rgb_read_pixels((dir + "/p.rgb").c_str());
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw[19], image->pixels[19]);
    Image_release(raw);
}

// A valid 4x3 file is cut short in three places and two headers are built by hand; for each,
// Image_load_rgb must return 0, leave pixels null and report the listed text.
TEST(ImageFile, DamagedSgiFilesFailWithAMessage)
{
    std::string dir = sylvo_test::scratch_dir();
    ImagePtr image = picture(4, 3, IMAGE_SGI);
    ASSERT_EQ(Image_write(image.get(), (dir + "/ok.rgb").c_str()), 1);
    std::string good = read_bytes(dir + "/ok.rgb");

    // Two-byte samples.
    std::string wide = dir + "/wide.rgb";
    // iopen, putrow and iclose write a verbatim file whose samples are two bytes wide, which the
    // loader must refuse with the 2-byte samples message.
    SgiImage* w = iopen(wide.c_str(), "w", SGI_TYPE_VERBATIM | 2, 2, 2, 1, 1);
    const uint16_t row[2] = {1000, 2000};
    putrow(w, row, 0, 0);
    iclose(w);

    struct Case {
        std::string bytes;
        const char* message;
    } cases[] = {
        {good.substr(0, good.size() - 10), "is truncated"},                  // rows cut off
        {good.substr(0, 100), "error on read of image header"},              // header cut off
        {good.substr(0, 520), "error on read of rowstart"},                  // tables cut off
        {std::string("\x01\xDA\x00\x01\x00\x02\x80\x00\x00\x01\x00\x01", 12) + std::string(500, '\0'),
         "wrong image size 32768x1x1"},
        {std::string("\x01\xDA\x00\x01\x00\x02\x00\x00\x00\x01\x00\x01", 12) + std::string(500, '\0'),
         "wrong image size 0x1x1"},
        {std::string("\x01\xDA\x00\x01\x00\x02\x00\x10\x00\x10\x00\x01", 12) + std::string(500, '\0'),
         "is truncated"},
        {read_bytes(wide), "2-byte samples"},
    };
    // Every case overwrites the same bad.rgb, and a new MessageCapture on each pass means a
    // message can only match the case that produced it.
    for (const auto& c : cases) {
        MessageCapture messages;
        std::string path = dir + "/bad.rgb";
        write_bytes(path, c.bytes);
        ImagePtr back(Image_new());
        EXPECT_EQ(Image_load_rgb(back.get(), path.c_str()), 0);
        EXPECT_EQ(back->pixels, nullptr);
        EXPECT_NE(messages.str().find(c.message), std::string::npos) << messages.str();
    }
}

// Each call reaches a case the file layer does not handle and must return 0 or null: writing or
// opening TIFF for writing, reading a row from an image never opened, opening files that do not
// exist, and loading a null or empty record.
TEST(ImageFile, UnsupportedOperationsReturnZero)
{
    std::string dir = sylvo_test::scratch_dir();
    ImagePtr image = picture(2, 2, IMAGE_TIFF);
    EXPECT_EQ(Image_write(image.get(), (dir + "/t.tif").c_str()), 0);
    // A refused write must not leave even an empty file behind.
    EXPECT_NE(access((dir + "/t.tif").c_str(), F_OK), 0);
    EXPECT_EQ(Image_wopen(image.get(), (dir + "/t.tif").c_str()), 0);
    EXPECT_EQ(Image_read_row(image.get(), 0), 0);
    EXPECT_EQ(Image_read((dir + "/x.png").c_str(), "r", 0), nullptr);
    EXPECT_EQ(Image_ropen(image.get(), (dir + "/x.rgb").c_str(), "r", 0), 0);
    EXPECT_EQ(Image_load(nullptr), 0);
    ImagePtr empty(Image_new());
    EXPECT_EQ(Image_load(empty.get()), 0);
}

// The directory name begins with a dash and holds a space, so the lookup and the unpacking must
// treat it as one path and never as an option; the -- in the test's own gzip call does the same.
TEST(ImageLoad, FindsTheCompressedFormOfATexture)
{
    std::string dir = sylvo_test::scratch_dir() + "/-my textures";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::string tmp = sylvo_test::scratch_dir();
    // TMPDIR points at an empty scratch directory so that find can later prove unpacking removed
    // its temporary copy.
    setenv("TMPDIR", tmp.c_str(), 1);
    use_texture_dir(dir);
    ImagePtr source = picture(3, 2, IMAGE_PPM);
    ASSERT_EQ(Image_write_ppm(source.get(), (dir + "/leaf.ppm").c_str()), 1);
    ASSERT_EQ(run_program({"gzip", "-f", "--", dir + "/leaf.ppm"}), 0);

    ImagePtr image(Image_new());
    // Only leaf.ppm.gz exists, so the lookup must try the .gz form, unpack it and read it, while
    // the record keeps the name as asked.
    ASSERT_EQ(Image_load_file(image.get(), "leaf.ppm"), 1);
    EXPECT_STREQ(image->name, "leaf.ppm");
    EXPECT_EQ(image->channels, 3);
    EXPECT_TRUE(image->kind & IMAGE_PPM);
    // PPM has no alpha, so each loaded word equals the source colour with alpha forced to 255.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(image->pixels[i], source->pixels[i] | 0xFF000000u);
    std::string left;
    // With -mindepth 1, find lists everything inside tmp but not tmp itself, so empty output means
    // no file or directory was left.
    ASSERT_EQ(run_program({"find", tmp, "-mindepth", "1"}, &left), 0);
    EXPECT_EQ(left, ""); // no temporary file left behind

    // Named with its suffix, through the whole path, and as a new record.
    ImagePtr again(Image_load_new((dir + "/leaf.ppm.gz").c_str()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixels[5], image->pixels[5]);

    // Not there at all: the name keeps its ".gz" form.
    ImagePtr none(Image_new());
    EXPECT_EQ(Image_load_file(none.get(), "nothing.ppm"), 0);
    EXPECT_STREQ(none->name, "nothing.ppm.gz");
    EXPECT_EQ(Image_load_new("nothing.ppm"), nullptr);

    // A damaged compressed file fails and still leaves nothing behind.
    std::string gz = read_bytes(dir + "/leaf.ppm.gz");
    // Dropping the last 12 bytes removes gzip's 8-byte trailer and part of the data, so unpacking
    // must fail.
    write_bytes(dir + "/bad.ppm.gz", gz.substr(0, gz.size() - 12));
    MessageCapture messages;
    EXPECT_EQ(Image_load_file(none.get(), "bad.ppm"), 0);
    EXPECT_NE(messages.str().find("can't unpack"), std::string::npos);
    // The failure path must clean up the temporary copy just as the success path does.
    ASSERT_EQ(run_program({"find", tmp, "-mindepth", "1"}, &left), 0);
    EXPECT_EQ(left, "");
}

TEST(ImageLoad, CompressedCazCopiesAreRemoved)
{
    std::string dir = sylvo_test::scratch_dir();
    std::string tmp = sylvo_test::scratch_dir();
    setenv("TMPDIR", tmp.c_str(), 1);
    use_texture_dir(dir);
    ImagePtr source = picture(2, 2, IMAGE_CAZ);
    source->depth[3] = 9.0f;
    ASSERT_EQ(Image_write_caz(source.get(), (dir + "/b.caz").c_str()), 1);
    ASSERT_EQ(run_program({"gzip", "-f", "--", dir + "/b.caz"}), 0);
    // Image_open_caz is given the .gz name directly instead of finding it along the search path.
    ImagePtr image(Image_open_caz((dir + "/b.caz.gz").c_str(), "r", 0));
    ASSERT_TRUE(image);
    std::string left;
    ASSERT_EQ(run_program({"find", tmp, "-mindepth", "1"}, &left), 0);
    EXPECT_EQ(left, ""); // gone while the record still reads from it
    // Row 1 is read before row 0. With width 2, pixel and depth indices 2 and 3 belong to row 1,
    // so depth[3] is the 9.0 set on the source at x = 1, y = 1.
    ASSERT_EQ(Image_read_row_caz(image.get(), 1), 1);
    ASSERT_EQ(Image_read_row_caz(image.get(), 0), 1);
    EXPECT_EQ(image->depth[3], 9.0f);
    EXPECT_EQ(image->pixels[2], source->pixels[2]);
}

TEST(ImageLoad, AFailedReaderFallsBackToTheToolkit)
{
    std::string dir = sylvo_test::scratch_dir();
    use_texture_dir(dir);
    // A PNG file misnamed as PPM: our reader refuses it, the toolkit reads it.
    ImagePtr source = picture(3, 3);
    ASSERT_EQ(Image_write_ppm(source.get(), (dir + "/src.ppm").c_str()), 1);
    // The png: prefix makes convert write PNG data under a .ppm name, so the PPM reader chosen by
    // the suffix fails and the pixels must come from the toolkit.
    ASSERT_EQ(run_program({"convert-im6.q16", dir + "/src.ppm", "png:" + dir + "/real.ppm"}), 0);
    ImagePtr image(Image_new());
    ASSERT_EQ(Image_load_file(image.get(), "real.ppm"), 1);
    EXPECT_EQ(image->width, 3);
    // Pixel 4 is the centre of the 3x3 picture; the source passed through a PPM file, so its alpha
    // is lost and comes back as 255.
    EXPECT_EQ(image->pixels[4], source->pixels[4] | 0xFF000000u);

    // Nothing can read it: the toolkit's message goes to the error stream.
    write_bytes(dir + "/junk.ppm", "P6\n1 1\n0\n");
    // No MessageCapture is active here, so both the PPM reader's complaint about maximum 0 and the
    // toolkit's report must reach stderr.
    testing::internal::CaptureStderr();
    ImagePtr junk(Image_new());
    EXPECT_EQ(Image_load_file(junk.get(), "junk.ppm"), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("wrong maximum value 0"), std::string::npos) << err;
    EXPECT_NE(err.find("Could not load image file '"), std::string::npos) << err;
}

// Each file holds text that no reader accepts. The count of Could not load lines shows how often
// the toolkit was tried for that suffix: twice for png and bmp, once for the rest.
TEST(ImageLoad, ToolkitIsTheLastReaderOfEveryKind)
{
    std::string dir = sylvo_test::scratch_dir();
    use_texture_dir(dir);
    struct Case {
        const char* name;
        int reports; // "Could not load" lines: the toolkit's attempts
    } cases[] = {{"junk.png", 2}, {"junk.bmp", 2}, {"junk.jpg", 1}, {"junk.tif", 1}, {"junk.rgb", 1}};
    for (const auto& c : cases) {
        write_bytes(dir + "/" + c.name, "no picture here");
        testing::internal::CaptureStderr();
        ImagePtr image(Image_new());
        EXPECT_EQ(Image_load_file(image.get(), c.name), 0);
        std::string err = testing::internal::GetCapturedStderr();
        // Each search restarts one character past the last match, so every report is counted once;
        // two such lines give 2.
        int reports = 0;
        for (size_t at = err.find("Could not load image file"); at != std::string::npos;
             at = err.find("Could not load image file", at + 1))
            ++reports;
        EXPECT_EQ(reports, c.reports) << c.name << ": " << err;
    }
}

// A FIFO, a directory and a 250-character name that matches nothing must all return 0. A reader
// that opened the FIFO would wait for a writer.
TEST(ImageLoad, OnlyRegularFilesAreRead)
{
    std::string dir = sylvo_test::scratch_dir();
    use_texture_dir(dir);
    ASSERT_EQ(mkfifo((dir + "/pipe.ppm").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/folder.ppm").c_str(), 0700), 0);
    ImagePtr image(Image_new());
    EXPECT_EQ(Image_load_file(image.get(), "pipe.ppm"), 0);
    EXPECT_EQ(Image_load_file(image.get(), "folder.ppm"), 0);
    EXPECT_EQ(Image_load_file(image.get(), std::string(250, 'n').c_str()), 0);

    // Every kind of texture, found along the path or named whole: refused
    // with a message naming the file, without blocking.
    std::vector<std::string> paths = {"/dev/zero"};
    for (const char* suffix : {".ppm", ".rgb", ".png", ".tif", ".ppm.gz", ".caz.gz"})
        for (const auto& c : sylvo_test::special_cases())
            paths.push_back(sylvo_test::special_file(dir, std::string("t ") + c.label + suffix, c.kind));
    for (const auto& path : paths) {
        ASSERT_FALSE(path.empty());
        sylvo_test::Watchdog watchdog;
        MessageCapture messages;
        testing::internal::CaptureStderr();
        EXPECT_EQ(Image_load_file(image.get(), path.c_str()), 0) << path;
        // A message may come through the hook or through stderr, so both are joined before looking
        // for the path in single quotes.
        std::string said = messages.str() + testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("'" + path + "'"), std::string::npos) << path << ": " << said;
        EXPECT_EQ(image->pixels, nullptr);
    }
    // The readers called with a path refuse it too.
    for (const auto& path : paths) {
        sylvo_test::Watchdog watchdog;
        MessageCapture messages;
        testing::internal::CaptureStderr();
        // Each reader is called with the path directly, without going through Image_load_file, to
        // check that it refuses special files on its own; stderr is captured only to keep the
        // toolkit quiet and is then dropped.
        EXPECT_EQ(ImagePtr(Image_read_as(path.c_str(), "r", 0, IMAGE_PPM)), nullptr) << path;
        EXPECT_EQ(ImagePtr(Image_read_as(path.c_str(), "r", 0, IMAGE_CAZ)), nullptr) << path;
        EXPECT_EQ(Image_rgb_read_pixels(path.c_str()), nullptr) << path;
        EXPECT_EQ(Image_load_library(image.get(), path.c_str()), 0) << path;
        EXPECT_EQ(Image_load_toolkit(image.get(), path.c_str()), 0) << path;
        testing::internal::GetCapturedStderr();
    }

    // A link to a regular file is read as the file.
    ImagePtr source = picture(3, 2, IMAGE_PPM);
    ASSERT_EQ(Image_write_ppm(source.get(), (dir + "/real.ppm").c_str()), 1);
    ASSERT_EQ(symlink((dir + "/real.ppm").c_str(), (dir + "/link.ppm").c_str()), 0);
    // The symlink resolves to a regular file, so it loads like the file itself.
    ASSERT_EQ(Image_load_file(image.get(), "link.ppm"), 1);
    EXPECT_EQ(image->pixels[5], source->pixels[5] | 0xFF000000u);
}

} // namespace

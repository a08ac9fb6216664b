// Snapshots of a view's frame buffer: PPM bytes, the depth picture, the
// PAL-sized picture and the GIF file, read back independently.
#include "tests/image/image_test_util.h"
#include "tests/support/gl_context.h"
#include "tests/support/paths.h"
#include "tests/view/view_fixture.h"
#include "view/frame_redraw.h"
#include "view/snapshot.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <vector>

namespace {

using image_test::read_bytes;
using image_test::run_program;

// The frame is 40 by 30 pixels, so an RGB body holds 3 × 40 × 30 = 3600 bytes and the PPM header
// below reads "40 30".
constexpr int kW = 40, kH = 30;

class Snapshot : public view_test::ViewTest {
protected:
    // SetUp paints a known frame: a blue-grey clear covers everything, then scissored clears paint
    // the top ten rows red and the single top-left pixel green. GL counts rows from the bottom, so
    // the top ten rows start at y = kH - 10 = 20 and the top-left pixel is at y = kH - 1 = 29.
    void SetUp() override
    {
        view_test::ViewTest::SetUp();
        ASSERT_TRUE(gl.ok());
        ViewSetSize(view, kW, kH);
        ViewInitGL(view);
        ViewResizeGL(view, kW, kH);
        // Bottom half blue-grey, top rows red, top-left corner green.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0x20 / 255.0f, 0x40 / 255.0f, 0x80 / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, kH - 10, kW, 10);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glScissor(0, kH - 1, 1, 1);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        // Finishing makes every clear reach the buffer before a test reads it back.
        glFinish();
    }

    sylvo_test::OffscreenGL gl{64};
    std::string dir = sylvo_test::scratch_dir();
};

// Counts the directory entries whose names do not start with a dot, which leaves out "." and "..";
// the tests use it to show that no file was left behind.
int file_count(const std::string& dir)
{
    int n = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
        n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

TEST_F(Snapshot, PPMHeaderAndTopRowFirst)
{
    const std::string path = dir + "/front.ppm";
    ASSERT_EQ(ViewSavePPMFront(view, path.c_str()), 1);
    const std::string bytes = read_bytes(path);
    const std::string header = "P6\n40 30\n255\n";
    ASSERT_EQ(bytes.size(), header.size() + 3u * kW * kH);
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    // PPM stores the top row first while GL's row 0 is the bottom one, so offset 3 × kW × r is row
    // r from the top: r = 9 is the last red row and r = 10 the first background row.
    const std::string body = bytes.substr(header.size());
    EXPECT_EQ(body.substr(0, 6), std::string("\x00\xff\x00\xff\x00\x00", 6)) << "green corner, then red";
    EXPECT_EQ(body.substr(3 * kW * 9, 3), std::string("\xff\x00\x00", 3)) << "row 9 from the top is red";
    EXPECT_EQ(body.substr(3 * kW * 10, 3), std::string("\x20\x40\x80", 3)) << "row 10 is the background";
    EXPECT_EQ(body.substr(body.size() - 3), std::string("\x20\x40\x80", 3));
}

TEST_F(Snapshot, DepthPictureKeepsTheThreeHighBytes)
{
    // Clearing depth to 0.25 gives one known value everywhere; the reference is read back as a
    // 32-bit unsigned integer, so the test compares against what the buffer really holds.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    GLuint d = 0;
    glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, &d);
    const std::string path = dir + "/depth.ppm";
    ASSERT_EQ(ViewSavePPMDepth(view, path.c_str()), 1);
    const std::string bytes = read_bytes(path);
    // The picture keeps the top three bytes of each depth value as R, G and B, and a quarter of
    // the range puts the top byte near 0x40.
    const std::string expected = {static_cast<char>(d >> 24), static_cast<char>((d >> 16) & 0xff),
                                  static_cast<char>((d >> 8) & 0xff)};
    EXPECT_EQ(bytes.substr(bytes.size() - 3), expected);
    EXPECT_NEAR(static_cast<uint8_t>(expected[0]), 0x40, 1) << "a quarter of the range";
}

TEST_F(Snapshot, PALPictureIsScaledInProcess)
{
    const std::string path = dir + "/pal.ppm";
    ASSERT_EQ(ViewSavePAL(view, path.c_str()), 1);
    std::string out;
    // The size is checked by ImageMagick's identify rather than by parsing the header here.
    ASSERT_EQ(run_program({"identify", "-format", "%w %h", path}, &out), 0);
    EXPECT_EQ(out, "768 576");
    const std::string bytes = read_bytes(path);
    // The body is taken from the end of the file, so the header's length does not matter. Each
    // output pixel covers 768 / 40 = 576 / 30 = 19.2 source pixels, so row 60 falls at about
    // source row 3, inside the ten red rows, and row 500 at about row 26, in the background.
    const std::string body = bytes.substr(bytes.size() - 3u * 768 * 576);
    EXPECT_EQ(body.substr(3 * (768 * 60 + 400), 3), std::string("\xff\x00\x00", 3)) << "inside the red band";
    EXPECT_EQ(body.substr(3 * (768 * 500 + 100), 3), std::string("\x20\x40\x80", 3)) << "the background";
    EXPECT_EQ(body.substr(body.size() - 3), std::string("\x20\x40\x80", 3)) << "the last pixel too";
    EXPECT_EQ(body.substr(0, 3), std::string("\x00\xff\x00", 3)) << "the green corner";
    EXPECT_EQ(file_count(dir), 1) << "no temporary file is left";
}

TEST_F(Snapshot, FailuresWriteNothing)
{
    // A path under a directory that does not exist makes every writer return 0, and the empty
    // count afterwards shows that none of them left a partial file.
    const std::string missing = dir + "/no/such/dir/x.ppm";
    EXPECT_EQ(ViewSavePPMFront(view, missing.c_str()), 0);
    EXPECT_EQ(ViewSavePAL(view, missing.c_str()), 0);
    EXPECT_EQ(ViewSaveGIF(view, missing.c_str()), 0);
    EXPECT_EQ(ViewSavePPMFront(view, nullptr), 0);
    EXPECT_EQ(ViewSaveNoFormatA(view, (dir + "/a").c_str()), 0);
    EXPECT_EQ(ViewSaveNoFormatB(view, (dir + "/b").c_str()), 0);
    EXPECT_EQ(file_count(dir), 0);

    // Before the GL context is ready nothing is grabbed.
    view->gl_ready = 0;
    // With gl_ready cleared, the grab gives null and the PAL and GIF writers fail along with it.
    EXPECT_EQ(ViewGrabFront(view), nullptr);
    EXPECT_EQ(ViewSavePAL(view, (dir + "/pal.ppm").c_str()), 0);
    EXPECT_EQ(ViewSaveGIF(view, (dir + "/v.gif").c_str()), 0);
    EXPECT_EQ(file_count(dir), 0) << "a GIF that could not be written is removed again";
}

TEST_F(Snapshot, GIFOfTheFrame)
{
    const std::string path = dir + "/v.gif";
    ASSERT_EQ(ViewSaveGIF(view, path.c_str()), 1);
    std::string rgb;
    // ImageMagick's convert decodes the GIF into raw 8-bit RGB, so the check does not depend on
    // the writer's own code.
    ASSERT_EQ(run_program({"convert", path, "-depth", "8", "rgb:-"}, &rgb), 0);
    ASSERT_EQ(rgb.size(), 3u * kW * kH);
    // The green and red come back as 0xf0 rather than the frame's 0xff, so these bytes pin down
    // what the GIF writer stores, while the background comes back exactly.
    EXPECT_EQ(rgb.substr(0, 6), std::string("\x00\xf0\x00\xf0\x00\x00", 6));
    EXPECT_EQ(rgb.substr(rgb.size() - 3), std::string("\x20\x40\x80", 3));
    const std::string bytes = read_bytes(path);
    // Byte 10 is the packed field of the GIF logical screen descriptor: 0x80 flags a global colour
    // table, (1 << 4) sets the colour-resolution field to 1, and low bits of 1 give a table of
    // 2^(1+1) = 4 entries, enough for three colours.
    EXPECT_EQ(static_cast<uint8_t>(bytes[10]), 0x80 | (1 << 4) | 1) << "three colours: b = 2";
}

} // namespace

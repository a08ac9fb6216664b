// Texture selection, upload and binding on a real OpenGL context.
#include "runtime/gl_texture.h"

#include "image/image.h"
#include "runtime/gfx.h"
#include "runtime/texture_cache.h"
#include "tests/image/image_test_util.h"
#include "tests/runtime/texture_state.h"
#include "tests/support/gl_context.h"
#include "tests/support/paths.h"
#include "tests/support/stdout_capture.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The image tool run to build the test pictures and to decode them into raw RGBA for comparison.
const char* kConvert = "convert-im6.q16";

using Stdout = sylvo_test::StdoutCapture;

class GLTexture : public testing::Test {
protected:
    sylvo_test::OffscreenGL gl;
    std::string dir = sylvo_test::scratch_dir();

    void SetUp() override
    {
        ASSERT_TRUE(gl.ok());
        // Every test starts and ends with the texture entries, cache and mode reset, so entries,
        // GL names and globals do not carry from one test into the next.
        reset();
    }
    void TearDown() override { reset(); }
    static void reset() { texture_test::texture_state_reset(); }

    // A PNG with colour running down, a checkerboard across and varying
    // alpha, so that flipped rows, columns or channels show.
    std::string png(const std::string& name, int w, int h) const
    {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        const std::string path = dir + "/" + name;
        EXPECT_EQ(image_test::run_program({kConvert, "-size", size, "gradient:red-blue", "(", "-size", size,
                                           "pattern:checkerboard", ")", "-compose", "multiply", "-composite",
                                           "-alpha", "set", "-channel", "A", "-fx", "(i+j)/200+0.3", "+channel",
                                           "-depth", "8", "png32:" + path}),
                  0);
        return path;
    }

    static TextureEntry* entry(const std::string& name)
    {
        // Name to entry: Texture_entry_find gives an index, and Texture_entry_at gives the entry
        // at it.
        return Texture_entry_at(Texture_entry_find(name.c_str()));
    }

    // Selects the picture without its messages; its entry, or NULL.
    static TextureEntry* select_quietly(const std::string& path)
    {
        Stdout out;
        const int selected = Texture_select(nullptr, path.c_str());
        out.text();
        // A return of 0, as for the name already current or a refused one, gives NULL here.
        return selected == 1 ? entry(path) : nullptr;
    }

    static GLint level_parameter(GLenum what)
    {
        GLint v = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &v);
        return v;
    }

    // The bound texture's level 0, top row first.
    static std::string read_back_top_down(int w, int h)
    {
        std::vector<unsigned char> bottom_up(static_cast<size_t>(w) * h * 4);
        // RGBA rows are a multiple of four bytes, so alignment 4 adds no padding and rows sit back
        // to back.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
        std::string rows;
        // glGetTexImage gives the rows in upload order. Walking them from the last back gives the
        // top-first order of the tool's raw output.
        for (int y = h - 1; y >= 0; --y)
            rows.append(reinterpret_cast<const char*>(bottom_up.data()) + static_cast<size_t>(y) * w * 4,
                        static_cast<size_t>(w) * 4);
        return rows;
    }
};

TEST_F(GLTexture, NonPowerOfTwoTexturesAreUploadedRescaled)
{
    // Neither 100 nor 60 is a power of two, so each side rises to the next one: 128 by 64.
    const std::string odd = png("odd.png", 100, 60);
    Stdout out;
    EXPECT_EQ(Texture_select("Bark", odd.c_str()), 1);
    out.text();
    TextureEntry* e = entry(odd);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->pixels, nullptr);
    EXPECT_EQ(e->width, 128);
    EXPECT_EQ(e->height, 64);
    EXPECT_EQ(e->channels, 4);
    EXPECT_EQ(Texture_current(), e);
    // The material name passed to the select becomes the current one.
    EXPECT_STREQ(Texture_current_material(), "Bark");
    EXPECT_EQ(GLTextureBound(), e);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), e->gl_texture);
    EXPECT_EQ(level_parameter(GL_TEXTURE_WIDTH), 128);
    EXPECT_EQ(level_parameter(GL_TEXTURE_HEIGHT), 64);
    // The cached image keeps the rescaled plane.
    Image* img = Texture_image_find(odd.c_str());
    ASSERT_NE(img, nullptr);
    // Same pointer: the cache and the entry share the one rescaled plane.
    EXPECT_EQ(img->pixels, e->pixels);
    EXPECT_EQ(img->width, 128);
    EXPECT_EQ(img->height, 64);

    GLint wrap = 0, filter = 0, env = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    // The upload sets repeat wrapping, linear filtering and modulate blending on the bound
    // texture.
    EXPECT_EQ(wrap, GL_REPEAT);
    EXPECT_EQ(filter, GL_LINEAR);
    EXPECT_EQ(env, GL_MODULATE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTexture, SidesAboveTheLargestTextureAreScaledDownToIt)
{
    // The next power of two of 20000 would not fit the entry's 16-bit sides.
    // (ImageMagick's policy here refuses widths above 16K: Qt writes it.)
    const std::string wide = dir + "/wide.png";
    QImage picture(20000, 3, QImage::Format_ARGB32);
    picture.fill(QColor(10, 20, 30, 255));
    ASSERT_TRUE(picture.save(QString::fromStdString(wide), "PNG"));
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    Stdout out;
    ASSERT_EQ(Texture_select(nullptr, wide.c_str()), 1);
    out.text();
    TextureEntry* e = entry(wide);
    ASSERT_NE(e->pixels, nullptr);
    // GL_MAX_TEXTURE_SIZE varies by driver, so the expected width is the smaller of it and 16384.
    // The 3 rows still rise to 4.
    EXPECT_EQ(e->width, std::min(largest, 16384));
    EXPECT_EQ(e->height, 4);
    EXPECT_EQ(level_parameter(GL_TEXTURE_WIDTH), e->width);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTexture, UploadedPixelsAreTheFilesPixels)
{
    const std::string square = png("square.png", 64, 64);
    TextureEntry* e = select_quietly(square);
    ASSERT_NE(e, nullptr);
    // 64 is already a power of two, so the file's pixels go up unscaled and can be compared byte
    // for byte.
    EXPECT_EQ(e->width, 64); // not rescaled
    EXPECT_EQ(Texture_image_find(square.c_str())->pixels, e->pixels);
    glBindTexture(GL_TEXTURE_2D, e->gl_texture);
    std::string expected;
    // The tool's raw RGBA of the same file is the reference: 64 × 64 × 4 bytes, top row first.
    ASSERT_EQ(image_test::run_program({kConvert, square, "-depth", "8", "rgba:-"}, &expected), 0);
    ASSERT_EQ(expected.size(), 64u * 64u * 4u);
    EXPECT_TRUE(read_back_top_down(64, 64) == expected);
}

TEST_F(GLTexture, SameTextureSelectedTwiceUploadsOnce)
{
    const std::string square = png("square.png", 64, 64);
    // A separate string shows that the repeat is found by name, not by pointer.
    const std::string name = square; // a second string of the same name
    Stdout out;
    ASSERT_EQ(Texture_select("First", square.c_str()), 1);
    TextureEntry* e = entry(square);
    // Mark the uploaded texture: a second upload would overwrite the mark.
    const unsigned char mark[4] = {1, 2, 3, 4};
    glBindTexture(GL_TEXTURE_2D, e->gl_texture);
    // Overwrites texel (0,0) in the first uploaded row. read_back_top_down puts that row last,
    // which is where the check below looks.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, mark);
    // A second selection of the current name returns 0 and prints nothing. It makes no entry and
    // keeps the material from the first call.
    EXPECT_EQ(Texture_select("Second", name.c_str()), 0);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(Texture_entry_count(), 2); // "None" and the texture
    EXPECT_EQ(Texture_current(), e);
    EXPECT_STREQ(Texture_current_name(), square.c_str());
    EXPECT_STREQ(Texture_current_material(), "First");
    glBindTexture(GL_TEXTURE_2D, e->gl_texture);
    const std::string back = read_back_top_down(64, 64);
    // The mark is still there, so the second call did not upload again.
    EXPECT_EQ(back.substr(back.size() - 64 * 4, 4), std::string("\1\2\3\4", 4));
}

TEST_F(GLTexture, StereoPairsSelectTheNameOfTheEye)
{
    // In stereo mode, eye 2 replaces the name's last character with r and eye 1 with l. Eye 0, or
    // no stereo mode, keeps the name as given. looked_up is the name the entry is made under.
    struct Case {
        int mode;
        int eye;
        const char* name;
        const char* looked_up;
    } cases[] = {
        {TEXTURE_MODE_STEREO, 2, "leafl", "leafr"},
        {TEXTURE_MODE_STEREO, 1, "leafr", "leafl"},
        {TEXTURE_MODE_STEREO, 0, "leafl", "leafl"},
        {0, 2, "leafl", "leafl"},
    };
    // None of these files exist, so each select prints one load failure naming the looked-up file
    // and leaves two entries: None and that name.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " eye " + std::to_string(c.eye));
        reset();
        Texture_mode_set(c.mode);
        GFX_stereo_eye_set(nullptr, c.eye);
        Stdout out;
        Texture_select(nullptr, c.name);
        EXPECT_EQ(out.text(), std::string("cant' load image '") + c.looked_up + "'\n");
        EXPECT_GE(Texture_entry_find(c.looked_up), 0);
        EXPECT_EQ(Texture_entry_count(), 2);
    }
    // The whole name fits the stereo copy; the last character is replaced.
    reset();
    Texture_mode_set(TEXTURE_MODE_STEREO);
    GFX_stereo_eye_set(nullptr, 2);
    const std::string longest(199, 'l');
    Stdout out;
    Texture_select(nullptr, longest.c_str());
    out.text();
    // Only the last of the 199 characters is swapped, giving 198 'l' then 'r'.
    EXPECT_GE(Texture_entry_find((std::string(198, 'l') + "r").c_str()), 0);
}

TEST_F(GLTexture, FailedImagesAndRefusedNamesSwitchTexturingOff)
{
    const std::string square = png("square.png", 64, 64);
    Stdout out;
    ASSERT_EQ(Texture_select(nullptr, square.c_str()), 1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    // A missing file still counts as selected (1), but texturing goes off and nothing is left
    // current or bound.
    EXPECT_EQ(Texture_select(nullptr, "missing.png"), 1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(Texture_current(), nullptr);
    EXPECT_EQ(GLTextureBound(), nullptr);
    EXPECT_EQ(entry("missing.png")->pixels, nullptr);
    // GL names are given in order: None 0, the square 1, the missing file 2.
    EXPECT_EQ(entry("missing.png")->gl_name, 2);
    EXPECT_EQ(Texture_select(nullptr, "missing.png"), 1); // the image is not read again
    // Only one message for two selects: the failed entry is cached without pixels and not read
    // again.
    EXPECT_EQ(out.text(), "cant' load image 'missing.png'\n");

    // Selecting an existing entry leaves the binding to the drawing code.
    ASSERT_EQ(Texture_select(nullptr, square.c_str()), 1);
    // Selecting the already uploaded square returns 1 but does not enable texturing;
    // Texture_rebind binds the current entry and enables it.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    Texture_rebind();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    const std::string too_long(250, 'x');
    Stdout refused;
    // A 250-character name is refused with 0 and the same message. Texturing goes off and no entry
    // is added, so the count stays at 3: None, the square and missing.png.
    EXPECT_EQ(Texture_select(nullptr, too_long.c_str()), 0);
    EXPECT_EQ(refused.text(), "cant' load image '" + too_long + "'\n");
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(Texture_current(), nullptr);
    EXPECT_EQ(Texture_entry_count(), 3);

    // The empty name is accepted, yet it leaves no current name.
    EXPECT_EQ(Texture_select(nullptr, ""), 1);
    EXPECT_EQ(Texture_current_name(), nullptr);
}

TEST_F(GLTexture, FlushRecreatesNoneAndGLNamesStartAgainAtOne)
{
    Stdout out;
    Texture_select(nullptr, "a.png");
    Texture_select(nullptr, "b.png");
    Texture_flush();
    // A flush drops every entry, None included, and clears the current one.
    EXPECT_EQ(Texture_entry_count(), 0);
    EXPECT_EQ(Texture_current(), nullptr);
    Texture_select(nullptr, "c.png");
    out.text();
    // The next select makes None again with GL name 0 before the new entry, which gets 1 again.
    ASSERT_EQ(Texture_entry_count(), 2);
    EXPECT_EQ(entry("None")->gl_name, 0);
    EXPECT_EQ(entry("c.png")->gl_name, 1);

    // "None" itself loads silently and binds texture 0.
    Texture_flush();
    Stdout none;
    EXPECT_EQ(Texture_select(nullptr, "None"), 1);
    EXPECT_EQ(none.text(), "");
    EXPECT_EQ(Texture_entry_count(), 1);
    EXPECT_EQ(Texture_current(), entry("None"));
}


// The widget's frame buffer draws into a texture that Qt made before any
// of ours: an upload must go to a texture object of its own, never to the
// texture whose name equals the entry's number.
TEST_F(GLTexture, UploadsLeaveTexturesMadeByOthersAlone)
{
    GLuint others = 0;
    glGenTextures(1, &others);
    // In a fresh context the first generated name is 1, the same number the first loaded entry
    // gets as its gl_name.
    ASSERT_EQ(others, 1u); // the number the first entry gets
    glBindTexture(GL_TEXTURE_2D, others);
    const unsigned char red[4] = {255, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);

    TextureEntry* e = select_quietly(png("square.png", 64, 64));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->gl_name, 1);
    // gl_name is the entry's number, and gl_texture is the GL object actually used; here the two
    // must differ.
    EXPECT_NE(e->gl_texture, others);
    glBindTexture(GL_TEXTURE_2D, others);
    EXPECT_EQ(level_parameter(GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(read_back_top_down(1, 1), std::string("\xff\0\0\xff", 4));

    // A flush gives the texture objects back; the others' stays.
    const GLuint ours = e->gl_texture;
    Texture_flush();
    // The flush deletes the entry's GL object and not the one made above.
    EXPECT_FALSE(glIsTexture(ours));
    EXPECT_TRUE(glIsTexture(others));
    glDeleteTextures(1, &others);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
TEST_F(GLTexture, ModeWordChoosesTheCoordinateGeneration)
{
    const std::string square = png("square.png", 64, 64);
    // The entry keeps only the mode bits in 0x420E, and 0x4441 & 0x420E = 0x4000. Binding with
    // that sets sphere-map generation on S and T.
    Texture_mode_set(0x4000 | 0x400 | 0x40 | 0x1);
    Stdout out;
    ASSERT_EQ(Texture_select(nullptr, square.c_str()), 1);
    out.text();
    TextureEntry* e = entry(square);
    EXPECT_EQ(e->mode, (0x4000 | 0x400 | 0x40 | 0x1) & 0x420E);
    GLint mode = 0;
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_SPHERE_MAP);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));

    // With none of the generation bits set, the bind leaves generation as the previous bind left
    // it.
    Texture_mode_set(0); // none of the bits: generation as it was
    GLBindTexture(e);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));

    // With both LINEAR and NONE set, object-linear generation is chosen, with S plane (0,1,1,0)
    // and T plane (1,0,1,0).
    Texture_mode_set(TEXTURE_MODE_GEN_LINEAR | TEXTURE_MODE_GEN_NONE);
    GLBindTexture(e);
    glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_OBJECT_LINEAR);
    GLfloat s_plane[4], t_plane[4];
    glGetTexGenfv(GL_S, GL_OBJECT_PLANE, s_plane);
    glGetTexGenfv(GL_T, GL_OBJECT_PLANE, t_plane);
    EXPECT_EQ(std::vector<float>(s_plane, s_plane + 4), (std::vector<float>{0, 1, 1, 0}));
    EXPECT_EQ(std::vector<float>(t_plane, t_plane + 4), (std::vector<float>{1, 0, 1, 0}));

    Texture_mode_set(TEXTURE_MODE_GEN_NONE);
    GLBindTexture(e);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));

    // The mesh's own coordinates after a sphere-mapped object: no generation
    // left over from it.
    Texture_mode_set(TEXTURE_MODE_GEN_SPHERE);
    GLBindTexture(e);
    Texture_mode_set(TEXTURE_MODE_UVW);
    GLBindTexture(e);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));

    // Binding NULL disables 2D texturing; Texture_rebind binds the current entry again and enables
    // it.
    GLBindTexture(nullptr);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    Texture_rebind(); // the current entry again
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(GLTextureBound(), e);
}

TEST_F(GLTexture, PreloadListsBindEveryTextureAndReleaseTheImages)
{
    const std::string square = png("square.png", 64, 64);
    const std::string list = dir + "/list.txt";
    // One line holds a quoted path and a mode word, and the blank lines around it do not stop the
    // preload.
    image_test::write_bytes(list, "\n\"" + square + "\", 0x20\n\n\n");
    Stdout out;
    ASSERT_EQ(Texture_preload(list.c_str()), 1);
    EXPECT_EQ(out.text(), "binding depth(4): " + square + "\n");
    TextureEntry* e = entry(square);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Texture_current(), e);
    // Preloaded entries get the material name preload, and the list's mode word becomes the global
    // mode.
    EXPECT_STREQ(Texture_current_material(), "preload");
    EXPECT_EQ(Texture_mode_get(), 0x20);
    // 0x20 & 0x420E is 0, so none of the list's mode reaches the entry.
    EXPECT_EQ(e->mode, 0); // 0x20 is not kept in the entry
    // After the upload the cached image's pixels are released, while the GL texture keeps its
    // 64-pixel width.
    EXPECT_EQ(Texture_image_find(square.c_str())->pixels, nullptr); // OpenGL has its copy
    glBindTexture(GL_TEXTURE_2D, e->gl_texture);
    EXPECT_EQ(level_parameter(GL_TEXTURE_WIDTH), 64);

    Stdout release;
    // Binding with release prints the shorter binding message and still returns 1.
    EXPECT_EQ(Texture_preload_bind_release(square.c_str(), 0), 1);
    EXPECT_EQ(release.text(), "binding (4): " + square + "\n");
    Stdout missing;
    // Loading fails and prints its message, then a bind message with depth 0 follows.
    EXPECT_EQ(Texture_preload_bind("missing.png", 0), 1); // cached without pixels
    EXPECT_EQ(missing.text(), "cant' load image 'missing.png'\nbinding depth(0): missing.png\n");
    // The planes were released: uploading again finds no pixels.
    Texture_bind(square.c_str());
    EXPECT_EQ(entry(square)->pixels, nullptr);
}

} // namespace

// Whole renders through a closed view: golden pictures worked out by hand
// (an ambient square, a light at 60 degrees, a hard shadow) compared with
// ImageMagick, a point light's strength, passes, tiles against the untiled
// picture, packed and faulty index files, supersampling at an edge, the
// output formats read back by ImageMagick, and the renderer camera set-up.
#include "image/image.h"
#include "image/image_file.h"
#include "image/image_pixel_ops.h"
#include "render/shade_camera_setup.h"
#include "render/shade_projection.h"
#include "render/shade_raster.h"
#include "render/shade_render.h"
#include "render/shade_scene_setup.h"
#include "runtime/object.h"
#include "tests/image/image_test_util.h"
#include "tests/render/shading_scene.h"
#include "tests/support/qt_app.h"
#include "view/sylv_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using image_test::run_program;

struct Rgb {
    int r, g, b;
};

class Render : public render_test::Shading {
protected:
    void SetUp() override
    {
        Shading::SetUp();
        sylvo_test::qt_app();
        ASSERT_EQ(Shade_scene_init(), 1);
        no_lights();
        Shade_engine_arrays_set(Shade_scene.triangles, Shade_scene.vertices);
        view_ = CameraNewClosed(nullptr);
        ASSERT_NE(view_, nullptr);
        dir_ = fs::temp_directory_path() / ("shade_render_" + std::to_string(::getpid()) + "_" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The eye 10 back along -y, looking along +y, 90 degrees.
        Shade_eye_set(0, -10, 0);
        Shade_lookp_set(0, 0, 0);
        Shade_up_set(0, 0, 1);
        Shade_fov_set(90);
        Shade_sample_set(1);
    }
    void TearDown() override
    {
        view_->base.flags &= static_cast<uint16_t>(~CRO_FLAG_KEEP);
        cro_destroy(&view_->base);
        fs::remove_all(dir_);
        Shading::TearDown();
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    ShadeSurface* paint(const char* name, float ambient, float diffuse, Rgb tint = {1, 1, 1})
    {
        ShadeSurface* s = surface(name);
        Shade_surface_ambient_set(s, ambient * tint.r, ambient * tint.g, ambient * tint.b);
        Shade_surface_diffuse_set(s, diffuse * tint.r, diffuse * tint.g, diffuse * tint.b);
        return s;
    }
    // A rectangle facing the eye in the plane y = depth: x in [x0, x1], z in
    // [z0, z1].
    void rectangle(float x0, float x1, float z0, float z1, float depth, ShadeSurface* s)
    {
        const int a = vertex(x0, depth, z0, 0, -1, 0), b = vertex(x1, depth, z0, 0, -1, 0);
        const int c = vertex(x1, depth, z1, 0, -1, 0), d = vertex(x0, depth, z1, 0, -1, 0);
        triangle(a, b, c, s);
        triangle(a, c, d, s);
    }
    // A PPM written from a colour per pixel (x, y from the bottom).
    std::string expected(int w, int h, const std::function<Rgb(int, int)>& colour)
    {
        const std::string name = path("expected.ppm");
        std::string bytes = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        for (int y = h - 1; y >= 0; --y)
            for (int x = 0; x < w; ++x) {
                const Rgb c = colour(x, y);
                bytes += static_cast<char>(c.r);
                bytes += static_cast<char>(c.g);
                bytes += static_cast<char>(c.b);
            }
        image_test::write_bytes(name, bytes);
        return name;
    }
    // The number of pixels that differ (ImageMagick's absolute error count).
    static std::string difference(const std::string& a, const std::string& b)
    {
        std::string out;
        run_program({"compare", "-metric", "AE", a, b, "null:"}, &out, true);
        return out;
    }
    int render(const std::string& name, const char* index = nullptr)
    {
        render_test::Printed printed;
        const int ok = Shade_render(nullptr, view_, index, name.empty() ? nullptr : name.c_str());
        errors_ = render_test::Printed::errors();
        return ok;
    }
    static Rgb pixel(const std::string& file, int x, int y)
    {
        image_test::ImagePtr image(Image_load_new(file.c_str()));
        EXPECT_NE(image, nullptr);
        if (!image)
            return {-1, -1, -1};
        const uint32_t p = image->pixels[static_cast<size_t>(y) * image->width + x];
        return {static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>((p >> 16) & 0xFF)};
    }
    GLKamera* view_ = nullptr;
    fs::path dir_;
    std::string errors_;
};

TEST_F(Render, AmbientSquareOnPixelBoundariesFillsExactlyItsRectangle)
{
    // At 90 degrees a point (x, 0, z) shows at x' = x / 10: x = +-5 are the
    // boundaries of pixels 4 and 12 of 16.
    rectangle(-5, 5, -5, 2.5f, 0, paint("square", 0.5f, 0, {1, 0, 1}));
    Shade_screen_size_set(16, 16);
    const std::string out = path("square.ppm");
    ASSERT_EQ(render(out), 1) << errors_;
    const std::string want = expected(16, 16, [](int x, int y) {
        return x >= 4 && x < 12 && y >= 4 && y < 10 ? Rgb{127, 0, 127} : Rgb{0, 0, 0};
    });
    EXPECT_EQ(difference(out, want), "0");
    EXPECT_EQ(run_program({"identify", out}), 0);
}

TEST_F(Render, LightAtSixtyDegreesHalvesTheDiffuse)
{
    rectangle(-20, 20, -20, 20, 0, paint("wall", 0, 0.8f));
    ShadeLight* l = Shade_light_add();
    Shade_light_color_set(l, 1, 1, 1);
    Shade_light_direction_set(l, 0, -0.5f, float(std::sqrt(3.0) / 2)); // 60 degrees off the normal
    Shade_screen_size_set(8, 6);
    const std::string out = path("wall.ppm");
    ASSERT_EQ(render(out), 1) << errors_;
    EXPECT_EQ(difference(out, expected(8, 6, [](int, int) { return Rgb{102, 102, 102}; })), "0"); // 0.4 x 255
}

TEST_F(Render, PointLightAtDistanceOne)
{
    rectangle(-20, 20, -20, 20, 0, paint("wall", 0, 0.35f));
    ShadeLight* l = Shade_light_add();
    Shade_light_color_set(l, 1, 1, 1);
    Shade_light_position_set(l, 0, -1, 0);
    Shade_screen_size_set(15, 15); // the centre pixel looks at (0, 0, 0)
    const std::string out = path("point.ppm");
    ASSERT_EQ(render(out), 1) << errors_;
    const Rgb c = pixel(out, 7, 7);
    EXPECT_EQ(c.r, 127); // 0.35 / 0.7 = 0.5
    EXPECT_LT(pixel(out, 0, 7).r, 127);
}

TEST_F(Render, HardShadowOfASquareOnAPlane)
{
    // Ground at depth 10 (diffuse 0.5, ambient 0.2), a red square at depth 8
    // over |x|, |z| <= 2, the sun toward (1, -1, 0): the shadow falls on
    // the ground where |X + 2| <= 2 and |Z| <= 2.
    rectangle(-40, 40, -40, 40, 10, paint("ground", 0.2f, 0.5f));
    rectangle(-2, 2, -2, 2, 8, paint("roof", 0.2f, 0.5f, {1, 0, 0}));
    ShadeLight* l = Shade_light_add();
    Shade_light_color_set(l, 1, 1, 1);
    Shade_light_direction_set(l, 1, -1, 0);
    l->flags |= SHADE_LIGHT_SHADOWS;
    Shade_screen_size_set(20, 20);
    const std::string out = path("shadow.ppm");
    ASSERT_EQ(render(out), 1) << errors_;
    const double lit = 0.2 + 0.5 / std::sqrt(2.0); // N.L = 1 / |(1, -1, 0)|
    const int lit_byte = int(lit * 255), dark = int(0.2 * 255);
    const std::string want = expected(20, 20, [&](int x, int y) {
        const double sx = (x + 0.5) / 10 - 1, sy = (y + 0.5) / 10 - 1; // screen x', z'
        if (std::fabs(sx * 18) <= 2 && std::fabs(sy * 18) <= 2) // the square (depth 8 from the eye at -10)
            return Rgb{lit_byte, 0, 0};
        const double X = sx * 20, Z = sy * 20; // the ground (depth 20 from the eye)
        return std::fabs(X + 2) <= 2 && std::fabs(Z) <= 2 ? Rgb{dark, dark, dark} : Rgb{lit_byte, lit_byte, lit_byte};
    });
    EXPECT_EQ(difference(out, want), "0");
}

TEST_F(Render, FogAtAKnownDepth)
{
    // A wall filling the picture at depth 10: its fog depth (the third
    // coordinate through the view-projection, before the division) is the
    // same at every pixel. With far at twice that depth, near 0 and
    // exponent 2, a quarter of the colour is left.
    rectangle(-40, 40, -40, 40, 0, paint("wall", 0.8f, 0));
    Shade_screen_size_set(6, 4);
    ASSERT_EQ(render(path("clear.ppm")), 1);
    const float* m = Shade_scene.view_projection;
    const double depth = 0 * m[2] + 0 * m[6] + 0 * m[10] + m[14];
    ASSERT_GT(depth, 0);
    Shade_fog_set(0, 0, 1);
    Shade_fog_near_set(0, 0, 0);
    const float far = static_cast<float>(2 * depth);
    Shade_fog_far_set(far, far, far);
    Shade_fog_exponent_set(2);
    const std::string out = path("fog.ppm");
    ASSERT_EQ(render(out), 1) << errors_;
    // 0.8 x 0.25 = 0.2 red and green; blue 0.2 + 0.75.
    EXPECT_EQ(difference(out, expected(6, 4, [](int, int) { return Rgb{51, 51, 242}; })), "0");
}

TEST_F(Render, PassesWriteOneFileEachAndStopAtAFailure)
{
    rectangle(-20, 20, -20, 20, 0, paint("wall", 0.5f, 0));
    Shade_screen_size_set(4, 4);
    Shade_scene.pass_count = 3;
    const std::string out = path("out.ppm");
    ASSERT_EQ(render(out), 1) << errors_;
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(fs::exists(out + ".pass" + std::to_string(i))) << i;
    EXPECT_FALSE(fs::exists(out));

    const std::string second = path("b.ppm");
    fs::create_directories(second + ".pass2"); // the second pass cannot write
    EXPECT_EQ(render(second), 0);
    EXPECT_TRUE(fs::exists(second + ".pass1"));
    EXPECT_FALSE(fs::exists(second + ".pass3"));
    EXPECT_NE(errors_.find("can't open file"), std::string::npos) << errors_;
}

TEST_F(Render, TilesMergeIntoTheUntiledPicture)
{
    rectangle(-5, 3, -4, 6, 0, paint("a", 0.5f, 0, {1, 0, 0}));
    rectangle(-20, 20, -20, 20, 3, paint("b", 0.3f, 0, {0, 1, 1}));
    struct Case {
        int nx, ny;
    };
    for (const Case& c : {Case{2, 2}, Case{2, 3}}) {
        SCOPED_TRACE(testing::Message() << c.nx << "x" << c.ny);
        Shade_tiles_set(1, 1);
        Shade_screen_size_set(6 * c.nx, 4 * c.ny);
        const std::string whole = path("whole.ppm");
        ASSERT_EQ(render(whole), 1) << errors_;
        Shade_tiles_set(c.nx, c.ny);
        Shade_screen_size_set(6, 4);
        const std::string tiled = path("tiled.ppm");
        ASSERT_EQ(render(tiled), 1) << errors_;
        EXPECT_EQ(difference(whole, tiled), "0");
        int files = 0;
        for (const auto& e : fs::directory_iterator(dir_))
            files += e.path().filename().string().find("tiled.") == 0 && e.path().filename() != "tiled.ppm";
        EXPECT_EQ(files, 0); // the tile files are gone
    }
}

TEST_F(Render, TilesOfEveryOutputKindMerge)
{
    rectangle(-5, 3, -4, 6, 0, paint("a", 0.5f, 0, {1, 0, 0}));
    rectangle(-20, 20, -20, 20, 3, paint("b", 0.3f, 0, {0, 1, 1}));
    for (const char* kind : {"caz", "cazn", "zbf", "rgb"}) {
        SCOPED_TRACE(kind);
        Shade_tiles_set(1, 1);
        Shade_screen_size_set(12, 8);
        const std::string whole = path(std::string("whole.") + kind), tiled = path(std::string("tiled.") + kind);
        ASSERT_EQ(render(whole), 1) << errors_;
        Shade_tiles_set(2, 2);
        Shade_screen_size_set(6, 4);
        ASSERT_EQ(render(tiled), 1) << errors_;
        image_test::ImagePtr a(Image_load_new(whole.c_str())), b(Image_load_new(tiled.c_str()));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(a->width, b->width);
        ASSERT_EQ(a->height, b->height);
        for (int y = 0; y < a->height; ++y)
            for (int x = 0; x < a->width; ++x) {
                if (a->pixels && b->pixels) {
                    ASSERT_EQ(Image_pixel_get(a.get(), x, y), Image_pixel_get(b.get(), x, y)) << x << "," << y;
                }
                if (a->depth && b->depth) {
                    ASSERT_EQ(Image_depth_get(a.get(), x, y), Image_depth_get(b.get(), x, y)) << x << "," << y;
                }
            }
    }
}

TEST_F(Render, CazRendersOfTwoHalvesBlendIntoTheWhole)
{
    rectangle(-5, 3, -4, 6, 0, paint("near", 0.5f, 0, {1, 0, 0}));
    rectangle(-20, 2, -20, 20, 3, paint("far", 0.3f, 0, {0, 1, 1}));
    Shade_screen_size_set(16, 12);
    ShadeTriangle* t = Shade_scene.triangles->items;
    auto only = [&](int first) {
        for (int k = 1; k <= 4; ++k)
            t[k].flags = static_cast<uint16_t>(k >= first && k < first + 2 ? t[k].flags & ~SHADE_TRI_SHADOW_OBJECT
                                                                            : t[k].flags | SHADE_TRI_SHADOW_OBJECT);
    };
    const std::string whole = path("whole.caz"), near = path("near.caz"), far = path("far.caz"),
                      blended = path("blended.caz");
    ASSERT_EQ(render(whole), 1);
    only(1);
    ASSERT_EQ(render(near), 1);
    only(3);
    ASSERT_EQ(render(far), 1);
    const char* halves[] = {near.c_str(), far.c_str()};
    ASSERT_EQ(Image_caz_blend_files(halves, 2, blended.c_str()), 1);
    image_test::ImagePtr a(Image_load_new(whole.c_str())), b(Image_load_new(blended.c_str()));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    int covered = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(Image_pixel_get(a.get(), x, y) & 0xFFFFFF, Image_pixel_get(b.get(), x, y) & 0xFFFFFF)
                << x << "," << y;
            covered += Image_depth_get(a.get(), x, y) < 1e19f;
        }
    EXPECT_GT(covered, 50);
}

TEST_F(Render, LowMemoryIndexFileIsRemoved)
{
    rectangle(-5, 5, -5, 5, 0, paint("square", 0.5f, 0));
    Shade_screen_size_set(8, 8);
    auto leftovers = [] {
        int n = 0;
        for (const auto& e : fs::directory_iterator("/tmp"))
            n += e.path().filename().string().rfind("yshade.", 0) == 0;
        return n;
    };
    const int before = leftovers();
    const std::string plain = path("plain.ppm"), low = path("low.ppm");
    ASSERT_EQ(render(plain), 1);
    Shade_lowmem_set(1);
    ASSERT_EQ(render(low), 1) << errors_;
    Shade_lowmem_set(0);
    EXPECT_EQ(difference(plain, low), "0");
    EXPECT_EQ(leftovers(), before);
}

TEST_F(Render, IndexFilesPackedAndFaulty)
{
    rectangle(-20, 20, -20, 20, 0, paint("wall", 0.5f, 0));
    Shade_screen_size_set(4, 4);
    const std::string plain = path("plain.ppm");
    ASSERT_EQ(render(plain), 1) << errors_;

    // The index image written, packed with gzip under ".Z", and rendered
    // from; the unpacked copy is gone afterwards.
    auto unpacked_copies = [] {
        const char* tmp = std::getenv("TMPDIR");
        int n = 0;
        for (const auto& e : fs::directory_iterator(tmp && tmp[0] == '/' ? tmp : "/tmp"))
            n += e.path().filename().string().rfind("sylvo-unpack-", 0) == 0;
        return n;
    };
    const int copies = unpacked_copies();
    const std::string index = path("index.ppm");
    ASSERT_EQ(Shade_index_buffer_write(nullptr, view_, Shade_scene.triangles, Shade_scene.vertices, index.c_str()), 1);
    ASSERT_EQ(run_program({"gzip", "-f", "-S", ".Z", index}), 0);
    const std::string from_packed = path("packed.ppm");
    ASSERT_EQ(render(from_packed, (index + ".Z").c_str()), 1) << errors_;
    EXPECT_EQ(difference(plain, from_packed), "0");
    EXPECT_EQ(unpacked_copies(), copies);

    // An index pixel naming no triangle: counted, and background there.
    image_test::write_bytes(index, std::string("P6\n2 1\n255\n") + std::string("\x01\x00\x00\x63\x00\x00", 6));
    const std::string faulty = path("faulty.ppm");
    ASSERT_EQ(render(faulty, index.c_str()), 1);
    EXPECT_NE(errors_.find("Shade:triangle index errors: 1\n"), std::string::npos) << errors_;
    EXPECT_EQ(pixel(faulty, 0, 0).r, 127);
    EXPECT_EQ(pixel(faulty, 1, 0).r, 0);

    EXPECT_EQ(render(faulty, path("missing.ppm").c_str()), 0);
    EXPECT_NE(errors_.find("Shade: can't open indexfile '" + path("missing.ppm")), std::string::npos);
}

TEST_F(Render, AnEdgePixelIsSupersampled)
{
    // The square's right edge runs through the centres of column 10 of 16:
    // with 2 x 2 samples two of the four rays meet it.
    rectangle(-20, 0.625f, -20, 20, 0, paint("wall", 1, 0));
    Shade_screen_size_set(16, 16);
    Shade_sample_set(2);
    Shade_scene.screen.jitter = 0;
    const std::string out = path("edge.ppm");
    ASSERT_EQ(render(out), 1) << errors_;
    EXPECT_EQ(pixel(out, 5, 8).r, 255);
    EXPECT_EQ(pixel(out, 8, 8).r, 127);
    EXPECT_EQ(pixel(out, 12, 8).r, 0);
}

TEST_F(Render, OutputFormatsReadBack)
{
    rectangle(-5, 5, -5, 5, 0, paint("square", 0.5f, 0));
    Shade_screen_size_set(8, 8);
    for (const char* name : {"o.ppm", "o.rgb", "o.caz", "o.cazn", "o.zbf"}) {
        SCOPED_TRACE(name);
        const std::string out = path(name);
        ASSERT_EQ(render(out), 1) << errors_;
        image_test::ImagePtr back(Image_load_new(out.c_str()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->width, 8);
    }
    EXPECT_EQ(run_program({"identify", "sgi:" + path("o.rgb")}), 0);
    // SGI keeps the background's alpha 0 and the square's 255.
    image_test::ImagePtr rgb(Image_load_new(path("o.rgb").c_str()));
    EXPECT_EQ(rgb->pixels[0] >> 24, 0u);
    EXPECT_EQ(rgb->pixels[4 * 8 + 4] >> 24, 255u);
    // The depth plane holds the square's distance.
    image_test::ImagePtr caz(Image_load_new(path("o.caz").c_str()));
    EXPECT_NEAR(Image_depth_get(caz.get(), 4, 4), 10, 1e-3);
}

TEST_F(Render, SavedLuminanceBuffersBesideTheLightsBoxAreDiscarded)
{
    // The light's projected scene: the square |x|, |y| <= 2 seen from above.
    flat(0, 0, 0, 1, paint("ground", 0, 1));
    ShadeLight* l = Shade_light_add();
    Shade_light_direction_set(l, 0, 0, 1);
    l->flags |= SHADE_LIGHT_SHADOWS;
    Shade_lights_project(Shade_scene.triangles, Shade_scene.vertices);
    l = &Shade_scene.lights->items[0];
    float lo[3], hi[3];
    ASSERT_EQ(Shade_proj_list_bounding_box(l->projection, lo, hi), 1);
    struct Case {
        const char* name;
        float shift; // of a box as large as the light's, along x
        int width;
        bool loaded;
    };
    const float extent = hi[0] - lo[0];
    const Case cases[] = {
        {"beside.cazn", extent + 0.5f, 4, false},
        {"touching.cazn", extent, 4, true},
        {"over.cazn", 0, 4, true},
        {"empty.cazn", 0, 0, false},
    };
    Shade_verbose_set(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image_test::ImagePtr buffer(Image_new());
        Image_set_flags(buffer.get(), IMAGE_CAZN);
        ASSERT_EQ(Image_size_set(buffer.get(), std::max(c.width, 1), 4), 1);
        const float box_lo[2] = {lo[0] + c.shift, lo[1]}, box_hi[2] = {hi[0] + c.shift, c.width ? hi[1] : lo[1]};
        Image_bounding_box_set(buffer.get(), box_lo, box_hi);
        const std::string file = path(c.name);
        ASSERT_EQ(Image_write(buffer.get(), file.c_str()), 1);
        ASSERT_EQ(Shade_light_lumbuffer_add(l, file.c_str()), 1);
        ShadeBufferFile* entry = l->lum_files;
        while (entry->next)
            entry = entry->next;
        render_test::Printed printed;
        EXPECT_EQ(Shade_lum_buffer_load(entry, l), 1);
        EXPECT_EQ(entry->image != nullptr, c.loaded);
        const std::string said = (c.loaded ? "loading    lum buffer '" : "discarding lum buffer: ") + file;
        EXPECT_NE(render_test::Printed::messages().find(said), std::string::npos) << render_test::Printed::messages();
    }
    Shade_verbose_set(0);
}

TEST_F(Render, PovrayAgreesOnATiltedSquare)
{
    // A square of half size 3 turned 30 degrees about x, lit along the view
    // by a parallel light: diffuse cos 30.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    ShadeSurface* white = paint("white", 0, 1);
    int v[4];
    const float corners[4][2] = {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}};
    for (int i = 0; i < 4; ++i)
        v[i] = vertex(corners[i][0], float(corners[i][1] * s), float(corners[i][1] * c), 0, float(-c), float(s));
    triangle(v[0], v[1], v[2], white);
    triangle(v[0], v[2], v[3], white);
    ShadeLight* l = Shade_light_add();
    Shade_light_color_set(l, 1, 1, 1);
    Shade_light_direction_set(l, 0, -1, 0);
    Shade_screen_size_set(32, 32);
    const std::string mine = path("mine.ppm");
    ASSERT_EQ(render(mine), 1) << errors_;

    const std::string pov = path("square.pov");
    {
        std::FILE* f = std::fopen(pov.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f,
                     "#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n"
                     "camera { perspective location <0, -10, 0> look_at <0, 0, 0> sky <0, 0, 1> up <0, 0, 1> "
                     "right <1, 0, 0> angle 90 }\n"
                     "light_source { <0, -1000, 0> color rgb 1 parallel point_at <0, 0, 0> }\n"
                     "polygon { 5, <-3, %.9f, %.9f>, <3, %.9f, %.9f>, <3, %.9f, %.9f>, <-3, %.9f, %.9f>, "
                     "<-3, %.9f, %.9f> pigment { rgb 1 } finish { ambient 0 diffuse 1 } }\n",
                     -3 * s, -3 * c, -3 * s, -3 * c, 3 * s, 3 * c, 3 * s, 3 * c, -3 * s, -3 * c);
        std::fclose(f);
    }
    // PPM output: a PNG would carry a gamma that ImageMagick applies.
    const std::string theirs = path("theirs.ppm");
    ASSERT_EQ(run_program({"povray", "+I" + pov, "+O" + theirs, "+FP", "-D", "-V", "+W32", "+H32", "File_Gamma=1.0"},
                          nullptr, true),
              0);
    image_test::ImagePtr a(Image_load_new(mine.c_str())), b(Image_load_new(theirs.c_str()));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    auto red = [](const Image* i, int x, int y) { return static_cast<int>(Image_pixel_get(i, x, y) & 0xFF); };
    auto covered = [&](int x, int y) { return x >= 0 && y >= 0 && x < 32 && y < 32 && red(a.get(), x, y) > 0; };
    int inside = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool edge = covered(x - 1, y) != covered(x, y) || covered(x + 1, y) != covered(x, y) ||
                              covered(x, y - 1) != covered(x, y) || covered(x, y + 1) != covered(x, y);
            if (edge)
                continue;
            EXPECT_LE(std::abs(red(a.get(), x, y) - red(b.get(), x, y)), 1) << x << "," << y;
            inside += covered(x, y);
        }
    EXPECT_GT(inside, 40);
    EXPECT_EQ(red(a.get(), 16, 16), int(c * 255));
}

// Scene texts as a user writes them, each read into a new scene and, when
// the reader takes it, rendered: a text the reader must refuse names its
// line, and a text it takes renders the picture worked out by hand.
TEST_F(Render, SceneTextsAreRefusedWithTheirLineOrRenderedRight)
{
    // A grey wall filling an 8 x 4 picture, 10 in front of the eye.
    const std::string camera = "camera\neye 0 -10 0\nlookp 0 0 0\nup 0 0 1\nfov 90\nendcamera\nscreen 8 4\n";
    const std::string wall = "v -40 0 -40 0 -1 0\nv 40 0 -40 0 -1 0\nv 40 0 40 0 -1 0\nv -40 0 40 0 -1 0\n"
                             "t 0 1 2\nt 0 2 3\n";
    const std::string grey = "surface grey\nambient 0.5 0.5 0.5\nendsurface\nsf grey\n";
    const std::string three = "v 0 0 0 0 0 1\nv 1 0 0 0 0 1\nv 0 1 0 0 0 1\n";
    // An SGI texture, opaque (alpha 255) on its left half and clear (0) on
    // its right, mapped across the wall.
    const std::string halves = path("halves.rgb");
    {
        image_test::ImagePtr image(Image_new());
        ASSERT_EQ(Image_size_set(image.get(), 2, 1), 1);
        image->pixels[0] = 0xFF0000FFu; // red, alpha 255
        image->pixels[1] = 0x000000FFu; // red, alpha 0
        ASSERT_EQ(Image_write_rgba(image.get(), halves.c_str()), 1);
    }
    const std::string mapped = "v -40 0 -40 0 -1 0 0 0 0\nv 40 0 -40 0 -1 0 1 0 0\nv 40 0 40 0 -1 0 1 0 1\n"
                               "v -40 0 40 0 -1 0 0 0 1\nt 0 1 2\nt 0 2 3\n";
    const std::string textured = camera + "background 0 0 1\nsurface red\nambient 1 0 0\nendsurface\nsf red\n" +
                                 "texture halves\ncomponent transp\nimage \"" + halves + "\"\nendtexture\ntx halves\n" +
                                 mapped;
    auto every_pixel = [](const std::string& file, Rgb want) {
        image_test::ImagePtr image(Image_load_new(file.c_str()));
        ASSERT_NE(image, nullptr);
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const uint32_t p = Image_pixel_get(image.get(), x, y) & 0xFFFFFF;
                ASSERT_EQ(p, uint32_t(want.r | want.g << 8 | want.b << 16)) << x << "," << y;
            }
    };
    auto size_is = [](const std::string& file, int width, int height) {
        image_test::ImagePtr image(Image_load_new(file.c_str()));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, width);
        EXPECT_EQ(image->height, height);
    };
    struct Case {
        const char* name;
        std::string text;
        const char* errors; // of reading and rendering together
        const char* output; // the file rendered; null: the reader refuses the text
        std::function<void(const std::string&)> picture;
    };
    const Case cases[] = {
        // Vertex indices naming no vertex read so far.
        {"index far out", three + "t 0 1 2000000\n",
         "triangle names vertex 2000000 of 3 !!!\nline: 4  unknown command:  \n", nullptr, nullptr},
        {"index below 0", three + "t -1 0 1\neye 1 1 1\n",
         "triangle names vertex -1 of 3 !!!\nline: 4  unknown command:  \n", nullptr, nullptr},
        {"index one beyond", three + "t 0 1 3 v0\n", "triangle names vertex 3 of 3 !!!\nline: 4  unknown command:  \n",
         nullptr, nullptr},
        // A coordinate no float can hold: 65 digits.
        {"coordinate too large",
         "light 1\ndirectional 0 -1 1\nshadow\nendlight\n" + three +
             "v -2 5 0555555555555555555555555555555555555555555555555555555555555555 0 0 1\nt 0 1 3\n",
         "Line 8: number out of range !!!\n", nullptr, nullptr},
        {"formula out of range", "v 0 0 [exp(1000)] 0 0 1\n", "Line 1: number out of range !!!\n", nullptr, nullptr},
        // Pass counts a 16-bit count cannot hold, or below 0: refused on
        // the line of their number.
        {"passes below 0", "passes -2\neye 1 1 1\n", "Line 1: pass count -2 out of range !!!\n", nullptr, nullptr},
        {"passes too many", "passes 100000\n", "Line 1: pass count 100000 out of range !!!\n", nullptr, nullptr},
        {"passes below 0, later", "screen 4 4\n\npasses -1\neye 1 1 1\n", "Line 3: pass count -1 out of range !!!\n",
         nullptr, nullptr},
        // A refused tile count names its own line, not the next one.
        {"tile 0", "tile 0\neye 1 1 1\n", "line: 1  unknown command:  \n", nullptr, nullptr},
        {"tile -3", "screen 4 4\ntile -3\n\neye 1 1 1\n", "line: 2  unknown command:  \n", nullptr, nullptr},
        // Depth of field writes the whole picture, of the screen's size.
        {"focus, PPM", camera + grey + wall + "camera focus filterwidth 3 dist 10 aperture 0.1 endcamera\n", "",
         "focus.ppm",
         [&](const std::string& file) {
             size_is(file, 8, 4);
             every_pixel(file, {127, 127, 127});
         }},
        {"focus, CAZ", camera + grey + wall + "camera focus filterwidth 5 dist 10 endcamera\n", "", "focus.caz",
         [&](const std::string& file) { size_is(file, 8, 4); }},
        {"focus, SGI", camera + grey + wall + "camera focus filterwidth 3 dist 10 endcamera\n", "", "focus.rgb",
         [&](const std::string& file) { size_is(file, 8, 4); }},
        // The texture's alpha 255 is opaque: the red wall shows on the left,
        // the blue background through its right half; SGI output keeps the
        // alpha.
        {"texture alpha, PPM", textured, "", "alpha.ppm",
         [&](const std::string& file) {
             for (int x = 0; x < 8; ++x) {
                 SCOPED_TRACE(x);
                 const Rgb p = pixel(file, x, 2);
                 EXPECT_EQ(p.r, x < 4 ? 255 : 0);
                 EXPECT_EQ(p.b, x < 4 ? 0 : 255);
             }
         }},
        {"texture alpha, SGI", textured, "", "alpha.rgb",
         [&](const std::string& file) {
             image_test::ImagePtr image(Image_load_new(file.c_str()));
             ASSERT_NE(image, nullptr);
             for (int x = 0; x < 8; ++x)
                 EXPECT_EQ(Image_pixel_get(image.get(), x, 2) >> 24, x < 4 ? 255u : 0u) << x;
         }},
        // Attenuation 0 0 0 is no falloff at all: said and left out, so the
        // light keeps its own (0.35 / 0.7 at distance 1).
        {"attenuation 0 0 0",
         "camera\neye 0 -10 0\nlookp 0 0 0\nup 0 0 1\nfov 90\nendcamera\nscreen 15 15\n"
         "surface wall\ndiffuse 0.35 0.35 0.35\nendsurface\nsf wall\n"
         "light 1\npoint 0 -1 0\nattenuation 0 0 0\nendlight\n" + wall,
         "Line 14: light attenuation 0 0 0 ignored !!!\n", "point.ppm",
         [&](const std::string& file) { EXPECT_EQ(pixel(file, 7, 7).r, 127); }},
        // A texture file that cannot be found is named; the wall is shaded
        // without it.
        {"texture not found",
         camera + grey + "texture gone\ncomponent diffuse\nimage \"no_such_texture.ppm\"\nendtexture\ntx gone\n" + wall,
         "can't find texture 'no_such_texture.ppm' !!!\n", "untextured.ppm",
         [&](const std::string& file) { every_pixel(file, {127, 127, 127}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Shade_init(), 1);
        Shade_scene.current_surface = Shade_surface_lookup_default("Default", 0);
        render_test::Printed printed;
        const int read = render_test::read_scene(c.text);
        EXPECT_EQ(read, c.output ? 1 : 0);
        if (read && c.output) {
            const std::string out = path(c.output);
            EXPECT_EQ(Shade_render(nullptr, view_, nullptr, out.c_str()), 1);
            c.picture(out);
        }
        EXPECT_EQ(render_test::Printed::errors(), c.errors);
    }
}

// A pass count out of range set without the reader writes nothing and
// says so.
TEST_F(Render, PassCountBelowZeroRendersNothingAndFails)
{
    rectangle(-20, 20, -20, 20, 0, paint("wall", 0.5f, 0));
    Shade_screen_size_set(4, 4);
    Shade_scene.pass_count = -2;
    const std::string out = path("none.ppm");
    EXPECT_EQ(render(out), 0);
    EXPECT_EQ(errors_, "Shade: pass count -2 out of range !!!\n");
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(Render, CameraSetUpOnAClosedView)
{
    const std::string out = path("camera.ppm");
    view_->redraw_flags |= 0x8;
    view_->shade_params[0] = 3;
    view_->shade_params[1] = 1;
    view_->shade_params[2] = 0;
    view_->shade_params[3] = 2;
    render_test::Printed printed;
    EXPECT_EQ(ShadeCameraSetup(view_, out.c_str()), 1) << render_test::Printed::errors();
    EXPECT_EQ(run_program({"identify", out}), 0);
    for (int p : view_->shade_params)
        EXPECT_EQ(p, -1);
}

TEST_F(Render, CameraSetUpReadsTheEnvironmentItsHookNames)
{
    struct Case {
        const char* text; // what hook(0) returns
        int result;
        const char* error;
    };
    static const char* given = nullptr;
    static int calls = 0;
    view_->environment_hook = [](int step) -> const char* {
        ++calls;
        return step == 0 ? given : nullptr;
    };
    const Case cases[] = {
        {"background 1 0 0\nscreen 4 4\n", 1, ""},
        {nullptr, 0, "Shade: can't create environment !!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        given = c.text;
        calls = 0;
        const std::string out = path("environment.ppm");
        render_test::Printed printed;
        EXPECT_EQ(ShadeCameraSetup(view_, out.c_str()), c.result);
        EXPECT_EQ(render_test::Printed::errors(), c.error);
        if (c.result) {
            EXPECT_EQ(calls, 3); // the text, after reading it, after the render
            EXPECT_EQ(pixel(out, 0, 0).r, 255); // the environment's background
        } else {
            EXPECT_EQ(calls, 1);
        }
    }
}

} // namespace

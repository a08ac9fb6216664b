// Light buffers: the shadow (ZBF) and luminance (CAZN) buffers of a square
// over a ground that casts no shadow, under a light from above, checked
// against hand-computed depths, colours and normals; written as files and
// read back by the image readers and by an independent Python reader; the
// drivers' refusals.
#include "image/image.h"
#include "image/image_file.h"
#include "render/shade_buffers.h"
#include "render/shade_scene.h"
#include "render/shade_state.h"
#include "tests/image/image_test_util.h"
#include "tests/render/render_test_util.h"
#include "tests/support/paths.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

namespace {

using render_test::Printed;
using render_test::read_scene;
using render_test::Scene;

constexpr int kSize = 9; // pixel centres never fall on the square's edges
constexpr float kR = 0.70710678f;
constexpr float kNoHit = -1e20f;

// A unit square turned by 45 degrees at height 2 over a ground that casts
// no shadow, lit from above. In light space the square is a diamond
// |x| + |y| <= kR at depth -2 (the buffer stores 2).
const char* kScene = "surface ground\nnoshadow\nendsurface\n"
                     "surface leaf\ndiffuse 2 0.5 0\nendsurface\n"
                     "light sun 1\ndirectional 0 0 1\nshadow\nendlight\n"
                     "v -5 -5 0 0 0 1\nv 5 -5 0 0 0 1\nv 5 5 0 0 0 1\nv -5 5 0 0 0 1\n"
                     "v 0.70710678 0 2 0 0 1\nv 0 0.70710678 2 0 0 1\nv -0.70710678 0 2 0 0 1\nv 0 -0.70710678 2 0 0 1\n"
                     "sf ground\nt 0 1 2\nt 0 2 3\nsf leaf\nt 4 5 6\nt 4 6 7\n";

class Buffers : public Scene {
protected:
    void SetUp() override
    {
        Scene::SetUp();
        dir_ = sylvo_test::scratch_dir() + "/buffers";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        Printed printed;
        ASSERT_EQ(read_scene(kScene), 1) << Printed::errors();
    }
    void TearDown() override
    {
        Shade_parallel_free();
        Scene::TearDown();
    }
    ShadeLight& sun() { return Shade_scene.lights->items[0]; }
    // Whether the light-space pixel centre (i, j) lies on the diamond.
    static bool on_square(int i, int j)
    {
        const double x = kR * ((2.0 * i + 1) / kSize - 1), y = kR * ((2.0 * j + 1) / kSize - 1);
        return std::fabs(x) + std::fabs(y) <= kR;
    }
    std::string dir_;
};

TEST_F(Buffers, ShadowBufferHoldsTheSquaresDepthAndReadsBack)
{
    sylvo_test::ReportCapture report;
    ASSERT_EQ(Shade_shadow_buffers_write(nullptr, dir_.c_str(), kSize, kSize), 1);
    const std::string file = dir_ + "/sun.zbf";
    EXPECT_NE(report.out().find("Processing Shadow Buffer for Light sun\nwriting '" + file + "'\n"), std::string::npos);
    // In memory.
    Image* image = Shade_shadow_buffer_make_by_name(nullptr, "sun", kSize, kSize);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->kind & IMAGE_KIND_MASK, IMAGE_ZBF);
    EXPECT_NEAR(image->box[0], -kR, 1e-6);
    EXPECT_NEAR(image->box[3], kR, 1e-6);
    int inside = 0;
    for (int j = 0; j < kSize; ++j)
        for (int i = 0; i < kSize; ++i) {
            const float want = on_square(i, j) ? 2.0f : kNoHit;
            EXPECT_FLOAT_EQ(Image_depth_get(image, i, j), want) << i << " " << j;
            inside += on_square(i, j);
        }
    EXPECT_EQ(inside, 41);
    // Read back by the image reader ...
    Image* back = Image_new();
    ASSERT_EQ(Image_load_zbf(back, file.c_str()), 1);
    ASSERT_EQ(back->width, kSize);
    for (int j = 0; j < kSize; ++j)
        for (int i = 0; i < kSize; ++i)
            EXPECT_EQ(Image_depth_get(back, i, j), Image_depth_get(image, i, j));
    EXPECT_FLOAT_EQ(back->box[2], image->box[2]);
    Image_free(back);
    // ... and by an independent one.
    std::string out;
    ASSERT_EQ(image_test::run_program({"/usr/bin/python3", sylvo_test::source_path("tests/render/read_light_buffer.py"), file},
                                      &out),
              0);
    std::istringstream lines(out);
    std::string kind, word;
    int w, h;
    lines >> kind >> w >> h;
    EXPECT_EQ(kind, "ZBF");
    EXPECT_EQ(w, kSize);
    float box[4], point[3];
    lines >> word >> box[0] >> box[1] >> box[2] >> box[3] >> word >> point[0] >> point[1] >> point[2];
    EXPECT_NEAR(box[0], -kR, 1e-5);
    EXPECT_EQ(point[2], 0.0f);
    int pixels = 0, i, j;
    double depth;
    while (lines >> i >> j >> depth) {
        EXPECT_FLOAT_EQ(static_cast<float>(depth), on_square(i, j) ? 2.0f : kNoHit) << i << " " << j;
        ++pixels;
    }
    EXPECT_EQ(pixels, kSize * kSize);
    Image_free(image);
}

TEST_F(Buffers, LuminanceBufferHoldsClampedColourAndLightSpaceNormal)
{
    sylvo_test::ReportCapture report;
    ASSERT_EQ(Shade_lum_buffers_write(nullptr, dir_.c_str(), kSize, kSize), 1);
    const std::string file = dir_ + "/sun.cazn";
    std::string out;
    ASSERT_EQ(image_test::run_program({"/usr/bin/python3", sylvo_test::source_path("tests/render/read_light_buffer.py"), file},
                                      &out),
              0);
    std::istringstream lines(out);
    std::string header;
    for (int k = 0; k < 3; ++k)
        std::getline(lines, header);
    Image* back = Image_new();
    ASSERT_EQ(Image_load_cazn(back, file.c_str()), 1);
    int i, j, r, g, b, a, nx, ny, nz, pixels = 0;
    double depth;
    while (lines >> i >> j >> r >> g >> b >> a >> depth >> nx >> ny >> nz) {
        SCOPED_TRACE(testing::Message() << i << " " << j);
        ++pixels;
        EXPECT_EQ(a, 255);
        // Inside: diffuse (2, 0.5, 0) clamped; the face normal (0, 0, 1)
        // in light space is (0, 0, -1), bytes (n + 1) * 127.5.
        const auto want = on_square(i, j) ? std::make_tuple(255, 127, 0, 127, 127, 0) : std::make_tuple(0, 0, 0, 127, 127, 127);
        EXPECT_EQ(std::make_tuple(r, g, b, nx, ny, nz), want);
        EXPECT_FLOAT_EQ(static_cast<float>(depth), on_square(i, j) ? 2.0f : kNoHit);
        const uint32_t word = Image_pixel_get(back, i, j);
        EXPECT_EQ(static_cast<int>(word & 0xFF), r);
        EXPECT_EQ(static_cast<int>(word >> 24), a);
        float n[3];
        Image_normal_get(back, i, j, n);
        if (on_square(i, j)) {
            EXPECT_NEAR(n[2], -1.0f, 0.01);
        }
    }
    EXPECT_EQ(pixels, kSize * kSize);
    Image_free(back);
}

TEST_F(Buffers, SizesNamesAndRefusals)
{
    sylvo_test::ReportCapture report;
    ASSERT_NE(Shade_parallel_setup(), nullptr);
    // A width of 0 takes the light's own.
    Image* image = Shade_shadow_buffer_make_by_name(nullptr, "sun", 0, 64);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 256);
    EXPECT_EQ(image->height, 64);
    Image_free(image);
    EXPECT_EQ(Shade_lum_buffer_make_by_name(nullptr, "moon", 8, 8), nullptr);
    // A size no image can have fails with its message.
    EXPECT_EQ(Shade_lum_buffer_make(&sun(), 40000, 8), nullptr);
    EXPECT_NE(report.out().find("Image_size_set( 40000, 8 ) fails !!!\n"), std::string::npos);

    // Names that would leave the directory write nothing and fail.
    for (const char* name : {"../x", ".", "..", "a/b"}) {
        SCOPED_TRACE(name);
        Shade_light_name_set(&sun(), name);
        EXPECT_EQ(Shade_shadow_buffers_write(nullptr, dir_.c_str(), 4, 4), 0);
        EXPECT_NE(report.out().find(std::string("light name '") + name + "' is no file name !!!\n"), std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/../x.zbf"));
    // No name, no shadows or not directional: skipped, nothing written.
    Shade_light_name_set(&sun(), "");
    EXPECT_EQ(Shade_shadow_buffer_write(&sun(), dir_.c_str(), 4, 4), 1);
    Shade_light_name_set(&sun(), "sun");
    sun().flags &= static_cast<uint16_t>(~SHADE_LIGHT_DIRECTIONAL);
    EXPECT_EQ(Shade_shadow_buffer_write(&sun(), dir_.c_str(), 4, 4), 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
    // An unwritable directory fails.
    sun().flags |= SHADE_LIGHT_DIRECTIONAL | SHADE_LIGHT_SHADOWS;
    EXPECT_EQ(Shade_shadow_buffer_write(&sun(), (dir_ + "/missing").c_str(), 4, 4), 0);

    // Registering saved files by light name.
    EXPECT_EQ(Shade_lum_buffer_file_add_by_name("sun", "sun.cazn"), 1);
    EXPECT_EQ(Shade_shadow_buffer_file_add_by_name("sun", "sun.zbf"), 1);
    EXPECT_EQ(Shade_shadow_buffer_file_add_by_name("moon", "moon.zbf"), 0);
    EXPECT_STREQ(sun().lum_files->name, "sun.cazn");
    EXPECT_STREQ(sun().shadow_files->name, "sun.zbf");
}

TEST_F(Buffers, ATriangleNamingAMissingVertexWritesNothing)
{
    // Made by hand: the scene reader refuses such a triangle.
    ShadeTriangle* t = Shade_trianglelist_grow(Shade_scene.triangles, 1);
    ASSERT_NE(t, nullptr);
    t->vertex[0] = 0;
    t->vertex[1] = 1;
    t->vertex[2] = 42;
    Printed printed;
    EXPECT_EQ(Shade_shadow_buffers_write(nullptr, dir_.c_str(), 4, 4), 0);
    EXPECT_EQ(Shade_lum_buffer_make_by_name(nullptr, "sun", 4, 4), nullptr);
    EXPECT_EQ(Printed::errors(), "triangle 5 names vertex 42 of 8 !!!\ntriangle 5 names vertex 42 of 8 !!!\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
    Printed::errors().clear();
    Shade_scene.triangles->count = 5;
    Shade_scene.triangles->items[4].vertex[0] = -1;
    EXPECT_EQ(Shade_shadow_buffers_write(nullptr, dir_.c_str(), 4, 4), 0);
    EXPECT_EQ(Printed::errors(), "triangle 4 names vertex -1 of 8 !!!\n");
}

} // namespace

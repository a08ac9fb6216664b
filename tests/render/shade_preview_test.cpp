// The renderer's OpenGL previews under Xvfb: single triangles in each
// drawing style, the triangle preview's count, and the focal plane of the
// depth of field, checked at probed pixels.
#include "render/shade_preview.h"
#include "render/shade_scene.h"
#include "runtime/display_material.h"
#include "runtime/draw_counter.h"
#include "runtime/gfx.h"
#include "runtime/gl_material.h"
#include "tests/render/render_test_util.h"
#include "tests/support/gl_context.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace {

using render_test::Scene;

constexpr int kSize = 64;

using Pixel = std::array<int, 3>;

Pixel pixel(int x, int y)
{
    unsigned char rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

// A cleared black frame looking down -z at [-1, 1]^2, no lighting.
void frame()
{
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

// A triangle over the lower left of the frame, its corners at the centres
// of pixels (8, 8), (55, 8) and (8, 55).
constexpr float kC = 0.734375f; // (8.5 / 32) - 1, negated
const float P0[3] = {-kC, -kC, 0}, P1[3] = {kC, -kC, 0}, P2[3] = {-kC, kC, 0};
const float UP[3] = {0, 0, 1}, SIDE[3] = {1, 0, 0};

class Preview : public Scene {
protected:
    void SetUp() override
    {
        Scene::SetUp();
        ASSERT_TRUE(gl_.ok());
        frame();
        flags_ = GFX_flags_get();
    }
    void TearDown() override
    {
        GFX_flags_set(nullptr, flags_);
        Scene::TearDown();
    }
    sylvo_test::OffscreenGL gl_{kSize};
    int flags_ = 0;
};

TEST_F(Preview, TriangleStylesAtProbedPixels)
{
    const Pixel black = {0, 0, 0}, red = {254, 0, 0}, edge = {170, 255, 170}, vertex = {255, 170, 204};
    struct Case {
        const char* name;
        int flags;
        Pixel inside; // (20, 20)
        Pixel on_edge; // (32, 8): on the lower edge
        Pixel at_corner; // (8, 8)
        int counted;
    };
    const Case cases[] = {
        {"flat", 0x104, red, red, red, 0},
        {"mask", 0x84, edge, edge, edge, 1},
        {"edges", 0x2, black, edge, edge, 0},
        {"vertices", 0x1, black, black, vertex, 0},
        {"nothing", 0x0, black, black, black, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame();
        Material_select("Red");
        GFX_flags_set(nullptr, c.flags);
        DrawTriangleCount = 0;
        GLTriangleOut(nullptr, P0, P1, P2, UP, UP, UP);
        EXPECT_EQ(pixel(20, 20), c.inside);
        EXPECT_EQ(pixel(32, 8), c.on_edge);
        EXPECT_EQ(pixel(8, 8), c.at_corner);
        EXPECT_EQ(pixel(50, 50), black);
        EXPECT_EQ(DrawTriangleCount, c.counted);
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    }
    // The textured variant draws the same faces.
    frame();
    GFX_flags_set(nullptr, 0x104);
    const float t[2] = {0, 0};
    GLTriangleOutTextured(nullptr, P0, P1, P2, UP, UP, UP, t, t, t);
    EXPECT_EQ(pixel(20, 20), red);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Preview, SmoothTrianglesTakeTheirCornerNormals)
{
    // A light along +z: a corner whose normal faces it is lit, one whose
    // normal lies sideways is not; flat takes the face normal everywhere.
    const float white[4] = {1, 1, 1, 1}, toward[4] = {0, 0, 1, 0}, none[4] = {0, 0, 0, 1};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_POSITION, toward);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glShadeModel(GL_SMOOTH);
    MaterialEntry* white_material = Material_find("White");
    GLUseMaterial(white_material);
    GFX_flags_set(nullptr, 0x204);
    GLTriangleOut(nullptr, P0, P1, P2, UP, SIDE, SIDE);
    const Pixel near_lit = pixel(10, 10), near_side = pixel(50, 10);
    EXPECT_GT(near_lit[0], near_side[0] + 100);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    frame();
    glEnable(GL_LIGHTING);
    GFX_flags_set(nullptr, 0x104);
    GLTriangleOut(nullptr, P0, P1, P2, UP, SIDE, SIDE);
    EXPECT_NEAR(pixel(10, 10)[0], pixel(50, 10)[0], 2);
    glDisable(GL_LIGHTING);
}

TEST_F(Preview, TrianglePreviewOnlyCounts)
{
    ShadeTriangleList* triangles = Shade_scene.triangles;
    Shade_trianglelist_grow(triangles, 5);
    DrawTriangleCount = 99;
    Shade_gl_triangles_draw(nullptr, nullptr);
    EXPECT_EQ(DrawTriangleCount, 5);
    EXPECT_EQ(GLMaterialApplied(), Material_find("Default"));
    EXPECT_EQ(pixel(32, 32), (Pixel{0, 0, 0}));
    // Without a list nothing is counted.
    DrawTriangleCount = 7;
    Shade_gl_triangles_draw_list(nullptr, nullptr, triangles, nullptr);
    EXPECT_EQ(DrawTriangleCount, 7);
}

TEST_F(Preview, DepthOfFieldQuadBlendsOverTheFrame)
{
    // The renderer's camera looks along +y: y becomes -z.
    const float view[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    std::copy(view, view + 16, Shade_scene.view_matrix);
    GFX_flags_set(nullptr, 0x104);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // No focus distance: nothing drawn.
    Shade_gl_depth_of_field_quad(nullptr, 0);
    EXPECT_EQ(pixel(32, 32), (Pixel{0, 0, 255}));
    Shade_scene.focus.distance = 5;
    Shade_gl_depth_of_field_quad(nullptr, 1);
    // "DepthOfField" is no display material: the default one, opaque.
    EXPECT_EQ(pixel(32, 32), (Pixel{200, 200, 200}));
    EXPECT_EQ(pixel(1, 62), (Pixel{200, 200, 200}));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ZERO);
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    // A plane behind the camera's depth range leaves the frame.
    glClear(GL_COLOR_BUFFER_BIT);
    Shade_scene.focus.distance = 50;
    Shade_gl_depth_of_field_quad(nullptr, 0);
    EXPECT_EQ(pixel(32, 32), (Pixel{0, 0, 255}));
}

} // namespace

// Frames drawn into an offscreen buffer and read back: what the pixels,
// GL's feedback of the drawn primitives and GL's state show.
#include "runtime/draw_counter.h"
#include "tests/view/draw_fixture.h"
#include "view/gl_lights.h"

#include <gtest/gtest.h>

namespace {

using draw_test::DrawScene;
using draw_test::feedback;
using draw_test::kSize;
using draw_test::material;
using draw_test::Rgb;

// Accepts a shaded red rather than one exact value: red above 120 and more than twice green and
// blue, so (200, 90, 90) passes while (200, 110, 90) fails since 2 × 110 = 220 exceeds 200.
bool is_red(Rgb c) { return c.r > 120 && c.r > 2 * c.g && c.r > 2 * c.b; }

// A red box at the origin with axes shown: pixels on the box must be red, pixels near the buffer's
// corners the exact preset background, and axis pixels their exact colours.
TEST_F(DrawScene, RedBoxInTheCentreOnThePresetBackground)
{
    box(root, material("Red"));
    view->show_axes = 1;
    render();
    EXPECT_TRUE(is_red(at_world(0, -0.5f, 0.5f))) << at_world(0, -0.5f, 0.5f).r;
    EXPECT_TRUE(is_red(at_world(0.4f, -0.5f, 0.9f)));
    // Off the box: the preset's background, exactly.
    for (const auto& p : {std::pair{1, 1}, std::pair{kSize - 2, 1}, std::pair{kSize - 5, kSize - 3}, std::pair{5, kSize - 3}}) {
        const Rgb c = at(p.first, p.second);
        EXPECT_EQ(c.r, 0x10);
        EXPECT_EQ(c.g, 0x30);
        EXPECT_EQ(c.b, 0x60);
    }
    // The X axis beside the box, unlit in its own colour.
    const Rgb x = at_world(2.0f, 0, 0);
    EXPECT_EQ(x.r, 0);
    EXPECT_EQ(x.g, 102);
    EXPECT_EQ(x.b, 255);
    // The Z axis above the box.
    const Rgb z = at_world(0, 0, 2.0f);
    EXPECT_EQ(z.r, 255);
    EXPECT_EQ(z.g, 255);
    EXPECT_EQ(z.b, 0);
}

// A plain render leaves exactly lights 0 to 2 enabled, with a mirror for light 0; switching the
// lights off disables all eight, drops the mirror and darkens the box.
TEST_F(DrawScene, LightsOffAndTheDefaultLights)
{
    box(root, material("White"));
    render();
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(glIsEnabled(GL_LIGHT0 + n), n < 3) << n;
    ASSERT_NE(GLLightMirror(0), nullptr);
    GLfloat diffuse[4];
    glGetLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(diffuse[0], 0.95f);
    EXPECT_FLOAT_EQ(diffuse[3], 1.0f);
    const int lit = at_world(0, -0.5f, 0.5f).g;

    ViewSetLightsOff(view, 1);
    render();
    for (int n = 0; n < 8; ++n)
        EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + n)) << n;
    EXPECT_EQ(GLLightMirror(0), nullptr);
    EXPECT_LT(at_world(0, -0.5f, 0.5f).g + 40, lit) << "only the ambient term is left";
}

// Mask mode with faces shown: two boxes count 16 triangles, the red box reads a fixed colour
// unrelated to its material, and the clear colour is black.
TEST_F(DrawScene, MaskModeDrawsFlatCountedTrianglesOnBlack)
{
    box(root, material("Red"));
    box(root, material("Blue"), 1.5f, 0, 0);
    view->display_flags = VIEW_MASK_MODE | VIEW_SHOW_FACES;
    render();
    EXPECT_EQ(DrawTriangleCount, 16);
    const Rgb c = at_world(0, -0.5f, 0.5f);
    EXPECT_EQ(c.r, 170);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.b, 170);
    const Rgb b = at(1, 1);
    EXPECT_EQ(b.r + b.g + b.b, 0) << "mask mode clears to black";
    // The counter restarts with every pass.
    render();
    EXPECT_EQ(DrawTriangleCount, 16);
}

TEST_F(DrawScene, TransparentMaterialDrawsOnlyInTheBlendedPass)
{
    box(root, material("Green"), -1.0f);
    box(root, draw_test::translucent("Red", 0.5f), 1.0f);
    DrawTree(root);
    // Captures GL feedback of a single DrawViewPass with smooth shading and faces plus the given
    // pass bits, so each result holds only what that pass sends to GL.
    auto pass = [&](uint32_t bits) {
        return feedback(10, [&] { DrawViewPass(root, VIEW_SHADE_SMOOTH | VIEW_SHOW_FACES | bits, view); });
    };
    const auto opaque = pass(DRAW_PASS_OPAQUE);
    const auto blended = pass(DRAW_PASS_BLENDED);
    const auto both = pass(0);
    ASSERT_EQ(opaque.polygons(), 8);
    ASSERT_EQ(blended.polygons(), 8);
    EXPECT_EQ(both.polygons(), 16);
    // Feedback vertices are window coordinates, so the first vertex's x tells which box a pass
    // drew: left of kSize / 2 is the box at x = -1.
    EXPECT_LT(opaque.primitives[0].vertices[0][0], kSize / 2) << "the green box, left";
    EXPECT_GT(blended.primitives[0].vertices[0][0], kSize / 2) << "the red box, right";

    // In the frame: blended over the background in mode 1 (the background
    // shows through), solid in mode 0.
    auto red_box_on = [&](uint32_t background) {
        // Packs the pixel as r·65536 + g·256 + b so two frames compare in one expectation; red
        // weighs most, e.g. (200, 10, 10) packs to 13109770, above any pixel with red 199.
        ViewSetBackgroundColor(view, background);
        render();
        const Rgb c = at_world(1.0f, -0.5f, 0.5f);
        return c.r * 65536 + c.g * 256 + c.b;
    };
    // Before any mode is set, the box hides the background entirely, so black and white give one
    // value; after mode 1, white shows through and raises it.
    EXPECT_EQ(red_box_on(0xff000000u), red_box_on(0xffffffffu));
    ViewSetTransparencyMode(view, 1);
    EXPECT_LT(red_box_on(0xff000000u), red_box_on(0xffffffffu));
}

TEST_F(DrawScene, TransparencyModeOneDrawsTheTreeTwice)
{
    box(root, material("Red"));
    ViewSetTransparencyMode(view, 1);
    view->display_flags = 0x280204;
    DrawTree(root);
    // Opaque pass then blended pass: the red box (opaque) is given to GL once.
    const auto fb = feedback(10, [&] {
        // The projection is saved before ViewRedraw and loaded back after it, so the fixture's
        // projection is the one in place when the capture ends.
        glMatrixMode(GL_PROJECTION);
        GLfloat m[16];
        glGetFloatv(GL_PROJECTION_MATRIX, m);
        ViewRedraw(view);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(m);
        glMatrixMode(GL_MODELVIEW);
    });
    EXPECT_EQ(fb.polygons(), 8);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLboolean depth_writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_TRUE(depth_writes);
}

// Two translucent boxes, the near one first in the tree: drawn in tree
// order the far one would land on top; sorted, the near one does.
TEST_F(DrawScene, SortedModesDrawBackToFront)
{
    box(root, draw_test::translucent("Blue", 0.6f), 0, -1.5f, 0);
    box(root, draw_test::translucent("Red", 0.6f), 0, 1.5f, 0);
    for (int mode : {32, 64}) {
        ViewSetTransparencyMode(view, mode == 32 ? 0x20000 : 0x40000);
        render();
        // This point's pixel lies where the two boxes overlap on screen, so its colour shows which
        // box was blended last; the eye at y = -5 makes blue the near box.
        const Rgb c = at_world(0, 1.0f, 0.5f);
        EXPECT_GT(c.b, c.r) << "mode " << mode << ": the near blue box is drawn last";
    }
    ViewSetTransparencyMode(view, 1);
    render();
    const Rgb unsorted = at_world(0, 1.0f, 0.5f);
    EXPECT_GT(unsorted.r, unsorted.b) << "tree order puts the far red box on top";
}

TEST_F(DrawScene, TexturedTraversalNeedsAShadingBit)
{
    box(root, material("Red"));
    DrawTree(root);
    auto count = [&](uint32_t flags) {
        return feedback(10, [&] { DrawViewPass(root, flags, view); }).polygons();
    };
    EXPECT_EQ(count(VIEW_SHOW_FACES | VIEW_SHOW_TEXTURES), 0);
    EXPECT_EQ(count(VIEW_SHOW_FACES), 8) << "the plain traversal draws smooth triangles";
    EXPECT_EQ(count(VIEW_SHOW_FACES | VIEW_SHOW_TEXTURES | VIEW_SHADE_SMOOTH), 8);
    EXPECT_EQ(count(VIEW_SHOW_FACES | VIEW_SHOW_TEXTURES | VIEW_SHADE_FLAT), 8);
}

// With the eye at y = -5 and the red box at y = -8, culling drops the red box's 8 triangles;
// without the bit all 16 reach GL.
TEST_F(DrawScene, CullingDropsTrianglesBehindTheEye)
{
    box(root, material("Red"), 0, -8.0f, 0); // the eye is at y = -5
    box(root, material("Green"), 0, 2.0f, 0);
    DrawTree(root);
    auto count = [&](uint32_t flags) {
        return feedback(20, [&] { DrawViewPass(root, VIEW_SHOW_FACES | VIEW_SHADE_SMOOTH | flags, view); })
            .polygons();
    };
    EXPECT_EQ(count(VIEW_CULLING), 8);
    EXPECT_EQ(count(0), 16);
}

// Children with masks 0x1 and 0x2: view 0 draws only the first, view 1 only the second, and a
// hidden child drops out unless the pass carries DRAW_SHOW_HIDDEN.
TEST_F(DrawScene, ViewMaskHidesASubtree)
{
    cro_object* shown = component(root, 0x1);
    cro_object* hidden = component(root, 0x2);
    box(shown, material("Green"), -1.0f);
    box(hidden, material("Red"), 1.0f);
    DrawTree(root);
    auto drawn = [&] {
        return feedback(10, [&] { DrawViewPass(root, VIEW_SHOW_FACES | VIEW_SHADE_SMOOTH, view); });
    };
    auto fb = drawn();
    ASSERT_EQ(fb.polygons(), 8);
    EXPECT_LT(fb.primitives[0].vertices[0][0], kSize / 2) << "only the left box";

    view->view_number = 1;
    EXPECT_EQ(drawn().polygons(), 8) << "view 1 shows the other one";
    view->view_number = 0;
    // Hidden objects stay hidden unless the view shows them, and then only
    // when the mask matches.
    GFX_hidden_set(shown, 1);
    EXPECT_EQ(drawn().polygons(), 0);
    EXPECT_EQ(feedback(10, [&] {
                  DrawViewPass(root, VIEW_SHOW_FACES | VIEW_SHADE_SMOOTH | DRAW_SHOW_HIDDEN, view);
              }).polygons(),
              8);
}

TEST_F(DrawScene, GridOfSizeTenLineCounts)
{
    ViewGrid grid{};
    grid.size = 10;
    grid.spacing = 1;
    for (const auto& c : {std::pair{1, 22}, std::pair{5, 6}}) {
        const auto fb = feedback(20, [&] { ViewDrawGridLines(&grid, 0, 1, c.first, 1); });
        EXPECT_EQ(fb.lines(), c.second) << "multiple " << c.first;
        int centre = 0;
        // Counts primitives whose first vertex shares the first primitive's x within 1e-4, the
        // first one included; the expected 2 is the centre line drawn twice.
        for (const auto& p : fb.primitives)
            centre += std::fabs(p.vertices[0][0] - fb.primitives[0].vertices[0][0]) < 1e-4f;
        EXPECT_EQ(centre, 2) << "the centre line is drawn twice";
    }
    grid.size = -1;
    EXPECT_EQ(feedback(20, [&] { ViewDrawGridLines(&grid, 0, 1, 1, 1); }).lines(), 0);

    // Each plane draws both families, minor and major.
    ViewSetGridSize(view, 10);
    ViewSetGridPlanes(view, 4);
    EXPECT_EQ(feedback(20, [&] { ViewDrawGrids(view); }).lines(), 2 * (22 + 6));
}

TEST_F(DrawScene, AxisLockCircleInTheYColour)
{
    distance = 12;
    ViewSetDistance(view, distance);
    view->show_axes = 1;
    ViewToggleLockAxis(view, VIEW_LOCK_Y);
    render();
    // The Y circle lies in the plane turned about x: the x-z plane, radius 5.
    const Rgb y_colour{255, 51, 51};
    // Points k steps of 0.2617994 radians round the circle: k = 3 gives (5 sin 0.785, 0, 5 cos
    // 0.785) ≈ (3.54, 0, 3.54).
    for (int k : {2, 3, 4, 8})
        EXPECT_TRUE(near_world(5.0f * std::sin(0.2617994f * k), 0, 5.0f * std::cos(0.2617994f * k), y_colour)) << k;
    EXPECT_FALSE(near_world(2.0f, 0, -2.0f, y_colour)) << "inside the circle";
    ViewToggleLockAxis(view, VIEW_LOCK_Y);
    render();
    EXPECT_FALSE(near_world(5.0f * std::sin(0.2617994f * 3), 0, 5.0f * std::cos(0.2617994f * 3), y_colour));
}

TEST_F(DrawScene, TreeWithoutAViewIsNeverCulled)
{
    box(root, material("Red"), 0, -8.0f, 0); // behind the eye
    const auto fb = feedback(20, [&] {
        DrawTreeWithFlags(root, VIEW_SHOW_FACES | VIEW_SHADE_SMOOTH | VIEW_CULLING);
    });
    EXPECT_EQ(fb.polygons(), 8);
}

// The skeleton line runs from the root's origin to the box's at (2, 0, 0), so its midpoint (1, 0,
// 0) has the skeleton colour until the bit is cleared.
TEST_F(DrawScene, SkeletonJoinsOriginsInItsColour)
{
    box(root, material("Red"), 2.0f, 0, 0);
    view->display_flags |= VIEW_SHOW_SKELETON;
    render();
    EXPECT_TRUE(near_world(1.0f, 0, 0, Rgb{255, 170, 119})) << "from the root's origin to the box's";
    view->display_flags &= ~VIEW_SHOW_SKELETON;
    render();
    EXPECT_FALSE(near_world(1.0f, 0, 0, Rgb{255, 170, 119}));
}

} // namespace

// Frames of three small trees against reviewed pictures under
// tests/view/reference (tests/support/reference_image.h).
// The runtime headers come before Qt's, whose macros they would meet.
#include "tests/view/draw_fixture.h"

#include "tests/support/reference_image.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>

namespace {

using draw_test::DrawScene;
using draw_test::material;

class ReferenceFrame : public DrawScene {
protected:
    // A view from the front, above and to the right.
    void turn_view()
    {
        M4_rotate_xyz(view->base.matrix, M4_identity, -0.45, 0, -0.5);
        ViewSetDistance(view, 7);
    }

    // Pixels whose colour is led by one channel (or, for yellow, by red and
    // green together) and the background's: a second look at a frame that
    // does not come from the reviewed picture.
    struct Census {
        int background = 0, red = 0, green = 0, blue = 0, yellow = 0;
    };
    Census census() const
    {
        Census n;
        for (int y = 0; y < draw_test::kSize; ++y)
            for (int x = 0; x < draw_test::kSize; ++x) {
                const draw_test::Rgb c = at(x, y);
                if (c.r == 0x10 && c.g == 0x30 && c.b == 0x60)
                    ++n.background;
                else if (c.r > c.g + 40 && c.r > c.b + 40)
                    ++n.red;
                else if (c.g > c.r + 40 && c.g > c.b + 40)
                    ++n.green;
                else if (c.b > c.r + 40 && c.b > c.g + 40)
                    ++n.blue;
                else if (c.r > c.b + 40 && c.g > c.b + 40)
                    ++n.yellow;
            }
        return n;
    }
    static constexpr int kPixels = draw_test::kSize * draw_test::kSize;

    void check(const std::string& name)
    {
        render();
        QImage frame(draw_test::kSize, draw_test::kSize, QImage::Format_RGB32);
        for (int y = 0; y < draw_test::kSize; ++y)
            for (int x = 0; x < draw_test::kSize; ++x) {
                const draw_test::Rgb c = at(x, y);
                frame.setPixel(x, y, qRgb(c.r, c.g, c.b));
            }
        sylvo_test::expect_matches_reference(
            frame, std::string(SYLVO_SOURCE_DIR) + "/tests/view/reference/" + name + ".png", name);
    }
};

TEST_F(ReferenceFrame, RedBoxWithAxesAndGrid)
{
    turn_view();
    view->show_axes = 1;
    ViewSetGridPlanes(view, 4);
    ViewSetGridSize(view, 3);
    box(root, material("Red"));
    check("red_box_axes_grid");
    // A unit box seen from 7 units fills some hundreds of the 96 x 96 pixels.
    const Census n = census();
    EXPECT_GT(n.red, kPixels / 50);
    EXPECT_LT(n.red, kPixels / 3);
    EXPECT_GT(n.background, kPixels / 3);
}

TEST_F(ReferenceFrame, TaperedTubeWithEdgesAndPoints)
{
    turn_view();
    view->display_flags = VIEW_SHOW_FACES | VIEW_SHOW_EDGES | VIEW_SHOW_POINTS | VIEW_SHADE_SMOOTH;
    float m[16];
    cro_object* t = geometry_test::tube(root, 8, geometry_test::moved(m, 0, 0, -1));
    for (int i = 1; i <= 4; ++i) {
        float step[16];
        M4_scale(step, M4_identity, 0.85, 0.85, 1);
        step[14] = 0.6f;
        step[12] = 0.12f * i;
        t = geometry_test::tube(t, 8, step);
        GFX_material_set(t, material("Green"));
    }
    check("tapered_tube");
    const Census n = census();
    // Four segments of a thin tube, about 8 by 30 pixels with their edges.
    EXPECT_GT(n.green, 60) << "the four green segments";
    EXPECT_GT(n.background, kPixels / 3);
}

TEST_F(ReferenceFrame, FlatShadedPairWithATranslucentBox)
{
    turn_view();
    view->display_flags = VIEW_SHOW_FACES | VIEW_SHADE_FLAT;
    ViewSetTransparencyMode(view, 1);
    box(root, material("Blue"), -0.8f, 0.5f, 0);
    box(root, draw_test::translucent("Yellow", 0.5f), 0.3f, -0.6f, 0, 1.2f);
    check("translucent_pair");
    const Census n = census();
    EXPECT_GT(n.blue, kPixels / 100) << "the blue box";
    // Half see-through over the background, much of the yellow box is grey.
    EXPECT_GT(n.yellow, 30) << "the yellow box, half see-through";
    EXPECT_GT(n.background, kPixels / 3);
}

} // namespace

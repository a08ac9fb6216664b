// The figure camera and the puppet's drawing in a real view under the X
// server: the puppet, dressed in small cubes, painted over a black
// background; a snapshot with the background transparent; the shadow.
#include "installation/figure_camera.h"
#include "installation/figure_node.h"
#include "installation/puppet_channels.h"
#include "installation/puppet_display.h"

#include "image/image.h"
#include "runtime/display_material.h"
#include "runtime/object.h"
#include "tests/installation/figure_fixture.h"
#include "tests/support/pty_pair.h"
#include "tests/support/qt_app.h"
#include "tests/support/report_capture.h"
#include "view/snapshot.h"
#include "view/view_bridge.h"
#include "view/view_record.h"

#include <QOpenGLWidget>
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Side in pixels of the square view and of the snapshot; every probed joint must land inside 0 to
// kSize - 1 on both axes.
constexpr int kSize = 256;
// Joint names looked up in the puppet built by puppet_init; each must exist, since
// FIG_find_by_name's result goes straight to FIG_node_world_matrix.
const char* const kProbes[] = {"spine", "neck_fb", "l_shoulder_flexion", "r_shoulder_flexion"};
// Must equal the length of kProbes: it sizes g_probe and bounds the probe loop.
constexpr int kProbeCount = 4;

// Window positions of the probed joints, read in the view's own GL state
// while it draws.
double g_probe[kProbeCount][3];
// Cleared by the snapshot test before it snapshots and set by probe_joints, so it shows that the
// after-draw callback really ran.
bool g_probed = false;
// Set in SetUp once puppet_init has built the puppet; the callbacks take no arguments, so this is
// how they reach it.
FIG_Node* g_puppet = nullptr;

// Installed as the camera's after-draw callback, so the matrices it reads are the ones the figure
// was just drawn with.
void probe_joints()
{
    GLdouble model[16], projection[16];
    GLint viewport[4];
    // Reads the live GL state rather than rebuilding the camera's projection, so the projected
    // points land on the pixels that were actually drawn.
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Elements 12 to 14 of the world matrix are the joint's origin, and gluProject turns it into
    // window x, y and depth in the current viewport.
    for (int i = 0; i < kProbeCount; ++i) {
        const float* w = FIG_node_world_matrix(FIG_find_by_name(g_puppet, kProbes[i]));
        gluProject(w[12], w[13], w[14], model, projection, viewport, &g_probe[i][0], &g_probe[i][1], &g_probe[i][2]);
    }
    g_probed = true;
}

// The plain overlay gives the baseline that the shadow's size is measured against.
void draw_puppet()
{
    puppet_draw();
}

void draw_shadow()
{
    // The push and pop leave the modelview matrix after the shadow exactly as it was before,
    // whatever the shadow drawing does to it.
    glPushMatrix();
    puppet_draw_shadow();
    glPopMatrix();
}

// The box of the pixels that are not black.
struct Box {
    // Starts inverted, with x0 and y0 far past any pixel and x1 and y1 at -1, so the first lit
    // pixel sets all four. With no lit pixel the width is -1 - 1048576 + 1, which is negative.
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};
// Scans every pixel and keeps those whose low 24 colour bits are non-zero. Alpha is ignored, so a
// pixel that is black but opaque still counts as empty.
Box drawn_box(const Image* image)
{
    Box b;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            if (Image_pixel_get(const_cast<Image*>(image), x, y) & 0xffffffu) {
                b.x0 = std::min(b.x0, x);
                b.x1 = std::max(b.x1, x);
                b.y0 = std::min(b.y0, y);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

class FigureCamera : public figure_test::InScratch {
protected:
    void SetUp() override
    {
        // A Qt application has to exist before the camera can create its widget.
        ASSERT_NE(sylvo_test::qt_app(), nullptr);
        // The host interface draws without widgets; a camera opens its window.
        no_widgets_ = ViewGetNoWidgets();
        // The old setting is saved in no_widgets_ and restored in TearDown, so tests that draw
        // without widgets are not affected.
        ViewSetNoWidgets(0);
        InScratch::SetUp();
        // The material table is set up before puppet_init loads the parts that use it.
        Material_table_init();
        // Every body part a cube of half-width 12 about its origin (0.4
        // units once the puppet scales its geometry).
        const std::string cube = "v -12 -12 -12\nv 12 -12 -12\nv 12 12 -12\nv -12 12 -12\n"
                                 "v -12 -12 12\nv 12 -12 12\nv 12 12 12\nv -12 12 12\n"
                                 "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 2 3 7\nf 2 7 6\n"
                                 "f 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n";
        // Both puppet directories get the same sixteen cube files, so the parts load whichever
        // resolution puppet_init reads.
        for (const char* d : {"puppet", "puppet_low_res"}) {
            std::filesystem::create_directory(dir + "/" + d);
            for (const char* part : {"head", "hip", "wrist", "l_arm_upper", "l_arm_lower", "l_hand", "l_leg_upper",
                                     "l_leg_lower", "l_foot", "r_arm_upper", "r_arm_lower", "r_hand", "r_leg_upper",
                                     "r_leg_lower", "r_foot", "white_panel"})
                std::ofstream(dir + "/" + d + "/" + part + ".obj") << cube;
        }
        // The pty gives the puppet a line to open. Its path is set before puppet_init and cleared
        // again in TearDown.
        ASSERT_TRUE(line.ok());
        SD_puppet_line_set(line.path().c_str());
        {
            // Silences whatever puppet_init reports while it loads.
            sylvo_test::ReportCapture quiet;
            ASSERT_EQ(puppet_init(nullptr, 0, 0), 1);
        }
        g_puppet = puppet_display_puppet();
        // Fills the world matrices that probe_joints later reads through FIG_node_world_matrix.
        FIG_tree_update_matrices(g_puppet);
        camera = puppet_display_camera();
        FIG_camera_set_distance(camera, 10.0f);
        ASSERT_EQ(FIG_camera_open(camera), 1);
        view = FIG_camera_view(camera);
        ASSERT_NE(view, nullptr);
        // Without the window there is no GL context to paint into or grab from.
        ASSERT_NE(view->widget, nullptr) << "the camera's view has its window";
        GLView_size_set(view, kSize, kSize);
        // Opaque black is what drawn_box and the probes treat as empty.
        ViewSetBackgroundColor(view, 0xff000000u);
        // Drawn axes would add non-black pixels that drawn_box would count as part of the figure.
        view->show_axes = 0;
        view->widget->show();
        // Waits until GL is ready and the widget has its size, so every grab is kSize pixels
        // square.
        ASSERT_TRUE(sylvo_test::wait_for([&] { return view->gl_ready != 0 && view->widget->width() == kSize; }));
    }
    void TearDown() override
    {
        if (view) {
            // The widget is deleted before the view record that refers to it is destroyed.
            delete view->widget;
            // The program keeps a camera's view for the run; each test opens its own.
            view->base.flags &= static_cast<uint16_t>(~CRO_FLAG_KEEP);
            cro_destroy(&view->base);
        }
        puppet_display_clear();
        SD_puppet_line_set("");
        InScratch::TearDown();
        ViewSetNoWidgets(no_widgets_);
    }
    // The view painted now with that overlay, read back.
    Image* painted_with(void (*overlay)())
    {
        // The hook is set first, and grabFramebuffer then forces a paint that runs it.
        // ViewGrabFront returns an Image that the caller frees.
        GLView_overlay_hook_set(view, overlay);
        qobject_cast<QOpenGLWidget*>(view->widget)->grabFramebuffer(); // paints now
        return ViewGrabFront(view);
    }
    sylvo_test::PtyPair line;
    FIG_Node* camera = nullptr;
    GLKamera* view = nullptr;
    int no_widgets_ = 0;
};

TEST_F(FigureCamera, TheSnapshotShowsThePuppetOnATransparentBackground)
{
    g_probed = false;
    FIG_camera_set_after_draw_cb(camera, probe_joints);
    // The snapshot draws g_puppet with the probe callback set, so g_probe is filled during this
    // call.
    Image* image = FIG_camera_snapshot(camera, g_puppet, kSize, kSize);
    ASSERT_NE(image, nullptr);

    ASSERT_TRUE(g_probed) << "the overlay drew the figure";
    // Each joint's pixel must be coloured and must also have non-zero alpha. The corner at (1, 1),
    // away from the figure, must be all zero: black and transparent.
    for (int i = 0; i < kProbeCount; ++i) {
        const int x = static_cast<int>(g_probe[i][0]), y = static_cast<int>(g_probe[i][1]);
        ASSERT_TRUE(x >= 0 && x < kSize && y >= 0 && y < kSize) << kProbes[i] << " is off the view";
        const uint32_t p = Image_pixel_get(image, x, y);
        EXPECT_NE(p & 0xffffffu, 0u) << kProbes[i] << " shows the background";
        EXPECT_NE(p >> 24, 0u) << kProbes[i] << " was made transparent";
    }
    const uint32_t corner = Image_pixel_get(image, 1, 1);
    EXPECT_EQ(corner & 0xffffffu, 0u);
    EXPECT_EQ(corner >> 24, 0u) << "the background's alpha";
    Image_free(image);
    // A second open changes nothing.
    EXPECT_EQ(FIG_camera_open(camera), 1);
    EXPECT_EQ(FIG_camera_view(camera), view);
}

TEST_F(FigureCamera, TheShadowIsLargerByItsScale)
{
    // Both paints use the same view and camera, so the two boxes differ only by what each overlay
    // draws.
    Image* plain = painted_with(draw_puppet);
    Image* shadow = painted_with(draw_shadow);
    ASSERT_TRUE(plain && shadow);
    const Box a = drawn_box(plain), b = drawn_box(shadow);
    // Guards the ratio against an empty or tiny box, where rounding by a single pixel would
    // dominate.
    ASSERT_GT(a.width(), 10);
    ASSERT_GT(a.height(), 10);
    // About 18% larger in each direction, within 0.04. For example, a figure 100 pixels high must
    // give a shadow between 114 and 122 pixels high.
    EXPECT_NEAR(static_cast<double>(b.height()) / a.height(), 1.18, 0.04);
    EXPECT_NEAR(static_cast<double>(b.width()) / a.width(), 1.18, 0.04);
    Image_free(plain);
    Image_free(shadow);
}

TEST_F(FigureCamera, OpeningAnotherKindIsRefused)
{
    // TreeOwner frees the joint when the test ends.
    figure_test::TreeOwner joint {FIG_joint_new()};
    sylvo_test::ReportCapture capture;
    // A joint is refused with a message that names its type; a null node also returns 0.
    EXPECT_EQ(FIG_camera_open(joint.root), 0);
    EXPECT_EQ(capture.err(), "Error: try to open camera on node type JOINT\n");
    EXPECT_EQ(FIG_camera_open(nullptr), 0);
}

} // namespace

// The camera the exports put into their files shows what the model view
// shows: examples/tree6.svr drawn by the view, its scene text rendered by
// this renderer and its POV-Ray export rendered by povray (the lights and
// textures the files leave to the user supplied here) cover about as many
// pixels of a picture of one size.
#include "export/export_entry.h"
#include "generate/camera_glue.h"
#include "generate/state.h"
#include "image/image.h"
#include "image/image_file.h"
#include "image/image_pixel_ops.h"
#include "render/shade_convert.h"
#include "render/shade_light.h"
#include "render/shade_reader.h"
#include "render/shade_render.h"
#include "render/shade_scene.h"
#include "render/shade_state.h"
#include "tests/export/built_example.h"
#include "tests/export/povray_render.h"
#include "tests/image/image_test_util.h"
#include "tests/render/render_test_util.h"
#include "view/frame_redraw.h"
#include "view/sylv_window.h"
#include "view/view_projection.h"
#include "view/view_record.h"

#include <GL/gl.h>
#include <QImage>
#include <QOpenGLFramebufferObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kSize = 96;

// The view's camera, size and projection, put back when the test ends.
class KeptView {
public:
    explicit KeptView(GLKamera* v) : v_(v), saved_(*v), current_(ViewCurrentCamera()) {}
    ~KeptView()
    {
        ViewSetMatrices(v_, saved_.base.matrix, saved_.camera_offset, saved_.pivot_offset);
        ViewSetSize(v_, saved_.width, saved_.height);
        std::copy(saved_.projection, saved_.projection + 16, v_->projection);
        ViewSetCurrentCamera(current_);
        v_->focal = saved_.focal;
        v_->aspect = saved_.aspect;
        v_->zoom = saved_.zoom;
        v_->near_clip = saved_.near_clip;
        v_->far_clip = saved_.far_clip;
        v_->shift_x = saved_.shift_x;
        v_->shift_y = saved_.shift_y;
    }

private:
    GLKamera* v_;
    GLKamera saved_;
    GLKamera* current_;
};

class ExportedCamera : public testing::Test {
protected:
    static void SetUpTestSuite() { setenv("MAGICK_THREAD_LIMIT", "1", 1); }
    void SetUp() override
    {
        sylvo_test::generate_start();
        example_ = std::make_unique<sylvo_test::LoadedExample>(sylvo_test::source_path("examples/tree6.svr"));
        ASSERT_NE(example_->scene(), nullptr);
        kept_ = std::make_unique<KeptView>(SD_global->view);
        // Opening a model shows its stored camera.
        view_camera_apply(view_root_params());
        SD_mark_changed();
        SD_frame_run();
        DrawTree(SD_global->start);
        dir_ = sylvo_test::scratch_dir();
    }
    void TearDown() override
    {
        Shade_state_clear();
        kept_.reset();
        example_.reset();
    }
    std::unique_ptr<sylvo_test::LoadedExample> example_;
    std::unique_ptr<KeptView> kept_;
    std::string dir_;
};

// Pixels of the model view's frame, drawn at kSize x kSize, that are not
// its background.
int view_coverage()
{
    GLKamera* v = SD_global->view;
    // Drawn into a buffer of ours in the current context, not the widget's.
    const int widgets_off = ViewGetNoWidgets();
    ViewSetNoWidgets(1);
    // The model alone: the axes are the view's, not the model's.
    const auto axes = v->show_axes;
    v->show_axes = 0;
    QOpenGLFramebufferObject fbo(kSize, kSize, QOpenGLFramebufferObject::CombinedDepthStencil);
    EXPECT_TRUE(fbo.bind());
    ViewSetSize(v, kSize, kSize);
    ViewResizeGL(v, kSize, kSize);
    ViewRedraw(v);
    glFinish();
    const QImage image = fbo.toImage().convertToFormat(QImage::Format_RGB32);
    fbo.release();
    ViewSetNoWidgets(widgets_off);
    v->show_axes = axes;
    const uint32_t bg = ViewGetBackgroundColor(v);
    const QRgb background = qRgb(bg & 0xff, (bg >> 8) & 0xff, (bg >> 16) & 0xff);
    int n = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            n += (image.pixel(x, y) & 0xffffff) != (background & 0xffffff);
    return n;
}

// Pixels of a picture file that are not black.
int file_coverage(const std::string& path)
{
    image_test::ImagePtr image(Image_load_new(path.c_str()));
    EXPECT_NE(image, nullptr) << path;
    if (!image)
        return -1;
    int n = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            n += (Image_pixel_get(image.get(), x, y) & 0xffffff) != 0;
    return n;
}

TEST_F(ExportedCamera, RenderersShowTheModelTheViewShows)
{
    const int shown = view_coverage();
    ASSERT_GT(shown, kSize * kSize / 100) << "the view shows the model";

    // The scene text, read back and rendered with a light from the eye.
    const std::string text = dir_ + "/tree6.shade";
    export_test::write_through(text, [](FILE* f) { return SD_export_shade(f, 100, 100); });
    {
        render_test::Printed printed;
        Shade_state_clear();
        ASSERT_EQ(Shade_init(), 1);
        ASSERT_EQ(Shade_file_read(text.c_str()), 1) << render_test::Printed::errors();
        ShadeLight* light = Shade_light_add();
        Shade_light_color_set(light, 1, 1, 1);
        Shade_light_direction_set(light, 0, -1, 0.5);
        Shade_screen_size_set(kSize, kSize);
        const std::string picture = dir_ + "/tree6.ppm";
        GLKamera* closed = CameraNewClosed(nullptr);
        ASSERT_NE(closed, nullptr);
        const int rendered = Shade_render(nullptr, closed, nullptr, picture.c_str());
        closed->base.flags &= static_cast<uint16_t>(~CRO_FLAG_KEEP);
        cro_destroy(&closed->base);
        ASSERT_EQ(rendered, 1) << render_test::Printed::errors();
        const int seen = file_coverage(picture);
        EXPECT_NEAR(seen, shown, 0.2 * shown) << "this renderer on the scene text";
    }

    // The POV-Ray export.
    export_test::write_through(dir_ + "/tree6.pov", [](FILE* f) { return SD_export_pov(f, 100, 100); });
    const export_test::PovRender pov = export_test::povray_render(dir_, "tree6.pov", kSize);
    ASSERT_TRUE(pov.ok) << pov.output;
    EXPECT_NEAR(file_coverage(pov.image), shown, 0.2 * shown) << "povray on the POV-Ray export";
}

} // namespace

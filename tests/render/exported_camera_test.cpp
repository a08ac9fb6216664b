// The camera the exports put into their files shows what the model view
// shows: a model drawn by the view, its scene text rendered by this
// renderer and its POV-Ray export rendered by povray (the lights and the
// colours the files leave to the user supplied here), in pictures of one
// size. examples/tree6.svr covers about as many pixels in each; a model
// with a red marker to its right and a green one on top shows each marker
// where the view shows it, so a camera turned upside down or mirrored
// shows.
#include "export/export_entry.h"
#include "generate/camera_glue.h"
#include "generate/state.h"
#include "render/shade_convert.h"
#include "render/shade_light.h"
#include "render/shade_reader.h"
#include "render/shade_render.h"
#include "render/shade_scene.h"
#include "render/shade_state.h"
#include "tests/export/built_example.h"
#include "tests/export/povray_render.h"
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
#include <fstream>
#include <map>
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

// A surface colour, 0 to 1 a channel.
struct Colour {
    double r, g, b;
    // The channels times f, apart.
    std::string text(double f, const char* between = " ") const
    {
        return std::to_string(r * f) + between + std::to_string(g * f) + between + std::to_string(b * f);
    }
};

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    EXPECT_TRUE(out.good()) << path;
}

// One model's three pictures, each kSize x kSize on black.
struct Pictures {
    QImage view;  // the model view's frame
    QImage shade; // this renderer's picture of the scene text
    QImage pov;   // povray's picture of the POV-Ray export
};

class ExportedCamera : public testing::Test {
protected:
    static void SetUpTestSuite() { setenv("MAGICK_THREAD_LIMIT", "1", 1); }
    void SetUp() override
    {
        sylvo_test::generate_start();
        dir_ = sylvo_test::scratch_dir();
    }
    void TearDown() override
    {
        Shade_state_clear();
        kept_.reset();
        example_.reset();
    }

    // Opens the model as the program does, showing its stored camera.
    void open(const std::string& relative)
    {
        example_ = std::make_unique<sylvo_test::LoadedExample>(sylvo_test::source_path(relative));
        ASSERT_NE(example_->scene(), nullptr);
        kept_ = std::make_unique<KeptView>(SD_global->view);
        view_camera_apply(view_root_params());
        SD_mark_changed();
        SD_frame_run();
        DrawTree(SD_global->start);
    }

    // The open model's pictures. The files name their colours and leave
    // them to the user: both renderers are given those in colours (the
    // others are their defaults).
    void picture(Pictures* out, const std::map<std::string, Colour>& colours = {})
    {
        out->view = view_picture();

        // The scene text, read back after the surfaces and rendered with a
        // light from the eye.
        std::string surfaces;
        for (const auto& [name, c] : colours)
            surfaces += "surface " + name + "\nambient " + c.text(0.3) + "\ndiffuse " + c.text(0.7) +
                        "\nendsurface\n";
        const std::string text = dir_ + "/model.shade";
        write_file(text, surfaces + export_test::write_through(dir_ + "/export.shade", [](FILE* f) {
                             return SD_export_shade(f, 100, 100);
                         }));
        {
            render_test::Printed printed;
            Shade_state_clear();
            ASSERT_EQ(Shade_init(), 1);
            ASSERT_EQ(Shade_file_read(text.c_str()), 1) << render_test::Printed::errors();
            ShadeLight* light = Shade_light_add();
            Shade_light_color_set(light, 1, 1, 1);
            Shade_light_direction_set(light, 0, -1, 0.5);
            Shade_screen_size_set(kSize, kSize);
            const std::string picture = dir_ + "/model.ppm";
            GLKamera* closed = CameraNewClosed(nullptr);
            ASSERT_NE(closed, nullptr);
            const int rendered = Shade_render(nullptr, closed, nullptr, picture.c_str());
            closed->base.flags &= static_cast<uint16_t>(~CRO_FLAG_KEEP);
            cro_destroy(&closed->base);
            ASSERT_EQ(rendered, 1) << render_test::Printed::errors();
            out->shade = read_picture(picture);
        }

        std::map<std::string, std::string> textures;
        for (const auto& [name, c] : colours)
            textures[name] =
                "texture { pigment { rgb <" + c.text(1, ", ") + "> } finish { ambient 0.3 diffuse 0.7 } }";
        export_test::write_through(dir_ + "/model.pov", [](FILE* f) { return SD_export_pov(f, 100, 100); });
        const export_test::PovRender pov = export_test::povray_render(dir_, "model.pov", kSize, textures);
        ASSERT_TRUE(pov.ok) << pov.output;
        out->pov = read_picture(pov.image);
    }

    std::unique_ptr<sylvo_test::LoadedExample> example_;
    std::unique_ptr<KeptView> kept_;
    std::string dir_;

private:
    // The model view's frame drawn at kSize x kSize, its background made
    // black like the renderers'.
    static QImage view_picture()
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
        QImage image = fbo.toImage().convertToFormat(QImage::Format_RGB32);
        fbo.release();
        ViewSetNoWidgets(widgets_off);
        v->show_axes = axes;
        const uint32_t bg = ViewGetBackgroundColor(v);
        const QRgb background = qRgb(bg & 0xff, (bg >> 8) & 0xff, (bg >> 16) & 0xff);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xffffff) == (background & 0xffffff))
                    image.setPixel(x, y, qRgb(0, 0, 0));
        return image;
    }

    static QImage read_picture(const std::string& path)
    {
        QImage image(QString::fromStdString(path));
        EXPECT_FALSE(image.isNull()) << path;
        EXPECT_EQ(image.size(), QSize(kSize, kSize)) << path;
        return image.convertToFormat(QImage::Format_RGB32);
    }
};

// Pixels of a picture that are not black.
int coverage(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xffffff) != 0;
    return n;
}

// Where the pixels of one colour are: their count and mean position (x to
// the right, y down).
struct Spot {
    int pixels = 0;
    double x = 0;
    double y = 0;
};

using Hue = bool (*)(int r, int g, int b);

Spot spot(const QImage& image, const Hue& hue)
{
    Spot s;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (hue(qRed(p), qGreen(p), qBlue(p))) {
                ++s.pixels;
                s.x += x;
                s.y += y;
            }
        }
    if (s.pixels) {
        s.x /= s.pixels;
        s.y /= s.pixels;
    }
    return s;
}

// A lit surface of the colour: bright enough, and its channel well above
// the other two.
bool reddish(int r, int g, int b)
{
    return r > 40 && r > 2 * g && r > 2 * b;
}
bool greenish(int r, int g, int b)
{
    return g > 40 && g > 2 * r && g > 2 * b;
}

TEST_F(ExportedCamera, RenderersShowTheModelTheViewShows)
{
    open("examples/tree6.svr");
    ASSERT_FALSE(HasFatalFailure());
    Pictures p;
    picture(&p);
    ASSERT_FALSE(HasFatalFailure());
    const int shown = coverage(p.view);
    ASSERT_GT(shown, kSize * kSize / 100) << "the view shows the model";
    EXPECT_NEAR(coverage(p.shade), shown, 0.2 * shown) << "this renderer on the scene text";
    EXPECT_NEAR(coverage(p.pov), shown, 0.2 * shown) << "povray on the POV-Ray export";
}

TEST_F(ExportedCamera, RenderersShowTheMarkersWhereTheViewShowsThem)
{
    // Seen from the front, a little from the side and above, and rolled a
    // little: the red marker is at the right, the green one on top.
    open("tests/render/data/markers.svr");
    ASSERT_FALSE(HasFatalFailure());
    Pictures p;
    picture(&p, {{"Xgrey", {0.6, 0.6, 0.6}}, {"Xred", {1, 0, 0}}, {"Xgreen", {0, 1, 0}}});
    ASSERT_FALSE(HasFatalFailure());

    const struct {
        const char* name;
        Hue hue;
    } markers[] = {{"the red marker", reddish}, {"the green marker", greenish}};
    const Spot red = spot(p.view, reddish);
    const Spot green = spot(p.view, greenish);
    ASSERT_GT(red.x, kSize * 0.6) << "the view shows the red marker at the right";
    ASSERT_LT(green.y, kSize * 0.4) << "the view shows the green marker on top";

    const struct {
        const char* name;
        const QImage& image;
    } pictures[] = {{"this renderer on the scene text", p.shade}, {"povray on the POV-Ray export", p.pov}};
    for (const auto& picture : pictures)
        for (const auto& marker : markers) {
            SCOPED_TRACE(std::string(picture.name) + ", " + marker.name);
            const Spot want = spot(p.view, marker.hue);
            const Spot got = spot(picture.image, marker.hue);
            ASSERT_GT(got.pixels, 0) << "not in the picture";
            EXPECT_NEAR(got.x, want.x, kSize / 10.0);
            EXPECT_NEAR(got.y, want.y, kSize / 10.0);
        }
}

} // namespace

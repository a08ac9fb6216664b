// The colour of a hit, one term at a time on scenes built by hand, against
// values worked out by hand: ambient and hemisphere ambient, the emitted
// light of the vertices, diffuse with threshold and brilliance, highlight
// and metallic specular, translucency, microscope, fog and mist, the
// output filter and the pixel word.
#include "image/image.h"
#include "render/shade_emission.h"
#include "render/shade_pixel.h"
#include "tests/render/shading_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using render_test::expect_rgb;

class PixelShading : public render_test::Shading {
protected:
    void SetUp() override
    {
        Shading::SetUp();
        leaf_ = surface("leaf");
        Shade_surface_ambient_set(leaf_, 0, 0, 0);
        Shade_surface_diffuse_set(leaf_, 0, 0, 0);
        set3(Shade_scene.options.ambient, 0, 0, 0);
    }
    static void set3(float* c, float r, float g, float b)
    {
        c[0] = r;
        c[1] = g;
        c[2] = b;
    }
    // The hit of a ray straight down on a ground triangle with normals n.
    const float* shade_ground(const float* n = nullptr)
    {
        const int k = flat(0, 0, 0, 1, leaf_, n);
        aim_down(k);
        EXPECT_EQ(Shade_surface_shade(state_), 1);
        return state_->colour;
    }
    ShadeSurface* leaf_ = nullptr;
};

TEST_F(PixelShading, AmbientAloneAndTheEmittedLight)
{
    set3(Shade_scene.options.ambient, 1, 1, 1);
    Shade_surface_ambient_set(leaf_, 0.2f, 0.3f, 0.4f);
    expect_rgb(shade_ground(), 0.2, 0.3, 0.4);

    // Light carried to the vertices joins by the hit's weights: the hit at
    // the origin weighs vertex 0 by 1/2 and vertices 1, 2 by 1/4.
    ShadeVertexLight* light = Shade_vertex_light_list_new(3);
    ASSERT_NE(light, nullptr);
    light->count = 3;
    set3(light->items[0].light, 0.2f, 0, 0);
    set3(light->items[1].light, 0, 0.4f, 0);
    set3(light->items[2].light, 0, 0, 0.8f);
    Shade_engine.vertex_light = light;
    EXPECT_EQ(Shade_surface_shade(state_), 1);
    expect_rgb(state_->colour, 0.2 + 0.1, 0.3 + 0.1, 0.4 + 0.2);
}

TEST_F(PixelShading, HemisphereFactorShapesTheAmbient)
{
    struct Case {
        float hemisfactor; // as the scene gives it
        float n[3];
        double kept;
    };
    const Case cases[] = {
        {0, {0, 0, 1}, 1},   // the default leaves it unchanged
        {0, {1, 0, 0}, 1},
        {1, {1, 0, 0}, 0.5}, // a horizontal normal halves it
        {1, {0, 0, -1}, 0},  // facing down removes it
        {1, {0, 0, 1}, 1},
        {0.5, {1, 0, 0}, 0.75},
    };
    set3(Shade_scene.options.ambient, 1, 1, 1);
    Shade_surface_ambient_set(leaf_, 0.8f, 0.8f, 0.8f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hemisfactor << " nz " << c.n[2]);
        Shade_hemisfactor_set(c.hemisfactor);
        const float* colour = shade_ground(c.n);
        expect_rgb(colour, 0.8 * c.kept, 0.8 * c.kept, 0.8 * c.kept);
    }
}

TEST_F(PixelShading, HemisphereAmbientColourBlendsByTheNormal)
{
    set3(Shade_scene.options.ambient, 1, 1, 1);
    Shade_surface_ambient_set(leaf_, 1, 0, 0);
    Shade_surface_ambienthemis_set(leaf_, 0, 0, 1);
    const float sideways[3] = {1, 0, 0};
    // (ambient - hemisphere) (nz + 1) / 2 + hemisphere at nz = 0.
    expect_rgb(shade_ground(sideways), 0.5, 0, 0.5);
}

TEST_F(PixelShading, DiffuseThresholdAndBrilliance)
{
    struct Case {
        float toward[3];
        float threshold;
        float brilliance; // 0: none
        double diffuse;
    };
    const double s60 = std::sqrt(3.0) / 2;
    const Case cases[] = {
        {{0, 0, 1}, 0, 0, 1},
        {{float(s60), 0, 0.5f}, 0, 0, 0.5},        // Lambert: cos 60 degrees
        {{float(s60), 0, 0.5f}, 0.2f, 0, 0.375},   // (0.5 - 0.2) / 0.8
        {{float(s60), 0, 0.5f}, 0.6f, 0, 0},       // below the threshold
        {{float(s60), 0, 0.5f}, 0, 2, 0.25},       // 0.5 ^ 2
        {{1, 0, 0}, 0, 0, 0},                      // grazing
        {{0, 0, -1}, 0, 0, 0},                     // from behind: no diffuse
    };
    Shade_surface_diffuse_set(leaf_, 1, 0.5f, 0.25f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.toward[0] << " " << c.threshold << " " << c.brilliance);
        no_lights();
        sun(c.toward[0], c.toward[1], c.toward[2]);
        Shade_surface_diffthres_set(leaf_, c.threshold);
        leaf_->flags &= static_cast<uint16_t>(~SHADE_SURFACE_BRILLIANCE);
        if (c.brilliance > 0)
            Shade_surface_brilliance_set(leaf_, c.brilliance);
        expect_rgb(shade_ground(), c.diffuse, 0.5 * c.diffuse, 0.25 * c.diffuse);
    }
}

TEST_F(PixelShading, HighlightFollowsTheReflectedRay)
{
    const double s60 = std::sqrt(3.0) / 2;
    Shade_surface_specular_set(leaf_, 1, 1, 1);
    Shade_surface_specpow_set(leaf_, 3);
    sun(float(s60), 0, 0.5f);
    // R = 2 (N.L) N - L = (-sin 60, 0, 0.5); seen from straight above r = 0.5.
    expect_rgb(shade_ground(), 0.125, 0.125, 0.125);
    Shade_surface_specpow_set(leaf_, 1);
    expect_rgb(shade_ground(), 0.5, 0.5, 0.5);
}

TEST_F(PixelShading, MetallicShowsLightWherePlainShowsNone)
{
    // The specular colour of the state (as a specular texture leaves it)
    // with no specular colour on the surface itself.
    sun(0, 0, 1);
    const int k = flat(0, 0, 0, 1, leaf_);
    struct Case {
        float metallic;
        double specular; // H = N = L, V = -N: D = G = 1, 2 / (4 m^2)
    };
    for (const Case& c : {Case{0.5f, 2.0}, Case{1.0f, 0.5}, Case{0.0f, 0.0}}) {
        SCOPED_TRACE(c.metallic);
        Shade_surface_metallic_set(leaf_, c.metallic);
        ASSERT_FALSE(leaf_->flags & SHADE_SURFACE_SPECULAR);
        aim_down(k);
        ASSERT_EQ(Shade_surface_shade(state_), 1);
        set3(state_->specular_sum, 0, 0, 0);
        set3(state_->specular_colour, 1, 1, 1);
        Shade_light_shade(state_, &Shade_scene.lights->items[0]);
        expect_rgb(state_->specular_sum, c.specular, c.specular, c.specular);
    }
}

TEST_F(PixelShading, LightTextureTintsTheLight)
{
    // A constant texture on the light multiplies its colour before the
    // diffuse term takes it.
    Shade_surface_diffuse_set(leaf_, 1, 1, 1);
    ShadeLight* l = sun(0, 0, 1);
    ShadeTexture* tint = Shade_texture_new();
    ASSERT_NE(tint, nullptr);
    Shade_texture_constant_set(tint, 0.5f, 1, 0.25f);
    ASSERT_EQ(Shade_light_texture_set(l, tint), 1);
    expect_rgb(shade_ground(), 0.5, 1, 0.25);
    Shade_texture_enable_set(0); // textures off: the light as it is
    expect_rgb(shade_ground(), 1, 1, 1);
}

TEST_F(PixelShading, TranslucencyIsLitFromBehind)
{
    Shade_surface_translucency_set(leaf_, 0.5f, 0.25f, 0);
    Shade_surface_diffuse_set(leaf_, 1, 1, 1);
    ShadeLight* back = sun(0, 0, -1);
    Shade_light_color_set(back, 1, 1, 0.5f);
    expect_rgb(shade_ground(), 0.5, 0.25, 0);
    // From the front the same surface is lit, not shone through.
    no_lights();
    sun(0, 0, 1);
    expect_rgb(shade_ground(), 1, 1, 1);
}

TEST_F(PixelShading, MicroscopeTakesTheViewAngle)
{
    Shade_surface_diffuse_set(leaf_, 1, 1, 1);
    Shade_surface_transp_set(leaf_, 1, 1, 1);
    Shade_scene.options.microscope_on = 1;
    const int k = flat(0, 0, 0, 1, leaf_);
    const double s60 = std::sqrt(3.0) / 2;
    const float from[3] = {float(-5 * s60), 0, 2.5f}, along[3] = {float(s60), 0, -0.5f}; // N.V = -0.5
    struct Case {
        float m;
        double t;
    };
    for (const Case& c : {Case{2, 0.25}, Case{-2, 0.75}, Case{0, 1}}) {
        SCOPED_TRACE(c.m);
        Shade_scene.options.microscope = c.m;
        aim(k, from, along);
        state_->flags = 0;
        ASSERT_EQ(Shade_surface_shade(state_), 1);
        EXPECT_NEAR(state_->view_cos, -0.5, 1e-6);
        expect_rgb(state_->colour, c.t, c.t, c.t);
        expect_rgb(state_->transparency, c.t, c.t, c.t); // transparency scaled alike
        EXPECT_TRUE(state_->flags & SHADE_STATE_TRANSPARENT);
    }
}

TEST_F(PixelShading, DiffuseShaping)
{
    struct Case {
        void (*set)(ShadeSurface*, float);
        float value;
        double out; // of a diffuse sum 0.25
    };
    const Case cases[] = {
        {Shade_surface_diffgamma_set, 2, 0.5},
        {Shade_surface_diffbias_set, 0.25f, 0.0625},
        {Shade_surface_diffgain_set, 0.5f, 0.25},
        {Shade_surface_diffgain_set, 0.8f, 0.1},
    };
    Shade_surface_diffuse_set(leaf_, 0.25f, 0.25f, 0.25f);
    sun(0, 0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        c.set(leaf_, c.value);
        const float* colour = shade_ground();
        EXPECT_NEAR(colour[0], c.out, 1e-5);
    }
}

TEST_F(PixelShading, FogAndMist)
{
    struct Case {
        float depth; // the hit's screen depth
        float height;
        float mist;
        double kept; // share of the colour left
    };
    const Case cases[] = {
        {5, 0, 0, 0.25},    // t = 1/2 squared
        {-1, 0, 0, 1},      // before near: no fog
        {12, 0, 0, 0},      // beyond far: the fog colour
        {5, 2, 4, 0.625},   // mist, half way up: 1 - (1 - 1/4)(1 - 1/2)
        {5, 5, 4, 1},       // above the mist
        {12, 2, 4, 0.5},    // beyond far inside the mist
        {12, 5, 4, 1},      // beyond far above the mist: no fog
        {12, -1, 4, 0},     // below the ground the mist does not hold
    };
    Shade_fog_set(0, 0, 1);
    Shade_fog_near_set(0, 0, 0);
    Shade_fog_far_set(10, 10, 10);
    Shade_fog_exponent_set(2);
    Shade_fog_mistexp_set(1);
    // The depth is the third coordinate through the view-projection: here
    // the scene's x.
    float* m = Shade_scene.view_projection;
    for (int i = 0; i < 16; ++i)
        m[i] = 0;
    m[2] = 1;
    m[15] = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " " << c.height << " " << c.mist);
        Shade_fog_mist_set(c.mist);
        state_->point[0] = c.depth;
        state_->point[1] = 0;
        state_->point[2] = c.height;
        float colour[3] = {1, 1, 0};
        Shade_fog_apply(state_, colour);
        expect_rgb(colour, c.kept, c.kept, 1 - c.kept);
    }
}

TEST_F(PixelShading, OutputFilters)
{
    struct Case {
        void (*set)();
        float in;
        double out;
    };
    const Case cases[] = {
        {[] { Shade_filter_gamma_set(2); }, 0.25f, 0.5},
        {[] { Shade_filter_gamma_set(2); }, 1.5f, 1},    // clamped first
        {[] { Shade_filter_gamma_set(2); }, 0.000001f, 0}, // a tiny base gives 0
        {[] { Shade_filter_bias_set(0.25f); }, 0.5f, 0.25},
        {[] { Shade_filter_gain_set(0.8f); }, 0.25f, 0.1},
        {[] { Shade_filter_gain_set(0.8f); }, 0.75f, 0.9},
        {[] { Shade_filter_hermite_set(0, 0); }, 0.5f, 0.5}, // 3x^2 - 2x^3
        {[] { Shade_filter_hermite_set(0, 0); }, 0.25f, 0.15625},
        {[] { Shade_filter_hermite_set(1, 1); }, 0.3f, 0.3}, // slopes 1: the identity
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        c.set();
        float colour[3] = {c.in, c.in, c.in};
        Shade_output_filter_apply(colour);
        expect_rgb(colour, c.out, c.out, c.out);
    }
}

TEST(PixelWord, ChannelsAreClampedAndNeverSpill)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float rgb[3];
        float transparency;
        uint32_t word;
    };
    const Case cases[] = {
        {{1.2f, 0, 0}, 0, 0xFF0000FFu},       // green untouched
        {{0, 1, 0.5f}, 0.5f, 0x7F7FFF00u},
        {{-0.5f, 0, 0}, 0, 0xFF000000u},      // no wrap to 255
        {{nan, nan, 0.2f}, nan, 0x00330000u}, // not a number: 0
        {{1, 1, 1}, -1, 0xFFFFFFFFu},         // alpha clamped too
        {{0.999f, 0, 0}, 1.5f, 0x000000FEu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        EXPECT_EQ(Shade_pixel_pack(c.rgb, c.transparency), c.word);
    }
}

TEST_F(PixelShading, LuminanceBufferLightsFacingPoints)
{
    // One buffer pixel two units straight above the point, red, its surface
    // facing down: colour / 255 x (-Pz cos) / (r + 1) = 1/3, times the
    // diffuse colour and the pixel-area factor.
    ShadeLight* l = sun(0, 0, 1);
    for (int i = 0; i < 16; ++i)
        l->matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    ASSERT_EQ(Shade_light_lumbuffer_add(l, "in memory"), 1);
    ShadeBufferFile* f = l->lum_files;
    f->image = Image_new();
    Image_set_flags(f->image, IMAGE_CAZN);
    ASSERT_EQ(Image_size_set(f->image, 1, 1), 1);
    Image_pixel_set(f->image, 0, 0, 255, 0, 0);
    Image_depth_set(f->image, 0, 0, -2);
    const float down[3] = {0, 0, -1};
    Image_normal_set(f->image, 0, 0, down);
    const float box[4] = {-1, -1, 1, 1};
    std::copy(box, box + 4, f->box);
    f->extents[0] = f->extents[1] = 2;
    f->area_factor = 0.5f;
    set3(state_->diffuse_colour, 1, 1, 1);
    set3(state_->normal, 0, 0, 1);
    const float point[3] = {0, 0, 0};
    float colour[3] = {0, 0, 0};
    Shade_lum_light_add(state_, l, point, colour);
    expect_rgb(colour, 0.5 / 3, 0, 0, 1e-3);
    // Seen from below, the same pixel gives nothing.
    set3(state_->normal, 0, 0, -1);
    float none[3] = {0, 0, 0};
    Shade_lum_light_add(state_, l, point, none);
    expect_rgb(none, 0, 0, 0);
}

TEST_F(PixelShading, BackgroundPixelKeepsAlphaZero)
{
    Shade_background_set(1, 0.5f, 0);
    EXPECT_EQ(Shade_background_pixel(0, 0, state_) >> 24, 0u);
    float c[4];
    Shade_background_color(c, 0, 0, state_);
    expect_rgb(c, 1, 0.5, 0);
    EXPECT_EQ(c[3], 1.0f);
}

TEST_F(PixelShading, ForegroundVeilsThePicture)
{
    ShadeSurface* veil = surface("foreground");
    Shade_surface_ambient_set(veil, 1, 0, 0);
    Shade_surface_transp_set(veil, 0.75f, 0.75f, 0.75f);
    Shade_scene.screen.foreground_surface = veil;
    float c[3] = {0, 0, 1};
    Shade_foreground_apply(state_, c, 0, 0);
    expect_rgb(c, 0.25, 0, 0.75);
    const uint32_t word = Shade_foreground_pixel(state_, 0x000000FFu, 0, 0);
    EXPECT_EQ(word, 0xFF0000FFu); // red stays red (0.25 + 0.75), alpha 255
}

TEST_F(PixelShading, DepthAndFocusOfAPoint)
{
    // The camera 10 units back along -y, looking along +y.
    float* v = Shade_scene.view_matrix;
    for (int i = 0; i < 16; ++i)
        v[i] = i % 5 == 0 ? 1.0f : 0.0f;
    v[13] = 10;
    const float p[3] = {3, -2, 4};
    EXPECT_FLOAT_EQ(Shade_depth_of_point(p), 8);
    Shade_scene.focus.distance = 7;
    Shade_scene.focus.half_depth = 2;
    EXPECT_FLOAT_EQ(Shade_focus_value(p), 0.5f);
    Shade_scene.focus.distance = 0;
    EXPECT_FLOAT_EQ(Shade_focus_value(p), 1); // clamped
    // A tilted focal plane: (n.x x + n.y (y - distance) + n.z z) / half depth.
    Shade_scene.focus.normal_given = 1;
    Shade_scene.focus.distance = 8;
    Shade_scene.focus.normal[0] = 0.25f;
    Shade_scene.focus.normal[1] = 1;
    Shade_scene.focus.normal[2] = 0;
    EXPECT_FLOAT_EQ(Shade_focus_value(p), 0.375f);
}

} // namespace

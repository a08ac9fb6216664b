// The scene language's definition blocks: surfaces, lights, camera and
// focus, fog and background, read from texts.
#include "render/shade_blocks.h"
#include "render/shade_reader.h"
#include "render/shade_scene.h"
#include "render/shade_scene_setup.h"
#include "tests/render/render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using render_test::Printed;
using render_test::Scene;
using render_test::expect3;
// The reader appends each text to the current scene. Tests that need a new scene call Shade_init
// first.
const auto read = render_test::read_scene;

const ShadeScene& S = Shade_scene;

// The surface named leaf, looked up for pass 0.
ShadeSurface* leaf() { return Shade_surface_lookup("leaf", 0); }

TEST_F(Scene, SurfaceBlocksFillTheirSurface)
{
    // Each block is read between "surface leaf" and "endsurf", in a new scene, and check inspects
    // the resulting surface.
    struct Case {
        const char* block; // between "surface leaf" and "endsurface"
        std::function<void(const ShadeSurface&)> check;
    };
    // A trailing fourth number multiplies the colour. "ambient 0.5 0.5 0.5 2" gives 1 1 1 and
    // fills ambient_hemis with the same value, while a later ambienthemis sets that alone (0.25 *
    // 2 = 0.5). A factor of 0 zeroes specular and clears its flag, but leaves the transparency
    // flag set. Metallic 0.5 is stored as 0.25. Shadow dim 0.25 is stored as 1 - 0.25 = 0.75. Of
    // noshadow and shadow, the later one decides the flag. Pass 3 sets mask bit 3, which is 8.
    const Case cases[] = {
        {"ambient 0.5 0.5 0.5 2",
         [](const ShadeSurface& s) {
             expect3(s.ambient, 1, 1, 1);
             expect3(s.ambient_hemis, 1, 1, 1);
         }},
        {"ambient 0.5 0.5 0.5\nambienthemis 0.25 0.25 0.25 2", [](const ShadeSurface& s) { expect3(s.ambient_hemis, 0.5f, 0.5f, 0.5f); }},
        {"diffuse 1 0.5 0 0.5", [](const ShadeSurface& s) { expect3(s.diffuse, 0.5f, 0.25f, 0); }},
        {"specular 1 1 1 0",
         [](const ShadeSurface& s) {
             expect3(s.specular, 0, 0, 0);
             EXPECT_FALSE(s.flags & SHADE_SURFACE_SPECULAR);
         }},
        {"emission 1 0 0 2\nemission attenuation 1 2 3",
         [](const ShadeSurface& s) {
             expect3(s.emission, 2, 0, 0);
             EXPECT_TRUE(s.flags & SHADE_SURFACE_EMISSION);
             expect3(s.emission_attenuation, 1, 2, 3);
         }},
        {"transp 1 1 1 0", // the flag keeps what the colour said
         [](const ShadeSurface& s) {
             expect3(s.transparency, 0, 0, 0);
             EXPECT_TRUE(s.flags & SHADE_SURFACE_TRANSP);
         }},
        {"translucency 0.5 0.5 0.5 2", [](const ShadeSurface& s) { expect3(s.translucency, 1, 1, 1); }},
        {"phong 20 metallic 0.5 brillance 2 diffthres 0.25",
         [](const ShadeSurface& s) {
             EXPECT_EQ(s.specular_power, 20.0f);
             EXPECT_EQ(s.metallic, 0.25f);
             EXPECT_TRUE(s.flags & SHADE_SURFACE_BRILLIANCE);
             EXPECT_EQ(s.diffuse_threshold, 0.25f);
         }},
        {"diffgamma 2", [](const ShadeSurface& s) { EXPECT_EQ(s.diffuse_function, SHADE_DIFFUSE_GAMMA); }},
        {"noshadow light lamp\nnoshadow surface bark\nshadow light sun\nshadow surface stem\nshadow dim 0.25",
         [](const ShadeSurface& s) {
             EXPECT_TRUE(Shade_name_list_find(s.noshadow_lights, "lamp"));
             EXPECT_TRUE(Shade_name_list_find(s.noshadow_surfaces, "bark"));
             EXPECT_TRUE(Shade_name_list_find(s.shadow_lights, "sun"));
             EXPECT_TRUE(Shade_name_list_find(s.shadow_surfaces, "stem"));
             EXPECT_EQ(s.shadow_dim, 0.75f);
             EXPECT_TRUE(s.flags & SHADE_SURFACE_SHADOWS);
         }},
        {"noshadow", [](const ShadeSurface& s) { EXPECT_FALSE(s.flags & SHADE_SURFACE_SHADOWS); }},
        {"noshadow\nshadow", [](const ShadeSurface& s) { EXPECT_TRUE(s.flags & SHADE_SURFACE_SHADOWS); }},
        {"uselight lamp\nuselight \"spot light\"",
         [](const ShadeSurface& s) {
             EXPECT_TRUE(Shade_light_ref_find(s.used_lights, "lamp"));
             EXPECT_TRUE(Shade_light_ref_find(s.used_lights, "spot light"));
         }},
        {"pass 3", [](const ShadeSurface& s) { EXPECT_EQ(s.pass_mask, 8); }},
    };
    // Shade_init before each case gives a new scene. Otherwise the second "leaf" would be reported
    // as defined twice and the first kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        ASSERT_EQ(Shade_init(), 1);
        Printed printed;
        // The block ends with the short word endsurf, which the reader accepts just as it accepts
        // endsurface below.
        ASSERT_EQ(read(std::string("surface leaf\n") + c.block + "\nendsurf"), 1) << Printed::errors();
        ASSERT_NE(leaf(), nullptr);
        c.check(*leaf());
    }
}

TEST_F(Scene, SurfaceDefinitionsByNameAndPass)
{
    Printed printed;
    ASSERT_EQ(read("surface leaf pass 1 2\ndiffuse 1 0 0\nendsurface"), 1);
    // "pass 1 2" sets bits 1 and 2, a mask of 6. The same surface answers for passes 1 and 2, and
    // none answers for pass 3.
    ShadeSurface* first = Shade_surface_lookup("leaf", 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pass_mask, 6);
    EXPECT_EQ(Shade_surface_lookup("leaf", 2), first);
    EXPECT_EQ(Shade_surface_lookup("leaf", 3), nullptr);
    // The same name for one of those passes: the first stays.
    ASSERT_EQ(read("surface leaf pass 2\ndiffuse 0 1 0\nendsurface"), 1);
    // A duplicate name for a taken pass is reported, yet the read still returns 1 and the first
    // definition's red diffuse stays.
    EXPECT_EQ(Printed::errors(), "surface `leaf' defined twice\n");
    EXPECT_EQ(first->diffuse[0], 1.0f);
    // Another pass makes a second surface of the name.
    ASSERT_EQ(read("surface leaf\npass 3\ndiffuse 0 0 1\nendsurface"), 1);
    ASSERT_NE(Shade_surface_lookup("leaf", 3), nullptr);
    EXPECT_EQ(Shade_surface_lookup("leaf", 3)->diffuse[2], 1.0f);

    // "Default" and "foreground" are replaced, lists and all.
    Printed::errors().clear();
    // A second Default replaces the first whole, noshadow list included, without an error.
    // Defining foreground turns the screen's foreground on.
    ASSERT_EQ(read("surface Default\ndiffuse 1 0 0\nnoshadow surface a\nendsurface\n"
                   "surface Default\ndiffuse 0 0 1\nnoshadow surface b\nendsurface\n"
                   "surface foreground\ntransp 0 0 0\nendsurface"),
              1);
    EXPECT_EQ(Printed::errors(), "");
    ShadeSurface* fallback = Shade_surface_lookup("Default", 0);
    expect3(fallback->diffuse, 0, 0, 1);
    EXPECT_FALSE(Shade_name_list_find(fallback->noshadow_surfaces, "a"));
    EXPECT_TRUE(Shade_name_list_find(fallback->noshadow_surfaces, "b"));
    EXPECT_STREQ(fallback->name, "Default");
    EXPECT_EQ(S.screen.foreground_on, 1);
    expect3(S.screen.foreground_surface->transparency, 0, 0, 0);
    // A failing block adds nothing.
    const int count = S.surfaces->count;
    // An unterminated block fails, and the surface count shows that no partial surface was kept.
    EXPECT_EQ(read("surface bark\ndiffuse 1 1 1\n{"), 0);
    EXPECT_EQ(S.surfaces->count, count);
    EXPECT_EQ(Shade_surface_lookup("bark", 0), nullptr);
}

TEST_F(Scene, LightDefinitions)
{
    struct Case {
        const char* text;
        std::function<void(const ShadeLight&)> check;
    };
    // A spot angle of 30 degrees is stored as its cosine.
    const float cos30 = static_cast<float>(std::cos(M_PI / 6));
    // An unnamed grey light defaults to intensity 1, one sample and buffers on. A directional
    // light keeps its given direction as toward, with shine opposite. A spot from (0, 0, 10) at
    // the origin shines along (0, 0, -1). A fourth point number is the intensity. After nobuffer,
    // shadow turns on both shadows and buffers, and noshadow clears every flag. Samples truncate
    // 4.9 to 4. Spin random is stored as -1.
    const Case cases[] = {
        {"light 0.5\nendlight",
         [](const ShadeLight& l) {
             expect3(l.color, 0.5f, 0.5f, 0.5f);
             EXPECT_EQ(l.intensity, 1.0f);
             EXPECT_EQ(l.name, nullptr);
             EXPECT_EQ(l.samples, 1);
             EXPECT_EQ(l.flags, SHADE_LIGHT_BUFFERS);
         }},
        {"light 0.5 2", [](const ShadeLight& l) { expect3(l.color, 0.5f, 0.5f, 0.5f); EXPECT_EQ(l.intensity, 2.0f); }},
        {"light lamp 1 0.5 0 3\ndirectional 0 0 1\nendlight",
         [](const ShadeLight& l) {
             EXPECT_STREQ(l.name, "lamp");
             expect3(l.color, 1, 0.5f, 0);
             EXPECT_EQ(l.intensity, 3.0f);
             EXPECT_TRUE(l.flags & SHADE_LIGHT_DIRECTIONAL);
             expect3(l.toward, 0, 0, 1);
             expect3(l.shine, 0, 0, -1);
         }},
        {"light 1\nspot 0 0 10 0 0 0 angle 30",
         [cos30](const ShadeLight& l) {
             expect3(l.position, 0, 0, 10);
             EXPECT_TRUE(l.flags & SHADE_LIGHT_SPOT);
             EXPECT_NEAR(l.cone_cos, cos30, 1e-6);
             expect3(l.shine, 0, 0, -1);
         }},
        {"light 1\npoint 1 2 3 4\nattenuation 1 2 3\nrange 1 2",
         [](const ShadeLight& l) {
             expect3(l.position, 1, 2, 3);
             EXPECT_EQ(l.intensity, 4.0f);
             expect3(l.attenuation, 1, 2, 3);
             EXPECT_EQ(l.range[1], 2.0f);
         }},
        {"light 1\nshadow surface leaf\nnoshadow surface bark\nshadow attenuation 1 2 3\nshadow diffatten 0.5\nshadow dim 0.25",
         [](const ShadeLight& l) {
             EXPECT_TRUE(Shade_name_list_find(l.shadow_surfaces, "leaf"));
             EXPECT_TRUE(Shade_name_list_find(l.noshadow_surfaces, "bark"));
             expect3(l.shadow_attenuation, 1, 2, 3);
             EXPECT_EQ(l.diffuse_attenuation, 0.5f);
             EXPECT_EQ(l.shadow_dim, 0.75f);
         }},
        {"light 1\nnobuffer\nshadow", [](const ShadeLight& l) { EXPECT_EQ(l.flags, SHADE_LIGHT_SHADOWS | SHADE_LIGHT_BUFFERS); }},
        {"light 1\nnoshadow", [](const ShadeLight& l) { EXPECT_EQ(l.flags, 0); }},
        {"light 1\nnobuffer\nbuffer", [](const ShadeLight& l) { EXPECT_EQ(l.flags, SHADE_LIGHT_BUFFERS); }},
        {"light 1\nsample 4.9\ndisc 2 0.5\njitter 0.1\nintensity 7\ngrid 3 4",
         [](const ShadeLight& l) {
             EXPECT_EQ(l.samples, 4);
             EXPECT_EQ(l.disc_radius, 2.0f);
             EXPECT_EQ(l.spin, 0.5f);
             EXPECT_EQ(l.jitter, 0.1f);
             EXPECT_EQ(l.intensity, 7.0f);
             EXPECT_EQ(l.grid_size[0], 3);
             EXPECT_EQ(l.grid_size[1], 4);
         }},
        {"light 1\nspin random", [](const ShadeLight& l) { EXPECT_EQ(l.spin, -1.0f); }},
        {"light 1\nspin 2\nspin phi", [](const ShadeLight& l) { EXPECT_NEAR(l.spin, 3.8832221f, 1e-6); }},
        {"light 1\nshadowbuffer 64 32 \"$SYLVO_BUFFER_DIR/a.zbf\"\nshadowbuffer a\nlumbuffer\nlumbuffer 16 \"lum\" 0.5",
         [](const ShadeLight& l) {
             EXPECT_EQ(l.shadow_size[0], 64);
             EXPECT_EQ(l.shadow_size[1], 32);
             ASSERT_NE(l.shadow_files, nullptr);
             EXPECT_STREQ(l.shadow_files->name, "/buffers/a.zbf");
             ASSERT_NE(l.shadow_files->next, nullptr);
             EXPECT_STREQ(l.shadow_files->next->name, "a");
             EXPECT_EQ(l.lum_size[0], 16);
             EXPECT_EQ(l.lum_size[1], 128);
             ASSERT_NE(l.lum_files, nullptr);
             EXPECT_STREQ(l.lum_files->name, "");
             EXPECT_EQ(l.lum_files->factor, 0.1f);
             ASSERT_NE(l.lum_files->next, nullptr);
             EXPECT_EQ(l.lum_files->next->factor, 0.5f);
         }},
        {"light 1\ntexture\nconstant 1 0 0\nendtexture\nendlight",
         [](const ShadeLight& l) {
             ASSERT_NE(l.texture, nullptr);
             EXPECT_TRUE(l.texture->flags & SHADE_TEX_CONSTANT);
         }},
    };
    // The variable must be set before any case is read, so that the first shadow buffer name
    // expands to /buffers/a.zbf.
    setenv("SYLVO_BUFFER_DIR", "/buffers", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Shade_init(), 1);
        Printed printed;
        ASSERT_EQ(read(c.text), 1) << Printed::errors();
        // Every case defines exactly one light.
        ASSERT_EQ(S.lights->count, 1);
        c.check(S.lights->items[0]);
    }
    // Process-wide values of every light.
    ASSERT_EQ(read("light 1\nshadowepsilon 0.001\nshadowbufferepsilon 0.5\nendlight"), 1);
    EXPECT_EQ(S.options.shadow_epsilon, 0.001f);
    EXPECT_EQ(S.options.shadow_buffer_epsilon, 0.5f);
}

TEST_F(Scene, AmbientAndDefaultLightsAndFailingLights)
{
    Printed printed;
    // An ambient light only sets the scene's ambient colour and adds no light. Deflight goes to
    // its own list.
    ASSERT_EQ(read("light 0.2 0.3 0.4 ambient\ndeflight lamp 1 0 0\nendlight"), 1);
    expect3(S.options.ambient, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(S.lights->count, 0);
    ASSERT_EQ(S.deflights->count, 1);
    EXPECT_STREQ(S.deflights->items[0].name, "lamp");
    expect3(S.deflights->items[0].color, 1, 0, 0);
    // A failing block adds no light.
    EXPECT_EQ(read("light 1\nshadowbuffer \"\"\nendlight"), 0);
    EXPECT_EQ(read("light 1\ntexture\ncomponent foo\nendtexture\nendlight"), 0);
    EXPECT_EQ(S.lights->count, 0);
}

TEST_F(Scene, CameraFocusFogAndBackground)
{
    Printed printed;
    // Filterwidth 4 becomes 5, with a half width of 2. Depth 6 gives a half depth of 3. Normal (0,
    // 0, 2) is normalised to (0, 0, 1), and its two axes come out as (0, 1, 0) and (1, 0, 0).
    ASSERT_EQ(read("camera\neyep 1 2 3\nlookp 0 0 0\nhead 0 0 1\nvfov 40\nshiftright 0.1\nshiftup 0.2\nnear 0.5\n"
                   "focus filterwidth 4 dist 10 depth 6 aperture 2 normal 0 0 2\nendcamera"),
              1)
        << Printed::errors();
    expect3(S.camera.eye, 1, 2, 3);
    expect3(S.camera.up, 0, 0, 1);
    EXPECT_EQ(S.camera.fov, 40.0f);
    EXPECT_EQ(S.camera.shift_up, 0.2f);
    EXPECT_EQ(S.camera.near_plane, 0.5f);
    const ShadeFocus& f = S.focus;
    EXPECT_EQ(f.on, 1);
    EXPECT_EQ(f.filter_width, 5);
    EXPECT_EQ(f.filter_half, 2);
    EXPECT_EQ(f.distance, 10.0f);
    EXPECT_EQ(f.half_depth, 3.0f);
    EXPECT_EQ(f.aperture, 2.0f);
    expect3(f.normal, 0, 0, 1);
    expect3(f.axis1, 0, 1, 0);
    expect3(f.axis2, 1, 0, 0);
    EXPECT_EQ(f.normal_given, 1);

    // "filterwidth 1" ends the focus words without turning focus on; the
    // camera block goes on.
    ASSERT_EQ(Shade_init(), 1);
    ASSERT_EQ(read("camera focus filterwidth 1 fov 30 endcamera"), 1);
    EXPECT_EQ(S.focus.on, 0);
    EXPECT_EQ(S.camera.fov, 30.0f);
    // A huge width saturates instead of overflowing.
    ASSERT_EQ(read("camera focus filter 1e30 endcamera"), 1);
    EXPECT_EQ(S.focus.filter_width, 2147483647);

    // Far fills all three channels with 20, and range is far minus near per channel: 20 - 1, 20 -
    // 2, 20 - 3 gives 19, 18, 17.
    ASSERT_EQ(read("fog 0.5 0.5 0.5\nfar 20\nnear 1 2 3\nexp 3\nmist 0.5\nmistexp 2\nendfog"), 1);
    expect3(S.fog.far_distance, 20, 20, 20);
    expect3(S.fog.range, 19, 18, 17);
    EXPECT_EQ(S.fog.exponent, 3.0f);
    EXPECT_EQ(S.fog.mist_exponent, 2.0f);
    // The background block knows only the environment words.
    ASSERT_EQ(read("background 0 0 1\ndefenv default\nenddefenv\nendbackground"), 1);
    expect3(S.screen.background, 0, 0, 1);
    EXPECT_EQ(S.screen.background_packed, 0xff0000u);
}

} // namespace

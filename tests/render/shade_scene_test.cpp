// The renderer's scene state: defaults of a new scene, what survives it,
// passes, the screen mapping, packed colours, filters and the lists.
#include "render/shade_scene.h"
#include "runtime/formula.h"
#include "tests/render/render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using render_test::Printed;
using render_test::Scene;

// SF_time is set before Shade_init because init copies it into options.local_time, which is
// checked to be 0.75 below.
TEST_F(Scene, NewSceneDefaults)
{
    SF_time = 0.75;
    ASSERT_EQ(Shade_init(), 1);
    const ShadeScene& s = Shade_scene;
    EXPECT_EQ(s.camera.flags, 0) << "the defaults count as not given";
    EXPECT_EQ(s.camera.aspect_given, 0);
    EXPECT_EQ(s.camera.eye[1], -20.0f);
    EXPECT_EQ(s.camera.up[2], 1.0f);
    EXPECT_EQ(s.camera.aspect, 1.0f);
    EXPECT_FLOAT_EQ(s.camera.near_plane, 0.01f);

    // The screen sizes, the work window and the grid size all start at -1.
    EXPECT_EQ(s.screen.size[0], -1);
    EXPECT_EQ(s.screen.work_size[1], -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.screen.work_window[i], -1);
    EXPECT_EQ(s.screen.tiles[0], 1);
    EXPECT_EQ(s.screen.tiles[1], 1);
    EXPECT_EQ(s.screen.samples, 1);
    EXPECT_EQ(s.screen.jitter, 0.25f);
    EXPECT_EQ(s.screen.field_odd, 1);
    // The contrast thresholds are packed one channel per byte: the first channel in the low byte,
    // the second shifted by 8 bits, the third by 16.
    EXPECT_EQ(s.screen.contrast[0], 31);
    EXPECT_EQ(s.screen.contrast[1], 25 << 8);
    EXPECT_EQ(s.screen.contrast[2], 51 << 16);
    EXPECT_EQ(s.screen.low_contrast[0], 38);
    EXPECT_EQ(s.screen.low_contrast[1], 51 << 8);
    EXPECT_EQ(s.screen.low_contrast[2], 127 << 16);
    EXPECT_EQ(s.screen.grid_on, 1);
    EXPECT_EQ(s.screen.grid_size[0], -1);
    EXPECT_EQ(s.screen.primitive_resolution, 5.0f);

    EXPECT_EQ(s.focus.half_depth, 3.0f);
    EXPECT_EQ(s.focus.normal[1], 1.0f);
    EXPECT_EQ(s.fog.on, 0) << "the fog setters ran for the defaults, then fog went off";
    EXPECT_EQ(s.fog.range[2], 10.0f);
    EXPECT_EQ(s.fog.exponent, 2.0f);
    EXPECT_EQ(s.filter.type, SHADE_FILTER_NONE);

    EXPECT_EQ(s.options.transp_mode, 2);
    EXPECT_EQ(s.options.textures_on, 1);
    EXPECT_EQ(s.options.shadows_on, 1);
    EXPECT_EQ(s.options.mproc, 1);
    EXPECT_EQ(s.options.ambient[0], 1.0f);
    EXPECT_EQ(s.options.local_time, 0.75f);
    EXPECT_EQ(s.options.environment, nullptr);
    // Init stamps a start time, so the first entry is non-zero.
    EXPECT_NE(s.options.start_time[0], 0);

    ASSERT_NE(s.surfaces, nullptr);
    // A new scene has exactly two surfaces: "Default" and "foreground". The screen's
    // foreground_surface points at the second, and its transparency is 1 in blue.
    ASSERT_EQ(s.surfaces->count, 2);
    EXPECT_STREQ(s.surfaces->items[0]->name, "Default");
    EXPECT_STREQ(s.surfaces->items[1]->name, "foreground");
    EXPECT_EQ(s.surfaces->items[0]->diffuse[0], 0.7f);
    EXPECT_EQ(s.screen.foreground_surface, s.surfaces->items[1]);
    EXPECT_EQ(s.screen.foreground_surface->transparency[2], 1.0f);
    EXPECT_EQ(s.object_surfaces->count, 0);
    EXPECT_EQ(s.textures->count, 0);
    EXPECT_EQ(s.patterns->count, 0);
    EXPECT_EQ(s.lights->count, 0);
    EXPECT_EQ(s.deflights->count, 0);
    EXPECT_EQ(s.images->count, 0);
    EXPECT_EQ(s.vertices->count, 0);
    EXPECT_EQ(s.triangles->count, 1) << "triangle 0 means no triangle";
    // SF_time is a global, so it is put back to 0 for the tests that follow.
    SF_time = 0.0;
}

// Shade_init keeps verbosity, the user value, low-memory mode, the camera direction, the focus
// filter width, the emission count and the shadow epsilon. It resets the environment and the
// tiles. Shade_state_clear then resets the kept values too and frees the surface list.
TEST_F(Scene, SomeSettingsOutliveANewSceneButNotAClearedState)
{
    Shade_verbose_set(2);
    Shade_scene.options.user_value = 7;
    Shade_lowmem_set(1);
    Shade_direction_set(0, 1, 0);
    Shade_scene.focus.filter_width = 5;
    Shade_scene.options.emission_count = 3;
    Shade_scene.options.shadow_epsilon = 0.5f;
    Shade_env_select("night");
    Shade_tiles_set(2, 2);
    ASSERT_EQ(Shade_init(), 1);
    EXPECT_EQ(Shade_scene.options.verbose, 2);
    EXPECT_EQ(Shade_scene.options.user_value, 7);
    EXPECT_EQ(Shade_scene.options.lowmem, 1);
    EXPECT_EQ(Shade_scene.camera.direction[1], 1.0f);
    EXPECT_EQ(Shade_scene.focus.filter_width, 5);
    EXPECT_EQ(Shade_scene.options.emission_count, 3);
    EXPECT_EQ(Shade_scene.options.shadow_epsilon, 0.5f);
    EXPECT_EQ(Shade_scene.options.environment, nullptr);
    EXPECT_EQ(Shade_scene.screen.tiles[0], 1);

    Shade_state_clear();
    EXPECT_EQ(Shade_scene.options.verbose, 0);
    EXPECT_EQ(Shade_scene.focus.filter_width, 0);
    // After a clear the epsilons take their built-in values, 0.00005 for shadows and 0.02 for
    // shadow buffers.
    EXPECT_EQ(Shade_scene.options.shadow_epsilon, 0.00005f);
    EXPECT_EQ(Shade_scene.options.shadow_buffer_epsilon, 0.02f);
    EXPECT_EQ(Shade_scene.surfaces, nullptr);
}

TEST_F(Scene, PassesAndPassMasks)
{
    EXPECT_EQ(Shade_scene.pass_bit, 0) << "no pass set yet";
    const struct {
        unsigned mask;
        int pass;
        int match;
    } cases[] = {{0, 5, 1}, {6, 0, 1}, {6, 3, 0}, {6, 2, 1}, {6, 1, 1}, {1u << 15, 15, 1}, {1u << 15, 31, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Shade_pass_mask_match(c.mask, c.pass), c.match) << c.mask << " " << c.pass;
    // 33 mod 32 is 1, giving bit value 2; -1 maps to bit 31.
    EXPECT_EQ(Shade_pass_bit(33), 2u) << "taken modulo 32";
    EXPECT_EQ(Shade_pass_bit(-1), 1u << 31);
    // Shade_pass_set stores the pass number, its bit (1 << 3 = 8) and the formula variable
    // SF_pass.
    Shade_pass_set(3);
    EXPECT_EQ(Shade_scene.pass, 3);
    EXPECT_EQ(Shade_scene.pass_bit, 8);
    EXPECT_EQ(SF_pass, 3.0);
    // A new scene clears both the pass bit and SF_pass.
    ASSERT_EQ(Shade_init(), 1);
    EXPECT_EQ(Shade_scene.pass_bit, 0);
    EXPECT_EQ(SF_pass, 0.0);
}

// Shade_screen_to_unit maps a point in the current tile's -1..1 square to 0..1 coordinates over
// the whole screen. For example, with 2×1 tiles, x = 0 in column 1 is that tile's centre: u = (1 +
// 0.5) / 2 = 0.75. y = -1 gives v = 0, and the last row's top gives v = 1.
TEST_F(Scene, ScreenPointsMapToWholeScreenCoordinates)
{
    const struct {
        int nx, ny, column, row;
        float x, y, u, v;
    } cases[] = {
        {1, 1, 0, 0, -1, 1, 0, 1},       {1, 1, 0, 0, 0, 0, 0.5f, 0.5f}, {2, 1, 1, 0, 0, 0, 0.75f, 0.5f},
        {2, 1, 0, 0, -1, -1, 0, 0},      {2, 2, 1, 1, -1, -1, 0.5f, 0.5f}, {1, 3, 0, 2, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        Shade_tiles_set(c.nx, c.ny);
        Shade_scene.screen.tile[0] = static_cast<int16_t>(c.column);
        Shade_scene.screen.tile[1] = static_cast<int16_t>(c.row);
        // The output starts at 9 so that the test shows all three entries are written, with z set
        // to 0.
        float out[3] = {9, 9, 9};
        Shade_screen_to_unit(c.x, c.y, out);
        EXPECT_FLOAT_EQ(out[0], c.u) << c.nx << "x" << c.ny << " tile " << c.column << "," << c.row;
        EXPECT_FLOAT_EQ(out[1], c.v);
        EXPECT_EQ(out[2], 0.0f);
    }
}

// The packed background puts red in the low byte, green in the next and blue in the third. 0.5 in
// green becomes 0x7f.
TEST_F(Scene, BackgroundPacksRedIntoTheLowByte)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float r, g, b;
        uint32_t packed;
    } cases[] = {
        {1, 0.5f, 0, 0x007fffu},
        {0, 0, 1, 0xff0000u},
        {1.5f, -0.2f, 1, 0xff00ffu}, // out of range: clamped, nothing spills into the next channel
        {nan, 1e30f, 0, 0x00ff00u},
    };
    for (const auto& c : cases) {
        Shade_background_set(c.r, c.g, c.b);
        EXPECT_EQ(Shade_scene.screen.background_packed, c.packed) << c.r << " " << c.g << " " << c.b;
    }
    // The NaN given for green yields a contrast of 0 rather than an arbitrary conversion.
    Shade_contrast_set(1e30f, nan, -1e30f); // settings from a text never convert out of range
    EXPECT_EQ(Shade_scene.screen.contrast[1], 0);
}

TEST_F(Scene, OutputFiltersKeepTheValuesOfTheOthers)
{
    // The gamma setter stores the reciprocal, so 2 becomes 0.5.
    Shade_filter_gamma_set(2);
    EXPECT_EQ(Shade_scene.filter.type, SHADE_FILTER_GAMMA);
    EXPECT_EQ(Shade_scene.filter.gamma, 0.5f);
    // The gain setter stores 1 minus its argument: 0.3 becomes 0.7. Switching the filter type
    // keeps the gamma set before.
    Shade_filter_gain_set(0.3f);
    EXPECT_EQ(Shade_scene.filter.type, SHADE_FILTER_GAIN);
    EXPECT_FLOAT_EQ(Shade_scene.filter.gain, 0.7f);
    EXPECT_EQ(Shade_scene.filter.gamma, 0.5f);
    Shade_filter_bias_set(0.25f);
    EXPECT_EQ(Shade_scene.filter.bias, 0.25f);
    const struct {
        float a, b, c3, c2, c1;
    } cubic[] = {{1, 1, 0, 0, 1}, {0, 0, -2, 3, 0}, {2, 0.5f, 0.5f, -1.5f, 2}};
    for (const auto& c : cubic) {
        Shade_filter_hermite_set(c.a, c.b);
        EXPECT_EQ(Shade_scene.filter.type, SHADE_FILTER_CUBIC);
        EXPECT_FLOAT_EQ(Shade_scene.filter.cubic[0], c.c3);
        EXPECT_FLOAT_EQ(Shade_scene.filter.cubic[1], c.c2);
        EXPECT_FLOAT_EQ(Shade_scene.filter.cubic[2], c.c1);
        // The cubic runs through (0, 0) and (1, 1).
        EXPECT_FLOAT_EQ(c.c3 + c.c2 + c.c1, 1.0f);
    }
}

TEST_F(Scene, SettersMarkWhatTheSceneGave)
{
    const struct {
        void (*set)();
        uint16_t flags;
    } camera[] = {
        {[] { Shade_eye_set(1, 2, 3); }, SHADE_CAMERA_GIVEN},
        {[] { Shade_lookp_set(0, 0, 1); }, SHADE_CAMERA_GIVEN | SHADE_CAMERA_LOOKP},
        {[] { Shade_direction_set(0, 1, 0); }, SHADE_CAMERA_GIVEN | SHADE_CAMERA_DIRECTION},
        {[] { Shade_shiftup_set(0.5f); }, SHADE_CAMERA_GIVEN},
        {[] { Shade_fov_set(40); }, 0},
    };
    // Flags are cleared before each setter so only the bits that setter adds are compared; setting
    // the field of view adds none.
    for (const auto& c : camera) {
        Shade_scene.camera.flags = 0;
        c.set();
        EXPECT_EQ(Shade_scene.camera.flags, c.flags);
    }
    Shade_aspect_set(1.5f);
    EXPECT_EQ(Shade_scene.camera.aspect_given, 1);
    Shade_eye_set(0, -5, 0);
    // An argument of 1 leaves some camera flags set, while 0 clears them all.
    Shade_camera_flags_clear(1);
    EXPECT_NE(Shade_scene.camera.flags, 0);
    Shade_camera_flags_clear(0);
    EXPECT_EQ(Shade_scene.camera.flags, 0);

    // Setting the near fog range also turns fog on.
    Shade_fog_near_set(1, 2, 3);
    EXPECT_EQ(Shade_scene.fog.on, 1);
    EXPECT_EQ(Shade_scene.fog.range[0], 9.0f);
    Shade_fog_far_set(5, 5, 5);
    EXPECT_EQ(Shade_scene.fog.range[2], 2.0f);

    // The hemisphere factor is stored as 1 minus its argument: 0.25 becomes 0.75.
    Shade_hemisfactor_set(0.25f);
    EXPECT_EQ(Shade_scene.options.hemis_factor, 0.75f);
    Shade_transp_mode_set(0);
    EXPECT_EQ(Shade_scene.options.transp_mode, 0);
    // An out-of-range mode such as 5 falls back to 2, the new-scene default.
    Shade_transp_mode_set(5);
    EXPECT_EQ(Shade_scene.options.transp_mode, 2);
    Shade_window_set(1, 2, 3, 4);
    EXPECT_EQ(Shade_scene.screen.work_window[3], 4);
    // Odd arguments select the odd field and even ones, including -2, the even field.
    Shade_field_parity_set(3);
    EXPECT_EQ(Shade_scene.screen.field_odd, 1);
    Shade_field_parity_set(-2);
    EXPECT_EQ(Shade_scene.screen.field_odd, 0);
    Shade_scene.screen.grid_on = 0;
    // Setting a grid size switches the grid back on.
    Shade_grid_size_set(8, 0);
    EXPECT_EQ(Shade_scene.screen.grid_on, 1);
}

TEST_F(Scene, BackgroundAndForegroundTextures)
{
    // A null texture switches the foreground off.
    Shade_foreground_texture_set(nullptr);
    EXPECT_EQ(Shade_scene.screen.foreground_on, 0);
    EXPECT_EQ(Shade_scene.screen.foreground_texture, nullptr);

    ShadeTexture* fore = Shade_texture_new();
    Shade_foreground_texture_set(fore);
    EXPECT_EQ(Shade_scene.screen.foreground_on, 1);
    EXPECT_EQ(Shade_scene.screen.foreground_texture, fore);

    Shade_background_texture_set(Shade_texture_new());
    ShadeTexture* back = Shade_texture_new();
    Shade_background_texture_set(back); // the first one is freed (the sanitizer watches)
    EXPECT_EQ(Shade_scene.screen.background_texture, back);

    // A scene text lists its "background" texture and points at it: one owner.
    ShadeTexture* listed = Shade_texture_list_add(Shade_scene.textures, "background");
    // The listed texture belongs to the texture list. The setter call after this replaces it as
    // background, and the following init clears both screen textures without a second free.
    Shade_background_texture_set(listed);
    EXPECT_EQ(Shade_scene.screen.background_texture, listed);
    Shade_background_texture_set(Shade_texture_new());
    ASSERT_EQ(Shade_init(), 1);
    EXPECT_EQ(Shade_scene.screen.background_texture, nullptr);
    EXPECT_EQ(Shade_scene.screen.foreground_texture, nullptr);
}

// The sanitizer checks that two inits in a row release every owned part and free nothing twice.
TEST_F(Scene, ANewSceneAfterAFullOneFreesEverything)
{
    // Fill every list, with owned parts everywhere, then start two scenes.
    ShadeSurface* leaf = Shade_surface_new(Shade_scene.surfaces, "leaf");
    Shade_surface_shadow_light_add(leaf, "sun");
    Shade_surface_uselight_add(leaf, "lamp");
    Shade_surface_gl_add(Shade_scene.object_surfaces, nullptr);
    ShadeTexture* t = Shade_texture_list_add(Shade_scene.textures, "bark");
    t->next = Shade_texture_new();
    t->colorlist = Shade_colorlist_new();
    Shade_pattern_list_add(Shade_scene.patterns, "stripes");
    ShadeLight* sun = Shade_light_add();
    Shade_light_name_set(sun, "sun");
    Shade_light_noshadow_surface_add(sun, "leaf");
    Shade_light_shadowbuffer_add(sun, "sun.zbf");
    ShadeLight* lamp = Shade_deflight_add();
    Shade_light_name_set(lamp, "lamp");
    // Resolving matches each surface's light names to lights, so the "lamp" named on leaf becomes
    // the default light named "lamp".
    Shade_surfaces_resolve_lights();
    EXPECT_EQ(leaf->used_lights->light, lamp);
    Image* image = Shade_image_list_add(Shade_scene.images);
    ASSERT_EQ(Image_size_set(image, 4, 4), 1);
    Shade_env_select("day");
    Shade_trianglelist_grow(Shade_scene.triangles, 10);

    ASSERT_EQ(Shade_init(), 1);
    // Init on a scene that is already new still succeeds.
    ASSERT_EQ(Shade_init(), 1);
    EXPECT_EQ(Shade_scene.textures->count, 0);
    EXPECT_EQ(Shade_scene.lights->count, 0);
    EXPECT_EQ(Shade_scene.triangles->count, 1);
    EXPECT_EQ(Shade_scene.current_surface, nullptr);
}

} // namespace

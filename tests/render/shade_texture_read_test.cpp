// Textures and patterns in the scene language: definitions, chains,
// commands, modulators, colour lists given in the text or named, images.
#include "render/shade_reader.h"
#include "render/shade_scene.h"
#include "render/shade_texture_read.h"
#include "runtime/formula.h"
#include "tests/render/render_test_util.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

using render_test::Printed;
using render_test::Scene;
using render_test::expect3;
// Reads scene text into the global scene and returns 1 when the whole text was accepted.
const auto read = render_test::read_scene;


// Read-only alias for the global scene, used to check patterns, images, lights, the screen and the
// camera after a read.
const ShadeScene& S = Shade_scene;

// A 2 x 2 colour picture.
std::string ppm_file()
{
    // Writes a binary P6 image to the scratch directory: a 2 x 2 header with a maximum of 255,
    // then 12 bytes, which is four pixels of three bytes each. It returns the path for ppm, blend
    // and rgb commands.
    const std::string path = sylvo_test::scratch_dir() + "/bark.ppm";
    std::ofstream out(path, std::ios::binary);
    out << "P6\n2 2\n255\n";
    const unsigned char pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    out.write(reinterpret_cast<const char*>(pixels), sizeof pixels);
    return path;
}

TEST_F(Scene, TextureCommandsFillTheirTexture)
{
    struct Case {
        const char* block; // between "texture t" and "endtexture"
        std::function<void(const ShadeTexture&)> check;
    };
    // Every block is read alone into a fresh texture t. Some worked cases on the short lines:
    // "constant 1 0.5 0.25 2" scales the first three numbers by the fourth, giving 2, 1, 0.5. A
    // bare "mask" after "mask gt" keeps GREATER but sets the colour to zero. A bare "turbulence"
    // gives a frequency of 10. "displace 0.25" leaves the limit at 1.
    const Case cases[] = {
        {"", [](const ShadeTexture& t) { EXPECT_EQ(t.flags, SHADE_TEX_FLAGS_DEFAULT); }},
        {"wood", [](const ShadeTexture& t) { EXPECT_EQ(t.flags, SHADE_TEX_WOOD | SHADE_TEX_FLAGS_DEFAULT); }},
        {"noise smooth", [](const ShadeTexture& t) { EXPECT_EQ(t.flags, SHADE_TEX_NOISE | SHADE_TEX_SMOOTH | 9u); }},
        {"component diffuse specular", [](const ShadeTexture& t) { EXPECT_EQ(t.flags, 0x18u); }},
        {"component transp translum transluceny mic ambienthemis", [](const ShadeTexture& t) { EXPECT_EQ(t.flags, 0x66u); }},
        {"component bump 0.5 0.01",
         [](const ShadeTexture& t) {
             // A bump component replaces the flags with just the bump bit. Its two numbers are the
             // factor, then the step.
             EXPECT_EQ(t.flags, static_cast<uint32_t>(SHADE_TEX_BUMP));
             EXPECT_EQ(t.bump_factor, 0.5f);
             EXPECT_EQ(t.bump_step, 0.01f);
         }},
        {"mask geq 0.5 0.5 0.5",
         [](const ShadeTexture& t) {
             EXPECT_EQ(t.mask_compare, SHADE_MASK_GEQ);
             expect3(t.mask_color, 0.5f, 0.5f, 0.5f);
             EXPECT_TRUE(t.flags & SHADE_TEX_MASK);
         }},
        {"mask gt\nmask", [](const ShadeTexture& t) { EXPECT_EQ(t.mask_compare, SHADE_MASK_GREATER); expect3(t.mask_color, 0, 0, 0); }},
        {"threshold or 0.2",
         [](const ShadeTexture& t) {
             // A single threshold value fills all three low channels, and the high colour stays at
             // 1, 1, 1.
             EXPECT_EQ(t.threshold_mode, SHADE_THRESHOLD_OR);
             expect3(t.threshold_low, 0.2f, 0.2f, 0.2f);
             expect3(t.threshold_high, 1, 1, 1);
         }},
        {"thres and 0.1 0.2 0.3 0.4 0.5 0.6",
         [](const ShadeTexture& t) {
             // The short form "thres" is accepted. Six numbers give the low colour, then the high
             // colour.
             EXPECT_EQ(t.threshold_mode, SHADE_THRESHOLD_AND);
             expect3(t.threshold_low, 0.1f, 0.2f, 0.3f);
             expect3(t.threshold_high, 0.4f, 0.5f, 0.6f);
         }},
        {"constant 0.5", [](const ShadeTexture& t) { expect3(t.constant, 0.5f, 0.5f, 0.5f); }},
        {"constant 1 0.5 0.25 2", [](const ShadeTexture& t) { expect3(t.constant, 2, 1, 0.5f); }},
        {"range 0.2 0.8 saturation 2",
         [](const ShadeTexture& t) {
             // Range and saturation can share one line; saturation also sets its flag.
             EXPECT_EQ(t.range_high, 0.8f);
             EXPECT_EQ(t.saturation, 2.0f);
             EXPECT_TRUE(t.flags & SHADE_TEX_SATURATION);
         }},
        {"tile 3 4 space 1.9 2",
         [](const ShadeTexture& t) {
             // Tile counts are kept as given. Each space is stored as its whole-number part plus
             // one, so 1.9 gives 2 and 2 gives 3.
             EXPECT_EQ(t.tile[0], 3);
             EXPECT_EQ(t.tile[1], 4);
             EXPECT_EQ(t.space[0], 2.0f);
             EXPECT_EQ(t.space[1], 3.0f);
         }},
        {"map uv map uvw", [](const ShadeTexture& t) { EXPECT_EQ(t.map, SHADE_MAP_UV | SHADE_MAP_UVW); }},
        {"map reflect", [](const ShadeTexture& t) { EXPECT_EQ(t.map, 0x24); }},
        {"map refract 1.5", [](const ShadeTexture& t) { EXPECT_EQ(t.map, 0x28); EXPECT_EQ(t.refraction, 1.5f); }},
        {"map modulate xyz step 0.5",
         [](const ShadeTexture& t) {
             // The map modulator is a separate record from the texture's own modulator, filled by
             // "map modulate".
             EXPECT_EQ(t.map_modulator.kind, SHADE_MOD_STEP);
             EXPECT_EQ(t.map_modulator.axes, 7);
             EXPECT_EQ(t.map_modulator.a, 0.5f);
         }},
        {"top", [](const ShadeTexture& t) { EXPECT_EQ(t.map, 0x110); EXPECT_EQ(t.face_side, 1); }},
        {"left", [](const ShadeTexture& t) { EXPECT_EQ(t.map, 0x410); EXPECT_EQ(t.face_normal, 0); }},
        {"scale 2 2 2 translate 1 0 0",
         [](const ShadeTexture& t) {
             // Scale and translate build one matrix: entry 0 holds the x scale and entry 12 the x
             // translation. matrix_set records that a matrix was given.
             EXPECT_EQ(t.matrix_set, 1);
             EXPECT_EQ(t.matrix[0], 2.0f);
             EXPECT_EQ(t.matrix[12], 1.0f);
         }},
        // Each text line lists a column: the translation is the fourth
        // number of the first three lines.
        {"transform 1 0 0 5\n0 1 0 6\n0 0 1 7\n0 0 0 1",
         [](const ShadeTexture& t) {
             // Because each line is a column, 5 and 7 land at entries 12 and 14. The inverse of a
             // pure translation negates it, giving -5.
             EXPECT_EQ(t.matrix[12], 5.0f);
             EXPECT_EQ(t.matrix[14], 7.0f);
             EXPECT_EQ(t.inverse[12], -5.0f);
         }},
        {"fbm 0.7",
         [](const ShadeTexture& t) {
             // With only H given, the other fractal values take their defaults: lacunarity 2, 5
             // octaves, floor 0.
             EXPECT_EQ(t.fractal_h, 0.7f);
             EXPECT_EQ(t.lacunarity, 2.0f);
             EXPECT_EQ(t.octaves, 5.0f);
             EXPECT_EQ(t.fractal_floor, 0.0f);
             EXPECT_TRUE(t.flags & SHADE_TEX_FRACTAL);
         }},
        {"turbulence 0.5 4 1 2 3 turbscale 4 5 6",
         [](const ShadeTexture& t) {
             // After turbulence, the turbscale command leaves the scale reading 4, 5, 6.
             EXPECT_TRUE(t.flags & SHADE_TEX_TURBULENCE);
             EXPECT_EQ(t.turbulence_amount, 0.5f);
             EXPECT_EQ(t.turbulence_frequency, 4.0f);
             expect3(t.turbulence_scale, 4, 5, 6);
         }},
        {"turbulence", [](const ShadeTexture& t) { EXPECT_EQ(t.turbulence_frequency, 10.0f); }},
        {"displace 0.25", [](const ShadeTexture& t) { EXPECT_TRUE(t.flags & SHADE_TEX_DISPLACE); EXPECT_EQ(t.displace_amount, 0.25f); EXPECT_EQ(t.displace_limit, 1.0f); }},
        {"modulate x sin 0.5 period 2",
         [](const ShadeTexture& t) {
             // Axis x, a sine, then "period" sets the period while the number after sin sets the
             // phase.
             EXPECT_EQ(t.modulator.axes, 1);
             EXPECT_EQ(t.modulator.kind, SHADE_MOD_SINE);
             EXPECT_EQ(t.modulator.phase, 0.5f);
             EXPECT_EQ(t.modulator.period, 2.0f);
         }},
        {"modulate radial smoothtrapez 1 2 3 4",
         [](const ShadeTexture& t) {
             // Radial modulation. A smooth trapezoid takes four numbers, and d holds the fourth.
             EXPECT_EQ(t.modulator.axes, 8);
             EXPECT_EQ(t.modulator.kind, SHADE_MOD_SMOOTH_TRAPEZOID);
             EXPECT_EQ(t.modulator.d, 4.0f);
         }},
        {"modulate [x * 2\n + 1]",
         [](const ShadeTexture& t) {
             // A bracketed formula may run over a line break; x * 2 + 1 at x = 3 gives 7.
             EXPECT_EQ(t.modulator.kind, SHADE_MOD_FORMULA);
             ASSERT_NE(t.modulator.formula, nullptr);
             EXPECT_EQ(SF_func_eval(3.0, t.modulator.formula), 7.0);
         }},
        {"colorlist { 0: 0 0 0, 1: 1 0.5 0 }",
         [](const ShadeTexture& t) {
             // Entries in braces are "position: r g b" pairs. Evaluating halfway between the two
             // points gives half of (1, 0.5, 0), which is (0.5, 0.25, 0).
             ASSERT_NE(t.colorlist, nullptr);
             EXPECT_EQ(t.colorlist->x->count, 2);
             float rgb[3];
             Shade_colorlist_eval(t.colorlist, 0.5f, rgb);
             expect3(rgb, 0.5f, 0.25f, 0);
         }},
        {"intensitylist { 0 0, 1 1 }",
         [](const ShadeTexture& t) {
             // An intensity list takes position-value pairs and marks the list as single.
             ASSERT_NE(t.colorlist, nullptr);
             EXPECT_EQ(t.colorlist->single, 1);
             EXPECT_EQ(t.colorlist->z->count, 2);
             EXPECT_EQ(t.colorlist->z->points[1][1], 1.0f);
         }},
        {"spline \"grey.list\"", [](const ShadeTexture& t) { EXPECT_STREQ(t.colorlist->name, "grey.list"); }},
        {"eval add tx other",
         [](const ShadeTexture& t) {
             // The eval layer operation comes first. The name list ends with a null, so one name
             // leaves the second entry null; "eval one two" with no operation records both names.
             EXPECT_TRUE(t.flags & SHADE_TEX_EVAL);
             EXPECT_EQ(t.eval_layer.operation, SHADE_LAYER_ADD);
             EXPECT_STREQ(t.eval_names[0], "other");
             EXPECT_EQ(t.eval_names[1], nullptr);
         }},
        {"eval one two", [](const ShadeTexture& t) { EXPECT_STREQ(t.eval_names[1], "two"); }},
        {"xor", [](const ShadeTexture& t) { EXPECT_EQ(t.layer.operation, SHADE_LAYER_XOR); }},
        {"blend 0.3", [](const ShadeTexture& t) { EXPECT_EQ(t.layer.operation, SHADE_LAYER_BLEND); EXPECT_EQ(t.layer.blend, 0.3f); }},
        {"alpha other", [](const ShadeTexture& t) { EXPECT_STREQ(t.layer.blend_name, "other"); }},
        {"defenv night\nwood\nenddefenv", [](const ShadeTexture& t) { EXPECT_FALSE(t.flags & SHADE_TEX_WOOD); }},
    };
    // Shade_init runs before each case so the scene is empty and t is always a new texture. The
    // block is closed with the short form "endtex".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        ASSERT_EQ(Shade_init(), 1);
        Printed printed;
        ASSERT_EQ(read(std::string("texture t\n") + c.block + "\nendtex"), 1) << Printed::errors();
        const ShadeTexture* t = Shade_texture_lookup("t", 0);
        ASSERT_NE(t, nullptr);
        // None of these blocks started a chained texture, so t has no next.
        EXPECT_EQ(t->next, nullptr);
        c.check(*t);
    }
}

// Each case pairs a text with the exact error output it must print while the read fails.
TEST_F(Scene, FailingTextureCommandsEndTheReading)
{
    const render_test::FailingText cases[] = {
        {"texture\n", "missing texture name\nline: 1  unknown command:  \n"},
        {"texture t\ncomponent foo\nendtexture", "line: 2  unknown command:  foo\n"},
        {"texture t component\n", "line: 1  unknown command:  \n"},
        {"texture t\nimage\n", "image: missing filename\nline: 2  unknown command:  \n"},
        {"texture t\nblend ppm \"\"\n", "image: missing filename\nline: 2  unknown command:  \n"},
        {"texture t\ncolorlist { 0: 0 0 0, 1: 1 1 1\nendtexture", "line: 3  unknown command:  endtexture\n"},
        {"texture t\ncolorlist 0 0 0\n", "line: 2  unknown command:  0 0 0\n"},
        {"texture t\nmodulate x\nendtexture", "line: 3  unknown command:  endtexture\n"},
        {"texture t\nmodulate [x +]\n", "line 2: function parsing error at ->\nline: 2  unknown command:  \n"},
        {"texture t\neval\n", "line: 2  unknown command:  \n"},
        {"defpattern\n", "missing pattern name\nline: 1  unknown command:  \n"},
        {"defpattern p\nstripes\nscale 2 2 2\nendpattern", "line: 3  unknown command:  2 2 2\n"},
        {"defpattern p\n{", "unknown command:  {\nline: 2  unknown command:  {\n"},
    };
    for (const render_test::FailingText& c : cases)
        render_test::expect_read_fails(c);
}

TEST_F(Scene, TextureDefinitionsChainsAndPatterns)
{
    Printed printed;
    const std::string bark = ppm_file();
    // Two names are defined twice, one through the short form "defpat". "leafy" is defined for two
    // passes, and the background and foreground names get picked up by the screen.
    ASSERT_EQ(read("texture bark\nppm \"" + bark + "\"\ncomponent bump 0.5\nendtexture\n"
                   "texture bark\nwood\nendtexture\n"
                   "texture leafy pass 2\nwood\nendtexture\n"
                   "texture leafy pass 1 component specular\nnoise\nendtexture\n"
                   "texture background\nconstant 0 0 1\nendtexture\n"
                   "texture foreground\nconstant 1 0 0\nendtexture\n"
                   "defpattern stripes1\nstripes\nscale\nendpattern\n"
                   "defpat stripes1\nchecker voronoi\n"
                   "texture striped\npattern stripes1\nendtexture\n"),
              1)
        << Printed::errors();
    // Duplicates are reported but do not fail the read; the first definition is the one kept.
    EXPECT_EQ(Printed::errors(), "texture `bark' defined twice\npattern `stripes1' defined twice\n");
    // The image texture, then the bump texture its "component" started.
    ShadeTexture* t = Shade_texture_lookup("bark", 0);
    ASSERT_NE(t, nullptr);
    // Only the low bits are masked for the comparison, because the image flag sits above them.
    EXPECT_EQ(t->flags & 0x1ff, SHADE_TEX_FLAGS_DEFAULT);
    EXPECT_TRUE(t->flags & SHADE_TEX_IMAGE);
    EXPECT_FALSE(t->flags & SHADE_TEX_WOOD); // the second definition was dropped
    EXPECT_EQ(t->map, SHADE_MAP_UV);
    EXPECT_EQ(t->image.width, 2);
    EXPECT_NE(t->image.pixels, nullptr);
    // "component bump" after the image texture started a second texture chained through next. That
    // texture holds only the bump flag and its factor.
    ASSERT_NE(t->next, nullptr);
    EXPECT_EQ(t->next->flags, static_cast<uint32_t>(SHADE_TEX_BUMP));
    EXPECT_EQ(t->next->bump_factor, 0.5f);
    EXPECT_EQ(t->next->next, nullptr);
    // The same name for another pass is a texture of its own.
    ShadeTexture* second = Shade_texture_lookup("leafy", 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pass_mask, 2);
    EXPECT_EQ(Shade_texture_lookup("leafy", 2)->flags, SHADE_TEX_WOOD | SHADE_TEX_FLAGS_DEFAULT);
    EXPECT_EQ(second->flags, SHADE_TEX_NOISE | SHADE_TEX_SPECULAR);
    EXPECT_EQ(S.screen.background_texture, Shade_texture_lookup("background", 0));
    EXPECT_EQ(S.screen.foreground_texture, Shade_texture_lookup("foreground", 0));
    EXPECT_EQ(S.screen.foreground_on, 1);
    // One pattern exists despite the two definitions, and the striped texture points at it.
    ASSERT_EQ(S.patterns->count, 1);
    EXPECT_EQ(Shade_texture_lookup("striped", 0)->pattern, S.patterns->items[0]);
    EXPECT_EQ(S.images->count, 1);

    // A layer blending with an image shares the image record.
    ASSERT_EQ(read("texture mixed\nblend ppm \"" + bark + "\"\nendtexture"), 1);
    const ShadeTexture* mixed = Shade_texture_lookup("mixed", 0);
    EXPECT_EQ(mixed->layer.image.pixels, t->image.pixels);
    EXPECT_EQ(S.images->count, 1);
    // An image that cannot be loaded leaves the texture without pixels.
    ASSERT_EQ(read("texture missing\nrgb \"" + sylvo_test::scratch_dir() + "/none.rgb\"\nendtexture"), 1);
    EXPECT_EQ(Shade_texture_lookup("missing", 0)->image.pixels, nullptr);
    EXPECT_EQ(S.images->count, 1);
}

TEST_F(Scene, ALightTextureReadsItsColourListFileAndTheTextGoesOn)
{
    const std::string list = sylvo_test::scratch_dir() + "/grey.list";
    // Each line of the list file has four numbers.
    std::ofstream(list) << "0 0 0 0\n1 1 1 1\n";
    Printed printed;
    // A light holds a nameless texture block. After endlight, the eye and screen commands are
    // still read into the camera and screen.
    ASSERT_EQ(read("light 1\ntexture\nintensitylist \"" + list + "\"\nendtexture\nendlight\neye 1 2 3\nscreen 10 20"), 1)
        << Printed::errors();
    ASSERT_EQ(S.lights->count, 1);
    const ShadeTexture* t = S.lights->items[0].texture;
    ASSERT_NE(t, nullptr);
    // The list file was read when the light took the texture, giving two points.
    EXPECT_EQ(t->colorlist->x->count, 2); // read when the light took the texture
    EXPECT_EQ(S.camera.eye[2], 3.0f);
    EXPECT_EQ(S.screen.size[1], 20);
}

} // namespace

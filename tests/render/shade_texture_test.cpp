// Textures: defaults and setters, placement, modulators, chains, lookup by
// pass, preparation and freeing.
#include "render/noise.h"
#include "render/shade_scene.h"
#include "render/shade_texture.h"
#include "runtime/formula.h"
#include "runtime/matrix.h"
#include "tests/render/render_test_util.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using render_test::Scene;

// The unique_ptr deleter goes through Shade_texture_free, so a texture and what it owns are
// released even when an ASSERT ends a test early.
struct TextureDeleter {
    void operator()(ShadeTexture* t) const { Shade_texture_free(t); }
};
using TexturePtr = std::unique_ptr<ShadeTexture, TextureDeleter>;

// Wraps a fresh Shade_texture_new result for automatic freeing; callers ASSERT it is non-null
// where they go on to dereference it.
TexturePtr texture()
{
    return TexturePtr(Shade_texture_new());
}

TEST(ShadeTexture, Defaults)
{
    TexturePtr t = texture();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "");
    EXPECT_EQ(t->flags, 9u);
    EXPECT_EQ(t->constant[1], 1.0f);
    EXPECT_EQ(t->threshold_high[2], 1.0f);
    EXPECT_EQ(t->threshold_mode, SHADE_THRESHOLD_AND);
    EXPECT_EQ(t->space[0], 1.0f);
    EXPECT_EQ(t->range_high, 1.0f);
    EXPECT_EQ(t->saturation, 1.0f);
    EXPECT_EQ(t->layer.operation, SHADE_LAYER_MULT);
    EXPECT_EQ(t->eval_layer.operation, SHADE_LAYER_MULT);
    // matrix_set starts at 0 while matrix already holds the identity, so an unplaced texture
    // compares byte for byte with M4_identity.
    EXPECT_EQ(t->matrix_set, 0);
    EXPECT_EQ(std::memcmp(t->matrix, M4_identity, sizeof t->matrix), 0);
    EXPECT_EQ(t->bump_factor, 1.0f);
    EXPECT_EQ(t->bump_step, 0.05f);
    EXPECT_EQ(t->turbulence_frequency, 10.0f);
    EXPECT_EQ(t->turbulence_scale[2], 1.0f);
    EXPECT_EQ(t->displace_amount, 0.5f);
    EXPECT_EQ(t->displace_limit, 1.0f);
    EXPECT_EQ(t->image.row_current, -2) << "the embedded images are initialised";
}

TEST(ShadeTexture, ChannelSelectionKeepsTheHemisphereBit)
{
    // Each case starts from a given flag word, applies one channel selection and states the whole
    // word expected afterwards.
    const struct {
        uint32_t before, bits, after;
    } cases[] = {
        {9, SHADE_TEX_TRANSP, SHADE_TEX_TRANSP},
        {9 | SHADE_TEX_HEMIS, SHADE_TEX_TRANSP, SHADE_TEX_TRANSP | SHADE_TEX_HEMIS},
        {9 | SHADE_TEX_BUMP | SHADE_TEX_IMAGE, SHADE_TEX_DIFFUSE | SHADE_TEX_SPECULAR,
         SHADE_TEX_DIFFUSE | SHADE_TEX_SPECULAR | SHADE_TEX_IMAGE},
    };
    // The second case shows SHADE_TEX_HEMIS surviving. The third shows SHADE_TEX_IMAGE surviving
    // while SHADE_TEX_BUMP is dropped, because the new channel bits do not include it.
    for (const auto& c : cases) {
        TexturePtr t = texture();
        t->flags = c.before;
        Shade_texture_channels_set(t.get(), c.bits);
        EXPECT_EQ(t->flags, c.after) << std::hex << c.before << " " << c.bits;
    }
}

TEST(ShadeTexture, ValueSetters)
{
    TexturePtr t = texture();
    // A saturation of exactly 1.0 leaves SHADE_TEX_SATURATION clear; only a value off 1.0, here
    // 0.5, raises it.
    Shade_texture_saturation_set(t.get(), 1.0f);
    EXPECT_FALSE(t->flags & SHADE_TEX_SATURATION);
    Shade_texture_saturation_set(t.get(), 0.5f);
    EXPECT_TRUE(t->flags & SHADE_TEX_SATURATION);

    // The three colour setters share a signature, so one table checks that each raises its own
    // flag. They store r, g, b in order, as the reads of indices 2, 1 and 0 below confirm with
    // 0.3, 0.2 and 0.1.
    const struct {
        void (*set)(ShadeTexture*, float, float, float);
        uint32_t flag;
    } colours[] = {
        {Shade_texture_constant_set, SHADE_TEX_CONSTANT},
        {Shade_texture_mask_set, SHADE_TEX_MASK},
        {Shade_texture_threshold_low_set, SHADE_TEX_THRESHOLD},
    };
    for (const auto& c : colours) {
        c.set(t.get(), 0.1f, 0.2f, 0.3f);
        EXPECT_TRUE(t->flags & c.flag);
    }
    EXPECT_EQ(t->constant[2], 0.3f);
    EXPECT_EQ(t->mask_color[1], 0.2f);
    EXPECT_EQ(t->threshold_low[0], 0.1f);
    Shade_texture_range_set(t.get(), 0.2f, 0.8f);
    EXPECT_TRUE(t->flags & SHADE_TEX_RANGE);
    // With arguments 2 and 0, space[0] is expected to read 3.0 and space[1] to read 1.0.
    Shade_texture_space_set(t.get(), 2, 0);
    EXPECT_EQ(t->space[0], 3.0f);
    EXPECT_EQ(t->space[1], 1.0f);
    Shade_texture_bump_set(t.get(), 0.5f);
    EXPECT_TRUE(t->flags & SHADE_TEX_BUMP);
    // Refraction is recorded in the mapping word t->map, not in flags.
    Shade_texture_refract_set(t.get(), 1.33f);
    EXPECT_TRUE(t->map & SHADE_MAP_REFRACT);
    Shade_texture_image_set(t.get(), "bark.ppm");
    // Setting the image name raises SHADE_TEX_IMAGE; the kind is stored in the embedded image and
    // read back through Image_kind_get.
    Shade_texture_image_kind_set(t.get(), IMAGE_PPM);
    EXPECT_TRUE(t->flags & SHADE_TEX_IMAGE);
    EXPECT_STREQ(t->image.name, "bark.ppm");
    EXPECT_EQ(Image_kind_get(&t->image), IMAGE_PPM);
}

TEST(ShadeTexture, FractalWeights)
{
    TexturePtr t = texture();
    // With first arguments 0.5 and 2.0, weight i is 2^(-0.5 i): index 2 gives 0.5 and index 4
    // gives 0.25. The count asked for, 20, is stored as 12, so the loop checks indices 0 to 12.
    Shade_texture_fbm_set(t.get(), 0.5f, 2.0f, 20.0f, 0.1f);
    EXPECT_EQ(t->octaves, 12.0f);
    EXPECT_TRUE(t->flags & SHADE_TEX_FRACTAL);
    for (int i = 0; i <= 12; ++i)
        EXPECT_FLOAT_EQ(t->octave_weights[i], std::pow(2.0f, -0.5f * i)) << i;

    // With a second argument of 0, only the first weight stays 1 and every later weight up to
    // index 4 is 0.
    Shade_texture_fbm_set(t.get(), 0.5f, 0.0f, 4.0f, 0.0f);
    EXPECT_EQ(t->octave_weights[0], 1.0f);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(t->octave_weights[i], 0.0f) << i;
}

TEST(ShadeTexture, PlacementKeepsTheInverse)
{
    TexturePtr t = texture();
    // Successive scales multiply: x becomes 2 * 3 = 6 and z becomes 2 * 0.5 = 1. The first
    // placement sets matrix_set to 1.
    Shade_texture_scale(t.get(), 2, 2, 2);
    Shade_texture_scale(t.get(), 3, 1, 0.5f);
    EXPECT_EQ(t->matrix_set, 1);
    EXPECT_FLOAT_EQ(t->matrix[0], 6.0f);
    EXPECT_FLOAT_EQ(t->matrix[10], 1.0f);
    Shade_texture_rotate(t.get(), 0, 0, 90);
    Shade_texture_translate(t.get(), 1, 2, 3);
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    Shade_texture_transform(t.get(), m);
    float product[16];
    // Each placement call (scale, rotate, translate, transform) must keep inverse in step with
    // matrix, so their product stays the identity within 1e-5.
    M4_mult(product, t->matrix, t->inverse);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], M4_identity[i], 1e-5) << i;

    // Mapping a point undoes the placement.
    float placed[3] = {1, 1, 1}, back[3];
    M4_transform_point(placed, t->matrix, placed);
    // Shade_texture_point_map applies the inverse, so a point pushed through matrix returns to (1,
    // 1, 1); the last argument is null here.
    Shade_texture_point_map(t.get(), back, placed, nullptr);
    for (float c : back)
        EXPECT_NEAR(c, 1.0f, 1e-5);
}

TEST(ShadeTexture, CubeFaces)
{
    // Each face selector sets which axes serve as u, v and the normal, plus a side sign of ±1, and
    // writes its own map value.
    const struct {
        void (*select)(ShadeTexture*);
        uint16_t map;
        int16_t u, v, normal, side;
    } faces[] = {
        {Shade_texture_face_front, 0x50, 0, 2, 1, -1}, {Shade_texture_face_back, 0x90, 2, 0, 1, 1},
        {Shade_texture_face_top, 0x110, 0, 1, 2, 1},   {Shade_texture_face_bottom, 0x210, 0, 1, 2, -1},
        {Shade_texture_face_left, 0x410, 2, 1, 0, -1}, {Shade_texture_face_right, 0x810, 2, 1, 0, 1},
    };
    for (const auto& f : faces) {
        TexturePtr t = texture();
        // The expected word is the face value OR'd with SHADE_MAP_REFLECT, so the reflect bit
        // survives selection. Whatever else the word holds afterwards is given by the face value
        // alone.
        t->map = SHADE_MAP_SPHERE | SHADE_MAP_REFLECT;
        f.select(t.get());
        EXPECT_EQ(t->map, f.map | SHADE_MAP_REFLECT) << std::hex << f.map;
        EXPECT_EQ(t->face_u, f.u);
        EXPECT_EQ(t->face_v, f.v);
        EXPECT_EQ(t->face_normal, f.normal);
        EXPECT_EQ(t->face_side, f.side);
    }
}

TEST(ShadeModulator, ValueFunctions)
{
    const float pi = 3.1415927f;
    // Worked values: sine with period 1 and phase 0.2 at 1.5 gives (sin(1.5π − 0.2) + 1) / 2 ≈
    // 0.00997. Step with edge 0.5 uses a floored modulo, so 2.3 wraps to 0.3 and gives 0, while
    // −0.3 wraps to 0.7 and gives 1. Clamp pins 0.9 into [0.2, 0.4] at 0.4, and a ramp from 0 to 2
    // at 1 gives 0.5.
    const struct {
        int32_t kind;
        float period, phase, a, b, x, expected;
    } cases[] = {
        {SHADE_MOD_SINE, 0, 0.2f, 0, 0, 1.5f, 0},
        {SHADE_MOD_SINE, 1, 0.2f, 0, 0, 1.5f, static_cast<float>((std::sin(1.5 * pi - 0.2) + 1) / 2)},
        {SHADE_MOD_SINE, 0, 0, 0, 0, 0.5f, 1},
        {SHADE_MOD_COSINE_PULSE, 2, 0, 0, 0, 0.25f, static_cast<float>(std::cos(0.5 * pi))},
        {SHADE_MOD_STEP, 0, 0, 0.5f, 0, 0.7f, 1},
        {SHADE_MOD_STEP, 1, 0, 0.5f, 0, 2.3f, 0}, // 2.3 modulo 1 is below the edge
        {SHADE_MOD_STEP, 1, 0, 0.5f, 0, -0.3f, 1}, // floored modulo: 0.7
        {SHADE_MOD_CLAMP, 0, 0, 0.2f, 0.4f, 0.9f, 0.4f},
        {SHADE_MOD_RAMP, 0, 0, 0, 2, 1, 0.5f},
        {SHADE_MOD_NONE, 0, 0, 0, 0, 0.3f, 1},
        {99, 0, 0, 0, 0, 0.3f, 1},
    };
    for (const auto& c : cases) {
        // Each case starts from a zeroed modulator, so no field from an earlier case carries over.
        // The unknown kind 99 evaluates to 1, just as SHADE_MOD_NONE does.
        ShadeModulator m{};
        m.kind = c.kind;
        m.period = c.period;
        m.phase = c.phase;
        m.a = c.a;
        m.b = c.b;
        EXPECT_NEAR(Shade_modulator_eval(&m, c.x, nullptr), c.expected, 1e-5) << c.kind << " at " << c.x;
    }
    ShadeModulator f{};
    f.kind = SHADE_MOD_FORMULA;
    f.formula = SF_func_new();
    ASSERT_EQ(SF_func_parse(f.formula, "x*2+fntime()"), 1);
    // The third context value is what fntime() returns here: 0.25 * 2 + 0.5 = 1.
    const SF_context context{0, 0, 0.5f};
    EXPECT_FLOAT_EQ(Shade_modulator_eval(&f, 0.25f, &context), 1.0f);
    // Clearing releases the formula, nulls the pointer and resets the kind to SHADE_MOD_NONE.
    Shade_modulator_clear(&f);
    EXPECT_EQ(f.formula, nullptr);
    EXPECT_EQ(f.kind, SHADE_MOD_NONE);
}

TEST(ShadeModulator, AxesOfAPoint)
{
    // Clamping to [0, 100] leaves every value of (3, 4, 12) unchanged, so the cases show only
    // which components the axes make the modulator read and write.
    ShadeModulator m{};
    m.kind = SHADE_MOD_CLAMP;
    m.a = 0;
    m.b = 100;
    // X and Y|Z leave the point unchanged. SHADE_AXIS_RADIAL writes sqrt(3² + 4²) = 5 into x and y
    // and leaves z alone. SHADE_AXIS_SPHERICAL writes sqrt(9 + 16 + 144) = 13 into all three. With
    // both bits set, the radial result is expected.
    const struct {
        int32_t axes;
        float expected[3];
    } cases[] = {
        {SHADE_AXIS_X, {3, 4, 12}},
        {SHADE_AXIS_Y | SHADE_AXIS_Z, {3, 4, 12}},
        {SHADE_AXIS_RADIAL, {5, 5, 12}},
        {SHADE_AXIS_SPHERICAL, {13, 13, 13}},
        {SHADE_AXIS_RADIAL | SHADE_AXIS_SPHERICAL, {5, 5, 12}},
    };
    for (const auto& c : cases) {
        m.axes = c.axes;
        float p[3] = {3, 4, 12};
        Shade_modulator_apply_point(&m, p, nullptr);
        for (int a = 0; a < 3; ++a)
            EXPECT_FLOAT_EQ(p[a], c.expected[a]) << c.axes << " axis " << a;
    }
    // A step with edge 5 on x alone turns 3 into 0.
    m.kind = SHADE_MOD_STEP;
    m.a = 5;
    m.axes = SHADE_AXIS_X;
    float p[3] = {3, 4, 12};
    Shade_modulator_apply_point(&m, p, nullptr);
    EXPECT_EQ(p[0], 0.0f);

    TexturePtr t = texture();
    // As the mapping modulator, the same step runs inside point_map; with only x selected, y keeps
    // its 4.
    t->map_modulator = m;
    float out[3];
    Shade_texture_point_map(t.get(), out, p, nullptr);
    EXPECT_EQ(out[1], 4.0f);
}

TEST(ShadeTexture, TurbulenceWarpWithoutAmountKeepsThePoint)
{
    // The noise tables are set up before the warp. With turbulence_amount 0, the point must come
    // back unchanged whatever the scale.
    Noise_init();
    TexturePtr t = texture();
    t->turbulence_amount = 0;
    Shade_texture_turbulence_scale_set(t.get(), 2, 4, 0.5f);
    float p[3] = {1, 2, 3};
    Shade_texture_turbulence_warp(t.get(), p);
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    EXPECT_FLOAT_EQ(p[1], 2.0f);
    EXPECT_FLOAT_EQ(p[2], 3.0f);
}

TEST(ShadeTextureList, GrowthSteps)
{
    // Capacity starts at 1 for the first entry, then grows by 10 each time it runs out: 1, 11, 21,
    // as the steps trace at counts 1, 2, 11 and 12.
    ShadeTextureList* list = Shade_texturelist_alloc();
    const struct {
        int count, capacity;
    } steps[] = {{1, 1}, {2, 11}, {11, 11}, {12, 21}};
    int added = 0;
    for (const auto& s : steps) {
        while (added < s.count)
            ASSERT_NE(Shade_texture_list_add(list, ("t" + std::to_string(added++)).c_str()), nullptr);
        EXPECT_EQ(list->capacity, s.capacity) << "after " << s.count;
    }
    Shade_texture_list_free(list);

    // The pattern list grows differently: two adds leave capacity 2, and entries keep insertion
    // order.
    ShadePatternList* patterns = Shade_patternlist_alloc();
    ASSERT_NE(Shade_pattern_list_add(patterns, "stripes"), nullptr);
    ASSERT_NE(Shade_pattern_list_add(patterns, "checker"), nullptr);
    EXPECT_EQ(patterns->capacity, 2);
    EXPECT_STREQ(patterns->items[1]->name, "checker");
    Shade_pattern_list_free(patterns);
}

TEST(ShadeTexture, AFullChainFreesEverything)
{
    ShadeTexture* head = Shade_texture_new();
    ShadeTexture* link = head;
    for (int i = 0; i < 1000; ++i) { // long chains are freed without deep recursion
        link->next = Shade_texture_new();
        link = link->next;
    }
    // Every string, formula and colour list hung on the head is heap memory the texture holds.
    // Shade_texture_free must release them along with every linked texture; it returns 1 for a
    // texture and 0 for null.
    head->layer.blend_name = strdup("other");
    head->eval_layer.blend_name = strdup("third");
    head->eval_names[0] = strdup("a");
    head->eval_names[1] = strdup("b");
    head->modulator.formula = SF_func_new();
    head->map_modulator.formula = SF_func_new();
    head->colorlist = Shade_colorlist_new();
    head->colorlist->name = strdup("list.txt");
    link->colorlist = Shade_colorlist_new();
    EXPECT_EQ(Shade_texture_free(head), 1);
    EXPECT_EQ(Shade_texture_free(nullptr), 0);
}

TEST_F(Scene, TexturesByNameAndPass)
{
    // All three textures share the scene list. The two named bark differ only in pass_mask, where
    // pass n is bit 1 << n.
    ShadeTexture* all = Shade_texture_list_add(Shade_scene.textures, "wood");
    ShadeTexture* second = Shade_texture_list_add(Shade_scene.textures, "bark");
    second->pass_mask = 0x4; // pass 2
    ShadeTexture* third = Shade_texture_list_add(Shade_scene.textures, "bark");
    third->pass_mask = 0x8; // pass 3
    // wood, with no mask set, is found for pass 5. Pass 0 returns the first bark in list order,
    // and pass 1 matches neither bark mask. An unknown or null name yields null.
    const struct {
        const char* name;
        int pass;
        ShadeTexture* found;
    } lookups[] = {{"wood", 5, all}, {"bark", 2, second}, {"bark", 3, third}, {"bark", 1, nullptr},
                   {"bark", 0, second}, {"moss", 0, nullptr}, {nullptr, 0, nullptr}};
    for (const auto& l : lookups)
        EXPECT_EQ(Shade_texture_lookup(l.name, l.pass), l.found) << (l.name ? l.name : "null") << " " << l.pass;
    // lookup_pass takes a mask rather than a pass number. A mask of 0 returns the first match by
    // name, and 0x8 | 0x2 finds third through the shared 0x8 bit. 0x2 alone shares no bit with
    // either bark, and a null list returns null.
    EXPECT_EQ(Shade_texture_lookup_pass(Shade_scene.textures, "bark", 0), second);
    EXPECT_EQ(Shade_texture_lookup_pass(Shade_scene.textures, "bark", 0x8 | 0x2), third);
    EXPECT_EQ(Shade_texture_lookup_pass(Shade_scene.textures, "bark", 0x2), nullptr);
    EXPECT_EQ(Shade_texture_lookup_pass(nullptr, "bark", 0), nullptr);
}

TEST_F(Scene, PreparingTextures)
{
    // A texture with nothing in its block becomes a constant white one on
    // ambient and diffuse.
    ShadeTexture* bare = Shade_texture_list_add(Shade_scene.textures, "bare");
    // is_used flips from 0 to 1 on prepare. The bare texture gains SHADE_TEX_CONSTANT on top of
    // its default flags, with constant[0] at 1.
    EXPECT_EQ(Shade_texture_is_used(bare), 0);
    EXPECT_EQ(Shade_texture_prepare(bare), 1);
    EXPECT_EQ(bare->flags, 9u | SHADE_TEX_CONSTANT);
    EXPECT_EQ(bare->constant[0], 1.0f);
    EXPECT_EQ(Shade_texture_is_used(bare), 1);

    // Each case adds a fresh texture named after its description, so later lookups find it by that
    // name. Prepare returns 1 only when every reference resolves: both eval names must exist, a
    // blend name must match a texture, an image needs loaded pixels, and a colour list needs
    // entries or a readable file.
    const struct {
        const char* what;
        void (*set)(ShadeTexture*);
        int prepared;
    } cases[] = {
        {"eval naming two textures", [](ShadeTexture* t) {
             t->flags |= SHADE_TEX_EVAL;
             t->eval_names[0] = strdup("bare");
             t->eval_names[1] = strdup("bare");
         }, 1},
        {"eval without a name", [](ShadeTexture* t) { t->flags |= SHADE_TEX_EVAL; }, 0},
        {"eval naming a missing texture", [](ShadeTexture* t) {
             t->flags |= SHADE_TEX_EVAL;
             t->eval_names[0] = strdup("bare");
             t->eval_names[1] = strdup("moss");
         }, 0},
        {"blend texture found", [](ShadeTexture* t) { t->layer.blend_name = strdup("bare"); }, 1},
        {"blend texture missing", [](ShadeTexture* t) { t->eval_layer.blend_name = strdup("moss"); }, 0},
        {"image without pixels", [](ShadeTexture* t) { Shade_texture_image_set(t, "bark.ppm"); }, 0},
        {"image used only as bump, without bump pixels", [](ShadeTexture* t) {
             Shade_texture_image_set(t, "bark.ppm");
             Shade_texture_channels_set(t, SHADE_TEX_BUMP);
         }, 0},
        {"colour list without a file and without curves", [](ShadeTexture* t) { t->colorlist = Shade_colorlist_new(); }, 0},
        {"colour list with entries", [](ShadeTexture* t) {
             t->colorlist = Shade_colorlist_new();
             const float white[3] = {1, 1, 1};
             Shade_colorlist_add(t->colorlist, 0, white);
         }, 1},
        {"colour list naming a missing file", [](ShadeTexture* t) {
             t->colorlist = Shade_colorlist_new();
             t->colorlist->name = strdup("/nonexistent/colours.txt");
         }, 0},
    };
    render_test::Printed printed;
    for (const auto& c : cases) {
        ShadeTexture* t = Shade_texture_list_add(Shade_scene.textures, c.what);
        c.set(t);
        EXPECT_EQ(Shade_texture_prepare(t), c.prepared) << c.what;
    }
    // A successful prepare stores the resolved textures in eval[] and layer.blend_texture, here
    // both the bare texture.
    EXPECT_EQ(Shade_texture_lookup("eval naming two textures", 0)->eval[1], bare);
    EXPECT_EQ(Shade_texture_lookup("blend texture found", 0)->layer.blend_texture, bare);

    // The colour modulator's axes follow the mapping when none were given.
    ShadeTexture* uv = Shade_texture_list_add(Shade_scene.textures, "uv");
    // With no axes given, a UV-mapped texture's colour modulator gets SHADE_AXIS_Z and a default
    // one gets SHADE_AXIS_XYZ. Axes set beforehand are kept.
    uv->map = SHADE_MAP_UV;
    uv->modulator.kind = SHADE_MOD_SINE;
    ShadeTexture* space = Shade_texture_list_add(Shade_scene.textures, "space");
    space->modulator.kind = SHADE_MOD_SINE;
    ShadeTexture* given = Shade_texture_list_add(Shade_scene.textures, "given");
    given->modulator.kind = SHADE_MOD_SINE;
    given->modulator.axes = SHADE_AXIS_Y;
    for (ShadeTexture* t : {uv, space, given})
        Shade_texture_prepare(t);
    EXPECT_EQ(uv->modulator.axes, SHADE_AXIS_Z);
    EXPECT_EQ(space->modulator.axes, SHADE_AXIS_XYZ);
    EXPECT_EQ(given->modulator.axes, SHADE_AXIS_Y);
}

TEST_F(Scene, AChainIsPreparedOnlyWhenEveryLinkIs)
{
    // The chain's second link is flagged SHADE_TEX_EVAL with no names, so it fails to prepare; a
    // plain third link follows it.
    ShadeTexture* head = Shade_texture_list_add(Shade_scene.textures, "chain");
    head->next = Shade_texture_new();
    head->next->flags |= SHADE_TEX_EVAL; // cannot be used
    head->next->next = Shade_texture_new();
    ShadeTexture* fine = Shade_texture_list_add(Shade_scene.textures, "fine");
    fine->next = Shade_texture_new();
    // list_prepare returns 2 here. The head and every link from the failed one on keep prepared at
    // 0, while the fine chain is marked throughout.
    EXPECT_EQ(Shade_texture_list_prepare(Shade_scene.textures), 2);
    EXPECT_EQ(head->prepared, 0);
    EXPECT_EQ(head->next->prepared, 0);
    EXPECT_EQ(head->next->next->prepared, 0) << "links after a failed one count as failed";
    EXPECT_TRUE(head->next->next->flags & SHADE_TEX_CONSTANT) << "but they were prepared";
    EXPECT_EQ(fine->prepared, 1);
    EXPECT_EQ(fine->next->prepared, 1);
    // A null chain and a null list both give 0.
    EXPECT_EQ(Shade_texture_chain_prepare_mark(nullptr), 0);
    EXPECT_EQ(Shade_texture_list_prepare(nullptr), 0);

    // The background and foreground textures sit outside the list; Shade_textures_prepare prepares
    // them too.
    Shade_background_texture_set(Shade_texture_new());
    Shade_foreground_texture_set(Shade_texture_new());
    Shade_textures_prepare();
    EXPECT_EQ(Shade_scene.screen.background_texture->prepared, 1);
    EXPECT_EQ(Shade_scene.screen.foreground_texture->prepared, 1);
}

} // namespace

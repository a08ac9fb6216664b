// Texture evaluation at a surface sample: image sampling (tiles, spacing,
// wrapping, nearest and bilinear, alpha), the colour stages, layers, the
// generators, mapped coordinates, the sample set-up with its seams, and
// bumps.
#include "image/image.h"
#include "render/noise.h"
#include "render/shade_reader.h"
#include "render/shade_scene.h"
#include "render/shade_texture_eval.h"
#include "tests/render/render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using render_test::Printed;
using render_test::read_scene;
using render_test::Scene;

// Colours and normals computed in float: five digits.
void expect3(const float* v, float x, float y, float z)
{
    render_test::expect3(v, x, y, z, 1e-5);
}

uint32_t rgba(int r, int g, int b, int a = 255)
{
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) |
           (static_cast<uint32_t>(a) << 24);
}

// A texture on an image of its own: width x 1 pixels of the given words.
class ImageTexture {
public:
    explicit ImageTexture(std::vector<uint32_t> words, int height = 1) : pixels_(std::move(words))
    {
        t_ = Shade_texture_new();
        t_->flags |= SHADE_TEX_IMAGE;
        t_->map = SHADE_MAP_UV;
        t_->image.pixels = pixels_.data();
        t_->image.width = static_cast<int16_t>(pixels_.size() / height);
        t_->image.height = static_cast<int16_t>(height);
        t_->image.rows_kept = static_cast<int16_t>(height);
        t_->image.channels = 4;
    }
    ~ImageTexture()
    {
        t_->image.pixels = nullptr;
        Shade_texture_free(t_);
    }
    ImageTexture(const ImageTexture&) = delete;
    ImageTexture& operator=(const ImageTexture&) = delete;
    ShadeTexture* operator->() { return t_; }
    ShadeTexture* get() { return t_; }

    // Red of the colour at (u, 0.5), or -1 for no colour.
    float red_at(float u, float v = 0.5f, int alpha = 0)
    {
        const float point[3] = {0, 0, 0};
        float c[3] = {0, 0, 0};
        return Shade_texture_eval(t_, point, u, v, c, 0, alpha, nullptr) ? c[0] : -1.0f;
    }

private:
    std::vector<uint32_t> pixels_;
    ShadeTexture* t_;
};

TEST_F(Scene, ImageSamplingTilesSpacingAndWrapping)
{
    // Four columns: red 0, 85, 170, 255.
    ImageTexture t({rgba(0, 0, 0), rgba(85, 0, 0), rgba(170, 0, 0), rgba(255, 0, 0)});
    const float q = 85.0f / 255.0f;
    struct Case {
        const char* name;
        int tile;
        int space; // as given: the period is space + 1
        bool smooth;
        float u;
        float red; // -1: no colour
    };
    const Case cases[] = {
        {"tile 1 keeps 0.9", 1, 0, false, 0.9f, 1.0f},
        {"tile 1 drops 1.2", 1, 0, false, 1.2f, -1},
        {"no tiles repeat", 0, 0, false, 1.3f, q},
        {"negative u wraps", 0, 0, false, -0.25f, 1},
        {"same as 0.75", 0, 0, false, 0.75f, 1},
        {"space 2: before the image", 1, 1, false, 0.24f, -1},
        {"space 2: first pixel", 1, 1, false, 0.26f, 0},
        {"space 2: last pixel", 1, 1, false, 0.74f, 1},
        {"space 2: after the image", 1, 1, false, 0.76f, -1},
        {"space 2 smooth: before", 1, 1, true, 0.24f, -1},
        {"space 2 smooth: inside", 1, 1, true, 0.5f, 2 * q}, // x = 2.0: column 2, no blend
        {"space 2 smooth: after", 1, 1, true, 0.76f, -1},
        {"smooth blends", 0, 0, true, 0.375f, 1.5f * q}, // x = 1.5
        {"smooth at the last column wraps to the first", 0, 0, true, 0.9375f, 0.25f}, // x = 3.75
        {"negative space: no period", 0, -2, false, 0.5f, -1},
        {"no number", 0, 0, false, std::numeric_limits<float>::quiet_NaN(), -1},
        {"far away", 0, 0, false, 1e30f, 0},
        {"infinite", 0, 0, false, std::numeric_limits<float>::infinity(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shade_texture_tile_set(t.get(), c.tile, c.tile);
        Shade_texture_space_set(t.get(), c.space, 0);
        t->flags = c.smooth ? (t->flags | SHADE_TEX_SMOOTH) : (t->flags & ~SHADE_TEX_SMOOTH);
        const float red = t.red_at(c.u);
        if (c.red < 0)
            EXPECT_EQ(red, -1.0f);
        else
            EXPECT_NEAR(red, c.red, 0.004);
    }
}

TEST_F(Scene, BilinearSamplingWrapsItsFourthNeighbour)
{
    // 2 x 2: the sample at the last column and row blends all four pixels,
    // the fourth being (0, 0) again.
    ImageTexture t({rgba(255, 0, 0), rgba(0, 0, 0), rgba(0, 0, 0), rgba(0, 0, 0)}, 2);
    t->flags |= SHADE_TEX_SMOOTH;
    // x = y = 1.5: weights 1/4 each; only pixel (0, 0) is red.
    EXPECT_NEAR(t.red_at(0.75f, 0.75f), 0.25f, 1e-6);
    EXPECT_NEAR(t.red_at(0.25f, 0.25f), 0.25f, 1e-6);
}

TEST_F(Scene, TransparencyFromAlpha)
{
    ImageTexture t({rgba(10, 20, 30, 255), rgba(10, 20, 30, 0)});
    EXPECT_NEAR(t.red_at(0.25f, 0.5f, 1), 0.0f, 1e-6);
    EXPECT_NEAR(t.red_at(0.75f, 0.5f, 1), 1.0f, 1e-6);
    // Three channels: alpha mode does not apply.
    t->image.channels = 3;
    EXPECT_NEAR(t.red_at(0.75f, 0.5f, 1), 10.0f / 255.0f, 1e-6);
}

TEST(TextureStages, ThresholdMaskAndLayers)
{
    const float low[3] = {0.5f, 0.5f, 0.5f}, high[3] = {1, 1, 1};
    float c[3] = {0.1f, 0.9f, 0.1f};
    Shade_texture_threshold_apply(c, low, high, SHADE_THRESHOLD_AND);
    expect3(c, 0.1f, 0.9f, 0.1f);
    Shade_texture_threshold_apply(c, low, high, SHADE_THRESHOLD_OR);
    expect3(c, 0, 0, 0);

    struct MaskCase {
        int comparison;
        float colour[3];
        float result;
    };
    const float mask[3] = {0.5f, 0.5f, 0.5f};
    const MaskCase masks[] = {
        {SHADE_MASK_EQ, {0.5f, 0.5f, 0.5f}, 1}, {SHADE_MASK_EQ, {0.5f, 0.5f, 0.6f}, 0},
        {SHADE_MASK_LEQ, {0.5f, 0.1f, 0.2f}, 1}, {SHADE_MASK_GEQ, {0.5f, 0.1f, 0.9f}, 0},
        {SHADE_MASK_LESS, {0.4f, 0.1f, 0.2f}, 1}, {SHADE_MASK_GREATER, {0.6f, 0.7f, 0.5f}, 0},
        {99, {0.5f, 0.5f, 0.5f}, 1}, // any other comparison: equal
    };
    for (const MaskCase& m : masks) {
        SCOPED_TRACE(m.comparison);
        float colour[3] = {m.colour[0], m.colour[1], m.colour[2]};
        Shade_texture_mask_apply(colour, mask, m.comparison);
        expect3(colour, m.result, m.result, m.result);
    }

    struct LayerCase {
        int16_t operation;
        float acc[3], colour[3], result[3];
    };
    const LayerCase layers[] = {
        {SHADE_LAYER_MULT, {0.5f, 1, 1}, {0.5f, 0, 1}, {0.25f, 0, 1}},
        {SHADE_LAYER_ADD, {0.5f, 1, 1}, {0.5f, 0, 1}, {1, 1, 2}},
        {SHADE_LAYER_SUB, {0.5f, 1, 1}, {0.5f, 0, 1}, {0, 1, 0}},
        {SHADE_LAYER_DIV, {0.5f, 0.7f, 1}, {0.5f, 0, 2}, {1, 0.7f, 0.5f}}, // a 0 channel keeps the value
        {SHADE_LAYER_AND, {1, 1, 0}, {0.5f, 0, 1}, {127 / 255.0f, 0, 0}},
        {SHADE_LAYER_OR, {1, 0, 0}, {0.5f, 0, 1}, {1, 0, 1}},
        {SHADE_LAYER_XOR, {1, 0, 1}, {0.5f, 0, 1}, {128 / 255.0f, 0, 0}},
        {SHADE_LAYER_BLEND, {1, 0, 0}, {0, 0, 1}, {0.75f, 0, 0.25f}},
    };
    for (const LayerCase& l : layers) {
        SCOPED_TRACE(l.operation);
        ShadeTextureLayer layer{};
        Shade_layer_init(&layer);
        layer.operation = l.operation;
        layer.blend = 0.25f;
        float acc[3] = {l.acc[0], l.acc[1], l.acc[2]};
        Shade_layer_combine(acc, nullptr, &layer, l.colour);
        expect3(acc, l.result[0], l.result[1], l.result[2]);
    }
}

TEST_F(Scene, GeneratorsAndTheirStages)
{
    ShadeTexture* t = Shade_texture_new();
    const float point[3] = {0.3f, 0.7f, 0.1f};
    // Multiply on a black incoming colour gives black.
    Shade_texture_constant_set(t, 1, 0.5f, 0.25f);
    t->flags |= SHADE_TEX_MULTIPLY_IN;
    float c[3] = {0, 0, 0};
    ASSERT_EQ(Shade_texture_eval(t, point, 0, 0, c, 0, 0, nullptr), 1);
    expect3(c, 0, 0, 0);
    float white[3] = {1, 1, 1};
    Shade_texture_eval(t, point, 0, 0, white, 0, 0, nullptr);
    expect3(white, 1, 0.5f, 0.25f);
    t->flags &= ~SHADE_TEX_MULTIPLY_IN;

    // A fractal with floor 0.3 never goes below 0.3 times its colour.
    Shade_texture_fbm_set(t, 0.5f, 2.0f, 5.0f, 0.3f);
    float lowest = 10;
    for (int i = 0; i < 400; ++i) {
        const float p[3] = {i * 0.137f, i * 0.071f, -i * 0.05f};
        Shade_texture_fbm_eval(t, p, c);
        lowest = std::min(lowest, c[0]);
        EXPECT_LE(c[0], 1.0f);
        EXPECT_NEAR(c[1], c[0] * 0.5f, 1e-6);
    }
    EXPECT_FLOAT_EQ(lowest, 0.3f);

    // Saturation then range on the generator's colour; an intensity
    // modulator scales the mean.
    ShadeTexture* s = Shade_texture_new();
    Shade_texture_constant_set(s, 1, 0.5f, 0);
    Shade_texture_saturation_set(s, 0);
    Shade_texture_range_set(s, 0.5f, 1);
    Shade_texture_eval(s, point, 0, 0, c, 0, 0, nullptr);
    expect3(c, 0.75f, 0.75f, 0.75f);
    s->modulator.kind = SHADE_MOD_STEP;
    s->modulator.axes = SHADE_AXIS_X | SHADE_AXIS_INTENSITY;
    s->modulator.a = 0.5f; // x = 0.3: step 0, the colour goes black
    Shade_texture_eval(s, point, 0, 0, c, 0, 0, nullptr);
    expect3(c, 0.5f, 0.5f, 0.5f); // range after: 0.5 + 0.5 * 0

    // Noise is grey in [0, 1]; wood gives three channels in [0, 1].
    Shade_texture_noise(t, point, c);
    EXPECT_EQ(c[0], c[2]);
    Shade_texture_wood(t, point, c);
    for (float v : c) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
    Shade_texture_free(s);
    Shade_texture_free(t);
}

TEST_F(Scene, EvalCombinesItsTexturesAndFailsWithoutThem)
{
    Printed printed;
    ASSERT_EQ(read_scene("texture red\nconstant 1 0 0\nendtexture\n"
                         "texture green\nconstant 0 1 0\nendtexture\n"
                         "texture both\neval add red green\nendtexture\n"
                         "texture lonely\neval tx nothere\nendtexture\n"),
              1)
        << Printed::errors();
    Shade_textures_prepare();
    ShadeTexture* both = Shade_texture_lookup("both", 0);
    ASSERT_EQ(both->prepared, 1);
    const float point[3] = {0, 0, 0};
    float c[3] = {0, 0, 1};
    ASSERT_EQ(Shade_texture_eval(both, point, 0, 0, c, 0, 0, nullptr), 1);
    expect3(c, 1, 1, 0);
    ShadeTexture* lonely = Shade_texture_lookup("lonely", 0);
    EXPECT_EQ(lonely->prepared, 0);
    EXPECT_EQ(Shade_texture_eval_generator(lonely, point, 0, 0, c, 0, nullptr), 0);
}

TEST_F(Scene, MappedCoordinates)
{
    ShadeTexture* t = Shade_texture_new();
    const float origin[3] = {0, 0, 0};
    float uv[2];
    // Sphere map: straight on is the centre.
    t->map = SHADE_MAP_SPHERE;
    const float up[3] = {0, 0, 1}, side[3] = {1, 0, 0}, back[3] = {0, 0, -1};
    ASSERT_EQ(Shade_texture_env_coords(t, origin, up, uv, nullptr), 1);
    EXPECT_FLOAT_EQ(uv[0], 0.5f);
    EXPECT_FLOAT_EQ(uv[1], 0.5f);
    ASSERT_EQ(Shade_texture_env_coords(t, origin, side, uv, nullptr), 1);
    EXPECT_NEAR(uv[0], 1.0f / (2 * std::sqrt(2.0f)) + 0.5f, 1e-6);
    EXPECT_EQ(Shade_texture_env_coords(t, origin, back, uv, nullptr), 0); // the one direction with no point
    // Cube face "front" (normal axis y, side -1).
    Shade_texture_face_front(t);
    const float toward[3] = {0, -1, 0};
    const float inside[3] = {0.2f, 0.1f, -0.3f}, beyond[3] = {0, 0.7f, 0};
    ASSERT_EQ(Shade_texture_env_coords(t, inside, toward, uv, nullptr), 1);
    EXPECT_FLOAT_EQ(uv[0], 0.7f);
    EXPECT_FLOAT_EQ(uv[1], 0.2f);
    EXPECT_EQ(Shade_texture_env_coords(t, beyond, toward, uv, nullptr), 0);
    const float away[3] = {0, 1, 0};
    EXPECT_EQ(Shade_texture_env_coords(t, inside, away, uv, nullptr), 0);
    Shade_texture_free(t);
}

using Sample = render_test::Engine;

TEST_F(Sample, TriangleAndPointSetUp)
{
    scene("texture t\nconstant 1 1 1\nendtexture\n"
          "v 0 0 0  0 0 1  0.2 0 1\n"
          "v 1 0 0  0 0 1  0.4 0 2\n"
          "v 0 1 0  1 0 0  0.6 1 3\n"
          "tx t\nusr 51\nt 0 1 2 v0\nt 0 1 2 v2 v10\nt 0 1 2 v02\nt 0 1 2\n");
    Shade_state_triangle_set(state_, 1);
    expect3(state_->face_normal, 0, 0, 1);
    EXPECT_NE(state_->texture, nullptr);
    EXPECT_FLOAT_EQ(state_->variables.iter, 51 / 255.0f);
    expect3(state_->vertex_u, 0, 0.4f, 0.6f); // the seam zeroes vertex 0
    // Weights are clamped into the triangle.
    Shade_state_point_set(state_, 0.8, 0.6);
    EXPECT_NEAR(state_->weight[0], 0.4, 1e-9);
    EXPECT_NEAR(state_->weight[1], 0.2, 1e-9);
    Shade_state_point_set(state_, 0.5, 0.5);
    expect3(state_->point, 0.5f, 0.5f, 0);
    const float k = static_cast<float>(1 / std::sqrt(2.0));
    expect3(state_->normal, k, 0, k);
    Shade_state_uv_set(state_, 0.5, 0.5, 0);
    expect3(state_->uvw, 0.2f + 0.3f, 0.5f, 2.5f);

    // A pole (v10) takes u along the edge from vertex 0 to vertex 2.
    Shade_state_triangle_set(state_, 2);
    expect3(state_->vertex_u, 0.2f, 0.4f, 0);
    Shade_state_uv_set(state_, 0.5, 0.25, 0.25); // h = 0.25 / 0.5
    EXPECT_FLOAT_EQ(state_->uvw[0], 0.2f * 0.5f);
    // A one-point tube (v02): u from vertices 1 and 2 only.
    Shade_state_triangle_set(state_, 3);
    Shade_state_uv_set(state_, 0.25, 0.25, 0.5);
    EXPECT_FLOAT_EQ(state_->uvw[0], 0.5f);
    // A flat triangle takes the face normal; a back-facing one negates it.
    ShadeTriangle& plain = Shade_scene.triangles->items[4];
    plain.flags |= SHADE_TRI_FLAT | SHADE_TRI_BACK;
    Shade_state_triangle_set(state_, 4);
    Shade_state_point_set(state_, 0.5, 0.5);
    expect3(state_->normal, 0, 0, -1);
}

TEST_F(Sample, ChainsApplyToTheirChannelsAndMarkTransparency)
{
    // "component" first: after a generator it would start a chained texture.
    scene("texture t\ncomponent transp\nconstant 0.5 0.5 0.5\nendtexture\n"
          "texture d\ncomponent diffuse\nconstant 1 0 0\nmap uv\nadd\nendtexture\n"
          "texture b\ncomponent bump 0.5\nconstant 0 1 0\nendtexture\n"
          "v 0 0 0 0 0 1\nv 1 0 0 0 0 1\nv 0 1 0 0 0 1\ntx t\nt 0 1 2\ntx d\nt 0 1 2\ntx b\nt 0 1 2\n");
    Shade_state_triangle_set(state_, 1);
    Shade_state_point_set(state_, 0.25, 0.25);
    Shade_state_uv_set(state_, 0.25, 0.25, 0.5);
    float transparency[3] = {0, 0, 0};
    Shade_textures_apply(state_, state_->texture, SHADE_TEX_TRANSP, transparency);
    // Transparency is combined as 1 - value: (1 - 0) * 0.5 inverted.
    expect3(transparency, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(state_->flags & SHADE_STATE_TRANSPARENT, SHADE_STATE_TRANSPARENT);
    float diffuse[3] = {0.2f, 0.2f, 0.2f};
    Shade_textures_apply(state_, state_->texture, SHADE_TEX_DIFFUSE, diffuse); // t acts on transparency only
    expect3(diffuse, 0.2f, 0.2f, 0.2f);
    Shade_state_triangle_set(state_, 2);
    Shade_textures_apply(state_, state_->texture, SHADE_TEX_DIFFUSE, diffuse);
    expect3(diffuse, 1.2f, 0.2f, 0.2f);
    // A constant bump tilts the normal by its colour times the factor.
    Shade_state_triangle_set(state_, 3);
    float normal[3] = {0, 0, 1};
    Shade_textures_apply(state_, state_->texture, SHADE_TEX_BUMP, normal);
    const float n = static_cast<float>(1 / std::sqrt(1.25));
    expect3(normal, 0, 0.5f * n, n);
}

TEST_F(Sample, ImageBumpsTiltAlongTheTangentFrame)
{
    // A bump map whose horizontal difference is 255 (half difference 1).
    std::vector<uint32_t> words(4, rgba(255, 127, 0));
    scene("texture b\nconstant 1 1 1\nendtexture\nv 0 0 0  0 0 1  0 0 0  1 0 0\nv 1 0 0  0 0 1  1 0 0  1 0 0\n"
          "v 0 1 0  0 0 1  0 1 0  1 0 0\ntx b\nt 0 1 2\n");
    ShadeTexture* t = Shade_texture_lookup("b", 0);
    t->flags = SHADE_TEX_IMAGE | SHADE_TEX_BUMP;
    t->map = SHADE_MAP_UV;
    t->bump_image.pixels = words.data();
    t->bump_image.width = t->bump_image.height = t->bump_image.rows_kept = 2;
    Shade_state_triangle_set(state_, 1);
    Shade_state_point_set(state_, 0.25, 0.25);
    Shade_state_uv_set(state_, 0.25, 0.25, 0.5);
    float normal[3] = {0, 0, 1};
    Shade_textures_apply(state_, t, SHADE_TEX_BUMP, normal);
    // d = (1, 127 / 255 * 2 - 1, 0); the tangent is x, the bitangent x cross z = -y.
    const float d1 = (127.0f / 255.0f - 0.5f) * 2.0f;
    float expected[3] = {1.0f, -d1, 1.0f};
    V3_normalize(expected);
    expect3(normal, expected[0], expected[1], expected[2]);
    t->bump_image.pixels = nullptr;
}

} // namespace

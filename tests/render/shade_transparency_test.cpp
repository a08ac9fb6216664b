// Transparent surfaces combined front to back along the eye ray: over the
// background, with the background left to the alpha channel of CAZ
// output, two layers, the inverse mode, an opaque layer behind, shadow-only
// objects, triangles cut by the near plane, and a deep stack of layers.
#include "image/image.h"
#include "render/shade_pixel.h"
#include "render/shade_projection.h"
#include "render/shade_transparency.h"
#include "tests/render/shading_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using render_test::expect_rgb;

class Transparency : public render_test::Shading {
protected:
    void SetUp() override
    {
        Shading::SetUp();
        // Camera at the origin looking down -z; screen depth = -z, so
        // nearer layers have smaller depths. Eye rays through the centre
        // of a 2 x 2 picture run straight down -z.
        float* m[] = {Shade_scene.view_matrix, Shade_scene.projection, Shade_scene.view_projection,
                      Shade_scene.ray_matrix};
        for (float* a : m)
            for (int i = 0; i < 16; ++i)
                a[i] = i % 5 == 0 ? 1.0f : 0.0f;
        Shade_scene.view_projection[10] = -1;
        // View space looks along +y: the view turns -z into +y.
        float* v = Shade_scene.view_matrix;
        v[5] = v[10] = 0;
        v[6] = 1;
        v[9] = -1;
        Shade_scene.screen.work_size[0] = Shade_scene.screen.work_size[1] = 2;
        Shade_background_set(0, 0, 1);
        Shade_engine.output_kind = IMAGE_PPM;
    }
    void TearDown() override
    {
        Shade_engine.output_kind = IMAGE_PPM;
        Shading::TearDown();
    }
    // A square layer at depth d (z = -d) of ambient colour c and
    // transparency t.
    int layer(float d, float r, float g, float b, float t)
    {
        ShadeSurface* s = surface("layer");
        Shade_surface_ambient_set(s, r, g, b);
        Shade_surface_diffuse_set(s, 0, 0, 0);
        Shade_surface_transp_set(s, t, t, t);
        return flat(0, 0, -d, 1, s);
    }
    // Shades the centre pixel with the nearest layer as the index
    // image's triangle.
    const float* shade(int nearest)
    {
        Shade_vertices_project(Shade_scene.vertices);
        Shade_triangles_setup(Shade_scene.triangles, Shade_scene.vertices);
        Shade_state_triangle_set(state_, nearest);
        state_->pixel[0] = state_->pixel[1] = 1;
        state_->depth = 1e20f;
        Shade_pixel_shade(state_);
        return state_->colour;
    }
};

TEST_F(Transparency, HalfTransparentSquareOverTheBackground)
{
    const int k = layer(2, 1, 0, 0, 0.5f);
    expect_rgb(shade(k), 0.5, 0, 0.5);
    EXPECT_FLOAT_EQ(state_->colour[3], 0.5f);
    EXPECT_EQ(state_->pixel_word, 0x7F7F007Fu); // alpha 127
    EXPECT_FLOAT_EQ(state_->depth, 2);          // the nearest hit's distance
}

TEST_F(Transparency, OutputWithAlphaKeepsTheLayersOwnColour)
{
    const int k = layer(2, 1, 0, 0, 0.5f);
    for (unsigned kind : {unsigned(IMAGE_CAZ), unsigned(IMAGE_CAZN), unsigned(IMAGE_SGI)}) {
        SCOPED_TRACE(kind);
        Shade_engine.output_kind = kind;
        expect_rgb(shade(k), 1, 0, 0);
        EXPECT_FLOAT_EQ(state_->colour[3], 0.5f);
    }
    Shade_invtransp_set(1); // the inverse mode mixes in the background all the same
    expect_rgb(shade(k), 0.5, 0, 0.5);
}

TEST_F(Transparency, LayersCombineFrontToBack)
{
    struct Case {
        const char* what;
        float far_transparency;
        unsigned kind;
        float rgb[3];
        float transparency;
    };
    const Case cases[] = {
        {"two transparent", 0.5f, IMAGE_PPM, {0.5f, 0.25f, 0.25f}, 0.25f},
        {"two transparent, alpha kept", 0.5f, IMAGE_CAZ, {0.5f, 0.5f, 0}, 0.25f},
        {"opaque behind", 0, IMAGE_PPM, {0.5f, 0.5f, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shade_init();
        Shade_engine_arrays_set(Shade_scene.triangles, Shade_scene.vertices);
        Shade_background_set(0, 0, 1);
        Shade_engine.output_kind = c.kind;
        layer(3, 0, 1, 0, c.far_transparency); // listed first: the walk must sort
        const int near = layer(2, 1, 0, 0, 0.5f);
        expect_rgb(shade(near), c.rgb[0], c.rgb[1], c.rgb[2]);
        EXPECT_FLOAT_EQ(state_->colour[3], c.transparency);
    }
}

TEST_F(Transparency, TrianglesCutByTheNearPlaneAreMetInSpace)
{
    layer(3, 0, 1, 0, 0.5f);
    const int near = layer(2, 1, 0, 0, 0.5f);
    Shade_vertices_project(Shade_scene.vertices);
    Shade_triangles_setup(Shade_scene.triangles, Shade_scene.vertices);
    Shade_scene.triangles->items[near].flags |= SHADE_TRI_CLIPPED;
    state_->screen[0] = state_->screen[1] = 0; // the centre pixel, straight down
    const float down[3] = {0, 0, -1};
    V3_copy(state_->view_direction, down);
    ASSERT_EQ(Shade_transparency_walk(state_), 2);
    expect_rgb(shade(near), 0.5, 0.25, 0.25);
}

TEST_F(Transparency, ShadowObjectsAreNeverGathered)
{
    const int k = layer(2, 1, 0, 0, 0.5f);
    Shade_scene.triangles->items[k].flags |= SHADE_TRI_SHADOW_OBJECT;
    expect_rgb(shade(k), 0, 0, 1); // the background alone
    EXPECT_EQ(Shade_transparency_walk(state_), 0);
}

TEST_F(Transparency, ThousandsOfLayersDoNotExhaustTheStack)
{
    const int n = 20000;
    const int first = layer(2 + (n + 1) * 0.001f, 1, 0, 0, 0.9f);
    ShadeSurface* veil = Shade_scene.triangles->items[first].surface;
    int nearest = 0;
    for (int i = n; i >= 1; --i)
        nearest = flat(0, 0, -(2 + i * 0.001f), 1, veil);
    const float* c = shade(nearest);
    // Red veils in front of blue: the blue left is 0.9^n, nothing.
    EXPECT_NEAR(c[0], 1, 1e-4);
    EXPECT_NEAR(c[2], 0, 1e-4);
    EXPECT_TRUE(std::isfinite(c[3]));
}

} // namespace

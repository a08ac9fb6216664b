// How much of a light reaches a point: falloff, cone and range worked out
// by hand; hard shadows with their attenuation; hard shadows on random
// scenes against brute-force shadow rays; soft shadows over the disc.
#include "render/shade_emission.h"
#include "render/shade_pixel.h"
#include "render/shade_projection.h"
#include "render/shade_shadow.h"
#include "runtime/formula.h"
#include "tests/render/shading_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using render_test::expect_rgb;

// Fixture that places a shading state at a chosen point and reads back how much of a light reaches
// it.
class LightStrength : public render_test::Shading {
protected:
    void SetUp() override
    {
        Shading::SetUp();
        fresh();
    }
    // A new scene (the old surfaces go) with its ground surface.
    void fresh()
    {
        // Shade_init drops the surfaces, so the ground surface is made again and put back on the
        // state.
        Shade_init();
        ground_ = surface("ground");
        state_->surface = ground_;
    }
    // The state at scene point p with normal +z.
    void at(float x, float y, float z)
    {
        const float p[3] = {x, y, z}, n[3] = {0, 0, 1};
        V3_copy(state_->point, p);
        V3_copy(state_->normal, n);
        // Shadow rays start from the point itself.
        V3_copy(state_->shadow_origin, p);
    }
    float strength(ShadeLight* l, float* colour = nullptr)
    {
        float L[3], c[3];
        // A caller that does not want the colour gets a scratch buffer instead.
        const float s = Shade_light_visibility(state_, l, L, colour ? colour : c);
        return s;
    }
    // The visibility of the light at the hit of a ray straight down on
    // triangle k at (x, y).
    float visibility_at(ShadeLight* l, int k, float x, float y)
    {
        // The surface is shaded at the hit before visibility is asked for, and the result is read
        // from state_->light_visibility rather than the return value.
        aim_down(k, x, y);
        Shade_surface_shade(state_);
        float L[3], c[3];
        Shade_light_visibility(state_, l, L, c);
        return state_->light_visibility;
    }
    ShadeSurface* ground_ = nullptr;
};

TEST_F(LightStrength, FalloffConeAndRange)
{
    struct Case {
        const char* what;
        void (*make)(ShadeLight*);
        float point[3];
        double strength;
    };
    const double root2 = std::sqrt(2.0);
    // The point-light numbers fit a falloff of 1/(0.1 + 0.4d + 0.2d²). At d = 1 that is 1/0.7; at
    // d = √2 it is 1/(0.1 + 0.4√2 + 0.4); with an axis, d is the distance along it, 2, giving
    // 1/1.7. Off the default cone's axis at 45°, the factor is (cos 45° + 1)/2. With a 60° cone it
    // is (1/√2 − 0.5)/0.5, where 0.5 = cos 60°; a 44.9° cone leaves the 45° point outside, at 0.
    const Case cases[] = {
        {"directional, no shadows", [](ShadeLight* l) { Shade_light_direction_set(l, 0, 0, 1); }, {0, 0, 0}, 1},
        {"light factor", [](ShadeLight* l) { Shade_light_direction_set(l, 0, 0, 1); l->effective_intensity = 0.5f; },
         {0, 0, 0}, 0.5},
        {"range", [](ShadeLight* l) { Shade_light_direction_set(l, 0, 0, 1); l->range[0] = 0.2f; l->range[1] = 0.6f; },
         {0, 0, 0}, 0.6},
        {"point light at distance 1", [](ShadeLight* l) { Shade_light_position_set(l, 0, 0, 1); }, {0, 0, 0},
         1 / 0.7},
        {"spot, default cone, on its axis", [](ShadeLight* l) {
             Shade_light_position_set(l, 0, 0, 1);
             Shade_light_spot_set(l, 0, 0, 0);
         }, {0, 0, 0}, 1 / 0.7},
        {"spot, default cone, off axis", [](ShadeLight* l) {
             Shade_light_position_set(l, 0, 0, 1);
             Shade_light_spot_set(l, 0, 0, 0);
         }, {1, 0, 0}, 1 / (0.1 + 0.4 * root2 + 0.4) * (1 / root2 + 1) / 2},
        {"spot, at the cone's edge", [](ShadeLight* l) {
             Shade_light_position_set(l, 0, 0, 1);
             Shade_light_spot_set(l, 0, 0, 0);
             Shade_light_angle_set(l, 44.9f);
         }, {1, 0, 0}, 0},
        {"spot, inside the cone", [](ShadeLight* l) {
             Shade_light_position_set(l, 0, 0, 1);
             Shade_light_spot_set(l, 0, 0, 0);
             Shade_light_angle_set(l, 60);
         }, {1, 0, 0}, 1 / (0.1 + 0.4 * root2 + 0.4) * (1 / root2 - 0.5) / 0.5},
        {"point with an axis pointing away", [](ShadeLight* l) {
             Shade_light_position_set(l, 0, 0, 1);
             Shade_light_direction_set(l, 0, 0, -1);
         }, {0, 0, 0}, 0},
        {"point with an axis: acts along it", [](ShadeLight* l) {
             Shade_light_position_set(l, 0, 0, 2);
             Shade_light_direction_set(l, 0, 0, 1);
         }, {5, 0, 0}, 1 / (0.1 + 0.8 + 0.8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        no_lights();
        ShadeLight* l = sun(0, 0, 1);
        // Each case starts from one sun with every flag cleared, so nothing casts shadows.
        l->flags = 0;
        // An unequal colour shows that the returned colour is the light's colour scaled by the
        // strength.
        Shade_light_color_set(l, 1, 0.5f, 0.25f);
        c.make(l);
        at(c.point[0], c.point[1], c.point[2]);
        float colour[3];
        EXPECT_NEAR(strength(l, colour), c.strength, 1e-5);
        expect_rgb(colour, c.strength, 0.5 * c.strength, 0.25 * c.strength);
    }
}

class HardShadow : public LightStrength {
protected:
    // Ground at z = 0 and an occluder at the height over the origin; a sun
    // straight above that casts shadows.
    ShadeLight* scene_with_occluder(float height)
    {
        // The ground is made first, so it is triangle 1 and the roof is triangle 2.
        flat(0, 0, 0, 50, ground_);
        flat(0, 0, height, 1, surface("roof"));
        ShadeLight* l = sun(0, 0, 1);
        l->flags |= SHADE_LIGHT_SHADOWS;
        Shade_lights_project(Shade_scene.triangles, Shade_scene.vertices);
        return &Shade_scene.lights->items[0];
    }
    // Rays are aimed at triangle 1, the ground.
    float visibility_at(ShadeLight* l, float x, float y) { return LightStrength::visibility_at(l, 1, x, y); }
};

TEST_F(HardShadow, AttenuationByTheOccludersDistance)
{
    struct Case {
        float height;
        bool attenuated;
        double visibility;
    };
    // With attenuation (0.1, 0.5, 0.1), visibility is 1 − 1/(0.1 + h(0.5 + 0.1h)). At h = 1 that
    // is 1 − 1/0.7, below 0, so the result is 0. At h = 100 it is 1 − 1/1050.1, about 0.99905.
    const Case cases[] = {
        {1, false, 0},
        {1, true, 0}, // 1 - 1 / 0.7 is below 0
        {100, true, 1 - 1 / (0.1 + 100 * (0.5 + 100 * 0.1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " " << c.attenuated);
        fresh();
        ShadeLight* l = scene_with_occluder(c.height);
        if (c.attenuated)
            Shade_light_shadow_attenuation_set(l, 0.1f, 0.5f, 0.1f);
        EXPECT_NEAR(visibility_at(l, 0.5f, 0.5f), c.visibility, 1e-5);
        // The occluder's distance is recorded as a negative height.
        EXPECT_NEAR(state_->occluder_distance, -c.height, 1e-3);
        EXPECT_EQ(visibility_at(l, 10, 10), 1.0f); // beside the occluder
    }
}

TEST_F(HardShadow, LitFromBelowCountsAsBlockedAtDistanceZero)
{
    ShadeLight* l = scene_with_occluder(1);
    // Pointing the sun down lights the ground from below, so even the point beside the roof is
    // blocked, with distance 0.
    Shade_light_direction_set(l, 0, 0, -1);
    Shade_light_shadow_attenuation_set(l, 0.1f, 0.5f, 0.1f);
    // The light's matrix is rebuilt after its direction changes.
    Shade_light_matrix_build(l, l->shine);
    EXPECT_EQ(visibility_at(l, 10, 10), 0.0f);
    EXPECT_EQ(state_->occluder_distance, 0.0f);
}

TEST_F(HardShadow, DimSurfacesAndLightsLetSomeLightThrough)
{
    ShadeLight* l = scene_with_occluder(1);
    // Triangle 2 is the roof; dimming it by 0.5 lets half the light through.
    Shade_surface_shadow_dim_set(Shade_scene.triangles->items[2].surface, 0.5f); // lets half through
    EXPECT_NEAR(visibility_at(l, 0.5f, 0.5f), 0.5, 1e-6);
    Shade_light_dim_set(l, 0.5f);
    // With the light also dimmed by 0.5 the result is 0.75, which equals 1 − 0.5 × 0.5.
    EXPECT_NEAR(visibility_at(l, 0.5f, 0.5f), 0.75, 1e-6);
}

TEST_F(HardShadow, RandomScenesAgreeWithShadowRays)
{
    // The fixed seed makes every run build the same twelve scenes.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0, 1);
    for (int scene = 0; scene < 12; ++scene) {
        SCOPED_TRACE(scene);
        fresh();
        flat(0, 0, 0, 20, ground_);
        ShadeSurface* leaves = surface("leaves");
        for (int k = 0; k < 40; ++k) {
            const float cx = unit(random) * 8 - 4, cy = unit(random) * 8 - 4, h = 1.0f + unit(random) * 3;
            int v[3];
            for (int& i : v)
                i = vertex(cx + unit(random) * 2 - 1, cy + unit(random) * 2 - 1, h + unit(random) - 0.5f);
            triangle(v[0], v[1], v[2], leaves);
        }
        const float tilt = unit(random) * 0.8f, turn = unit(random) * 6.28f;
        ShadeLight* l = sun(tilt * std::cos(turn), tilt * std::sin(turn), 1);
        l->flags |= SHADE_LIGHT_SHADOWS;
        // Odd scenes switch the light's grid on and even ones leave it off, so both settings are
        // compared against the rays.
        l->grid_on = static_cast<int16_t>(scene % 2);
        Shade_lights_project(Shade_scene.triangles, Shade_scene.vertices);
        l = &Shade_scene.lights->items[0];
        const float eps = Shade_scene.options.shadow_epsilon;
        int blocked = 0, free = 0;
        for (int sample = 0; sample < 300; ++sample) {
            // Points sit at the shadow epsilon, just above the ground.
            const float p[3] = {unit(random) * 10 - 5, unit(random) * 10 - 5, eps};
            // Brute force: a ray from the point toward the light against
            // every triangle; points near an edge are left out.
            bool hit = false, near_edge = false;
            const ShadeTriangleList* tris = Shade_scene.triangles;
            // The loop starts at 2, skipping the unused triangle 0 and the ground.
            for (int k = 2; k < tris->count; ++k) {
                const ShadeVertex* vs = Shade_scene.vertices->items;
                const float* p0 = vs[tris->items[k].vertex[0]].position;
                float e1[3], e2[3];
                V3_sub(e1, vs[tris->items[k].vertex[1]].position, p0);
                V3_sub(e2, vs[tris->items[k].vertex[2]].position, p0);
                double out[3];
                // Hits at or below the epsilon are ignored, as they lie at the point's own level.
                if (!Shade_ray_plane_hit(out, p0, e1, e2, p, l->toward) || out[2] <= eps)
                    continue;
                // The smallest of the three barycentric weights is negative outside the triangle.
                // Within 1e-3 of an edge the two methods may disagree, so those points are
                // skipped.
                const double edge = std::min({out[0], out[1], 1 - out[0] - out[1]});
                near_edge = near_edge || std::fabs(edge) < 1e-3;
                hit = hit || edge >= 0;
            }
            if (near_edge)
                continue;
            V3_copy(state_->shadow_origin, p);
            const float seen = Shade_shadow_test(state_, l, p);
            // Shade_shadow_test must return exactly 0 when, and only when, a ray is blocked.
            ASSERT_EQ(seen == 0.0f, hit) << sample << " at " << p[0] << " " << p[1];
            (hit ? blocked : free)++;
        }
        // Each scene must give both outcomes more than ten times so that neither side goes
        // untested.
        EXPECT_GT(blocked, 10);
        EXPECT_GT(free, 10);
    }
}

class SoftShadow : public LightStrength {
protected:
    // A sun straight above with a 16-sample disc of radius 0.5, no jitter
    // and no turn between samples, so that every sample keeps its place.
    ShadeLight* soft_sun()
    {
        ShadeLight* l = sun(0, 0, 1);
        l->flags |= SHADE_LIGHT_SHADOWS;
        l->samples = 16;
        l->disc_radius = 0.5f;
        l->jitter = 0;
        l->spin = 0;
        // The light's matrix is rebuilt after the sample settings change.
        Shade_light_matrix_build(l, l->shine);
        return l;
    }
    // A small occluder one unit up over disc sample k (light space).
    void occluder_over(const ShadeLight* l, const ShadeSampleDisc* disc, int k, ShadeSurface* s)
    {
        int v[3];
        const float corners[3][2] = {{-0.03f, -0.03f}, {0.03f, -0.03f}, {0, 0.03f}};
        for (int i = 0; i < 3; ++i) {
            // The sample's unit-disc position is scaled by the radius 0.5 and turned into world
            // space by the light's rotation.
            const float ls[3] = {(disc->samples[k].unit[0] + corners[i][0]) * 0.5f,
                                 (disc->samples[k].unit[1] + corners[i][1]) * 0.5f, 0};
            float w[3];
            M4_transform_vector_to(w, l->rotation, ls);
            v[i] = vertex(w[0], w[1], 1);
        }
        triangle(v[0], v[1], v[2], s);
    }
    float soft_visibility(const std::vector<int>& blocked)
    {
        fresh();
        ShadeLight* l = soft_sun();
        // A disc made with the same count, radius, jitter and turn gives the sample positions used
        // by the light's own disc.
        ShadeSampleDisc* disc = Shade_sample_disc_new(16, 0.5f, 0, 0);
        const int ground = flat(0, 0, 0, 10, ground_);
        ShadeSurface* roof = surface("roof");
        for (int k : blocked)
            occluder_over(l, disc, k, roof);
        Shade_sample_disc_free(disc);
        Shade_lights_project(Shade_scene.triangles, Shade_scene.vertices);
        l = &Shade_scene.lights->items[0];
        EXPECT_NE(l->disc, nullptr);
        // The state needs a projection list before soft shadows can be traced.
        if (!state_->soft_shadows)
            state_->soft_shadows = Shade_proj_list_new(1);
        return visibility_at(l, ground, 0, 0);
    }
};

TEST_F(SoftShadow, OuterSamplesDecideBeforeTheInnerOnes)
{
    // 16 samples: the first 6 are the inner ones, 6 to 15 the outer ones.
    struct Case {
        const char* what;
        std::vector<int> blocked;
        double visibility;
    };
    // With no outer sample blocked, the inner samples are never tested. Once an outer one is
    // blocked, all 16 count: one outer gives SF_smooth(15/16), and one outer plus one inner gives
    // SF_smooth(14/16). With every outer sample blocked the result is 0.
    const Case cases[] = {
        {"nothing blocks", {}, 1},
        {"only inner samples blocked: lit without the inner phase", {0, 3}, 1},
        {"one outer sample blocked", {10}, SF_smooth(15.0 / 16)},
        {"one outer and one inner", {10, 2}, SF_smooth(14.0 / 16)},
        {"every outer sample blocked", {6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(soft_visibility(c.blocked), c.visibility, 1e-6);
    }
}

} // namespace

// Projection into the screen and into the lights' space: near-plane state
// and boxes, sample discs, the shadow-casting rules, sorted projection lists
// and the nearest-hit search against brute force, with and without the
// light grid, and light passing through transparent surfaces.
#include "render/shade_grid.h"
#include "render/shade_projection.h"
#include "render/shade_scene.h"
#include "render/shade_scene_setup.h"
#include "runtime/matrix.h"
#include "tests/render/render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace {

using render_test::Printed;
using render_test::read_scene;
using render_test::Scene;

// Row-major 4×4 identity, used as the view-projection in the near-plane test.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Each scene in this file declares one light, and light() reaches it as the first item of the
// scene's light list.
class Projection : public render_test::Engine {
protected:
    ShadeLight& light() { return Shade_scene.lights->items[0]; }
};

TEST_F(Projection, NearPlaneFacingAndBoxes)
{
    // Camera at the origin looking down -z (view space looks along +y, z
    // up: the view turns -z into +y), near plane at depth 1; the projection
    // turns view space back, so screen boxes are in scene x and y.
    const float turn[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    std::memcpy(Shade_scene.view_matrix, turn, sizeof turn);
    // The projection is the transpose of the turn, which for this rotation is its inverse, so view
    // followed by projection gives back scene x and y for the boxes.
    M4_transpose(Shade_scene.projection, turn);
    std::memcpy(Shade_scene.view_projection, kIdentity, sizeof kIdentity);
    // With the near plane at depth 1, vertices at z = -3 lie in front of it and vertices at z = 0
    // or behind the camera do not.
    Shade_near_set(1);
    scene("v 0 0 -3 0 0 1\nv 2 0 -3 0 0 1\nv 0 2 -3 0 0 1\n" // 0-2 in front
          "v 2 0 0 0 0 1\nv 0 2 0 0 0 1\n"                  // 3-4 behind
          "v 5 5 5 0 0 -5\n"                                // 5 behind
          "t 0 1 2\nt 0 1 4\nt 0 3 4\nt 5 3 4\nt 0 2 1\n");
    // Triangles are numbered from 1: the scene's first triangle is items[1], so the loop below
    // checks items 1 to 5 and items[4] is the fourth, hidden one.
    ShadeTriangle* t = Shade_scene.triangles->items;
    t[4].box[0] = 7; // a hidden triangle keeps its old box
    // Vertices are projected before triangle setup because the setup reads their projected values.
    Shade_vertices_project(Shade_scene.vertices);
    Shade_triangles_setup(Shade_scene.triangles, Shade_scene.vertices);
    struct Expected {
        uint16_t flags;
        float box[4];
    };
    // Worked for triangle 0 3 4: depth runs from 3 at vertex 0 to 0 at vertex 3 and reaches 1 two
    // thirds of the way, where x = 2 × 2/3 = 4/3.
    const float third = 4.0f / 3.0f;
    const Expected expected[] = {
        {0, {0, 0, 2, 2}},
        {SHADE_TRI_CLIPPED, {0, 0, 2, third}}, // one vertex behind: a quadrilateral in front
        {SHADE_TRI_CLIPPED, {0, 0, third, third}}, // two behind: a smaller triangle
        {SHADE_TRI_HIDDEN, {7, 0, 0, 0}},
        {SHADE_TRI_BACK, {0, 0, 2, 2}}, // wound against its normals
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i + 1);
        const ShadeTriangle& tri = t[i + 1];
        EXPECT_EQ(tri.flags & (SHADE_TRI_HIDDEN | SHADE_TRI_CLIPPED | SHADE_TRI_BACK), expected[i].flags);
        // A hidden triangle is checked only on box[0], the value set to 7 before setup.
        const int box_values = expected[i].flags & SHADE_TRI_HIDDEN ? 1 : 4;
        for (int k = 0; k < box_values; ++k)
            EXPECT_NEAR(tri.box[k], expected[i].box[k], 1e-5);
    }
    // edge1 of the first triangle is vertex 1 minus vertex 0, which has x = 2.
    EXPECT_NEAR(t[1].edge1[0], 2.0f, 1e-6);
    EXPECT_EQ(Shade_scene.clipped_triangles, 2);
}

TEST(SampleDisc, CountsAndSpiral)
{
    struct Case {
        int n, inner;
    };
    // Each case pairs a sample count with the inner count the disc is expected to hold, and
    // outer_count, a float, holds the rest.
    for (const Case& c : {Case{4, 4}, Case{30, 10}, Case{2, 2}, Case{100, 33}}) {
        SCOPED_TRACE(c.n);
        ShadeSampleDisc* d = Shade_sample_disc_new(c.n, 2.0f, 0.5f, 1.0f);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->count, c.n);
        EXPECT_EQ(d->inner_count, c.inner);
        EXPECT_EQ(d->outer_count, static_cast<float>(c.n - c.inner));
        EXPECT_FLOAT_EQ(d->jitter, 0.5f / c.n);
        const ShadeSample& last = d->samples[c.n - 1];
        // The last sample lies on the unit y axis at 1/√n, and its scaled y is 0.
        EXPECT_FLOAT_EQ(last.unit[1], static_cast<float>(1 / std::sqrt(c.n)));
        EXPECT_EQ(last.scaled[1], 0.0f);
        // The first sample sits at radius √(2/n); unit x is r sin a, and scaled y is r cos a times
        // the 2.0 scale passed in.
        const double r = std::sqrt(2.0 / c.n), a = 3.883222185511432;
        EXPECT_NEAR(d->samples[0].unit[0], r * std::sin(a), 1e-6);
        EXPECT_NEAR(d->samples[0].scaled[1], 2 * r * std::cos(a), 1e-6);
        for (int k = 0; k < c.n; ++k)
            EXPECT_EQ(d->samples[k].hit, -1);
        Shade_sample_disc_free(d);
    }
    // A disc of zero samples is not built.
    EXPECT_EQ(Shade_sample_disc_new(0, 1, 0, 1), nullptr);
}

TEST_F(Projection, ShadowsOffWhenNothingCasts)
{
    // The only surface is noshadow, so no triangle can cast.
    scene("surface ground\nnoshadow\nendsurface\nlight sun 1\ndirectional 0 0 1\nshadow\nendlight\n"
          "sf ground\nv 0 0 0 0 0 1\nv 1 0 0 0 0 1\nv 0 1 0 0 0 1\nt 0 1 2\n");
    Shade_lights_project(Shade_scene.triangles, Shade_scene.vertices);
    ASSERT_NE(light().projection, nullptr);
    // The projection list exists but is empty, and both the light's shadow flag and the scene's
    // shadows_on switch off.
    EXPECT_EQ(light().projection->count, 0);
    EXPECT_FALSE(light().flags & SHADE_LIGHT_SHADOWS);
    EXPECT_EQ(Shade_scene.options.shadows_on, 0);
    float lo[3], hi[3];
    // An empty list still yields a box, from -0.1 to 0.1; a null list returns 0.
    ASSERT_EQ(Shade_proj_list_bounding_box(light().projection, lo, hi), 1);
    EXPECT_FLOAT_EQ(lo[0], -0.1f);
    EXPECT_FLOAT_EQ(hi[2], 0.1f);
    EXPECT_EQ(Shade_proj_list_bounding_box(nullptr, lo, hi), 0);
}

TEST_F(Projection, WhoCastsAShadow)
{
    // The light names which surfaces cast, the surfaces which lights.
    scene("light sun 1\ndirectional 0 0 1\nshadow\nshadow surface named\nnoshadow surface refused\nendlight\n"
          "surface plain\nendsurface\nsurface quiet\nnoshadow\nendsurface\nsurface named\nnoshadow\nendsurface\n"
          "surface refused\nendsurface\nsurface picky\nnoshadow light sun\nendsurface\n"
          "surface always\nnoshadow\nshadow light sun\nendsurface\n"
          "v 0 0 0 0 0 1\nv 1 0 0 0 0 1\nv 0 1 0 0 0 1\n"
          "sf plain\nt 0 1 2\nsf quiet\nt 0 1 2\nsf named\nt 0 1 2\nsf refused\nt 0 1 2\nsf picky\nt 0 1 2\n"
          "sf always\nt 0 1 2\n");
    // Triangles 1 to 6 use surfaces in declaration order: plain casts by default, quiet does not,
    // named casts because the light names it, refused is refused by the light, picky refuses this
    // light, and always names it.
    Shade_lights_project(Shade_scene.triangles, Shade_scene.vertices);
    std::set<int> casting;
    for (int i = 0; i < light().projection->count; ++i)
        casting.insert(light().projection->items[i].triangle);
    EXPECT_EQ(casting, (std::set<int>{1, 3, 6}));
}

TEST(ProjectionEntries, BarycentricEdgesCountAsInside)
{
    // Zero-initialised, since only hit_weight is written.
    ShadeState state{};
    const float origin[3] = {0, 0, 5}, e1[3] = {1, 0, 0}, e2[3] = {0, 1, 0};
    struct Case {
        float x, y;
        int inside;
    };
    // Points on an edge or a corner count as inside: (0, 0.5) on e2, (0.5, 0.5) on the far edge,
    // (1, 0) at a corner, while (0.6, 0.6) is beyond the far edge.
    const Case cases[] = {{0, 0.5f, 1}, {0.5f, 0.5f, 1}, {0.25f, 0.25f, 1}, {-0.001f, 0.5f, 0}, {0.6f, 0.6f, 0}, {1, 0, 1}};
    for (const Case& c : cases) {
        const float p[2] = {c.x, c.y};
        EXPECT_EQ(Shade_proj_entry_barycentric(&state, origin, e1, e2, p), c.inside) << c.x << " " << c.y;
    }
    const float p[2] = {0.25f, 0.5f};
    Shade_proj_entry_barycentric(&state, origin, e1, e2, p);
    // p = origin + w0·e1 + w1·e2 with e1 and e2 the unit axes, so (0.25, 0.5) gives weights 0.25
    // and 0.5.
    EXPECT_DOUBLE_EQ(state.hit_weight[0], 0.25);
    EXPECT_DOUBLE_EQ(state.hit_weight[1], 0.5);
    const float flat[3] = {2, 0, 0};
    // An edge parallel to e1 makes the triangle degenerate, and it reports outside.
    EXPECT_EQ(Shade_proj_entry_barycentric(&state, origin, e1, flat, p), 0);
}

TEST_F(Projection, LightPassesThroughTransparentSurfaces)
{
    // Two glass squares (transmission 0.8 each) over an opaque one, the
    // light from above.
    std::ostringstream text;
    text << "light sun 1\ndirectional 0 0 1\nshadow\nendlight\nsurface glass\ntransp 0.8 0.8 0.8\nendsurface\n";
    // Vertices 0–3 lie at z = 3, 4–7 at z = 2, 8–11 at z = 1, so triangles 1 and 2 are the top
    // glass, 3 and 4 the lower glass, and 5 and 6 opaque.
    for (int z : {3, 2, 1}) {
        text << "v -1 -1 " << z << " 0 0 1\nv 1 -1 " << z << " 0 0 1\nv 1 1 " << z << " 0 0 1\n";
        text << "v -1 1 " << z << " 0 0 1\n";
    }
    text << "sf glass\nt 0 1 2\nt 0 2 3\nt 4 5 6\nt 4 6 7\nsf Default\nt 8 9 10\nt 8 10 11\n";
    scene(text.str());
    Shade_lights_project(Shade_scene.triangles, Shade_scene.vertices);
    ASSERT_EQ(light().projection->count, 6);
    int hit = 0;
    // Opaque shadows: the topmost glass blocks.
    float depth = Shade_proj_nearest_hit(state_, &light(), 0.2f, 0.3f, &hit);
    // The value returned is the blocker's height here, z = 3.
    EXPECT_FLOAT_EQ(depth, 3.0f);
    EXPECT_TRUE(hit == 1 || hit == 2);
    // Through glass: the first lets 0.8 on, the second leaves 0.64 < 0.7.
    Shade_scene.options.shadow_transp = 1;
    depth = Shade_proj_nearest_hit(state_, &light(), 0.2f, 0.3f, &hit);
    EXPECT_FLOAT_EQ(depth, 2.0f);
    EXPECT_TRUE(hit == 3 || hit == 4);
    // The entry transparency is 0.8 for glass triangle 1 and 0 for opaque triangle 5.
    EXPECT_FLOAT_EQ(Shade_proj_entry_transparency(state_, &light(), 1, 0.3, 0.3), 0.8f);
    EXPECT_FLOAT_EQ(Shade_proj_entry_transparency(state_, &light(), 5, 0.3, 0.3), 0.0f);
    // Outside every square: no hit.
    EXPECT_EQ(Shade_proj_nearest_hit(state_, &light(), 5, 5, &hit), -1e20f);
    // A light that is not directional has no hits.
    light().flags &= static_cast<uint16_t>(~SHADE_LIGHT_DIRECTIONAL);
    // -1e20 marks a miss, both outside every triangle and for a light without the directional
    // flag.
    EXPECT_EQ(Shade_proj_nearest_hit(state_, &light(), 0.2f, 0.3f, &hit), -1e20f);
}

// Random level triangles at distinct heights under a light from above.
std::string random_levels(int n, unsigned seed)
{
    // A fixed seed builds the same scene on every run.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> place(-5, 5), size(0.2f, 3);
    std::ostringstream text;
    text << "light sun 1\ndirectional 0 0 1\nshadow\nendlight\nsf Default\n";
    for (int i = 0; i < n; ++i) {
        // Each i adds 0.01, and the extra is at most 0.006, so heights rise strictly with i and no
        // two triangles tie.
        const float x = place(random), y = place(random), z = 0.01f * i + 0.001f * (random() % 7);
        const float a = size(random), b = size(random), c = size(random);
        text << "v " << x << " " << y << " " << z << " 0 0 1\n";
        // Corners are (x, y), (x + a, y + 0.3c) and (x - 0.2b, y + b).
        text << "v " << x + a << " " << y + c * 0.3f << " " << z << " 0 0 1\n";
        text << "v " << x - b * 0.2f << " " << y + b << " " << z << " 0 0 1\n";
    }
    for (int i = 0; i < n; ++i)
        text << "t " << 3 * i << " " << 3 * i + 1 << " " << 3 * i + 2 << "\n";
    return text.str();
}

TEST_F(Projection, SortedListsAndNearestHitsAgainstBruteForce)
{
    const int n = 300;
    scene(random_levels(n, 7));
    Shade_lights_project(Shade_scene.triangles, Shade_scene.vertices);
    const ShadeProjList* list = light().projection;
    // Every triangle casts, so there is one entry per triangle.
    ASSERT_EQ(list->count, n);
    std::set<int> numbers;
    for (int i = 0; i < list->count; ++i) {
        numbers.insert(list->items[i].triangle);
        if (i > 0) {
            // Entries are sorted by box[2], never decreasing.
            EXPECT_LE(list->items[i - 1].box[2], list->items[i].box[2]);
        }
    }
    EXPECT_EQ(static_cast<int>(numbers.size()), n);
    // A set of n numbers with minimum 1 and maximum n means each triangle from 1 to n appears
    // exactly once.
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), n);
    ASSERT_NE(light().grid, nullptr);
    // A fresh light's grid size is 5, and the projection grid takes it.
    EXPECT_EQ(light().grid->nx, 5); // the light's own grid size

    std::mt19937 random(11);
    // The sampled range runs past the triangles, so some points miss everything.
    std::uniform_real_distribution<float> place(-6, 7);
    int hits = 0;
    for (int k = 0; k < 2000; ++k) {
        const float x = place(random), y = place(random);
        // Brute force: the nearest (least deep) entry holding the point.
        int best = 0;
        double best_depth = 1e30;
        for (int i = 0; i < list->count; ++i) {
            const ShadeProjEntry& e = list->items[i];
            const float p[2] = {x, y};
            if (!Shade_proj_entry_barycentric(state_, e.origin, e.edge1, e.edge2, p))
                continue;
            // The depth at the point is interpolated from the entry's origin and edges by the hit
            // weights, and the least depth wins.
            const double d = e.origin[2] + state_->hit_weight[0] * e.edge1[2] + state_->hit_weight[1] * e.edge2[2];
            if (d < best_depth) {
                best_depth = d;
                best = e.triangle;
            }
        }
        // Each point is searched with the light grid on and then off, and both results must agree
        // with brute force.
        for (int16_t grid : {1, 0}) {
            light().grid_on = grid;
            int hit = -1;
            const float depth = Shade_proj_nearest_hit(state_, &light(), x, y, &hit);
            if (!best) {
                EXPECT_EQ(depth, -1e20f) << x << " " << y;
                continue;
            }
            EXPECT_EQ(hit, best) << x << " " << y << " grid " << grid;
            // The search returns the brute-force depth negated.
            EXPECT_NEAR(depth, -best_depth, 1e-5);
        }
        hits += best != 0;
    }
    // At least 200 of the 2000 points must hit, so the comparison is not made on misses alone.
    EXPECT_GT(hits, 200);
}

} // namespace

namespace {

TEST(ShadingStates, OneTableOfTwoStatesForTheProcess)
{
    // Freeing first starts from no table: the mark reads -1 and there is no first state.
    Shade_parallel_free();
    EXPECT_EQ(Shade_engine.setup_mark, -1);
    EXPECT_EQ(Shade_state_first(), nullptr);
    ShadeStateTable* table = Shade_parallel_setup();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->count, 2); // no workers: one state used, one spare
    EXPECT_EQ(Shade_engine.setup_mark, 0);
    EXPECT_EQ(Shade_state_first(), table->states[0]);
    EXPECT_EQ(Shade_state_first()->triangle, nullptr);
    // After a list is attached to state 0, a second setup returns the same table rather than
    // building a new one.
    table->states[0]->soft_shadows = Shade_proj_list_new(1);
    EXPECT_EQ(Shade_parallel_setup(), table);
    Shade_parallel_free();
}

} // namespace

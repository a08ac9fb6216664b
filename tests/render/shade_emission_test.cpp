// Light carried from emitting surfaces to the vertices (worked out by
// hand), the sorted vertex order and its search, and the ray-triangle test
// against an independent double-precision one on random rays.
#include "render/shade_emission.h"
#include "tests/render/shading_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using render_test::expect_rgb;

class Emission : public render_test::Shading {
protected:
    // An emitting triangle (0,0,0) (2,0,0) (0,2,0) facing +z: area 2,
    // centre (2/3, 2/3, 0).
    ShadeSurface* emitter(float r, float g, float b)
    {
        ShadeSurface* s = surface("lamp");
        Shade_surface_emission_set(s, r, g, b);
        triangle(vertex(0, 0, 0), vertex(2, 0, 0), vertex(0, 2, 0), s);
        return s;
    }
    const float* light_of(int v) { return Shade_engine.vertex_light->items[v].light; }
    void run(int steps)
    {
        Shade_scene.options.emission_on = 1;
        Shade_scene.options.emission_count = static_cast<int16_t>(steps);
        ASSERT_EQ(Shade_emission_prepass(state_), 1);
    }
};

TEST_F(Emission, VertexStraightInFrontGetsAreaOverAttenuation)
{
    emitter(1, 0.5f, 0);
    const int q = vertex(0.5f, 0.5f, 1, 0, 0, -1); // one unit above, facing it
    const int centre = vertex(2.0f / 3, 2.0f / 3, 0, 0, 0, 1);
    // A / att(1) with att(r) = r^2 + r + 1: 2 / 3.
    for (int steps : {1, 3}) { // three steps gather three times, then divide by 3
        SCOPED_TRACE(steps);
        run(steps);
        expect_rgb(light_of(q), 2.0 / 3, 1.0 / 3, 0);
        EXPECT_TRUE(Shade_engine.vertex_light->items[q].flags & SHADE_VERTEX_LIT);
        expect_rgb(light_of(centre), 0, 0, 0); // r = 0: no centre term
        expect_rgb(light_of(0), 0, 0, 0);      // its own corners lie in its plane
    }
}

TEST_F(Emission, VertexBesideTheTriangleGetsTheCosineTerm)
{
    ShadeSurface* lamp = emitter(1, 1, 1);
    Shade_surface_emission_attenuation_set(lamp, 1, 0, 1); // att(r) = r^2 + 1
    // At (2/3, 2/3 + 3, 4): D = (0, 3, 4), r = 5, a = D.n = 4; the vertex
    // faces straight back: b = -4/5. e = a b / r / att = 16/25 / 26; times A.
    const int q = vertex(2.0f / 3, 2.0f / 3 + 3, 4, 0, 0, -1);
    run(1);
    const double expected = 2.0 * (4.0 * 0.8 / 5.0 / 26.0);
    expect_rgb(light_of(q), expected, expected, expected, 1e-6);
}

TEST_F(Emission, NothingEmitsOrNothingReaches)
{
    struct Case {
        const char* what;
        float emission;
        float quadratic; // emission attenuation's last coefficient
    };
    for (const Case& c : {Case{"no emitting surface", 0, 1}, Case{"no finite reach", 1, 0}}) {
        SCOPED_TRACE(c.what);
        Shade_init();
        Shade_engine_arrays_set(Shade_scene.triangles, Shade_scene.vertices);
        ShadeSurface* lamp = emitter(c.emission, c.emission, c.emission);
        Shade_surface_emission_attenuation_set(lamp, 1, 1, c.quadratic);
        vertex(0.5f, 0.5f, 1, 0, 0, -1);
        vertex(5, 5, 5, -1, -1, -1);
        run(2);
        for (int v = 0; v < Shade_engine.vertex_light->count; ++v)
            expect_rgb(light_of(v), 0, 0, 0);
    }
}

TEST_F(Emission, LightPassesOnInLaterSteps)
{
    // A lit receiver triangle above the lamp lights a vertex the lamp
    // cannot see (behind the lamp's plane) in the second step only.
    emitter(1, 1, 1);
    ShadeSurface* wall = surface("wall");
    const int a = vertex(0, 0, 1, 0, 0, -1), b = vertex(2, 0, 1, 0, 0, -1), c = vertex(0, 2, 1, 0, 0, -1);
    triangle(a, c, b, wall);
    const int hidden = vertex(0.5f, 0.5f, 0.5f, 0, 0, 1); // between, facing the wall
    const int below = vertex(0.5f, 0.5f, -1, 0, 0, 1);    // under the lamp, facing it from behind
    run(1);
    const float first = light_of(below)[0];
    EXPECT_EQ(first, 0.0f);
    EXPECT_GT(light_of(hidden)[0], 0.0f);
    run(2);
    EXPECT_GT(light_of(below)[0], 0.0f);
    EXPECT_TRUE(Shade_engine.vertex_light->items[a].flags & SHADE_VERTEX_LIT);
}

TEST(VertexOrder, SortAndSearch)
{
    ShadeVertexOrder* order = Shade_vertex_order_new(0);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->capacity, 1);
    EXPECT_EQ(Shade_vertex_order_search(order, 5), -1);
    const float keys[] = {3, 1, 2, 2, -4, 7, NAN};
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(Shade_hit_list_push(order, i, keys[i]), 1);
    Shade_vertex_order_sort(order);
    const float sorted[] = {-4, 1, 2, 2, 3, 7};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(order->items[i].key, sorted[i]);
    EXPECT_TRUE(std::isnan(order->items[6].key));
    struct Case {
        float value;
        int index;
    };
    for (const Case& c : {Case{-5, -1}, Case{-4, 0}, Case{2, 3}, Case{2.5f, 3}, Case{100, 5}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Shade_vertex_order_search(order, c.value), c.index);
    }
    // Two entries are swapped when out of order.
    order->count = 2;
    order->items[0] = {1, 5};
    order->items[1] = {2, 4};
    Shade_vertex_order_sort(order);
    EXPECT_EQ(order->items[0].index, 2);
    Shade_vertex_order_free(order);
    Shade_vertex_order_free(nullptr);
}

TEST(VertexOrder, SortedAndReversedRunsSortQuickly)
{
    // A long already-sorted list (as a generated stem's vertices come)
    // and its reverse: a quadratic sort would take minutes under the
    // sanitizers; the benchmark measures the time properly.
    const int n = 200000;
    ShadeVertexOrder* order = Shade_vertex_order_new(n);
    for (int pass = 0; pass < 2; ++pass) {
        order->count = 0;
        for (int i = 0; i < n; ++i)
            Shade_hit_list_push(order, i, static_cast<float>(pass == 0 ? i : n - i));
        Shade_vertex_order_sort(order);
        for (int i = 1; i < n; ++i)
            ASSERT_LE(order->items[i - 1].key, order->items[i].key);
    }
    Shade_vertex_order_free(order);
}

// An independent ray-triangle test: the plane hit by its normal, then the
// inside test by the signs of three edge cross products.
struct Reference {
    bool hit;
    double t, u, v;
};

Reference reference_hit(const double* p0, const double* p1, const double* p2, const double* o, const double* d)
{
    auto sub = [](const double* a, const double* b, double* r) {
        for (int i = 0; i < 3; ++i)
            r[i] = a[i] - b[i];
    };
    auto cross = [](const double* a, const double* b, double* r) {
        r[0] = a[1] * b[2] - a[2] * b[1];
        r[1] = a[2] * b[0] - a[0] * b[2];
        r[2] = a[0] * b[1] - a[1] * b[0];
    };
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    double e1[3], e2[3], n[3], w[3];
    sub(p1, p0, e1);
    sub(p2, p0, e2);
    cross(e1, e2, n);
    const double nd = dot(n, d);
    sub(p0, o, w);
    Reference r{false, dot(n, w) / nd, 0, 0};
    double x[3];
    for (int i = 0; i < 3; ++i)
        x[i] = o[i] + r.t * d[i];
    const double* p[3] = {p0, p1, p2};
    double sign[3];
    for (int k = 0; k < 3; ++k) {
        double edge[3], to[3], c[3];
        sub(p[(k + 1) % 3], p[k], edge);
        sub(x, p[k], to);
        cross(edge, to, c);
        sign[k] = dot(c, n);
    }
    r.hit = sign[0] >= 0 && sign[1] >= 0 && sign[2] >= 0;
    // Areas give the weights of vertices 1 and 2.
    double to[3], c[3];
    sub(x, p0, to);
    cross(to, e2, c);
    r.u = dot(c, n) / dot(n, n);
    cross(e1, to, c);
    r.v = dot(c, n) / dot(n, n);
    return r;
}

TEST(RayTriangle, AgreesWithAnIndependentTestOnRandomRays)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coord(-2, 2);
    int hits = 0, misses = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        double p[3][3], o[3], d[3];
        for (auto& v : p)
            for (double& c : v)
                c = coord(random);
        for (double& c : o)
            c = coord(random) * 3;
        // Aimed near the triangle, so that hits and misses both come often.
        for (int i = 0; i < 3; ++i)
            d[i] = (p[0][i] + p[1][i] + p[2][i]) / 3 + coord(random) * 0.5 - o[i];
        float pf[3][3], of[3], df[3], e1[3], e2[3];
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k)
                pf[k][i] = static_cast<float>(p[k][i]);
            of[i] = static_cast<float>(o[i]);
            df[i] = static_cast<float>(d[i]);
        }
        // The reference works on the same float inputs.
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i)
                p[k][i] = pf[k][i];
        for (int i = 0; i < 3; ++i) {
            o[i] = of[i];
            d[i] = df[i];
            e1[i] = pf[1][i] - pf[0][i];
            e2[i] = pf[2][i] - pf[0][i];
        }
        const Reference r = reference_hit(p[0], p[1], p[2], o, d);
        double out[3];
        const int hit = Shade_ray_triangle_hit(out, pf[0], e1, e2, of, df);
        const double edge = std::min({r.u, r.v, 1 - r.u - r.v});
        if (std::fabs(edge) < 1e-6 || !std::isfinite(r.t) || std::fabs(r.t) > 1e6)
            continue; // on an edge or nearly parallel: either answer serves
        ASSERT_EQ(hit != 0, r.hit) << trial;
        if (hit) {
            ++hits;
            EXPECT_NEAR(out[0], r.u, 1e-6 * (1 + std::fabs(r.u)));
            EXPECT_NEAR(out[1], r.v, 1e-6 * (1 + std::fabs(r.v)));
            EXPECT_NEAR(out[2], r.t, 1e-6 * (1 + std::fabs(r.t)));
        } else {
            ++misses;
        }
    }
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 1000);
}

TEST(RayTriangle, ParallelRaysMissThePlane)
{
    const float p0[3] = {0, 0, 0}, e1[3] = {1, 0, 0}, e2[3] = {0, 1, 0};
    const float o[3] = {0.2f, 0.2f, 1}, along[3] = {1, 1, 0};
    double out[3];
    EXPECT_EQ(Shade_ray_plane_hit(out, p0, e1, e2, o, along), 0);
    const float down[3] = {0, 0, -1};
    ASSERT_EQ(Shade_ray_plane_hit(out, p0, e1, e2, o, down), 1);
    EXPECT_NEAR(out[2], 1, 1e-9);
    const float far[3] = {5, 5, 1};
    EXPECT_EQ(Shade_ray_plane_hit(out, p0, e1, e2, far, down), 1); // the plane: anywhere
    EXPECT_EQ(Shade_ray_triangle_hit(out, p0, e1, e2, far, down), 0);
}

} // namespace

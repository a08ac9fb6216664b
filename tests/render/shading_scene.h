#pragma once
// Scenes built by hand for the shading tests: surfaces, vertices and
// triangles appended to the scene's lists, the engine pointed at them, and
// an eye ray aimed at a triangle.
#include "render/shade_light.h"
#include "render/shade_model.h"
#include "render/shade_scene.h"
#include "render/shade_state.h"
#include "render/shade_surface.h"
#include "render/shade_texture_eval.h"
#include "runtime/matrix.h"
#include "tests/render/render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace render_test {

class Shading : public Engine {
protected:
    ShadeSurface* surface(const char* name)
    {
        ShadeSurface* s = Shade_surface_new(Shade_scene.surfaces, name);
        EXPECT_NE(s, nullptr);
        return s;
    }
    int vertex(float x, float y, float z, float nx = 0, float ny = 0, float nz = 1)
    {
        ShadeVertex* v = Shade_vertexlist_grow(Shade_scene.vertices, 1);
        const float p[3] = {x, y, z}, n[3] = {nx, ny, nz};
        V3_copy(v->position, p);
        V3_copy(v->normal, n);
        V3_copy(v->uvw, p);
        V3_copy(v->second, p);
        return Shade_scene.vertices->count - 1;
    }
    int triangle(int a, int b, int c, ShadeSurface* s)
    {
        ShadeTriangle* t = Shade_trianglelist_grow(Shade_scene.triangles, 1);
        t->vertex[0] = a;
        t->vertex[1] = b;
        t->vertex[2] = c;
        t->surface = s;
        Shade_engine_arrays_set(Shade_scene.triangles, Shade_scene.vertices);
        return Shade_scene.triangles->count - 1;
    }
    // A triangle in the plane z = height covering the square |x|, |y| <= half
    // about (cx, cy), its vertex normals n.
    int flat(float cx, float cy, float height, float half, ShadeSurface* s, const float* n = nullptr)
    {
        const float up[3] = {0, 0, 1};
        if (!n)
            n = up;
        const int a = vertex(cx - half, cy - half, height, n[0], n[1], n[2]);
        const int b = vertex(cx + 3 * half, cy - half, height, n[0], n[1], n[2]);
        const int c = vertex(cx - half, cy + 3 * half, height, n[0], n[1], n[2]);
        return triangle(a, b, c, s);
    }
    // The state's eye ray: from `from` along `direction` (normalised), on
    // triangle k.
    void aim(int k, const float* from, const float* direction)
    {
        Shade_state_triangle_set(state_, k);
        V3_copy(state_->ray_origin, from);
        V3_copy(state_->view_direction, direction);
        V3_normalize(state_->view_direction);
    }
    // Straight down onto (x, y) from above.
    void aim_down(int k, float x = 0, float y = 0)
    {
        const float from[3] = {x, y, 5}, down[3] = {0, 0, -1};
        aim(k, from, down);
    }
    void no_lights()
    {
        for (int i = 0; i < Shade_scene.lights->count; ++i)
            Shade_light_destroy(&Shade_scene.lights->items[i]);
        Shade_scene.lights->count = 0;
    }
    // A white directional light toward (x, y, z), full strength.
    ShadeLight* sun(float x, float y, float z)
    {
        ShadeLight* l = Shade_light_add();
        Shade_light_color_set(l, 1, 1, 1);
        Shade_light_direction_set(l, x, y, z);
        l->effective_intensity = 1;
        return l;
    }
};

inline void expect_rgb(const float* c, double r, double g, double b, double tolerance = 1e-5)
{
    EXPECT_NEAR(c[0], r, tolerance);
    EXPECT_NEAR(c[1], g, tolerance);
    EXPECT_NEAR(c[2], b, tolerance);
}

} // namespace render_test

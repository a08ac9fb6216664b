#pragma once
// A view drawing into an offscreen frame buffer: a tree with the view at
// its root, boxes made of two stitched square rings, a component node with
// a view mask, pixel read-back, GL feedback of what was drawn, and the
// screen position of a world point worked out from the camera formulas
// (not from the view code).
#include "runtime/cull_sphere.h"
#include "runtime/display_material.h"
#include "runtime/gfx.h"
#include "runtime/matrix.h"
#include "tests/support/gl_context.h"
#include "tests/geometry/geometry_fixture.h"
#include "tests/view/view_fixture.h"
#include "view/draw_tree.h"
#include "view/frame_redraw.h"
#include "geometry/triangle_list.h"
#include "geometry/tube_geometry.h"
#include "view/view_projection.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <cstdio>
#include <string>
#include <vector>

namespace draw_test {

constexpr int kSize = 96;
constexpr float kDistance = 5.0f;
constexpr uint32_t kBackground = 0xff603010u; // r 0x10, g 0x30, b 0x60

struct Rgb {
    int r, g, b;
};

inline int component_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(ComponentCullObject)) : CRO_ALLOC_HEAP;
    obj->path = "Base|AG|GFX|Cull|SD|Test";
    obj->class_fn = component_class;
    obj->kind = CRO_KIND_GFX | CRO_KIND_CULL | CRO_KIND_SD;
    obj->parent = parent;
    obj->value = value;
    obj->destroy = GFX_destroy;
    GFX_init(obj);
    reinterpret_cast<ComponentCullObject*>(obj)->view_mask = 0xffff;
    return 0;
}

inline MaterialEntry* material(const char* name) { return Material_find(name); }

// A material of the given alpha, kept for the process (the table's pool is
// refilled at every rebuild; tests keep their own).
inline MaterialEntry* translucent(const char* base, float alpha)
{
    static std::deque<MaterialEntry> kept;
    MaterialEntry* m = &kept.emplace_back(*Material_find(base));
    m->list[MAT_ALPHA] = alpha;
    m->rgba[3] = static_cast<uint8_t>(alpha * 255);
    return m;
}

class DrawScene : public view_test::ViewTest {
protected:
    void SetUp() override
    {
        view_test::ViewTest::SetUp();
        ASSERT_TRUE(gl.ok());
        Material_table_init();
        root = view_test::new_node(0);
        view_test::attach(root, &view->base);
        ViewSetSize(view, kSize, kSize);
        ViewInitGL(view);
        ViewResizeGL(view, kSize, kSize);
        ViewSetDistance(view, kDistance);
        ViewSetBackgroundColor(view, kBackground);
        view->show_axes = 0;
    }

    // A box of side 1 standing on z = 0 around (x, y): a square ring
    // stitched to the same ring one unit up.
    cro_object* box(cro_object* parent, MaterialEntry* m, float x = 0, float y = 0, float z = 0, float side = 1)
    {
        float at[16];
        M4_copy(at, M4_identity);
        M4_rotate_xyz(at, at, 0, 0, M_PI / 4); // corners on the axes: a face towards the camera
        const float s = side * static_cast<float>(M_SQRT2);
        M4_scale(at, at, s, s, side);
        at[12] = x;
        at[13] = y;
        at[14] = z;
        cro_object* bottom = geometry_test::tube(parent, 4, at);
        float up[16];
        view_test::translation(up, 0, 0, 1);
        cro_object* top = geometry_test::tube(bottom, 4, up);
        GFX_material_set(bottom, m);
        GFX_material_set(top, m);
        return bottom;
    }

    cro_object* component(cro_object* parent, uint16_t mask)
    {
        cro_object* obj = cro_object_new(component_class, 2, nullptr);
        obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
        reinterpret_cast<ComponentCullObject*>(obj)->view_mask = mask;
        return view_test::attach(parent, obj);
    }

    void render()
    {
        DrawTree(root);
        view->redraw_flags |= VIEW_REDRAW_REQUESTED | VIEW_CHANGED;
        ViewRedraw(view);
        glFinish();
        pixels.assign(static_cast<size_t>(kSize) * kSize, 0);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }

    // Pixel at column x, row y counted from the top.
    Rgb at(int x, int y) const
    {
        const uint32_t p = pixels[static_cast<size_t>(kSize - 1 - y) * kSize + static_cast<size_t>(x)];
        return {static_cast<int>(p & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>((p >> 16) & 0xff)};
    }

    // The camera looks along +y from (0, -distance, 0) with z up; the half
    // vertical angle is focal * 0.05 degrees and pixels are square.
    void project(const float* p, int* x, int* y) const
    {
        const double t = std::tan(670 * 0.05 * M_PI / 180);
        const double depth = p[1] + distance;
        const double sx = p[0] / (depth * t), sz = p[2] / (depth * t);
        *x = static_cast<int>(std::floor((sx + 1) / 2 * kSize));
        *y = kSize - 1 - static_cast<int>(std::floor((sz + 1) / 2 * kSize));
    }

    Rgb at_world(float x, float y, float z) const
    {
        const float p[3] = {x, y, z};
        int px, py;
        project(p, &px, &py);
        return at(px, py);
    }

    // Whether a pixel within one of the point's has the colour.
    bool near_world(float x, float y, float z, Rgb want) const
    {
        const float p[3] = {x, y, z};
        int px, py;
        project(p, &px, &py);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int qx = px + dx, qy = py + dy;
                if (qx < 0 || qy < 0 || qx >= kSize || qy >= kSize)
                    continue;
                const Rgb c = at(qx, qy);
                if (c.r == want.r && c.g == want.g && c.b == want.b)
                    return true;
            }
        return false;
    }

    // The frame as a PPM file (top row first).
    void save_ppm(const std::string& path) const
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fprintf(f, "P6\n%d %d\n255\n", kSize, kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const Rgb c = at(x, y);
                std::fputc(c.r, f);
                std::fputc(c.g, f);
                std::fputc(c.b, f);
            }
        std::fclose(f);
    }

    sylvo_test::OffscreenGL gl{kSize};
    cro_object* root = nullptr;
    std::vector<uint32_t> pixels;
    float distance = kDistance;
};

// What GL was given while fn ran, clipped by an orthographic box of
// +-half around the origin (identity modelview): the polygon and line
// tokens of a 3D feedback buffer.
struct Feedback {
    struct Primitive {
        GLfloat token;
        std::vector<std::array<float, 3>> vertices;
    };
    std::vector<Primitive> primitives;

    int count(GLfloat token) const
    {
        int n = 0;
        for (const auto& p : primitives)
            n += p.token == token;
        return n;
    }
    int lines() const { return count(GL_LINE_TOKEN) + count(GL_LINE_RESET_TOKEN); }
    int polygons() const { return count(GL_POLYGON_TOKEN); }
};

template <typename Fn>
Feedback feedback(double half, Fn&& fn)
{
    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-half, half, -half, half, -half, half);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    fn();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    const GLint n = glRenderMode(GL_RENDER);
    Feedback out;
    for (GLint i = 0; i < n;) {
        const GLfloat token = buffer[static_cast<size_t>(i++)];
        Feedback::Primitive p{token, {}};
        int count = 0;
        if (token == GL_POLYGON_TOKEN)
            count = static_cast<int>(buffer[static_cast<size_t>(i++)]);
        else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
            count = 2;
        else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                 token == GL_COPY_PIXEL_TOKEN)
            count = 1;
        else if (token == GL_PASS_THROUGH_TOKEN) {
            ++i;
            continue;
        }
        for (int k = 0; k < count; ++k, i += 3)
            p.vertices.push_back({buffer[static_cast<size_t>(i)], buffer[static_cast<size_t>(i) + 1],
                                  buffer[static_cast<size_t>(i) + 2]});
        out.primitives.push_back(std::move(p));
    }
    return out;
}

} // namespace draw_test

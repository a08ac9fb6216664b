// Imported meshes drawn with real OpenGL into an offscreen framebuffer.
#include "runtime/display_material.h"
#include "runtime/gfx.h"
#include "runtime/mesh.h"
#include "runtime/mesh_import.h"
#include "runtime/draw_counter.h"
#include "tests/support/gl_context.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <memory>
#include <vector>

namespace {

constexpr int kSize = 64;

using Rgb = std::array<int, 3>;

class MeshDraw : public testing::Test {
protected:
    void SetUp() override
    {
        gl_ = std::make_unique<sylvo_test::OffscreenGL>(kSize);
        ASSERT_TRUE(gl_->ok());
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1, 1, -1, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        saved_flags_ = GFX_flags_get();
    }

    void TearDown() override
    {
        GFX_flags_set(nullptr, saved_flags_);
        gl_.reset();
    }

    std::vector<Rgb> pixels()
    {
        glFinish();
        std::vector<unsigned char> rgba(kSize * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<Rgb> out(kSize * kSize);
        for (int i = 0; i < kSize * kSize; ++i)
            out[i] = {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]};
        return out;
    }

    int count(const std::vector<Rgb>& px, const Rgb& c)
    {
        int n = 0;
        for (const auto& p : px)
            n += p == c;
        return n;
    }

    std::unique_ptr<sylvo_test::OffscreenGL> gl_;
    int saved_flags_ = 0;
};

// The square -0.5..0.5 in x and y at z = 0 as two triangles, normal +z,
// drawn with its first material when with_material is set.
Mesh* square_mesh(bool with_material)
{
    Mesh* m = Mesh_new();
    const float p[4][3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    for (int i = 0; i < 4; ++i) {
        MeshVertex* v = MeshVertexArray_at(m->vertices, i + 1);
        v->used = 1;
        for (int a = 0; a < 3; ++a)
            v->position[a] = p[i][a];
        v->normal[2] = 1;
    }
    const int tris[2][3] = {{1, 2, 3}, {1, 3, 4}};
    for (const auto& t : tris) {
        MeshFace* f = MeshFaceArray_append(m->faces);
        for (int k = 0; k < 3; ++k)
            f->vertex[k] = f->normal[k] = f->texcoord[k] = t[k];
        f->material = with_material ? 1 : 0;
    }
    if (with_material) {
        m->materials = MeshMaterialList_new();
        MaterialEntry* e = MeshMaterialList_append(m->materials, "blue");
        e->rgba[0] = 10;
        e->rgba[1] = 20;
        e->rgba[2] = 200;
        m->modulated_materials = MeshMaterialList_copy(m->materials);
    }
    Mesh_face_normals(m);
    return m;
}

TEST_F(MeshDraw, FacesCoverTheSquareInTheirColour)
{
    const struct {
        int flags;
        bool material;
        Rgb colour;
    } cases[] = {
        {0x84, false, {170, 255, 170}},      // plain colour
        {0x104, true, {10, 20, 200}},        // flat: the material's colour bytes
        {0x200104, true, {10, 20, 200}},     // textured, flat
    };
    for (const auto& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        Mesh* mesh = square_mesh(c.material);
        ImportObject obj{};
        obj.mesh = mesh;
        GFX_flags_set(nullptr, c.flags);
        int before = DrawTriangleCount;
        Mesh_draw(&obj, 1, 1, 0, 0);
        auto px = pixels();
        // The square covers pixels 16..47 of the 64x64 target in both axes.
        EXPECT_EQ(count(px, c.colour), 32 * 32) << std::hex << c.flags;
        EXPECT_EQ(count(px, {0, 0, 0}), kSize * kSize - 32 * 32) << std::hex << c.flags;
        EXPECT_EQ(px[32 * kSize + 32], c.colour);
        EXPECT_EQ(DrawTriangleCount - before, (c.flags & 0x80) && !(c.flags & 0x300) ? 2 : 0);
        Mesh_free(mesh);
    }
}

TEST_F(MeshDraw, ModulatedDrawWithMaterialsFromTheObjItself)
{
    // Materials defined in the OBJ: the modulated list has the same length,
    // so a modulated draw multiplies every material with the current one.
    Mesh* mesh = square_mesh(true);
    MeshMaterialList_free(mesh->modulated_materials);
    mesh->modulated_materials = MeshMaterialList_copy(mesh->materials);
    ImportObject obj{};
    obj.mesh = mesh;
    obj.modulate_material = 1;
    Material_select("Red");
    GFX_flags_set(nullptr, 0x104);
    Mesh_draw(&obj, 1, 1, 0, 0);
    const MaterialEntry* mod = mesh->modulated_materials->items[0];
    const MaterialEntry* red = Material_current();
    EXPECT_FLOAT_EQ(mod->list[MAT_DIFFUSE], 0.5f * red->list[MAT_DIFFUSE]);
    EXPECT_FLOAT_EQ(mesh->materials->items[0]->list[MAT_DIFFUSE], 0.5f); // untouched
    EXPECT_EQ(count(pixels(), {10, 20, 200}), 32 * 32);

    // A list of the wrong length is never written through.
    MeshMaterialList_free(mesh->modulated_materials);
    mesh->modulated_materials = nullptr;
    glClear(GL_COLOR_BUFFER_BIT);
    Mesh_draw(&obj, 1, 1, 0, 0);
    EXPECT_EQ(count(pixels(), {10, 20, 200}), 32 * 32);
    Mesh_free(mesh);
}

TEST_F(MeshDraw, OutlinesNormalsAndNothingWithoutAMesh)
{
    Mesh* mesh = square_mesh(false);
    ImportObject obj{};
    obj.mesh = mesh;
    // Normals along +x, so that their lines show beside the square.
    for (int i = 1; i <= 4; ++i) {
        mesh->vertices->items[i].normal[0] = 0.25f;
        mesh->vertices->items[i].normal[2] = 0.0f;
    }
    GFX_flags_set(nullptr, 0x2 | 0x8); // edges and normals, no faces
    Mesh_draw(&obj, 1, 1, 0, 0);
    auto px = pixels();
    int edges = count(px, {170, 255, 170});
    EXPECT_GT(edges, 4 * 30); // the square's outline and its diagonal
    EXPECT_LT(edges, 32 * 32 / 2);
    EXPECT_GE(count(px, {255, 153, 85}), 2 * 7); // two lines right of the square
    EXPECT_EQ(px[32 * kSize + 20], (Rgb{0, 0, 0})); // inside the square, off the lines

    // The private copy wins over the shared mesh.
    Mesh* other = square_mesh(false);
    Mesh_translate(other, 10, 0, 0); // out of view
    obj.own_mesh = other;
    glClear(GL_COLOR_BUFFER_BIT);
    GFX_flags_set(nullptr, 0x84);
    Mesh_draw(&obj, 1, 1, 0, 0);
    EXPECT_EQ(count(pixels(), {0, 0, 0}), kSize * kSize);

    ImportObject empty{};
    Mesh_draw(&empty, 1, 1, 0, 0);
    Mesh_draw(nullptr, 1, 1, 0, 0);
    EXPECT_EQ(count(pixels(), {0, 0, 0}), kSize * kSize);
    Mesh_free(other);
    Mesh_free(mesh);
}

} // namespace

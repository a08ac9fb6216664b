// The scene language's primitives, checked analytically, and the renderer's
// half of the shared traversal: the .shade text of a tree (camera blocks,
// the empty tree, seam marks, a golden file, the same bytes under a
// decimal comma) and the conversion into the lists.
#include "generate/export_camera.h"
#include "render/shade_convert.h"
#include "render/shade_primitive.h"
#include "render/shade_scene.h"
#include "render/shade_scene_setup.h"
#include "tests/export/scene_fixture.h"
#include "tests/render/render_test_util.h"
#include "tests/support/decimal_comma.h"
#include "tests/support/paths.h"
#include "tests/support/stream_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using render_test::Printed;
using render_test::read_scene;
using render_test::Scene;

// Read-only shorthand for the global scene the readers fill.
const ShadeScene& S = Shade_scene;

// The bounds start inverted, so the first vertex sets both ends; an empty range leaves them
// inverted.
struct Bounds {
    float lo[3] = {1e30f, 1e30f, 1e30f};
    float hi[3] = {-1e30f, -1e30f, -1e30f};
};

// The box of the vertices from index first on.
Bounds bounds_from(int first)
{
    Bounds b;
    for (int i = first; i < S.vertices->count; ++i)
        for (int a = 0; a < 3; ++a) {
            b.lo[a] = std::min(b.lo[a], S.vertices->items[i].position[a]);
            b.hi[a] = std::max(b.hi[a], S.vertices->items[i].position[a]);
        }
    return b;
}

// The default tolerance is tight; the primitive table passes 0.06 for its tessellated shapes.
void expect_box(const Bounds& b, std::initializer_list<float> lo, std::initializer_list<float> hi, double tolerance = 1e-4)
{
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(b.lo[a], lo.begin()[a], tolerance) << "axis " << a;
        EXPECT_NEAR(b.hi[a], hi.begin()[a], tolerance) << "axis " << a;
    }
}

// Every triangle from first on names vertices of the list.
void expect_triangles_sound(int first_triangle)
{
    // Triangles from index first_triangle on; callers pass 1, so the triangle at index 0 is not
    // checked. An ASSERT failure here returns from this helper only.
    for (int t = first_triangle; t < S.triangles->count; ++t)
        for (int v : S.triangles->items[t].vertex) {
            ASSERT_GE(v, 0);
            ASSERT_LT(v, S.vertices->count);
        }
}

class Primitives : public Scene {
protected:
    // Primitives written without a surface word take the Default surface set here.
    void SetUp() override
    {
        Scene::SetUp();
        Shade_scene.current_surface = Shade_surface_lookup("Default", 0);
    }
};

// Every vertex must lie at distance 2 from (0, 0, 5), so z spans 3 to 7.
TEST_F(Primitives, SphereOfRadiusTwoAroundItsCentre)
{
    Printed printed;
    ASSERT_EQ(read_scene("sphere 2 0 0 5"), 1) << Printed::errors();
    ASSERT_GT(S.vertices->count, 20);
    ASSERT_GT(S.triangles->count, 20);
    for (int i = 0; i < S.vertices->count; ++i) {
        const float* p = S.vertices->items[i].position;
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + (p[2] - 5) * (p[2] - 5)), 2.0, 1e-4) << i;
    }
    const Bounds b = bounds_from(0);
    EXPECT_NEAR(b.lo[2], 3.0f, 1e-4);
    EXPECT_NEAR(b.hi[2], 7.0f, 1e-4);
    expect_triangles_sound(1);
    for (int t = 1; t < S.triangles->count; ++t)
        EXPECT_EQ(S.triangles->items[t].surface, Shade_surface_lookup("Default", 0));
}

TEST_F(Primitives, BoxCylinderConeAndDiscPlacedAsWritten)
{
    struct Case {
        const char* text;
        std::initializer_list<float> lo, hi;
    };
    // The cylinder of radius 0.5 from the origin to (0, 0, 4) fills plus or minus 0.5 in x and y;
    // the square 2 by 4 centred at (1, 1, 1) fills x 0 to 2 and y -1 to 3; the unit box moved by
    // (5, 6, 7) fills 4 to 6, 5 to 7 and 6 to 8.
    const Case cases[] = {
        {"box 0 0 0 1 2 3", {0, 0, 0}, {1, 2, 3}},
        {"box 1 1 1 -1 -1 -1", {-1, -1, -1}, {1, 1, 1}},
        {"cylinder 0.5 0 0 0 0 0 4", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 4}},
        {"cyl 1 0 0 0 4 0 0", {0, -1, -1}, {4, 1, 1}}, // along x
        {"cone 1 0 0 0 0 0 2", {-1, -1, 0}, {1, 1, 2}},
        {"disc 1 0 0 3 0 0 1", {-1, -1, 3}, {1, 1, 3}},
        {"square 2 4 1 1 1 0 0 1", {0, -1, 1}, {2, 3, 1}},
        // The transform's text lines are columns: the translation is the
        // fourth number of the first three lines.
        {"box -1 -1 -1 1 1 1 transform 1 0 0 5\n0 1 0 6\n0 0 1 7\n0 0 0 1", {4, 5, 6}, {6, 7, 8}},
        {"box -1 -1 -1 1 1 1 scale 2 1 1 translate 0 0 10", {-2, -1, 9}, {2, 1, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from an emptied scene, which also needs the current surface set again.
        ASSERT_EQ(Shade_init(), 1);
        Shade_scene.current_surface = Shade_surface_lookup("Default", 0);
        Printed printed;
        ASSERT_EQ(read_scene(c.text), 1) << Printed::errors();
        ASSERT_GT(S.vertices->count, 3);
        expect_box(bounds_from(0), c.lo, c.hi, 0.06);
        expect_triangles_sound(1);
    }
    // The cylinder's wall lies at its radius from the axis.
    ASSERT_EQ(Shade_init(), 1);
    // At resolution 16 more than 16 vertices lie on the wall, and none lies outside it.
    ASSERT_EQ(read_scene("primres 16\ncylinder 0.5 0 0 0 0 0 4"), 1);
    int on_wall = 0;
    for (int i = 0; i < S.vertices->count; ++i) {
        const float* p = S.vertices->items[i].position;
        const double r = std::hypot(p[0], p[1]);
        if (std::fabs(r - 0.5) < 1e-4)
            ++on_wall;
        EXPECT_LE(r, 0.5 + 1e-4);
    }
    EXPECT_GT(on_wall, 16);
}

TEST_F(Primitives, SquareTurnedThenMovedFacesUp)
{
    Printed printed;
    // A unit square around the origin facing +z, turned 90 degrees about z and raised by 1, stays
    // flat at z = 1 with its normals still +z.
    ASSERT_EQ(read_scene("square 1 1 0 0 0 0 0 1 rotate 0 0 90 translate 0 0 1"), 1) << Printed::errors();
    expect_box(bounds_from(0), {-0.5f, -0.5f, 1}, {0.5f, 0.5f, 1});
    for (int i = 0; i < S.vertices->count; ++i) {
        const float* n = S.vertices->items[i].normal;
        EXPECT_NEAR(n[2], 1.0f, 1e-5) << i;
    }
}

TEST_F(Primitives, ASurfaceNamedAfterTheWordHoldsForThatPrimitive)
{
    Printed printed;
    // The surface word after sphere applies to the sphere only; the hand-written triangle names
    // vertex 0 three times; the box inside the shadow-object bracket carries user value 9.
    ASSERT_EQ(read_scene("surface leaf\nendsurface\ntexture wood1\nwood\nendtexture\ntx wood1\n"
                         "sphere leaf 1 0 0 0\nv 0 0 0 0 0 1\nt 0 0 0\nshadowobj\nusr 9\nbox 0 0 0 1 1 1\n"),
              1)
        << Printed::errors();
    ShadeSurface* leaf = Shade_surface_lookup("leaf", 0);
    ShadeSurface* fallback = Shade_surface_lookup("Default", 0);
    ShadeTexture* wood = Shade_texture_lookup("wood1", 0);
    // The triangle count after the whole text, so the loop below runs over every triangle after
    // the hand-written one, the box's.
    const int sphere_end = S.triangles->count;
    int plain = -1;
    // The one triangle with three equal vertices is the hand-written one; its index separates the
    // sphere's triangles from the box's.
    for (int t = 1; t < S.triangles->count; ++t) {
        const ShadeTriangle& tri = S.triangles->items[t];
        if (tri.vertex[0] == tri.vertex[1] && tri.vertex[1] == tri.vertex[2])
            plain = t;
    }
    ASSERT_GT(plain, 1);
    for (int t = 1; t < plain; ++t) {
        EXPECT_EQ(S.triangles->items[t].surface, leaf);
        EXPECT_EQ(S.triangles->items[t].texture, wood);
    }
    EXPECT_EQ(S.triangles->items[plain].surface, fallback);
    // The surface word did not change the current surface.
    EXPECT_EQ(S.current_surface, fallback);
    // The box in the shadow-object bracket is marked, with the user value.
    for (int t = plain + 1; t < sphere_end; ++t) {
        EXPECT_TRUE(S.triangles->items[t].flags & SHADE_TRI_SHADOW_OBJECT);
        EXPECT_EQ(S.triangles->items[t].user_value, 9);
    }
}

TEST_F(Primitives, ResolutionGrowsTheMeshAndNeverFallsBelowOne)
{
    Printed printed;
    ASSERT_EQ(read_scene("primres 0.2\nsphere 1 0 0 0"), 1);
    const int coarse = S.vertices->count;
    ASSERT_EQ(Shade_init(), 1);
    ASSERT_EQ(read_scene("primres 1\nsphere 1 0 0 0"), 1);
    // Resolutions 0.2 and 1 give the same mesh, since a resolution below one is raised to one.
    EXPECT_EQ(S.vertices->count, coarse);
    ASSERT_EQ(Shade_init(), 1);
    ASSERT_EQ(read_scene("primres 12\nsphere 1 0 0 0\ntorus 2 0.5 0 0 0 0 0 1"), 1);
    // Resolution 12 with a sphere and a torus gives more than four times the vertices of the
    // coarse sphere.
    EXPECT_GT(S.vertices->count, 4 * coarse);
    // Incomplete numbers make no primitive and stop the reading.
    for (const char* text : {"sphere 2", "square 1 1 0 0 0", "torus 1 2", "cone 1 0 0 0", "box 0 0 0 1 1"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(Shade_init(), 1);
        EXPECT_EQ(read_scene(text), 0);
        EXPECT_EQ(S.vertices->count, 0);
    }
}

// ---- the .shade text ----

cro_object* empty_tree(bool with_camera)
{
    // An object of the fixture's holder class, with a camera in the renderer's form when asked
    // for.
    cro_object* root = cro_object_new(fixtures::holder_class, 2, nullptr);
    if (with_camera)
        export_test::camera(root, ShadeKamera);
    return root;
}

std::string shade_text(cro_object* root)
{
    // Captures everything the conversion writes to the stream; the conversion itself must succeed.
    return sylvo_test::stream_text([root](FILE* f) { EXPECT_EQ(Shade_scene_convert(root, f), 1); });
}

TEST_F(Scene, AFreshCameraAndAnEmptyTree)
{
    cro_object* root = empty_tree(true);
    // A fresh camera gives eye at the origin, looking along +y with +z up, and aspect 0; an empty
    // tree gives zero vertices and triangles.
    EXPECT_EQ(shade_text(root), "camera\neyep 0 0 0\ndir 0 1 0\nup    0 0 1\nfov 22.61986432\n\naspect 0\n\n"
                                "\nvertices 0\n\n\ntriangles 0\n\n\n\n\n");
    cro_destroy(root);
    root = empty_tree(false);
    EXPECT_EQ(shade_text(root), "\nvertices 0\n\n\ntriangles 0\n\n\n\n\n");
    // Without a file there is nothing to write into.
    Printed printed;
    EXPECT_EQ(Shade_scene_convert(root, nullptr), 0);
    // A null file fails before any writing, with the vertex-list message for 0 vertices.
    EXPECT_EQ(Printed::errors(), "can't alloc vertex-list for 0 vertices !!!\n");
    cro_destroy(root);
}

std::string golden_text()
{
    // The fixture's hand-made triangles as they are (a geometry pass over
    // them would make the rings' own); the sphere, last, gets its geometry.
    cro_object* root = export_test::golden_tree(ShadeKamera);
    // Only the last child, the sphere, is run through DrawTree.
    DrawTree(root->children[root->child_count - 1].child);
    const std::string text = shade_text(root);
    export_test::release(root);
    return text;
}

TEST_F(Scene, GoldenSceneTextAndItsSeamMarks)
{
    const std::string text = golden_text();
    std::ifstream golden(sylvo_test::source_path("tests/render/golden/scene.shade"));
    std::stringstream want;
    want << golden.rdbuf();
    EXPECT_EQ(text, want.str());
    // Seam marks show up as " v0" and " v2" words, and no number is written as nan.
    EXPECT_NE(text.find(" v0"), std::string::npos);
    EXPECT_NE(text.find(" v2"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);
    // The same bytes under a decimal comma.
    std::string comma;
    // Skipped when no decimal-comma locale exists; otherwise the bytes must match, so the numbers
    // are written the same under either locale.
    if (!sylvo_test::in_decimal_comma_locale([&] { comma = golden_text(); }))
        GTEST_SKIP() << "no decimal-comma locale";
    EXPECT_EQ(comma, text);
}

TEST_F(Scene, TheTextReadsBackAsTheListsWouldHoldIt)
{
    cro_object* root = export_test::golden_tree(ShadeKamera);
    DrawTree(root->children[root->child_count - 1].child);
    const std::string path = sylvo_test::scratch_dir() + "/golden.shade";
    {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(Shade_scene_convert(root, f), 1);
        std::fclose(f);
    }
    // Empties the lists, so that the prepare below fills them from the tree alone.
    ASSERT_EQ(Shade_init(), 1);
    // No camera: the renderer's camera stays as it was (here none, so
    // nothing below a View node would be placed).
    const float before[16] = {};
    // Without a camera the view matrix stays all zeros, as Shade_init left it.
    ASSERT_EQ(Shade_scene_prepare(root, nullptr), 1);
    EXPECT_EQ(std::memcmp(Shade_scene.view_matrix, before, sizeof before), 0);
    EXPECT_EQ(Shade_scene.root, root);
    // Copies of the prepared lists, kept for comparison after the file read refills them.
    const std::vector<ShadeVertex> vertices(S.vertices->items, S.vertices->items + S.vertices->count);
    const std::vector<ShadeTriangle> triangles(S.triangles->items, S.triangles->items + S.triangles->count);
    Printed printed;
    ASSERT_EQ(Shade_file_read(path.c_str()), 1) << Printed::errors();
    ASSERT_EQ(S.vertices->count, static_cast<int>(vertices.size()));
    ASSERT_EQ(S.triangles->count, static_cast<int>(triangles.size()));
    for (size_t i = 0; i < vertices.size(); ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(S.vertices->items[i].position[a], vertices[i].position[a], 1e-5);
    // Only the seam marks and the shadow-object flag are compared, the bits the text carries.
    const uint16_t written = SHADE_TRI_EDGE_MARKS | SHADE_TRI_SHADOW_OBJECT;
    // From triangle 1 on: the triangle at index 0 is not compared.
    for (size_t t = 1; t < triangles.size(); ++t) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(S.triangles->items[t].vertex[k], triangles[t].vertex[k]);
        EXPECT_EQ(S.triangles->items[t].flags & written, triangles[t].flags & written);
    }
    export_test::release(root);
}

} // namespace

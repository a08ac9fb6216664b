// Every example built and written as the renderer's scene text, plain and
// gzip'd: the text reads back with the tree's counts, the conversion's edge
// and shadow marks and its positions (to the text's six digits), and a
// second preparation numbers its vertices after the first's.
#include "generate/state.h"
#include "geometry/tree_stats.h"
#include "render/shade_convert.h"
#include "render/shade_reader.h"
#include "render/shade_scene.h"
#include "tests/export/built_example.h"
#include "tests/image/image_test_util.h"
#include "tests/render/render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using render_test::Printed;

class ShadeTextExamples : public export_test::BuiltExample {
protected:
    // The examples' texture images go through the image library, whose
    // worker threads can make the leak checker's stop at exit fail; one
    // thread is all these small images need.
    static void SetUpTestSuite() { setenv("MAGICK_THREAD_LIMIT", "1", 1); }
    void TearDown() override { Shade_state_clear(); }
};

// Positions written with "%g": six significant digits.
void expect_close(float got, float want)
{
    EXPECT_NEAR(got, want, 1e-5 * (1 + std::fabs(want)));
}

TEST_P(ShadeTextExamples, TextReadsBackAsThePreparedLists)
{
    cro_object* start = SD_global->start;
    int points = 0, triangles = 0;
    TreeCountTriangles(cro_root_get(start), &points, &triangles);
    const std::string dir = sylvo_test::scratch_dir();
    const std::string path = dir + "/example.shade";
    const std::string text = export_test::write_through(path, [](FILE* f) { return SD_export_shade(f, 100, 100); });
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(SD_global->plug->child_count, 0);
    ASSERT_EQ(image_test::run_program({"gzip", "-k", "-f", path}), 0);

    ASSERT_EQ(Shade_init(), 1);
    ASSERT_EQ(Shade_scene_prepare(start, nullptr), 1);
    const std::vector<ShadeVertex> vertices(Shade_scene.vertices->items,
                                            Shade_scene.vertices->items + Shade_scene.vertices->count);
    const std::vector<ShadeTriangle> faces(Shade_scene.triangles->items,
                                           Shade_scene.triangles->items + Shade_scene.triangles->count);
    // The counts the text announces are what follows: every vertex (ring
    // points and imported meshes' vertices) and the tree's triangles.
    const int n = static_cast<int>(vertices.size());
    EXPECT_GE(n, points);
    EXPECT_NE(text.find("\nvertices " + std::to_string(n) + "\n"), std::string::npos);
    EXPECT_NE(text.find("\ntriangles " + std::to_string(triangles) + "\n"), std::string::npos);
    EXPECT_EQ(static_cast<int>(faces.size()) - 1, triangles);

    // A second preparation appends, numbering after the first.
    ASSERT_EQ(Shade_scene_prepare(start, nullptr), 1);
    ASSERT_EQ(Shade_scene.vertices->count, 2 * n);
    ASSERT_EQ(Shade_scene.triangles->count, 2 * triangles + 1);
    for (int t = 1; t <= triangles; ++t)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(Shade_scene.triangles->items[triangles + t].vertex[k], faces[t].vertex[k] + n);

    const uint16_t written = SHADE_TRI_EDGE_MARKS | SHADE_TRI_SHADOW_OBJECT;
    for (const std::string& file : {path, path + ".gz"}) {
        SCOPED_TRACE(file);
        Printed printed;
        ASSERT_EQ(Shade_file_read(file.c_str()), 1) << Printed::errors();
        ASSERT_EQ(Shade_scene.vertices->count, n);
        ASSERT_EQ(Shade_scene.triangles->count, triangles + 1);
        for (int i = 0; i < n; ++i) {
            // A vertex the lists keep without a normal (a ring point no
            // face uses) is written with a unit one.
            const float* normal = vertices[i].normal;
            const bool none = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]) < 1e-6;
            const float* got = Shade_scene.vertices->items[i].normal;
            if (none) {
                EXPECT_NEAR(std::sqrt(got[0] * got[0] + got[1] * got[1] + got[2] * got[2]), 1.0, 1e-5) << i;
            }
            for (int a = 0; a < 3; ++a) {
                expect_close(Shade_scene.vertices->items[i].position[a], vertices[i].position[a]);
                if (!none) {
                    expect_close(got[a], normal[a]);
                }
            }
        }
        for (int t = 1; t <= triangles; ++t) {
            const ShadeTriangle& got = Shade_scene.triangles->items[t];
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(got.vertex[k], faces[t].vertex[k]) << "triangle " << t;
            EXPECT_EQ(got.flags & written, faces[t].flags & written) << "triangle " << t;
            EXPECT_EQ(got.user_value & 0xFF, faces[t].user_value & 0xFF) << "triangle " << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, ShadeTextExamples, testing::ValuesIn(sylvo_test::example_files()),
                         export_test::example_name);

} // namespace

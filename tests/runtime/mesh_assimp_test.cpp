// OBJ files in the styles other programs write load with the vertex and
// triangle counts that assimp reports for them.
#include "runtime/mesh.h"

#include "tests/support/assimp_info.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MeshAssimp, FixturesLoadWithTheCountsAssimpReports)
{
    const struct {
        const char* file;
        int materials;
    } fixtures[] = {
        {"blender_cube.obj", 1},     // quads, v/vt/vn, usemtl with map_Kd in the MTL
        {"smooth_vn.obj", 0},        // v//vn corners
        {"negative_groups.obj", 0},  // relative indices, groups
        {"lines_and_faces.obj", 0},  // "l" lines beside faces
        {"two_materials.obj", 2},    // groups, smoothing, two materials with texture maps
        {"polygons.obj", 0},         // n-gons of bare vertex numbers
    };
    for (const auto& f : fixtures) {
        std::string path = sylvo_test::source_path(std::string("tests/runtime/mesh_fixtures/") + f.file);
        sylvo_test::AssimpReport expected = sylvo_test::assimp_info(path);
        ASSERT_TRUE(expected.ok) << "assimp info " << path;
        Mesh* m = Mesh_new();
        ASSERT_EQ(Mesh_read(m, path.c_str(), 1, 0), 1) << f.file;
        EXPECT_EQ(m->faces->count, expected.triangles) << f.file;
        EXPECT_EQ(Mesh_vertex_count(m), expected.vertices) << f.file;
        EXPECT_EQ(m->materials ? m->materials->count : 0, f.materials) << f.file;
        Mesh_free(m);
    }
}

} // namespace

// Every example (models and animations), built and exported as DXF, VRML
// 1.0 and old OBJ: ezdxf finds the faces of each surface on its layer and
// the extents of those faces, Coin counts every triangle with the instances
// applied, view3dscene reads the VRML without complaint, assimp reads the
// DXF and the OBJ with the same face totals.
#include "export/export_entry.h"

#include "export/old_obj_writer.h"
#include "export/shade_walk.h"
#include "tests/export/export_graph.h"
#include "tests/export/obj_check.h"
#include "tests/export/python_readers.h"
#include "tests/export/built_example.h"
#include "tests/support/assimp_info.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

using export_test::slurp;

// Faces per surface name ("Default" without one), as the layers take them.
std::map<std::string, int> faces_per_surface(cro_object* root)
{
    std::map<std::string, int> counts;
    ShadeTarget t{};
    t.data = &counts;
    t.options = SHADE_TEXTURE_BY_NAME;
    t.face = [](void* d, const ShadeFace*, const ShadeWalkState* s) {
        ++(*static_cast<std::map<std::string, int>*>(d))[s->surface && s->surface[0] ? s->surface : "Default"];
    };
    EXPECT_EQ(Shade_vertices_traverse(root, &t, 0), 1);
    Shade_triangles_traverse(root, &t);
    return counts;
}

class ShadeExamples : public export_test::BuiltExample {};

TEST_P(ShadeExamples, IndependentReadersSeeEveryTriangle)
{
    cro_object* start = SD_global->start;
    const std::map<std::string, int> per_surface = faces_per_surface(start);
    int total = 0;
    for (const auto& [name, n] : per_surface)
        total += n;
    EXPECT_EQ(total, export_test::shown_triangles(start));
    const std::string dir = sylvo_test::scratch_dir();

    const std::string dxf =
        export_test::write_through(dir + "/example.dxf", [](FILE* f) { return SD_export_dxf(f, 100, 100); });
    EXPECT_EQ(dxf.find("nan"), std::string::npos);
    const export_test::DxfSeen seen = export_test::ezdxf_read(dir + "/example.dxf");
    ASSERT_TRUE(seen.run.ok) << seen.run.out << seen.run.err;
    EXPECT_EQ(seen.layers, per_surface);

    export_test::write_through(dir + "/example.wrl", [](FILE* f) { return SD_export_vrml(f, 100, 100); });
    const export_test::VrmlSeen coin = export_test::pivy_read(dir + "/example.wrl");
    ASSERT_TRUE(coin.run.ok) << coin.run.out << coin.run.err;
    EXPECT_EQ(coin.triangles, total);
    // The extents are the box of the faces written (an axis of no extent
    // widened to 1), which holds Coin's box of the VRML file.
    EXPECT_EQ(seen.has_box, total > 0);
    for (int k = 0; k < 3; ++k) {
        const double slack = 1e-4 * (1 + std::fabs(seen.min[k]) + std::fabs(seen.max[k]));
        if (!seen.has_box || seen.box[3 + k] - seen.box[k] < 1e-8) {
            EXPECT_EQ(seen.min[k], -0.5) << k;
            EXPECT_EQ(seen.max[k], 0.5) << k;
        } else {
            EXPECT_NEAR(seen.min[k], seen.box[k], slack) << k;
            EXPECT_NEAR(seen.max[k], seen.box[3 + k], slack) << k;
        }
        if (total > 0) {
            EXPECT_LE(seen.min[k], coin.box[k] + slack) << k;
            EXPECT_GE(seen.max[k], coin.box[3 + k] - slack) << k;
        }
    }
    EXPECT_EQ(export_test::tovrmlx3d_complaints(dir + "/example.wrl"), "");

    const std::string obj = dir + "/example.obj";
    FILE* f = std::fopen(obj.c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ExportOBJ_write_old(start, f, nullptr), 1);
    std::fclose(f);
    if (total > 0) {
        const sylvo_test::AssimpReport dxf_seen = sylvo_test::assimp_info(dir + "/example.dxf");
        ASSERT_TRUE(dxf_seen.ok) << dxf_seen.output;
        EXPECT_EQ(dxf_seen.faces, total);
        const sylvo_test::AssimpReport obj_seen = sylvo_test::assimp_info(obj);
        ASSERT_TRUE(obj_seen.ok) << obj_seen.output;
        EXPECT_EQ(obj_seen.faces, total);
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, ShadeExamples, testing::ValuesIn(sylvo_test::example_files()),
                         export_test::example_name);

} // namespace

// The example with an imported mesh (examples/import.svr: a flower pot read
// from pot.obj, 44 triangles, with a stem growing from it) exported in
// every format and read back by an independent reader or a parse of the
// text: each file holds the pot's triangles with the others, and every
// count a header announces is what follows it.
#include "export/export_entry.h"

#include "export/obj_writer.h"
#include "export/rib_export.h"
#include "runtime/mesh_import.h"
#include "tests/export/built_example.h"
#include "tests/export/export_graph.h"
#include "tests/export/obj_check.h"
#include "tests/export/python_readers.h"
#include "tests/export/rib_structure.h"
#include "tests/export/scene_text_check.h"
#include "tests/generate/generate_fixture.h"
#include "tests/support/assimp_info.h"
#include "tests/support/loaded_example.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

namespace {

using export_test::slurp;

// The pot's triangle count; a reader must report one mesh with exactly this many faces.
constexpr int kPotTriangles = 44;

// Loads import.svr, builds and draws its tree, and records the triangle total every export must
// reproduce; each test writes into its own scratch directory.
class ImportedMesh : public testing::Test {
protected:
    void SetUp() override
    {
        sylvo_test::generate_start();
        example_ = std::make_unique<sylvo_test::LoadedExample>(sylvo_test::source_path("examples/import.svr"));
        ASSERT_NE(example_->scene(), nullptr);
        // The scene is marked changed and one frame is run before DrawTree, so the counts below
        // come from the built tree.
        SD_mark_changed();
        SD_frame_run();
        DrawTree(SD_global->start);
        total_ = export_test::shown_triangles(SD_global->start);
        // The pot is there to be lost: the rings alone are fewer.
        ASSERT_EQ(total_, export_test::ring_triangles(SD_global->start) + kPotTriangles);
        dir_ = sylvo_test::scratch_dir();
    }
    // The OBJ export's text (its material file beside it).
    std::string obj_text()
    {
        // The writer returns 1 when both files were written.
        EXPECT_EQ(export_test::write_obj_through(dir_ + "/import.obj", dir_ + "/import.mtl"), 1);
        return slurp(dir_ + "/import.obj");
    }
    std::unique_ptr<sylvo_test::LoadedExample> example_;
    int total_ = 0;
    std::string dir_;
};

// The number after the header line "key" (-1 without one).
int header_count(const std::string& text, const std::string& key)
{
    std::smatch m;
    // The key must follow a newline and its number end the line, so "\n# vertices 120\n" gives
    // 120; a header on the first line is not found.
    return std::regex_search(text, m, std::regex("\n" + key + " (\\d+)\n")) ? std::stoi(m[1]) : -1;
}

// The faces across all meshes must equal the total, and one mesh must hold exactly the pot's 44,
// so the pot stays a mesh of its own.
void expect_pot_among(const sylvo_test::AssimpReport& seen, int total, const std::string& format)
{
    SCOPED_TRACE(format);
    ASSERT_TRUE(seen.ok) << seen.output;
    EXPECT_EQ(seen.faces, total);
    EXPECT_NE(std::find(seen.mesh_faces.begin(), seen.mesh_faces.end(), kPotTriangles), seen.mesh_faces.end())
        << seen.output;
}

TEST_F(ImportedMesh, ObjHoldsThePotAndCountsWhatFollows)
{
    const std::string text = obj_text();
    const export_test::ObjCounts counts = export_test::obj_counts(text);
    EXPECT_EQ(counts.bad_indices, 0);
    EXPECT_EQ(counts.f, total_);
    EXPECT_EQ(header_count(text, "# vertices"), counts.v);
    EXPECT_EQ(header_count(text, "# triangles"), counts.f);
    const sylvo_test::AssimpReport seen = sylvo_test::assimp_info(dir_ + "/import.obj");
    expect_pot_among(seen, total_, "OBJ");
    // The pot's material must reach the material file.
    EXPECT_NE(std::find(seen.materials.begin(), seen.materials.end(), "Xorange"), seen.materials.end());
}

TEST_F(ImportedMesh, ChunkFormatsHoldThePot)
{
    const std::string tds = dir_ + "/import.3ds", lwo = dir_ + "/import.lwo", c4d = dir_ + "/import.c4d";
    ASSERT_EQ(SD_export_3ds(tds.c_str(), 100, 100), 1);
    ASSERT_EQ(SD_export_lwo(lwo.c_str(), 100, 100), 1);
    ASSERT_EQ(SD_export_lwo2(c4d.c_str(), 100, 100), 1);
    expect_pot_among(sylvo_test::assimp_info(tds), total_, "3DS");
    expect_pot_among(sylvo_test::assimp_info(lwo), total_, "LWO");
    // The C4D file is LWO2 under another form type.
    std::string bytes = slurp(c4d);
    ASSERT_GT(bytes.size(), 12u);
    // Bytes 8 to 11 are the form type; once it reads LWO2 the copy can be read as an LWO file.
    bytes.replace(8, 4, "LWO2");
    std::ofstream(c4d + ".lwo", std::ios::binary) << bytes;
    expect_pot_among(sylvo_test::assimp_info(c4d + ".lwo"), total_, "C4D");
}

TEST_F(ImportedMesh, DxfAndVrmlHoldThePotWithinTheirExtents)
{
    export_test::write_through(dir_ + "/import.dxf", [](FILE* f) { return SD_export_dxf(f, 100, 100); });
    const export_test::DxfSeen dxf = export_test::ezdxf_read(dir_ + "/import.dxf");
    ASSERT_TRUE(dxf.run.ok) << dxf.run.out << dxf.run.err;
    EXPECT_EQ(dxf.faces, total_);
    // at() throws if no layer of that name was written.
    EXPECT_EQ(dxf.layers.at("Xorange"), kPotTriangles) << "the pot's own layer";

    export_test::write_through(dir_ + "/import.wrl", [](FILE* f) { return SD_export_vrml(f, 100, 100); });
    const export_test::VrmlSeen coin = export_test::pivy_read(dir_ + "/import.wrl");
    ASSERT_TRUE(coin.run.ok) << coin.run.out << coin.run.err;
    EXPECT_EQ(coin.triangles, total_);
    // The pot is wider than the stem: the extents must reach it.
    for (int k = 0; k < 3; ++k) {
        // The DXF extents must enclose the VRML bounding box, within 1e-4 on each axis.
        EXPECT_LE(dxf.min[k], coin.box[k] + 1e-4) << k;
        EXPECT_GE(dxf.max[k], coin.box[3 + k] - 1e-4) << k;
    }
}

TEST_F(ImportedMesh, RibHoldsThePot)
{
    // The RIB is written by a relative name inside the scratch directory, and the name is set back
    // to "Tree" afterwards for later exports.
    sylvo_test::CurrentDirectory here(dir_);
    ExportRIB_name_set("import");
    ASSERT_EQ(SD_export_rib("import.rib", 100, 100), 1);
    ExportRIB_name_set("Tree");
    const export_test::RibReport seen = export_test::RibChecker(dir_ + "/import.rib").run();
    // front() is reached only when the check fails, that is when problems is not empty.
    EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
    EXPECT_EQ(seen.triangles, total_);
}

TEST_F(ImportedMesh, SceneTextsHoldThePotWhereObjHasIt)
{
    const std::vector<export_test::Triangle> obj = export_test::obj_triangles(obj_text());
    ASSERT_EQ(obj.size(), static_cast<size_t>(total_));
    std::string why;

    const export_test::SceneCheck ray = export_test::rayshade_check(export_test::write_through(
        dir_ + "/import.ray", [](FILE* f) { return SD_export_rayshade(f, 100, 100); }));
    EXPECT_EQ(ray.error, "");
    EXPECT_TRUE(export_test::same_triangles(ray.triangles, obj, 4, &why)) << "RayShade: " << why;

    const export_test::SceneCheck koru = export_test::koru_check(
        export_test::write_through(dir_ + "/import.koru", [](FILE* f) { return SD_export_koru(f); }));
    EXPECT_EQ(koru.error, "");
    EXPECT_TRUE(export_test::same_triangles(koru.triangles, obj, 5, &why)) << "KORU: " << why;

    const std::string pov =
        export_test::write_through(dir_ + "/import.pov", [](FILE* f) { return SD_export_pov(f, 100, 100); });
    // Counts "triangle" or "smooth_triangle" followed by " { <"; the leading group refuses an
    // underscore before the word.
    const std::regex triangle("(^|[^_])(smooth_)?triangle \\{ <");
    const long written = std::distance(std::sregex_iterator(pov.begin(), pov.end(), triangle), std::sregex_iterator());
    EXPECT_EQ(written, total_);
}

} // namespace

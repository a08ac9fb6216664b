// Every example (models and animations), built and exported as OBJ, opens in an independent
// reader with the faces we count over the graph's rings and imported meshes and the materials
// we wrote; every face index lies within the v, vt and vn counts. As 3DS it
// opens with one mesh per object, the faces of the export's counting run and
// the materials written, every chunk walking whole; as LWO and C4D with
// those faces, the surfaces as materials and the clips' images as textures
// (the C4D file once its form type says LWO2).
#include "export/export_entry.h"

#include "export/export_run.h"
#include "export/obj_writer.h"
#include "export/rib_export.h"
#include "export/threeds_export.h"
#include "tests/export/built_example.h"
#include "tests/export/chunk_walk.h"
#include "tests/export/iff_walk.h"
#include "tests/export/export_graph.h"
#include "tests/export/obj_check.h"
#include "tests/export/rib_structure.h"
#include "tests/generate/generate_fixture.h"
#include "tests/geometry/ring_forest.h"
#include "tests/support/assimp_info.h"
#include "tests/support/loaded_example.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using export_test::shown_triangles;
using export_test::slurp;


// Runs body with each example loaded and its graph built and drawn.
void each_built_example(const std::function<void()>& body)
{
    sylvo_test::generate_start();
    const std::vector<std::string> files = sylvo_test::example_files();
    ASSERT_FALSE(files.empty());
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        sylvo_test::LoadedExample example(path);
        ASSERT_NE(example.scene(), nullptr);
        SD_mark_changed();
        SD_frame_run();
        DrawTree(SD_global->start);
        body();
    }
}

TEST(ExportExamples, EveryExampleOpensInAnIndependentReader)
{
    const std::string dir = sylvo_test::scratch_dir();
    int total = 0;
    each_built_example([&] {
        const std::string obj = dir + "/example.obj", mtl = dir + "/example.mtl";
        EXPECT_EQ(export_test::write_obj_through(obj, mtl), 1);
        const int expected = shown_triangles(SD_global->start);
        total += expected;
        const export_test::ObjCounts ours = export_test::obj_counts(slurp(obj));
        EXPECT_EQ(ours.f, expected);
        EXPECT_EQ(ours.bad_indices, 0);
        if (expected > 0) {
            const sylvo_test::AssimpReport seen = sylvo_test::assimp_info(obj, {"-r"});
            ASSERT_TRUE(seen.ok) << seen.output;
            EXPECT_EQ(seen.faces, expected);
            for (const std::string& m : ours.usemtl)
                EXPECT_NE(std::find(seen.materials.begin(), seen.materials.end(), m), seen.materials.end()) << m;
        }
    });
    EXPECT_GT(total, 0); // the examples do make surfaces
}

// The RIB export of one example, main file and archives, into dir made
// current; the main file's path.
std::string export_rib(const std::string& dir, int binary)
{
    sylvo_test::CurrentDirectory here(dir);
    ExportRIB_binary_set(binary);
    ExportRIB_name_set("example");
    EXPECT_EQ(SD_export_rib("example.rib", 100, 100), 1);
    ExportRIB_binary_set(0);
    return dir + "/example.rib";
}

// Every example as RIB: both encodings decode alike file by file, and the
// ASCII files pass the structural checks with the triangles the rings hold.
TEST(ExportExamples, EveryExampleAsRibInBothEncodings)
{
    namespace fs = std::filesystem;
    int triangles = 0;
    each_built_example([&] {
        const std::string ascii_dir = sylvo_test::scratch_dir(), binary_dir = sylvo_test::scratch_dir();
        const std::string main_file = export_rib(ascii_dir, 0);
        export_rib(binary_dir, 1);
        for (const auto& e : fs::recursive_directory_iterator(ascii_dir)) {
            if (e.path().extension() != ".rib")
                continue;
            const export_test::RibTokens a = export_test::rib_decode(e.path().string());
            const export_test::RibTokens b =
                export_test::rib_decode((fs::path(binary_dir) / fs::relative(e.path(), ascii_dir)).string());
            EXPECT_TRUE(a.ok && b.ok) << a.error << b.error;
            EXPECT_EQ(a.tokens, b.tokens) << e.path();
        }
        const export_test::RibReport seen = export_test::RibChecker(main_file).run();
        EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
        EXPECT_EQ(seen.triangles, shown_triangles(SD_global->start));
        triangles += seen.triangles;
    });
    EXPECT_GT(triangles, 0);
}

// The faces a grouped run sends: what the 3DS export counts first.
int counted_faces(cro_object* root)
{
    static int faces;
    faces = 0;
    ExportDesc* d = ExportDescNew();
    ExportDescSetFlags(d, EXPORT_FACE, EXPORT_F_VERTICES);
    ExportDescSetFlags(d, EXPORT_GROUP, EXPORT_G_GROUPED);
    ExportDescSetCallback(d, EXPORT_FACE, ExportCallback(+[](const int*) { ++faces; }));
    EXPECT_EQ(ExportRun(d, root), 1);
    ExportDescFree(d);
    return faces;
}

// A 3DS file as our walk and as the independent reader see it.
void check_3ds(const std::string& path, int faces)
{
    const chunk_walk::File ours = chunk_walk::read_3ds(slurp(path));
    ASSERT_TRUE(ours.walk.ok) << ours.walk.error;
    size_t written = 0, objects = 0;
    for (const chunk_walk::Object& o : ours.objects) {
        written += o.faces.size() / 3;
        objects += o.faces.empty() ? 0 : 1;
    }
    EXPECT_EQ(written, static_cast<size_t>(faces));
    if (faces == 0)
        return;
    const sylvo_test::AssimpReport seen = sylvo_test::assimp_info(path, {"-r"});
    ASSERT_TRUE(seen.ok) << seen.output;
    EXPECT_EQ(seen.faces, faces);
    EXPECT_EQ(seen.meshes, static_cast<int>(objects)) << seen.output;
    for (const chunk_walk::Material& m : ours.materials)
        EXPECT_NE(std::find(seen.materials.begin(), seen.materials.end(), m.name), seen.materials.end()) << m.name;
}

TEST(ExportExamples, Every3DSExportOpensInAnIndependentReader)
{
    const std::string dir = sylvo_test::scratch_dir();
    int total = 0;
    each_built_example([&] {
        const std::string out = dir + "/example.3ds";
        EXPECT_EQ(SD_export_3ds(out.c_str(), 100, 100), 1);
        const int faces = counted_faces(SD_global->start);
        total += faces;
        check_3ds(out, faces);
    });
    EXPECT_GT(total, 0);
}

TEST(ExportExamples, AGroupTooBigForOne3DSObjectOpensInParts)
{
    cro_object* root = ring_forest::build(40, 20, 48); // 72,960 triangles in one group
    DrawTree(root);
    const std::string out = sylvo_test::scratch_dir() + "/forest.3ds";
    ASSERT_EQ(Export3DS_write(root, out.c_str()), 1);
    const int faces = counted_faces(root);
    EXPECT_GT(faces, 65535);
    check_3ds(out, faces);
    EXPECT_GT(chunk_walk::read_3ds(slurp(out)).objects.size(), 1u);
    cro_destroy(root);
}

// A LightWave file as our walk and as the independent reader see it.
void check_lwo(const std::string& path, int faces, const char* form)
{
    const iff_walk::File ours = iff_walk::walk_lwo(slurp(path));
    ASSERT_TRUE(ours.ok) << ours.error;
    EXPECT_EQ(ours.type, form);
    size_t polygons = 0;
    for (const iff_walk::Layer& l : ours.layers)
        polygons += l.polygons.size();
    EXPECT_EQ(polygons, static_cast<size_t>(faces));
    if (faces == 0)
        return;
    std::string readable = path;
    if (std::string(form) == "LC4D") {
        readable = path + ".lwo";
        std::string bytes = slurp(path);
        std::ofstream(readable, std::ios::binary) << bytes;
        const sylvo_test::AssimpReport refused = sylvo_test::assimp_info(readable, {"-r"});
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.output.find("Unknown LWO sub format: LC4D"), std::string::npos) << refused.output;
        bytes.replace(8, 4, "LWO2");
        std::ofstream(readable, std::ios::binary) << bytes;
    }
    const sylvo_test::AssimpReport seen = sylvo_test::assimp_info(readable, {"-r"});
    ASSERT_TRUE(seen.ok) << seen.output;
    EXPECT_EQ(seen.faces, faces);
    for (const iff_walk::Chunk* s : ours.surfaces()) {
        const std::string name = s->data.c_str();
        EXPECT_NE(std::find(seen.materials.begin(), seen.materials.end(), name), seen.materials.end()) << name;
    }
    for (const iff_walk::Chunk* c : ours.clips())
        if (const iff_walk::Chunk* still = iff_walk::sub(*c, "STIL")) {
            const std::string image = still->data.c_str();
            EXPECT_NE(std::find(seen.textures.begin(), seen.textures.end(), image), seen.textures.end()) << image;
        }
}

TEST(ExportExamples, EveryLWOAndC4DExportOpensInAnIndependentReader)
{
    const std::string dir = sylvo_test::scratch_dir();
    int total = 0;
    each_built_example([&] {
        const int faces = counted_faces(SD_global->start);
        total += faces;
        const std::string lwo = dir + "/example.lwo", c4d = dir + "/example.c4d";
        EXPECT_EQ(SD_export_lwo(lwo.c_str(), 100, 100), 1);
        check_lwo(lwo, faces, "LWO2");
        EXPECT_EQ(SD_export_lwo2(c4d.c_str(), 100, 100), 1);
        check_lwo(c4d, faces, "LC4D");
    });
    EXPECT_GT(total, 0);
}

} // namespace

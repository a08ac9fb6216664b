// The OBJ and MTL files the writer makes: golden files in both material
// styles, the same bytes under a decimal-comma locale and in a second
// export, and an independent reader's view of them.
#include "export/obj_writer.h"

#include "export/export_run.h"
#include "tests/export/export_graph.h"
#include "tests/export/obj_check.h"
#include "tests/support/assimp_info.h"
#include "tests/support/decimal_comma.h"
#include "tests/support/paths.h"
#include "tests/geometry/ring_forest.h"
#include "tests/view/view_fixture.h"
#include "geometry/scene_walk.h"
#include "geometry/tube_geometry.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

using namespace export_test;

namespace {

// Handed to ExportOBJ_clock_set in SetUp so the header's date line is the same on every run; the
// golden files and HeaderAloneWithoutRingPoints compare that line byte for byte.
time_t fixed_clock()
{
    return 1700000000; // Tue, 14 Nov 2023 22:13:20 UTC
}


// The paths of one export's OBJ and MTL, returned so a test can slurp either file after the
// handles are closed.
struct Files {
    std::string obj, mtl;
};

// Writes root's tree to <scratch>/<name>.obj and .mtl in the given style.
Files export_files(cro_object* root, int style, const std::string& name = "scene")
{
    const std::string dir = sylvo_test::scratch_dir();
    // The name picks the file stem of both files, so an export named "shader" writes shader.obj,
    // whose mtllib line then names shader.mtl.
    const std::string obj = dir + "/" + name + ".obj", mtl = dir + "/" + name + ".mtl";
    FILE* fo = std::fopen(obj.c_str(), "w");
    FILE* fm = std::fopen(mtl.c_str(), "w");
    // EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a function that
    // returns a value; a failed open is recorded, and the writer is still called.
    EXPECT_TRUE(fo && fm);
    // The style stays set for the whole process, so it is put back to 0 once the files are
    // written; the material path is cleared only in TearDown.
    ExportOBJ_mtl_format_set(style);
    ExportOBJ_mtl_path_set(mtl.c_str());
    ObjWriteFile(root, fo, fm);
    std::fclose(fo);
    std::fclose(fm);
    ExportOBJ_mtl_format_set(0);
    return {obj, mtl};
}

// The scene of the golden files: a textured trunk of two closed rings
// crossing the seam, two leaves of one group in a row, a ring of no group,
// a Prune import.
void golden_scene(cro_object* root, MaterialEntry* bark, MaterialEntry* leaf)
{
    cro_object* trunk = component(root, "Trunk");
    GFX_get(trunk)->export_material = "bark";
    GFX_get(trunk)->material = bark;
    // The trunk carries a texture path while the leaves carry "None", so the golden files hold
    // both a textured and an untextured material.
    GFX_get(trunk)->texture = "tests/export/golden/bark.rgb";
    GFX_get(trunk)->group = "trunk";
    seam_rings(trunk, {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}}, {{0, 0, 1.5f}, {1, 0, 1.5f}, {0.5f, 1, 1.5f}});
    for (int k = 0; k < 2; ++k) {
        cro_object* l = component(root, "Leaf");
        GFX_get(l)->export_material = "leaf";
        GFX_get(l)->material = leaf;
        GFX_get(l)->texture = "None";
        GFX_get(l)->group = "leaves";
        // Each leaf gets its own height, one unit apart, so the two leaves of the group write
        // different vertices.
        const float y = 2.25f + k;
        cro_object* r = ring(l, {{0, y, 0}, {0.125f, y, 0}, {0, y + 0.333333f, 0}});
        tri(pt(r, 0), pt(r, 1), pt(r, 2));
    }
    cro_object* loose = ring(root, {{-1, -1, -1}, {-2, -1, -1}, {-1, -2, -1e-7f}});
    tri(pt(loose, 0), pt(loose, 1), pt(loose, 2));
    cro_object* prune = fixtures::add_child(root, prune_class);
    cro_object* hidden = ring(prune, {{9, 0, 0}, {9, 1, 0}, {9, 0, 1}});
    tri(pt(hidden, 0), pt(hidden, 1), pt(hidden, 2));
}


class ObjWriter : public testing::Test {
protected:
    void SetUp() override
    {
        // The date in the header is formatted from the fixed clock, so TZ is pinned to UTC and
        // applied with tzset before any export; otherwise the text would follow the machine's
        // zone.
        setenv("TZ", "UTC", 1);
        tzset();
        ExportOBJ_clock_set(fixed_clock);
        root = cro_object_new(fixtures::holder_class, 2, nullptr);
    }
    void TearDown() override
    {
        // The clock and material path are global writer settings, so they are restored here and
        // the next test starts from the defaults.
        ExportOBJ_clock_set(nullptr);
        ExportOBJ_mtl_path_set(nullptr);
        release(root);
    }
    cro_object* root = nullptr;
    MaterialEntry bark = material(0.999f, 0.5f, 0.25f, 0.25f);
    MaterialEntry leaf = material(0.125f, 0.75f, 0, 1);
};

// Reads back what the writer wrote and compares it with the golden file of that name, or rewrites
// the golden file when SYLVO_GOLDEN_WRITE is set.
void golden_check(const std::string& written, const char* golden)
{
    golden_match(slurp(written), golden);
}

TEST_F(ObjWriter, FilesMatchTheGoldenFilesInBothStyles)
{
    golden_scene(root, &bark, &leaf);
    Files mtl_style = export_files(root, 0);
    golden_check(mtl_style.obj, "scene.obj");
    golden_check(mtl_style.mtl, "scene.mtl");
    // The shader style is written under its own stem so that it does not overwrite the first pair
    // of files.
    Files shader_style = export_files(root, 1, "shader");
    golden_check(shader_style.mtl, "shader.mtl");
    // Only the mtllib line names another file.
    std::string obj = slurp(shader_style.obj);
    // "shader.mtl" is 10 characters long, and only its first occurrence, the mtllib line, is
    // swapped for "scene.mtl"; the two OBJ files must then match byte for byte, so the style
    // changes nothing in the OBJ but that name.
    obj.replace(obj.find("shader.mtl"), 10, "scene.mtl");
    EXPECT_EQ(obj, slurp(mtl_style.obj));
}

TEST_F(ObjWriter, ASecondExportWritesTheSameGroupNames)
{
    golden_scene(root, &bark, &leaf);
    const std::string first = slurp(export_files(root, 0, "first").obj);
    // The same file is written twice and each result is read straight away. Equal bytes, together
    // with the absence of "leaves2", show that the suffixes given to repeated group names start
    // again in each export instead of going on counting.
    const std::string second = slurp(export_files(root, 0, "first").obj);
    EXPECT_EQ(first, second);
    EXPECT_NE(first.find("g leaves\n"), std::string::npos);
    EXPECT_NE(first.find("g leaves1\n"), std::string::npos);
    EXPECT_EQ(first.find("g leaves2\n"), std::string::npos);
}

TEST_F(ObjWriter, ADecimalCommaLocaleChangesNoByte)
{
    golden_scene(root, &bark, &leaf);
    // The reference bytes are written under the current locale first; each later export reuses the
    // stem "c" and is read right after it is written, so overwriting the files is harmless.
    const std::string obj = slurp(export_files(root, 0, "c").obj);
    const std::string mtl = slurp(export_files(root, 1, "c").mtl);
    std::string obj_comma, mtl_comma;
    // The helper runs the lambda under a decimal-comma locale and returns false when it cannot
    // make one, and the test is then skipped rather than failed.
    if (!sylvo_test::in_decimal_comma_locale([&] {
            obj_comma = slurp(export_files(root, 0, "c").obj);
            mtl_comma = slurp(export_files(root, 1, "c").mtl);
        }))
        GTEST_SKIP() << "no decimal-comma locale can be made here";
    EXPECT_EQ(obj_comma, obj);
    EXPECT_EQ(mtl_comma, mtl);
}

TEST_F(ObjWriter, HeaderAloneWithoutRingPoints)
{
    const std::string dir = sylvo_test::scratch_dir();
    const std::string path = dir + "/empty.obj";
    const struct {
        const char* mtl_path;
        const char* mtllib;
    } cases[] = {
        {"/some/dir/empty.mtl", "mtllib empty.mtl\n\n"},
        {"C:\\models\\empty.mtl", "mtllib empty.mtl\n\n"},
        {"/some/dir/", "mtllib \n\n"},
        {nullptr, ""},
    };
    // Only the last path component, after either / or \, goes into the mtllib line; a path that
    // ends in a separator leaves the name empty, and no path at all drops the line.
    for (const auto& c : cases) {
        ExportOBJ_mtl_path_set(c.mtl_path);
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        ObjWriteFile(root, f, nullptr);
        std::fclose(f);
        EXPECT_EQ(slurp(path), std::string("# Creator sylvo, an interactive modeller for plants and organic forms\n"
                                           "# \"date: Tue, 14 Nov 2023 22:13:20\"\n\n") +
                                   c.mtllib + "\n# vertices 0\n\n# triangles 0\n\n")
            << (c.mtl_path ? c.mtl_path : "none");
    }
    ObjWriteFile(root, nullptr, nullptr); // writes nothing
}

TEST_F(ObjWriter, RingsWithoutTrianglesAndAMissingMaterialFile)
{
    cro_object* g = component(root, "Leaf");
    GFX_get(g)->group = "leaves";
    ring(g, {{0, 0, 0}, {1, 0, 0}});
    const std::string path = sylvo_test::scratch_dir() + "/lines.obj";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    ObjWriteFile(root, f, nullptr);
    std::fclose(f);
    const std::string text = slurp(path);
    // The second point of the two-point ring is written as a vertex, a normal and a texture
    // coordinate, so even rings without triangles produce points.
    EXPECT_NE(text.find("v 1 0 0\nvn 0 0 1\nvt 2 0\n"), std::string::npos);
    // No group line is written, because the ring owns no triangles.
    EXPECT_EQ(text.find("\ng "), std::string::npos);

    // Without a material file the groups still name their materials.
    cro_object* r = ring(g, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    tri(pt(r, 0), pt(r, 1), pt(r, 2));
    f = std::fopen(path.c_str(), "w");
    ObjWriteFile(root, f, nullptr);
    std::fclose(f);
    // The new ring's corners are 3, 4 and 5 because the two points of the first ring were written
    // first; with no material set on g, its group names Default.
    EXPECT_NE(slurp(path).find("g leaves\nusemtl Default\nf 3/3/3 4/4/4 5/5/5\n"), std::string::npos);
}

TEST(ObjWriterSettings, MaterialPathAndStyle)
{
    // The expected results are one more than the stored length: "a.mtl" is 5 characters and gives
    // 6, and the 300-character path is cut to 199 characters and gives 200. Clearing the path
    // gives 0 and an empty string.
    EXPECT_EQ(ExportOBJ_mtl_path_set("a.mtl"), 6);
    EXPECT_STREQ(ExportOBJ_mtl_path_get(), "a.mtl");
    EXPECT_EQ(ExportOBJ_mtl_path_set(nullptr), 0);
    EXPECT_STREQ(ExportOBJ_mtl_path_get(), "");
    const std::string long_path(300, 'p');
    EXPECT_EQ(ExportOBJ_mtl_path_set(long_path.c_str()), 200);
    EXPECT_EQ(std::string(ExportOBJ_mtl_path_get()), long_path.substr(0, 199));
    ExportOBJ_mtl_path_set(nullptr);
    EXPECT_EQ(ExportOBJ_mtl_format_get(), 0);
    ExportOBJ_mtl_format_set(1);
    EXPECT_EQ(ExportOBJ_mtl_format_get(), 1);
    ExportOBJ_mtl_format_set(0);
}

TEST_F(ObjWriter, AnIndependentReaderSeesTheFacesAndMaterialsWeWrote)
{
    golden_scene(root, &bark, &leaf);
    ASSERT_NE(self_scene(root, "twig", {{3, 0, 0}, {4, 0, 0}, {3, 1, 0}}, 0, 0, 4), nullptr);
    cro_object* forest = ring_forest::build(3, 4, 8);
    DrawTree(forest);
    view_test::attach(root, forest);

    const Files files = export_files(root, 0, "independent");
    const ObjCounts ours = obj_counts(slurp(files.obj));
    // The triangle count is taken from the scene itself and checked against both our own parse of
    // the file and the outside reader's.
    const int expected = ring_triangles(root);
    EXPECT_EQ(ours.f, expected);
    EXPECT_EQ(ours.bad_indices, 0);
    // Equal counts mean each vertex line has a normal line to go with it.
    EXPECT_EQ(ours.v, ours.vn);
    const sylvo_test::AssimpReport seen = sylvo_test::assimp_info(files.obj, {"-r"});
    ASSERT_TRUE(seen.ok) << seen.output;
    EXPECT_EQ(seen.faces, expected);
    // Faces equal to triangles means that every face the reader found is a triangle.
    EXPECT_EQ(seen.triangles, expected);
    // "rror" catches both "Error" and "error" anywhere in the reader's output.
    EXPECT_EQ(seen.output.find("rror"), std::string::npos) << seen.output;
    // Each material that a usemtl line names must be one the reader found.
    for (const std::string& m : ours.usemtl)
        EXPECT_NE(std::find(seen.materials.begin(), seen.materials.end(), m), seen.materials.end()) << m;
}

} // namespace

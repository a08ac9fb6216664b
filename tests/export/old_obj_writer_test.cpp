// The old OBJ writer: groups with and without triangles, corners whose
// normal index is their vertex index, golden files in both material
// styles with a fixed clock, and assimp reading what we write.
#include "export/old_obj_writer.h"

#include "export/obj_writer.h"
#include "tests/export/export_graph.h"
#include "tests/export/obj_check.h"
#include "tests/support/assimp_info.h"
#include "tests/support/decimal_comma.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

using namespace export_test;

namespace {

// Same fixed time as the new writer's tests, so the golden headers do not change from run to run.
time_t fixed_clock()
{
    return 1700000000;
}

struct Files {
    std::string obj, mtl;
};

class OldObjWriter : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        ExportOBJ_clock_set(fixed_clock);
    }
    void TearDown() override
    {
        ExportOBJ_clock_set(nullptr);
        ExportOBJ_mtl_path_set(nullptr);
        ExportOBJ_mtl_format_set(0);
        release(root);
    }
    // The material path is set to the bare file name rather than the scratch path, so the mtllib
    // line in the golden files does not depend on where the scratch directory lies.
    Files write(int style, const std::string& name = "old")
    {
        const std::string dir = sylvo_test::scratch_dir();
        Files f{dir + "/" + name + ".obj", dir + "/" + name + ".mtl"};
        FILE* fo = std::fopen(f.obj.c_str(), "w");
        FILE* fm = std::fopen(f.mtl.c_str(), "w");
        EXPECT_TRUE(fo && fm);
        ExportOBJ_mtl_format_set(style);
        ExportOBJ_mtl_path_set((name + ".mtl").c_str());
        // The old writer returns 1 when it has written files; with null handles it returns 0, as
        // the first test checks.
        EXPECT_EQ(ExportOBJ_write_old(root, fo, fm), 1);
        std::fclose(fo);
        std::fclose(fm);
        return f;
    }
    // Made when the fixture is built and released in TearDown, so each test starts from an empty
    // holder.
    cro_object* root = cro_object_new(fixtures::holder_class, 2, nullptr);
    MaterialEntry bark = material(0.5f, 0.25f, 0.125f, 0.75f);
};

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(OldObjWriter, UngroupedGeometryIsWrittenInObjSylvo)
{
    cro_object* r = ring(root, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    tri(pt(r, 0), pt(r, 1), pt(r, 2));
    // A group that owns no triangles gets no "g" lines.
    cro_object* empty = gfx_holder(root);
    GFX_get(empty)->group = "bare";
    ring(empty, {{5, 0, 0}});
    const std::string t = slurp(write(0).obj);
    // Ungrouped triangles go under the group Obj_sylvo, which a bare "g" line then closes.
    EXPECT_TRUE(has(t, "g Obj_sylvo\nf 1/1/1 2/2/2 3/3/3\ng\n")) << t;
    EXPECT_FALSE(has(t, "Obj_bare")) << t;
    EXPECT_EQ(ExportOBJ_write_old(root, nullptr, nullptr), 0);
}

TEST_F(OldObjWriter, GoldenFilesInBothStylesAndAnIndependentReader)
{
    cro_object* trunk = component(root, "Trunk");
    GFX_get(trunk)->material = &bark;
    GFX_get(trunk)->group = "trunk";
    seam_rings(trunk, {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}}, {{0, 0, 1.5f}, {1, 0, 1.5f}, {0.5f, 1, 1.5f}});
    cro_object* leaf = gfx_holder(root);
    GFX_get(leaf)->export_material = "NoSuchColour"; // the display table cannot answer it
    GFX_get(leaf)->group = "leaves";
    cro_object* l = ring(leaf, {{0, 2, 0}, {0.5f, 2, 0}, {0, 2.5f, 0}});
    tri(pt(l, 0), pt(l, 1), pt(l, 2));
    cro_object* loose = ring(root, {{-1, -1, -1}, {-2, -1, -1}, {-1, -2, -1}});
    tri(pt(loose, 0), pt(loose, 1), pt(loose, 2));
    for (int style : {0, 1}) {
        SCOPED_TRACE(style);
        const Files f = write(style, style == 0 ? "old" : "oldshader");
        const std::string obj = slurp(f.obj), mtl = slurp(f.mtl);
        // The golden file's name is the written file's own name, so style 0 is checked against
        // old.obj and old.mtl and style 1 against oldshader.obj and oldshader.mtl.
        for (const auto& [text, golden] : {std::pair{obj, f.obj}, std::pair{mtl, f.mtl}}) {
            const std::string path =
                sylvo_test::source_path("tests/export/golden/" + golden.substr(golden.rfind('/') + 1));
            if (std::getenv("SYLVO_GOLDEN_WRITE"))
                std::ofstream(path, std::ios::binary) << text;
            EXPECT_EQ(text, slurp(path)) << path;
        }
        // Each corner's normal index is its vertex index.
        const std::regex corner(" (\\d+)/(\\d+)/(\\d+)");
        for (auto it = std::sregex_iterator(obj.begin(), obj.end(), corner); it != std::sregex_iterator(); ++it)
            EXPECT_EQ((*it)[1], (*it)[3]) << (*it)[0];
        EXPECT_TRUE(has(obj, "g Obj_trunk\nusemtl TrunkShader\n")) << obj;
        EXPECT_TRUE(has(obj, "g Obj_leaves\nusemtl NoSuchColour\n")) << obj;
        EXPECT_TRUE(has(obj, "g Obj_sylvo\n")) << obj;
        if (style == 0) {
            // Every usemtl names a material the file defines.
            std::istringstream lines(obj);
            std::string line;
            while (std::getline(lines, line)) {
                if (line.rfind("usemtl ", 0) == 0) {
                    // The name after "usemtl " must show up as its own "newmtl" line, ended by a
                    // newline, so a longer name that starts the same way cannot pass.
                    EXPECT_TRUE(has(mtl, "newmtl " + line.substr(7) + "\n")) << line;
                }
            }
            const sylvo_test::AssimpReport seen = sylvo_test::assimp_info(f.obj);
            ASSERT_TRUE(seen.ok) << seen.output;
            EXPECT_EQ(seen.faces, 6);
        }
    }
    // The reference bytes come from the current locale; if no decimal-comma locale can be made,
    // the test is skipped after the golden checks have already run.
    const std::string point = slurp(write(0).obj);
    std::string comma;
    if (!sylvo_test::in_decimal_comma_locale([&] { comma = slurp(write(0).obj); }))
        GTEST_SKIP() << "no decimal-comma locale can be made here";
    EXPECT_EQ(comma, point);
}

} // namespace

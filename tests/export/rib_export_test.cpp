// The RIB export over hand-built graphs: the file of a tree without
// triangles, bounds, materials and their shader names and files, scene
// archives and the procedurals that place them (identity placement,
// a use before its definition, names that must not reach outside the
// output directory), and a main file that cannot be written.
#include "export/rib_export.h"

#include "export/rib.h"
#include "tests/export/export_graph.h"
#include "tests/export/rib_check.h"
#include "tests/export/rib_structure.h"
#include "tests/support/example_files.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace export_test;
namespace fs = std::filesystem;

namespace {

// SetUp gives each test a new holder root, a scratch directory and the export name "tree";
// TearDown resets the shader, binary and name options these tests change so that one test's
// settings do not reach the next.
class RibExport : public RibFixture {
protected:
    void SetUp() override
    {
        RibFixture::SetUp();
        root = cro_object_new(fixtures::holder_class, 2, nullptr);
        dir = sylvo_test::scratch_dir();
        ExportRIB_name_set("tree");
    }
    void TearDown() override
    {
        ExportRIB_create_shader_set(0);
        ExportRIB_binary_set(0);
        ExportRIB_name_set("Tree");
        release(root);
        RibFixture::TearDown();
    }

    // Exports root into dir/tree.rib with dir current; the ASCII text.
    std::string export_tree(int expected = 1)
    {
        // The scratch directory is made current for this scope, so the relative "tree.rib" and any
        // archive directory are written inside it.
        sylvo_test::CurrentDirectory here(dir);
        EXPECT_EQ(ExportRIB_write(root, "tree.rib"), expected);
        return slurp(dir + "/tree.rib");
    }

    // Both encodings decode alike, file by file; the checker's report.
    RibReport check_both()
    {
        // The ASCII export stays in dir while the binary export goes to a second scratch
        // directory, because export_tree always writes into dir.
        const std::string ascii = export_tree();
        const std::string ascii_dir = dir;
        dir = sylvo_test::scratch_dir();
        ExportRIB_binary_set(1);
        export_tree();
        // Binary output is switched off again so that later exports in the same test write ASCII.
        ExportRIB_binary_set(0);
        // Each ASCII .rib file is paired with the binary file at the same relative path, and the
        // two must decode to the same token list.
        for (const auto& e : fs::recursive_directory_iterator(ascii_dir))
            if (e.path().extension() == ".rib") {
                const fs::path other = fs::path(dir) / fs::relative(e.path(), ascii_dir);
                const RibTokens a = rib_decode(e.path().string()), b = rib_decode(other.string());
                EXPECT_TRUE(a.ok && b.ok) << a.error << b.error;
                EXPECT_EQ(a.tokens, b.tokens) << e.path();
            }
        // dir is restored so that the checker and the test's own later reads see the ASCII files.
        dir = ascii_dir;
        return RibChecker(fs::path(dir) / "tree.rib").run();
    }

    cro_object* root = nullptr;
    std::string dir;
};

const std::vector<P> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// Builds a ring of the points and one triangle over its first three; the ring is returned so that
// callers can set a material on it.
cro_object* triangle(cro_object* parent, const std::vector<P>& points = kTriangle)
{
    cro_object* r = ring(parent, points);
    tri(pt(r, 0), pt(r, 1), pt(r, 2));
    return r;
}

TEST_F(RibExport, ATreeWithoutTriangles)
{
    // A ring with no triangles gives the golden empty file and creates no archive directory.
    ring(root, {}); // an empty ring
    golden_match(export_tree(), "rib_export_empty.rib");
    EXPECT_FALSE(fs::exists(dir + "/treeArchive"));
}

TEST_F(RibExport, AFlatObjectIsBoundedOnItsFlatAxis)
{
    // All points lie at z = 2, yet the expected Bound writes the flat axis as -0.5 to 0.5 while x
    // and y keep their extents 0 to 4 and 0 to 3.
    triangle(root, {{0, 0, 2}, {4, 0, 2}, {0, 3, 2}});
    const std::string text = export_tree();
    EXPECT_NE(text.find("\n    Bound [0 4 0 3 -0.5 0.5]\n"), std::string::npos) << text;
    const RibReport seen = check_both();
    EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
    EXPECT_EQ(seen.triangles, 1);
}

TEST_F(RibExport, MaterialsShadersAndShaderFiles)
{
    MaterialEntry first = material(0.5f, 0, 0), second = material(0, 0.5f, 0);
    // Two display materials under one name share the first one's RIB material.
    cro_object* a = component(root, "trunk");
    GFX_export_material_set(a, "bark");
    GFX_material_set(a, &first);
    triangle(a);
    cro_object* b = component(root, "branch");
    GFX_export_material_set(b, "bark");
    GFX_material_set(b, &second);
    triangle(b);
    // A group names a material that only has a display material.
    cro_object* grouped = component(root, "leaf");
    GFX_group_name_set(grouped, "leaves");
    GFX_material_set(grouped, &second);
    triangle(grouped);
    // Without a group the component's node names it.
    cro_object* plain = component(root, "stem");
    GFX_material_set(plain, &first);
    triangle(plain);
    // A texture name alone: the Default material with it, written as matte.
    GFX_material_name_set(triangle(root), "birch.tif");
    ExportRIB_create_shader_set(1);
    const std::string text = export_tree();
    // The shader list names each material once, in the order it is first used.
    EXPECT_NE(text.find("\n##Shaders bark leaves stem matte\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Attribute \"identifier\" \"shadinggroup\" [\"bark\"]\n    Color [0.5 0 0]"),
              std::string::npos);
    EXPECT_EQ(text.find("Color [0 0.5 0]\n    Opacity [1 1 1]\n    Surface \"bark\""), std::string::npos);
    EXPECT_EQ(text.find("\"shadinggroup\" [\"bark\"]"), text.rfind("\"shadinggroup\" [\"bark\"]"))
        << "the block is not repeated while the material stays";
    EXPECT_NE(text.find("Surface \"leaves\" \"color ambientcolor\""), std::string::npos);
    EXPECT_NE(text.find("Surface \"stem\" \"color ambientcolor\""), std::string::npos);
    // A material with only a texture name is written as matte with a grey color of 0.69999999.
    EXPECT_NE(text.find("\"shadinggroup\" [\"matte\"]\n    Color [0.69999999 0.69999999 0.69999999]\n    Opacity [1 1 1]\n"
                        "    Surface \"matte\"\n"),
              std::string::npos)
        << text;
    // With shader creation on, a .sl file is written for each named material and starts with its
    // surface header; rfind at position 0 tests for that prefix.
    for (const char* shader : {"bark", "leaves", "stem"}) {
        const std::string sl = slurp(dir + "/" + shader + ".sl");
        EXPECT_EQ(sl.rfind(std::string("surface\n") + shader + " ( color ambientcolor = 0.1,", 0), 0u) << shader;
    }
    // No shader file is written for Default or for matte.
    EXPECT_FALSE(fs::exists(dir + "/Default.sl"));
    EXPECT_FALSE(fs::exists(dir + "/matte.sl"));
}

TEST_F(RibExport, ATexturedMaterialPassesItsTextureName)
{
    MaterialEntry m = material(1, 1, 1);
    cro_object* a = component(root, "trunk");
    GFX_export_material_set(a, "bark");
    GFX_material_set(a, &m);
    GFX_material_name_set(a, "birch.tif");
    triangle(a);
    const std::string text = export_tree();
    EXPECT_NE(text.find("\"color emissioncolor\" [0 0 0] \"texturename\" [\"birch.tif\"]"), std::string::npos)
        << text;
}

TEST_F(RibExport, ScenesGoToArchivesPlacedByProcedurals)
{
    cro_object* use = nullptr;
    // The leaf scene is defined in place at the origin, and a second scene refers to it moved by 2
    // along x.
    self_scene(root, "leaf", kTriangle, 0, 0, 0, &use);
    cro_object* moved = scene(root);
    translate(moved, 2, 0, 0);
    RegistrationSetReference(moved, "leaf");
    const std::string text = export_tree();
    // The definition in place and the unmoved use need no transform.
    EXPECT_EQ(text.find("ConcatTransform"), text.rfind("ConcatTransform")) << text;
    EXPECT_NE(text.find("    TransformBegin # {\n        ConcatTransform [1 0 0 0 0 1 0 0 0 0 1 0 2 0 0 1]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Procedural \"DelayedReadArchive\" [\"treeArchive/leaf.rib\"] [0 1 0 1 -0.5 0.5]"),
              std::string::npos);
    const std::string archive = slurp(dir + "/treeArchive/leaf.rib");
    // The archive starts with the Entity structure header instead of the main file's header.
    EXPECT_EQ(archive.rfind("##RenderMan RIB-Structure 1.1 Entity\nversion 3.03\n##Creator sylvo", 0), 0u);
    EXPECT_NE(archive.find("Attribute \"identifier\" \"name\" [\"leaf\"]\n    Bound [0 1 0 1 -0.5 0.5]\n"),
              std::string::npos)
        << archive;
    const RibReport seen = check_both();
    EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
    EXPECT_EQ(seen.triangles, ring_triangles(root));
}

TEST_F(RibExport, AUseBeforeItsDefinitionWritesTheArchiveWithItsBound)
{
    // The registry root is set so that the reference can resolve to a source that appears later
    // among the root's children.
    RegistryRootSet(nullptr, root);
    cro_object* use = scene(root);
    translate(use, 0, 5, 0);
    RegistrationSetReference(use, "twig");
    cro_object* source = scene(root);
    ASSERT_TRUE(RegistrationAttach(source, "twig"));
    triangle(source, {{1, 1, 1}, {2, 1, 1}, {1, 3, 2}});
    const std::string text = export_tree();
    // The bound comes from the triangle's points: x 1 to 2, y 1 to 3, z 1 to 2.
    const std::string procedural = "Procedural \"DelayedReadArchive\" [\"treeArchive/twig.rib\"] [1 2 1 3 1 2]";
    const size_t first = text.find(procedural);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(procedural, first + 1), std::string::npos) << "the definition places it too";
    EXPECT_EQ(text.find("1e+10"), std::string::npos) << "no unset bound";
    const RibReport seen = check_both();
    EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
    // The checker follows the procedurals and reads the main file and the one twig archive.
    EXPECT_EQ(seen.files, 2);
    EXPECT_EQ(seen.triangles, ring_triangles(root));
}

TEST_F(RibExport, SceneNamesStayInsideTheArchiveDirectory)
{
    // Each name paired with the file stem it must produce: slashes and backslashes become
    // underscores, ".." alone becomes "_", and a quote is kept in the file name but escaped in the
    // RIB string.
    const std::vector<std::pair<const char*, const char*>> names = {
        {"a/b", "a_b"}, {"..", "_"}, {"q\"uote", "q\"uote"}, {"back\\slash", "back_slash"}, {"../../up", ".._.._up"}};
    float x = 0;
    for (const auto& [name, file] : names) {
        cro_object* use = nullptr;
        // Each scene is moved 3 further along x than the previous one; file is unused in this
        // loop.
        self_scene(root, name, kTriangle, x += 3, 0, 0, &use);
        (void)file;
    }
    const std::string text = export_tree();
    for (const auto& [name, file] : names)
        EXPECT_TRUE(fs::is_regular_file(dir + "/treeArchive/" + file + ".rib")) << name;
    EXPECT_NE(text.find("[\"treeArchive/q\\\"uote.rib\"]"), std::string::npos) << text;
    const RibReport seen = check_both();
    EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
    EXPECT_EQ(seen.triangles, ring_triangles(root));
    // No file lands above the archive directory or outside the scratch directory.
    EXPECT_FALSE(fs::exists(dir + "/up.rib"));
    EXPECT_FALSE(fs::exists(dir + "/treeArchive/a"));
    EXPECT_FALSE(fs::exists(fs::path(dir).parent_path() / "up.rib"));
}

TEST_F(RibExport, AMainFileThatCannotBeWrittenFails)
{
    triangle(root);
    testing::internal::CaptureStderr();
    // A missing directory fails at open, and /dev/full opens but fails with no space when written.
    EXPECT_EQ(ExportRIB_write(root, (dir + "/missing/tree.rib").c_str()), 0);
    EXPECT_EQ(ExportRIB_write(root, "/dev/full"), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("can't open '" + dir + "/missing/tree.rib': No such file or directory !!!\n"), std::string::npos)
        << err;
    // The device opens; writing it fails.
    EXPECT_NE(err.find("can't write '/dev/full': No space left on device !!!\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("can't open '/dev/full'"), std::string::npos) << err;
    // The failed device is left in place, because only a regular file is removed after a failure.
    EXPECT_TRUE(fs::exists("/dev/full")) << "only a regular file is removed";
    // No RIB context stays current after either failure.
    EXPECT_EQ(RiGetContext(), nullptr);
}

TEST_F(RibExport, AHalfWrittenRegularFileIsRemoved)
{
    // A file size limit makes the disk full for this process alone.
    std::vector<P> many;
    // Three thousand points and a thousand triangles make a file well beyond the 4096-byte limit
    // set below.
    for (int i = 0; i < 3000; ++i)
        many.push_back({static_cast<float>(i) * 0.37f, 1, 2});
    cro_object* r = ring(root, many);
    for (int i = 0; i + 2 < 3000; i += 3)
        tri(pt(r, i), pt(r, i + 1), pt(r, i + 2));
    const std::string path = dir + "/tree.rib";
    // SIGXFSZ is ignored so that going past the limit makes the write fail with "File too large"
    // instead of ending the process; the limit and the handler are restored before stderr is read.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    testing::internal::CaptureStderr();
    const int ok = ExportRIB_write(root, path.c_str());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, 0);
    EXPECT_NE(err.find("RiEnd(): Cannot Write '" + path + "'"), std::string::npos) << err;
    EXPECT_NE(err.find("can't write '" + path + "': File too large !!!\n"), std::string::npos) << err;
    // After the failure the directory is empty: the partial file has been removed.
    EXPECT_TRUE(fs::is_empty(dir)) << "neither the file nor a temporary one";
}

TEST_F(RibExport, OptionsAndNames)
{
    // The default options: no reversed orientation, texture coordinates negated, ASCII output, no
    // shader files, no optimization.
    EXPECT_EQ(ExportRIB_reverse_orientation_get(), 0);
    EXPECT_EQ(ExportRIB_negate_texcoord_get(), 1);
    EXPECT_EQ(ExportRIB_binary_get(), 0);
    EXPECT_EQ(ExportRIB_create_shader_get(), 0);
    EXPECT_EQ(ExportRIB_optimize_get(), 0);
    struct NameCase {
        const char* name;
        const char* full;
        const char* base;
        const char* directory;
    };
    // The base name is the part after the last slash or backslash, and the directory keeps that
    // separator; "C:tree" keeps its whole text as the base, and its directory is given as "C:\".
    const std::vector<NameCase> cases = {
        {"tree", "tree", "tree", ""},
        {"out/plants/tree", "out/plants/tree", "tree", "out/plants/"},
        {"C:tree", "C:tree", "C:tree", "C:\\"},
        {"dir\\tree", "dir\\tree", "tree", "dir\\"},
    };
    for (const NameCase& k : cases) {
        ExportRIB_name_set(k.name);
        EXPECT_STREQ(ExportRIB_full_name_get(), k.full);
        EXPECT_STREQ(ExportRIB_base_name_get(), k.base);
        EXPECT_STREQ(ExportRIB_directory_get(), k.directory);
    }
    // A 300-character name is cut to 199 characters for the full name and 99 for the base name.
    ExportRIB_name_set(std::string(300, 'n').c_str());
    EXPECT_EQ(std::strlen(ExportRIB_full_name_get()), 199u);
    EXPECT_EQ(std::strlen(ExportRIB_base_name_get()), 99u);
}

} // namespace

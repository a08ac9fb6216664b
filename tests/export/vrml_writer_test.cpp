// The VRML 1.0 writer: the empty file, face sets by material, scenes
// defined once and used again, a use before its definition, names Coin
// accepts, a golden file with a fixed clock, and Coin and view3dscene
// reading what we write.
#include "export/vrml_writer.h"

#include "export/export_header.h"
#include "tests/export/export_graph.h"
#include "tests/export/obj_check.h"
#include "tests/export/python_readers.h"
#include "tests/support/decimal_comma.h"
#include "tests/support/paths.h"
#include "tests/support/stream_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

using namespace export_test;

namespace {

// Handed to ExportOBJ_clock_set so the time in the written header is the same on every run, which
// the golden file depends on.
time_t fixed_clock()
{
    return 1700000000; // Tue, 14 Nov 2023 22:13:20 UTC
}

class VrmlWriter : public testing::Test {
protected:
    void SetUp() override
    {
        // The fixed time is also formatted in UTC, so the text does not change with the machine's
        // time zone.
        setenv("TZ", "UTC", 1);
        tzset();
        ExportOBJ_clock_set(fixed_clock);
    }
    void TearDown() override
    {
        // Undoes SetUp's clock so the fixed time stays confined to these tests; the tree built in
        // a test is released here too.
        ExportOBJ_clock_set(nullptr);
        release(root);
    }
    std::string text()
    {
        // Writes the whole tree through a stream and returns what was written; the write must
        // report 1.
        return sylvo_test::stream_text([&](FILE* f) { EXPECT_EQ(ExportVRML_write(root, f, 0), 1); });
    }
    std::string file(const std::string& t, const std::string& name = "scene.wrl")
    {
        const std::string path = sylvo_test::scratch_dir() + "/" + name;
        // Binary mode keeps the text byte for byte for the outside readers, which get only the
        // path.
        std::ofstream(path, std::ios::binary) << t;
        return path;
    }
    // Each test builds on its own root. bark's fourth value, 0.75, comes out as transparency 0.25
    // in the golden Material text.
    cro_object* root = cro_object_new(fixtures::holder_class, 2, nullptr);
    MaterialEntry bark = material(0.5f, 0.25f, 0.125f, 0.75f);
};

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // Searching again from at + 1 means overlapping occurrences are each counted.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Every coordIndex entry below the number of points.
void expect_indices_in_range(const std::string& t)
{
    // Only the first point list is measured. Its points are counted as the commas up to the first
    // "]" after it, which assumes each point ends in one.
    const size_t points_begin = t.find("point [ "), points_end = t.find("]", points_begin);
    const long points = static_cast<long>(std::count(t.begin() + points_begin, t.begin() + points_end, ','));
    // Matches each triangle entry "\ta, b, c, -1,"; every one of its three indices must be below
    // that point count.
    const std::regex entry("\t(\\d+), (\\d+), (\\d+), -1,");
    for (auto it = std::sregex_iterator(t.begin(), t.end(), entry); it != std::sregex_iterator(); ++it)
        for (int k = 1; k <= 3; ++k)
            EXPECT_LT(std::atol((*it)[k].str().c_str()), points) << (*it)[0];
}

// What Coin and view3dscene make of the text.
void expect_readers_accept(const std::string& path, long triangles)
{
    // Coin, through pivy, must parse the file and count the given triangles, and view3dscene's
    // converter must print nothing at all.
    const VrmlSeen seen = pivy_read(path);
    ASSERT_TRUE(seen.run.ok) << seen.run.out << seen.run.err;
    EXPECT_EQ(seen.triangles, triangles);
    EXPECT_EQ(tovrmlx3d_complaints(path), "");
}

TEST_F(VrmlWriter, EmptyTreeWritesEmptyListsAndAnEmptySylvoSeparator)
{
    const std::string t = text();
    // Even with nothing in the tree, the closing braces and the empty sylvo Separator are written,
    // and both readers see 0 triangles.
    EXPECT_TRUE(t.find("DEF sylvo Separator {\n}\n\n}\n\n\n") != std::string::npos) << t;
    EXPECT_EQ(count(t, "IndexedFaceSet"), 0u);
    EXPECT_EQ(count(t, "Material"), 0u);
    expect_readers_accept(file(t), 0);
}

TEST_F(VrmlWriter, FaceSetsFollowTheMaterials)
{
    // Faces before any material: a face set without a Material node.
    cro_object* loose = ring(root, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    tri(pt(loose, 0), pt(loose, 1), pt(loose, 2));
    // The first text has only the loose ring; the same tree is written again after more is added.
    std::string t = text();
    EXPECT_EQ(count(t, "IndexedFaceSet"), 1u);
    EXPECT_EQ(count(t, "Material"), 0u);
    // A component and its child sharing one material: one Material, one set.
    cro_object* trunk = component(root, "Trunk");
    GFX_get(trunk)->material = &bark;
    cro_object* a = ring(trunk, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
    tri(pt(a, 0), pt(a, 1), pt(a, 2));
    cro_object* twig = component(trunk, "Twig");
    GFX_get(twig)->material = &bark;
    cro_object* b = ring(twig, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}});
    tri(pt(b, 0), pt(b, 1), pt(b, 2));
    t = text();
    // Trunk and Twig share bark, so one Material serves both face sets. Their coordIndex starts at
    // 3 because the loose ring's three points come first.
    EXPECT_EQ(count(t, "Material {"), 1u) << t;
    EXPECT_EQ(count(t, "IndexedFaceSet"), 2u) << t;
    EXPECT_TRUE(t.find("Material {\n  ambientColor  0.2 0.2 0.2\n  diffuseColor  0.5 0.25 0.125\n"
                       "  specularColor 0.5 0.5 0.5\n  emissiveColor 0 0 0\n  shininess     0\n"
                       "  transparency  0.25\n}\nIndexedFaceSet {\n  coordIndex [ \t3, 4, 5, -1,\n\t6, 7, 8, -1,\n]") !=
                std::string::npos)
        << t;
    // One triangle from each of the three rings.
    expect_readers_accept(file(t), 3);
}

TEST_F(VrmlWriter, AScenePlacedThreeTimesIsDefinedOnceAndUsedTwice)
{
    // The '+' makes the written name "Horn_" (see the VrmlName cases).
    static const char* const kName = "Horn+";
    RegistryRootSet(nullptr, root);
    cro_object* source = scene(root);
    ASSERT_TRUE(RegistrationAttach(source, kName));
    cro_object* r = ring(source, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    tri(pt(r, 0), pt(r, 1), pt(r, 2));
    for (float x : {3.0f, 6.0f}) {
        cro_object* use = scene(root);
        translate(use, x, 0, 0);
        RegistrationSetReference(use, kName);
    }
    const std::string t = text();
    EXPECT_EQ(count(t, "DEF Horn_ Separator {"), 1u) << t;
    EXPECT_EQ(count(t, "USE Horn_\n"), 2u) << t;
    // The last use, at x = 6, shows the translation in the matrix's bottom row, written just
    // before its USE.
    EXPECT_TRUE(t.find("MatrixTransform { matrix\n1 0 0 0\n0 1 0 0\n0 0 1 0\n6 0 0 1\n}\nUSE Horn_") !=
                std::string::npos)
        << t;
    expect_indices_in_range(t);
    // Three triangles: the definition plus the two uses.
    expect_readers_accept(file(t), 3);
}

TEST_F(VrmlWriter, AUseBeforeItsDefinitionWritesItsOwnFaces)
{
    static const char* const kName = "2nd";
    RegistryRootSet(nullptr, root);
    cro_object* use = scene(root);
    translate(use, 0, 5, 0);
    RegistrationSetReference(use, kName);
    cro_object* source = scene(root);
    ASSERT_TRUE(RegistrationAttach(source, kName));
    cro_object* r = ring(source, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    tri(pt(r, 0), pt(r, 1), pt(r, 2));
    const std::string t = text();
    // The use comes first, while its source has no definition yet, so it writes its own faces
    // instead of a USE. The source is then defined as "_nd", and the readers count 2 triangles.
    EXPECT_EQ(count(t, "USE"), 0u) << t;
    EXPECT_EQ(count(t, "DEF _nd Separator"), 1u) << t;
    expect_indices_in_range(t);
    expect_readers_accept(file(t), 2);
}

TEST_F(VrmlWriter, GoldenFileAndTheSameBytesUnderADecimalComma)
{
    cro_object* trunk = component(root, "Trunk");
    GFX_get(trunk)->material = &bark;
    seam_rings(trunk, {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}}, {{0, 0, 1.5f}, {1, 0, 1.5f}, {0.5f, 1, 1.5f}});
    ASSERT_NE(self_scene(root, "twig", {{3, 0, 0}, {4, 0, 0}, {3, 1, 0}}, 0, 0, 4), nullptr);
    const std::string t = text();
    const std::string golden = sylvo_test::source_path("tests/export/golden/scene.wrl");
    // With SYLVO_GOLDEN_WRITE set, the golden file is rewritten from this text before the
    // comparison, so the comparison always passes on that run.
    if (std::getenv("SYLVO_GOLDEN_WRITE"))
        std::ofstream(golden, std::ios::binary) << t;
    EXPECT_EQ(t, slurp(golden));
    std::string comma;
    // Numbers written under a locale whose decimal separator is a comma must give the same bytes;
    // where no such locale can be set up, that part is skipped.
    if (!sylvo_test::in_decimal_comma_locale([&] { comma = text(); }))
        GTEST_SKIP() << "no decimal-comma locale can be made here";
    EXPECT_EQ(comma, t);
    expect_readers_accept(file(t), 6);
}

TEST(VrmlName, ForbiddenCharactersAndALeadingDigitBecomeUnderscores)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"Horn+", "Horn_"}, {"2nd", "_nd"}, {"a b.c{d}", "a_b_c_d_"}, {"Leaf-2", "Leaf-2"}, {"", "_"}};
    for (const auto& c : cases)
        EXPECT_EQ(ExportVRML_name(c.in), c.out) << c.in;
}

} // namespace

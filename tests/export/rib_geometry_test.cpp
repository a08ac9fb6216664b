// The RIB geometry of one ring: de-duplicated vertices, texture
// coordinates with their seam rules, the orientation and texture options,
// and the patch optimiser's pairs, left-overs and comment; a ring far
// beyond any fixed array written whole.
#include "export/rib_geometry.h"

#include "export/rib.h"
#include "export/rib_export.h"
#include "tests/export/export_graph.h"
#include "tests/export/rib_check.h"
#include "tests/export/rib_structure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace export_test;

namespace {

class RibGeometry : public RibFixture {
protected:
    void SetUp() override
    {
        RibFixture::SetUp();
        root = cro_object_new(fixtures::holder_class, 2, nullptr);
    }
    void TearDown() override
    {
        ExportRIB_reverse_orientation_set(0);
        ExportRIB_negate_texcoord_set(1);
        ExportRIB_optimize_set(0);
        release(root);
        RibFixture::TearDown();
    }

    // Ring a and its child ring b, each of two points at y = 0 and y = 1.
    void quad_rings(bool seam_on_a0 = false)
    {
        a = ring(root, {{0, 0, 0}, {1, 0, 0}});
        b = ring(a, {{0, 1, 0}, {1, 1, 0}});
        if (seam_on_a0)
            pt(a, 0)->ring_flags |= TUBE_POINT_CLOSING;
        tri(pt(a, 0), pt(b, 0), pt(a, 1)); // corner 3 is the next point
        tri(pt(a, 1), pt(b, 0), pt(b, 1));
    }

    // The ASCII text ring a writes, after the header.
    std::string written(float t = 0, float s_scale = 1, float t_advance = 1)
    {
        const RibPair pair = rib_both([&](const char* path) {
            RiBegin(path);
            ExportRIB_patches_from_triangles(PointsRing(a), nullptr, t, s_scale, t_advance);
            RiEnd();
        });
        return after_ascii_header(pair.ascii);
    }

    cro_object* root = nullptr;
    cro_object* a = nullptr;
    cro_object* b = nullptr;
};

const char* const kQuadNormals = "\"N\" [0 0 1  0 0 1  0 0 1  0 0 1]";

TEST_F(RibGeometry, AQuadAsOneMeshAndAsOnePatch)
{
    quad_rings();
    EXPECT_EQ(written(), std::string("\nPointsPolygons [3 3] [0 1 2 2 1 3] \"P\" [0 0 0  0 1 0  1 0 0  1 1 0] ") +
                             kQuadNormals + " \"st\" [1  1  1  0  2  1  2  0]");
    // The shared edge (b0, a1) is the patch's diagonal: first and fourth corner.
    ExportRIB_optimize_set(1);
    EXPECT_EQ(written(), std::string("\nPatch \"bilinear\" \"P\" [0 1 0  1 1 0  0 0 0  1 0 0] ") + kQuadNormals +
                             " \"st\" [1  0  2  0  1  1  2  1]\n"
                             "# 2 Triangle(s) converted to 1 bilinear Patch(es), 0 Triangle(s) left over");
}

TEST_F(RibGeometry, OrientationTextureOptionsAndPlacement)
{
    quad_rings();
    ExportRIB_reverse_orientation_set(1);
    ExportRIB_negate_texcoord_set(0);
    // s by the scale, t from 0.5 to 0.5 + 2.
    EXPECT_EQ(written(0.5f, 2, 2), std::string("\nPointsPolygons [3 3] [2 1 0 3 1 2] \"P\" [0 0 0  0 1 0  1 0 0  1 1 0] ") +
                                       kQuadNormals + " \"st\" [2  0.5  2  2.5  4  0.5  4  2.5]");
    // Patches keep their corner rule; the reversed first triangle leads.
    ExportRIB_optimize_set(1);
    EXPECT_EQ(written(), std::string("\nPatch \"bilinear\" \"P\" [1 0 0  1 1 0  0 0 0  0 1 0] ") + kQuadNormals +
                             " \"st\" [2  0  2  1  1  0  1  1]\n"
                             "# 2 Triangle(s) converted to 1 bilinear Patch(es), 0 Triangle(s) left over");
}

TEST_F(RibGeometry, ASeamEdgeIsNotPaired)
{
    // With the seam on a0, a1 as a0's next corner takes s = 0, while the
    // second triangle has it with its own s: the common edge differs.
    quad_rings(true);
    ExportRIB_optimize_set(1);
    const std::string text = written();
    EXPECT_EQ(text.find("\nPatch"), std::string::npos) << text;
    EXPECT_NE(text.find("\nPointsPolygons [3 3] [0 1 2 3 1 4] "), std::string::npos) << text;
    EXPECT_NE(text.find("# 2 Triangle(s) converted to 0 bilinear Patch(es), 2 Triangle(s) left over"),
              std::string::npos);
}

TEST_F(RibGeometry, OnePairAndOneTriangleLeftOver)
{
    a = ring(root, {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}});
    b = ring(a, {{0, 1, 0}, {1, 1, 0}, {3, 1, 0}});
    tri(pt(a, 0), pt(b, 0), pt(a, 1));
    tri(pt(a, 1), pt(b, 0), pt(b, 1));
    tri(pt(a, 2), pt(b, 2), pt(a, 0)); // shares a0 only
    ExportRIB_optimize_set(1);
    const std::string text = written();
    EXPECT_NE(text.find("\nPatch \"bilinear\" \"P\" [0 1 0  1 1 0  0 0 0  1 0 0] "), std::string::npos) << text;
    // The left-over triangle with its own vertices, as a Polygon.
    EXPECT_NE(text.find("\nPolygon \"P\" [3 0 0  3 1 0  0 0 0] \"N\" [0 0 1  0 0 1  0 0 1] \"st\" [3  1  3  0  1  1]"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n# 3 Triangle(s) converted to 1 bilinear Patch(es), 1 Triangle(s) left over"),
              std::string::npos);
}

TEST_F(RibGeometry, LeftOversShareTheirOwnCompactedVertices)
{
    // Two triangles meeting in one point only: no pair, one mesh of 5
    // vertices numbered in the order the triangles use them.
    a = ring(root, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    b = ring(a, {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}});
    tri(pt(a, 1), pt(b, 1), pt(a, 2));
    tri(pt(a, 2), pt(b, 2), pt(a, 0));
    ExportRIB_optimize_set(1);
    const std::string text = written();
    EXPECT_NE(text.find("\nPointsPolygons [3 3] [0 1 2 2 3 4] \"P\" [1 0 0  1 1 0  2 0 0  2 1 0  0 0 0] "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("# 2 Triangle(s) converted to 0 bilinear Patch(es), 2 Triangle(s) left over"),
              std::string::npos);
}

TEST_F(RibGeometry, ARingWithoutTriangles)
{
    a = ring(root, {{1, 2, 3}});
    EXPECT_EQ(written(), "");
    ExportRIB_optimize_set(1);
    EXPECT_EQ(written(), "\n# 0 Triangle(s) converted to 0 bilinear Patch(es), 0 Triangle(s) left over");
}

TEST_F(RibGeometry, AMaterialBlockPrecedesARingWithTriangles)
{
    quad_rings();
    RibMaterialList list;
    MaterialEntry bark = material(0.5f, 0.25f, 0.125f, 0.75f);
    const RibMaterial* m = ExportRIB_material_find_or_add(&list, "bark", nullptr, &bark);
    const RibPair pair = rib_both([&](const char* path) {
        RiBegin(path);
        ExportRIB_patches_from_triangles(PointsRing(a), m, 0, 1, 1);
        ExportRIB_patches_from_triangles(PointsRing(b), m, 0, 1, 1); // no triangles: no block
        RiEnd();
    });
    const std::string block =
        "\nAttribute \"identifier\" \"shadinggroup\" [\"bark\"]\nColor [0.5 0.25 0.125]\nOpacity [0.75 0.75 0.75]\n"
        "Surface \"bark\" \"color ambientcolor\" [0.2 0.2 0.2] \"specularcolor\" [0.5 0.5 0.5] \"color "
        "emissioncolor\" [0 0 0]\nPointsPolygons [3 3] ";
    const std::string text = after_ascii_header(pair.ascii);
    EXPECT_EQ(text.substr(0, block.size()), block);
    EXPECT_EQ(text.find("Attribute", 2), std::string::npos); // one block only
}

TEST_F(RibGeometry, AHugeRingIsWrittenWhole)
{
    // 20,000 triangles over rings of 10,001 points: far beyond fixed
    // arrays of 3,333 triangles and 10,000 vertices.
    std::vector<P> lower, upper;
    for (int i = 0; i <= 10000; ++i) {
        lower.push_back({static_cast<float>(i), 0, 0});
        upper.push_back({static_cast<float>(i), 1, 0});
    }
    a = ring(root, lower);
    b = ring(a, upper);
    for (int i = 0; i < 10000; ++i) {
        tri(pt(a, i), pt(b, i), pt(a, i + 1));
        tri(pt(a, i + 1), pt(b, i), pt(b, i + 1));
    }
    for (int optimise : {0, 1}) {
        ExportRIB_optimize_set(optimise);
        const std::string dir = sylvo_test::scratch_dir();
        const std::string path = dir + "/huge.rib";
        RiBegin(path.c_str());
        ExportRIB_patches_from_triangles(PointsRing(a), nullptr, 0, 1, 1);
        RiEnd();
        const RibReport seen = RibChecker(path).run();
        EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
        EXPECT_EQ(seen.triangles, 20000) << "optimise " << optimise;
        if (optimise) {
            EXPECT_NE(slurp(path).find("# 20000 Triangle(s) converted to 10000 bilinear Patch(es), 0 Triangle(s)"),
                      std::string::npos);
        }
    }
}

// The plain search the index must agree with.
int linear_find_or_add(std::vector<RibVertex>& list, const RibVertex& v)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (RibVertexKeyEqual()(list[i], v))
            return static_cast<int>(i);
    list.push_back(v);
    return static_cast<int>(list.size() - 1);
}

TEST_F(RibGeometry, VertexIndicesMatchALinearSearch)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<RibVertex> probes = {
        {{0, 0, 0}, {0, 0, 1}, {0, 0}},  {{-0.0f, 0, 0}, {0, 0, 1}, {0, 0}}, // -0 equals 0
        {{0, 0, 0}, {0, 0, 1}, {0, -0.0f}}, {{nan, 0, 0}, {0, 0, 1}, {0, 0}}, // a NaN equals nothing
        {{nan, 0, 0}, {0, 0, 1}, {0, 0}}, {{0, 0, 0}, {0, 0, 1}, {1e-30f, 0}},
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, 4);
    for (int i = 0; i < 5000; ++i) {
        RibVertex v{};
        for (float& f : v.position)
            f = static_cast<float>(pick(random)) * 0.5f;
        v.normal[2] = pick(random) == 0 ? -0.0f : 0.0f;
        v.st[1] = static_cast<float>(pick(random));
        probes.push_back(v);
    }
    RibVertexList list;
    std::vector<RibVertex> reference;
    for (const RibVertex& v : probes) {
        bool added = false;
        const int index = ExportRIB_vertex_find_or_add(&list, v.position, v.normal, v.st, &added);
        const size_t before = reference.size();
        ASSERT_EQ(index, linear_find_or_add(reference, v));
        EXPECT_EQ(added, reference.size() > before);
    }
    EXPECT_EQ(list.vertices.size(), reference.size());
}

} // namespace

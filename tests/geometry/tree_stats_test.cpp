/*
 * Tests the tree statistics: point and triangle counts, triangle totals, bounding boxes, normal
 * snapping and the messages printed without a root. Most tests build a tree with the geometry
 * fixture's helpers and run DrawTree first, so the joins between rings exist before anything is
 * counted. TearDown frees the transparency list and releases root along with any registry node, so
 * a tree built outside root must be destroyed by its own test.
 */
#include "geometry/tree_stats.h"

#include "runtime/draw_counter.h"
#include "runtime/mesh_import.h"
#include "tests/support/paths.h"
#include "geometry/triangle_list.h"
#include "tests/geometry/geometry_fixture.h"
#include "geometry/tube_geometry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace geometry_test;

namespace {

class TreeStats : public testing::Test {
protected:
    void TearDown() override
    {
        TriangleListFree();
        // release accepts a null root and still clears the registry root, so tests that skip
        // before building anything are also covered.
        release(root);
    }
    cro_object* root = nullptr;
};

TEST_F(TreeStats, CountsOfPointsAndTriangles)
{
    root = scene(nullptr);
    // Starting at -1 shows that the call writes zero for a scene with no point objects.
    int points = -1, triangles = -1;
    TreeCountTriangles(root, &points, &triangles);
    EXPECT_EQ(points, 0);
    EXPECT_EQ(triangles, 0);
    EXPECT_EQ(TreeTriangleTotal(root), 0);

    M4 m;
    // Points: 6 + 6 + 2 rings of 6 = 24. Each of the three joins (t0 to t1, t1 to the array's
    // first ring, ring 0 to ring 1) is 2 * 6 = 12 triangles, 36 in all.
    cro_object* t0 = tube(root, 6);
    cro_object* t1 = tube(t0, 6, moved(m, 0, 0, 1));
    ring_array(t1, true, 2, 6, moved(m, 0, 0, 1));
    DrawTree(root);
    TreeCountTriangles(t1, &points, &triangles); // from the root whatever the object
    EXPECT_EQ(points, 24);
    EXPECT_EQ(triangles, 36);
    EXPECT_EQ(TreeTriangleTotal(t0), 36);
    EXPECT_EQ(TreeTriangleCount(), 36);
    DrawTriangleCount = 0; // the view's drawing counts what it draws anew
    EXPECT_EQ(TreeTriangleCount(), 36) << "the pass's own count stays until the next pass";
    TreeCountTriangles(root, nullptr, nullptr); // only walks
    // A null start writes zero to both counts.
    TreeCountTriangles(nullptr, &points, &triangles);
    EXPECT_EQ(points, 0);
    EXPECT_EQ(triangles, 0);
}

TEST_F(TreeStats, ImportedMeshesCountTheirFaces)
{
    ImportObject* imp = Mesh_import_open(sylvo_test::source_path("tests/runtime/mesh_fixtures/blender_cube.obj").c_str());
    if (!imp)
        GTEST_SKIP() << "no OBJ fixture";
    root = scene(nullptr);
    plain_objects::attach(root, &imp->base);
    // No geometry pass runs here, yet the imported mesh contributes its face count to the total.
    EXPECT_EQ(TreeTriangleTotal(root), Import_face_count(imp));
    EXPECT_GT(TreeTriangleTotal(root), 0);
}

TEST_F(TreeStats, CyclicSceneReferencesEnd)
{
    // root -> source "leaf" { tube chain, reference "leaf" }, reference "leaf"
    static const char* name = "leaf";
    M4 m;
    root = scene(nullptr);
    // The registry root is set before any name is attached; release resets it in TearDown.
    RegistryRootSet(nullptr, root);
    cro_object* source = scene(root);
    ASSERT_EQ(RegistrationAttach(source, name), 1);
    // One join of two 4-point tubes gives 8 triangles, which the total below counts twice.
    cro_object* t0 = tube(source, 4);
    tube(t0, 4, moved(m, 0, 0, 1));
    RegistrationSetReference(scene(source), name); // leads back into itself
    cro_object* outer = scene(root, moved(m, 5, 0, 0));
    RegistrationSetReference(outer, name);
    DrawTree(root);
    // The source once, and once more through the outer reference; the
    // inner reference finds its target in use each time.
    EXPECT_EQ(TreeTriangleTotal(root), 16);
    // The tubes have radius 0.5 around x 0, so the source spans x -0.5 to 0.5 and its copy through
    // outer, moved by 5, reaches 5.5.
    float lo[3], hi[3];
    TreeBounds(root, lo, hi);
    EXPECT_NEAR(lo[0], -0.5, 1e-6);
    EXPECT_NEAR(hi[0], 5.5, 1e-6);
    EXPECT_EQ(SceneGet(source)->reg_flags & REG_IN_USE, 0) << "unlocked afterwards";
}

TEST_F(TreeStats, BoundsOfASinglePointAndOfAPlacedStart)
{
    struct Case {
        float x, y, z;
    };
    root = scene(nullptr);
    cro_object* p = tube(root, 1);
    PointsTranslate(p, 1, 2, 3);
    float lo[3], hi[3];
    TreeBounds(root, lo, hi);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(lo[a], -0.5f);
        EXPECT_EQ(hi[a], 0.5f);
    }

    // The start object's own matrix counts once, like every other one.
    M4 m;
    // start is not under root, so this test destroys it itself. Its x shift of 10 plus the scaled
    // row's -1 to 1 gives 9 to 11.
    cro_object* start = scene(nullptr, moved(m, 10, 0, 0));
    cro_object* row = area(start, 3);
    PointsScale(row, 2, 1, 1); // x from -1 to 1
    TreeBounds(start, lo, hi);
    EXPECT_FLOAT_EQ(lo[0], 9.0f);
    EXPECT_FLOAT_EQ(hi[0], 11.0f);
    EXPECT_EQ(lo[1], -0.5f);
    cro_destroy(start);

    TreeBounds(nullptr, lo, hi);
    EXPECT_EQ(lo[2], -0.5f);
}

TEST_F(TreeStats, CorrectNormalsSnapsNearAxisComponents)
{
    struct Case {
        float in[3];
        float out[3];
    };
    // 0.99995 and -0.99992 snap to ±1 with their small partners zeroed. The 0.0002 beside
    // -0.99992, the lone 0.9998 and the off-axis second normal stay unchanged.
    const Case cases[] = {
        {{0.99995f, 0.00005f, 0}, {1, 0, 0}},
        {{0.5f, 0.5f, 0.7071f}, {0.5f, 0.5f, 0.7071f}},
        {{-0.99992f, -0.00009f, 0.0002f}, {-1, 0, 0.0002f}},
        {{0.9998f, 0, 0}, {0.9998f, 0, 0}},
    };
    root = scene(nullptr);
    // One row of four points, so point i takes case i.
    cro_object* row = ring_array(scene(root), false, 1, 4);
    TubeRing* ring = &PointArrayRings(row)->rings[0];
    for (int i = 0; i < 4; ++i)
        V3_copy(ring->points[i].normal, cases[i].in);
    CorrectNormals(row);
    for (int i = 0; i < 4; ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(ring->points[i].normal[a], cases[i].out[a]) << i << " " << a;
}

TEST_F(TreeStats, MessagesWithoutARoot)
{
    // CorrectNormals reports a missing root on standard output, not through a stream.
    testing::internal::CaptureStdout();
    CorrectNormals(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CorrectNormals(): can't find root-object !!!\n");

    char* text = nullptr;
    size_t size = 0;
    // DumpInformation writes to the stream it is given: here a memory buffer that collects both
    // the null-root message and the full dump.
    FILE* stream = open_memstream(&text, &size);
    DumpInformation(nullptr, stream);
    root = scene(nullptr);
    M4 m;
    // A scene plus two 4-point tubes gives 3 objects and one join of 8 triangles.
    tube(tube(root, 4), 4, moved(m, 0, 0, 1));
    DrawTree(root);
    DumpInformation(root, stream);
    std::fclose(stream);
    // The byte count is taken from cro_tree_size, so the expectation does not depend on object
    // sizes.
    const std::string expected = "DumpInformation(): can't find root-object !!!\n"
                                 "Tree uses " + std::to_string(cro_tree_size(root)) +
                                 " bytes of memory\nTree consists of 3 Objects\nNumber of Triangles: 8\n";
    EXPECT_EQ(std::string(text, size), expected);
    std::free(text);
}

} // namespace

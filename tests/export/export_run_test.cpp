// The callback stream of export runs over hand-built graphs.
#include "export/export_run.h"

#include "export/obj_writer.h"
#include "runtime/memory.h"

#include "tests/export/export_graph.h"
#include "tests/support/report_capture.h"
#include "tests/support/stdout_capture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace export_test;

namespace {

using Stream = std::vector<std::string>;

// Flag words for the five descriptor kinds, in the order run() sets them: vertex, texture
// coordinate, face, group, material.
struct Shape {
    uint32_t vertex, texcoord, face, group, material;
};

// Picks the recorder whose parameters match the vertex shape the flags select: the seam shape is
// tested first because it passes an extra seam coordinate, then the indexed shapes, then the plain
// ones; with no vertex flag it gives null, which the dummy test relies on.
ExportFn vertex_cb(uint32_t flags)
{
    if (flags & (EXPORT_V_INDEX_SEAM))
        return ExportCallback(rec_vertex_index_seam);
    if (flags & (EXPORT_V_INDEX_NOTEX | EXPORT_V_INDEX | EXPORT_V_INDEX_ALT))
        return ExportCallback(rec_vertex_index);
    if (flags & (EXPORT_V_NOTEX | EXPORT_V_PLAIN | EXPORT_V_PLAIN_ALT))
        return ExportCallback(rec_vertex);
    return nullptr;
}

// The richest face shape is tested first, so if several bits are set the full recorder is the one
// chosen.
ExportFn face_cb(uint32_t flags)
{
    if (flags & EXPORT_F_FULL)
        return ExportCallback(rec_face_full);
    if (flags & EXPORT_F_NORMALS)
        return ExportCallback(rec_face_normals);
    if (flags & EXPORT_F_SEAM)
        return ExportCallback(rec_face_seam);
    if (flags & EXPORT_F_VERTICES)
        return ExportCallback(rec_face);
    return nullptr;
}

// Runs a descriptor of the given shape with every callback recording.
Stream run(cro_object* root, const Shape& s, double epsilon = -1)
{
    // Every recorder appends to one shared static vector, so it is emptied before each run.
    stream().clear();
    ExportDesc* d = ExportDescNew();
    EXPECT_NE(d, nullptr);
    ExportDescSetFlags(d, EXPORT_VERTEX, s.vertex);
    ExportDescSetFlags(d, EXPORT_TEXCOORD, s.texcoord);
    ExportDescSetFlags(d, EXPORT_FACE, s.face);
    ExportDescSetFlags(d, EXPORT_GROUP, s.group);
    ExportDescSetFlags(d, EXPORT_MATERIAL, s.material);
    // A negative epsilon leaves the descriptor's default, 1e-4, as the flag test checks.
    if (epsilon >= 0)
        ExportDescSetReal(d, EXPORT_F_DROP_DEGENERATE, epsilon);
    ExportDescSetCallback(d, EXPORT_VERTEX, vertex_cb(s.vertex));
    // The texture callback is set on every run, indexed or plain by EXPORT_T_INDEX; the runs with
    // texcoord 0 show it is only called when texcoord flags ask for it.
    ExportDescSetCallback(d, EXPORT_TEXCOORD,
                          s.texcoord & EXPORT_T_INDEX ? ExportCallback(rec_tex_index) : ExportCallback(rec_tex));
    ExportDescSetCallback(d, EXPORT_FACE, face_cb(s.face));
    ExportDescSetCallback(d, EXPORT_GROUP_BEGIN, ExportCallback(rec_group_begin));
    ExportDescSetCallback(d, EXPORT_GROUP_END, ExportCallback(rec_group_end));
    ExportDescSetCallback(d, EXPORT_PER_GROUP, ExportCallback(rec_per_group));
    ExportDescSetCallback(d, EXPORT_PER_MATERIAL, ExportCallback(rec_material));
    // ExportRun returns 1 on success; the descriptor is freed before the recorded stream is
    // returned as a copy.
    EXPECT_EQ(ExportRun(d, root), 1);
    ExportDescFree(d);
    return stream();
}

class ExportRunTest : public testing::Test {
protected:
    void SetUp() override { root = cro_object_new(fixtures::holder_class, 2, nullptr); }
    void TearDown() override { release(root); }
    cro_object* root = nullptr;
};

TEST(ExportDesc, FlagWordsAndCallbacksTakeTheirKinds)
{
    // Every setter returns 0 for a null descriptor, and ExportRun with no descriptor fails, unlike
    // ExportRun with a descriptor and no graph.
    EXPECT_EQ(ExportDescSetFlags(nullptr, EXPORT_VERTEX, 0x200), 0);
    EXPECT_EQ(ExportDescSetCallback(nullptr, EXPORT_VERTEX, nullptr), 0);
    EXPECT_EQ(ExportDescSetReal(nullptr, EXPORT_F_DROP_DEGENERATE, 1), 0);
    EXPECT_EQ(ExportRun(nullptr, nullptr), 0);
    ExportDescFree(nullptr);

    ExportDesc* d = ExportDescNew();
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->epsilon, 1e-4f);
    // Flag words are ORed in: 0x200 then 0x2000 leave 0x2200.
    EXPECT_EQ(ExportDescSetFlags(d, EXPORT_VERTEX, 0x200), 1);
    EXPECT_EQ(ExportDescSetFlags(d, EXPORT_VERTEX, 0x2000), 1);
    EXPECT_EQ(d->vertex_flags, 0x2200u);
    EXPECT_EQ(ExportDescSetFlags(d, EXPORT_VERTEX, 1), 1); // 1 clears
    EXPECT_EQ(d->vertex_flags, 0u);
    EXPECT_EQ(ExportDescSetFlags(d, EXPORT_MATERIAL, 1), 1); // ORed, 1 included
    EXPECT_EQ(d->material_flags, 1u);
    // Kinds 3 to 5 take flag words, as do the vertex and material kinds above; 7, 8, 10 and 64 are
    // refused.
    for (int kind : {3, 4, 5})
        EXPECT_EQ(ExportDescSetFlags(d, kind, 0xff), 1);
    for (int kind : {7, 8, 10, 64})
        EXPECT_EQ(ExportDescSetFlags(d, kind, 0xff), 0);
    // Only EXPORT_F_DROP_DEGENERATE takes a real value; any other key is refused.
    EXPECT_EQ(ExportDescSetReal(d, 0x100000, 0.5), 0);
    EXPECT_EQ(ExportDescSetReal(d, EXPORT_F_DROP_DEGENERATE, 0.5), 1);
    EXPECT_FLOAT_EQ(d->epsilon, 0.5f);
    // Callback kinds differ from flag kinds: 7 and 8 take a callback but no flag word, while 6, 9,
    // 16 and 256 are refused.
    for (int kind : {0, 1, 2, 3, 4, 5, 7, 8, 32, 64, 128})
        EXPECT_EQ(ExportDescSetCallback(d, kind, nullptr), 1) << kind;
    for (int kind : {6, 9, 16, 256})
        EXPECT_EQ(ExportDescSetCallback(d, kind, nullptr), 0) << kind;
    ExportDescFree(d);
}

// Two closed rings of three points, the second at z = 1 and a child of the first, with the four
// seam-crossing triangles of seam_rings.
void seam_graph(cro_object* root)
{
    seam_rings(root, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{10, 0, 1}, {11, 0, 1}, {12, 0, 1}});
}

TEST_F(ExportRunTest, SeamsGiveTheDocumentedStream)
{
    seam_graph(root);
    // Texture coordinates pair a point's t (1, 2, 3) with its ring's place in the stack (0, then
    // 1); a closed ring adds a coordinate with s = 0 (t3, t7) or, with shared indices, a copy of
    // its first point (v1, v5), and a seam-crossing triangle uses it for that point: a0, b2, b0
    // gets textures 3 6 7 instead of 0 6 4.
    const struct {
        const char* what;
        Shape shape;
        Stream expected;
    } cases[] = {
        {"separate texture indices: one more texture coordinate per seam ring",
         {EXPORT_V_INDEX, EXPORT_T_INDEX, EXPORT_F_FULL, 0, 0},
         {"v0 0 0 0 | 1 0", "t0 1 0", "v1 1 0 0 | 2 0", "t1 2 0", "v2 2 0 0 | 3 0", "t2 3 0", "t3 0 0",
          "v3 10 0 1 | 1 1", "t4 1 1", "v4 11 0 1 | 2 1", "t5 2 1", "v5 12 0 1 | 3 1", "t6 3 1", "t7 0 1",
          "gb sylvo 0 -", "f 0 3 4 / 0 3 4 / 0 4 5", "f 0 5 3 / 0 5 3 / 3 6 7", "f 1 5 3 / 1 5 3 / 1 6 7",
          "f 2 5 0 / 2 5 0 / 2 6 3", "ge sylvo"}},
        {"shared indices: a second copy of point 0",
         {EXPORT_V_INDEX, 0, EXPORT_F_FULL, 0, 0},
         {"v0 0 0 0 | 1 0", "v1 0 0 0 | 0 0", "v2 1 0 0 | 2 0", "v3 2 0 0 | 3 0", "v4 10 0 1 | 1 1",
          "v5 10 0 1 | 0 1", "v6 11 0 1 | 2 1", "v7 12 0 1 | 3 1", "gb sylvo 0 -", "f 0 4 6 / 0 4 6 / 0 4 6",
          "f 1 7 5 / 1 7 5 / 1 7 5", "f 2 7 5 / 2 7 5 / 2 7 5", "f 3 7 1 / 3 7 1 / 3 7 1", "ge sylvo"}},
        {"a vertex shape without texture callback keeps the indices shared",
         {EXPORT_V_INDEX_NOTEX, EXPORT_T_INDEX, EXPORT_F_NORMALS, 0, 0},
         {"v0 0 0 0 | 1 0", "v1 0 0 0 | 0 0", "v2 1 0 0 | 2 0", "v3 2 0 0 | 3 0", "v4 10 0 1 | 1 1",
          "v5 10 0 1 | 0 1", "v6 11 0 1 | 2 1", "v7 12 0 1 | 3 1", "gb sylvo 0 -", "f 0 4 6 / 0 4 6",
          "f 1 7 5 / 1 7 5", "f 2 7 5 / 2 7 5", "f 3 7 1 / 3 7 1", "ge sylvo"}},
        {"seam-aware mode: a seam coordinate on point 0, seam flags on faces",
         {EXPORT_V_INDEX_SEAM, 0, EXPORT_F_SEAM, 0, 0},
         {"v0 0 0 0 | 1 0 | 0 0", "v1 1 0 0 | 2 0 | -", "v2 2 0 0 | 3 0 | -", "v3 10 0 1 | 1 1 | 0 1",
          "v4 11 0 1 | 2 1 | -", "v5 12 0 1 | 3 1 | -", "gb sylvo 0 -", "f 0 3 4 seam 000", "f 0 5 3 seam 101",
          "f 1 5 3 seam 001", "f 2 5 0 seam 001", "ge sylvo"}},
        {"plain shapes: no indices in the callbacks",
         {EXPORT_V_PLAIN, EXPORT_T_PLAIN, EXPORT_F_VERTICES, 0, 0},
         {"v 0 0 0 | 1 0", "t 1 0", "v 1 0 0 | 2 0", "t 2 0", "v 2 0 0 | 3 0", "t 3 0", "t 0 0",
          "v 10 0 1 | 1 1", "t 1 1", "v 11 0 1 | 2 1", "t 2 1", "v 12 0 1 | 3 1", "t 3 1", "t 0 1",
          "gb sylvo 0 -", "f 0 3 4", "f 0 5 3", "f 1 5 3", "f 2 5 0", "ge sylvo"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(root, c.shape), c.expected) << c.what;
    // The first indices stay in the points after the run.
    EXPECT_EQ(ExportPointVertexIndex(pt(root->children[0].child, 2)), 2);
}

TEST_F(ExportRunTest, OnlyTheLastRunsPointsKeepIndices)
{
    // A point of a tree the last run did not walk has none, whatever an
    // earlier run gave it.
    seam_graph(root);
    // A second, separate tree built the same way, so both have a point that gets index 1.
    cro_object* other = cro_object_new(fixtures::holder_class, 2, nullptr);
    seam_graph(other);
    const Shape shape = {EXPORT_V_INDEX, EXPORT_T_INDEX, EXPORT_F_FULL, 0, 0};
    run(other, shape);
    EXPECT_EQ(ExportPointVertexIndex(pt(other->children[0].child, 1)), 1);
    run(root, shape);
    // Running root wipes the indices other's points got from the earlier run, while root's own
    // points get theirs from this run.
    EXPECT_EQ(ExportPointVertexIndex(pt(other->children[0].child, 1)), -1);
    EXPECT_EQ(ExportPointTexIndex(pt(other->children[0].child, 1)), -1);
    EXPECT_EQ(ExportPointVertexIndex(pt(root->children[0].child, 1)), 1);
    EXPECT_EQ(ExportPointTexIndex(pt(root->children[0].child, 1)), 1);
    release(other);
}

TEST_F(ExportRunTest, WithoutVertexCallbackEachVertexPrintsDummy)
{
    seam_graph(root);
    sylvo_test::StdoutCapture out;
    // Face flags only: vertex_cb gives no callback, so each vertex prints "dummy", eight lines for
    // the six points of seam_graph, while faces and group calls still reach the recorders.
    Stream s = run(root, {0, 0, EXPORT_F_VERTICES, 0, 0});
    const std::string text = out.text();
    EXPECT_EQ(text, "dummy\ndummy\ndummy\ndummy\ndummy\ndummy\ndummy\ndummy\n");
    EXPECT_EQ(s.size(), 6u); // group begin, four faces, group end
    // Nothing to send: no pass runs at all.
    EXPECT_EQ(run(root, {0, EXPORT_T_INDEX, 0, 0, 0}), Stream{});
}

TEST_F(ExportRunTest, PointArraysAdvanceTheTextureAlongTheirRings)
{
    cro_object* arr = fixtures::add_child(root, ring_array_class);
    PointArrayInitLines(arr, 3, 2);
    TubeRingArray* rings = PointArrayRings(arr);
    for (int e = 0; e < 3; ++e)
        for (int i = 0; i < 2; ++i) {
            TubePoint& p = rings->rings[e].points[i];
            p.world[0] = static_cast<float>(i);
            p.world[1] = 0;
            p.world[2] = static_cast<float>(e);
            p.t = static_cast<float>(i + 1);
        }
    rings->rings[0].weight = 0.5f;
    rings->rings[1].count = 0; // an empty ring sends nothing and does not advance
    GFX_ext* gfx = GFX_get(arr);
    gfx->material_name = "bark"; // a texture of its own: its offsets apply
    // The expected values fit s = t / 4 - 0.5 and a ring coordinate that grows by each non-empty
    // ring's weight, halved and less 0.25: ring 0 (weight 0.5) at 0 gives -0.25, ring 2 at 0.5
    // gives 0, and the ring below at 1.5 gives 0.5.
    gfx->tex_scale_s = 4;
    gfx->tex_scale_t = 2;
    gfx->tex_shift_s = 0.5f;
    gfx->tex_shift_t = 0.25f;
    ring(arr, {{7, 7, 7}}); // below the array: t goes on from the array's last ring
    // No triangles, so no group begin is sent, yet the stream still ends with the default group's
    // end.
    const Stream expected = {"v0 0 0 0 | -0.25 -0.25", "t0 -0.25 -0.25", "v1 1 0 0 | 0 -0.25", "t1 0 -0.25",
                             "v2 0 0 2 | -0.25 0",     "t2 -0.25 0",     "v3 1 0 2 | 0 0",     "t3 0 0",
                             "v4 7 7 7 | -0.25 0.5",   "t4 -0.25 0.5",   "ge sylvo"};
    EXPECT_EQ(run(root, {EXPORT_V_INDEX, EXPORT_T_INDEX, EXPORT_F_FULL, 0, 0}), expected);
    // Puts the emptied ring's count back before the fixture releases the array.
    rings->rings[1].count = 2;
}

TEST_F(ExportRunTest, InstancesRepeatTheirSceneOnceEvenWhenItContainsItself)
{
    cro_object* use = nullptr;
    // The scene "leaf" holds a triangle and a reference back to itself; its use below root moves
    // it by 5 in x.
    cro_object* source = self_scene(root, "leaf", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 5, 0, 0, &use);
    ASSERT_NE(source, nullptr);
    // Six vertices, the source's three and the use's three at x + 5; the reference inside the
    // scene adds none, so a scene that contains itself is repeated once per use, not endlessly.
    const Stream expected = {"v 0 0 0 | 1 0", "v 1 0 0 | 2 0", "v 0 1 0 | 3 0", "v 5 0 0 | 1 0", "v 6 0 0 | 2 0",
                             "v 5 1 0 | 3 0", "gb sylvo 0 -",  "f 0 1 2",        "f 3 4 5",        "ge sylvo"};
    EXPECT_EQ(run(root, {EXPORT_V_NOTEX, 0, EXPORT_F_VERTICES, 0, 0}), expected);
    // The first vertex index each scene object got in this run: 0 for the source, 3 for the use
    // that follows it.
    EXPECT_EQ(ExportSceneFirstVertex(source), 0);
    EXPECT_EQ(ExportSceneFirstVertex(use), 3);
    // Without expansion in the vertex pass the instance sends no vertices.
    Stream grouped = run(root, {EXPORT_V_NOTEX, 0, 0, EXPORT_G_NO_INSTANCES, 0});
    // In this shape the group begins before the vertices, and only the source's three are sent.
    EXPECT_EQ(grouped, (Stream{"gb sylvo 0 -", "v 0 0 0 | 1 0", "v 1 0 0 | 2 0", "v 0 1 0 | 3 0", "ge sylvo"}));
}

TEST_F(ExportRunTest, APruneImportHidesItsSubtreeFromBothPasses)
{
    cro_object* kept = ring(root, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    tri(pt(kept, 0), pt(kept, 1), pt(kept, 2));
    // An import whose class path contains "Prune"; its ring's vertices and triangle appear in
    // neither the vertex part nor the face part of the stream.
    cro_object* prune = fixtures::add_child(root, prune_class);
    cro_object* hidden = ring(prune, {{9, 0, 0}, {9, 1, 0}, {9, 0, 1}});
    tri(pt(hidden, 0), pt(hidden, 1), pt(hidden, 2));
    const Stream expected = {"v 0 0 0 | 1 0", "v 1 0 0 | 2 0", "v 0 1 0 | 3 0", "gb sylvo 0 -", "f 0 1 2",
                             "ge sylvo"};
    EXPECT_EQ(run(root, {EXPORT_V_NOTEX, 0, EXPORT_F_VERTICES, 0, 0}), expected);
}

TEST_F(ExportRunTest, DegenerateTrianglesAreDroppedOnlyWhenAsked)
{
    // Corners 0 and 1 are 0.005 apart. The cases show the flag alone, with the default epsilon of
    // 1e-4, drops that triangle, while an epsilon of 1e-6 given as a real keeps it; the second
    // triangle stays in every case.
    cro_object* r = ring(root, {{0, 0, 0}, {0.005f, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    tri(pt(r, 0), pt(r, 1), pt(r, 2)); // two corners 0.005 apart
    tri(pt(r, 1), pt(r, 3), pt(r, 2));
    const Stream vertices = {"v 0 0 0 | 1 0", "v 0.005 0 0 | 2 0", "v 0 1 0 | 3 0", "v 1 1 0 | 4 0", "gb sylvo 0 -"};
    const struct {
        uint32_t face;
        double epsilon;
        std::vector<std::string> faces;
    } cases[] = {
        {EXPORT_F_VERTICES, -1, {"f 0 1 2", "f 1 3 2"}},
        {EXPORT_F_VERTICES | EXPORT_F_DROP_DEGENERATE, -1, {"f 1 3 2"}},
        {EXPORT_F_VERTICES | EXPORT_F_DROP_DEGENERATE, 1e-6, {"f 0 1 2", "f 1 3 2"}},
    };
    // Each case shares the vertex lines and the group begin; only the faces differ, then the group
    // end follows.
    for (const auto& c : cases) {
        Stream expected = vertices;
        expected.insert(expected.end(), c.faces.begin(), c.faces.end());
        expected.push_back("ge sylvo");
        EXPECT_EQ(run(root, {EXPORT_V_NOTEX, 0, c.face, 0, 0}, c.epsilon), expected) << c.face << " " << c.epsilon;
    }
}

// A vertex with a number out of range (an overflowed transform, a normal of
// nothing) is written as zeros and every triangle that uses it is left out,
// with one message that gives the count, in every vertex and face shape.
TEST_F(ExportRunTest, TrianglesWithANumberOutOfRangeAreLeftOut)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Point 4 has an infinite x and point 3 a NaN normal: point 4 is written as 0 0 0, point 3
    // with its position as given, and of the three triangles only the first, touching neither, is
    // sent.
    cro_object* r = ring(root, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {inf, 2, 0}});
    pt(r, 3)->normal[0] = nan;
    tri(pt(r, 0), pt(r, 1), pt(r, 2)); // kept
    tri(pt(r, 1), pt(r, 3), pt(r, 2)); // a normal out of range
    tri(pt(r, 2), pt(r, 3), pt(r, 4)); // a position too
    const struct {
        Shape shape;
        std::vector<std::string> expected;
    } cases[] = {
        {{EXPORT_V_NOTEX, 0, EXPORT_F_VERTICES, 0, 0},
         {"v 0 0 0 | 1 0", "v 1 0 0 | 2 0", "v 0 1 0 | 3 0", "v 1 1 0 | 4 0", "v 0 0 0 | 5 0", "gb sylvo 0 -",
          "f 0 1 2", "ge sylvo"}},
        {{EXPORT_V_INDEX, EXPORT_T_INDEX, EXPORT_F_FULL, 0, 0},
         {"v0 0 0 0 | 1 0", "t0 1 0", "v1 1 0 0 | 2 0", "t1 2 0", "v2 0 1 0 | 3 0", "t2 3 0", "v3 1 1 0 | 4 0",
          "t3 4 0", "v4 0 0 0 | 5 0", "t4 5 0", "gb sylvo 0 -", "f 0 1 2 / 0 1 2 / 0 1 2", "ge sylvo"}},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so each shape must report the count of 2 on its own.
        sylvo_test::ReportCapture report;
        const Stream seen = run(root, c.shape);
        EXPECT_EQ(report.err(), "2 triangles with a number out of range left out of the export !!!\n");
        EXPECT_EQ(seen, c.expected);
    }
}

// Two rings of the group "leaf" one after another, then one of "stem".
void group_graph(cro_object* root)
{
    // Ring k sits at x = 10k in a holder naming groups[k]; the two "leaf" holders are siblings,
    // one right after the other.
    const char* groups[] = {"leaf", "leaf", "stem"};
    for (int k = 0; k < 3; ++k) {
        cro_object* g = gfx_holder(root);
        GFX_get(g)->group = groups[k];
        const float x = static_cast<float>(10 * k);
        cro_object* r = ring(g, {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
        tri(pt(r, 0), pt(r, 1), pt(r, 2));
    }
}

TEST_F(ExportRunTest, GroupedAndFlatRunsReportTheirGroups)
{
    group_graph(root);
    const Stream leaf_vertices = {"v 0 0 0 | 1 0", "v 1 0 0 | 2 0", "v 0 1 0 | 3 0",
                                  "v 10 0 0 | 1 0", "v 11 0 0 | 2 0", "v 10 1 0 | 3 0"};
    const Stream stem_vertices = {"v 20 0 0 | 1 0", "v 21 0 0 | 2 0", "v 20 1 0 | 3 0"};
    auto cat = [](std::initializer_list<Stream> parts) {
        Stream s;
        for (const Stream& p : parts)
            s.insert(s.end(), p.begin(), p.end());
        return s;
    };
    // Group indices follow first use, 0 for leaf and 1 for stem. Flat runs send all vertices first
    // with global face indices and end with "ge sylvo"; grouped runs send each group's vertices
    // inside it, restart face indices at 0 and end with "ge stem".
    const struct {
        const char* what;
        uint32_t group;
        Stream expected;
    } cases[] = {
        {"flat: a group start when the group changes",
         0,
         cat({leaf_vertices, stem_vertices,
              {"gb leaf 0 Default", "f 0 1 2", "f 3 4 5", "ge leaf", "gb stem 1 Default", "f 6 7 8", "ge sylvo"}})},
        {"flat with 0x10: every object naming a group starts it again",
         EXPORT_G_REPORT,
         cat({leaf_vertices, stem_vertices,
              {"gb leaf 0 Default", "f 0 1 2", "ge leaf", "gb leaf 0 Default", "f 3 4 5", "ge leaf",
               "gb stem 1 Default", "f 6 7 8", "ge sylvo"}})},
        {"grouped: each used group alone, indices from 0",
         EXPORT_G_GROUPED,
         cat({{"gb leaf 0 Default"}, leaf_vertices, {"f 0 1 2", "f 3 4 5", "ge leaf", "gb stem 1 Default"},
              stem_vertices, {"f 0 1 2", "ge stem"}})},
        {"per-group and per-material callbacks come first",
         EXPORT_G_GROUPED | EXPORT_G_PER_GROUP,
         cat({{"m Default", "g leaf 0", "g stem 1", "gb leaf 0 Default"}, leaf_vertices,
              {"f 0 1 2", "f 3 4 5", "ge leaf", "gb stem 1 Default"}, stem_vertices, {"f 0 1 2", "ge stem"}})},
    };
    for (const auto& c : cases) {
        // Per-material calls are requested only with the per-group case, which is why "m Default"
        // appears there alone.
        const uint32_t material = (c.group & EXPORT_G_PER_GROUP) ? uint32_t{EXPORT_M_PER_MATERIAL} : 0u;
        EXPECT_EQ(run(root, {EXPORT_V_NOTEX, 0, EXPORT_F_VERTICES, c.group, material}), c.expected) << c.what;
    }
}

TEST_F(ExportRunTest, WithoutTrianglesNoGroupIsUsed)
{
    // A group holder whose ring has two points and no triangle, plus a ring with no points at all.
    cro_object* g = gfx_holder(root);
    GFX_get(g)->group = "leaf";
    ring(g, {{0, 0, 0}, {1, 0, 0}});
    ring(root, {}); // a ring without points
    // A flat run still sends the vertices; a grouped one sends nothing.
    EXPECT_EQ(run(root, {EXPORT_V_NOTEX, 0, EXPORT_F_VERTICES, EXPORT_G_PER_GROUP, EXPORT_M_PER_MATERIAL}),
              (Stream{"v 0 0 0 | 1 0", "v 1 0 0 | 2 0", "ge sylvo"}));
    // With no group used, the grouped run sends nothing at all, not even a group end.
    EXPECT_EQ(run(root, {EXPORT_V_NOTEX, 0, EXPORT_F_VERTICES, EXPORT_G_GROUPED, 0}), Stream{});
}

TEST_F(ExportRunTest, ARunThatCannotMakeItsListsFailsAndSendsNothing)
{
    // One triangle and only a vertex callback, so a good run records just its three vertices.
    cro_object* r = ring(root, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    tri(pt(r, 0), pt(r, 1), pt(r, 2));
    ExportDesc* d = ExportDescNew();
    ASSERT_NE(d, nullptr);
    ExportDescSetFlags(d, EXPORT_VERTEX, EXPORT_V_NOTEX);
    ExportDescSetCallback(d, EXPORT_VERTEX, ExportCallback(rec_vertex));
    for (int n : {1, 2}) { // the material list, then its first entry
        stream().clear();
        // Aims an allocation failure at the step the loop comment names, and resetting to 0
        // afterwards keeps the later allocations, here and in other tests, from failing.
        Mem_fail_next(n);
        EXPECT_EQ(ExportRun(d, root), 0) << n;
        Mem_fail_next(0);
        // A run whose lists cannot be made returns 0 and sends nothing, not even part of a stream.
        EXPECT_TRUE(stream().empty()) << n;
    }
    EXPECT_EQ(ExportRun(d, root), 1);
    EXPECT_EQ(stream().size(), 3u);
    EXPECT_EQ(ExportRun(d, nullptr), 1) << "no graph is nothing to send, not a failure";
    ExportDescFree(d);

    // The OBJ writer passes the failure on.
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    Mem_fail_next(2);
    // The failure at the material list's first entry makes ObjWriteFile return 0; without it the
    // same file gets written and 1 is returned, while a null file gives 0.
    EXPECT_EQ(ObjWriteFile(root, f, nullptr), 0);
    Mem_fail_next(0);
    EXPECT_EQ(ObjWriteFile(root, f, nullptr), 1);
    EXPECT_EQ(ObjWriteFile(root, nullptr, nullptr), 0);
    std::fclose(f);
}

} // namespace

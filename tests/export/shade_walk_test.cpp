// The shared traversal through a recording target: seam flags, the copy a
// further use makes and the faces that index it, disc mapping, the View
// node with and without a matrix, and a refused reservation.
#include "export/shade_walk.h"

#include "tests/export/export_graph.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace export_test;

namespace {

// Collects what the traversal hands a target built by recording(), so tests can check order and
// contents.
struct Recorder {
    std::vector<ShadeWalkVertex> vertices;
    std::vector<ShadeFace> faces;
    std::vector<std::string> events;
    // Nonzero makes the reserve callback refuse.
    int refuse = 0;
    // Handed out by view_matrix, but the callback answers 1 only when give_view is set.
    float view[16] = {};
    bool give_view = false;
};

// Every callback gets the Recorder back through data; options go straight into the target.
ShadeTarget recording(Recorder& r, unsigned options = 0)
{
    ShadeTarget t{};
    t.data = &r;
    t.options = options;
    t.reserve = [](void* d, int) { return static_cast<Recorder*>(d)->refuse ? 0 : 1; };
    t.vertex = [](void* d, const ShadeWalkVertex* v) { static_cast<Recorder*>(d)->vertices.push_back(*v); };
    // The matrix is copied even when the callback answers 0, so the traversal must go by the
    // return value to ignore it.
    t.view_matrix = [](void* d, cro_object*, float* out) {
        auto* r = static_cast<Recorder*>(d);
        std::copy(r->view, r->view + 16, out);
        return r->give_view ? 1 : 0;
    };
    t.face = [](void* d, const ShadeFace* f, const ShadeWalkState*) { static_cast<Recorder*>(d)->faces.push_back(*f); };
    // Each event is recorded as its enum number followed by the name, if any, e.g. "0twig" or "1".
    t.scene = [](void* d, ShadeSceneEvent e, const char* name, const float*) {
        static_cast<Recorder*>(d)->events.push_back(std::to_string(e) + (name ? name : ""));
    };
    return t;
}

// Vertex pass first, then triangle pass, since faces index the vertices the first pass emitted. A
// failed ASSERT returns only from run, so tests check sizes with ASSERT again.
void run(cro_object* root, Recorder& r, unsigned options = 0)
{
    const ShadeTarget t = recording(r, options);
    ASSERT_EQ(Shade_vertices_traverse(root, &t, 0), 1);
    ASSERT_EQ(Shade_triangles_traverse(root, &t), 1);
}

class ShadeWalk : public testing::Test {
protected:
    void TearDown() override { release(root); }
    // A fresh root for each test, released in TearDown.
    cro_object* root = cro_object_new(fixtures::holder_class, 2, nullptr);
};

TEST_F(ShadeWalk, SeamFlagsMarkTheCornersAcrossTheSeam)
{
    seam_rings(root, {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}}, {{0, 0, 1}, {1, 0, 1}, {0.5f, 1, 1}});
    Recorder r;
    run(root, r);
    // Two rings of three give six vertices, and the band between them four triangles.
    ASSERT_EQ(r.vertices.size(), 6u);
    ASSERT_EQ(r.faces.size(), 4u);
    const struct {
        int v[3];
        uint16_t flags;
        int b_points;
    } want[] = {
        {{0, 3, 4}, 0, 0},
        {{0, 5, 3}, SHADE_FACE_SEAM_P | SHADE_FACE_SEAM_B, 3}, // " v0" and " v2"
        {{1, 5, 3}, SHADE_FACE_SEAM_B, 3},
        {{2, 5, 0}, SHADE_FACE_SEAM_B, 3}, // B follows P, which ends the ring
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.faces[i].v[0], want[i].v[0]);
        EXPECT_EQ(r.faces[i].v[1], want[i].v[1]);
        EXPECT_EQ(r.faces[i].v[2], want[i].v[2]);
        EXPECT_EQ(r.faces[i].flags, want[i].flags);
        EXPECT_EQ(r.faces[i].ring_points[0], 3);
        EXPECT_EQ(r.faces[i].ring_points[1], want[i].b_points);
    }
    // Texture coordinates: the ring parameter, the ring value, the running v.
    EXPECT_FLOAT_EQ(r.vertices[4].tex[0], 2);
    EXPECT_FLOAT_EQ(r.vertices[4].tex[2], 1);
}

TEST_F(ShadeWalk, AFurtherUseAddsAShiftedCopyItsFacesIndex)
{
    cro_object* use = nullptr;
    ASSERT_NE(self_scene(root, "twig", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 4, 0, 0, &use), nullptr);
    Recorder r;
    run(root, r);
    ASSERT_EQ(r.vertices.size(), 6u) << "the source and one copy";
    EXPECT_FLOAT_EQ(r.vertices[4].position[0], 5); // (1, 0, 0) moved by 4
    ASSERT_EQ(r.faces.size(), 2u);
    EXPECT_EQ(r.faces[0].v[0], 0);
    // The copy's face indexes the copy's vertices, from 3 on, not the source's.
    EXPECT_EQ(r.faces[1].v[0], 3);
    EXPECT_EQ(r.faces[1].v[1], 4);
    EXPECT_EQ(r.events, (std::vector<std::string>{"0twig", "1"}));

    // Placed instead of expanded when the target places uses.
    Recorder placed;
    // With SHADE_PLACE_USES the use is reported by event 2 with its name and adds no face of its
    // own.
    run(root, placed, SHADE_PLACE_USES);
    EXPECT_EQ(placed.faces.size(), 1u);
    EXPECT_EQ(placed.events, (std::vector<std::string>{"0twig", "1", "2twig"}));
}

TEST_F(ShadeWalk, AUseMetBeforeItsSourceWritesItsOwnCopy)
{
    static const char* const kName = "late";
    // The use refers to "late" before any scene carries that name, and the source attached after
    // it is walked later.
    RegistryRootSet(nullptr, root);
    cro_object* use = scene(root);
    translate(use, 0, 7, 0);
    RegistrationSetReference(use, kName);
    cro_object* source = scene(root);
    ASSERT_TRUE(RegistrationAttach(source, kName));
    cro_object* r3 = ring(source, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    tri(pt(r3, 0), pt(r3, 1), pt(r3, 2));
    Recorder r;
    run(root, r, SHADE_PLACE_USES);
    ASSERT_EQ(r.vertices.size(), 6u);
    ASSERT_EQ(r.faces.size(), 2u);
    EXPECT_EQ(r.faces[0].v[0], 0) << "the use's own copy, met first";
    // Corner (0, 1, 0) moved by the use's translation of 7 gives y 8.
    EXPECT_FLOAT_EQ(r.vertices[r.faces[0].v[2]].position[1], 8);
    EXPECT_EQ(r.faces[1].v[0], 3) << "then the source";
    EXPECT_EQ(r.events, (std::vector<std::string>{"0late", "1"})) << "no use of an undefined name";
}

TEST_F(ShadeWalk, DiscMappingTurnsAboutTheCentre)
{
    cro_object* disc = gfx_holder(root);
    GFX_get(disc)->texture = "disc.ppm";
    GFX_get(disc)->render_flags = GFX_TEX_GEN_UVW;
    ring(disc, {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}});
    ring(disc, {{0, 0, 1}});
    Recorder r;
    run(root, r);
    ASSERT_EQ(r.vertices.size(), 5u);
    // Each rim point (x, y) maps to (y/2, x/2), e.g. (1, 0, 0) to (0, 0.5).
    const float want[5][2] = {{0, 0.5f}, {0.5f, 0}, {0, -0.5f}, {-0.5f, 0}, {0.5f, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(r.vertices[i].tex[0], want[i][0], 1e-6) << i;
        EXPECT_NEAR(r.vertices[i].tex[1], want[i][1], 1e-6) << i;
    }
}

TEST_F(ShadeWalk, AViewNodeMovesItsChildrenOnlyByAMatrixTheTargetGives)
{
    cro_object* view = fixtures::add_child(root, fixtures::holder_class);
    view->kind = CRO_KIND_GLVIEW;
    ring(view, {{1, 2, 3}});
    Recorder plain;
    // Without give_view the view node leaves its children in place, and nothing from the unset
    // matrix leaks in as NaN.
    run(root, plain);
    ASSERT_EQ(plain.vertices.size(), 1u);
    EXPECT_FLOAT_EQ(plain.vertices[0].position[2], 3);
    for (float c : plain.vertices[0].position)
        EXPECT_FALSE(std::isnan(c));
    Recorder moved;
    moved.give_view = true;
    for (int i = 0; i < 16; ++i)
        moved.view[i] = i % 5 == 0 ? 1.0f : 0.0f;
    moved.view[12] = 10;
    run(root, moved);
    EXPECT_FLOAT_EQ(moved.vertices[0].position[0], 11);
}

TEST_F(ShadeWalk, ARefusedReservationFailsThePass)
{
    cro_object* r3 = ring(root, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    tri(pt(r3, 0), pt(r3, 1), pt(r3, 2));
    Recorder r;
    r.refuse = 1;
    const ShadeTarget t = recording(r);
    sylvo_test::ReportCapture report;
    // The count 3 reaches the reserve callback, which refuses; the pass returns 0 and reports the
    // size.
    EXPECT_EQ(Shade_vertices_traverse(root, &t, 3), 0);
    EXPECT_EQ(report.err(), "can't alloc vertex-list for 3 vertices !!!\n");
    EXPECT_TRUE(r.vertices.empty());
    // The triangle pass still returns 1 but must emit nothing, as there are no vertices to index.
    EXPECT_EQ(Shade_triangles_traverse(root, &t), 1);
    EXPECT_TRUE(r.faces.empty()) << "no face indexes a vertex that is not there";
}

} // namespace

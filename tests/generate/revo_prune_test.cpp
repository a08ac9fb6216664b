// Revo rings from the shape knots, Import meshes shared or copied, and
// pruning volumes tested against an independent point-in-shape function.
#include "generate/prune.h"
#include "generate/revo.h"
#include "generate_fixture.h"
#include "distributor_support.h"
#include "model/mesh_records.h"
#include "model/name_list.h"
#include "model/revo_record.h"
#include "runtime/mesh.h"
#include "runtime/mesh_import.h"
#include "runtime/point_list.h"
#include "runtime/tube.h"

#include <cstdio>
#include <fstream>
#include <algorithm>
#include <array>

using namespace sylvo_test;

namespace {

// Fixture with helpers that set up Revo and Prune nodes under the GenerateTest scene, fetch an
// object expected to be unique at a path, and check ring geometry in world space.
class RevoPruneTest : public GenerateTest {
protected:
    // Gives the node a Tube primitive whose first point value is 8, the base ring size the
    // children test expects, and clears profile_flags so no profile reshapes the ring; the given
    // knots then replace whatever the record held.
    SD_Struct* revo(const char* name, const std::vector<std::array<float, 3>>& knots)
    {
        SD_Struct* n = add(name, "Revo");
        set_primitive(n, "Tube");
        n->primitive->points[0].value = 8;
        n->primitive->profile_flags = 0;
        auto* r = static_cast<SD_Revo*>(n->type_record);
        // The knot list is allocated only when missing; on a reused record the old list is kept
        // and emptied on the next line, so knots never pile up across calls.
        if (!r->shape_knots.points)
            r->shape_knots.points = Points_new();
        r->shape_knots.points->count = 0;
        for (const auto& k : knots)
            Points_append(r->shape_knots.points, k.data());
        return n;
    }
    // outside is stored as a byte; the tests pass 0, 1 or 2.
    SD_Struct* prune(const char* name, const char* shape, int outside)
    {
        SD_Struct* n = add(name, "Prune");
        set_primitive(n, shape);
        static_cast<SD_Prune*>(n->type_record)->outside = static_cast<uint8_t>(outside);
        // A new Prune's primitive is placed for display; the tests place
        // the volume with the node's transform.
        SD_Transform* t = n->primitive->transform;
        // Rotation and translation go to zero and scale to one, an identity primitive transform,
        // so a point is tested only against the node's own translate and scale.
        for (FValue* v : {&t->rotate.x, &t->rotate.y, &t->rotate.z, &t->translate.x, &t->translate.y, &t->translate.z})
            v->value = 0;
        t->scale.x.value = t->scale.y.value = t->scale.z.value = 1;
        // The fields were written directly, so the transform is recomputed from them here.
        SD_transform_update(t);
        return n;
    }
    cro_object* only(const char* path)
    {
        // Any count other than one fails the test with the path as message; with several objects
        // the first is still returned, with none the caller gets null and stops at its ASSERT_NE.
        auto all = objects_of(parent, path);
        EXPECT_EQ(all.size(), 1u) << path;
        return all.empty() ? nullptr : all[0];
    }
    // World radius and height of every point of a ring.
    static void ring_check(cro_object* o, double radius, double height)
    {
        // The ASSERT only leaves this helper, not the calling test. Each ring point is mapped from
        // the object's local space to world, where the hypot of x and y is its distance from the z
        // axis.
        const TubeRing* ring = PointsRing(o);
        ASSERT_GT(ring->count, 1);
        for (int i = 0; i < ring->count; ++i) {
            float w[3];
            NodePointToWorld(o, w, ring->points[i].position);
            EXPECT_NEAR(std::hypot(w[0], w[1]), radius, 1e-5) << i;
            EXPECT_NEAR(w[2], height, 1e-5) << i;
        }
    }
};

// Path of the base ring object a Revo builds; RevoSeg below is the path of each segment built for
// a knot after the first.
constexpr const char* kRevoBase = "Base|AG|GFX|CM|Points|Tube|RBase|RevoBase";
constexpr const char* kRevoSeg = "Base|AG|GFX|CM|Points|Tube|RevoSeg";

TEST_F(RevoPruneTest, RevoRingsTakeRadiusAndHeightFromTheKnots)
{
    struct Case {
        std::vector<std::array<float, 3>> knots;
    };
    // First case traced: base ring of radius 0.5 × 1 at z 0, then segments of radius 0.25 at z 2
    // and 0.1 at z 3. The y of 7 in the third case's first knot enters neither the radius nor the
    // height checked.
    const Case cases[] = {{{{1, 0, 0}, {0.5f, 0, 2}, {0.2f, 0, 3}}},
                          {{{1, 0, 1}, {2, 0, 5}}},
                          {{{0.3f, 7, -1}, {0.6f, 0, -2}, {0.9f, 0, 4}, {1.2f, 0, 4.5f}}}};
    int index = 0;
    for (const Case& c : cases) {
        // Clearing the parent's children keeps the previous case's objects out of objects_of.
        cro_children_destroy(parent);
        SD_Struct* n = revo(("R" + std::to_string(index++)).c_str(), c.knots);
        ASSERT_NE(rebuild(n), 0);
        cro_object* base = only(kRevoBase);
        ASSERT_NE(base, nullptr);
        // The primitive's ring has radius 0.5.
        ring_check(base, 0.5 * c.knots[0][0], c.knots[0][2]);
        auto segs = objects_of(parent, kRevoSeg);
        // One segment for each knot after the first, so a two-knot list gives one segment.
        ASSERT_EQ(segs.size(), c.knots.size() - 1);
        for (size_t k = 1; k < c.knots.size(); ++k)
            ring_check(segs[k - 1], 0.5 * c.knots[k][0], c.knots[k][2]);
    }
}

TEST_F(RevoPruneTest, RevoChildrenHangAtTheBaseWhateverTheKnotCount)
{
    SD_Struct* child = add("Child");
    set_primitive(child, "Sphere");
    struct Case {
        std::vector<std::array<float, 3>> knots;
        int ring;   // points of the base ring
        size_t segs;
        double z;   // height of the children
    };
    // Three knots give two segments and children at the first knot's height 1, not the last one's
    // 9; one knot gives an 8-point ring and no segments; no knots give an empty ring and children
    // at height 0.
    const Case cases[] = {{{{1, 0, 1}, {1, 0, 5}, {1, 0, 9}}, 8, 2, 1},
                          {{{1, 0, 2}}, 8, 0, 2},
                          {{}, 0, 0, 0}};
    int index = 0;
    for (const Case& c : cases) {
        cro_children_destroy(parent);
        SD_Struct* n = revo(("K" + std::to_string(index++)).c_str(), c.knots);
        SD_node_add_child(n, "Child");
        // The 4 passed to rebuild shows up as the child's object value checked below.
        ASSERT_NE(rebuild(n, 4), 0);
        cro_object* base = only(kRevoBase);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(PointsRing(base)->count, c.ring);
        EXPECT_EQ(objects_of(parent, kRevoSeg).size(), c.segs);
        cro_object* kid = only("Base|AG|GFX|Cull|SD|Simple");
        ASSERT_NE(kid, nullptr);
        // The child's object hangs from the RevoChildren object, not from the base ring or a
        // segment.
        EXPECT_EQ(std::string(kid->parent->path), "Base|RevoChildren");
        EXPECT_EQ(SD_node_object(kid)->value, 4);
        EXPECT_NEAR(world_of(kid).z(), c.z, 1e-5);
    }
}

TEST_F(RevoPruneTest, ImportSharesTheMeshOrCopiesItWhenDeformable)
{
    const std::string path = testing::TempDir() + "sylvo_import_triangle.obj";
    {
        std::ofstream f(path);
        // One triangle: three vertices and one face using the OBJ format's 1-based indices, hence
        // a face count of 1 below.
        f << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    }
    Mesh* mesh = Mesh_load(path.c_str(), 1, 0);
    ASSERT_NE(mesh, nullptr);
    SD_Struct* n = add("I", "Import");
    set_primitive(n, "Box");
    auto* r = static_cast<SD_Import*>(n->type_record);
    r->mesh = mesh;
    // deformable and modulate_material change together, so each pass checks both values on the
    // built object.
    for (int deformable = 0; deformable <= 1; ++deformable) {
        cro_children_destroy(parent);
        r->deformable = static_cast<int8_t>(deformable);
        r->modulate_material = static_cast<uint8_t>(deformable);
        ASSERT_NE(rebuild(n), 0);
        cro_object* o = only("Base|AG|GFX|Import|ImportBase");
        ASSERT_NE(o, nullptr);
        auto* io = reinterpret_cast<ImportObject*>(o);
        EXPECT_EQ(io->mesh, mesh);
        // A deformable import gets its own mesh, distinct from the loaded one, while mesh still
        // points at the shared original; otherwise own_mesh stays null.
        if (deformable) {
            ASSERT_NE(io->own_mesh, nullptr);
            EXPECT_NE(io->own_mesh, mesh);
        } else {
            EXPECT_EQ(io->own_mesh, nullptr);
        }
        EXPECT_EQ(io->modulate_material, deformable);
        EXPECT_EQ(Import_face_count(io), 1);
    }
    // The record's mesh pointer is cleared before the temporary file is removed.
    r->mesh = nullptr;
    std::remove(path.c_str());
}

// Inside of the unit shapes, written from their definitions.
bool inside_shape(int shape, double x, double y, double z)
{
    // Kinds are the numbers given to the shapes in the prune test, each in unit space about the
    // origin. Square and Circle (1, 2) are the half-space z ≥ 0, Box and SimpleBox a cube of
    // half-width 0.5, Sphere and MapSphere radius 0.5, Cylinder radius 0.5 and height 1. The
    // Cone's radius shrinks from 0.5 at z −0.5 to 0 at z 0.5, e.g. 0.25 at z 0. Any other kind,
    // Torus's 5 included, is never inside.
    const double rr = x * x + y * y;
    switch (shape) {
    case 1: case 2: return z >= 0;
    case 3: case 14: return std::max({std::fabs(x), std::fabs(y), std::fabs(z)}) <= 0.5;
    case 4: case 13: return rr + z * z <= 0.25;
    case 6: return std::fabs(z) <= 0.5 && rr <= 0.25;
    case 7: return std::fabs(z) <= 0.5 && std::sqrt(rr) <= (0.5 - z) / 2;
    default: return false;
    }
}

TEST_F(RevoPruneTest, PruneVolumesCutByContainment)
{
    struct Case {
        const char* shape;
        int kind;
    };
    // Each kind number selects the matching case of inside_shape.
    const Case shapes[] = {{"Square", 1}, {"Circle", 2},   {"Box", 3},      {"Sphere", 4},   {"Torus", 5},
                           {"Cylinder", 6}, {"Cone", 7}, {"MapSphere", 13}, {"SimpleBox", 14}};
    int index = 0;
    for (const Case& c : shapes) {
        for (int outside = 0; outside <= 2; ++outside) {
            cro_children_destroy(parent);
            SD_Struct* n = prune(("P" + std::to_string(index++)).c_str(), c.shape, outside);
            // Volume at (1, 0, 0), twice the unit size.
            translate(n, 1, 0, 0);
            scale(n, 2, 2, 2);
            ASSERT_NE(rebuild(n), 0);
            cro_object* p = only("Base|Prune|PruneBase");
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(p->user & SD_OBJ_PRUNE);
            // No prune is left current after the build.
            EXPECT_EQ(prune_current(), nullptr);
            // The grid runs x from −1.1 to about 3.1 in steps of 0.3 and y, z from −1.3 to 1.3 in
            // steps of 0.4, so it reaches past the scaled volume, which spans x 0 to 2 for the
            // box, on every side.
            for (double x = -1.1; x <= 3.2; x += 0.3)
                for (double y = -1.3; y <= 1.3; y += 0.4)
                    for (double z = -1.3; z <= 1.3; z += 0.4) {
                        const float point[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
                        // Each world point is taken back to unit space by undoing the translate
                        // and scale: x 1.9 becomes 0.45, inside the box; x 2.2 becomes 0.6,
                        // outside it.
                        const bool in = inside_shape(c.kind, (x - 1) / 2, y / 2, z / 2);
                        // Byte 0 expects a hit outside the shape, byte 1 inside it, byte 2 never;
                        // the Torus never hits whatever the byte.
                        int expected = outside == 2 || c.kind == 5 ? 0 : outside == 0 ? !in : in;
                        ASSERT_EQ(prune_hit(p, point), expected) << c.shape << " " << outside << " " << x << " " << y << " " << z;
                    }
        }
    }
}

TEST_F(RevoPruneTest, BoxCutsByContainmentByte)
{
    // The unit box has half-width 0.5, so 0.4 lies inside and 0.6 outside.
    const float near_point[3] = {0.4f, 0, 0}, far_point[3] = {0.6f, 0, 0};
    // By byte: 0 cuts only the far point, 1 only the near one, 2 neither.
    const int expected[3][2] = {{0, 1}, {1, 0}, {0, 0}}; // {near, far} per byte
    for (int outside = 0; outside <= 2; ++outside) {
        cro_children_destroy(parent);
        SD_Struct* n = prune(("B" + std::to_string(outside)).c_str(), "Box", outside);
        ASSERT_NE(rebuild(n), 0);
        cro_object* p = only("Base|Prune|PruneBase");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(prune_hit(p, near_point), expected[outside][0]) << outside;
        EXPECT_EQ(prune_hit(p, far_point), expected[outside][1]) << outside;
    }
}

TEST_F(RevoPruneTest, NestedPrunesAddTheirVolumes)
{
    // Q is a unit sphere centred at x 3, apart from P's unit box at the origin.
    SD_Struct* q = prune("Q", "Sphere", 1);
    translate(q, 3, 0, 0);
    SD_Struct* p = prune("P", "Box", 1);
    auto* r = static_cast<SD_Prune*>(p->type_record);
    // The name list is allocated only when the record has none.
    if (!r->prunes)
        r->prunes = SD_namelist_new();
    SD_namelist_add(r->prunes, "Q");
    ASSERT_NE(rebuild(p), 0);
    auto all = objects_of(parent, "Base|Prune|PruneBase");
    ASSERT_EQ(all.size(), 2u);
    // Rebuilding P builds Q's volume too; the first object found is P's, and it lists the second
    // as its only nested volume.
    cro_object* outer = all[0];
    const auto* po = reinterpret_cast<PruneObject*>(outer);
    ASSERT_EQ(po->nested.count, 1);
    EXPECT_EQ(po->nested.items[0], all[1]);
    // 0.2 lies inside P's box, 3.2 inside Q's sphere of radius 0.5 about x 3, 1.5 in neither; the
    // outer object hits a point in either volume.
    const float in_p[3] = {0.2f, 0, 0}, in_q[3] = {3.2f, 0, 0}, in_none[3] = {1.5f, 0, 0};
    EXPECT_EQ(prune_hit(outer, in_p), 1);
    EXPECT_EQ(prune_hit(outer, in_q), 1);
    EXPECT_EQ(prune_hit(outer, in_none), 0);
    // The nested volume alone.
    EXPECT_EQ(prune_hit(all[1], in_p), 0);
    EXPECT_EQ(prune_hit(all[1], in_q), 1);
}

} // namespace

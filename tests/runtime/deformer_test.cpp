/*
 * Tests the free-form deformers. Each Scene holds a root with one deformer, and tests hang point
 * sets, nested deformers, primitives or imported meshes below it. A deformer maps points through a
 * 14-point box, a Bernstein lattice of degree 1 to 4, or per-axis functions and scale factors,
 * depending on its flags. FFDApplyTree walks the tree and applies inner deformers before outer
 * ones; with FFD_OBJECTS it moves object origins instead of points. FFDBoxFromPoints derives the
 * deformer's box from the points below it, expressed in the deformer's own frame.
 */
#include "runtime/deformer.h"

#include "runtime/memory.h"
#include "runtime/mesh.h"
#include "runtime/mesh_import.h"
#include "runtime/node_transform.h"
#include "runtime/point_list.h"
#include "runtime/primitive.h"
#include "tests/runtime/class_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

using fixtures::add_child;
using fixtures::ffd_class;
using fixtures::free_points_add;
using fixtures::free_points_class;
using P3 = std::array<float, 3>;

// The default box points: corners, then the face points at -x, +x, -y, +y, -z, +z.
std::vector<P3> default_box()
{
    // Corner i takes x from bit 0, y from bit 1 and z from bit 2; the face points follow from
    // index 8, so +x is index 9.
    std::vector<P3> pts;
    for (int i = 0; i < 8; ++i)
        pts.push_back({(i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, (i & 4) ? 1.f : -1.f});
    const P3 faces[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    pts.insert(pts.end(), faces, faces + 6);
    return pts;
}

const V3* as_v3(const std::vector<P3>& v)
{
    // Relies on P3 having the same layout as V3.
    return reinterpret_cast<const V3*>(v.data());
}

// A root with one deformer; the test hangs objects below it.
struct Scene {
    cro_object* root = cro_object_new(fixtures::holder_class, 2, nullptr);
    cro_object* ffd = add_child(root, ffd_class);
    // Only root is destroyed; objects hung below it are not freed separately.
    ~Scene() { cro_destroy(root); }
};

P3 point(cro_object* obj, int i)
{
    // Reads point i of the object's ring, in the object's own frame.
    const TubePoint& p = PointsRing(obj)->points[i];
    return {p.position[0], p.position[1], p.position[2]};
}

void expect_near(const P3& got, const P3& want, double tol, const char* what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], tol) << what << " axis " << k;
}

// Axis functions take x, y, z and a user pointer, and only x is used here.
double add_one(double x, double, double, void*) { return x + 1; }
double twice(double x, double, double, void*) { return 2 * x; }

std::vector<P3> random_points(int n, double lo, double hi, unsigned seed)
{
    // Seeded so that each test sees the same points on every run.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(static_cast<float>(lo), static_cast<float>(hi));
    std::vector<P3> pts(n);
    for (P3& p : pts)
        p = {u(gen), u(gen), u(gen)};
    return pts;
}

// A lattice of degree d whose control points are the regular grid of the unit cube.
std::vector<P3> grid_lattice(int d)
{
    std::vector<P3> pts;
    // i varies fastest, so point (i, j, k) lands at index i + (d + 1)·j + (d + 1)²·k.
    for (int k = 0; k <= d; ++k)
        for (int j = 0; j <= d; ++j)
            for (int i = 0; i <= d; ++i)
                pts.push_back({static_cast<float>(i) / d, static_cast<float>(j) / d, static_cast<float>(k) / d});
    return pts;
}

void set_points(cro_object* ffd, const std::vector<P3>& pts)
{
    // Count and allocated size are both the vector's size, and the list points straight at the
    // vector's data.
    PointList list{static_cast<int>(pts.size()), static_cast<int>(pts.size()),
                   const_cast<V3*>(as_v3(pts))};
    HPatchSetPoints(ffd, &list);
}

// ------------------------------------------------------------ point deformation

TEST(Deformer, DefaultBoxLeavesEveryPointInPlace)
{
    Scene s;
    const std::vector<P3> box = default_box();
    FFDSetBox(s.ffd, as_v3(box));
    FFDSetFlags(s.ffd, FFD_NORMALIZE | FFD_BOX);
    cro_object* pts = add_child(s.ffd, free_points_class);
    const std::vector<P3> in = random_points(50, -3, 2, 7);
    for (const P3& p : in)
        free_points_add(pts, p[0], p[1], p[2]);
    // The points' frame is rotated, so the deformer must map between the two frames and still
    // return every point unchanged.
    NodeRotateX(pts, 0.4); // the points' own frame differs from the deformer's
    FFDApplyTree(s.root);
    for (size_t i = 0; i < in.size(); ++i)
        expect_near(point(pts, static_cast<int>(i)), in[i], 2e-5, "default box");
}

TEST(Deformer, BoxFacePointBulgesTheFaceCentre)
{
    // Moving the +x face point out by delta moves the face centre out by
    // 0.5625 delta / 2 in the unit cube; the opposite face stays.
    for (double delta : {0.2, 1.0, -0.4}) {
        Scene s;
        std::vector<P3> box = default_box();
        // Moves only the +x face point, out by delta.
        box[9][0] = static_cast<float>(1 + delta);
        FFDSetBox(s.ffd, as_v3(box));
        FFDSetFlags(s.ffd, FFD_NORMALIZE | FFD_BOX);
        const FFDFunctions& fn = FFDGet(s.ffd)->fn;
        // For delta 0.2 the centre of the +x face moves to 1 + 0.5625·0.2/2 = 1.05625, while the
        // -x face at 0 stays put.
        EXPECT_NEAR(FFDBoxEvalX(1, 0.5, 0.5, const_cast<FFDFunctions*>(&fn)), 1 + 0.5625 * delta / 2, 1e-6);
        EXPECT_NEAR(FFDBoxEvalX(0, 0.5, 0.5, const_cast<FFDFunctions*>(&fn)), 0, 1e-6);
        float out[3];
        const float centre[3] = {1, 0.5f, 0.5f};
        FFDDeformPoint(s.ffd, out, centre);
        EXPECT_NEAR(out[0], 1 + 0.5625 * delta / 2, 1e-6) << delta;
        EXPECT_NEAR(out[1], 0.5, 1e-6);
        EXPECT_NEAR(out[2], 0.5, 1e-6);
    }
}

TEST(Deformer, GridLatticeReproducesPointsForEveryDegree)
{
    // The Bernstein basis sums to 1 and reproduces linear functions.
    const std::vector<P3> probe = random_points(200, 0, 1, 11);
    // Every degree from 1 to 4 is checked with the same 200 probes.
    for (int d = 1; d <= 4; ++d) {
        Scene s;
        HPatchSetDegree(s.ffd, d);
        set_points(s.ffd, grid_lattice(d));
        FFDSetFlags(s.ffd, FFD_LATTICE | FFD_NORMALIZE);
        for (const P3& p : probe) {
            float out[3];
            FFDDeformPoint(s.ffd, out, p.data());
            expect_near({out[0], out[1], out[2]}, p, 1e-5, "grid lattice");
        }
    }
}

TEST(Deformer, DegreeOneLatticeOnTheUnitCubeCornersReproducesPoints)
{
    Scene s;
    HPatchSetDegree(s.ffd, 1);
    std::vector<P3> corners;
    for (int n = 0; n < 8; ++n) // P[i + 2j + 4k] = (i, j, k)
        corners.push_back({static_cast<float>(n & 1), static_cast<float>((n >> 1) & 1), static_cast<float>(n >> 2)});
    set_points(s.ffd, corners);
    FFDSetFlags(s.ffd, FFD_LATTICE | FFD_NORMALIZE);
    cro_object* pts = add_child(s.ffd, free_points_class);
    // The probes run from -2 to 5, outside the unit cube, and are still reproduced.
    const std::vector<P3> in = random_points(40, -2, 5, 3);
    for (const P3& p : in)
        free_points_add(pts, p[0], p[1], p[2]);
    FFDApplyTree(s.root);
    for (size_t i = 0; i < in.size(); ++i)
        expect_near(point(pts, static_cast<int>(i)), in[i], 2e-5, "through the box");
}

TEST(Deformer, DegreeAndControlListOutsideTheLatticeLeavePointsUnchanged)
{
    // The degree is clamped to 1..4; a list of any other length than
    // (d + 1)^3 gives no control points, and the lattice then changes nothing.
    struct Case {
        int degree_asked;
        int degree;
        int list_degree; // the list holds (list_degree + 1)^3 points
        bool usable;
    };
    // Degrees are clamped, so 0 and -5 become 1 while 9 and 7 become 4; a list is usable only when
    // its degree matches the clamped one.
    const Case cases[] = {
        {0, 1, 1, true}, {-5, 1, 2, false}, {3, 3, 3, true}, {9, 4, 4, true}, {7, 4, 3, false}, {2, 2, 3, false},
    };
    for (const Case& c : cases) {
        Scene s;
        HPatchSetDegree(s.ffd, c.degree_asked);
        EXPECT_EQ(FFDGet(s.ffd)->degree, c.degree) << c.degree_asked;
        // A shifted grid: usable control points move every point by +1 in x.
        std::vector<P3> pts = grid_lattice(c.list_degree);
        for (P3& p : pts)
            p[0] += 1;
        set_points(s.ffd, pts);
        // FFD_NORMALIZE is off here, so a usable grid moves x by exactly 1, turning 0.25 into
        // 1.25.
        FFDSetFlags(s.ffd, FFD_LATTICE);
        EXPECT_EQ(FFDGet(s.ffd)->control != nullptr, c.usable) << c.degree_asked << " " << c.list_degree;
        const float in[3] = {0.25f, 0.5f, 0.75f};
        float out[3];
        FFDDeformPoint(s.ffd, out, in);
        EXPECT_NEAR(out[0], c.usable ? 1.25 : 0.25, 1e-6) << c.degree_asked << " " << c.list_degree;
    }
    // Changing the degree after the points drops them.
    Scene s;
    HPatchSetDegree(s.ffd, 2);
    set_points(s.ffd, grid_lattice(2));
    EXPECT_NE(FFDGet(s.ffd)->control, nullptr);
    // The size counts 27 control points at 12 bytes each, plus GFX_size.
    EXPECT_EQ(FFDSize(s.ffd), 27 * 12 + GFX_size(s.ffd));
    HPatchSetDegree(s.ffd, 3);
    // Setting a new degree drops the control points set for the old one.
    EXPECT_EQ(FFDGet(s.ffd)->control, nullptr);
    // The raw form ends at the first x of exactly 1e10.
    std::vector<P3> raw = grid_lattice(3);
    raw.push_back({1e10f, 0, 0});
    HPatchSetPointsRaw(s.ffd, as_v3(raw));
    // The raw list stops at the 1e10 entry, leaving the 4³ = 64 grid points.
    EXPECT_EQ(FFDGet(s.ffd)->control_count, 64);
}

TEST(Deformer, FunctionsFactorsAndMissingSlots)
{
    Scene s;
    FFDSetFuncX(s.ffd, twice);
    FFDSetScaleZ(s.ffd, 3);
    const float in[3] = {1, 2, 3};
    float out[3];
    FFDChainPoint(s.ffd, out, in);
    // x is doubled by its function, y has neither function nor factor and stays 2, and z is scaled
    // by 3 to give 9.
    expect_near({out[0], out[1], out[2]}, {2, 2, 9}, 1e-6, "x doubled, y kept, z by the factor");
}

// ------------------------------------------------------------ the deformation box

TEST(Deformer, SinglePointGivesTheHalfUnitBox)
{
    Scene s;
    FFDSetFlags(s.ffd, FFD_NORMALIZE);
    cro_object* pts = add_child(s.ffd, free_points_class);
    free_points_add(pts, 3, 4, 5);
    FFDBoxFromPoints(s.ffd);
    const FFDFunctions& fn = FFDGet(s.ffd)->fn;
    for (int k = 0; k < 3; ++k) {
        // A single point has no extent, so each axis gets a box from -0.5 to 0.5 of size 1.
        EXPECT_EQ(fn.box_min[k], -0.5f);
        EXPECT_EQ(fn.box_max[k], 0.5f);
        EXPECT_EQ(fn.box_size[k], 1.0f);
    }
}

TEST(Deformer, BoxIsTheCubeAroundThePointsInTheDeformersFrame)
{
    Scene s;
    cro_object* pts = add_child(s.ffd, free_points_class);
    free_points_add(pts, 0, 0, 0);
    free_points_add(pts, 4, 1, 2);
    NodeTranslate(pts, 1, 0, 0);
    FFDBoxFromPoints(s.ffd);
    const FFDFunctions& fn = FFDGet(s.ffd)->fn;
    // After the +1 shift in x the points span x 1..5, y 0..1 and z 0..2; the box is a cube with
    // the largest extent of 4 on each axis, centred on each span, so y runs -1.5..2.5 and z runs
    // -1..3.
    const float want_min[3] = {1, -1.5f, -1}, want_max[3] = {5, 2.5f, 3};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(fn.box_min[k], want_min[k]) << k;
        EXPECT_FLOAT_EQ(fn.box_max[k], want_max[k]) << k;
        EXPECT_FLOAT_EQ(fn.box_size[k], 4) << k;
    }
}

// ------------------------------------------------------------ traversals

TEST(Deformer, SwitchedOffDeformerInsideAnOuterOneKeepsItsPoints)
{
    Scene s;
    FFDSetFuncX(s.ffd, add_one);
    cro_object* inner = add_child(s.ffd, ffd_class);
    FFDSetFuncX(inner, twice);
    // A switched-off deformer shields its whole subtree: the outer deformer does not move hidden
    // either.
    FFDSwitchOff(inner);
    cro_object* hidden = add_child(inner, free_points_class);
    cro_object* seen = add_child(s.ffd, free_points_class);
    free_points_add(hidden, 1, 0, 0);
    free_points_add(seen, 1, 0, 0);
    FFDApplyTree(s.root);
    EXPECT_EQ(point(hidden, 0)[0], 1.0f);
    // Only the outer add_one reaches seen, taking it from 1 to 2.
    EXPECT_EQ(point(seen, 0)[0], 2.0f);
    FFDSwitchOn(inner);
    FFDApplyTree(s.root); // now inner doubles, then outer adds 1
    // 1 is doubled to 2, then 1 is added.
    EXPECT_EQ(point(hidden, 0)[0], 3.0f);
}

TEST(Deformer, InnerDeformerActsBeforeTheOuterOne)
{
    Scene s;
    FFDSetFuncX(s.ffd, twice);
    cro_object* inner = add_child(s.ffd, ffd_class);
    FFDSetFuncX(inner, add_one);
    cro_object* pts = add_child(inner, free_points_class);
    free_points_add(pts, 1, 0, 0);
    FFDApplyTree(s.root);
    EXPECT_EQ(point(pts, 0)[0], 4.0f); // (1 + 1) * 2, not 1 * 2 + 1
}

TEST(Deformer, ObjectModeMovesOriginsAndKeepsRotationAndScale)
{
    Scene s;
    FFDSetFuncX(s.ffd, add_one);
    FFDSetFlags(s.ffd, FFD_OBJECTS);
    cro_object* a = add_child(s.ffd, free_points_class);
    NodeRotateZ(a, 0.7);
    NodeScaleXYZ(a, 2, 3, 4);
    NodeTranslate(a, 1, 2, 3);
    cro_object* b = add_child(a, free_points_class);
    NodeTranslate(b, 0, 1, 0);
    free_points_add(b, 5, 5, 5);
    float before_a[16], world_b[16];
    // Saves a's matrix: its first 12 entries (rotation and scale) must stay the same, while the x
    // translation moves from 1 to 2.
    M4_copy(before_a, a->matrix);
    NodeWorldMatrix(b, world_b);
    FFDApplyTree(s.root);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(a->matrix[i], before_a[i]) << i;
    EXPECT_FLOAT_EQ(a->matrix[12], 2);
    EXPECT_FLOAT_EQ(a->matrix[13], 2);
    EXPECT_FLOAT_EQ(a->matrix[14], 3);
    // b's world origin moved by +1 in x too; its points stay in its frame.
    float after_b[16];
    NodeWorldMatrix(b, after_b);
    EXPECT_NEAR(after_b[12], world_b[12] + 1, 1e-5);
    EXPECT_NEAR(after_b[13], world_b[13], 1e-5);
    // In object mode the points inside b stay where they were in b's frame.
    EXPECT_EQ(point(b, 0)[0], 5.0f);
}

TEST(Deformer, ObjectModeWithTheBoxKeepsTheDeformersOrigin)
{
    Scene s;
    FFDSetFuncX(s.ffd, twice); // in the unit cube: doubles the distance from the box's low side
    FFDSetFlags(s.ffd, FFD_OBJECTS | FFD_NORMALIZE);
    cro_object* a = add_child(s.ffd, free_points_class);
    cro_object* b = add_child(s.ffd, free_points_class);
    NodeTranslate(a, 1, 0, 0);
    NodeTranslate(b, 3, 0, 0);
    FFDApplyTree(s.root);
    // Box x from 1 to 3; the origin 0 maps to 2 * (0 - 1) + 1 = -1, offset +1.
    EXPECT_FLOAT_EQ(a->matrix[12], 2);
    // b at 3 maps to 2·(3 - 1) + 1 = 5, then the offset of +1 takes it to 6; in the same way a at
    // 1 ends at 2.
    EXPECT_FLOAT_EQ(b->matrix[12], 6);
}

TEST(Deformer, DisabledPrimitivesAreLeftOutOfPointModeButMoveInObjectMode)
{
    // In point mode, ring points shift by +1 in x only when the sphere is enabled, so the expected
    // shift equals enabled.
    for (int enabled : {0, 1}) {
        Scene s;
        FFDSetFuncX(s.ffd, add_one);
        cro_object* sphere = add_child(s.ffd, Sphere, PrimSphereParam(0.5, 1));
        NodeSetEnabled(sphere, enabled);
        EXPECT_EQ(NodeIsEnabled(sphere), enabled);
        const std::vector<fixtures::Ring> before = fixtures::rings(s.root);
        FFDApplyTree(s.root);
        const std::vector<fixtures::Ring> after = fixtures::rings(s.root);
        ASSERT_EQ(before.size(), after.size());
        for (size_t r = 0; r < before.size(); ++r)
            for (size_t i = 0; i < before[r].world.size(); ++i)
                EXPECT_NEAR(after[r].world[i][0], before[r].world[i][0] + enabled, 1e-5) << r << " " << i;
    }
    Scene s;
    FFDSetFuncX(s.ffd, add_one);
    FFDSetFlags(s.ffd, FFD_OBJECTS);
    cro_object* sphere = add_child(s.ffd, Sphere, PrimSphereParam(0.5, 1));
    const float child_x = sphere->children[0].child->matrix[12];
    FFDApplyTree(s.root);
    // Object mode moves the sphere's origin from 0 to 1 even though the sphere is not enabled.
    EXPECT_FLOAT_EQ(sphere->matrix[12], 1); // the disabled primitive's origin moves
    EXPECT_EQ(sphere->children[0].child->matrix[12], child_x); // its subtree is not entered
}

TEST(Deformer, EnabledWordBelongsToPrimitivesOnly)
{
    Scene s;
    cro_object* pts = add_child(s.ffd, free_points_class);
    NodeSetEnabled(pts, 0);
    // A non-primitive always reads as enabled, and so does null.
    EXPECT_EQ(NodeIsEnabled(pts), 1);
    EXPECT_EQ(NodeIsEnabled(nullptr), 1);
    cro_object* box = add_child(s.ffd, Box, PrimBoxParam(1, 1, 1, 1));
    EXPECT_EQ(NodeIsEnabled(box), 0); // switched off until model generation enables it
    NodeSetEnabled(box, -1);
    // The stored -1 reads back as -1, not as a positive value.
    EXPECT_EQ(NodeIsEnabled(box), -1); // sign-extended
}

// A 2 x 2 x 2 cube of eight vertices.
Mesh* cube_mesh()
{
    Mesh* m = Mesh_new();
    for (int i = 0; i < 8; ++i) {
        // Vertex slots start at index 1, so the cube fills slots 1 to 8.
        MeshVertex* v = MeshVertexArray_at(m->vertices, i + 1);
        v->used = 1;
        v->position[0] = (i & 1) ? 1.f : -1.f;
        v->position[1] = (i & 2) ? 1.f : -1.f;
        v->position[2] = (i & 4) ? 1.f : -1.f;
    }
    return m;
}

TEST(Deformer, ImportObjectsBendTheirOwnCopyNeverTheSharedMesh)
{
    Scene s;
    FFDSetFuncX(s.ffd, add_one);
    Mesh* shared = cube_mesh();
    auto* with_copy = reinterpret_cast<ImportObject*>(add_child(s.ffd, Import_class));
    auto* without = reinterpret_cast<ImportObject*>(add_child(s.ffd, Import_class));
    // Both imports share one mesh, and only with_copy has a copy of its own.
    with_copy->mesh = without->mesh = shared;
    with_copy->own_mesh = Mesh_copy(shared);
    // Scaling by 2 halves the shift when it is seen in the object's frame.
    NodeScale(&with_copy->base, 2, 2, 2);
    FFDApplyTree(s.root);
    // x + 1 in the deformer's frame is x + 0.5 in the object's scaled frame.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_FLOAT_EQ(with_copy->own_mesh->vertices->items[i].position[0], ((i - 1) & 1 ? 1.f : -1.f) + 0.5f);
        EXPECT_FLOAT_EQ(shared->vertices->items[i].position[0], (i - 1) & 1 ? 1.f : -1.f);
    }
    // The box samples the copy's two bounding corners in the deformer's frame.
    FFDBoxFromPoints(s.ffd);
    // The copy's x from -0.5 to 1.5, scaled by 2, spans -1 to 3 in the deformer's frame, a size of
    // 4.
    EXPECT_FLOAT_EQ(FFDGet(s.ffd)->fn.box_size[0], 4);
    // Both imports are unlinked from the shared mesh before it is freed, so neither refers to it
    // afterwards.
    with_copy->mesh = without->mesh = nullptr;
    Mesh_free(shared);
}

} // namespace

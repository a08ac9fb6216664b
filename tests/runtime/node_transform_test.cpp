/*
 * Checks each Node transform function on a cro_object's matrix against a double-precision
 * reference from matrix_reference. Matrices take row vectors, as in p.M: X * m puts X on the
 * object's local side, and m * X puts X on the parent side. Elements 8 to 10 hold the local z axis
 * and 12 to 14 the origin. A change must set CRO_FLAG_MATRIX_SET, except a zero-angle rotation or
 * an aim with no direction, which leave the matrix and the flag untouched. Tree owns a root built
 * by node_class and adds children. The chain tests cover NodeWorldMatrix, which skips unflagged
 * objects, NodePointToWorld, which uses every matrix, and the direction walk from root to object.
 */
#include "runtime/node_transform.h"

#include "tests/runtime/matrix_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using ref::near_matrix;
using ref::near_vec;

constexpr double kPi = 3.14159265358979323846;

// The path that node_class gives every object.
constexpr char kPath[] = "Base|AG|GFX|CM";
// When obj is null, returns the object size for value 0 and CRO_ALLOC_HEAP for any other value.
// Otherwise it fills in the path, class, parent and value.
int node_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(cro_object)) : CRO_ALLOC_HEAP;
    obj->path = kPath;
    obj->class_fn = node_class;
    obj->parent = parent;
    obj->value = value;
    return 0;
}

// Owns a root; children are added below any object of the tree.
struct Tree {
    // The root is created with value 2, the same value that add gives its children.
    cro_object* root = cro_object_new(node_class, 2, nullptr);
    ~Tree() { cro_destroy(root); }
    // Appends one child slot to parent, sets its class and value, then creates the child in it and
    // returns it.
    cro_object* add(cro_object* parent)
    {
        cro_child* slot = cro_children_add(parent, 1);
        slot->class_fn = node_class;
        slot->value = 2;
        cro_child_create(slot, parent);
        return slot->child;
    }
};

// ---------------------------------------------------------- hand-worked

TEST(NodeTransform, ZeroAnglesLeaveMatrixAndFlagAlone)
{
    const std::vector<std::pair<std::string, std::function<void(cro_object*)>>> ops = {
        {"RotateX", [](cro_object* o) { NodeRotateX(o, 0.0); }},
        {"RotateY", [](cro_object* o) { NodeRotateY(o, 0.0); }},
        {"RotateZ", [](cro_object* o) { NodeRotateZ(o, 0.0); }},
        {"RotateXYZ", [](cro_object* o) { NodeRotateXYZ(o, 0.0, 0.0, 0.0); }},
        {"RotateXYZMarked", [](cro_object* o) { NodeRotateXYZMarked(o, 0.0, 0.0, 0.0); }},
        {"RotateWorldX", [](cro_object* o) { NodeRotateWorldX(o, 0.0); }},
        {"RotateWorldY", [](cro_object* o) { NodeRotateWorldY(o, 0.0); }},
        {"RotateWorldZ", [](cro_object* o) { NodeRotateWorldZ(o, 0.0); }},
    };
    for (const auto& [name, op] : ops) {
        Tree t;
        // The flag is cleared first, so a set flag afterwards could only come from the operation.
        t.root->flags = 0;
        op(t.root);
        EXPECT_EQ(t.root->flags & CRO_FLAG_MATRIX_SET, 0) << name;
        // The matrix must still be the identity bit for bit, not merely near it.
        EXPECT_EQ(std::memcmp(t.root->matrix, M4_identity, sizeof(M4)), 0) << name;
    }
}

TEST(NodeTransform, QuarterTurnAboutXOnFreshObject)
{
    Tree t;
    NodeRotateX(t.root, kPi / 2);
    EXPECT_NE(t.root->flags & CRO_FLAG_MATRIX_SET, 0);
    // This pins the handedness: y goes to -z and z goes to +y.
    EXPECT_TRUE(near_matrix(t.root->matrix, ref::rot_x(kPi / 2), 1e-7));
    const V3 y = {0, 1, 0}, z = {0, 0, 1};
    V3 p;
    M4_transform_point(p, t.root->matrix, y);
    EXPECT_TRUE(near_vec(p, 0, 0, -1, 1e-7));
    M4_transform_point(p, t.root->matrix, z);
    EXPECT_TRUE(near_vec(p, 0, 1, 0, 1e-7));
}

TEST(NodeTransform, OwnFrameRotationKeepsTranslationParentFrameTurnsIt)
{
    Tree t;
    NodeTranslate(t.root, 1, 2, 3);
    NodeRotateXYZ(t.root, 0.3, -0.8, 1.1);
    // The own-frame rotation multiplies on the local side, so the translation is kept exactly
    // (tolerance 0).
    EXPECT_TRUE(near_vec(t.root->matrix + 12, 1, 2, 3, 0));

    cro_object* b = t.add(t.root);
    NodeTranslate(b, 1, 0, 0);
    // The marked rotation multiplies on the parent side, so it also turns b's translation.
    NodeRotateXYZMarked(b, 0.0, 0.0, kPi / 2);
    EXPECT_TRUE(near_vec(b->matrix + 12, 0, -1, 0, 1e-7)); // (1, 0, 0).Rz(pi/2)
}

TEST(NodeTransform, WorldMatrixSkipsObjectsWithoutMatrix)
{
    Tree t;
    cro_object* mid = t.add(t.root);
    cro_object* leaf = t.add(mid);
    NodeTranslate(t.root, 0, 0, 5);
    NodeTranslate(mid, 1, 2, 3);
    // leaf's matrix was never set; a raw write without the flag is ignored.
    leaf->matrix[12] = 100.0f;
    M4 w;
    NodeWorldMatrix(leaf, w);
    // Only the flagged matrices count: root (0, 0, 5) plus mid (1, 2, 3) gives (1, 2, 8), and
    // leaf's 100 is ignored.
    EXPECT_TRUE(near_matrix(w, ref::translation(1, 2, 8), 0));

    mid->flags &= static_cast<uint16_t>(~CRO_FLAG_MATRIX_SET);
    NodeWorldMatrix(leaf, w);
    // Once mid's flag is cleared, only the root's translation remains.
    EXPECT_TRUE(near_matrix(w, ref::translation(0, 0, 5), 0));

    // A null object gives the identity.
    NodeWorldMatrix(nullptr, w);
    EXPECT_EQ(std::memcmp(w, M4_identity, sizeof w), 0);
}

TEST(NodeTransform, AimCases)
{
    struct Case {
        V3 target;
        V3 new_z; // the local z axis afterwards
    };
    // The direction is the target in the frame's coordinates, not measured from the object's
    // position. So the translation (1, 2, 3) does not change the expected axis, and (1, 1, 1)
    // gives z = (1, 1, 1)/√3 ≈ 0.57735 on each axis.
    const Case cases[] = {
        {{0, 0, 4}, {0, 0, 1}},        // on +z: unchanged
        {{3, 0, 0}, {1, 0, 0}},        // r = 0: only the turn about y
        {{0, -2, 0}, {0, -1, 0}},
        {{0, 0, -1}, {0, 0, -1}},
        {{1, 1, 1}, {0.57735f, 0.57735f, 0.57735f}},
    };
    for (const Case& c : cases) {
        Tree t;
        NodeTranslate(t.root, 1, 2, 3);
        // A root: the target is given in the root's parent frame (identity).
        NodeAim(t.root, M4_identity, c.target);
        const V3 z = {0, 0, 1};
        V3 got;
        M4_transform_vector(got, t.root->matrix, z);
        EXPECT_TRUE(near_vec(got, c.new_z[0], c.new_z[1], c.new_z[2], 1e-5));
        EXPECT_TRUE(near_vec(t.root->matrix + 12, 1, 2, 3, 0)); // position kept
    }
    // On +z exactly: the matrix is bit for bit the same.
    Tree t;
    NodeRotateXYZ(t.root, 0.2, 0.3, 0.4);
    M4 before;
    std::memcpy(before, t.root->matrix, sizeof before);
    const V3 ahead = {0, 0, 2};
    NodeAim(t.root, M4_identity, ahead);
    // The new z is +z through the old matrix, which is the old z row, and the call must not
    // rewrite it at all.
    EXPECT_EQ(std::memcmp(before, t.root->matrix, sizeof before), 0);

    // A target at the frame's origin gives no direction: nothing changes.
    Tree u;
    u.root->flags = 0;
    const V3 origin = {0, 0, 0};
    NodeAim(u.root, M4_identity, origin);
    EXPECT_EQ(std::memcmp(u.root->matrix, M4_identity, sizeof(M4)), 0);
    EXPECT_EQ(u.root->flags & CRO_FLAG_MATRIX_SET, 0);
}

TEST(NodeTransform, WholeMatrixHelpers)
{
    M4 m;
    MatrixZero(m);
    for (float v : m)
        EXPECT_EQ(v, 0.0f);
    MatrixIdentity(m);
    EXPECT_EQ(std::memcmp(m, M4_identity, sizeof m), 0);
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<float>(i);
    ::testing::internal::CaptureStdout();
    MatrixPrint(m);
    // Each printed line holds elements i, i+4, i+8 and i+12, and a blank line follows the matrix.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "0 4 8 12\n1 5 9 13\n2 6 10 14\n3 7 11 15\n\n");
}

// ------------------------------------------- randomised against reference

struct Op {
    std::string name;
    std::function<void(cro_object*)> run;
    std::function<ref::Mat(const ref::Mat&)> expected;
};

TEST(NodeTransformRandom, EveryMatrixChangeMatchesReference)
{
    ref::Random rnd(2024);
    for (int iter = 0; iter < 200; ++iter) {
        const double a = rnd.angle(), b = rnd.angle(), c = rnd.angle();
        const double x = rnd.uniform(-3, 3), y = rnd.uniform(-3, 3), z = rnd.uniform(-3, 3);
        M4 bf;
        // bf is one random affine matrix that both the Node call and its reference bm use.
        ref::to_floats(rnd.affine(), bf);
        const ref::Mat bm = ref::Mat::from(bf);
        using ref::Mat;
        // Adds d times the object's own axis row, unnormalised, to its translation row. This
        // matches translation along that axis multiplied on the local side.
        auto move_along = [](const Mat& m, int row, double d) {
            Mat r = m;
            for (int k = 0; k < 3; ++k)
                r.m[3][k] += d * m.m[row][k];
            return r;
        };
        const std::vector<Op> ops = {
            {"MultMatrix", [&](cro_object* o) { NodeMultMatrix(o, bf); }, [&](const Mat& m) { return bm * m; }},
            {"PreMultMatrix", [&](cro_object* o) { NodePreMultMatrix(o, bf); }, [&](const Mat& m) { return m * bm; }},
            {"Transpose", [&](cro_object* o) { NodeTranspose(o); },
                [&](const Mat& m) {
                    Mat r{};
                    for (int i = 0; i < 4; ++i)
                        for (int j = 0; j < 4; ++j)
                            r.m[j][i] = m.m[i][j];
                    return r;
                }},
            {"Scale", [&](cro_object* o) { NodeScale(o, x, y, z); }, [&](const Mat& m) { return m * ref::scaling(x, y, z); }},
            {"ScaleX", [&](cro_object* o) { NodeScaleX(o, x); }, [&](const Mat& m) { return m * ref::scaling(x, 1, 1); }},
            {"ScaleY", [&](cro_object* o) { NodeScaleY(o, y); }, [&](const Mat& m) { return m * ref::scaling(1, y, 1); }},
            {"ScaleZ", [&](cro_object* o) { NodeScaleZ(o, z); }, [&](const Mat& m) { return m * ref::scaling(1, 1, z); }},
            {"ScaleXYZ", [&](cro_object* o) { NodeScaleXYZ(o, x, y, z); }, [&](const Mat& m) { return ref::scaling(x, y, z) * m; }},
            {"ScaleLocalX", [&](cro_object* o) { NodeScaleLocalX(o, x); }, [&](const Mat& m) { return ref::scaling(x, 1, 1) * m; }},
            {"ScaleLocalY", [&](cro_object* o) { NodeScaleLocalY(o, y); }, [&](const Mat& m) { return ref::scaling(1, y, 1) * m; }},
            {"ScaleLocalZ", [&](cro_object* o) { NodeScaleLocalZ(o, z); }, [&](const Mat& m) { return ref::scaling(1, 1, z) * m; }},
            {"Translate", [&](cro_object* o) { NodeTranslate(o, x, y, z); }, [&](const Mat& m) { return m * ref::translation(x, y, z); }},
            {"MoveX", [&](cro_object* o) { NodeMoveX(o, x); }, [&](const Mat& m) { return m * ref::translation(x, 0, 0); }},
            {"MoveY", [&](cro_object* o) { NodeMoveY(o, y); }, [&](const Mat& m) { return m * ref::translation(0, y, 0); }},
            {"MoveZ", [&](cro_object* o) { NodeMoveZ(o, z); }, [&](const Mat& m) { return m * ref::translation(0, 0, z); }},
            {"MoveLocal", [&](cro_object* o) { NodeMoveLocal(o, x, y, z); }, [&](const Mat& m) { return ref::translation(x, y, z) * m; }},
            {"MoveAlongX", [&](cro_object* o) { NodeMoveAlongX(o, x); }, [&](const Mat& m) { return move_along(m, 0, x); }},
            {"MoveAlongY", [&](cro_object* o) { NodeMoveAlongY(o, y); }, [&](const Mat& m) { return move_along(m, 1, y); }},
            {"MoveAlongZ", [&](cro_object* o) { NodeMoveAlongZ(o, z); }, [&](const Mat& m) { return ref::translation(0, 0, z) * m; }},
            {"RotateX", [&](cro_object* o) { NodeRotateX(o, a); }, [&](const Mat& m) { return ref::rot_x(a) * m; }},
            {"RotateY", [&](cro_object* o) { NodeRotateY(o, b); }, [&](const Mat& m) { return ref::rot_y(b) * m; }},
            {"RotateZ", [&](cro_object* o) { NodeRotateZ(o, c); }, [&](const Mat& m) { return ref::rot_z(c) * m; }},
            {"RotateXYZ", [&](cro_object* o) { NodeRotateXYZ(o, a, b, c); },
                [&](const Mat& m) { return ref::rot_z(c) * ref::rot_y(b) * ref::rot_x(a) * m; }},
            {"RotateXYZ one zero", [&](cro_object* o) { NodeRotateXYZ(o, a, 0.0, c); },
                [&](const Mat& m) { return ref::rot_z(c) * ref::rot_x(a) * m; }},
            {"RotateXYZMarked", [&](cro_object* o) { NodeRotateXYZMarked(o, a, b, c); },
                [&](const Mat& m) { return m * ref::rot_x(a) * ref::rot_y(b) * ref::rot_z(c); }},
            {"RotateWorldX", [&](cro_object* o) { NodeRotateWorldX(o, a); }, [&](const Mat& m) { return m * ref::rot_x(a); }},
            {"RotateWorldY", [&](cro_object* o) { NodeRotateWorldY(o, b); }, [&](const Mat& m) { return m * ref::rot_y(b); }},
            {"RotateWorldZ", [&](cro_object* o) { NodeRotateWorldZ(o, c); }, [&](const Mat& m) { return m * ref::rot_z(c); }},
        };
        for (const Op& op : ops) {
            Tree t;
            // Each operation starts on a fresh tree with its own random matrix.
            ref::to_floats(rnd.affine(), t.root->matrix);
            const ref::Mat start = ref::Mat::from(t.root->matrix);
            t.root->flags = 0;
            op.run(t.root);
            ASSERT_TRUE(near_matrix(t.root->matrix, op.expected(start))) << op.name << " iteration " << iter;
            ASSERT_NE(t.root->flags & CRO_FLAG_MATRIX_SET, 0) << op.name;
        }
    }
}

TEST(NodeTransformRandom, RotateByMatrixTurnsLocalZOntoDirection)
{
    ref::Random rnd(31);
    for (int iter = 0; iter < 200; ++iter) {
        Tree t;
        ref::to_floats(rnd.affine(), t.root->matrix);
        const ref::Mat start = ref::Mat::from(t.root->matrix);
        V3 dir = {float(rnd.uniform(-2, 2)), float(rnd.uniform(-2, 2)), float(rnd.uniform(-2, 2))};
        // Every eighth direction lies on the x axis alone.
        if (iter % 8 == 0)
            dir[1] = dir[2] = 0.0f;
        NodeRotateByMatrix(t.root, dir);
        const double n = V3_length(dir);
        // New local z in the parent frame = (dir/n) through the old matrix.
        ref::Vec4 want = ref::apply({dir[0] / n, dir[1] / n, dir[2] / n, 0}, start);
        ASSERT_TRUE(near_vec(t.root->matrix + 8, want[0], want[1], want[2], 1e-4));
        ASSERT_TRUE(near_vec(t.root->matrix + 12, start.m[3][0], start.m[3][1], start.m[3][2], 1e-6));
    }
}

TEST(NodeTransformRandom, ChainQueriesMatchReference)
{
    ref::Random rnd(8);
    for (int iter = 0; iter < 200; ++iter) {
        Tree t;
        std::vector<cro_object*> chain = {t.root};
        // A chain of four objects: the root and three descendants, each a child of the one before.
        for (int k = 0; k < 3; ++k)
            chain.push_back(t.add(chain.back()));
        std::vector<ref::Mat> mats;
        for (size_t k = 0; k < chain.size(); ++k) {
            M4 f;
            ref::to_floats(rnd.affine(), f);
            std::memcpy(chain[k]->matrix, f, sizeof f);
            mats.push_back(ref::Mat::from(f));
            // About 70% of the objects are flagged, so NodeWorldMatrix must skip some objects in
            // the chain.
            chain[k]->flags = (rnd.uniform(0, 1) < 0.7) ? CRO_FLAG_MATRIX_SET : 0;
        }
        cro_object* leaf = chain.back();

        // p.M(leaf).M(parent)...M(root): the leaf applies first; the world
        // matrix skips unmarked objects, the point walk takes every one.
        ref::Mat expect_world = ref::Mat::identity(), expect_full = ref::Mat::identity();
        // The walk goes from the leaf (k = 3) to the root (k = 0), so the leaf's matrix applies
        // first.
        for (int k = static_cast<int>(chain.size()) - 1; k >= 0; --k) {
            if (chain[k]->flags & CRO_FLAG_MATRIX_SET)
                expect_world = expect_world * mats[k];
            expect_full = expect_full * mats[k];
        }
        M4 w;
        NodeWorldMatrix(leaf, w);
        ASSERT_TRUE(near_matrix(w, expect_world, 1e-3)) << iter;

        V3 p = {float(rnd.uniform(-2, 2)), float(rnd.uniform(-2, 2)), float(rnd.uniform(-2, 2))};
        ref::Vec4 wp = ref::apply({p[0], p[1], p[2], 1}, expect_full);
        V3 got;
        NodePointToWorld(leaf, got, p);
        ASSERT_TRUE(near_vec(got, wp[0], wp[1], wp[2], 1e-3));

        // Directions: root's matrix first, the leaf's last, normalised.
        ref::Mat down = ref::Mat::identity();
        // For directions the order is reversed: the root's matrix first and the leaf's last.
        for (size_t k = 0; k < chain.size(); ++k)
            down = down * mats[k];
        for (int with_input = 0; with_input < 2; ++with_input) {
            ref::Vec4 in = with_input ? ref::Vec4{p[0], p[1], p[2], 0} : ref::Vec4{0, 0, 1, 0};
            ref::Vec4 d = ref::apply(in, down);
            double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // A null input stands for the local z axis (0, 0, 1), and the result is normalised.
            NodeDirectionRootToObject(leaf, got, with_input ? p : nullptr);
            ASSERT_TRUE(near_vec(got, d[0] / len, d[1] / len, d[2] / len, 1e-3));
        }
    }
}

TEST(NodeTransformRandom, AimPointsLocalZAtTarget)
{
    ref::Random rnd(77);
    for (int iter = 0; iter < 200; ++iter) {
        Tree t;
        cro_object* child = t.add(t.root);
        M4 fr, fc;
        ref::to_floats(rnd.affine(), fr);
        ref::to_floats(rnd.affine(), fc);
        std::memcpy(t.root->matrix, fr, sizeof fr);
        std::memcpy(child->matrix, fc, sizeof fc);
        const ref::Mat root_m = ref::Mat::from(fr), old = ref::Mat::from(fc);
        V3 target = {float(rnd.uniform(-6, 6)), float(rnd.uniform(-6, 6)), float(rnd.uniform(-6, 6))};

        // NodeAim with the parent's matrix as frame, and NodeAimAt with the
        // chain from the object itself up.
        for (int at = 0; at < 2; ++at) {
            // Both passes start from the same child matrix, with the flag cleared.
            std::memcpy(child->matrix, fc, sizeof fc);
            child->flags = 0;
            // NodeAim takes the root's matrix as its frame. NodeAimAt's frame is the chain from
            // the child's own old matrix up, which is old * root_m.
            ref::Mat frame = at ? old * root_m : root_m;
            if (at)
                NodeAimAt(child, target);
            else
                NodeAim(child, fr, target);
            // The target, brought into the frame by its inverse and normalised, is sent through
            // the old matrix to give the expected z row. The translation must stay the same.
            ref::Vec4 v = ref::apply({target[0], target[1], target[2], 1}, ref::inverse(frame));
            double d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            ref::Vec4 want = ref::apply({v[0] / d, v[1] / d, v[2] / d, 0}, old);
            ASSERT_TRUE(near_vec(child->matrix + 8, want[0], want[1], want[2], 2e-3)) << iter << " at " << at;
            ASSERT_TRUE(near_vec(child->matrix + 12, old.m[3][0], old.m[3][1], old.m[3][2], 1e-6));
            ASSERT_NE(child->flags & CRO_FLAG_MATRIX_SET, 0);
        }
    }
}

} // namespace

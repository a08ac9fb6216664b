// FFD, HyperPatch and MetaMesh components: the deformation mode each hands
// to its deformer, deformed ring points against the formulas evaluated
// here, and the components a MetaMesh places at its knots.
#include "generate/ffd.h"
#include "generate/metamesh.h"
#include "generate_fixture.h"
#include "distributor_support.h"
#include "model/compound_param.h"
#include "model/deform_records.h"
#include "model/name_list.h"
#include "model/value_records.h"
#include "runtime/formula3d.h"
#include "runtime/point_list.h"
#include "runtime/tube.h"

#include <functional>

using namespace sylvo_test;

namespace {

// Fixture for the FFD, HyperPatch and MetaMesh tests: each test builds a node with tubes below it
// and rebuilds it. It reads the world positions of the ring points before and after FFDApplyTree
// and checks them against formulas evaluated on coordinates scaled into the deformer's cube.
class DeformKindsTest : public GenerateTest {
protected:
    // A Simple Tube node of n points below parent_node, moved and scaled so
    // that the rings together span all three axes.
    void tube(SD_Struct* parent_node, const char* name, float x, float y, float z, float s)
    {
        SD_Struct* n = add(name);
        set_primitive(n, "Tube");
        translate(n, x, y, z);
        // Halving the y scale keeps each tube's extent along y unlike its x and z extents.
        scale(n, s, s * 0.5f, s);
        SD_node_add_child(parent_node, name);
    }

    // Three tubes below n, spread over a box that is not a cube.
    void three_tubes(SD_Struct* n)
    {
        // The offsets and scales differ per axis, so the box around all rings has unequal sides.
        // That exercises the per-axis centring in cube_of.
        tube(n, "T1", 0, 0, 0, 1);
        tube(n, "T2", 0.5f, 1, 2, 0.5f);
        tube(n, "T3", -1, 0.3f, 3, 2);
    }

    // Only valid for a node added with the "FFD" type; the record is cast without a check.
    static SD_FFD* ffd_of(SD_Struct* n) { return static_cast<SD_FFD*>(n->type_record); }
    static SD_HyperPatch* hpatch_of(SD_Struct* n) { return static_cast<SD_HyperPatch*>(n->type_record); }

    // Frees any formula already in the slot and leaves it null for null or empty text. The formula
    // tests rely on this: an empty string must leave that axis unmoved.
    static void set_formula(SF3D_func** slot, const char* text)
    {
        SF3D_func_free(*slot);
        *slot = nullptr;
        if (!text || !*text)
            return;
        *slot = SF3D_func_new();
        // A failed parse ends only this helper, so the caller goes on with a half-set slot and the
        // failure is still recorded.
        ASSERT_EQ(SF3D_func_parse(*slot, text), 1) << text;
    }

    // The world positions of every ring point below obj, in walk order.
    static std::vector<std::array<double, 3>> ring_points(cro_object* obj)
    {
        std::vector<std::array<double, 3>> out;
        cro_walk(
            obj,
            [&](cro_object* o) {
                // Non-point objects are skipped but still return true, so the walk keeps
                // descending into their children.
                if (!(o->kind & CRO_KIND_POINTS))
                    return true;
                const WorldFrame w = world_of(o);
                const TubeRing* r = PointsRing(o);
                for (int i = 0; i < r->count; ++i) {
                    const float* p = r->points[i].position;
                    std::array<double, 3> q{};
                    for (int k = 0; k < 3; ++k)
                        q[k] = p[0] * w.m[k] + p[1] * w.m[4 + k] + p[2] * w.m[8 + k] + w.m[12 + k];
                    out.push_back(q);
                }
                return true;
            },
            [](cro_object*) {});
        return out;
    }

    // The deformer's cube around the points: the widest extent on every
    // axis, centred on each axis's own middle.
    struct Cube {
        // Lowest corner of the cube on each axis; the cube's edge is size on every axis.
        double lo[3];
        double size;
    };
    static Cube cube_of(const std::vector<std::array<double, 3>>& pts)
    {
        // Sentinels that any real coordinate replaces; callers assert there are points before
        // using the result.
        double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
        for (const auto& p : pts)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        Cube c{};
        // The cube edge is the largest extent of the three axes.
        c.size = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
        for (int k = 0; k < 3; ++k)
            c.lo[k] = lo[k] - (c.size - (hi[k] - lo[k])) / 2;
        return c;
    }

    // Expects exactly one object with the given class path. It returns the first match even if
    // there are several and null if there are none, so callers ASSERT_NE before using it.
    cro_object* only(const char* path)
    {
        auto v = objects_of(parent, path);
        EXPECT_EQ(v.size(), 1u) << path;
        return v.empty() ? nullptr : v[0];
    }
};

using Fn = std::function<double(double, double, double)>;

TEST_F(DeformKindsTest, FFDFlagsGiveTheDeformationMode)
{
    struct Case {
        int bezier, attractor, deform_points, separator;
        int mode;
    };
    // Each row gives the bezier, attractor, deform_points and separator inputs, then the mode
    // expected both from ffd_mode and in the built FFD object's function flags.
    const Case cases[] = {
        {0, 0, 0, 0, 0x1},  {1, 0, 0, 0, 0x5},  {0, 1, 0, 0, 0x10}, {1, 1, 0, 0, 0x5}, // Bezier wins
        {0, 0, 1, 0, 0x3},  {0, 0, 0, 1, 0x21}, {1, 1, 1, 1, 0x27}, {0, 1, 1, 1, 0x32},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh "Warp" node, removed at the end of the loop, so the flags of one
        // case never carry into the next.
        SD_Struct* n = add("Warp", "FFD");
        SD_FFD* r = ffd_of(n);
        r->field.bezier = static_cast<int16_t>(c.bezier);
        r->field.flag2 = static_cast<int16_t>(c.attractor);
        r->deform_points = static_cast<int16_t>(c.deform_points);
        r->separator = static_cast<int16_t>(c.separator);
        // ffd_mode is checked on the record directly, before the rebuild copies the mode into the
        // built object.
        EXPECT_EQ(ffd_mode(r), c.mode);
        ASSERT_NE(rebuild(n), 0);
        cro_object* base = only("Base|AG|GFX|FFD|SFFD|FFDBase");
        ASSERT_NE(base, nullptr);
        // The base must carry both the GFX and the FFD kind bits and no others.
        EXPECT_EQ(base->kind, static_cast<uint32_t>(CRO_KIND_GFX | CRO_KIND_FFD));
        const FFDObject* f = FFDGet(base);
        EXPECT_EQ(f->fn.flags, c.mode) << c.bezier << c.attractor << c.deform_points << c.separator;
        // Formula mode installs the axis functions with the base as their
        // argument; the Bezier box its own.
        if (c.mode & SD_DEFORM_BEZIER) {
            EXPECT_EQ(f->fn.func[0], FFDBoxEvalX);
        } else if (!(c.mode & SD_DEFORM_ATTRACTOR)) {
            EXPECT_EQ(f->fn.arg[1], base);
        }
        // Destroying the built objects and removing the node frees the name "Warp" and makes
        // only() find a single base in the next case.
        cro_children_destroy(parent);
        SD_scene_remove_node(scene, "Warp");
    }
}

TEST_F(DeformKindsTest, HyperPatchFlagsGiveTheDeformationMode)
{
    struct Case {
        int deform_points, separator, mode;
    };
    // HyperPatch has no bezier or attractor fields, so only deform_points and separator vary the
    // mode.
    const Case cases[] = {{0, 0, 0x9}, {1, 0, 0xB}, {0, 1, 0x29}, {1, 1, 0x2B}};
    for (const Case& c : cases) {
        SD_Struct* n = add("Patch", "HyperPatch");
        SD_HyperPatch* r = hpatch_of(n);
        r->deform_points = static_cast<int16_t>(c.deform_points);
        r->separator = static_cast<int16_t>(c.separator);
        ASSERT_NE(rebuild(n), 0);
        cro_object* base = only("Base|AG|GFX|FFD|SHPatch|HPatchBase");
        ASSERT_NE(base, nullptr);
        const FFDObject* f = FFDGet(base);
        EXPECT_EQ(f->fn.flags, c.mode);
        // The default lattice: Basis 3, 64 control points.
        EXPECT_EQ(f->degree, 3);
        // 64 control points, 4 per axis, go with the default basis of 3.
        EXPECT_EQ(f->control_count, 64);
        cro_children_destroy(parent);
        SD_scene_remove_node(scene, "Patch");
    }
}

TEST_F(DeformKindsTest, FormulasMoveEveryRingPointAsComputedHere)
{
    // The formulas see the unit cube moved to the origin.
    struct Case {
        const char* fx;
        const char* fy;
        const char* fz;
        Fn x, y, z; // null: the axis keeps its coordinate
    };
    // In the second case the empty y formula leaves y alone. In the fourth, iter() yields 3
    // because the rebuild below passes 3, so x moves by 0.3.
    const Case cases[] = {
        {"x", "y", "z", nullptr, nullptr, nullptr}, // identity
        {"x+0.25*sin(3*z)", "", "z*z+0.1*y", [](double x, double, double z) { return x + 0.25 * std::sin(3 * z); },
         nullptr, [](double, double y, double z) { return z * z + 0.1 * y; }},
        {"", "y*2", "", nullptr, [](double, double y, double) { return y * 2; }, nullptr},
        {"x+iter()*0.1", "y-x", "z", [](double x, double, double) { return x + 3 * 0.1; },
         [](double x, double y, double) { return y - x; }, nullptr},
    };
    // One node serves all cases: only its formulas change, and the built objects are destroyed at
    // the end of each pass.
    SD_Struct* n = add("Warp", "FFD");
    three_tubes(n);
    for (const Case& c : cases) {
        SD_FFD* r = ffd_of(n);
        // A zero bezier flag selects formula mode rather than the Bezier box.
        r->field.bezier = 0;
        set_formula(&r->field.func_x, c.fx);
        set_formula(&r->field.func_y, c.fy);
        set_formula(&r->field.func_z, c.fz);
        ASSERT_NE(rebuild(n, 3), 0); // iter of the formulas: 3
        const auto before = ring_points(parent);
        // Three rings of at least three points each.
        ASSERT_GE(before.size(), 9u); // three rings
        // The cube comes from the undeformed points, the same box the deformer is expected to fit
        // around them.
        const Cube cube = cube_of(before);
        FFDApplyTree(parent);
        const auto after = ring_points(parent);
        ASSERT_EQ(after.size(), before.size());
        const Fn* fns[3] = {&c.x, &c.y, &c.z};
        for (size_t i = 0; i < before.size(); ++i) {
            double u[3];
            for (int k = 0; k < 3; ++k)
                u[k] = (before[i][k] - cube.lo[k]) / cube.size - 0.5;
            for (int k = 0; k < 3; ++k) {
                double expected = before[i][k];
                // An empty std::function stands for an empty formula string: the expected
                // coordinate stays as before.
                if (*fns[k])
                    expected = ((*fns[k])(u[0], u[1], u[2]) + 0.5) * cube.size + cube.lo[k];
                EXPECT_NEAR(after[i][k], expected, 1e-4) << c.fx << " | " << c.fy << " | " << c.fz << " point " << i
                                                          << " axis " << k;
            }
        }
        cro_children_destroy(parent);
    }
}

TEST_F(DeformKindsTest, ABezierBoxAtRestOrWithTooFewPointsLeavesPointsAlone)
{
    SD_Struct* n = add("Warp", "FFD");
    three_tubes(n);
    for (int count : {14, 5, 0}) {
        // The patch list comes with the node. The assert keeps the loop shrinking its count only,
        // from 14 to 5 to 0, never reading past it.
        PointList* patch = ffd_of(n)->field.patch;
        ASSERT_GE(patch->count, count);
        // Truncates the count in place, and the node is rebuilt each pass with the shorter list.
        patch->count = count;
        ASSERT_NE(rebuild(n), 0);
        const auto before = ring_points(parent);
        FFDApplyTree(parent);
        const auto after = ring_points(parent);
        // Every coordinate of every ring point must stay within 1e-4 of where it was.
        for (size_t i = 0; i < before.size(); ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(after[i][k], before[i][k], 1e-4) << count;
        cro_children_destroy(parent);
    }
}

TEST_F(DeformKindsTest, HyperPatchLatticeBendsPointsAsItsTrilinearMap)
{
    // Basis 1: eight control points; moving each by 0.3 v w along x gives
    // x' = u + 0.3 v w in the unit cube.
    SD_Struct* n = add("Patch", "HyperPatch");
    three_tubes(n);
    SD_HyperPatch* r = hpatch_of(n);
    // Setting both value and min to 1 lowers the basis to 1, so the resize gives two control
    // points per axis, eight in all.
    r->basis[0].value = 1;
    r->basis[0].min = 1;
    ASSERT_EQ(SD_hpatch_resize_lattice(r), 1);
    ASSERT_EQ(r->lattice->count, 8);
    for (int i = 0; i < 8; ++i) {
        float* p = r->lattice->points[i];
        // At each corner, x gains 0.3 times the corner's y and z. Only the (1,1,1) corner moves,
        // to x = 1.3. Interpolating gives a point at u = v = w = 0.5 an x of 0.5 + 0.075 = 0.575.
        p[0] += 0.3f * p[1] * p[2];
    }
    ASSERT_NE(rebuild(n), 0);
    const auto before = ring_points(parent);
    const Cube cube = cube_of(before);
    FFDApplyTree(parent);
    const auto after = ring_points(parent);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        double u[3];
        for (int k = 0; k < 3; ++k)
            u[k] = (before[i][k] - cube.lo[k]) / cube.size;
        EXPECT_NEAR(after[i][0], (u[0] + 0.3 * u[1] * u[2]) * cube.size + cube.lo[0], 1e-4) << i;
        EXPECT_NEAR(after[i][1], before[i][1], 1e-4) << i;
        EXPECT_NEAR(after[i][2], before[i][2], 1e-4) << i;
    }
}

TEST_F(DeformKindsTest, AFrameDeformsTheModelBelowAnFFD)
{
    SD_Struct* n = add("Warp", "FFD");
    // Attaching the node below the root lets frame() build it, instead of an explicit rebuild.
    SD_node_add_child(root, "Warp");
    three_tubes(n);
    SD_FFD* r = ffd_of(n);
    r->field.bezier = 0;
    // With no formulas installed the first frame leaves the points where they are, which gives the
    // reference positions.
    frame(); // no formulas: at rest
    const auto before = ring_points(rootBase());
    ASSERT_GE(before.size(), 9u);
    const Cube cube = cube_of(before);
    // The formula is set between frames, so only the second frame sees it.
    set_formula(&r->field.func_z, "z+0.2*x");
    frame();
    const auto after = ring_points(rootBase());
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        // Centred coordinates as in the formula test; the expected z is w + 0.2 u mapped back out
        // of the cube.
        const double u = (before[i][0] - cube.lo[0]) / cube.size - 0.5;
        const double w = (before[i][2] - cube.lo[2]) / cube.size - 0.5;
        EXPECT_NEAR(after[i][2], (w + 0.2 * u + 0.5) * cube.size + cube.lo[2], 1e-4) << i;
        EXPECT_NEAR(after[i][0], before[i][0], 1e-4) << i;
    }
}

// ------------------------------------------------------------ MetaMesh

class MetaMeshKindTest : public DeformKindsTest {
protected:
    // Four pairwise overlapping balls in general position: a tetrahedron of
    // tubes with four knots.
    SD_Struct* tetrahedron()
    {
        SD_Struct* m = add("Mesh", "MetaMesh");
        // Each row is a ball's x, y, z position and its uniform scale.
        const float balls[4][4] = {{0, 0, 0, 1}, {1.2f, 0.1f, 0, 1.1f}, {0.3f, 1.1f, 0.2f, 0.9f}, {0.4f, 0.5f, 1, 1}};
        for (int i = 0; i < 4; ++i) {
            const std::string name = "Ball" + std::to_string(i);
            SD_Struct* b = add(name.c_str());
            set_primitive(b, "MeshBall");
            translate(b, balls[i][0], balls[i][1], balls[i][2]);
            scale(b, balls[i][3], balls[i][3], balls[i][3]);
            SD_node_add_child(m, name.c_str());
        }
        // Bud is not a child of the mesh; it reaches the build only through the knots list.
        SD_Struct* bud = add("Bud");
        set_primitive(bud, "Sphere");
        return m;
    }
};

TEST_F(MetaMeshKindTest, KnotsListPlacesItsComponentsOncePerKnotWithInstanceOne)
{
    SD_Struct* m = tetrahedron();
    auto* r = static_cast<SD_MetaMesh*>(m->type_record);
    // Resolution and edge width are read back from the built base below.
    r->edge_points[0].value = 5;
    r->edge_radius[0].value = 0.2f;
    struct Case {
        const char* knots[2];
        size_t knot_objects, buds;
    };
    const Case cases[] = {
        {{nullptr, nullptr}, 0, 0},  // empty list: no knot objects at all
        {{"Bud", nullptr}, 4, 4},    // one Bud at each of the four knots
        {{"Bud", "Nobody"}, 4, 4},   // a name without a node adds nothing
    };
    for (const Case& c : cases) {
        // The knots list is replaced per case, so names from one case never linger into the next.
        SD_namelist_free(r->knots);
        r->knots = SD_namelist_new();
        for (const char* k : c.knots)
            if (k) {
                ASSERT_EQ(SD_namelist_add(r->knots, k), 1);
            }
        // The rebuild passes instance number 7, which the balls keep and the buds placed at knots
        // do not.
        ASSERT_NE(rebuild(m, 7), 0);
        cro_object* base = only("Base|AG|GFX|MetaMesh|Mesh|MetaMeshBase");
        ASSERT_NE(base, nullptr);
        EXPECT_TRUE(base->user & SD_OBJ_NODE);
        EXPECT_EQ(MetaMeshGetResolution(base), 5);
        EXPECT_FLOAT_EQ(MetaMeshGetEdgeWidth(base), 0.2f);
        // The knot components keep the values the rest of the build sees:
        // no sample is asked of nodes that have none.
        testing::internal::CaptureStdout();
        MetaMeshBuild(parent);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Four balls that all overlap pairwise give six edges, one per pair.
        EXPECT_EQ(objects_of(parent, "Base|AG|GFX|CM|Points|Tube|MMEdgeC|MMEdge").size(), 6u);
        const auto knots = objects_of(parent, "Base|Knot");
        // Each knot: the placement and the knot class's object below it.
        EXPECT_EQ(knots.size(), 2 * c.knot_objects);
        size_t classes = 0;
        for (cro_object* k : knots)
            if (k->class_fn == MetaMeshKnot) {
                ++classes;
                EXPECT_EQ(k->parent->class_fn, Knot);
                EXPECT_EQ(k->parent->parent, base);
            }
        EXPECT_EQ(classes, c.knot_objects);
        const auto buds = objects_of(parent, "Base|AG|GFX|Cull|SD|Simple");
        size_t bud_count = 0;
        for (cro_object* b : buds) {
            const SD_NodeObject* o = SD_node_object(b);
            ASSERT_NE(o, nullptr);
            // Any node object other than Bud is one of the balls.
            if (std::strcmp(o->node->name, "Bud") != 0) {
                EXPECT_EQ(o->value, 7); // the balls: the MetaMesh's instance number
                continue;
            }
            ++bud_count;
            EXPECT_EQ(o->value, 1);
            EXPECT_EQ(b->parent->class_fn, MetaMeshKnot);
        }
        // A knot name with no node adds no object, so the third case matches the second.
        EXPECT_EQ(bud_count, c.buds);
        cro_children_destroy(parent);
    }
}

TEST_F(MetaMeshKindTest, AFrameBuildsTheMeshAndItsKnots)
{
    SD_Struct* m = tetrahedron();
    SD_node_add_child(root, "Mesh");
    // The node from tetrahedron() already has a knots list, so the name is appended to it rather
    // than to a new list.
    ASSERT_EQ(SD_namelist_add(static_cast<SD_MetaMesh*>(m->type_record)->knots, "Bud"), 1);
    frame();
    EXPECT_EQ(objects_of(rootBase(), "Base|AG|GFX|CM|Points|Tube|MMEdgeC|MMEdge").size(), 6u);
    size_t buds = 0;
    for (cro_object* b : objects_of(rootBase(), "Base|AG|GFX|Cull|SD|Simple"))
        if (std::strcmp(SD_node_object(b)->node->name, "Bud") == 0)
            ++buds;
    EXPECT_EQ(buds, 4u);
}

} // namespace

// Trees: position lists read back from the built graph (branch counts and
// heights), stems, tips, forks, whorls, nesting, pruning and the segment
// limit, checked against world matrices.
#include "distributor_support.h"
#include "generate/embedded_age.h"
#include "generate/horn.h"
#include "generate/prune.h"
#include "generate/tree.h"
#include "generate_fixture.h"
#include "model/mesh_records.h"
#include "model/name_list.h"
#include "model/tree_record.h"
#include "runtime/point_list.h"
#include "runtime/tube.h"

#include <algorithm>
#include <utility>

using namespace sylvo_test;

namespace {

// These are class chains joined by '|' that objects_of matches against. The T base is used by
// version 1, V2 by version 2 and V3 by versions 3 to 6. Segments use TreeSegV2 only for version 2.
constexpr const char* kBaseT = "Base|AG|GFX|CM|Points|Tube|TreeSeg|Tree|TreeBaseT";
constexpr const char* kBaseV2 = "Base|AG|GFX|CM|Points|Tube|TreeSeg|Tree|TreeBaseV2";
constexpr const char* kBaseV3 = "Base|AG|GFX|CM|Points|Tube|TreeSeg|Tree|TreeBaseV3";
constexpr const char* kSegT = "Base|AG|GFX|CM|Points|Tube|TreeSeg|TreeSegT";
constexpr const char* kSegV2 = "Base|AG|GFX|CM|Points|Tube|TreeSeg|TreeSegV2";
// Each branch a tree adds is a BranchBase object. Members of a whorl or a paired arrangement are
// also MBranchBase objects and are counted through kWhorl.
constexpr const char* kBranch = "Base|AG|GFX|EMB|BranchBase";
constexpr const char* kWhorl = "Base|BranchInfo|MBranchBase";

class TreeTest : public GenerateTest {
protected:
    // A straight tube Tree: flat Branchiness, no kinks, Screw 0.1.
    SD_Struct* tree(const char* name, int version, double segments, double branch_num)
    {
        // The tube gets 6 points, so every full ring has 6 points. Top 0 keeps a full ring at the
        // tip as well.
        SD_Struct* n = add(name, "Tree");
        set_primitive(n, "Tube");
        n->primitive->points[0].value = 6;
        n->primitive->profile_flags = 0;
        SD_Tree* r = record(n);
        r->version = static_cast<int8_t>(version);
        r->segments[0].value = static_cast<float>(segments);
        r->branch_num[0].value = static_cast<float>(branch_num);
        r->top = 0;
        curve(r->branchiness, {{0, 1}, {1, 1}});
        curve(r->screw, {{0, 0.1f}, {1, 0.1f}});
        curve(r->shape, {{0, 1}, {1, 1}});
        curve(r->scale, {{0, 0.5f}, {1, 0.5f}});
        return n;
    }
    static SD_Tree* record(SD_Struct* n) { return static_cast<SD_Tree*>(n->type_record); }
    static void curve(SD_FlatCurve& c, std::vector<std::pair<float, float>> points)
    {
        // Resetting the count replaces the curve instead of appending to it. Each (x, y) pair is
        // stored as a point with z = 0.
        c.points->count = 0;
        for (auto [x, y] : points) {
            const float p[3] = {x, y, 0};
            Points_append(c.points, p);
        }
    }
    static void add_branch(SD_Struct* n, const char* name)
    {
        SD_Tree* r = record(n);
        // A tree starts without a branch list, so the list is created on the first add.
        if (!r->branches)
            r->branches = SD_namelist_new();
        SD_namelist_add(r->branches, name);
    }
    SD_Struct* leaf()
    {
        // Leaf is looked up first so that loops over several cases reuse a single Box node.
        SD_Struct* l = SD_scene_find_node(scene, "Leaf");
        if (l)
            return l;
        l = add("Leaf");
        set_primitive(l, "Box");
        return l;
    }
    // Builds quietly (trees of version 3 and above print their counts).
    std::string build(SD_Struct* n, int value = 1)
    {
        // The previous build's objects are destroyed so that the queries see only this build.
        // Stdout is captured so that tests can search the printed counts, such as "branches : N".
        cro_children_destroy(parent);
        testing::internal::CaptureStdout();
        EXPECT_NE(rebuild(n, value), 0);
        return testing::internal::GetCapturedStdout();
    }
    std::vector<cro_object*> all(const char* path) { return objects_of(parent, path); }
    std::vector<double> heights(const char* path)
    {
        // The heights are sorted so that comparisons do not depend on the order in which the graph
        // is walked.
        std::vector<double> out;
        for (cro_object* o : all(path))
            out.push_back(world_of(o).z());
        std::sort(out.begin(), out.end());
        return out;
    }
    static void expect_heights(const std::vector<double>& got, const std::vector<double>& want, const std::string& what)
    {
        // On a size mismatch, the assertion returns before the loop, so the element checks never
        // index past either vector.
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-3) << what << " #" << i;
    }
    // Objects in order of height (the chain builds the next segment before
    // the branch, so a walk meets the top branches first).
    static std::vector<cro_object*> by_height(std::vector<cro_object*> v)
    {
        // Heights within 1e-6 of each other count as equal, and stable_sort keeps those in walk
        // order.
        std::stable_sort(v.begin(), v.end(),
                         [](cro_object* a, cro_object* b) { return world_of(a).z() < world_of(b).z() - 1e-6; });
        return v;
    }
    static cro_object* tip_of(const std::vector<cro_object*>& segs)
    {
        // Returns the first object marked as a tip, or null. Forked stems have two tips and are
        // searched separately.
        for (cro_object* s : segs)
            if (s->user & TREE_MARK_TIP)
                return s;
        return nullptr;
    }
};

// Version 1: Branch_Num + 1 positions evenly over the stem of 20 units; the
// refined list's last position (t = 1) is a plain joint, and every sampled
// position is a branch when the segment count does not exceed them.
TEST_F(TreeTest, VersionOneBranchesSitAtTheSampledPositions)
{
    struct Case {
        double segments;
        double branch_num;
        size_t segs; // TreeSegT objects: the segment count + 1
        std::vector<double> branch_z;
    };
    // Worked example for {9, 3}: four positions at 5, 10, 15 and 20. Nine segments exceed the four
    // positions, so t = 1 becomes a joint, the branches sit at 5, 10 and 15, and there are 9 + 1 =
    // 10 segment objects.
    const Case cases[] = {
        {4, 0, 5, {20}},                // one position, the branch at the top
        {6, 1, 7, {10}},                // t = 0.5; t = 1 became a joint
        {2, 4, 6, {4, 8, 12, 16, 20}},  // Segments raised to the five positions
        {5, 4, 6, {4, 8, 12, 16, 20}},  // exactly as many segments as positions
        {9, 3, 10, {5, 10, 15}},
    };
    leaf();
    int i = 0;
    for (const Case& c : cases) {
        SD_Struct* n = tree(("T" + std::to_string(i++)).c_str(), 1, c.segments, c.branch_num);
        add_branch(n, "Leaf");
        build(n);
        const std::string what = std::to_string(c.segments) + "/" + std::to_string(c.branch_num);
        // Each tree has exactly one base object, whatever its segment count.
        EXPECT_EQ(all(kBaseT).size(), 1u);
        auto segs = all(kSegT);
        EXPECT_EQ(segs.size(), c.segs) << what;
        expect_heights(heights(kBranch), c.branch_z, what);
        // The stem is straight and 20 units long.
        cro_object* tip = tip_of(segs);
        ASSERT_NE(tip, nullptr);
        EXPECT_NEAR(world_of(tip).z(), 20, 1e-3) << what;
        EXPECT_NEAR(world_of(tip).radius_xy(), 0, 1e-4) << what;
        // Branch numbers count from 1 and the components get them.
        auto branches = by_height(all(kBranch));
        // In height order, branch b carries the number b + 1 in its age record. Its single child's
        // node object has the same value.
        for (size_t b = 0; b < branches.size(); ++b) {
            EXPECT_EQ(emb_age_record(branches[b])->number, static_cast<int>(b + 1));
            ASSERT_EQ(branches[b]->child_count, 1);
            EXPECT_EQ(SD_node_object(branches[b]->children[0].child)->value, static_cast<int>(b + 1));
        }
    }
}

TEST_F(TreeTest, BranchinessShapesWhereBranchesGrow)
{
    struct Case {
        std::vector<std::pair<float, float>> curve;
        double segments;
        std::vector<double> branch_z;
        std::vector<double> steps; // first and last step lengths, -1 to skip
    };
    // In the first case, branchiness is zero below t = 0.5, so the four positions from Branch_Num
    // 3 are spread over 10 to 20, at 12.5, 15, 17.5 and 20.
    const Case cases[] = {
        // Zero over the lower half: the four positions share the upper half.
        {{{0, 0}, {0.5f, 0}, {0.50001f, 1}, {1, 1}}, 4, {12.5, 15, 17.5, 20}, {-1, -1}},
        // All zero with joints: every position at 0, the last a branch, the
        // tip spans the stem.
        {{{0, 0}, {1, 0}}, 6, {0}, {0, 20}},
        // All zero without joints: every position at 0 is a branch.
        {{{0, 0}, {1, 0}}, 4, {0, 0, 0, 0}, {0, 20}},
    };
    leaf();
    int i = 0;
    for (const Case& c : cases) {
        SD_Struct* n = tree(("B" + std::to_string(i++)).c_str(), 1, c.segments, 3);
        add_branch(n, "Leaf");
        curve(record(n)->branchiness, c.curve);
        build(n);
        expect_heights(heights(kBranch), c.branch_z, "case " + std::to_string(i));
        auto segs = all(kSegT);
        // Steps are checked only in the all-zero cases: every segment but the last has step 0, and
        // the tip's step is 20, the whole stem.
        if (c.steps[0] >= 0) {
            for (size_t s = 0; s + 1 < segs.size(); ++s)
                EXPECT_NEAR(tree_seg_state(segs[s])->step, c.steps[0], 1e-5) << s;
            EXPECT_NEAR(tree_seg_state(tip_of(segs))->step, c.steps[1], 1e-4);
        }
    }
}

TEST_F(TreeTest, EmptyBranchesStillTurnTheBranchAngle)
{
    // No branch list is given, so no branch objects appear, yet the nine segments still build ten
    // segment objects.
    SD_Struct* n = tree("T", 1, 9, 3);
    build(n);
    EXPECT_TRUE(all(kBranch).empty());
    auto segs = all(kSegT);
    ASSERT_EQ(segs.size(), 10u);
    // Three branch positions (the fourth became a joint) turned it.
    const double per_branch = 2 * TREE_PHI * 0.1;
    EXPECT_NEAR(tree_seg_state(tip_of(segs))->branch_angle, 3 * per_branch, 1e-5);
    // The screw angle turns at every segment, the base included.
    EXPECT_NEAR(tree_seg_state(tip_of(segs))->screw_angle, 11 * per_branch, 1e-4);
}

TEST_F(TreeTest, TopEndsTheStemInOnePoint)
{
    // Versions 1, 2 and 6 cover all three base classes, each with and without top.
    for (int version : {1, 2, 6}) {
        for (int top = 0; top <= 1; ++top) {
            SD_Struct* n = tree(("T" + std::to_string(version) + std::to_string(top)).c_str(), version, 4, 1);
            record(n)->top = static_cast<uint8_t>(top);
            build(n);
            cro_object* base = nullptr;
            // Whichever base path has an object gives the base; only one of them matches for a
            // given version.
            for (const char* path : {kBaseT, kBaseV2, kBaseV3})
                if (!all(path).empty())
                    base = all(path)[0];
            ASSERT_NE(base, nullptr);
            // The base always keeps the tube's 6-point ring. With top set, the tip shrinks to a
            // single point, while every other segment keeps 6.
            EXPECT_EQ(PointsRing(base)->count, 6) << version;
            auto segs = all(version == 2 ? kSegV2 : kSegT);
            cro_object* tip = tip_of(segs);
            ASSERT_NE(tip, nullptr) << version;
            EXPECT_EQ(PointsRing(tip)->count, top ? 1 : 6) << version << " " << top;
            for (cro_object* s : segs) {
                if (s != tip) {
                    EXPECT_EQ(PointsRing(s)->count, 6);
                }
            }
        }
    }
}

// From version 3 on an area primitive gives every segment a line in place
// of a ring; other primitives a copy of the shape.
TEST_F(TreeTest, AreaAndShapePrimitivesBuildLinesOrShapes)
{
    // Version 6 with a 5-point Area primitive gives each segment a 5-point line, flagged as area
    // rather than tube.
    SD_Struct* n = tree("A", 6, 4, 1);
    set_primitive(n, "Area");
    n->primitive->points[0].value = 5;
    build(n);
    auto segs = all(kSegT);
    ASSERT_FALSE(segs.empty());
    for (cro_object* s : segs) {
        EXPECT_TRUE(s->kind & CRO_KIND_AREA);
        EXPECT_FALSE(s->kind & CRO_KIND_TUBE);
        EXPECT_EQ(PointsRing(s)->count, 5);
    }
    // A Sphere primitive leaves the rings empty and hangs a shape under each segment. The count of
    // segments + 1 shows that the base gets one too.
    set_primitive(n, "Sphere");
    build(n);
    segs = all(kSegT);
    ASSERT_FALSE(segs.empty());
    for (cro_object* s : segs) {
        EXPECT_EQ(PointsRing(s)->count, 0);
        ASSERT_EQ(s->child_count >= 1, true);
    }
    EXPECT_EQ(all("Base|SSphere").size(), segs.size() + 1);
}

// Version 2 keeps its positions and cuts the stem at the tree scale.
TEST_F(TreeTest, VersionTwoCutsTheStemAtTheTreeScale)
{
    struct Case {
        float ini_scale;
        size_t segs;
        double tip_z;
    };
    // Positions 0.25, 0.5, 0.75 and 1, all branches.
    const Case cases[] = {{1, 4, 20}, {0.5f, 2, 10}, {0.2f, 0, 0}};
    int i = 0;
    for (const Case& c : cases) {
        SD_Struct* n = tree(("V" + std::to_string(i++)).c_str(), 2, 4, 3);
        record(n)->ini_scale[0].value = c.ini_scale;
        build(n);
        EXPECT_EQ(all(kBaseV2).size(), 1u);
        auto segs = all(kSegV2);
        EXPECT_EQ(segs.size(), c.segs) << c.ini_scale;
        // With no segments there is no tip to measure, so the height check applies only when some
        // were kept.
        if (!segs.empty()) {
            EXPECT_NEAR(world_of(tip_of(segs)).z(), c.tip_z, 1e-3) << c.ini_scale;
        }
    }
}

TEST_F(TreeTest, IterAndRecAfterATreeAreThoseOfItsBase)
{
    leaf();
    for (int version : {1, 2, 6}) {
        SD_Struct* n = tree(("T" + std::to_string(version)).c_str(), version, 6, 3);
        add_branch(n, "Leaf");
        // Leaf is added both as a branch and as the tree's own child, so the tip has a child whose
        // instance number can be checked against the build value 5.
        SD_node_add_child(n, "Leaf");
        build(n, 5);
        EXPECT_FALSE(all(kBranch).empty());
        EXPECT_EQ(SF_iter, 5) << version;
        EXPECT_EQ(SF_rec, 0) << version;
        // The tip's child keeps the tree's instance number.
        cro_object* tip = tip_of(all(version == 2 ? kSegV2 : kSegT));
        ASSERT_NE(tip, nullptr);
        bool found = false;
        // Scans the tip's children for node objects and records whether the value 5 turned up.
        for (int c = 0; c < tip->child_count; ++c)
            if (const SD_NodeObject* o = SD_node_object(tip->children[c].child))
                found = o->value == 5;
        EXPECT_TRUE(found) << version;
    }
}

// Versions 3 to 6: Branch_Num + 1 positions from t = 0; the last one is
// never a branch.
TEST_F(TreeTest, StraightStemPathsKeepTheirLength)
{
    struct Case {
        int version;
        float len;
        bool crooked;
    };
    // len sets the stem length for the straight cases. The crooked case adds a constant kruschtl
    // of 0.2 and is checked only for leaving the axis.
    const Case cases[] = {{3, 20, false}, {5, 7, false}, {6, 12, false}, {6, 12, true}};
    leaf();
    int i = 0;
    for (const Case& c : cases) {
        SD_Struct* n = tree(("S" + std::to_string(i++)).c_str(), c.version, 8, 3);
        add_branch(n, "Leaf");
        record(n)->len[0].value = c.len;
        if (c.crooked)
            curve(record(n)->kruschtl, {{0, 0.2f}, {1, 0.2f}});
        const std::string out = build(n);
        // Branch_Num 3 gives 3 + 1 = 4 positions, and versions 3 and above print that count.
        EXPECT_NE(out.find("branches : 4\n"), std::string::npos) << out;
        // Index 0 is the base: segments 1 to 7.
        auto segs = all(kSegT);
        EXPECT_EQ(segs.size(), 7u);
        cro_object* tip = tip_of(segs);
        ASSERT_NE(tip, nullptr);
        double off_axis = 0;
        for (cro_object* s : segs)
            off_axis = std::max(off_axis, world_of(s).radius_xy());
        // A crooked stem's heights are not predictable here, so the test only requires some
        // segment to stand more than 0.05 off the axis.
        if (c.crooked) {
            EXPECT_GT(off_axis, 0.05);
            continue;
        }
        EXPECT_NEAR(world_of(tip).z(), c.len, 1e-3) << c.version;
        EXPECT_NEAR(off_axis, 0, 1e-4) << c.version;
        const double l = c.len;
        // For len 20, the three branches sit at 5, 10 and 15, a quarter of the length apart.
        expect_heights(heights(kBranch), {l / 4, l / 2, 3 * l / 4}, "version " + std::to_string(c.version));
    }
}

TEST_F(TreeTest, ForksSplitTheStemIntoTwoContinuations)
{
    struct Case {
        float fork_num;
    };
    // Positions 0, 0.5 (branch), 1 with Fork_Num 1 adding a fork at 0.5
    // that wins over the branch; joints bring the list to 6 points, the
    // segments 1 to 5.
    const Case cases[] = {{0}, {1}};
    for (const Case& c : cases) {
        SD_Struct* n = tree(("F" + std::to_string(c.fork_num)).c_str(), 6, 6, 1);
        SD_Tree* r = record(n);
        r->fork_num[0].value = c.fork_num;
        curve(r->forkiness, {{0, 1}, {1, 1}});
        curve(r->fork_angle, {{0, 0.5f}, {1, 0.5f}});
        build(n);
        auto segs = all(kSegT);
        // The fork segment's index f: both continuations repeat f + 1 .. 5.
        int f = 5;
        for (cro_object* s : segs) {
            int children = 0;
            for (int k = 0; k < s->child_count; ++k)
                children += s->children[k].child && s->children[k].child->class_fn == segs[0]->class_fn;
            if (children == 2) {
                f = 1;
                for (cro_object* a = s->parent; a && a->class_fn == s->class_fn; a = a->parent)
                    ++f;
            }
        }
        if (c.fork_num > 0) {
            EXPECT_LT(f, 5);
        }
        // The f segments up to the fork are shared, and segments f + 1 to 5 appear once per
        // continuation. For example, f = 2 gives 2 + 2 · 3 = 8 objects, and no fork gives 5.
        EXPECT_EQ(segs.size(), static_cast<size_t>(f + 2 * (5 - f))) << c.fork_num;
        int tips = 0, negative = 0;
        for (cro_object* s : segs) {
            tips += (s->user & TREE_MARK_TIP) != 0;
            negative += (s->user & TREE_MARK_NEGATIVE_FORK) != 0;
        }
        // A fork yields two tips, one of them marked as the negative fork; an unforked stem has a
        // single tip and no such mark.
        EXPECT_EQ(tips, c.fork_num > 0 ? 2 : 1);
        EXPECT_EQ(negative, c.fork_num > 0 ? 1 : 0);
        if (c.fork_num > 0) {
            // The two tips lie mirrored about the stem's plane.
            std::vector<cro_object*> ends;
            for (cro_object* s : segs)
                if (s->user & TREE_MARK_TIP)
                    ends.push_back(s);
            ASSERT_EQ(ends.size(), 2u);
            // The two tips are at equal height, with opposite x and y, and more than 1 unit from
            // the axis.
            const WorldFrame a = world_of(ends[0]), b = world_of(ends[1]);
            EXPECT_GT(a.radius_xy(), 1);
            EXPECT_NEAR(a.z(), b.z(), 1e-3);
            EXPECT_NEAR(a.x() + b.x(), 0, 1e-3);
            EXPECT_NEAR(a.y() + b.y(), 0, 1e-3);
        }
    }
}

TEST_F(TreeTest, PairedArrangementsTurnEveryBranchByHalfATurn)
{
    leaf();
    // Although the screw curve varies from 0.3 to 0.7, consecutive branches still differ by
    // exactly π. Pairs up to 3 give 4 whorl members for the 4 branches, and larger pairs give 8.
    for (int pairs = 2; pairs <= 5; ++pairs) {
        SD_Struct* n = tree(("P" + std::to_string(pairs)).c_str(), 6, 10, 4);
        add_branch(n, "Leaf");
        record(n)->pairs = static_cast<int8_t>(pairs);
        curve(record(n)->screw, {{0, 0.3f}, {1, 0.7f}});
        build(n);
        auto branches = by_height(all(kBranch));
        ASSERT_EQ(branches.size(), 4u);
        for (size_t i = 0; i + 1 < branches.size(); ++i) {
            const double a = tree_seg_state(branches[i]->parent)->branch_angle;
            const double b = tree_seg_state(branches[i + 1]->parent)->branch_angle;
            EXPECT_NEAR(b - a, M_PI, 1e-4) << pairs;
        }
        EXPECT_EQ(all(kWhorl).size(), pairs <= 3 ? 4u : 8u) << pairs;
    }
}

// The whorl's azimuths come from the world matrices: each branch's axis
// projected onto the plane across the stem.
TEST_F(TreeTest, WhorlOfThreeSpreadsEvenlyAroundTheStem)
{
    leaf();
    SD_Struct* n = tree("W", 6, 6, 1);
    add_branch(n, "Leaf");
    SD_Tree* r = record(n);
    r->mult_branch_num[0].value = 3;
    curve(r->angle, {{0, 0.3f}, {1, 0.3f}});
    build(n);
    auto whorl = all(kWhorl);
    ASSERT_EQ(whorl.size(), 3u);
    // The stem frame is the whorl member's grandparent, and its z column (m[8..10]) serves as the
    // stem axis.
    const WorldFrame stem = world_of(whorl[0]->parent->parent);
    const float axis[3] = {stem.m[8], stem.m[9], stem.m[10]};
    std::vector<double> angles;
    for (cro_object* w : whorl) {
        const WorldFrame f = world_of(w);
        // Removing the part of the branch axis that runs along the stem leaves its direction
        // across the stem. atan2 then measures that direction in the stem's x/y columns.
        float d[3] = {f.m[8], f.m[9], f.m[10]};
        const double along = V3_dot(d, axis);
        for (int k = 0; k < 3; ++k)
            d[k] = static_cast<float>(d[k] - along * axis[k]);
        // Angle in the stem's own x/y frame.
        const float x[3] = {stem.m[0], stem.m[1], stem.m[2]}, y[3] = {stem.m[4], stem.m[5], stem.m[6]};
        angles.push_back(std::atan2(V3_dot(d, y), V3_dot(d, x)));
        // An angle curve of 0.3 tilts each member 0.3 π away from the stem axis.
        EXPECT_NEAR(std::acos(along), 0.3 * M_PI, 1e-4);
        EXPECT_TRUE(w->user & TREE_MARK_WHORL);
    }
    for (size_t i = 0; i < 3; ++i) {
        // remainder wraps each gap into [−π, π], so the check does not depend on which member
        // comes first. Every gap must be 2π/3.
        double gap = angles[(i + 1) % 3] - angles[i];
        gap = std::remainder(gap, 2 * M_PI);
        EXPECT_NEAR(std::fabs(gap), 2 * M_PI / 3, 1e-4);
    }
}

TEST_F(TreeTest, ZeroGeomScaleLeavesTheBranchEmpty)
{
    leaf();
    SD_Struct* n = tree("G", 6, 6, 3);
    add_branch(n, "Leaf");
    // With a geom scale of 0, the three branch objects still exist but carry no child. With 0.5,
    // each has one child and the first matrix column has length 0.5.
    curve(record(n)->geom_scale, {{0, 0}, {1, 0}});
    build(n);
    auto branches = all(kBranch);
    ASSERT_EQ(branches.size(), 3u);
    for (cro_object* b : branches)
        EXPECT_EQ(b->child_count, 0);
    curve(record(n)->geom_scale, {{0, 0.5f}, {1, 0.5f}});
    build(n);
    for (cro_object* b : all(kBranch)) {
        ASSERT_EQ(b->child_count, 1);
        EXPECT_NEAR(std::hypot(b->matrix[0], b->matrix[1], b->matrix[2]), 0.5, 1e-5);
    }
}

// A version-4 tree on branches of a stem whose Dense is 0.03 samples 20
// times the branches; version 3 scales its steps by the density instead.
TEST_F(TreeTest, NestedVersionFourTreeUnderLowDensityMultipliesItsCounts)
{
    struct Case {
        int version;
        const char* line;
    };
    // Version 4 prints 40 branches, which is 20 times the 2 positions its Branch_Num 1 gives,
    // while version 3 prints only 2.
    const Case cases[] = {{4, "branches : 40\n"}, {3, "branches : 2\n"}};
    for (const Case& c : cases) {
        SD_Struct* inner = tree(("I" + std::to_string(c.version)).c_str(), c.version, 4, 1);
        // Branches at 1/3 and 2/3; the outer tree prints "branches : 3".
        SD_Struct* outer = tree(("O" + std::to_string(c.version)).c_str(), 6, 4, 2);
        curve(record(outer)->dense, {{0, 0.03f}, {1, 0.03f}});
        add_branch(outer, inner->name);
        const std::string out = build(outer);
        // The printed line shows the inner tree reading its parent segment's density, 0.03, at
        // position 1/3.
        EXPECT_NE(out.find("$parent_tree_seg:TreeSeg.dense & position: 0.03 0.333333\n"), std::string::npos) << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_EQ(all(kBaseV3).size(), 3u);
    }
}

TEST_F(TreeTest, VersionSixMirrorsVersionFive)
{
    leaf();
    cro_object* base[2];
    // The branch axes (matrix column z) of version 5 and version 6 are collected in height order
    // and compared at the end.
    std::vector<std::array<float, 3>> axis[2];
    for (int k = 0; k < 2; ++k) {
        SD_Struct* n = tree(k ? "Six" : "Five", 5 + k, 8, 3);
        add_branch(n, "Leaf");
        curve(record(n)->angle, {{0, 0.25f}, {1, 0.25f}});
        curve(record(n)->deviate, {{0, 0.2f}, {1, 0.2f}});
        build(n);
        base[k] = all(kBaseV3)[0];
        for (cro_object* b : all(kBranch))
            axis[k].push_back({b->matrix[8], b->matrix[9], b->matrix[10]});
        // The deviation bends the stem.
        double off_axis = 0;
        for (cro_object* s : all(kSegT))
            off_axis = std::max(off_axis, world_of(s).radius_xy());
        EXPECT_GT(off_axis, 0.1);
        // The version 5 base keeps the identity x axis, while version 6 is turned a quarter turn
        // about z.
        if (k == 0) {
            EXPECT_NEAR(base[0]->matrix[0], 1, 1e-6);
        } else {
            // A quarter turn about z.
            EXPECT_NEAR(base[1]->matrix[0], 0, 1e-6);
            EXPECT_NEAR(std::fabs(base[1]->matrix[1]), 1, 1e-6);
        }
        // The graph is cleared here as well because the next pass's build clears it anyway, and
        // this keeps version 5 objects out of version 6's queries.
        cro_children_destroy(parent);
    }
    ASSERT_EQ(axis[0].size(), 3u);
    ASSERT_EQ(axis[1].size(), 3u);
    // Mirroring negates each branch axis's x and y and leaves z unchanged.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(axis[1][i][0], -axis[0][i][0], 1e-5);
        EXPECT_NEAR(axis[1][i][1], -axis[0][i][1], 1e-5);
        EXPECT_NEAR(axis[1][i][2], axis[0][i][2], 1e-5);
    }
}

TEST_F(TreeTest, PrunedSegmentEndsTheStemAndCarriesTheChildren)
{
    leaf();
    // Bud is the tree's own child, and Cut is the Prune node whose Box volume wraps the tree.
    SD_Struct* tip_child = add("Bud");
    set_primitive(tip_child, "Sphere");
    SD_Struct* p = add("Cut", "Prune");
    set_primitive(p, "Box");
    static_cast<SD_Prune*>(p->type_record)->outside = 0;
    static_cast<SD_Prune*>(p->type_record)->method = 0;
    SD_Transform* t = p->primitive->transform;
    // Zeroing rotation and translation centres the box on the tree's base.
    for (FValue* v : {&t->rotate.x, &t->rotate.y, &t->rotate.z, &t->translate.x, &t->translate.y, &t->translate.z})
        v->value = 0;
    // The volume keeps |z| <= 10; the node's own transform would scale the tree.
    t->scale.x.value = t->scale.y.value = t->scale.z.value = 20;
    SD_transform_update(t);
    SD_Struct* n = tree("T", 6, 16, 3);
    add_branch(n, "Leaf");
    SD_node_add_child(n, "Bud");
    SD_node_add_child(p, "T");
    build(p);
    auto segs = all(kSegT);
    ASSERT_FALSE(segs.empty());
    cro_object* tip = tip_of(segs);
    ASSERT_NE(tip, nullptr);
    int tips = 0;
    double highest = 0;
    // Every segment must carry the bent flag, and the stem keeps a single tip. Pruning leaves
    // fewer than the 16 segments, and the tip ends just outside the volume, above 10 but below
    // 12.5.
    for (cro_object* s : segs) {
        tips += (s->user & TREE_MARK_TIP) != 0;
        highest = std::max(highest, world_of(s).z());
        EXPECT_TRUE(s->user & SD_OBJ_BENT);
    }
    EXPECT_EQ(tips, 1);
    EXPECT_LT(segs.size(), 16u);
    EXPECT_GT(world_of(tip).z(), 10);
    EXPECT_LT(world_of(tip).z(), 12.5);
    EXPECT_EQ(highest, world_of(tip).z());
    // The tip carries the tree's child Bud, which shows that the cut stem kept its children.
    bool bud = false;
    for (int c = 0; c < tip->child_count; ++c)
        if (const SD_NodeObject* o = SD_node_object(tip->children[c].child))
            bud = bud || o->node == tip_child;
    EXPECT_TRUE(bud);
    // No prune volume is left active once the build has finished.
    EXPECT_EQ(prune_current(), nullptr);
}

// Methods 1 and 2 stretch the cut stem so that it ends at t = 1 and give
// every ring the radius of its new position; method 0 keeps the stem.
TEST_F(TreeTest, PruningMethodsReshapeTheCutStem)
{
    leaf();
    for (int method = 0; method <= 2; ++method) {
        const std::string suffix = std::to_string(method);
        SD_Struct* p = add(("Cut" + suffix).c_str(), "Prune");
        set_primitive(p, "Box");
        static_cast<SD_Prune*>(p->type_record)->method = static_cast<int8_t>(method);
        SD_Transform* t = p->primitive->transform;
        for (FValue* v : {&t->rotate.x, &t->rotate.y, &t->rotate.z, &t->translate.x, &t->translate.y, &t->translate.z})
            v->value = 0;
        t->scale.x.value = t->scale.y.value = t->scale.z.value = 20;
        SD_transform_update(t);
        SD_Struct* n = tree(("T" + suffix).c_str(), 6, 16, 3);
        // The shape curve tapers from 1 to 0.2, so a ring at position t has 1 − 0.8 t times the
        // base radius.
        curve(record(n)->shape, {{0, 1}, {1, 0.2f}});
        add_branch(n, "Leaf");
        SD_node_add_child(p, n->name);
        build(p);
        auto segs = all(kSegT);
        cro_object* tip = tip_of(segs);
        ASSERT_NE(tip, nullptr);
        // Method 0 leaves the tip where the cut fell, below 0.7; methods 1 and 2 stretch the stem
        // so that it ends at 1.
        const double end = tree_seg_state(tip)->position;
        if (method == 0)
            EXPECT_LT(end, 0.7) << method;
        else
            EXPECT_FLOAT_EQ(end, 1) << method;
        cro_object* base = all(kBaseV3)[0];
        // A ring's radius is taken as the distance of its first point from the segment origin.
        auto ring_radius = [](cro_object* o) {
            const float* q = PointsRing(o)->points[0].position;
            return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        };
        const double unit = ring_radius(base);
        for (cro_object* s : segs) {
            // For example, a segment at position 0.5 must have a ring of 0.6 times the base ring's
            // radius, whichever method was used.
            const double shape = 1 - 0.8 * tree_seg_state(s)->position;
            EXPECT_NEAR(ring_radius(s), unit * shape, 1e-4) << method;
        }
    }
}

TEST_F(TreeTest, LongStemsAreCutToTheSegmentLimit)
{
    struct Case {
        int version;
        const char* path;
    };
    const Case cases[] = {{1, kSegT}, {2, kSegV2}, {6, kSegT}};
    for (const Case& c : cases) {
        // A million segments are requested. The build prints a warning naming the limit it used,
        // and the segment object count must lie within one of that limit.
        SD_Struct* n = tree(("L" + std::to_string(c.version)).c_str(), c.version, 1e6, 1);
        const std::string out = build(n);
        EXPECT_NE(out.find(std::string("Tree '") + n->name + "': 1e+06 segments, built with " +
                           std::to_string(SD_HORN_SEGMENT_LIMIT) + " !!!\n"),
                  std::string::npos)
            << out;
        const size_t segs = all(c.path).size();
        EXPECT_GE(segs, static_cast<size_t>(SD_HORN_SEGMENT_LIMIT) - 1) << c.version;
        EXPECT_LE(segs, static_cast<size_t>(SD_HORN_SEGMENT_LIMIT) + 1) << c.version;
    }
}

TEST_F(TreeTest, NestedTreesGiveIdenticalGraphsOnEveryBuild)
{
    leaf();
    // The big tree combines a fork, a whorl of two, random fan and scale, kruschtl and deviate.
    // Equal dumps after two builds show the random draws repeat from build to build.
    SD_Struct* twig = tree("Twig", 6, 5, 2);
    add_branch(twig, "Leaf");
    SD_Struct* n = tree("Big", 6, 12, 5);
    SD_Tree* r = record(n);
    r->fork_num[0].value = 1;
    r->mult_branch_num[0].value = 2;
    r->rand_fan[0].value = 0.3f;
    r->rand_scale[0].value = 0.4f;
    curve(r->kruschtl, {{0, 0.1f}, {1, 0.3f}});
    curve(r->deviate, {{0, 0.2f}, {1, 0.1f}});
    add_branch(n, "Twig");
    build(n);
    const std::string first = dump();
    EXPECT_GT(all(kSegT).size(), 30u);
    build(n);
    EXPECT_EQ(dump(), first);
    // A whole frame builds the same tree below the root.
    SD_node_add_child(root, "Big");
    frame();
    EXPECT_EQ(objects_of(rootBase(), kSegT).size(), all(kSegT).size());
}

// A nested tree of scale 0 (version 1) has one segment, its tip at t = 1.
TEST_F(TreeTest, VersionOneTreeOfNoSegmentsHasItsTipAtTheTop)
{
    SD_Struct* inner = tree("Inner", 1, 4, 1);
    SD_Struct* outer = tree("Outer", 1, 4, 1);
    // An outer scale of 0 gives the nested tree zero length, and its only segment must sit at
    // position 1, marked as the tip.
    curve(record(outer)->scale, {{0, 0}, {1, 0}});
    add_branch(outer, "Inner");
    build(outer);
    auto bases = all(kBaseT);
    ASSERT_EQ(bases.size(), 2u);
    int inner_segments = 0;
    // Segments whose ancestors include the second base belong to the nested tree, and exactly one
    // such segment is expected.
    for (cro_object* s : all(kSegT))
        for (cro_object* a = s->parent; a; a = a->parent)
            if (a == bases[1]) {
                ++inner_segments;
                EXPECT_EQ(tree_seg_state(s)->position, 1);
                EXPECT_TRUE(s->user & TREE_MARK_TIP);
                break;
            }
    EXPECT_EQ(inner_segments, 1);
    (void)inner;
}

} // namespace

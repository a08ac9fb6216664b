// Rebuild of single nodes below a test parent: recursion, existence,
// switches, collapsed scales, quality factors, references and the kinds
// that add nothing.
#include "generate_fixture.h"

#include "../support/report_capture.h"
#include "../support/stdout_capture.h"

#include "model/param_follow.h"
#include "runtime/tube.h"

using namespace sylvo_test;

namespace {

constexpr const char* kSimple = "Base|AG|GFX|Cull|SD|Simple";
// Sixteen matrix values in the same text form as the dump, each after a space, ending in a
// newline.
constexpr const char* kIdentity = " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n";

// Builds one expected dump line: two spaces per depth, then the path, " v" and value, " f" and
// flags, " m" and matrix. For example, line(1, kSimple, "1", "8") gives two spaces, then kSimple
// followed by " v1 f8 m" and the identity row.
std::string line(int depth, const char* path, const char* value, const char* flags, const char* matrix = kIdentity)
{
    return std::string(static_cast<size_t>(depth) * 2, ' ') + path + " v" + value + " f" + flags + " m" + matrix;
}

// The chain of objects below obj through each first child.
std::vector<cro_object*> first_chain(cro_object* obj)
{
    // Only the first child is followed, and obj itself is left out. The walk stops at an object
    // with no children or with an empty first slot.
    std::vector<cro_object*> chain;
    while (obj->child_count > 0 && obj->children[0].child) {
        obj = obj->children[0].child;
        chain.push_back(obj);
    }
    return chain;
}

} // namespace

using RebuildTest = GenerateTest;

TEST_F(RebuildTest, SelfRecursionBuildsRecursionLevelsThenLeafs)
{
    SD_Struct* a = add("A");
    SD_Struct* leaf = add("L");
    ASSERT_NE(leaf, nullptr);
    SD_node_add_child(a, "A");
    SD_node_add_leaf(a, "L");
    // A recursion value of 3 gives four objects of A. The three that go on carry the z translation
    // of 1, which shows as the fifteenth matrix value in moved.
    a->recursion[0].value = 3;
    translate(a, 0, 0, 1);

    EXPECT_NE(rebuild(a), 0);

    // Three levels go on and are placed; the fourth stops, is not placed
    // and holds the Leafs.
    const char* moved = " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 1 1\n";
    EXPECT_EQ(dump(), line(0, kSimple, "1", "8", moved) + line(1, kSimple, "1", "8", moved) +
                          line(2, kSimple, "1", "8", moved) + line(3, kSimple, "1", "8") +
                          line(4, kSimple, "1", "8"));
    std::vector<cro_object*> chain = first_chain(parent);
    ASSERT_EQ(chain.size(), 5u);
    // The fifth object is the Leaf, and it starts again at depth 0.
    const int depths[] = {0, 1, 2, 3, 0};
    // Only the fourth A stops. The Leaf below it goes on.
    const int goes_on[] = {1, 1, 1, 0, 1};
    for (int i = 0; i < 5; ++i) {
        SD_NodeObject* o = SD_node_object(chain[i]);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->depth, depths[i]) << i;
        EXPECT_EQ(o->cont, goes_on[i]) << i;
        EXPECT_EQ(o->node, i < 4 ? a : leaf) << i;
    }
    // Every counter is back where it was.
    EXPECT_EQ(a->object_count, 0);
    EXPECT_EQ(leaf->object_count, 0);
}

TEST_F(RebuildTest, ExistenceIncludesBothEnds)
{
    struct Case {
        double time;
        bool present;
    };
    // Both 0.2 and 0.6 build, so the existence interval is closed at both ends.
    const Case cases[] = {{0.1, false}, {0.2, true}, {0.4, true}, {0.6, true}, {0.7, false}};
    SD_Struct* a = add("A");
    a->existence.begin = 0.2f;
    a->existence.end = 0.6f;
    for (const Case& c : cases) {
        SF_scene_time = c.time;
        // The parent is cleared in each case so that child_count shows only this rebuild's object.
        cro_children_destroy(parent);
        EXPECT_EQ(rebuild(a) != 0, c.present) << c.time;
        EXPECT_EQ(parent->child_count, c.present ? 1 : 0) << c.time;
        EXPECT_EQ(SF_scene_time, c.time) << "ftime is left as it was";
    }
}

TEST_F(RebuildTest, HiddenDisabledAndSwitchedOffNodesAreAbsent)
{
    SD_Struct* a = add("A");
    // A set of four switches with only bit 2 cleared: of the tested values, only 2 hides the node.
    a->switches = SD_bitset_new(4);
    ASSERT_NE(a->switches, nullptr);
    SD_bitset_set(a->switches, 2, 0);
    struct Case {
        int value;
        bool present;
    };
    // Values of 0 and below or beyond the set count as contained.
    const Case cases[] = {{-1, true}, {0, true}, {1, true}, {2, false}, {3, true}, {4, true}, {40, true}};
    for (const Case& c : cases) {
        cro_children_destroy(parent);
        // The second argument is the switch value the node is rebuilt with.
        EXPECT_EQ(rebuild(a, c.value) != 0, c.present) << c.value;
        EXPECT_EQ(parent->child_count, c.present ? 1 : 0) << c.value;
    }
    cro_children_destroy(parent);
    // A hidden node and a disabled node each make rebuild return 0 and add no object.
    a->hide = 1;
    EXPECT_EQ(rebuild(a), 0);
    a->hide = 0;
    a->enabled = 0;
    EXPECT_EQ(rebuild(a), 0);
    EXPECT_EQ(parent->child_count, 0);
}

TEST_F(RebuildTest, ZeroScaleKeepsTheObjectButStopsBelowIt)
{
    SD_Struct* a = add("A");
    add("B");
    SD_node_add_child(a, "B");
    set_primitive(a, "Sphere");
    // A bounds shape of 1 gives the collision object and raises SD_global->boundingVolumes by one.
    a->bounds->shape = 1;
    struct Case {
        float scale;
        bool collapsed;
    };
    // The cases put the collapse threshold on the magnitude, between 1e-10 and 2e-9. A scale of -2
    // is not collapsed.
    const Case cases[] = {{0.0f, true}, {1e-10f, true}, {-1e-10f, true}, {2e-9f, false}, {-2.0f, false}};
    for (const Case& c : cases) {
        cro_children_destroy(parent);
        // The counter is reset each time so the check sees only this rebuild's bounding volume.
        SD_global->boundingVolumes = 0;
        scale(a, 1, c.scale, 1);
        EXPECT_NE(rebuild(a), 0);
        ASSERT_EQ(parent->child_count, 1);
        cro_object* obj = parent->children[0].child;
        EXPECT_EQ(SD_node_object(obj)->cont, c.collapsed ? 0 : 1) << c.scale;
        // Primitive, child B and the collision object, or nothing.
        EXPECT_EQ(obj->child_count, c.collapsed ? 0 : 3) << c.scale;
        EXPECT_EQ(SD_global->boundingVolumes, c.collapsed ? 0 : 1) << c.scale;
    }
}

TEST_F(RebuildTest, NestedResolutionFallsBackToTheModelsFactor)
{
    // Tube rings show the quality factor each node was built with: 12
    // points give 12 at 1.0, 7 at 0.5 and 5 at 0.25.
    SD_Struct* outer = add("Outer");
    SD_Struct* inner = add("Inner");
    SD_Struct* sibling = add("Sibling");
    SD_node_add_child(outer, "Inner");
    SD_node_add_child(outer, "Sibling");
    for (SD_Struct* n : {outer, inner, sibling}) {
        set_primitive(n, "Tube");
        n->primitive->points[0].value = 12;
        SD_primitive_prepare_points(n->primitive);
    }
    // Inner's own 0.25 overrides the outer factor; Sibling has none of its own.
    outer->mr_resolution = 0.5f;
    inner->mr_resolution = 0.25f;

    ASSERT_NE(rebuild(outer), 0);
    cro_object* o = parent->children[0].child;
    ASSERT_EQ(std::string(o->path), "Base|AG|GFX|Cull|SD|SimpleT");
    ASSERT_EQ(o->child_count, 1);
    // The outer ring holds the objects of Inner and Sibling. Each of them holds its own ring at
    // children[0].
    cro_object* ring = o->children[0].child;
    EXPECT_EQ(PointsRing(ring)->count, 7);
    ASSERT_EQ(ring->child_count, 2);
    EXPECT_EQ(PointsRing(ring->children[0].child->children[0].child)->count, 5);
    // Not the outer node's 0.5: the model's factor, as after every node.
    EXPECT_EQ(PointsRing(ring->children[1].child->children[0].child)->count, 12);
    // After the rebuild the global factor is back at the model's 1.0.
    EXPECT_FLOAT_EQ(SD_global->quality, 1.0f);
}

TEST_F(RebuildTest, ReferencesRegisterOnceAndCountTheirUses)
{
    SD_Struct* p = add("P");
    SD_Struct* x = add("X");
    // X is marked as a reference and used three times as a child of P.
    x->reference = 1;
    for (int i = 0; i < 3; ++i)
        SD_node_add_child(p, "X");
    ASSERT_NE(rebuild(p), 0);
    cro_object* po = parent->children[0].child;
    // The primitive-less P holds its three children only.
    ASSERT_EQ(po->child_count, 3);
    // The first use registers X's object under Base|Scene|Regist. The second and third become
    // Base|Scene|Ref objects that point back to it.
    cro_object* registered = po->children[0].child;
    EXPECT_EQ(std::string(registered->path), "Base|Scene|Regist");
    EXPECT_EQ(std::string(po->children[1].child->path), "Base|Scene|Ref");
    EXPECT_EQ(std::string(po->children[2].child->path), "Base|Scene|Ref");
    // Each reference reports the uses counted so far (1, then 2), and the registered object
    // reports the final 2.
    EXPECT_EQ(SD_scene_ref_count(po->children[1].child), 1);
    EXPECT_EQ(SD_scene_ref_count(po->children[2].child), 2);
    EXPECT_EQ(SD_scene_ref_count(registered), 2);
    // The registered object holds X's own object; the references hold none.
    ASSERT_EQ(registered->child_count, 1);
    EXPECT_EQ(SD_node_object(registered->children[0].child)->node, x);
    EXPECT_EQ(po->children[1].child->child_count, 0);
    // A lookup by X's name from the test parent finds the registered object.
    EXPECT_EQ(SceneFindByName(parent, x->name), registered);
}

TEST_F(RebuildTest, KindsWithoutChildrenOrPrimitiveAddNothing)
{
    struct Case {
        const char* type;
        const char* path;
    };
    const Case cases[] = {{"Hydra", "Base|AG|GFX|Cull|SD|Hydra"},
                          {"Wreath", "Base|AG|GFX|Cull|SD|Wreath"},
                          {"PhiBall", "Base|AG|GFX|Cull|SD|PhiBall"},
                          {"Script", "Base|AG|GFX|Cull|SD|Script"}};
    add("Child");
    for (const Case& c : cases) {
        // The node's name and its type are both the kind's name.
        SD_Struct* n = add(c.type, c.type);
        cro_children_destroy(parent);
        // rebuild reports success even when the node adds nothing.
        EXPECT_NE(rebuild(n), 0) << c.type;
        EXPECT_EQ(parent->child_count, 0) << c.type;
        // A child, or a primitive, makes the node build.
        SD_node_add_child(n, "Child");
        EXPECT_NE(rebuild(n), 0) << c.type;
        ASSERT_EQ(parent->child_count, 1) << c.type;
        EXPECT_EQ(std::string(parent->children[0].child->path), c.path);
        SD_node_remove_child(n, "Child");
        set_primitive(n, "Box");
        EXPECT_NE(rebuild(n), 0) << c.type;
        // The parent is not cleared before this rebuild, so the object from the child case stays
        // and the Box build makes it two.
        EXPECT_EQ(parent->child_count, 2) << c.type;
    }
}

TEST_F(RebuildTest, EveryKindHasItsClass)
{
    // Indexed by type code. Slot 0 is never read, because the codes run from 1 to 18.
    const char* paths[] = {nullptr,
                           "Simple",
                           "Horn",
                           "Hydra",
                           "Wreath",
                           "MMesh",
                           "SFFD",
                           "HPatch",
                           "World",
                           "STree",
                           "Instance",
                           "PhiBall",
                           "LeafNorm",
                           "LeafHeart",
                           "SDKamera",
                           "Revo",
                           "SImport",
                           "Script",
                           "SPrune"};
    for (int code = 1; code <= 18; ++code) {
        SD_Struct* n = add(("N" + std::to_string(code)).c_str(), SD_type_kind(code)->name);
        ASSERT_NE(n, nullptr);
        set_primitive(n, "Box"); // so that the kinds that skip empty nodes build
        cro_children_destroy(parent);
        EXPECT_NE(rebuild(n), 0) << code;
        ASSERT_EQ(parent->child_count, 1) << code;
        cro_object* obj = parent->children[0].child;
        EXPECT_EQ(std::string(obj->path), std::string("Base|AG|GFX|Cull|SD|") + paths[code]);
        EXPECT_EQ(obj->kind, SD_NODE_KIND);
    }
}

TEST_F(RebuildTest, UnknownTypeCodeAddsNothingAndRestoresTimeAndQuality)
{
    SD_Struct* a = add("A");
    // A type code of 19 is past the last kind, 18.
    a->type_code = 19;
    a->mr_resolution = 0.3f;
    a->key_time = 0.9f;
    SF_scene_time = 0.5;
    StdoutCapture out;
    EXPECT_NE(rebuild(a), 0);
    EXPECT_EQ(out.text(), "undefined SD_Struct-type !!\n");
    EXPECT_EQ(parent->child_count, 0);
    // The key time of 0.9 and the factor of 0.3 are undone on this early return as well: scene
    // time is back at 0.5 and the quality at 1.0.
    EXPECT_EQ(SF_scene_time, 0.5);
    EXPECT_FLOAT_EQ(SD_global->quality, 1.0f);
}

TEST_F(RebuildTest, KeyTimeIsTheTimeOfTheSubtree)
{
    SD_Struct* a = add("A");
    SD_Struct* b = add("B");
    SD_node_add_child(a, "B");
    b->existence.begin = 0.8f;
    b->existence.end = 1.0f;
    // B exists only from 0.8 to 1.0, so at scene time 0.1 it is built only when A's key time of
    // 0.9 governs the subtree.
    SF_scene_time = 0.1;
    a->key_time = 0.9f;
    ASSERT_NE(rebuild(a), 0);
    EXPECT_EQ(parent->children[0].child->child_count, 1) << "B exists at A's key time";
    // With a negative key time, the subtree stays at scene time 0.1, where B does not exist.
    a->key_time = -1;
    cro_children_destroy(parent);
    ASSERT_NE(rebuild(a), 0);
    EXPECT_EQ(parent->children[0].child->child_count, 0);
}

TEST_F(RebuildTest, LeafsThatLeadBackStopAtTheNestingLimitWithOneMessage)
{
    SD_Struct* a = add("A");
    SD_node_add_child(a, "A");
    // A is its own child and its own Leaf, so every stopping level leads back to A without end.
    SD_node_add_leaf(a, "A");
    for (int round = 0; round < 2; ++round) {
        SD_flag_rebuild = 1;
        // The second round checks that the message is printed again after a new SD_graph_begin,
        // and still only once.
        SD_graph_begin(rootBase()); // a new rebuild: one message again
        cro_children_destroy(parent);
        StdoutCapture out;
        EXPECT_NE(rebuild(a), 0);
        const std::string text = out.text();
        EXPECT_EQ(text, "SD::Rebuild(): nodes nested deeper than " + std::to_string(SD_REBUILD_NESTING_LIMIT) +
                            ", 'A' not built !!!\n");
        // The chain stops at exactly SD_REBUILD_NESTING_LIMIT objects, and A's object counter is
        // back at 0.
        EXPECT_EQ(first_chain(parent).size(), static_cast<size_t>(SD_REBUILD_NESTING_LIMIT));
        EXPECT_EQ(a->object_count, 0);
    }
}

// Depth alone is no cycle: a chain of distinct nodes far past the limit
// against Leafs cycles is built whole and says nothing.
TEST_F(RebuildTest, AnAcyclicChainPastTheNestingLimitBuildsWhole)
{
    // Each of the 2000 distinct nodes is the only child of the one before it.
    constexpr int kLength = 2000;
    std::vector<SD_Struct*> chain;
    for (int i = 0; i < kLength; ++i) {
        chain.push_back(add(("C" + std::to_string(i)).c_str()));
        if (i > 0)
            SD_node_add_child(chain[static_cast<size_t>(i - 1)], chain.back()->name);
    }
    SD_flag_rebuild = 1;
    SD_graph_begin(rootBase());
    sylvo_test::ReportCapture report;
    StdoutCapture out;
    EXPECT_NE(rebuild(chain[0]), 0);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(report.all(), "");
    EXPECT_EQ(first_chain(parent).size(), static_cast<size_t>(kLength));
}

// Deeper than the stack holds (here one node nested in itself): the build
// stops where the stack runs short, with one message, and every node's
// recursion counter is back at 0.
TEST_F(RebuildTest, NestingDeeperThanTheStackStopsWithOneMessage)
{
    SD_Struct* a = add("Deep");
    SD_node_add_child(a, "Deep");
    // A recursion of one million levels runs the stack short well before the recursion ends.
    a->recursion[0].value = 1000000;
    for (int round = 0; round < 2; ++round) {
        SD_flag_rebuild = 1;
        SD_graph_begin(rootBase());
        cro_children_destroy(parent);
        sylvo_test::ReportCapture report;
        EXPECT_NE(rebuild(a), 0);
        const std::string said = report.err();
        EXPECT_NE(said.find(" deep fill the stack, 'Deep' and its subtree not built !!!\n"), std::string::npos) << said;
        // The first newline is the last character, so the error report holds exactly one line.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one message";
        const size_t depth = first_chain(parent).size();
        // The build gets past the nesting limit for Leafs cycles but stops well short of the full
        // million levels.
        EXPECT_GT(depth, static_cast<size_t>(SD_REBUILD_NESTING_LIMIT));
        EXPECT_LT(depth, 1000000u);
        EXPECT_EQ(a->object_count, 0);
    }
}

TEST_F(RebuildTest, DeepRecursionWithoutACycleBuildsWhole)
{
    SD_Struct* a = add("A");
    SD_node_add_child(a, "A");
    a->recursion[0].value = 300;
    StdoutCapture out;
    EXPECT_NE(rebuild(a), 0);
    EXPECT_EQ(out.text(), "");
    // A recursion of 300 gives 301 objects: 300 levels that go on and the one that stops, as with
    // 3 giving 4 above.
    EXPECT_EQ(first_chain(parent).size(), 301u);
}

TEST_F(RebuildTest, ObjectSetupTakesCullingGroupAndTriggerSettings)
{
    SD_Struct* a = add("A");
    a->cull_radius[0].value = 2.5f;
    a->cull_pos[0].x.value = 1;
    a->cull_pos[0].z.value = -3;
    a->culling = 2;
    // A set shadow_obj goes with the GFX_HIDDEN render flag checked below.
    a->shadow_obj = 1;
    SD_node_set_group_name(a, "Bark");
    ASSERT_NE(rebuild(a), 0);
    cro_object* obj = parent->children[0].child;
    SD_NodeObject* o = SD_node_object(obj);
    EXPECT_FLOAT_EQ(o->head.cull.radius, 2.5f);
    EXPECT_FLOAT_EQ(o->head.cull.centre[0], 1.0f);
    EXPECT_FLOAT_EQ(o->head.cull.centre[2], -3.0f);
    EXPECT_EQ(o->head.view_mask, 15) << "an unset trigger shows everywhere";
    EXPECT_STREQ(o->head.gfx->group, "Bark");
    EXPECT_TRUE(o->head.gfx->render_flags & GFX_HIDDEN);
    EXPECT_EQ(obj->user & SD_OBJ_NODE, SD_OBJ_NODE);

    struct Case {
        int trigger_display;
        int16_t trigger;
        int mask;
    };
    // Each case pairs triggerDisplay with the mutation's trigger_mask. An unset mask (-1) gives 15
    // when triggerDisplay is 0 and 14 when it is 1. A mask of 4 gives 0 and 15 in the same two
    // settings.
    const Case cases[] = {{0, -1, 15}, {0, 4, 0}, {1, -1, 14}, {1, 4, 15}};
    for (const Case& c : cases) {
        cro_children_destroy(parent);
        SD_global->triggerDisplay = c.trigger_display;
        a->mutation->trigger_mask = c.trigger;
        ASSERT_NE(rebuild(a), 0);
        EXPECT_EQ(SD_node_object(parent->children[0].child)->head.view_mask, c.mask) << c.trigger_display << c.trigger;
    }
    // triggerDisplay lives in the global record, so it is set back to 0 for the tests that run
    // after this one.
    SD_global->triggerDisplay = 0;
}

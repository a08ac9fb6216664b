// The animation handles: node edits in every key, links, key copies,
// flags, the cursors over keys, nodes and links, copying edits to other
// keys and the names animations take from their files.
#include "facade/animation_handles.h"
#include "facade/primitive_handle.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/revo_record.h"
#include "model/tree_record.h"
#include "runtime/point_list.h"
#include "model/name_list.h"
#include "tests/facade/facade_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace facade_test;

namespace {

class Handles : public FacadeTest {};

// Walks the iterator until a link with a null name, which marks the end; the kinds are collected
// only when a vector is passed.
std::vector<std::string> link_names(svLinkIterator& it, std::vector<int>* kinds = nullptr)
{
    std::vector<std::string> names;
    for (svLink l = it.first(); l.name; l = it.next()) {
        names.push_back(l.name);
        if (kinds)
            kinds->push_back(l.kind);
    }
    return names;
}

} // namespace

TEST_F(Handles, AddStructNumbersNamesAndCreatesInEveryKey)
{
    // The extra time 0.5 gives 3 keys; the later tests show keys at 0 and 1 plus one for each time
    // given.
    svKeySequence seq(fresh_animation({0.5f}));
    ASSERT_EQ(seq.keyCount(), 3);
    // The first node of a type takes the type's bare name; later ones are numbered 1, 2, and so
    // on, and each is made in every key.
    EXPECT_STREQ(seq.addStruct("Horn"), "Horn");
    EXPECT_STREQ(seq.addStruct("Horn"), "Horn1");
    EXPECT_STREQ(seq.addStruct("Horn"), "Horn2");
    for (int k = 0; k < 3; ++k) {
        EXPECT_NE(node_in_key(seq.pointer(), k, "Horn1"), nullptr) << k;
        EXPECT_NE(node_in_key(seq.pointer(), k, "Horn2"), nullptr) << k;
    }
    EXPECT_EQ(seq.findStruct("Horn2").pointer(), node_in_key(seq.pointer(), 0, "Horn2"));
    EXPECT_TRUE(SD_flag_structure);
    // Names stay under 30 characters: a type name that reaches it fails.
    const std::string long_type(30, 'H');
    // A 30-character type name fails because there is no room left under the limit. A null type
    // fails too, and so does any call on a default-constructed sequence.
    EXPECT_EQ(seq.addStruct(long_type.c_str()), nullptr);
    EXPECT_EQ(seq.addStruct(nullptr), nullptr);
    EXPECT_EQ(svKeySequence().addStruct("Horn"), nullptr);
}

TEST_F(Handles, CopyDeleteAndRenameRunInEveryKey)
{
    svKeySequence seq(fresh_animation({0.5f}));
    seq.addStruct("Simple");
    seq.addStruct("Horn");
    ASSERT_TRUE(seq.addLink("Simple", "Horn", SV_LINK_CHILDREN));
    // true keeps the links of the copy, which ends up with one child; false leaves its lists
    // empty. A second copy of the same node is named "_copy1".
    EXPECT_TRUE(seq.copyStruct("Simple", true));
    EXPECT_TRUE(seq.copyStruct("Simple", false));
    for (int k = 0; k < 3; ++k) {
        SD_Struct* kept = node_in_key(seq.pointer(), k, "Simple_copy");
        SD_Struct* cleared = node_in_key(seq.pointer(), k, "Simple_copy1");
        ASSERT_TRUE(kept && cleared) << k;
        EXPECT_EQ(SD_namelist_count(kept->children), 1);
        EXPECT_EQ(SD_namelist_count(cleared->children), 0);
    }
    EXPECT_FALSE(seq.copyStruct("Nobody", true));

    EXPECT_TRUE(seq.renameStruct("Horn", "Trunk"));
    // Once "Horn" has become "Trunk", the old name is no longer found, so a second rename fails.
    EXPECT_FALSE(seq.renameStruct("Horn", "Other"));
    EXPECT_EQ(node_in_key(seq.pointer(), 2, "Horn"), nullptr);
    ASSERT_NE(node_in_key(seq.pointer(), 2, "Trunk"), nullptr);

    // Deleting runs in every key and also strikes the name from the lists of the nodes that linked
    // to it, here Simple's children. A second delete finds nothing.
    EXPECT_TRUE(seq.deleteStruct("Trunk"));
    EXPECT_FALSE(seq.deleteStruct("Trunk"));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(node_in_key(seq.pointer(), k, "Trunk"), nullptr);
        // The name went from the lists too.
        EXPECT_EQ(SD_namelist_count(node_in_key(seq.pointer(), k, "Simple")->children), 0);
    }
}

TEST_F(Handles, InstanceNodesTakeTheirEntitiesAlong)
{
    svKeySequence seq(fresh_animation());
    ASSERT_STREQ(seq.addStruct("Instance"), "Instance");
    SD_Unit* unit = SD_global->unit;
    // An entity named like the Instance node is what the copy below carries along.
    SD_Entity* own = SD_entity_create_default();
    SD_entity_set_name(own, "Instance");
    SD_unit_add_entity(unit, own);
    ASSERT_TRUE(seq.copyStruct("Instance", true));
    SD_Entity* copied = SD_unit_find_entity(unit, "Instance_copy");
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, own);
    // The copied entity is a separate object with its own sequence, not a second pointer to the
    // first one.
    EXPECT_NE(copied->seq, own->seq);
    // A rename to a name that an entity already animates is refused.
    EXPECT_FALSE(seq.renameStruct("Instance", "Instance_copy"));
    // Renaming the node renames its entity with it, and deleting the node removes that entity from
    // the unit.
    EXPECT_TRUE(seq.renameStruct("Instance", "Ivy"));
    EXPECT_NE(SD_unit_find_entity(unit, "Ivy"), nullptr);
    EXPECT_TRUE(seq.deleteStruct("Ivy"));
    EXPECT_EQ(SD_unit_find_entity(unit, "Ivy"), nullptr);
}

TEST_F(Handles, KeyCopiesLandNextToTheirSource)
{
    // Four keys: 0, 0.5, 0.95 and 1. Index 1 is the key at 0.5 and index 3 the one at 0.95.
    svKeySequence seq(fresh_animation({0.5f, 0.95f}));
    const struct {
        int index;
        float source;
        float copy;
    } cases[] = {{1, 0.5f, 0.6f}, {3, 0.95f, 0.85f}};
    for (const auto& c : cases) {
        svKey source = seq.keyAt(c.index);
        ASSERT_FLOAT_EQ(source.time(), c.source);
        svKey copy = seq.insertKey(source);
        ASSERT_TRUE(copy);
        // The copy of 0.5 lands at 0.6, after its source; the copy of 0.95 lands at 0.85, before
        // it. Each copy has its own model.
        EXPECT_FLOAT_EQ(copy.time(), c.copy);
        EXPECT_NE(copy.model().pointer(), source.model().pointer());
    }
    // Four keys plus two copies make 6.
    EXPECT_EQ(seq.keyCount(), 6);
    // Sorted by time.
    float last = -1;
    svKeyIterator it(seq);
    int seen = 0;
    for (svKey k = it.first(); k; k = it.next(), ++seen) {
        EXPECT_GE(k.time(), last);
        last = k.time();
    }
    EXPECT_EQ(seen, 6);

    svKey middle = seq.insertInterpolatedKey(0.25f);
    ASSERT_TRUE(middle);
    EXPECT_FLOAT_EQ(middle.time(), 0.25f);
    // The interpolated key raised the count to 7, and removing key 0 brings it back to 6.
    seq.removeKey(0);
    EXPECT_EQ(seq.keyCount(), 6);
    // Moved to 0.99, the first key is sorted back in next to last, just before 1.0. A default key
    // reads as time 0.
    seq.setKeyTime(seq.keyAt(0), 0.99f, true);
    EXPECT_FLOAT_EQ(seq.keyAt(seq.keyCount() - 1).time(), 1.0f);
    EXPECT_FLOAT_EQ(seq.keyAt(seq.keyCount() - 2).time(), 0.99f);
    EXPECT_FLOAT_EQ(svKey().time(), 0.0f);
}

TEST_F(Handles, FlagsStopAtTheFirstKeyWithoutTheNode)
{
    svKeySequence seq(fresh_animation({0.3f, 0.6f}));
    seq.addStruct("Simple");
    // The third key loses the node.
    SD_Key* third = SD_keyseq_key_at(seq.pointer(), 2);
    // Key 2 no longer has "Simple", while keys 0, 1 and 3 still do.
    SD_scene_remove_node(third->scene, "Simple");
    // The flag runs through the keys in order and stops at the first one lacking the node, so key
    // 3 is left unhidden even though it has the node.
    EXPECT_TRUE(seq.setHidden("Simple", true));
    EXPECT_EQ(node_in_key(seq.pointer(), 0, "Simple")->hide, 1);
    EXPECT_EQ(node_in_key(seq.pointer(), 1, "Simple")->hide, 1);
    EXPECT_EQ(node_in_key(seq.pointer(), 3, "Simple")->hide, 0) << "after the key that lacks it";
    EXPECT_TRUE(seq.isHidden("Simple"));
    EXPECT_FALSE(seq.isHidden("Nobody"));

    EXPECT_TRUE(seq.setReference("Simple", true));
    EXPECT_TRUE(seq.setGroup("Simple", true));
    EXPECT_TRUE(seq.isReference("Simple"));
    EXPECT_TRUE(seq.isGroup("Simple"));
    seq.setGroup("Simple", false);
    EXPECT_FALSE(seq.isGroup("Simple"));
}

TEST_F(Handles, LinkKindsResolveByTheParentsType)
{
    svKeySequence seq(fresh_animation({0.5f}));
    seq.addStruct("Horn");
    seq.addStruct("Hydra");
    seq.addStruct("Simple");
    ASSERT_TRUE(seq.addLink("Horn", "Simple", SV_LINK_TYPE));
    ASSERT_TRUE(seq.addLink("Hydra", "Simple", SV_LINK_TYPE));
    ASSERT_TRUE(seq.addLink("Horn", "Hydra", SV_LINK_LEAFS));
    EXPECT_FALSE(seq.addLink("Nobody", "Simple", SV_LINK_CHILDREN));
    for (int k = 0; k < 3; ++k) {
        SD_Struct* horn = node_in_key(seq.pointer(), k, "Horn");
        // On a Horn a TYPE link goes into the Horn record's ribs rather than the node's children.
        EXPECT_EQ(SD_namelist_count(static_cast<SD_Horn*>(horn->type_record)->ribs), 1) << k;
        EXPECT_EQ(SD_namelist_count(horn->children), 0);
        // A Hydra has no list of its own: 512 stays 512, which is its children.
        EXPECT_EQ(SD_namelist_count(node_in_key(seq.pointer(), k, "Hydra")->children), 1);
    }
    std::vector<int> kinds;
    svLinkIterator horn(seq.findStruct("Horn"));
    // A Horn's links are listed type first, then leafs. list(7), an unknown kind, returns the
    // children list.
    EXPECT_EQ(link_names(horn, &kinds), (std::vector<std::string>{"Simple", "Hydra"}));
    EXPECT_EQ(kinds, (std::vector<int>{SV_LINK_TYPE, SV_LINK_LEAFS}));
    EXPECT_EQ(horn.list(2), horn.list(SV_LINK_TYPE));
    EXPECT_EQ(horn.list(SV_LINK_LEAFS), seq.findStruct("Horn").pointer()->leafs);
    EXPECT_EQ(horn.list(7), seq.findStruct("Horn").pointer()->children);

    // Kinds other than 512 and 16 are taken as children when removing.
    EXPECT_TRUE(seq.removeLink("Hydra", "Simple", 2));
    EXPECT_EQ(SD_namelist_count(node_in_key(seq.pointer(), 1, "Hydra")->children), 0);
    EXPECT_TRUE(seq.changeLink("Horn", "Hydra", SV_LINK_LEAFS, SV_LINK_CHILDREN));
    svLinkIterator moved(seq.findStruct("Horn"));
    kinds.clear();
    // After the change, the moved link is listed among the children, which come before the type
    // list.
    EXPECT_EQ(link_names(moved, &kinds), (std::vector<std::string>{"Hydra", "Simple"}));
    EXPECT_EQ(kinds, (std::vector<int>{SV_LINK_CHILDREN, SV_LINK_TYPE}));
}

TEST_F(Handles, CursorsOverNodesAndEmptyLinks)
{
    svKeySequence seq(fresh_animation());
    seq.addStruct("Simple");
    seq.addStruct("Simple");
    svStructIterator nodes(seq.firstModel());
    std::vector<std::string> names;
    for (svStruct n = nodes.first(); n; n = nodes.next())
        names.push_back(n.name());
    // The first model lists Root first, then the nodes in the order they were added.
    EXPECT_EQ(names, (std::vector<std::string>{"Root", "Simple", "Simple1"}));
    EXPECT_EQ(seq.firstModel().root().pointer(), node_in_key(seq.pointer(), 0, "Root"));

    svLinkIterator none(seq.findStruct("Simple1"));
    svLink end = none.first();
    EXPECT_EQ(end.name, nullptr);
    // With no links, first() returns the end marker: a null name and kind SV_LINK_CHILDREN. An
    // iterator on a null node gives the same end.
    EXPECT_EQ(end.kind, SV_LINK_CHILDREN);
    svLinkIterator null_node(svStruct{});
    EXPECT_EQ(null_node.first().name, nullptr);
    EXPECT_TRUE((svLink{"Root", 1} == "Root"));
    EXPECT_FALSE((svLink{"Root", 1} == "Rot"));
    // A link compares equal to a string by its name only; a null name equals no string.
    EXPECT_FALSE((svLink{} == "Root"));
}

TEST_F(Handles, CopyToKeysModesChooseTheKeys)
{
    const struct {
        int key;
        int mode;
        bool changed[4];
    } cases[] = {
        {2, 0, {false, false, true, true}}, // from the key on
        {2, 1, {true, true, true, false}},  // the keys before it (the edited node is key 2's)
        {2, 2, {true, true, true, true}},   // the first key on
        {-1, 1, {true, true, true, true}},  // no key: the first key on
        {2, 7, {false, false, true, true}}, // other modes are mode 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        svKeySequence seq(fresh_animation({0.3f, 0.6f}));
        seq.addStruct("Simple");
        SD_Struct* edited = node_in_key(seq.pointer(), 2, "Simple");
        edited->photo[0].value = 0.75f;
        // Key 2's node is edited and handed over as the source, with key 2 itself as the key, a
        // default key, or the given mode.
        seq.copyNumberToKeys(edited, &edited->photo[0], c.key < 0 ? svKey() : seq.keyAt(c.key), c.mode);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(node_in_key(seq.pointer(), k, "Simple")->photo[0].value == 0.75f, c.changed[k]) << k;
    }
}

TEST_F(Handles, NamesFromPaths)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/data/tree.svr.gz", "tree"}, {"/data/tree.gz", "tree"}, {"a.b.c", "a.b"},
        {"plain", "plain"},            {"/x/y/", ""},             {"dir.d/file", "file"},
    };
    // A trailing ".gz" and then one more extension are stripped, so "tree.svr.gz" gives "tree" and
    // "a.b.c" gives "a.b". A dot in a directory is ignored, and a path ending in '/' gives an
    // empty name.
    for (const auto& c : cases)
        EXPECT_EQ(svFileBaseName(c.path), c.name) << c.path;
}

TEST_F(Handles, QueueAndUnitAccessors)
{
    fresh_animation();
    svQueue q = svGlobal::queue();
    // fresh_animation leaves one unit in the queue, and it is the current one.
    EXPECT_EQ(q.count(), 1);
    EXPECT_EQ(q.current().pointer(), SD_global->unit);
    EXPECT_TRUE(q.unitAt(0));
    EXPECT_FALSE(q.unitAt(1));
    EXPECT_FALSE(q.selectAt(3));
    EXPECT_TRUE(q.selectAt(0));
    q.setFrames(64);
    EXPECT_EQ(q.frames(), 64);
    // A default queue reports 0 units, 0 frames and resolution 1, and setting its frames changes
    // nothing.
    svQueue none;
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(none.frames(), 0);
    EXPECT_FLOAT_EQ(none.resolution(), 1.0f);
    none.setFrames(3);
    q.setResolution(0.5f);
    EXPECT_FLOAT_EQ(q.resolution(), 0.5f);
    // Resolution is put back to 1 because the queue is global and outlives this test.
    q.setResolution(1.0f);

    svUnit u = q.current();
    u.setFrames(17);
    EXPECT_EQ(u.frames(), 17);
    EXPECT_TRUE(u.findEntity("Root"));
    EXPECT_FALSE(u.findEntity("Nobody"));
    EXPECT_EQ(svUnit().frames(), 0);
    svEntity copy = u.findEntity("Root").duplicate();
    ASSERT_TRUE(copy);
    // Duplicating Root adds a second entity to the unit.
    EXPECT_EQ(SD_unit_entity_count(u.pointer()), 2);
}

TEST_F(Handles, CurvatureTypeChangesTheHornOfEveryKey)
{
    svKeySequence seq(fresh_animation({0.5f}));
    seq.addStruct("Horn");
    svHorn horn(static_cast<SD_Horn*>(seq.findStruct("Horn").pointer()->type_record));
    // Type 2 is written into every key's Horn record as mode 6.
    horn.setCurvatureType(2, "Horn");
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(static_cast<SD_Horn*>(node_in_key(seq.pointer(), k, "Horn")->type_record)->mode, 6) << k;
    EXPECT_EQ(horn.curvatureType(), 2);
    // A name no node has changes nothing, and the type stays 2.
    horn.setCurvatureType(1, "Nobody");
    EXPECT_EQ(horn.curvatureType(), 2);
}

namespace {

// Returns null for a null set, so a missing set fails the ASSERT instead of crashing.
PointList* set_points(const SD_ControlPoints* set) { return set ? set->points : nullptr; }

} // namespace

// The copies of a control-point set carry the set and its count into the
// namesakes of every key; the node stays found in each key.
TEST_F(Handles, PointSetCopiesCarryTheSetIntoEveryKey)
{
    using Copy = bool (svKeySequence::*)(SD_Struct*, SD_ControlPoints*, svKey, int) const;
    // Each case pairs a node type with a getter for one of its point sets and the copy method
    // meant for that set.
    struct Case {
        const char* type;
        SD_ControlPoints* (*set)(SD_Struct*);
        Copy copy;
    };
    const Case cases[] = {
        {"Horn", [](SD_Struct* n) { return &static_cast<SD_Horn*>(n->type_record)->knots; },
         &svKeySequence::copyHornKnotsToKeys},
        {"Horn", [](SD_Struct* n) { return &static_cast<SD_Horn*>(n->type_record)->shape_knots; },
         &svKeySequence::copyPointSetToKeys},
        {"Tree", [](SD_Struct* n) { return &static_cast<SD_Tree*>(n->type_record)->knots; },
         &svKeySequence::copyTreeKnotsToKeys},
        {"Leaf", [](SD_Struct* n) { return &static_cast<SD_Leaf*>(n->type_record)->shape_knots; },
         &svKeySequence::copyLeafShapeKnotsToKeys},
        {"Revo", [](SD_Struct* n) { return &static_cast<SD_Revo*>(n->type_record)->shape_knots; },
         &svKeySequence::copyRevoShapeKnotsToKeys},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        svKeySequence seq(fresh_animation({0.5f}));
        const std::string name = seq.addStruct(c.type);
        SD_Struct* edited = node_in_key(seq.pointer(), 0, name.c_str());
        ASSERT_NE(edited, nullptr);
        PointList* points = set_points(c.set(edited));
        ASSERT_TRUE(points && points->count > 0);
        // The first point's x and the last point's y are marked so the copies can be checked at
        // both ends.
        points->points[0][0] = 0.625f;
        points->points[points->count - 1][1] = -0.375f;
        // Mode 2 with a default key copies from the first key on, so keys 1 and 2 must match the
        // edit.
        EXPECT_TRUE((seq.*c.copy)(edited, c.set(edited), svKey(), 2));
        for (int k = 1; k < 3; ++k) {
            SD_Struct* twin = node_in_key(seq.pointer(), k, name.c_str());
            ASSERT_NE(twin, nullptr) << "key " << k << " lost the component";
            const PointList* copied = set_points(c.set(twin));
            ASSERT_NE(copied, nullptr) << k;
            ASSERT_EQ(copied->count, points->count) << k;
            EXPECT_EQ(copied->points[0][0], 0.625f) << k;
            EXPECT_EQ(copied->points[copied->count - 1][1], -0.375f) << k;
        }
    }
}

// A set that is not the node's own copies nothing and says so.
TEST_F(Handles, PointSetCopiesRefuseAnotherNodesSet)
{
    svKeySequence seq(fresh_animation({0.5f}));
    seq.addStruct("Horn");
    seq.addStruct("Tree");
    SD_Struct* horn = node_in_key(seq.pointer(), 0, "Horn");
    SD_Struct* tree = node_in_key(seq.pointer(), 0, "Tree");
    SD_ControlPoints* tree_knots = &static_cast<SD_Tree*>(tree->type_record)->knots;
    set_points(tree_knots)->points[0][0] = 0.625f;
    testing::internal::CaptureStderr();
    // Each call here pairs a node with a set or method that does not match it, and all three are
    // refused: Horn knots from the Tree, Tree knots from the Horn, and the Tree's own knots
    // through copyPointSetToKeys.
    EXPECT_FALSE(seq.copyHornKnotsToKeys(horn, tree_knots, svKey(), 2));
    EXPECT_FALSE(seq.copyTreeKnotsToKeys(horn, &static_cast<SD_Horn*>(horn->type_record)->knots, svKey(), 2));
    EXPECT_FALSE(seq.copyPointSetToKeys(tree, tree_knots, svKey(), 2));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("'Horn': the points are none of the component's, not copied to the other keys !!!\n"),
              std::string::npos)
        << said;
    // The Tree's marked knot reached no other key.
    for (int k = 1; k < 3; ++k) {
        ASSERT_NE(node_in_key(seq.pointer(), k, "Horn"), nullptr);
        EXPECT_NE(set_points(&static_cast<SD_Tree*>(node_in_key(seq.pointer(), k, "Tree")->type_record)->knots)
                      ->points[0][0],
                  0.625f);
    }
}

// A subtree copy that one key cannot take is made in no key and reported.
TEST_F(Handles, SubtreeCopyThatFailsInOneKeyChangesNoKey)
{
    svKeySequence seq(fresh_animation({0.5f}));
    seq.addStruct("Simple");
    // With "Simple" gone from key 2, the subtree copy fails there; keys 0 and 1 must be left
    // without "Simple_copy" as well.
    SD_scene_remove_node(SD_keyseq_key_at(seq.pointer(), 2)->scene, "Simple");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(seq.copyStructTree("Simple"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("'Simple': its subtree cannot be copied"), std::string::npos);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(node_in_key(seq.pointer(), k, "Simple_copy"), nullptr) << k;
}

// Component nodes: creation per kind, names, deep copies that leave their
// source alone, interpolation and samples, take-over, parameter addressing
// and the type record exchange.
#include "model/node.h"

#include "devices/bit_set.h"
#include "devices/heap.h"
#include "devices/mapping.h"
#include "devices/quality.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/param_follow.h"
#include "model/primitive.h"
#include "model/script_compile.h"
#include "model/script_record.h"
#include "model/script_value.h"
#include "model/tree_record.h"
#include "model/value_records.h"
#include "runtime/memory.h"
#include "tests/devices/node_fixture.h"
#include "tests/support/primitive_compare.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

using sylvo_test::kind_names;
using sylvo_test::names_of;
using sylvo_test::NodeTest;

struct NodePtr {
    SD_Struct* p;
    explicit NodePtr(SD_Struct* n) : p(n) {}
    ~NodePtr() { SD_node_free(p); }
    SD_Struct* operator->() const { return p; }
    SD_Struct* get() const { return p; }
};

// Each row is one kind with the name and primitive kind it must end up with. The "Camera" row
// shows that a camera takes the name "Camera" whatever name is passed, and its group name follows
// that name too.
TEST_F(NodeTest, CreationPerKind)
{
    struct Case {
        const char* type;
        const char* name;      // the node's name after creation
        const char* primitive; // kind name of its primitive
    } const cases[] = {
        {"Simple", "n", "Undefined"},   {"Horn", "n", "Tube"},      {"Hydra", "n", "Undefined"},
        {"Wreath", "n", "Undefined"},   {"MetaMesh", "n", "Undefined"}, {"FFD", "n", "Undefined"},
        {"HyperPatch", "n", "Undefined"}, {"World", "n", "Undefined"}, {"Tree", "n", "Tube"},
        {"Instance", "n", "Undefined"}, {"PhiBall", "n", "Undefined"}, {"Leaf", "n", "Area"},
        {"Leaf_Heart", "n", "Area"},    {"Camera", "Camera", "Undefined"}, {"Revo", "n", "Tube"},
        {"Import", "n", "Undefined"},   {"Script", "n", "Undefined"}, {"Prune", "n", "Sphere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // NodePtr frees the node when each loop pass ends, so a failed ASSERT in a later pass
        // still releases the nodes made before it.
        NodePtr n(SD_node_create(c.type, "n"));
        ASSERT_NE(n.get(), nullptr);
        EXPECT_STREQ(n->type_name, c.type);
        EXPECT_EQ(n->type_code, SD_type_code(c.type));
        // The type record starts with its kind name as a C string, so reading it as text must give
        // back the type asked for.
        EXPECT_STREQ(static_cast<const char*>(n->type_record), c.type);
        EXPECT_STREQ(n->name, c.name);
        EXPECT_STREQ(n->group_name, c.name);
        EXPECT_STREQ(n->primitive->kind_name, c.primitive);
        // Among all the kinds only Instance starts with unit 1.
        EXPECT_EQ(n->unit, std::strcmp(c.type, "Instance") == 0 ? 1 : 0);
        ASSERT_NE(n->mapping, nullptr);
        // 27 is a lower bound for every kind; kinds with larger type records add more float
        // entries on top.
        EXPECT_GE(n->mapping->fvalues->count, 27); // transforms and primitive at least
        ASSERT_NE(n->heap, nullptr);
        // A new heap exists but holds nothing, and a new node has no switch bits until something
        // assigns them.
        EXPECT_EQ(n->heap->count, 0);
        EXPECT_EQ(n->switches, nullptr);
        EXPECT_NE(n->device_link, nullptr);
        EXPECT_NE(n->quality, nullptr);
        EXPECT_NE(n->mutation, nullptr);
        EXPECT_EQ(n->enabled, 1);
        EXPECT_EQ(n->photo_dir, 1);
        EXPECT_EQ(n->quant.value, -1);
        EXPECT_FLOAT_EQ(n->quant.weights[0], 2.0f);
        EXPECT_EQ(n->recursion[0].value, 1);
        EXPECT_EQ(n->recursion[0].max, 300);
        // Both quant.value and quantisation start at -1; SampleWithQuantUnsetKeepsQuantisation
        // relies on that start.
        EXPECT_FLOAT_EQ(n->quantisation, -1);
        // Stamping: the node's own parameters and its transform's.
        EXPECT_EQ(n->recursion[1].owner_flags, SD_OWNER_NODE);
        // A parameter's offset is measured from its owner's base, which for node parameters is the
        // SD_Struct itself, so photo[0] carries offsetof(SD_Struct, photo).
        EXPECT_EQ(n->photo[0].offset, int(offsetof(SD_Struct, photo)));
        EXPECT_EQ(n->cull_pos[0].z.owner_flags, SD_OWNER_NODE);
        // Flags 9 are among those that ParameterAddressing resolves to the node's own transform,
        // while 24 (0x18) on the bounds' rotate resolves to the bounds' transform.
        EXPECT_EQ(n->transform->scale.x.owner_flags, 9);
        EXPECT_EQ(n->bounds->sph_radius[0].owner_flags, SD_OWNER_BOUNDS);
        EXPECT_EQ(n->bounds->transform->rotate.y.owner_flags, 24);
    }
}

// Some kinds overwrite the general defaults after creation; each check reads one such overwritten
// value.
TEST_F(NodeTest, KindAdjustments)
{
    NodePtr heart(SD_node_create("Leaf_Heart", "h"));
    EXPECT_EQ(heart->primitive->points[1].value, 10);
    EXPECT_EQ(heart->primitive->points[0].max, 100);
    EXPECT_EQ(heart->primitive->points[0].owner_flags, SD_OWNER_PRIMITIVE);
    NodePtr leaf(SD_node_create("Leaf", "l"));
    // A Leaf's texture_scale_t starts equal to the segments value in its own leaf record, so the
    // two start out matched.
    EXPECT_FLOAT_EQ(leaf->primitive->texture_scale_t[0].value,
                    static_cast<SD_Leaf*>(leaf->type_record)->segments[0].value);
    NodePtr tree(SD_node_create("Tree", "t"));
    EXPECT_EQ(tree->primitive->separator, 1);
    EXPECT_EQ(tree->primitive->simple_triangulation, 1);
    NodePtr revo(SD_node_create("Revo", "r"));
    EXPECT_EQ(revo->primitive->points[0].value, 8);
    NodePtr prune(SD_node_create("Prune", "p"));
    EXPECT_FLOAT_EQ(prune->primitive->transform->translate.z.value, 12);
    EXPECT_FLOAT_EQ(prune->primitive->transform->scale.y.value, 18);
    // With the identity matrix matrix[0] would be 1; 18 shows the matrix is built from the Prune
    // transform after its values are set.
    EXPECT_FLOAT_EQ(prune->primitive->transform->matrix[0], 18);
    EXPECT_FLOAT_EQ(prune->primitive->alpha[0].value, 0.3f);
    EXPECT_EQ(prune->primitive->use_gfx_color, 1);
}

// A kind name or node name of 30 characters is refused, while 29 characters is still accepted. An
// unknown kind also gives null.
TEST_F(NodeTest, CreationFailures)
{
    EXPECT_EQ(SD_node_create("Bush", "b"), nullptr);
    EXPECT_EQ(SD_node_create("Horn", std::string(30, 'a').c_str()), nullptr);
    EXPECT_EQ(SD_node_create(std::string(30, 'H').c_str(), "b"), nullptr);
    NodePtr ok(SD_node_create("Horn", std::string(29, 'a').c_str()));
    EXPECT_NE(ok.get(), nullptr);
    // The root node is a camera named "Root" rather than an ordinary node.
    NodePtr root(SD_node_create_root());
    EXPECT_STREQ(root->name, "Root");
    EXPECT_EQ(root->type_code, SD_TYPE_CAMERA);
}

TEST_F(NodeTest, WithoutInstalledRecordsNoNodeIsMade)
{
    // With the record ops cleared, neither a single node nor a node collection can be made.
    SD_node_record_ops_set(nullptr);
    EXPECT_EQ(SD_node_create("Horn", "h"), nullptr);
    EXPECT_EQ(SD_nodes_new(), nullptr);
    // The ops are installed again because the fixture state carries over, and later tests need
    // working records.
    SD_node_records_install();
}

TEST_F(NodeTest, GroupNameFollowsRename)
{
    struct Case {
        const char* group; // before the rename
        const char* after;
    } const cases[] = {
        {"", "New"},       // empty: follows
        {"Old", "New"},    // equal to the old name: follows
        {"Default", "New"}, // "Default": follows
        {"Other", "Other"}, // its own group stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        NodePtr n(SD_node_create("Simple", "Old"));
        // strcpy writes the group name directly. SD_node_set_group_name would turn "Default" into
        // "", as shown below, so the setter cannot set up the "Default" case.
        std::strcpy(n->group_name, c.group);
        EXPECT_EQ(SD_node_set_name(n.get(), "New"), 1);
        EXPECT_STREQ(n->name, "New");
        EXPECT_STREQ(n->group_name, c.after);
    }
    NodePtr n(SD_node_create("Simple", "a"));
    EXPECT_EQ(SD_node_set_group_name(n.get(), "Default"), 1);
    EXPECT_STREQ(n->group_name, "");
    // A 30-character name is refused the same way as at creation, and the old name stays.
    EXPECT_EQ(SD_node_set_name(n.get(), std::string(30, 'x').c_str()), 0);
    EXPECT_STREQ(n->name, "a");
}

TEST_F(NodeTest, CopyIsDeepAndLeavesTheSourceAlone)
{
    NodePtr src(SD_node_create("Horn", "h"));
    src->enabled = 0;
    src->link_id = 7;
    src->mutation->last_time = 1234;
    // A 20-bit switch set with bit 3 cleared, so the copy must match a cleared bit and not only
    // set ones.
    src->switches = SD_bitset_new(20);
    SD_bitset_set(src->switches, 3, 0);
    SD_heap_set(src->heap, 1.5f, 2);
    SD_node_add_child(src.get(), "c");
    SD_node_set_script(src.get(), "when Collision");
    SD_node_set_comment(src.get(), "note");
    src->quality->flags = 4;
    // A Horn's type list is its ribs name list, which is why SD_node_type_list on the copy returns
    // "rib".
    SD_namelist_add(static_cast<SD_Horn*>(src->type_record)->ribs, "rib");

    // Every part the source holds is changed before copying, so each check below shows whether the
    // copy duplicates that part or resets it.
    NodePtr c(SD_node_copy(src.get()));
    ASSERT_NE(c.get(), nullptr);
    // The source is untouched; the copy is enabled, unlinked and unclocked.
    EXPECT_EQ(src->enabled, 0);
    EXPECT_EQ(src->link_id, 7);
    EXPECT_EQ(src->mutation->last_time, 1234);
    EXPECT_EQ(c->enabled, 1);
    EXPECT_EQ(c->link_id, 0);
    EXPECT_EQ(c->mutation->last_time, 0);
    // The heap is not copied.
    EXPECT_EQ(src->heap->count, 2);
    EXPECT_EQ(c->heap->count, 0);
    // Everything else is the copy's own.
    EXPECT_EQ(SD_bitset_test(c->switches, 3), 0);
    SD_bitset_set(c->switches, 3, 1);
    EXPECT_EQ(SD_bitset_test(src->switches, 3), 0);
    // The script pointers differ while the text is equal, so the copy owns its own string.
    EXPECT_NE(c->script, src->script);
    EXPECT_STREQ(c->script, "when Collision");
    EXPECT_STREQ(c->comment, "note");
    EXPECT_EQ(c->quality->flags, 4);
    EXPECT_EQ(names_of(c->children), std::vector<std::string>{"c"});
    EXPECT_EQ(names_of(SD_node_type_list(c.get())), std::vector<std::string>{"rib"});
    EXPECT_NE(c->type_record, src->type_record);
    EXPECT_NE(c->transform, src->transform);
    EXPECT_NE(c->primitive, src->primitive);
    EXPECT_NE(c->mapping, src->mapping);
    EXPECT_NE(c->device_link, src->device_link);
    // Adding a child to the copy leaves the source with one child, so the children lists are
    // separate.
    SD_node_add_child(c.get(), "d");
    EXPECT_EQ(SD_node_child_count(src.get()), 1);
}

// Two key nodes over times 0 and 1 with three samples.
void sample_pair(SD_Struct* node, SD_Struct* other)
{
    SD_Struct* keys[] = {node, other};
    const float times[] = {0, 1};
    // Two keys and three samples are asked for. ASSERT inside a void helper returns only from the
    // helper, so the calling test goes on after a failure.
    ASSERT_EQ(SD_node_interpolate(node, keys, times, 2, 3, 0), 1);
}

TEST_F(NodeTest, SampleWithQuantUnsetKeepsQuantisation)
{
    struct Case {
        int quant;
        float quantisation;
    } const cases[] = {{-1, -1}, {5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quant);
        NodePtr n(SD_node_create("Horn", "h"));
        n->quant.value = c.quant;
        // The copy is taken after quant is set, so both keys carry the same quant.
        NodePtr other(SD_node_copy(n.get()));
        sample_pair(n.get(), other.get());
        EXPECT_EQ(SD_node_set_sample(n.get(), 1), 1);
        EXPECT_EQ(n->quant.value, c.quant);
        EXPECT_FLOAT_EQ(n->quantisation, c.quantisation);
    }
}

TEST_F(NodeTest, InterpolationGivesANewEmptyHeapAndSamples)
{
    NodePtr a(SD_node_create("Simple", "s"));
    NodePtr b(SD_node_copy(a.get()));
    a->photo[0].value = 0;
    b->photo[0].value = 1;
    // Whatever the heap held before, interpolation replaces it with an empty heap, so count goes
    // from 3 to 0.
    SD_heap_set(a->heap, 1, 3);
    sample_pair(a.get(), b.get());
    EXPECT_EQ(a->heap->count, 0);
    // Three samples span times 0 to 1. The last one, index 2, lies at time 1 and takes b's photo
    // value 1.
    ASSERT_EQ(SD_node_set_sample(a.get(), 2), 1);
    EXPECT_FLOAT_EQ(a->photo[0].value, 1);
    a->type_code = 0;
    // Type code 0 matches no kind, so sampling is refused. The code is restored before NodePtr
    // frees the node.
    EXPECT_EQ(SD_node_set_sample(a.get(), 0), 0);
    a->type_code = SD_TYPE_SIMPLE;
}

TEST_F(NodeTest, ParameterAddressing)
{
    NodePtr n(SD_node_create("Horn", "h"));
    // The address for each flags value is its base plus the offset passed in, 16 here. Flags 12
    // resolve to the primitive's transform, not to the primitive itself, and both 8 and 9 resolve
    // to the node transform.
    char* prim = reinterpret_cast<char*>(n->primitive);
    struct Case {
        int flags;
        char* base;
    } const cases[] = {
        {12, reinterpret_cast<char*>(n->primitive->transform)}, // not the primitive
        {4, prim},
        {0x18, reinterpret_cast<char*>(n->bounds->transform)},
        {2, static_cast<char*>(n->type_record)},
        {8, reinterpret_cast<char*>(n->transform)},
        {9, reinterpret_cast<char*>(n->transform)},
        {0x20, reinterpret_cast<char*>(n->quality)},
        {1, reinterpret_cast<char*>(n.get())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(SD_node_param_address(n.get(), c.flags, 16), c.base + 16);
    }
    // A rule reference: offset, kind, flags.
    struct {
        int32_t offset;
        int16_t kind;
        int16_t flags;
    } ref{int32_t(offsetof(SD_Struct, photo)), SD_KIND_FVALUE, SD_OWNER_NODE};
    EXPECT_EQ(SD_node_param_at(n.get(), &ref), &n->photo[0]);
}

TEST_F(NodeTest, ScriptValueTablesAreAddressed)
{
    NodePtr n(SD_node_create("Script", "s"));
    auto* script = static_cast<SD_Script*>(n->type_record);
    ASSERT_NE(script->env, nullptr);
    // The check runs only when the script environment has a parameter table; flags 0x102 then
    // address its items array.
    if (script->env->parameters) {
        EXPECT_EQ(SD_node_param_address(n.get(), 0x102, 8),
                  reinterpret_cast<char*>(script->env->parameters->items) + 8);
    }
    NodePtr horn(SD_node_create("Horn", "h"));
    // A Horn has no script environment, so the same flags give null instead of an address.
    EXPECT_EQ(SD_node_param_address(horn.get(), 0x102, 8), nullptr);
}

TEST_F(NodeTest, PutParametersFindTheSameParameter)
{
    NodePtr a(SD_node_create("Horn", "a"));
    NodePtr b(SD_node_create("Horn", "b"));
    b->photo[0].value = 0.5f;
    // b's parameter carries its offset and owner flags, so a's parameter at the same place is
    // found and takes b's value.
    EXPECT_EQ(SD_node_put_fvalue(a.get(), &b->photo[0]), 1);
    EXPECT_FLOAT_EQ(a->photo[0].value, 0.5f);
    // A transform value refreshes the matrix of its transform.
    b->primitive->transform->translate.x.value = 3;
    EXPECT_EQ(SD_node_put_fvalue(a.get(), &b->primitive->transform->translate.x), 1);
    EXPECT_FLOAT_EQ(a->primitive->transform->translate.x.value, 3);
    // matrix[12] holds the x translation, so 3 there shows the matrix was rebuilt after the value
    // was put.
    EXPECT_FLOAT_EQ(a->primitive->transform->matrix[12], 3);
    b->recursion[0].value = 4;
    EXPECT_EQ(SD_node_put_ivalue(a.get(), &b->recursion[0]), 1);
    EXPECT_EQ(a->recursion[0].value, 4);
    SD_range_set(&b->existence, 0.25f, 0.5f);
    EXPECT_EQ(SD_node_put_range(a.get(), &b->existence), 1);
    EXPECT_FLOAT_EQ(a->existence.begin, 0.25f);
    b->transform->scale.x.value = 2;
    // Putting a whole transform also rebuilds the matrix: scale.x 2 appears as matrix[0] 2.
    EXPECT_EQ(SD_node_put_transform(a.get(), b->transform), 1);
    EXPECT_FLOAT_EQ(a->transform->matrix[0], 2);
    EXPECT_EQ(SD_node_put_primitive(a.get(), b.get()), 1);
}

TEST_F(NodeTest, TypeRecordExchange)
{
    NodePtr n(SD_node_create("Simple", "n"));
    // A null record is refused.
    EXPECT_EQ(SD_node_set_typerec(n.get(), nullptr), 0);
    SD_Mapping* before = n->mapping;
    // The new record sets the type name and code and builds a fresh mapping, so the old mapping
    // pointer is gone.
    EXPECT_EQ(SD_node_set_typerec(n.get(), SD_horn_new()), 1);
    EXPECT_STREQ(n->type_name, "Horn");
    EXPECT_EQ(n->type_code, SD_TYPE_HORN);
    EXPECT_NE(n->mapping, nullptr);
    EXPECT_NE(n->mapping, before);
}

TEST_F(NodeTest, FailedMappingKeepsTheNodeAsItWas)
{
    NodePtr n(SD_node_create("Horn", "n"));
    void* old_record = n->type_record;
    SD_Mapping* old_mapping = n->mapping;
    SD_NodeRecordOps failing = *SD_node_record_ops();
    // Only mapping_create is replaced, so the exchange fails at the mapping step with every other
    // op left intact.
    failing.mapping_create = [](SD_Struct*) { return 0; };
    SD_node_record_ops_set(&failing);
    SD_Tree* tree = SD_tree_new();
    EXPECT_EQ(SD_node_set_typerec(n.get(), tree), 0);
    // The working ops are installed right after the call because failing is a local whose address
    // is installed, and later tests need real ops.
    SD_node_records_install();
    EXPECT_EQ(n->type_record, old_record);
    EXPECT_EQ(n->mapping, old_mapping);
    EXPECT_STREQ(n->type_name, "Horn");
    EXPECT_EQ(n->type_code, SD_TYPE_HORN);
    // A refused record is not taken over by the node, so the test must free it.
    SD_tree_free(tree); // still ours
    // Copying after the failed exchange succeeds, so the node is still whole.
    NodePtr copy(SD_node_copy(n.get()));
    EXPECT_NE(copy.get(), nullptr);
}

TEST_F(NodeTest, TakeOverGivesTargetsTheSourceSettings)
{
    NodePtr src(SD_node_create("Horn", "src"));
    NodePtr t1(SD_node_create("Horn", "t1"));
    // t2 is a Leaf, so the Horn length from src does not reach its record; only t1 gets length max
    // 77.
    NodePtr t2(SD_node_create("Leaf", "t2")); // another kind: its record is left alone
    src->switches = SD_bitset_new(5);
    src->hide = 1;
    src->photo_mode = 1;
    SD_node_set_comment(src.get(), "c");
    SD_node_set_group_name(src.get(), "grp");
    SD_range_set(&src->existence, 0.1f, 0.9f);
    src->cull_pos[0].x.value = 42;
    static_cast<SD_Horn*>(src->type_record)->length[0].max = 77;
    // src is also in the target list; take-over leaves it as it was, as the name check shows.
    SD_Struct* targets[] = {src.get(), t1.get(), t2.get()};
    EXPECT_EQ(SD_node_take_over(src.get(), targets, 3), 1);
    for (SD_Struct* t : {t1.get(), t2.get()}) {
        SCOPED_TRACE(t->name);
        EXPECT_NE(t->switches, nullptr);
        // Each target gets its own switch set rather than a pointer to the source's.
        EXPECT_NE(t->switches, src->switches);
        EXPECT_EQ(t->hide, 1);
        EXPECT_EQ(t->photo_mode, 1);
        EXPECT_STREQ(t->comment, "c");
        EXPECT_STREQ(t->group_name, "grp");
        EXPECT_FLOAT_EQ(t->existence.end, 0.9f);
        EXPECT_FLOAT_EQ(t->cull_pos[0].x.value, 42);
    }
    EXPECT_FLOAT_EQ(static_cast<SD_Horn*>(t1->type_record)->length[0].max, 77);
    EXPECT_STREQ(src->name, "src");
    // A target count of 0 returns 0.
    EXPECT_EQ(SD_node_take_over(src.get(), targets, 0), 0);
}

TEST_F(NodeTest, AllKindsLiveCleanly)
{
    // Each kind goes through create, copy, interpolate, sample, take-over, copying a sampled node
    // and refreshing its transforms, so these steps are checked together on every kind.
    for (const std::string& kind : kind_names()) {
        SCOPED_TRACE(kind);
        NodePtr a(SD_node_create(kind.c_str(), "a"));
        ASSERT_NE(a.get(), nullptr);
        NodePtr b(SD_node_copy(a.get()));
        ASSERT_NE(b.get(), nullptr);
        SD_Struct* keys[] = {a.get(), b.get()};
        const float times[] = {0, 1};
        EXPECT_EQ(SD_node_interpolate(a.get(), keys, times, 2, 4, 1), 1);
        EXPECT_EQ(SD_node_set_sample(a.get(), 3), 1);
        EXPECT_EQ(SD_node_take_over(a.get(), keys, 2), 1);
        NodePtr c(SD_node_copy(a.get())); // a copy of a sampled node
        ASSERT_NE(c.get(), nullptr);
        EXPECT_EQ(SD_node_refresh_transforms(c.get()), 1);
    }
}

TEST_F(NodeTest, LinksOfTheTypeList)
{
    NodePtr a(SD_node_create("Tree", "a"));
    NodePtr b(SD_node_create("Tree", "b"));
    SD_node_add_child(a.get(), "x");
    SD_node_add_leaf(a.get(), "y");
    SD_namelist_add(SD_node_type_list(a.get()), "z");
    SD_node_add_child(b.get(), "old");
    // Copying links replaces b's own children, so "old" is gone. b then holds a's children, leafs
    // and type list entries.
    ASSERT_EQ(SD_node_copy_links(b.get(), a.get()), 1);
    EXPECT_EQ(names_of(b->children), std::vector<std::string>{"x"});
    EXPECT_EQ(names_of(b->leafs), std::vector<std::string>{"y"});
    EXPECT_EQ(names_of(SD_node_type_list(b.get())), std::vector<std::string>{"z"});
    // Clearing empties all three lists of b while a keeps its child.
    ASSERT_EQ(SD_node_clear_links(b.get()), 1);
    EXPECT_EQ(SD_node_child_count(b.get()), 0);
    EXPECT_EQ(SD_node_leaf_count(b.get()), 0);
    EXPECT_EQ(SD_namelist_count(SD_node_type_list(b.get())), 0);
    EXPECT_EQ(SD_node_child_count(a.get()), 1);
    EXPECT_EQ(SD_node_set_child_flag(a.get(), "x", 0), 1);
    EXPECT_EQ(SD_node_child_flag(a.get(), "x"), 0);
    // A missing child also reads 0, so a 0 result cannot tell a cleared flag from an absent child.
    EXPECT_EQ(SD_node_child_flag(a.get(), "missing"), 0);
}

TEST_F(NodeTest, TriggersAndOddments)
{
    NodePtr n(SD_node_create("Instance", "i"));
    // Trigger 512 gives step 0.01 and trigger 2048 gives step 1.
    EXPECT_EQ(SD_node_set_trigger(n.get(), 512), 1);
    EXPECT_FLOAT_EQ(n->mutation->step, 0.01f);
    EXPECT_EQ(SD_node_set_trigger(n.get(), 2048), 1);
    EXPECT_FLOAT_EQ(n->mutation->step, 1);
    // Clearing the trigger zeroes level and drops the low bits 0x7 of state; bit 0x10 survives.
    n->mutation->state = 0x7 | 0x10;
    EXPECT_EQ(SD_node_clear_trigger(n.get()), 1);
    EXPECT_FLOAT_EQ(n->mutation->level, 0);
    EXPECT_EQ(n->mutation->state, 0x10);
    // Instance nodes empty their heap on reset; others keep it.
    SD_heap_set(n->heap, 1, 2);
    EXPECT_EQ(SD_node_reset_heap(n.get()), 1);
    EXPECT_EQ(n->heap->count, 0);
    NodePtr h(SD_node_create("Horn", "h"));
    SD_heap_set(h->heap, 1, 2);
    SD_node_reset_heap(h.get());
    EXPECT_EQ(h->heap->count, 2);
    // For a Horn the primitive flag equals the texture field of the Tube entry in
    // SD_primitive_kinds.
    EXPECT_EQ(SD_node_primitive_flag(h.get()), SD_primitive_kinds[SD_PRIMITIVE_TUBE].texture);
    EXPECT_EQ(SD_node_horn_set_mode(h.get(), 1), 1);
    // The horn mode is refused on a node that is not a Horn.
    EXPECT_EQ(SD_node_horn_set_mode(n.get(), 1), 0);
    EXPECT_STREQ(SD_core_version_suffix(), "-Core");
    // For 3 and 10 the result is 7.
    EXPECT_EQ(SD_int_difference(3, 10), 7);
    SD_set_camera_align_flag(1);
    EXPECT_EQ(SD_camera_align_flag(), 1);
    // The camera align flag belongs to no node, so it is set back to 0 for the tests that follow.
    SD_set_camera_align_flag(0);
}

TEST_F(NodeTest, LinkIdentifiersWrapAt248)
{
    NodePtr n(SD_node_create("Simple", "n"));
    // The first id is taken as a starting point, since its value is not known.
    SD_node_assign_link_id(n.get());
    int prev = n->link_id;
    for (int i = 0; i < 300; ++i) {
        SD_node_assign_link_id(n.get());
        // Each new id is the previous plus one, modulo 248, so 247 is followed by 0. Running 300
        // rounds passes the wrap at least once.
        EXPECT_EQ(n->link_id, (prev + 1) % 248);
        prev = n->link_id;
    }
}

TEST_F(NodeTest, TypeRecordsOfAnyKindAreReleasedByName)
{
    // Each kind code from 1 to SD_TYPE_COUNT makes a record through its kind ops and frees it
    // through the one name-based release.
    for (int code = 1; code <= SD_TYPE_COUNT; ++code)
        SD_typerec_free(SD_kind_ops(code)->make());
    // The block is zero-filled and starts with a name that matches no kind; freeing it shows such
    // a record is still released. A null record is also accepted.
    char* plain = static_cast<char*>(Mem_calloc(1, 64));
    std::strcpy(plain, "Nothing");
    SD_typerec_free(plain);
    SD_typerec_free(nullptr);
}

// A reader creates nodes without the primitive and the transform and adds
// the defaults only when the file gave none: node, transform and primitive
// must be those SD_node_create makes, byte for byte, for every kind, whether
// both are added at once or one after the other.
TEST_F(NodeTest, DefaultsAddedLaterEqualTheCreatedOnes)
{
    const sylvo_test::EveryHelpTopic topics; // a missed topic shows
    for (const std::string& kind : kind_names()) {
        SCOPED_TRACE(kind);
        NodePtr made(SD_node_create(kind.c_str(), "n"));
        // A bare node has neither primitive nor transform, and add_defaults must supply both.
        NodePtr later(SD_node_create_bare(kind.c_str(), "n"));
        NodePtr apart(SD_node_create_bare(kind.c_str(), "n"));
        ASSERT_NE(made.get(), nullptr);
        ASSERT_NE(later.get(), nullptr);
        ASSERT_NE(apart.get(), nullptr);
        EXPECT_EQ(later->primitive, nullptr);
        EXPECT_EQ(later->transform, nullptr);
        ASSERT_EQ(SD_node_add_defaults(later.get(), kind.c_str()), 1);
        // One of them read: the other is added alone.
        apart->transform = SD_transform_pair_new();
        ASSERT_EQ(SD_node_add_defaults(apart.get(), kind.c_str()), 1);
        SD_transform_free(apart->transform);
        apart->transform = nullptr;
        SD_Primitive* kept = apart->primitive;
        ASSERT_EQ(SD_node_add_defaults(apart.get(), kind.c_str()), 1);
        // The primitive added before is kept rather than replaced.
        EXPECT_EQ(apart->primitive, kept);
        // The transform is a pair of SD_Transform records placed back to back, so both are
        // compared byte for byte.
        EXPECT_EQ(std::memcmp(made->transform, apart->transform, 2 * sizeof(SD_Transform)), 0);
        EXPECT_TRUE(sylvo_test::same_primitive(made->primitive, apart->primitive));
        EXPECT_TRUE(sylvo_test::same_primitive(made->primitive, later->primitive));
        // The node's own bytes, its owned pointers left out.
        SD_Struct a, b;
        // a and b are byte copies of the two nodes. After SD_node_clear, memcmp compares every
        // field except the owned pointers.
        std::memcpy(static_cast<void*>(&a), made.get(), sizeof a);
        std::memcpy(static_cast<void*>(&b), later.get(), sizeof b);
        SD_node_clear(&a);
        SD_node_clear(&b);
        EXPECT_EQ(std::memcmp(static_cast<void*>(&a), static_cast<void*>(&b), sizeof a), 0);
        EXPECT_EQ(std::memcmp(made->transform, later->transform, 2 * sizeof(SD_Transform)), 0);
        // The mapping's four access lists must match in count and in every entry, so both nodes
        // address their parameters the same way.
        for (int list = 0; list < 4; ++list) {
            const SD_AccessList* x = SD_mapping_list(made->mapping, list);
            const SD_AccessList* y = SD_mapping_list(later->mapping, list);
            ASSERT_EQ(x->count, y->count);
            EXPECT_EQ(std::memcmp(x->entries, y->entries, sizeof(SD_Access) * size_t(x->count)), 0);
        }
    }
    // A null node is refused.
    EXPECT_EQ(SD_node_add_defaults(nullptr, "Simple"), 0);
}

} // namespace

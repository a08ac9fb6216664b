/*
 * Tests the object tree runtime through small test classes. A class function answers queries when
 * given a null record (value 0 asks for the record size, any other value for the allocation mode)
 * and fills in the record otherwise. Objects own arrays of slots; each slot names a class, a value
 * and an optional param, and once created points to its child. Callbacks shared by every test
 * object count destroys, record visit order and log events in globals that SetUp resets, and the
 * tests check creation, slot growth, numbering, sizes, class paths, destruction, walks and
 * replacement through those counts.
 */
#include "runtime/object.h"

#include "runtime/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// ------------------------------------------------------------ test classes

int g_destroyed = 0;
// Values of visited objects in call order, so tests can check the order of a walk.
std::vector<int> g_visited;
// Text logged by post_create hooks, e.g. "post 2" for a child of value 2.
std::vector<std::string> g_events;

// Installed as every test object's destroy callback, so g_destroyed equals the number of objects
// whose destroy ran.
void count_destroy(cro_object*) { ++g_destroyed; }
void record_visit(cro_object* o) { g_visited.push_back(o->value); }

// A class stores its path, itself, the kind, parent and value, like every
// class of the system; the ones below differ in path, size and expand.
template <const char* Path, uint32_t Kind>
int init_common(cro_object* obj, int value, cro_object* parent, cro_class_fn self)
{
    obj->path = Path;
    obj->class_fn = self;
    obj->kind = Kind;
    obj->parent = parent;
    obj->value = value;
    // Every object starts with the counting destroy and the recording visit; tests overwrite them
    // per object where order matters.
    obj->destroy = count_destroy;
    obj->visit = record_visit;
    return 0;
}

constexpr char kLeafPath[] = "Base|AG|GFX|CM|Points";
// With a record, the class frees param, so param ownership passes to the class through
// cro_object_new and cro_child_create; free does nothing for slots that carry no param.
int leaf_class(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(cro_object)) : CRO_ALLOC_ARENA;
    std::free(param);
    return init_common<kLeafPath, 0x7>(obj, value, parent, leaf_class);
}

// A record bigger than 32 KB: its class data follows the base record.
struct BigRecord {
    cro_object base;
    unsigned char data[40000];
};
constexpr char kBigPath[] = "Base|Big";
int big_class(cro_object* obj, int value, cro_object* parent, void*)
{
    // Reports the whole BigRecord as its size and asks for heap allocation, so the runtime must
    // allocate the 40000-byte tail along with the base record.
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(BigRecord)) : CRO_ALLOC_HEAP;
    auto* big = reinterpret_cast<BigRecord*>(obj);
    big->data[sizeof big->data - 1] = 7; // the whole record is there
    return init_common<kBigPath, 0>(obj, value, parent, big_class);
}

// Expands into three leaves while its value is above 1.
constexpr char kBranchPath[] = "Base|AG|GFX|Cull|SD|Horn";
short branch_expand(cro_object* obj)
{
    // The child_count test keeps a repeated expand from adding three more slots. Slots are only
    // filled here; the runtime creates their children later. cro_object_create starts the root at
    // value 2, so it expands.
    if (obj->value > 1 && obj->child_count == 0) {
        cro_child* slots = cro_children_add(obj, 3);
        for (int i = 0; i < 3; ++i) {
            slots[i].class_fn = leaf_class;
            slots[i].value = 10 + i;
        }
    }
    return 0;
}
int branch_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(cro_object)) : CRO_ALLOC_HEAP;
    // expand is set after init_common because init_common leaves it untouched.
    init_common<kBranchPath, 0x24001>(obj, value, parent, branch_class);
    obj->expand = branch_expand;
    return 0;
}

// Builds its children at once through the slot pattern.
short eager_expand(cro_object* obj)
{
    // Unlike branch_expand, this creates both children inside expand, so creating the root builds
    // the whole subtree at once; obj->children[1] names the same slot as slots[1].
    cro_child* slots = cro_children_add(obj, 2);
    slots[0].class_fn = leaf_class;
    slots[0].value = 20;
    slots[1].class_fn = leaf_class;
    slots[1].value = 21;
    cro_child_create(&slots[0], obj);
    cro_child_create(&obj->children[1], obj);
    return 0;
}
constexpr char kEagerPath[] = "Base|Eager";
int eager_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(cro_object)) : CRO_ALLOC_ARENA;
    init_common<kEagerPath, 0>(obj, value, parent, eager_class);
    obj->expand = eager_expand;
    return 0;
}

// A shared, long-lived object (flag 0x0002), as primitive prototypes are.
constexpr char kSharedPath[] = "Base|Shared";
int shared_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(cro_object)) : CRO_ALLOC_HEAP;
    init_common<kSharedPath, 0>(obj, value, parent, shared_class);
    // With the keep flag set, cro_destroy and cro_object_free leave the object alone until a test
    // clears the flag.
    obj->flags |= CRO_FLAG_KEEP;
    return 0;
}

cro_object* plain_root()
{
    // A leaf root of value 2 with no parent and no param.
    return cro_object_new(leaf_class, 2, nullptr);
}

// Adds one slot and creates its child at once, returning the child with its parent set to the
// given object.
cro_object* add_leaf(cro_object* parent, int value)
{
    cro_child* slot = cro_children_add(parent, 1);
    slot->class_fn = leaf_class;
    slot->value = value;
    cro_child_create(slot, parent);
    return slot->child;
}

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_destroyed = 0;
        g_visited.clear();
        g_events.clear();
    }
};

// ---------------------------------------------------------------- creation

TEST_F(ObjectTest, NewObjectIsZeroFilledIdentityAndPending)
{
    // The third argument is the class param, not a parent: leaf_class frees the 16 bytes and
    // parent stays null.
    cro_object* obj = cro_object_new(leaf_class, 5, std::malloc(16));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(obj->matrix, identity, sizeof identity), 0);
    // A new object carries only the pending flag until it is updated.
    EXPECT_EQ(obj->flags, CRO_FLAG_PENDING);
    EXPECT_EQ(obj->value, 5);
    EXPECT_EQ(obj->parent, nullptr);
    EXPECT_EQ(obj->children, nullptr);
    EXPECT_EQ(obj->child_count, 0);
    EXPECT_EQ(obj->class_fn, leaf_class);
    cro_destroy(obj);
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ObjectTest, CreateExpandsRootAndBuildsItsSlots)
{
    // Creation expands the root and builds its three slots, so destroying it later fires four
    // destroys, the root plus three leaves.
    cro_object* root = cro_object_create(branch_class);
    EXPECT_EQ(root->value, 2);
    EXPECT_EQ(root->flags & CRO_FLAG_PENDING, 0);
    ASSERT_EQ(root->child_count, 3);
    for (int i = 0; i < 3; ++i) {
        cro_object* c = root->children[i].child;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->parent, root);
        EXPECT_EQ(c->value, 10 + i);
        EXPECT_EQ(c->flags & CRO_FLAG_PENDING, 0);
        // A diagonal product of 1 checks that each created child starts from the identity matrix.
        EXPECT_EQ(c->matrix[0] * c->matrix[5] * c->matrix[10] * c->matrix[15], 1.0f);
    }
    cro_destroy(root);
    EXPECT_EQ(g_destroyed, 4);
}

TEST_F(ObjectTest, NewExpandedRunsExpandOnceWithoutCreatingSlots)
{
    // Expand has run, but the slots are not created and the object stays pending; only cro_update
    // creates the children and clears the flag.
    cro_object* root = cro_object_new_expanded(branch_class);
    EXPECT_EQ(root->child_count, 3);
    EXPECT_EQ(root->children[0].child, nullptr); // filled, not yet created
    EXPECT_NE(root->flags & CRO_FLAG_PENDING, 0);
    cro_update(root);
    EXPECT_NE(root->children[2].child, nullptr);
    EXPECT_EQ(root->flags & CRO_FLAG_PENDING, 0);
    cro_destroy(root);
}

TEST_F(ObjectTest, ChildCreateConsumesParamAndCallsPostCreateOnce)
{
    cro_object* root = plain_root();
    cro_child* slot = cro_children_add(root, 1);
    slot->class_fn = leaf_class;
    slot->value = 2;
    slot->param = std::malloc(32); // freed by the class (LeakSanitizer checks)
    slot->post_create = [](cro_object* o) { g_events.push_back("post " + std::to_string(o->value)); };
    EXPECT_EQ(cro_child_create(slot, root), 0);
    // cro_child_create takes param out of the slot once the class has it, and post_create runs
    // once on the new child.
    EXPECT_EQ(slot->param, nullptr);
    ASSERT_NE(slot->child, nullptr);
    EXPECT_EQ(slot->child->parent, root);
    EXPECT_EQ(g_events, std::vector<std::string>{"post 2"});
    // Updating a created slot updates its child instead of creating again.
    cro_object* before = slot->child;
    EXPECT_EQ(cro_child_update(slot, root), 0);
    EXPECT_EQ(slot->child, before);
    EXPECT_EQ(g_events.size(), 1u);
    cro_destroy(root);
}

TEST_F(ObjectTest, EagerClassBuildsWholeSubtreeOnCreation)
{
    cro_object* root = cro_object_create(eager_class);
    ASSERT_EQ(root->child_count, 2);
    EXPECT_EQ(root->children[0].child->value, 20);
    EXPECT_EQ(root->children[1].child->value, 21);
    EXPECT_EQ(cro_number(root, 1), 3);
    cro_destroy(root);
    EXPECT_EQ(g_destroyed, 3);
}

TEST_F(ObjectTest, UpdateCreatesSlotsAddedDuringTheWalk)
{
    // A post_update that adds slots: the walk reads the count afresh.
    cro_object* root = plain_root();
    // The child_count guard keeps later updates from adding more slots; a class_fn alone is enough
    // for the walk to create a slot's child.
    root->post_update = [](cro_object* o) {
        if (o->child_count == 0) {
            cro_child* s = cro_children_add(o, 2);
            s[0].class_fn = s[1].class_fn = leaf_class;
        }
    };
    EXPECT_EQ(cro_update(root), 0);
    EXPECT_EQ(root->child_count, 2);
    EXPECT_NE(root->children[0].child, nullptr);
    EXPECT_NE(root->children[1].child, nullptr);
    cro_destroy(root);
}

TEST_F(ObjectTest, RecordsLargerThan32KBAreAllocatedWhole)
{
    cro_object* root = plain_root();
    cro_child* slot = cro_children_add(root, 1);
    slot->class_fn = big_class;
    cro_child_create(slot, root);
    auto* big = reinterpret_cast<BigRecord*>(slot->child);
    EXPECT_EQ(big->data[sizeof big->data - 1], 7);
    // The size counts the root record, one slot and the whole BigRecord, so the class-reported
    // size is what is added.
    EXPECT_EQ(cro_tree_size(root), static_cast<int>(sizeof(cro_object) + sizeof(cro_child) + sizeof(BigRecord)));
    cro_destroy(root);
}

TEST_F(ObjectTest, ArenaRecordsAreReleasedAsAWhole)
{
    // With heap mode off, kind-0 records come from the arena: destroying the
    // tree runs the destroy callbacks and frees the slot arrays, and the
    // records go with the arena.
    Mem_heap_mode_set(0);
    cro_object* root = plain_root();
    cro_object* a = add_leaf(root, 1);
    cro_object* b = add_leaf(root, 2);
    // Arena records sit back to back, each rounded up to a multiple of 8 bytes; a 101-byte record
    // would give a 104-byte stride.
    EXPECT_EQ(reinterpret_cast<char*>(b) - reinterpret_cast<char*>(a),
        static_cast<long>((sizeof(cro_object) + 7) & ~size_t{7}));
    cro_destroy(root);
    EXPECT_EQ(g_destroyed, 3);
    // The arena is released only after destroy has run the callbacks, and heap mode is set back to
    // 1 for later tests.
    Mem_arena_release();
    Mem_heap_mode_set(1);
}

// ------------------------------------------------------------------- slots

TEST_F(ObjectTest, ChildrenAddGrowsAndZeroesNewSlots)
{
    cro_object* root = plain_root();
    // Flags are cleared first to show that adding even zero slots allocates the array and sets
    // pending again.
    root->flags = 0;
    cro_child* empty = cro_children_add(root, 0);
    ASSERT_NE(root->children, nullptr);
    EXPECT_EQ(empty, root->children); // the end of an empty array
    EXPECT_EQ(root->child_count, 0);
    EXPECT_EQ(root->flags, CRO_FLAG_PENDING);

    cro_child* a = cro_children_add(root, 2);
    a[0].value = 1;
    a[1].value = 2;
    cro_child* b = cro_children_add(root, 3);
    EXPECT_EQ(root->child_count, 5);
    // Each add returns the first new slot, keeps the old slots' values and zeroes the new ones.
    EXPECT_EQ(b, root->children + 2);
    EXPECT_EQ(root->children[0].value, 1);
    EXPECT_EQ(root->children[1].value, 2);
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(root->children[i].value, 0);
        EXPECT_EQ(root->children[i].child, nullptr);
        EXPECT_EQ(root->children[i].class_fn, nullptr);
        EXPECT_EQ(root->children[i].param, nullptr);
    }
    cro_child* end = cro_children_add(root, 0);
    EXPECT_EQ(end, root->children + 5);
    EXPECT_EQ(root->child_count, 5);
    cro_destroy(root);
}

TEST_F(ObjectTest, SlotCountReachesItsLimitExactly)
{
    cro_object* root = plain_root();
    // Filling to CRO_MAX_CHILDREN exactly must succeed.
    cro_children_add(root, CRO_MAX_CHILDREN - 1);
    cro_children_add(root, 1);
    EXPECT_EQ(root->child_count, CRO_MAX_CHILDREN);
    // Every slot is empty, so only the root gets a number and the call returns 1.
    EXPECT_EQ(cro_number(root, 1), 1); // empty slots are not numbered
    cro_destroy(root);
}

using ObjectDeathTest = ObjectTest;

TEST_F(ObjectDeathTest, GrowingPastTheSlotLimitIsAnAllocationFailure)
{
    // The byte count goes to standard output; route it into the checked stream.
    struct Case {
        int first, second;
        const char* bytes;
    };
    const Case cases[] = {
        {0, 65536, "2621440"},       // one past the limit at once
        {65535, 1, "2621440"},       // one past after filling
        {40000, 30000, "2800000"},   // would wrap to a small count
    };
    for (const Case& c : cases) {
        // dup2 runs inside the death-test child, so the message printed to standard output reaches
        // the stderr that EXPECT_EXIT matches, with exit code 2. Each expected count is the new
        // total slot count times 40, e.g. (40000 + 30000) × 40 = 2800000, so the full total is
        // what gets reported.
        EXPECT_EXIT(
            {
                dup2(2, 1);
                cro_object* root = plain_root();
                if (c.first)
                    cro_children_add(root, c.first);
                cro_children_add(root, c.second);
            },
            ::testing::ExitedWithCode(2),
            std::string("cro:try to alloc ") + c.bytes + " bytes.*RUNTIMEERROR: unsufficient free memory !!!")
            << c.first << " + " << c.second;
    }
}

TEST_F(ObjectDeathTest, ClassSizeBelowTheBaseRecordIsAnAllocationFailure)
{
    // The class reports 8 bytes, less than a base record, so creation is refused and the 8 appears
    // in the message.
    auto tiny = [](cro_object* obj, int value, cro_object*, void*) -> int {
        return obj ? 0 : (value == 0 ? 8 : CRO_ALLOC_HEAP);
    };
    EXPECT_EXIT(
        {
            dup2(2, 1);
            cro_object_new(tiny, 2, nullptr);
        },
        ::testing::ExitedWithCode(2), "cro:try to alloc 8 bytes.*RUNTIMEERROR: unsufficient free memory !!!");
}

// -------------------------------------------------------------- numbering

TEST_F(ObjectTest, NumberCountsObjectsDepthFirst)
{
    // root(1) -> a(2) -> a1(3), a2(4); empty slot; b(5) -> b1(6)
    cro_object* root = plain_root();
    cro_object* a = add_leaf(root, 0);
    cro_object* a1 = add_leaf(a, 0);
    cro_object* a2 = add_leaf(a, 0);
    cro_children_add(root, 1); // empty slot: no number, no count
    cro_object* b = add_leaf(root, 0);
    cro_object* b1 = add_leaf(b, 0);

    // cro_number numbers depth-first in pre-order from the start value, skips empty slots and
    // returns the last number given.
    EXPECT_EQ(cro_number(root, 1), 6);
    const std::vector<std::pair<cro_object*, int>> expected = {
        {root, 1}, {a, 2}, {a1, 3}, {a2, 4}, {b, 5}, {b1, 6}};
    for (const auto& [obj, n] : expected)
        EXPECT_EQ(cro_number_get(obj), n);

    // Renumbering from a gives a 10, a1 11 and a2 12, and returns 12.
    EXPECT_EQ(cro_number(a, 10), 12); // a subtree numbered on its own
    EXPECT_EQ(cro_number_get(a2), 12);
    EXPECT_EQ(cro_number(b1, 0), 0);  // a leaf returns its own number
    EXPECT_EQ(cro_number_get(nullptr), -1);
    EXPECT_EQ(cro_value_get(nullptr), -1);
    EXPECT_EQ(cro_value_get(root), 2);
    cro_destroy(root);
}

TEST_F(ObjectTest, NumberOfRootWithThreeLeavesIsFour)
{
    cro_object* root = cro_object_create(branch_class);
    // The root and its three created leaves give 4.
    EXPECT_EQ(cro_number(root, 1), 4);
    cro_destroy(root);
}

// -------------------------------------------------------------- tree size

TEST_F(ObjectTest, TreeSizeAddsClassSizesCallbacksAndSlots)
{
    const int base = static_cast<int>(sizeof(cro_object));
    const int slot = static_cast<int>(sizeof(cro_child));
    EXPECT_EQ(cro_tree_size(nullptr), 0);

    cro_object* root = plain_root();
    EXPECT_EQ(cro_tree_size(root), base);
    cro_children_add(root, 2); // two empty slots
    EXPECT_EQ(cro_tree_size(root), base + 2 * slot);

    cro_object* child = add_leaf(root, 0);
    child->size = [](cro_object*) { return 100; };
    // Each object adds its record, every slot counts even when empty, and a size callback adds on
    // top of the record: root, three slots, child record and 100.
    EXPECT_EQ(cro_tree_size(root), base + 3 * slot + base + 100);
    EXPECT_EQ(cro_tree_size(child), base + 100);
    cro_destroy(root);
}

// ------------------------------------------------------- class path tests

TEST_F(ObjectTest, IsAMatchesWholeConsecutiveComponents)
{
    cro_object* obj = plain_root(); // Base|AG|GFX|CM|Points
    struct Case {
        const char* name;
        int expected;
    };
    const Case cases[] = {
        {"CM", 1}, {"C", 0}, {"GFX|CM", 1}, {"Base", 0}, {"", 0}, {nullptr, 0},
        {"AG", 1}, {"Points", 1}, {"Point", 0}, {"oints", 0}, {"AG|GFX|CM|Points", 1},
        {"GFX|Points", 0}, {"CM|Points|", 0}, {"Base|AG", 0}, {"|CM", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cro_is_a(obj, c.name), c.expected) << (c.name ? c.name : "NULL");

    const char* saved = obj->path;
    obj->path = nullptr;
    EXPECT_EQ(cro_is_a(obj, "CM"), 0);
    obj->path = "Base";
    EXPECT_EQ(cro_is_a(obj, "Base"), 0);
    obj->path = saved;
    cro_destroy(obj);
}

TEST_F(ObjectTest, IsClassMatchesLeadingComponents)
{
    cro_object* obj = plain_root(); // Base|AG|GFX|CM|Points
    struct Case {
        const char* path;
        int expected;
    };
    const Case cases[] = {
        {"AG|GFX", 1}, {"AG|GF", 0}, {"GFX", 0}, {"AG", 1}, {"AG|GFX|CM|Points", 1},
        {"AG|GFX|CM|Points|Tube", 0}, {"Base|AG", 0}, {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cro_is_class(obj, c.path), c.expected) << (c.path ? c.path : "NULL");
    cro_destroy(obj);
}

TEST_F(ObjectTest, ClassNameIsTheLastComponent)
{
    cro_object* obj = plain_root();
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"Base", "Base"},
        {"Base|Scene|Register", "Register"},
        {"Base|AG|GFX|CM|Points|Tube|Primitive|Sphere", "Sphere"},
        {"Base|Start", "Start"},
    };
    for (const Case& c : cases) {
        obj->path = c.path;
        // The returned name is newly allocated and must be released with Mem_free.
        char* name = cro_class_name(obj);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.name);
        Mem_free(name);
    }
    cro_destroy(obj);
}

// ------------------------------------------------------------ destruction

TEST_F(ObjectTest, KeptObjectIsNotFreedButItsChildrenCanBe)
{
    cro_object* keep = cro_object_new(shared_class, 2, nullptr);
    add_leaf(keep, 0);
    add_leaf(keep, 0);
    // A kept object's destroy skips its children too, and cro_object_free leaves it as well.
    cro_destroy(keep);
    EXPECT_EQ(g_destroyed, 0); // not even its children
    EXPECT_EQ(keep->child_count, 2);
    cro_object_free(keep);
    EXPECT_EQ(g_destroyed, 0);

    // cro_children_destroy ignores the keep flag on the parent and leaves it with no slots.
    cro_children_destroy(keep);
    EXPECT_EQ(g_destroyed, 2);
    EXPECT_EQ(keep->child_count, 0);
    EXPECT_EQ(keep->children, nullptr);

    keep->flags &= static_cast<uint16_t>(~CRO_FLAG_KEEP);
    // With the flag cleared, destroy frees the object; only it remains, giving 3.
    cro_destroy(keep);
    EXPECT_EQ(g_destroyed, 3);
}

TEST_F(ObjectTest, SharedKeptObjectSurvivesEveryParent)
{
    cro_object* shared = cro_object_new(shared_class, 7, nullptr);
    add_leaf(shared, 8);
    cro_object* parents[3];
    for (cro_object*& p : parents) {
        p = plain_root();
        cro_child* s = cro_children_add(p, 2);
        // A slot with a child but no class_fn only refers to the shared object.
        s[0].child = shared; // shared, not owned
        s[1].class_fn = leaf_class;
        cro_child_create(&s[1], p);
    }
    cro_destroy(parents[0]);
    cro_children_destroy(parents[1]);
    cro_destroy(parents[1]);
    cro_destroy(parents[2]);
    // Six is three roots plus their own leaves; the kept object and its leaf are untouched by all
    // three ways of destroying a parent.
    EXPECT_EQ(g_destroyed, 6); // three parents and their own leaves
    // Still whole (AddressSanitizer checks the reads).
    EXPECT_EQ(shared->value, 7);
    ASSERT_EQ(shared->child_count, 1);
    EXPECT_EQ(shared->children[0].child->value, 8);
    cro_number(shared, 1);
    // Clearing the flags drops keep, so destroy frees the shared object and its leaf, giving 8.
    shared->flags = 0;
    cro_destroy(shared);
    EXPECT_EQ(g_destroyed, 8);
}

TEST_F(ObjectTest, KeptObjectMadeInAGraphOutlivesItsRebuildsInGraphBlocks)
{
    // Records and slot arrays in graph blocks (off by default under
    // AddressSanitizer): a kept object made among a graph's records stays
    // whole while the graph is destroyed and built again around it.
    const int was_on = Mem_graph_enabled();
    Mem_graph_enable(1);
    cro_object* shared = nullptr;
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        cro_object* root = plain_root();
        for (int i = 0; i < 3000; ++i) {
            cro_object* leaf = add_leaf(root, i);
            // The shared object is made mid-build, so its record lies among the first graph's
            // records; every leaf also refers to it.
            if (i == 1500 && !shared) {
                shared = cro_object_new(shared_class, 7, nullptr);
                add_leaf(shared, 8);
            }
            cro_child* slot = cro_children_add(leaf, 1);
            slot->child = shared;
        }
        EXPECT_EQ(root->children[2999].child->value, 2999);
        cro_destroy(root);
        ASSERT_EQ(shared->value, 7);
        ASSERT_EQ(shared->child_count, 1);
        EXPECT_EQ(shared->children[0].child->value, 8);
    }
    // Each rebuild destroys a root and 3000 leaves.
    EXPECT_EQ(g_destroyed, 3 * 3001);
    shared->flags = 0;
    cro_destroy(shared);
    // Once the shared object is gone too, trimming is expected to return 0; the old enable state
    // is then restored.
    EXPECT_EQ(Mem_graph_trim(), 0);
    Mem_graph_enable(was_on);
}

TEST_F(ObjectTest, ObjectFreeLeavesChildrenAndDestroyRunsChildrenFirst)
{
    // Static because a captureless lambda is needed where a plain function pointer is stored.
    static std::vector<int> order;
    order.clear();
    auto note = [](cro_object* o) { order.push_back(o->value); };
    cro_object* root = plain_root();
    root->value = 1;
    root->destroy = note;
    cro_object* a = add_leaf(root, 2);
    a->destroy = note;
    cro_object* a1 = add_leaf(a, 3);
    a1->destroy = note;
    cro_object* b = add_leaf(root, 4);
    b->destroy = note;
    cro_destroy(root);
    // Children are destroyed before their parent and in slot order: a1, then a, then b, and the
    // root last.
    EXPECT_EQ(order, (std::vector<int>{3, 2, 4, 1}));

    cro_object* parent = plain_root();
    cro_object* orphan = add_leaf(parent, 5);
    parent->children[0].child = nullptr; // keep the child from being freed twice
    // cro_object_free releases only the parent record, so the orphan stays readable and is
    // destroyed on its own.
    cro_object_free(parent);
    EXPECT_EQ(orphan->value, 5);
    cro_destroy(orphan);
}

TEST_F(ObjectTest, DeepAndWideTreesBuildWalkAndDestroyCleanly)
{
    // A chain of 100,000 objects and a fan of 60,000 under one root.
    cro_object* root = plain_root();
    cro_object* cur = root;
    const int depth = 100000;
    for (int i = 0; i < depth; ++i)
        cur = add_leaf(cur, i);
    cro_object* fan = add_leaf(root, -1);
    cro_child* slots = cro_children_add(fan, 60000);
    for (int i = 0; i < 60000; ++i)
        slots[i].class_fn = leaf_class;
    // Updating only the fan creates its 60000 children.
    cro_update(fan);

    // 1 root + 100000 chain + 1 fan + 60000 = 160002. The chain is numbered before the fan added
    // after it, so the deepest object gets 100001, and every object but the root sits in one slot,
    // hence total − 1 slots.
    const int total = 1 + depth + 1 + 60000;
    EXPECT_EQ(cro_number(root, 1), total);
    EXPECT_EQ(cro_number_get(cur), depth + 1);
    EXPECT_EQ(cro_tree_size(root), static_cast<int>(total * sizeof(cro_object) + (total - 1) * sizeof(cro_child)));
    EXPECT_EQ(cro_root_get(cur), root);
    cro_visit_tree(root);
    EXPECT_EQ(g_visited.size(), static_cast<size_t>(total));
    cro_destroy(root);
    EXPECT_EQ(g_destroyed, total);
}

// ---------------------------------------------------- ancestors and walks

TEST_F(ObjectTest, VisitGoesPreOrderInSlotOrder)
{
    cro_object* root = plain_root();
    root->value = 1;
    cro_object* a = add_leaf(root, 2);
    add_leaf(a, 3);
    cro_children_add(root, 1);
    cro_object* b = add_leaf(root, 4);
    b->visit = nullptr; // not called, but its children are
    add_leaf(b, 5);
    // Pre-order in slot order: the empty slot is skipped, and b's null callback is not called but
    // its child still is.
    cro_visit(root);
    EXPECT_EQ(g_visited, (std::vector<int>{1, 2, 3, 5}));
    // Clearing the root's callback drops only the root from the next walk, giving 2, 3, 5.
    cro_visit_set(root, nullptr);
    g_visited.clear();
    cro_visit_tree(root);
    EXPECT_EQ(g_visited, (std::vector<int>{2, 3, 5}));
    cro_destroy(root);
}

TEST_F(ObjectTest, AncestorQueries)
{
    cro_object* horn = cro_object_new(branch_class, 2, nullptr); // ...|SD|Horn
    cro_object* mid = add_leaf(horn, 0);                          // ...|CM|Points
    cro_object* low = add_leaf(mid, 0);

    struct Case {
        cro_object* obj;
        const char* name;
        cro_object* lookup;
    };
    const Case cases[] = {
        {low, "Horn", horn}, {low, "Points", mid}, {low, "GFX", mid},
        {low, "Tube", nullptr}, {mid, "Points", nullptr}, {horn, "Horn", nullptr},
    };
    // Lookup searches strict ancestors, nearest first, by cro_is_a: low asking for "GFX" gets mid
    // though horn's path also has GFX, and mid asking for "Points" gets null because itself is not
    // searched. find falls back to the object itself.
    for (const Case& c : cases) {
        EXPECT_EQ(cro_ancestor_lookup(c.obj, c.name), c.lookup) << c.name;
        EXPECT_EQ(cro_ancestor_find(c.obj, c.name), c.lookup ? c.lookup : c.obj) << c.name;
        EXPECT_EQ(cro_has_ancestor(c.obj, c.name), c.lookup ? 1 : 0) << c.name;
    }
    EXPECT_EQ(cro_root_get(low), horn);
    EXPECT_EQ(cro_root_get(horn), horn);
    // low's parent mid shares its class, giving mid; mid's parent horn does not, so mid returns
    // itself.
    EXPECT_EQ(cro_ancestor_same_class(low), mid);
    EXPECT_EQ(cro_ancestor_same_class(mid), mid);

    static std::vector<cro_object*> seen;
    seen.clear();
    cro_object* other = add_leaf(horn, 0);
    // Only objects of mid's class in mid's subtree below mid are reported, so the sibling other is
    // not.
    cro_each_same_class(mid, [](cro_object* o, cro_object* origin) {
        EXPECT_EQ(origin->class_fn, o->class_fn);
        seen.push_back(o);
    });
    EXPECT_EQ(seen, std::vector<cro_object*>{low}); // only mid's own subtree
    (void)other;
    cro_destroy(horn);
}

TEST_F(ObjectTest, HookUserAndLockHelpers)
{
    cro_object* obj = plain_root();
    cro_hook hook = nullptr;
    // A null hook is skipped; a set one is called with the object.
    cro_hook_call(obj, &hook); // empty hook: nothing
    hook = [](cro_object* o) { o->number = 99; };
    cro_hook_call(obj, &hook);
    EXPECT_EQ(obj->number, 99);

    cro_user_set(obj, 0x48);
    EXPECT_EQ(cro_user_get(obj), 0x48);

    // cro_none_ptr returns null, and the none methods are called only to show they return without
    // effect.
    void* lock = cro_none_ptr(1);
    EXPECT_EQ(lock, nullptr);
    cro_method_none(lock);
    cro_method_none2(lock);
    cro_method_none3();
    cro_method_none4();
    cro_method_none5();
    cro_destroy(obj);
}

TEST_F(ObjectTest, ReplaceSwapsEverySlotHoldingTheObject)
{
    cro_object* root = plain_root();
    cro_object* old = add_leaf(root, 1);
    cro_child* extra = cro_children_add(root, 1);
    extra->child = old; // the same object in two slots
    cro_object* kept = add_leaf(root, 3);

    // Replace builds a branch of value 2 under old's parent, puts it in every slot holding old,
    // records the new class and value in slot 0, runs its expand and destroys only the old record,
    // giving 1.
    EXPECT_EQ(cro_object_replace(old, branch_class, 2, nullptr), 0);
    cro_object* fresh = root->children[0].child;
    ASSERT_NE(fresh, old);
    EXPECT_EQ(root->children[1].child, fresh);
    EXPECT_EQ(root->children[0].class_fn, branch_class);
    EXPECT_EQ(root->children[0].value, 2);
    EXPECT_EQ(fresh->parent, root);
    EXPECT_EQ(fresh->child_count, 3); // its expand ran
    EXPECT_EQ(root->children[2].child, kept);
    EXPECT_EQ(g_destroyed, 1);        // the old record

    // Drop the duplicate reference before destroying the tree.
    root->children[1].child = nullptr;
    // Updating creates the three leaves its expand filled, so they are destroyed with the tree.
    cro_update(fresh);
    cro_destroy(root);

    cro_object* lone = plain_root();
    // Without a parent there is no slot to swap: the call returns 0 and leaves the object as it
    // was.
    EXPECT_EQ(cro_object_replace(lone, leaf_class, 2, nullptr), 0); // no parent: unchanged
    EXPECT_EQ(lone->class_fn, leaf_class);
    cro_destroy(lone);
}

} // namespace

// Creating, finding and deleting components by name over every key of the
// open animation, sharing and descent along links, unique names and the
// primitive palette.
#include "editors/component_helpers.h"
#include "editors/gui_helpers.h"

#include "model/deform_records.h"
#include "model/primitive.h"
#include "tests/facade/facade_fixture.h"
#include "tests/support/modal_boxes.h"
#include "tests/support/qt_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace facade_test;
using sylvo_test::BoxAnswerer;

namespace {

// SetUp asserts that fresh_animation({0.5f}) gives this many keys, and the per-key loops rely on
// that.
constexpr int kKeys = 3;

class Components : public FacadeTest {
protected:
    // The Qt application must exist first, then the facade fixture, then the sequence the helpers
    // under test act on.
    void SetUp() override
    {
        ASSERT_NE(sylvo_test::qt_app(), nullptr);
        FacadeTest::SetUp();
        seq = svKeySequence(fresh_animation({0.5f}));
        ASSERT_EQ(seq.keyCount(), kKeys);
    }

    // A Simple component of the given name in every key.
    void make(const char* name, const char* type = "Simple")
    {
        // The name addStruct chose is renamed, so later links and lookups can use the test's own
        // name.
        const char* made = seq.addStruct(type);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(seq.renameStruct(made, name));
    }
    void link(const char* parent, const char* child, int kind = SV_LINK_CHILDREN)
    {
        ASSERT_TRUE(seq.addLink(parent, child, kind));
    }
    // Counts the keys whose model holds a node of that name: kKeys means present everywhere, and 0
    // means gone everywhere.
    int keys_holding(const char* name) const
    {
        int n = 0;
        for (int k = 0; k < kKeys; ++k)
            n += node_in_key(seq.pointer(), k, name) != nullptr;
        return n;
    }
    // Counts the nodes of the first model only, which is enough to see whether anything was
    // created.
    int node_count() const
    {
        int n = 0;
        svStructIterator nodes(seq.firstModel());
        for (svStruct s = nodes.first(); s; s = nodes.next())
            ++n;
        return n;
    }

    // G (a group) links A and B; A links D; B also hangs below P and links C.
    void build_group()
    {
        for (const char* n : {"G", "A", "B", "C", "D", "P"})
            make(n);
        link("G", "A");
        link("G", "B");
        link("A", "D");
        link("B", "C");
        link("P", "B");
    }

    svKeySequence seq;
};

} // namespace

TEST_F(Components, CreateMakesEveryKindInEveryKey)
{
    // Every kind from COMP_SIMPLE up to, but not including, COMP_PRUNE is created, and each key's
    // node must report that kind.
    for (int kind = COMP_SIMPLE; kind < COMP_PRUNE; ++kind) {
        const char* made = createComponent(kind);
        ASSERT_NE(made, nullptr) << kind;
        const std::string name = made;
        EXPECT_EQ(keys_holding(name.c_str()), kKeys) << name;
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(componentKindIndex(node_in_key(seq.pointer(), k, name.c_str())), kind)
                << name << " in key " << k;
    }
    const int before = node_count();
    // COMP_PRUNE itself and any kind out of range return null and add no node.
    for (int kind : {int(COMP_PRUNE), -1, 15, 1000})
        EXPECT_EQ(createComponent(kind), nullptr) << kind;
    EXPECT_EQ(node_count(), before) << "no kind outside the palette creates anything";

    // The loop above already made a Horn, so this one must be named Horn1.
    EXPECT_STREQ(createComponent(COMP_HORN), "Horn1") << "a second one takes a new name";
}

TEST_F(Components, FfdKindsSetTheirFlagsInEveryKey)
{
    struct Case {
        int kind;
        int attractor;
    };
    // Attractor sets flag2 to 1 and Functional sets it to 0; bezier is 0 for both, in every key.
    for (const Case c : {Case{COMP_ATTRACTOR, 1}, Case{COMP_FUNCTIONAL, 0}}) {
        const std::string name = createComponent(c.kind);
        for (int k = 0; k < kKeys; ++k) {
            auto* ffd = static_cast<SD_FFD*>(node_in_key(seq.pointer(), k, name.c_str())->type_record);
            ASSERT_NE(ffd, nullptr);
            EXPECT_EQ(ffd->field.flag2, c.attractor) << name << " key " << k;
            EXPECT_EQ(ffd->field.bezier, 0) << name << " key " << k;
        }
    }
}

TEST_F(Components, FindOverEveryLinkKind)
{
    make("H", "Horn");
    make("T", "Tree");
    make("S");
    make("Rib");
    make("Branch");
    make("Leaf1");
    make("Lone");
    // One child per link kind: plain children, the two type links and a leaf link.
    link("S", "Lone", SV_LINK_CHILDREN);
    link("H", "Rib", SV_LINK_TYPE);
    link("T", "Branch", SV_LINK_TYPE);
    link("S", "Leaf1", SV_LINK_LEAFS);

    struct Case {
        const char* child;
        const char* parent;
    };
    const Case cases[] = {
        {"Lone", "S"}, {"Rib", "H"}, {"Branch", "T"}, {"Leaf1", "S"}, {"S", nullptr}, {"Nobody", nullptr},
    };
    for (const Case& c : cases) {
        // findParent works from a name and findParentOf from a node. For a missing child both give
        // null; otherwise they give the same parent.
        SD_Struct* p = findParent(c.child);
        EXPECT_STREQ(p ? p->name : nullptr, c.parent) << c.child;
        EXPECT_EQ(findParentOf(findComponent(c.child)), findComponent(c.child) ? p : nullptr) << c.child;
    }
    EXPECT_EQ(findParent(nullptr), nullptr);
    EXPECT_EQ(findParentOf(nullptr), nullptr);
    EXPECT_EQ(findComponent(nullptr), nullptr);
    EXPECT_EQ(findComponent("Nobody"), nullptr);

    // The first parent in model order wins.
    make("Later");
    // H was made before Later, so H is still the parent found for Rib.
    link("Later", "Rib");
    EXPECT_STREQ(findParent("Rib")->name, "H");

    // Lookups read the current key.
    ASSERT_TRUE(seq.selectKeyAt(2));
    EXPECT_EQ(findComponent("Rib"), node_in_key(seq.pointer(), 2, "Rib"));
    EXPECT_EQ(findParent("Lone"), node_in_key(seq.pointer(), 2, "S"));
    ASSERT_TRUE(seq.selectKeyAt(0));
    EXPECT_EQ(findComponent("Rib"), node_in_key(seq.pointer(), 0, "Rib"));
}

TEST_F(Components, SharingAndDescent)
{
    build_group();
    make("X");
    make("Y");
    make("Self");
    link("X", "Y");
    link("Y", "X");
    link("Self", "Self");
    make("Twice", "Horn");
    make("Both");
    link("Twice", "Both", SV_LINK_CHILDREN);
    link("Twice", "Both", SV_LINK_LEAFS);

    struct SharedCase {
        const char* name;
        bool shared;
    };
    // B hangs under both G and P, C below B follows it, and Both is linked twice by Twice. The X/Y
    // cycle and Self's link to itself give one parent each, so they are not shared.
    const SharedCase shared_cases[] = {
        {"G", false}, {"A", false}, {"D", false}, {"B", true},     {"C", true},     {"P", false},
        {"X", false}, {"Y", false}, {"Self", false}, {"Both", true}, {"Nobody", false}, {"Root", false},
    };
    for (const SharedCase& c : shared_cases)
        EXPECT_EQ(isShared(c.name), c.shared) << c.name;
    EXPECT_FALSE(isShared(nullptr));

    struct DescentCase {
        const char* ancestor;
        const char* name;
        bool below;
    };
    // Descent follows links transitively: G reaches C through B, and X and Y reach each other and
    // themselves through the cycle, yet G is not its own descendant. Empty or null names are never
    // below anything.
    const DescentCase descent_cases[] = {
        {"G", "A", true},  {"G", "D", true},  {"G", "C", true},   {"P", "C", true},   {"A", "C", false},
        {"D", "G", false}, {"G", "G", false}, {"C", "B", false},  {"X", "Y", true},   {"Y", "X", true},
        {"X", "X", true},  {"X", "G", false}, {"Self", "Self", true}, {"Nobody", "A", false},
        {"G", "", false},  {"", "A", false},  {nullptr, "A", false},  {"G", nullptr, false},
    };
    for (const DescentCase& c : descent_cases)
        EXPECT_EQ(isDescendant(c.ancestor, c.name), c.below)
            << (c.ancestor ? c.ancestor : "null") << " over " << (c.name ? c.name : "null");
}

TEST_F(Components, DeleteCheckedRefusesSharedComponents)
{
    build_group();
    BoxAnswerer boxes;
    // D has one parent, so it goes from every key without any box.
    EXPECT_EQ(deleteComponentChecked("D"), 1);
    EXPECT_EQ(keys_holding("D"), 0);
    EXPECT_TRUE(boxes.seen.empty());

    // B is shared, so the delete is refused, B stays in all keys, and exactly one "Can't Delete"
    // box appears with only an OK button.
    EXPECT_EQ(deleteComponentChecked("B"), 0);
    EXPECT_EQ(keys_holding("B"), kKeys);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Can't Delete");
    EXPECT_EQ(boxes.seen[0].text,
              "The component named 'B' is shared by\nmultiple parents and can't be deleted.\n\n"
              "To remove it from one location, drag it\ninto empty space.\n\n" +
                  QString(160, '-'));
    EXPECT_EQ(boxes.seen[0].buttons, QStringList{"OK"});

    // Missing or null names return 0 without showing a box.
    EXPECT_EQ(deleteComponentChecked("Nobody"), 0);
    EXPECT_EQ(deleteComponentChecked(nullptr), 0);
    EXPECT_EQ(boxes.seen.size(), 1u) << "missing components are no refusal";
}

TEST_F(Components, DeleteSubtreeKeepsWhatHangsElsewhere)
{
    build_group();
    BoxAnswerer boxes;
    // Deleting G removes G, A and D. B survives because P still holds it, and C stays below B.
    deleteSubtree("G");
    for (const char* gone : {"G", "A", "D"})
        EXPECT_EQ(keys_holding(gone), 0) << gone;
    for (const char* kept : {"B", "C", "P"})
        EXPECT_EQ(keys_holding(kept), kKeys) << kept;
    EXPECT_STREQ(findParent("B")->name, "P");
    EXPECT_STREQ(findParent("C")->name, "B");
    EXPECT_TRUE(boxes.seen.empty()) << "shared children stay without a question";
}

TEST_F(Components, DeleteSubtreeInLinkOrderAndThroughCycles)
{
    // Y also links X, but Y goes first and with it X's second parent.
    for (const char* n : {"G", "Y", "X", "Under"})
        make(n);
    link("G", "Y");
    link("G", "X");
    link("Y", "X");
    link("X", "Under");
    // Deleting the tree clears all four names from every key, even though X had a second parent in
    // Y.
    deleteSubtree("G");
    for (const char* gone : {"G", "Y", "X", "Under"})
        EXPECT_EQ(keys_holding(gone), 0) << gone;

    make("C1");
    make("C2");
    link("C1", "C2");
    link("C2", "C1");
    // The two-node cycle is removed whole, and the walk still ends.
    deleteSubtree("C1");
    EXPECT_EQ(keys_holding("C1"), 0);
    EXPECT_EQ(keys_holding("C2"), 0);

    // A shared top stays whole.
    build_group();
    deleteSubtree("B");
    EXPECT_EQ(keys_holding("B"), kKeys);
    EXPECT_EQ(keys_holding("C"), kKeys);
    // Unknown or null names leave the model as it was.
    deleteSubtree("Nobody");
    deleteSubtree(nullptr);
    EXPECT_EQ(keys_holding("G"), kKeys);
}

TEST_F(Components, UniquifyAppendsPlusWhileTaken)
{
    make("Horn");
    struct Case {
        const char* taken; // one more name in the model, or null
        const char* name;
        const char* result;
        int changed;
    };
    // Names made in earlier cases stay in the model: after "Horn+" is added, both "Horn" and
    // "Horn+" become "Horn++". Matching is case-sensitive, and an empty name stays as it is.
    const Case cases[] = {
        {nullptr, "Free", "Free", 0},
        {nullptr, "Horn", "Horn+", 1},
        {"Horn+", "Horn", "Horn++", 1},
        {nullptr, "Horn+", "Horn++", 1},
        {nullptr, "horn", "horn", 0},
        {nullptr, "", "", 0},
    };
    for (const Case& c : cases) {
        if (c.taken)
            make(c.taken);
        std::string name = c.name;
        EXPECT_EQ(uniquifyComponentName(name), c.changed) << c.name;
        EXPECT_EQ(name, c.result) << c.name;
    }
}

TEST_F(Components, SetPrimitiveByPaletteType)
{
    make("S");
    SD_Struct* s = findComponent("S");
    ASSERT_NE(s, nullptr);
    // The types are set from last to first, so each check sees a real change rather than a value
    // left over.
    for (int type = GUI_PRIMITIVE_TYPE_COUNT - 1; type >= 0; --type) {
        setComponentPrimitive(s, type);
        EXPECT_EQ(primitiveTypeIndex(s), type) << guiPrimitiveTypeNames[type];
    }
    // Type 6 succeeds and returns 1; each invalid type then returns 0 and leaves type 6 in place.
    ASSERT_EQ(setComponentPrimitive(s, 6), 1);
    for (int type : {-1, GUI_PRIMITIVE_TYPE_COUNT, 99}) {
        EXPECT_EQ(setComponentPrimitive(s, type), 0) << type;
        EXPECT_EQ(primitiveTypeIndex(s), 6) << type;
    }
    EXPECT_EQ(setComponentPrimitive(nullptr, 3), 0);
    // Only the node passed in changes, so key 1's S keeps type index 0.
    EXPECT_EQ(primitiveTypeIndex(node_in_key(seq.pointer(), 1, "S")), 0)
        << "only the given component's record changes";
}

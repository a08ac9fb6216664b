/*
 * Tests collision detection on small trees: each test node is a holder placed by a translation,
 * with a child collision object carrying a sphere and a callback. A run first calls
 * CollUpdateDefault, which builds each object's bounding volume from its shape and world
 * transform, and then calls CollTest, which counts contacts and reports each pair to
 * record_contact. The order matters: a volume exists only after an update, so an object that has
 * not been updated takes no part in a test. The global g_contacts holds the reported pairs and is
 * cleared whenever a Tree is made.
 */
#include "runtime/collision.h"

#include "runtime/bounding_volume.h"
#include "runtime/memory.h"
#include "runtime/node_transform.h"
#include "tests/runtime/class_fixtures.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using fixtures::add_child;
using fixtures::coll_class;
using fixtures::holder_class;

// Pairs in the order the callback received them, shared by every test and emptied by each Tree's
// constructor.
std::vector<std::pair<cro_object*, cro_object*>> g_contacts;

void record_contact(cro_object* a, cro_object* b)
{
    g_contacts.emplace_back(a, b);
}

struct Tree {
    cro_object* root = cro_object_new(holder_class, 2, nullptr);
    Tree() { g_contacts.clear(); }
    // Only root is destroyed; nodes added below it are not freed one by one.
    ~Tree() { cro_destroy(root); }
    // A node below parent at x carrying a sphere collision object.
    std::pair<cro_object*, cro_object*> node(cro_object* parent, double x, double radius)
    {
        cro_object* n = add_child(parent, holder_class);
        NodeTranslate(n, x, 0, 0);
        // The collision object is a child of the translated node, so it takes the node's position.
        cro_object* c = add_child(n, coll_class);
        CollSetSphere(c, radius);
        CollSetCallback(c, record_contact);
        return {n, c};
    }
    int run()
    {
        // The update must come before the test: CollSize reads 0 until the first update has made
        // the volume.
        CollUpdateDefault(root);
        return CollTest(root);
    }
};

CollObject* coll(cro_object* obj)
{
    // Reads the object through the CollObject layout to check fields that have no getters.
    return reinterpret_cast<CollObject*>(obj);
}

TEST(Collision, SetupOperations)
{
    Tree t;
    cro_object* c = add_child(t.root, coll_class);
    EXPECT_EQ(CollIs(c), 1);
    EXPECT_EQ(CollIs(t.root), 0);
    CollSetBox(c, 1, 2, 3);
    EXPECT_EQ(coll(c)->volume_kind, BV_BOX);
    CollSetCylinder(c, 0.5, 4);
    EXPECT_EQ(coll(c)->volume_kind, BV_CYLINDER);
    EXPECT_EQ(coll(c)->cyl_height, 4.0f);
    CollSetContact(c, 1);
    EXPECT_EQ(coll(c)->contact_wanted, 1);
    // No volume exists before the update.
    EXPECT_EQ(CollSize(c), 0);
    CollUpdateDefault(t.root);
    EXPECT_EQ(CollSize(c), static_cast<int>(sizeof(BoundingVolume)));
    // The cylinder's height of 4 becomes the volume's z length.
    EXPECT_FLOAT_EQ(coll(c)->volume->length_z, 4);
}

TEST(Collision, SiblingsCollideOnceWithEachCallback)
{
    Tree t;
    auto [a, ca] = t.node(t.root, 0, 1);
    auto [b, cb] = t.node(t.root, 1.5, 1);
    // At x 10 with radius 1, far is out of reach of both a and b.
    auto [far, cf] = t.node(t.root, 10, 1);
    // Further children of a must not repeat the contact.
    add_child(a, holder_class);
    add_child(a, holder_class);
    // Centres 1.5 apart with radii 1 overlap, since 1.5 < 2; the extra children of a still leave a
    // single contact.
    EXPECT_EQ(t.run(), 1);
    ASSERT_EQ(g_contacts.size(), 1u);
    // The pair arrives with a's object first.
    EXPECT_EQ(g_contacts[0], std::make_pair(ca, cb));
    EXPECT_EQ(coll(ca)->collided, 1);
    EXPECT_EQ(coll(cb)->collided, 1);
    EXPECT_EQ(coll(cf)->collided, 0);
}

TEST(Collision, DeepPairsAcrossSiblingSubtreesEachOnce)
{
    Tree t;
    auto [a, ca] = t.node(t.root, 0, 0.4);
    auto [b, cb] = t.node(t.root, 5, 0.4);
    auto [a1, ca1] = t.node(a, 2, 0.4); // world x 2
    auto [b1, cb1] = t.node(b, -2.5, 0.4); // world x 2.5
    // The deep objects sit at world x 2 and 2.5, 0.5 apart with radii 0.4 each, so they overlap;
    // every other pair is at least 2 apart.
    EXPECT_EQ(t.run(), 1);
    ASSERT_EQ(g_contacts.size(), 1u);
    EXPECT_EQ(g_contacts[0], std::make_pair(ca1, cb1));
}

TEST(Collision, ParentIsNotTestedAgainstItsDirectChild)
{
    Tree t;
    auto [parent, p] = t.node(t.root, 0, 1);
    auto [child, c] = t.node(parent, 0.5, 1);
    // The child is only 0.5 from its parent and overlaps it, yet no contact is reported.
    EXPECT_EQ(t.run(), 0);
    EXPECT_TRUE(g_contacts.empty());
    // A grandchild is tested against the parent (not against the child, its
    // own direct parent's object).
    auto [grandchild, g] = t.node(child, 0.5, 1);
    // The grandchild sits at world x 1, one unit from the parent's object, and radii 1 overlap.
    EXPECT_EQ(t.run(), 1);
    ASSERT_EQ(g_contacts.size(), 1u);
    EXPECT_EQ(g_contacts[0], std::make_pair(p, g));
}

TEST(Collision, NodeScaleScalesTheVolume)
{
    struct Case {
        double sx, sy, sz;
        float radius;
    };
    // Expected radii: a uniform scale s gives s, and the mixed case (1, 2, 3) expects 2.
    const Case cases[] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {1, 2, 3, 2}};
    for (const Case& k : cases) {
        Tree t;
        auto [a, ca] = t.node(t.root, 0, 1);
        auto [b, cb] = t.node(t.root, 3.5, 1);
        NodeScaleXYZ(a, k.sx, k.sy, k.sz);
        NodeScaleXYZ(b, k.sx, k.sy, k.sz);
        const int hit = t.run();
        EXPECT_FLOAT_EQ(coll(ca)->volume->bound_radius, k.radius) << k.sx << k.sy << k.sz;
        EXPECT_FLOAT_EQ(coll(ca)->scale, k.radius);
        // The world rows are normalised: the volume carries the scale.
        EXPECT_FLOAT_EQ(coll(ca)->world[0], 1);
        // The centres are 3.5 apart, so the spheres meet only when 2 r ≥ 3.5, that is r ≥ 1.75;
        // here only the scaled cases hit.
        EXPECT_EQ(hit, k.radius >= 1.75f ? 1 : 0) << k.sx << k.sy << k.sz;
    }
}

TEST(Collision, VolumeOfKindZeroNeverCollides)
{
    Tree t;
    t.node(t.root, 0, 1);
    cro_object* b = add_child(t.root, holder_class);
    cro_object* cb = add_child(b, coll_class); // never given a shape
    // cb sits at the same origin as a's object, yet a volume of kind BV_NONE never collides.
    EXPECT_EQ(t.run(), 0);
    ASSERT_NE(coll(cb)->volume, nullptr);
    EXPECT_EQ(coll(cb)->volume->kind, BV_NONE);
}

TEST(Collision, ObjectWithoutVolumeTakesNoPart)
{
    Tree t;
    auto [a, ca] = t.node(t.root, 0, 1);
    auto [b, cb] = t.node(t.root, 0.5, 1);
    // The next allocation fails; ca is updated first, so only its volume is missing.
    Mem_fail_next(1); // the first volume cannot be made
    CollUpdateDefault(t.root);
    EXPECT_EQ(coll(ca)->volume, nullptr);
    EXPECT_NE(coll(cb)->volume, nullptr);
    // cb overlaps ca, but without ca's volume the test finds nothing and leaves cb unmarked.
    EXPECT_EQ(CollTest(t.root), 0);
    EXPECT_EQ(coll(cb)->collided, 0);
    // A second update allocates ca's missing volume, and the overlap is then found.
    EXPECT_EQ(t.run(), 1); // the next update makes it
}

int g_hook_calls = 0;
// Counts its calls, grows the object's sphere to radius 2 and moves it 1 along x.
void grow_hook(cro_object* obj)
{
    ++g_hook_calls;
    CollSetSphere(obj, 2);
    NodeTranslate(obj, 1, 0, 0);
}

TEST(Collision, UpdateHookRunsFirstAndMayMoveTheObject)
{
    Tree t;
    auto [a, ca] = t.node(t.root, 0, 0.1);
    auto [b, cb] = t.node(t.root, 3, 0.1);
    CollSetUpdateHook(ca, grow_hook);
    CollSetContact(ca, 1);
    g_hook_calls = 0;
    // The hook runs during the update, before the test: ca at world x 1 with radius 2 reaches cb
    // at x 3 with radius 0.1, because 2 < 2.1.
    EXPECT_EQ(t.run(), 1);
    EXPECT_EQ(g_hook_calls, 1);
    // The hook's translation appears in the world matrix's x translation.
    EXPECT_FLOAT_EQ(coll(ca)->world[12], 1);
    ASSERT_EQ(coll(ca)->volume->normal_valid, 1);
    // With contact asked for on ca, the normal stored on cb's volume points along +x.
    EXPECT_NEAR(coll(cb)->volume->normal[0], 1, 1e-6);
}

} // namespace

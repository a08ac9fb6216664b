// Collision volumes of nodes: the volume each node's collision object takes,
// the fit around the geometry built below the node, and the events a
// contact raises in the rules of both nodes.
#include "devices/rules.h"
#include "generate/collision_node.h"
#include "generate_fixture.h"
#include "distributor_support.h"
#include "model/compound_param.h"
#include "runtime/bounding_volume.h"
#include "tests/runtime/class_fixtures.h"
#include "tests/support/stdout_capture.h"

#include <algorithm>
#include <array>
#include <sstream>

using namespace sylvo_test;

namespace {

constexpr const char* kCollPath = "Base|Coll|CollBptr|BoundVol";

class CollisionNodeTest : public GenerateTest {
protected:
    // A Simple node whose volume has the given shape.
    SD_Struct* with_volume(const char* name, int shape, bool auto_size, bool subtree = false)
    {
        SD_Struct* n = add(name);
        n->bounds->shape = static_cast<uint8_t>(shape);
        n->bounds->auto_size = auto_size ? 1 : 0;
        n->bounds->subtree = subtree ? 1 : 0;
        return n;
    }

    // Builds n below the test parent and updates the volumes as a frame
    // does; n's collision object.
    cro_object* build(SD_Struct* n)
    {
        cro_children_destroy(parent);
        EXPECT_NE(rebuild(n), 0);
        CollUpdateDefault(parent);
        auto all = objects_of(parent->children[0].child, kCollPath);
        EXPECT_FALSE(all.empty());
        return all.empty() ? nullptr : all[0];
    }

    static std::array<float, 3> box(const SD_Struct* n)
    {
        return {n->bounds->box[0].x.value, n->bounds->box[0].y.value, n->bounds->box[0].z.value};
    }
    static std::array<float, 3> centre(const SD_Struct* n)
    {
        const SD_Transform* t = n->bounds->transform;
        return {t->translate.x.value, t->translate.y.value, t->translate.z.value};
    }
};

void expect_near3(const std::array<float, 3>& got, const std::array<float, 3>& want, const char* what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], 1e-5) << what << " axis " << k;
}

} // namespace

TEST_F(CollisionNodeTest, NodeWithAVolumeGetsOneCollisionObjectOfItsShape)
{
    struct Case {
        int shape;
        float a, b, c; // box sizes, cylinder radius and height, sphere radius
    };
    const Case cases[] = {{BV_BOX, 1, 2, 3}, {BV_CYLINDER, 0.5f, 4, 0}, {BV_SPHERE, 2.5f, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        SD_Struct* n = with_volume(("V" + std::to_string(c.shape)).c_str(), c.shape, false);
        set_primitive(n, "Box");
        n->bounds->box[0].x.value = c.a;
        n->bounds->box[0].y.value = c.b;
        n->bounds->box[0].z.value = c.c;
        n->bounds->cyl_radius[0].value = c.a;
        n->bounds->cyl_height[0].value = c.b;
        n->bounds->sph_radius[0].value = c.a;
        cro_object* obj = build(n);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->parent, parent->children[0].child);
        EXPECT_EQ(obj->kind, 0u);
        auto* coll = reinterpret_cast<CollObject*>(obj);
        EXPECT_EQ(coll->volume_kind, c.shape);
        ASSERT_NE(coll->volume, nullptr);
        if (c.shape == BV_BOX) {
            expect_near3({coll->box_size[0], coll->box_size[1], coll->box_size[2]}, {1, 2, 3}, "box");
        } else if (c.shape == BV_CYLINDER) {
            EXPECT_FLOAT_EQ(coll->cyl_radius, 0.5f);
            EXPECT_FLOAT_EQ(coll->cyl_height, 4);
        } else {
            EXPECT_FLOAT_EQ(coll->sphere_radius, 2.5f);
        }
    }
    // No volume, no collision object.
    SD_Struct* plain = add("Plain");
    set_primitive(plain, "Box");
    cro_children_destroy(parent);
    EXPECT_NE(rebuild(plain), 0);
    EXPECT_TRUE(objects_of(parent, kCollPath).empty());
}

TEST_F(CollisionNodeTest, VolumeTransformPlacesTheObjectOnceHoweverOftenItIsUpdated)
{
    SD_Struct* n = with_volume("V", BV_SPHERE, false);
    set_primitive(n, "Box");
    n->bounds->transform->translate.x.value = 3;
    SD_transform_update(n->bounds->transform);
    cro_object* obj = build(n);
    ASSERT_NE(obj, nullptr);
    CollUpdateDefault(parent);
    CollUpdateDefault(parent);
    EXPECT_FLOAT_EQ(obj->matrix[12], 3);
    EXPECT_FLOAT_EQ(reinterpret_cast<CollObject*>(obj)->world[12], 3);
}

TEST_F(CollisionNodeTest, AutoSizeFitsTheGeometryBelowTheNode)
{
    struct Case {
        const char* what;
        const char* primitive; // of the node itself, or null
        bool subtree;
        std::array<float, 3> size;
        std::array<float, 3> centre;
    };
    // The child is a unit square moved to (2, 1, 0); the node's own
    // primitive sits at the origin.
    const Case cases[] = {
        {"flat square: z extent 1", "Square", false, {1, 1, 1}, {0, 0, 0}},
        {"no geometry: unit box", nullptr, false, {1, 1, 1}, {0, 0, 0}},
        {"child component included", nullptr, true, {1, 1, 1}, {2, 1, 0}},
        {"square and child", "Square", true, {3, 2, 1}, {1, 0.5f, 0}},
        {"unit box", "Box", false, {1, 1, 1}, {0, 0, 0}},
    };
    SD_Struct* child = add("Child");
    set_primitive(child, "Square");
    translate(child, 2, 1, 0);
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SD_Struct* n = with_volume(("N" + std::to_string(i++)).c_str(), BV_BOX, true, c.subtree);
        if (c.primitive)
            set_primitive(n, c.primitive);
        SD_node_add_child(n, "Child");
        // Whatever the record held before is replaced.
        n->bounds->transform->translate.z.value = 7;
        n->bounds->transform->scale.x.value = 4;
        SD_transform_update(n->bounds->transform);
        ASSERT_NE(build(n), nullptr);
        expect_near3(box(n), c.size, "size");
        expect_near3(centre(n), c.centre, "centre");
        EXPECT_FLOAT_EQ(n->bounds->transform->scale.x.value, 1);
    }
}

TEST_F(CollisionNodeTest, AutoSizeFitsInTheFrameOfTheVolumeRotation)
{
    // A 2 x 1 square (x long) in a volume turned a quarter about z: in the
    // volume's frame it is 1 long in x and 2 in y.
    SD_Struct* n = with_volume("N", BV_BOX, true);
    set_primitive(n, "Square");
    n->primitive->transform->scale.x.value = 2;
    SD_transform_update(n->primitive->transform);
    n->bounds->transform->rotate.z.value = static_cast<float>(M_PI / 2);
    SD_transform_update(n->bounds->transform);
    ASSERT_NE(build(n), nullptr);
    expect_near3(box(n), {1, 2, 1}, "size");
    EXPECT_NEAR(n->bounds->transform->rotate.z.value, M_PI / 2, 1e-6);
}

TEST_F(CollisionNodeTest, SubtreeLeavesOutChildrenWithTheirOwnVolumeOrSeparator)
{
    // Unit boxes: A (own box volume) at x = 3, B (Separator) at x = 3, C at
    // z = 3 with its child D at z = 5.
    SD_Struct* a = with_volume("A", BV_BOX, false);
    SD_Struct* b = add("B");
    b->bounds->separator = 1;
    SD_Struct* c = add("C");
    SD_Struct* d = add("D");
    for (SD_Struct* n : {a, b, c, d})
        set_primitive(n, "Box");
    translate(a, 3, 0, 0);
    translate(b, 3, 0, 0);
    translate(c, 0, 0, 3);
    translate(d, 0, 0, 2);
    SD_node_add_child(c, "D");

    struct Case {
        const char* what;
        int shape;
        bool subtree;
        bool own_box; // the node's own unit box primitive
        std::vector<const char*> children;
        std::array<float, 3> size; // box pass
        std::array<float, 3> centre;
        float radius; // cylinder or sphere
    };
    const Case cases[] = {
        {"subtree off", BV_BOX, false, true, {"A", "C"}, {1, 1, 1}, {0, 0, 0}, 0},
        {"box pass: own volume out", BV_BOX, true, true, {"A", "C"}, {1, 1, 6}, {0, 0, 2.5f}, 0},
        {"box pass keeps a Separator, radius pass not", BV_SPHERE, true, false, {"B"}, {}, {3, 0, 0}, 0},
        {"radius pass keeps an own volume", BV_SPHERE, true, false, {"A"}, {}, {0, 0, 0}, std::sqrt(12.75f)},
        {"grandchildren count", BV_SPHERE, true, false, {"C"}, {}, {0, 0, 4}, std::sqrt(2.75f)},
        {"cylinder", BV_CYLINDER, true, false, {"C"}, {}, {0, 0, 4}, std::sqrt(0.5f)},
    };
    int i = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SD_Struct* n = with_volume(("N" + std::to_string(i++)).c_str(), k.shape, true, k.subtree);
        if (k.own_box)
            set_primitive(n, "Box");
        for (const char* name : k.children)
            SD_node_add_child(n, name);
        ASSERT_NE(build(n), nullptr);
        expect_near3(centre(n), k.centre, "centre");
        if (k.shape == BV_BOX) {
            expect_near3(box(n), k.size, "size");
        } else if (k.shape == BV_SPHERE) {
            EXPECT_NEAR(n->bounds->sph_radius[0].value, k.radius, 1e-5);
        } else {
            EXPECT_NEAR(n->bounds->cyl_radius[0].value, k.radius, 1e-5);
            EXPECT_NEAR(n->bounds->cyl_height[0].value, 3, 1e-5) << "the z extent of the box pass";
        }
    }
}

TEST_F(CollisionNodeTest, SelfReferencingRegistrationIsWalkedOnce)
{
    using namespace fixtures;
    // Test graph: the node's object holds the collision object and a
    // registered scene with a ring from (0,0,0) to (1,1,0) that shows
    // itself again, and a use of the scene moved by (0, 0, 4).
    SD_Struct* n = with_volume("N", BV_BOX, true);
    cro_object* node_obj = add_child(parent, TestParent);
    cro_object* coll = add_child(node_obj, BoundVol, SD_bvol_params_new(n, 0, -1));
    RegistryRootSet(nullptr, node_obj);
    static const char* name = "self";
    cro_object* source = add_child(node_obj, scene_class);
    ASSERT_EQ(RegistrationAttach(source, name), 1);
    cro_object* ring = add_child(source, free_points_class);
    free_points_add(ring, 0, 0, 0);
    free_points_add(ring, 1, 1, 0);
    cro_object* again = add_child(source, scene_class);
    RegistrationSetReference(again, name);
    cro_object* use = add_child(node_obj, scene_class);
    use->matrix[14] = 4;
    RegistrationSetReference(use, name);

    SD_bvol_fit(coll);
    expect_near3(box(n), {1, 1, 4}, "size");
    expect_near3(centre(n), {0.5f, 0.5f, 2}, "centre");
    EXPECT_FALSE(SceneGet(source)->reg_flags & REG_IN_USE) << "every mark is given back";
    // The registry node lives for the run; this one goes with the test's tree.
    cro_object* registry = RegistryNode(node_obj);
    RegistryClear(node_obj);
    if (registry)
        registry->flags &= static_cast<uint16_t>(~CRO_FLAGS_SKIP_DESTROY);
    RegistryRootSet(SD_global->start, SD_global->start);
}

TEST_F(CollisionNodeTest, BothNodesOfAContactGetOneEventWithTheSameDistance)
{
    // Two spheres of radius 1, 1.5 apart, below Root.
    SD_Struct* a = with_volume("A", BV_SPHERE, false);
    SD_Struct* b = with_volume("B", BV_SPHERE, false);
    for (SD_Struct* n : {a, b}) {
        set_primitive(n, "Sphere");
        n->bounds->sph_radius[0].value = 1;
        SD_node_add_child(root, n->name);
    }
    translate(b, 1.5f, 0, 0);
    SD_node_set_script(a, "on (Collision) { Echo 1; Echo Collision:Distance; }");
    SD_node_set_script(b, "on (Collision) { Echo 2; Echo Collision:Distance; }");
    ASSERT_EQ(SD_rules_parse_node(a), 1);
    ASSERT_EQ(SD_rules_parse_node(b), 1);

    // The program never switches the test on: no events.
    {
        StdoutCapture out;
        frame();
        EXPECT_EQ(out.text().find("Event:"), std::string::npos) << out.text();
    }
    SD_global->collisionTest = 1;
    std::string text;
    {
        StdoutCapture out;
        frame();
        text = out.text();
    }
    SD_global->collisionTest = 0;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Event:", 0) == 0)
            lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    const std::vector<std::string> want = {"Event: 'Collision' result: 1", "Event: 'Collision' result: 1.5",
                                           "Event: 'Collision' result: 1.5", "Event: 'Collision' result: 2"};
    EXPECT_EQ(lines, want) << text;
}

TEST_F(CollisionNodeTest, EventNamesTheOtherNodeAndCarriesTheDistance)
{
    // The callback as the collision test calls it, on two hand-built objects.
    SD_Struct* a = with_volume("A", BV_SPHERE, false);
    SD_Struct* b = with_volume("B", BV_SPHERE, false);
    SD_node_set_script(a, "on (Collision) { Echo Collision:Distance; }");
    ASSERT_EQ(SD_rules_parse_node(a), 1);
    cro_object* oa = fixtures::add_child(parent, BoundVol, SD_bvol_params_new(a, 0, -1));
    cro_object* ob = fixtures::add_child(parent, BoundVol, SD_bvol_params_new(b, 0, -1));
    auto* ca = reinterpret_cast<CollObject*>(oa);
    auto* cb = reinterpret_cast<CollObject*>(ob);
    ca->world[12] = 3;
    cb->world[13] = 4;
    StdoutCapture out;
    // B has no rules: nothing ran there.
    EXPECT_EQ(SD_bvol_collide(oa, ob), 0);
    EXPECT_EQ(out.text(), "Event: 'Collision' result: 5\n");
}

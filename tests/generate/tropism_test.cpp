// The tropism pass: Photo turns of component objects (on Horns) and the
// bends of Leaf and tree segments, checked by the directions of their axes
// against the light and gravity vectors.
#include "generate/leaf.h"
#include "generate/tropism.h"
#include "generate/world_instance.h"
#include "generate_fixture.h"
#include "distributor_support.h"
#include "model/compound_param.h"
#include "model/deform_records.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/mesh_records.h"
#include "model/tree_record.h"
#include "runtime/memory.h"
#include "runtime/point_list.h"

using namespace sylvo_test;

namespace {

struct Vec {
    double x, y, z;
    double dot(const Vec& o) const { return x * o.x + y * o.y + z * o.z; }
    double length() const { return std::sqrt(dot(*this)); }
    Vec unit() const
    {
        const double l = length();
        return {x / l, y / l, z / l};
    }
    Vec operator+(const Vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec operator*(double s) const { return {x * s, y * s, z * s}; }
};

Vec row(const WorldFrame& w, int r)
{
    return {w.m[4 * r], w.m[4 * r + 1], w.m[4 * r + 2]};
}

Vec axis_z(const cro_object* o)
{
    return row(world_of(o), 2).unit();
}

Vec position(const cro_object* o)
{
    const WorldFrame w = world_of(o);
    return {w.x(), w.y(), w.z()};
}

#define EXPECT_VEC_NEAR(a, b, tol)                                                                               \
    do {                                                                                                         \
        const Vec va_ = (a), vb_ = (b);                                                                          \
        EXPECT_NEAR(va_.x, vb_.x, tol);                                                                          \
        EXPECT_NEAR(va_.y, vb_.y, tol);                                                                          \
        EXPECT_NEAR(va_.z, vb_.z, tol);                                                                          \
    } while (0)

const Vec kLight = {0, 0, 1};
const Vec kGravity = {0, 0, -1};

// A stand-in for a tree segment: the head the pass reads, a position
// handed in the block.
int TestTreeSeg(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(TreeSegmentHead)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|TestTreeSeg", TestTreeSeg,
                   CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_TUBE, nullptr);
    obj->destroy = PointsFree;
    obj->size = PointsSize;
    PointsInit(obj);
    if (param) {
        reinterpret_cast<TreeSegmentHead*>(obj)->position = *static_cast<float*>(param);
        Mem_free(param);
    }
    return 0;
}

class TropismTest : public GenerateTest {
protected:
    void TearDown() override
    {
        testing::internal::GetCapturedStdout();
        GenerateTest::TearDown();
    }
    void SetUp() override
    {
        GenerateTest::SetUp();
        // The photo turns print; keep the test output clean.
        testing::internal::CaptureStdout();
    }
    std::string output()
    {
        std::string out = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        return out;
    }

    // A Simple node without a shape, turned by rx about x then ry about y.
    SD_Struct* tilt(const char* name, float rx, float ry)
    {
        SD_Struct* n = add(name);
        n->transform->rotate.x.value = rx;
        n->transform->rotate.y.value = ry;
        SD_transform_update(n->transform);
        return n;
    }
    // A straight Horn of four unit steps.
    SD_Struct* horn(const char* name)
    {
        SD_Struct* h = add(name, "Horn");
        set_primitive(h, "Tube");
        auto* r = static_cast<SD_Horn*>(h->type_record);
        r->segments[0].value = 4;
        r->dense[0].begin = r->dense[0].end = 1;
        r->shape[0].begin = r->shape[0].end = 1;
        r->mode = SD_HORN_PLAIN;
        r->move_scale.value = 1;
        return h;
    }
    // A straight Leaf of four unit steps, tropism curves flat at photo and
    // gravi.
    SD_Struct* leaf(const char* name, float photo, float gravi)
    {
        SD_Struct* n = add(name, "Leaf");
        set_primitive(n, "Area");
        auto* r = static_cast<SD_Leaf*>(n->type_record);
        r->segments[0].value = 4;
        r->length[0].value = 4;
        r->dense[0] = SD_range_default(1, 1, -10, 10);
        for (Range& rot : r->rot[0].r)
            rot = SD_range_default(0, 0, -10, 10);
        r->shape[0] = SD_range_default(1, 1, -10, 10);
        r->move_scale.value = 1;
        r->rad_deform[0].value = 0;
        set_curve(r->phototropism, {{0, photo}, {1, photo}});
        set_curve(r->gravitropism, {{0, gravi}, {1, gravi}});
        return n;
    }
    SD_Struct* world(const char* name, const char* lx, const char* ly, const char* lz)
    {
        SD_Struct* w = add(name, "World");
        auto* r = static_cast<SD_World*>(w->type_record);
        EXPECT_EQ(SD_field_set_formula(&r->light.func_x, lx), 1);
        EXPECT_EQ(SD_field_set_formula(&r->light.func_y, ly), 1);
        EXPECT_EQ(SD_field_set_formula(&r->light.func_z, lz), 1);
        return w;
    }
    static std::vector<cro_object*> graph(const char* path) { return objects_of(SD_global->rootBase, path); }
    static cro_object* one(const char* path)
    {
        auto v = graph(path);
        EXPECT_EQ(v.size(), 1u) << path;
        return v.empty() ? nullptr : v[0];
    }
};

constexpr const char* kHornObject = "Base|AG|GFX|Cull|SD|Horn";
constexpr const char* kSimpleObject = "Base|AG|GFX|Cull|SD|Simple";
constexpr const char* kLeafSeg = "Base|AG|GFX|CM|Points|Area|LeafN|LeafNormSeg";

TEST_F(TropismTest, PhotoTurnsAHornTowardTheLight)
{
    struct Case {
        float photo;
        double along_light; // cosine of the Horn's axis with the light
    };
    // The tilt lays the Horn flat, at a right angle to the light.
    const Case cases[] = {{0, 0}, {1, 1}, {0.5f, std::sqrt(0.5)}, {-1, -1}, {-0.5f, -std::sqrt(0.5)}};
    SD_Struct* t = tilt("Tilt", static_cast<float>(M_PI / 2), 0);
    SD_Struct* h = horn("H");
    SD_node_add_child(root, "Tilt");
    SD_node_add_child(t, "H");
    h->photo_dir = 2;
    for (const Case& c : cases) {
        h->photo[0].value = c.photo;
        frame();
        const std::string out = output();
        cro_object* ho = one(kHornObject);
        ASSERT_NE(ho, nullptr);
        const Vec flat = axis_z(one(kSimpleObject));
        EXPECT_NEAR(flat.dot(kLight), 0, 1e-6);
        const Vec z = axis_z(ho);
        EXPECT_NEAR(z.dot(kLight), c.along_light, 1e-5) << c.photo;
        // Turned within the plane of its old axis and the light.
        EXPECT_NEAR(z.dot(flat), std::sqrt(1 - c.along_light * c.along_light), 1e-5) << c.photo;
        EXPECT_EQ(out.find("photo_dir == 2\n") != std::string::npos, c.photo != 0) << out;
        // The whole chain turns with it: the tip lies along the new axis.
        auto segs = graph("Base|AG|GFX|CM|Points|Tube|HornSegT");
        ASSERT_EQ(segs.size(), 4u);
        const Vec reach = position(segs.back()) - position(ho);
        EXPECT_NEAR(reach.unit().dot(z), 1, 1e-5);
    }
}

TEST_F(TropismTest, PhotoFollowsTheWorldLightWithItsStrength)
{
    // Light (1, 0, 1) at strength 0.5: x and y halved, z kept.
    SD_Struct* w = world("W", "1.0", "0.0", "1.0");
    auto* wr = static_cast<SD_World*>(w->type_record);
    set_curve(wr->light_scale, {{0, 0.5f}, {1, 0.5f}});
    SD_Struct* t = tilt("Tilt", static_cast<float>(M_PI / 2), 0);
    SD_Struct* h = horn("H");
    SD_node_add_child(root, "W");
    SD_node_add_child(w, "Tilt");
    SD_node_add_child(t, "H");
    h->photo_dir = 2;
    h->photo[0].value = 1;
    frame();
    EXPECT_VEC_NEAR(axis_z(one(kHornObject)), (Vec{0.5, 0, 1}.unit()), 1e-5);
}

TEST_F(TropismTest, PlaneModeKeepsTheTurnPerpendicularToTheAxis)
{
    // Z turns the z axis within the plane perpendicular to the parent's x
    // axis; Y turns the y axis within the plane perpendicular to the
    // parent's z axis (the turned frame's y axis).
    struct Case {
        int dir;
        int turned; // row of the object that turns onto the light
        int normal; // row of the parent normal to the plane
    };
    const Case cases[] = {{2, 2, 0}, {1, 1, 2}};
    SD_Struct* t = tilt("Tilt", 0.5f, 0.7f);
    SD_Struct* h = horn("H");
    SD_node_add_child(root, "Tilt");
    SD_node_add_child(t, "H");
    h->photo[0].value = 1;
    for (const Case& c : cases) {
        h->photo_dir = static_cast<uint8_t>(c.dir);
        for (int mode : {0, 1}) {
            h->photo_mode = static_cast<uint8_t>(mode);
            frame();
            const Vec a = row(world_of(one(kSimpleObject)), c.normal).unit();
            const Vec v = row(world_of(one(kHornObject)), c.turned).unit();
            if (mode == 0) {
                EXPECT_VEC_NEAR(v, kLight, 1e-5);
                EXPECT_GT(std::fabs(v.dot(a)), 0.1);
            } else {
                // The light's part in the plane.
                EXPECT_VEC_NEAR(v, (kLight - a * a.dot(kLight)).unit(), 1e-5);
                EXPECT_NEAR(v.dot(a), 0, 1e-5);
            }
        }
    }
}

TEST_F(TropismTest, PhotoDirectionsTurnTheirAxisOntoTheLight)
{
    // X turns the object's x axis, Y its y axis, both onto the light;
    // Origin turns z away from the origin. Each prints its line.
    struct Case {
        int dir;
        int axis;
        Vec toward;
        const char* line;
    };
    const Case cases[] = {
        {0, 0, kLight, "photo_dir == 0\n"},
        {1, 1, kLight, "photo_dir == 1\n"},
        {3, 2, Vec{3, 4, 0}.unit(), "photo_dir == 3\n"},
    };
    SD_Struct* t = add("Shift");
    translate(t, 3, 4, 0);
    SD_Struct* h = horn("H");
    SD_node_add_child(root, "Shift");
    SD_node_add_child(t, "H");
    h->photo[0].value = 1;
    for (const Case& c : cases) {
        h->photo_dir = static_cast<uint8_t>(c.dir);
        frame();
        const std::string out = output();
        const Vec turned = row(world_of(one(kHornObject)), c.axis).unit();
        EXPECT_NEAR(turned.dot(c.toward), 1, 1e-5) << c.dir;
        EXPECT_EQ(out.rfind(c.line, 0), 0u) << out;
        if (c.dir == 0) { // its matrices before, between and after the turns
            EXPECT_EQ(std::count(out.begin(), out.end(), '['), 4) << out;
        }
    }
}

TEST_F(TropismTest, LeafSegmentsBendTowardLightAndAlongGravity)
{
    struct Case {
        float photo, gravi;
        Vec pull; // the direction the bend pulls toward
    };
    const Case cases[] = {
        {0.1f, 0, kLight},
        {0, 0.1f, kGravity},
        {-0.1f, 0, kGravity},
        {0, -0.1f, kLight},
    };
    // Laid flat along x: straight up would be the light's direction.
    SD_Struct* t = tilt("Tilt", 0, static_cast<float>(M_PI / 2));
    SD_node_add_child(root, "Tilt");
    int i = 0;
    for (const Case& c : cases) {
        const std::string name = "L" + std::to_string(i++);
        SD_node_remove_child(t, ("L" + std::to_string(i - 2)).c_str());
        leaf(name.c_str(), c.photo, c.gravi);
        SD_node_add_child(t, name.c_str());
        frame();
        auto segs = graph(kLeafSeg);
        ASSERT_EQ(segs.size(), 4u);
        const Vec flat = axis_z(one(kSimpleObject));
        double previous = 0;
        for (size_t k = 0; k < segs.size(); ++k) {
            const double along = axis_z(segs[k]).dot(c.pull);
            EXPECT_GT(along, previous) << name << " " << k;
            previous = along;
        }
        // The first segment: its unit step's axis plus 5 times the curve
        // times the step along the light or gravity.
        const double amount = 5 * (c.photo != 0 ? c.photo : c.gravi);
        const Vec base = c.photo != 0 ? kLight : kGravity;
        EXPECT_VEC_NEAR(axis_z(segs[0]), (flat + base * amount).unit(), 1e-5);
        EXPECT_GT((position(segs.back()) - position(segs[0])).dot(c.pull), 0) << name;
    }
}

TEST_F(TropismTest, WorldFieldsGiveTheBendDirections)
{
    // Light from +x and gravity toward +y.
    SD_Struct* w = world("W", "1.0", "0.0", "0.0");
    auto* wr = static_cast<SD_World*>(w->type_record);
    ASSERT_EQ(SD_field_set_formula(&wr->gravitation.func_x, "0.0"), 1);
    ASSERT_EQ(SD_field_set_formula(&wr->gravitation.func_y, "1.0"), 1);
    ASSERT_EQ(SD_field_set_formula(&wr->gravitation.func_z, "0.0"), 1);
    SD_node_add_child(root, "W");
    struct Case {
        float photo, gravi;
        Vec pull;
    };
    const Case cases[] = {{0.1f, 0, Vec{1, 0, 0}}, {0, 0.1f, Vec{0, 1, 0}}};
    int i = 0;
    for (const Case& c : cases) {
        const std::string name = "L" + std::to_string(i++);
        SD_node_remove_child(w, ("L" + std::to_string(i - 2)).c_str());
        leaf(name.c_str(), c.photo, c.gravi);
        SD_node_add_child(w, name.c_str());
        frame();
        auto segs = graph(kLeafSeg);
        ASSERT_EQ(segs.size(), 4u);
        EXPECT_VEC_NEAR(axis_z(segs[0]), (kLight + c.pull * 0.5).unit(), 1e-5);
        EXPECT_GT(axis_z(segs.back()).dot(c.pull), axis_z(segs[0]).dot(c.pull));
    }
}

TEST_F(TropismTest, FlatZeroCurvesAndBentSegmentsAreLeftAlone)
{
    struct Case {
        float photo;
        bool marked;
        bool changed;
    };
    const Case cases[] = {{0, false, false}, {0.2f, true, false}, {0.2f, false, true}};
    int i = 0;
    for (const Case& c : cases) {
        cro_children_destroy(parent);
        SD_Struct* n = leaf(("L" + std::to_string(i++)).c_str(), c.photo, 0);
        // Curled, so that the light pulls at it.
        static_cast<SD_Leaf*>(n->type_record)->rot[0].r[0] = SD_range_default(0.3f, 0.3f, -10, 10);
        ASSERT_NE(rebuild(n), 0);
        if (c.marked)
            for (cro_object* s : objects_of(parent, kLeafSeg))
                s->user |= SD_OBJ_BENT;
        const std::string before = dump();
        tropism_pass(parent, nullptr);
        EXPECT_EQ(dump() != before, c.changed) << c.photo;
    }
}

TEST_F(TropismTest, TreeSegmentsBendByTheTreeCurvesUnlessMarkedBent)
{
    SD_Struct* tree = add("T", "Tree");
    auto* r = static_cast<SD_Tree*>(tree->type_record);
    set_curve(r->phototropism, {{0, 0}, {1, 0.4f}});
    set_curve(r->gravitropism, {{0, 0}, {1, 0}});
    // Three unit steps laid along x; the middle one was bent already.
    std::vector<cro_object*> segs;
    cro_object* above = parent;
    for (int k = 0; k < 3; ++k) {
        auto* position = ClassParamNew<float>();
        *position = 0.5f;
        cro_object* s = SD_child_add(above, TestTreeSeg, position);
        s->user = SD_OBJ_TREE_SEGMENT | (k == 1 ? SD_OBJ_BENT : 0);
        if (k == 0)
            NodeRotateY(s, M_PI / 2);
        NodeMoveAlongZ(s, 1);
        segs.push_back(s);
        above = s;
    }
    float saved[16];
    std::memcpy(saved, segs[1]->matrix, sizeof saved);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Vec flat = axis_z(segs[0]);
    tropism_visit(segs[0], tree, nullptr, identity);
    // Tree curves count once: the axis plus 0.2 (the curve at 0.5) of
    // the light per unit step.
    EXPECT_VEC_NEAR(axis_z(segs[0]), (flat + kLight * 0.2).unit(), 1e-5);
    EXPECT_EQ(std::memcmp(saved, segs[1]->matrix, sizeof saved), 0);
    EXPECT_GT(axis_z(segs[2]).dot(kLight), axis_z(segs[1]).dot(kLight));
    // Without a Tree node nothing bends.
    std::memcpy(saved, segs[0]->matrix, sizeof saved);
    tropism_visit(segs[0], root, nullptr, identity);
    EXPECT_EQ(std::memcmp(saved, segs[0]->matrix, sizeof saved), 0);
}

// Built trees: stems bend by their curves; a stem bent while it was pruned
// is not bent again by the pass.
class TropismTreeTest : public TropismTest {
protected:
    SD_Struct* tree(const char* name, int version, float photo, float gravi)
    {
        SD_Struct* n = add(name, "Tree");
        set_primitive(n, "Tube");
        n->primitive->points[0].value = 6;
        auto* r = static_cast<SD_Tree*>(n->type_record);
        r->version = static_cast<int8_t>(version);
        r->segments[0].value = 8;
        r->branch_num[0].value = 2;
        r->top = 0;
        set_curve(r->branchiness, {{0, 1}, {1, 1}});
        set_curve(r->shape, {{0, 1}, {1, 1}});
        set_curve(r->scale, {{0, 0.5f}, {1, 0.5f}});
        for (SD_FlatCurve* c : {&r->screw, &r->kruschtl, &r->deviate, &r->angle})
            set_curve(*c, {{0, 0}, {1, 0}});
        set_curve(r->phototropism, {{0, photo}, {1, photo}});
        set_curve(r->gravitropism, {{0, gravi}, {1, gravi}});
        return n;
    }
    // The stem's segments from the base up.
    static std::vector<cro_object*> stem(cro_object* root)
    {
        std::vector<cro_object*> out;
        cro_walk(
            root,
            [&](cro_object* o) {
                if ((o->user & SD_OBJ_TREE_SEGMENT) && !out.empty() && o->parent != out.back())
                    return false; // a branch's tree
                if (o->user & SD_OBJ_TREE_SEGMENT)
                    out.push_back(o);
                return true;
            },
            [](cro_object*) {});
        return out;
    }
};

TEST_F(TropismTreeTest, StemsBendTowardLightAndAlongGravity)
{
    struct Case {
        int version;
        float photo, gravi;
        Vec pull;
    };
    const Case cases[] = {{1, 0.2f, 0, kLight}, {1, 0, 0.2f, kGravity}, {6, 0.2f, 0, kLight}, {2, -0.2f, 0, kGravity}};
    SD_Struct* t = tilt("Tilt", 0, static_cast<float>(M_PI / 2));
    SD_node_add_child(root, "Tilt");
    int i = 0;
    for (const Case& c : cases) {
        const std::string name = "T" + std::to_string(i++);
        SD_node_remove_child(t, ("T" + std::to_string(i - 2)).c_str());
        tree(name.c_str(), c.version, c.photo, c.gravi);
        SD_node_add_child(t, name.c_str());
        frame();
        output();
        auto segs = stem(SD_global->rootBase);
        ASSERT_GE(segs.size(), 4u) << name;
        const Vec flat = axis_z(one(kSimpleObject));
        double previous = flat.dot(c.pull);
        EXPECT_NEAR(previous, 0, 1e-5);
        for (size_t k = 1; k < segs.size(); ++k) {
            const double along = axis_z(segs[k]).dot(c.pull);
            EXPECT_GT(along, previous - 1e-6) << name << " " << k;
            previous = along;
        }
        EXPECT_GT(previous, 0.05) << name;
        EXPECT_GT((position(segs.back()) - position(segs[0])).dot(c.pull), 0) << name;
    }
}

TEST_F(TropismTreeTest, PrunedStemsAreNotBentTwice)
{
    SD_Struct* p = add("Cut", "Prune");
    set_primitive(p, "Box");
    static_cast<SD_Prune*>(p->type_record)->outside = 0;
    static_cast<SD_Prune*>(p->type_record)->method = 0;
    SD_Transform* tr = p->primitive->transform;
    tr->scale.x.value = tr->scale.y.value = tr->scale.z.value = 40;
    SD_transform_update(tr);
    SD_Struct* n = tree("T", 6, 0.2f, 0);
    // Turned aside, so that the light pulls at the stem.
    n->transform->rotate.x.value = 1.0f;
    SD_transform_update(n->transform);
    SD_node_add_child(p, "T");
    ASSERT_NE(rebuild(p), 0);
    output();
    auto segs = stem(parent);
    ASSERT_GE(segs.size(), 4u);
    for (cro_object* s : segs)
        EXPECT_TRUE(s->user & SD_OBJ_BENT);
    // Bent while it grew, in its true frame: toward the light, as unpruned.
    double previous = axis_z(segs[0]).dot(kLight);
    for (size_t k = 1; k < segs.size(); ++k) {
        const double along = axis_z(segs[k]).dot(kLight);
        EXPECT_GT(along, previous - 1e-6) << k;
        previous = along;
    }
    const std::string before = dump();
    tropism_pass(parent, nullptr);
    EXPECT_EQ(dump(), before);
}

} // namespace

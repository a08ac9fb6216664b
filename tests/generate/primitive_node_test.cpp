/*
 * Checks how SD_build_primitive turns a node's primitive kind into objects: the node object's
 * path, the shape below it, the shape's resolution scaled by the model quality, whether the shape
 * is enabled for deforming, and the attractor and mesh ball kinds. The fixture creates one Simple
 * node named P per test and frees it before the base teardown. Each case switches the node's kind
 * with primitive_of and builds under a fresh plain parent from tree, so only_child sees just that
 * case's objects. Further tests cover SD_primitive_shape_resolution directly, the standing leaf
 * primitives and the texture transform of a node object.
 */
#include "generate/primitive_node.h"

#include "generate/view_object.h"
#include "model/compound_param.h"
#include "runtime/attractor.h"
#include "runtime/matrix.h"
#include "runtime/meta_mesh.h"
#include "runtime/node_transform.h"
#include "view_glue_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace view_glue_test;

namespace {

class PrimitiveNodes : public GenerateTest {
protected:
    // The base SetUp runs first so the node is created against the fixture's state.
    void SetUp() override
    {
        GenerateTest::SetUp();
        node = SD_node_create("Simple", "P");
        ASSERT_NE(node, nullptr);
    }
    void TearDown() override
    {
        // The node is freed before the base teardown, the reverse of SetUp.
        SD_node_free(node);
        GenerateTest::TearDown();
    }

    SD_Struct* node = nullptr;
    Tree tree;
};

// Flags any count but one, yet returns the first child when there are several and null when there
// are none, which callers then ASSERT against.
cro_object* only_child(cro_object* obj)
{
    EXPECT_EQ(obj->child_count, 1) << obj->path;
    return obj->child_count ? obj->children[0].child : nullptr;
}

TEST_F(PrimitiveNodes, ShapeResolutionFollowsTheModelQuality)
{
    struct Case {
        float resolution, quality;
        int use_quality;
        double expected;
    };
    // The cases fit (resolution − 1) × quality + 1.4: 8 at 0.5 gives 4.9 and 1 at 0.25 gives 1.4;
    // with use_quality 0 the resolution stands as set.
    const Case cases[] = {
        {8, 0.5f, 1, 4.9}, {5, 0.5f, 1, 3.4}, {8, 1.0f, 1, 8.4}, {1, 0.25f, 1, 1.4}, {8, 0.5f, 0, 8.0},
    };
    SD_Primitive* p = primitive_of(node, "Square");
    for (const Case& c : cases) {
        p->resolution[0].value = c.resolution;
        state->quality = c.quality;
        state->useModelQuality = c.use_quality;
        EXPECT_NEAR(SD_primitive_shape_resolution(p), c.expected, 1e-5)
            << c.resolution << " at " << c.quality << " use " << c.use_quality;
    }
}

TEST_F(PrimitiveNodes, EveryKindBuildsItsNodeAndShape)
{
    struct Case {
        const char* kind;
        const char* node_path;  // null: nothing added
        const char* shape_path; // null: no shape below the node
    };
    // A null node path means the build returns 0 and adds nothing; Attractor and MeshBall make a
    // node but no shape below it.
    const Case cases[] = {
        {"Undefined", nullptr, nullptr},
        {"Square", "Base|SSquare", "Base|AG|GFX|CM|Points|Tube|Primitive|Square"},
        {"Circle", "Base|SCircle", "Base|AG|GFX|CM|Points|Tube|Primitive|Circle"},
        {"Box", "Base|SBox", "Base|AG|GFX|CM|Points|Tube|Primitive|Box"},
        {"Sphere", "Base|SSphere", "Base|AG|GFX|CM|Points|Tube|Primitive|Sphere"},
        {"Torus", "Base|STorus", "Base|AG|GFX|CM|Points|Tube|Primitive|Torus"},
        {"Cylinder", "Base|SCylinder", "Base|AG|GFX|CM|Points|Tube|Primitive|Cylinder"},
        {"Cone", "Base|SCone", "Base|AG|GFX|CM|Points|Tube|Primitive|Cone"},
        {"Tube", nullptr, nullptr},
        {"Area", nullptr, nullptr},
        {"Attractor", "Base|AG|GFX|Attractor|SAttractor", nullptr},
        {"MeshBall", "Base|AG|GFX|MMBall|SMeshBall", nullptr},
        {"Brush", "Base|SBrush", "Base|AG|GFX|CM|Points|Tube|Primitive|Brush"},
        {"MapSphere", "Base|SMapSphere", "Base|AG|GFX|CM|Points|Tube|Primitive|MapSphere"},
        {"SimpleBox", "Base|SSimpleBox", "Base|AG|GFX|CM|Points|Tube|Primitive|SimpleBox"},
        {"SimpleCircle", "Base|SSimpleCircle", "Base|AG|GFX|CM|Points|Tube|Primitive|SimpleCircle"},
        {"OpenBox", "Base|SOpenBox", "Base|AG|GFX|CM|Points|Tube|Primitive|OpenBox"},
        {"SquareCircle", "Base|SSquareDiscMorph", "Base|AG|GFX|CM|Points|Tube|Primitive|SquareDiscMorph"},
        {"Triangle1", "Base|STriangle1", "Base|AG|GFX|CM|Points|Tube|Primitive|Triangle1"},
        {"Triangle2", "Base|STriangle2", "Base|AG|GFX|CM|Points|Tube|Primitive|Triangle2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        primitive_of(node, c.kind);
        // A fresh parent per case, so each check sees only this build.
        cro_object* parent = tree.add(plain_class);
        EXPECT_EQ(SD_build_primitive(parent, node), c.node_path ? 1 : 0);
        if (!c.node_path) {
            EXPECT_EQ(parent->child_count, 0);
            continue;
        }
        cro_object* n = only_child(parent);
        ASSERT_NE(n, nullptr);
        EXPECT_STREQ(n->path, c.node_path);
        if (!c.shape_path) {
            EXPECT_EQ(n->child_count, 0);
            continue;
        }
        cro_object* shape = only_child(n);
        ASSERT_NE(shape, nullptr);
        EXPECT_STREQ(shape->path, c.shape_path);
        EXPECT_TRUE(shape->kind & CRO_KIND_PRIMITIVE);
        // The node object keeps the SD_Struct it was built from.
        EXPECT_EQ(reinterpret_cast<SD_PrimitiveNodeObject*>(n)->node, node);
    }
}

TEST_F(PrimitiveNodes, ShapeTakesTheReducedResolution)
{
    SD_Primitive* p = primitive_of(node, "Square");
    p->resolution[0].value = 8;
    state->quality = 0.5f;
    cro_object* parent = tree.add(plain_class);
    SD_build_primitive(parent, node);
    // 4.9 truncated by the shape.
    EXPECT_FLOAT_EQ(PrimitiveTextureDivisions(only_child(only_child(parent))), 4.0f);
    state->quality = 1.0f;
    // A second build on the same parent becomes children[1]; 8.4 truncates to 8.
    SD_build_primitive(parent, node);
    EXPECT_FLOAT_EQ(PrimitiveTextureDivisions(parent->children[1].child->children[0].child), 8.0f);
}

TEST_F(PrimitiveNodes, DeformableShapesAreEnabledButNeverABrush)
{
    struct Case {
        const char* kind;
        int deformable;
        int enabled;
    };
    // Deformable enables the shape for every kind but Brush, which stays disabled either way.
    const Case cases[] = {{"Box", 1, 1}, {"Box", 0, 0}, {"Sphere", 1, 1}, {"Brush", 1, 0}, {"Brush", 0, 0}};
    for (const Case& c : cases) {
        primitive_of(node, c.kind)->deformable = static_cast<uint8_t>(c.deformable);
        cro_object* parent = tree.add(plain_class);
        SD_build_primitive(parent, node);
        cro_object* shape = only_child(only_child(parent));
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(NodeIsEnabled(shape), c.enabled) << c.kind << " deformable " << c.deformable;
    }
}

TEST_F(PrimitiveNodes, LeafPrimitivesStandUpAndTakeTheLeafResolution)
{
    struct Case {
        cro_class_fn cls;
        const char* path;
        const char* shape;
        double turn, shift;
    };
    // π/2 rounded to float and widened to double.
    const double half_pi = 1.5707963705062866;
    // Square turns +π/2 about x and moves −0.5 along y; both triangles turn −π/2 and move +0.5.
    const Case cases[] = {
        {LeafSquare, "Base|LeafSquare", "Base|AG|GFX|CM|Points|Tube|Primitive|Square", half_pi, -0.5},
        {LeafTriangle1, "Base|LeafTriangle1", "Base|AG|GFX|CM|Points|Tube|Primitive|Triangle1", -half_pi, 0.5},
        {LeafTriangle2, "Base|LeafTriangle2", "Base|AG|GFX|CM|Points|Tube|Primitive|Triangle2", -half_pi, 0.5},
    };
    SD_Primitive* p = primitive_of(node, "Square");
    p->resolution[0].value = 5;
    state->quality = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        cro_object* leaf = SD_child_add(tree.root, c.cls, SD_primitive_node_params_new(node));
        EXPECT_STREQ(leaf->path, c.path);
        // Leaf primitives carry no kind bits.
        EXPECT_EQ(leaf->kind, 0u);
        // The expected matrix is built by the same rotate-then-move calls on a zeroed object.
        cro_object expected{};
        MatrixIdentity(expected.matrix);
        NodeRotateX(&expected, c.turn);
        NodeMoveAlongY(&expected, c.shift);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(leaf->matrix[i], expected.matrix[i], 1e-6) << i;
        cro_object* shape = only_child(leaf);
        ASSERT_NE(shape, nullptr);
        EXPECT_STREQ(shape->path, c.shape);
        EXPECT_EQ(NodeIsEnabled(shape), 1); // Deformable by default
    }
    // Resolution 5 at quality 0.5: 3.4, truncated by the square.
    EXPECT_FLOAT_EQ(PrimitiveTextureDivisions(tree.root->children[0].child->children[0].child), 3.0f);
}

TEST_F(PrimitiveNodes, TextureTransformOfTheNodeObject)
{
    SD_Primitive* p = primitive_of(node, "Square");
    cro_object* obj = tree.add(plain_class);
    // With the default primitive transform the matrix stays the identity and the call reports 1.
    EXPECT_EQ(SD_obj_apply_texture_transform(obj, node), 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(obj->matrix[i], M4_identity[i]);

    p->transform->translate.z.value = 2.0f;
    p->transform->scale.x.value = 3.0f;
    SD_transform_update(p->transform);
    NodeTranslate(obj, 1, 0, 0);
    EXPECT_EQ(SD_obj_apply_texture_transform(obj, node), 1);
    // The primitive's placement comes after the object's own.
    const float origin[3] = {0, 0, 0}, unit_x[3] = {1, 0, 0};
    float a[3], b[3];
    M4_transform_point(a, obj->matrix, origin);
    M4_transform_point(b, obj->matrix, unit_x);
    // The origin: the object's x move 1 is scaled by 3, then z 2 is added; the unit x point moves
    // to 2 and then to 6.
    EXPECT_NEAR(a[0], 3.0f, 1e-6);
    EXPECT_NEAR(a[2], 2.0f, 1e-6);
    EXPECT_NEAR(b[0], 6.0f, 1e-6);

    p->transform->scale.y.value = 0.0f;
    SD_transform_update(p->transform);
    // A zero y scale makes the call return 0.
    EXPECT_EQ(SD_obj_apply_texture_transform(obj, node), 0);
}

TEST_F(PrimitiveNodes, AttractorTakesStrengthCentreHotSpotAndMode)
{
    SD_Primitive* p = primitive_of(node, "Attractor");
    p->attractor_strength[0].value = 2.5f;
    p->attractor_center[0].value = 0.3f;
    p->attractor_hot_spot[0].x.value = 4.0f;
    p->attractor_hot_spot[0].y.value = 1.0f;
    p->attractor_hot_spot[0].z.value = -1.0f;
    node->transform->scale.x.value = 2.0f;
    SD_transform_update(node->transform);

    struct Case {
        int mode;
        int16_t expected;
    };
    // Modes 0 to 3 map to 1, 2, 4 and 8; 5 and −1, outside that range, give 7.
    const Case modes[] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {5, 7}, {-1, 7}};
    for (const Case& m : modes) {
        p->attractor_mode = static_cast<int16_t>(m.mode);
        cro_object* parent = tree.add(plain_class);
        SD_build_primitive(parent, node);
        auto* a = reinterpret_cast<AttractorObject*>(only_child(parent));
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(AttractorIs(&a->base));
        EXPECT_EQ(a->mode, m.expected) << "mode " << m.mode;
        // The attractor strength 2.5 becomes the x and z scale, while the centre 0.3 becomes the
        // strength.
        EXPECT_FLOAT_EQ(a->scale[0], 2.5f);
        EXPECT_FLOAT_EQ(a->scale[2], 2.5f);
        EXPECT_FLOAT_EQ(a->strength, 0.3f);
        // The node's x scale 2 halves the hot spot's x.
        EXPECT_FLOAT_EQ(a->offset[0], 2.0f);
        EXPECT_FLOAT_EQ(a->offset[1], 1.0f);
        EXPECT_FLOAT_EQ(a->offset[2], -1.0f);
        EXPECT_EQ(a->node, node);
    }
}

TEST_F(PrimitiveNodes, MeshBallIsAMetaBall)
{
    primitive_of(node, "MeshBall");
    cro_object* parent = tree.add(plain_class);
    SD_build_primitive(parent, node);
    cro_object* ball = only_child(parent);
    ASSERT_NE(ball, nullptr);
    EXPECT_TRUE(cro_is_a(ball, "MMBall"));
    // The mesh ball factor is 0.75 with the primitive left at its defaults.
    EXPECT_FLOAT_EQ(MMBallGetFactor(ball), 0.75f);
    EXPECT_NE(GFX_get(ball), nullptr);
}

} // namespace

// World fields and nesting, and the local times and entity builds of
// Instances.
#include "generate/world_instance.h"
#include "generate_fixture.h"
#include "distributor_support.h"
#include "model/compound_param.h"
#include "model/deform_records.h"
#include "model/key.h"
#include "model/node_table.h"
#include "model/unit.h"
#include "model/value_records.h"
#include "runtime/formula3d.h"

using namespace sylvo_test;

namespace {

class WorldInstanceTest : public GenerateTest {};

TEST_F(WorldInstanceTest, FieldsWithoutFormulasOrCoefficientsKeepTheCoordinate)
{
    SD_FormulaField block{};
    WorldField field{};
    world_field_setup(&field, &block);
    const double p[3] = {0.3, -2, 5};
    for (int a = 0; a < 3; ++a)
        EXPECT_DOUBLE_EQ(world_field_value(&field, a, p[0], p[1], p[2]), p[a]);
    // A formula replaces its axis only.
    block.func_y = SF3D_func_new();
    ASSERT_EQ(SF3D_func_parse(block.func_y, "x+z"), 1);
    EXPECT_DOUBLE_EQ(world_field_value(&field, 1, p[0], p[1], p[2]), 5.3);
    EXPECT_DOUBLE_EQ(world_field_value(&field, 2, p[0], p[1], p[2]), 5);
    // Bernstein over the zero table.
    block.bezier = 1;
    world_field_setup(&field, &block);
    for (int a = 0; a < 3; ++a)
        EXPECT_DOUBLE_EQ(world_field_value(&field, a, p[0], p[1], p[2]), p[a]);
    // A constant table of c adds c / 2 times the partition of unity.
    for (auto& layer : field.coefficients[0])
        for (float& c : layer)
            c = 2;
    EXPECT_NEAR(world_field_value(&field, 0, 0.25, 0.5, 0.75), 1.25, 1e-6);
    SF3D_func_free(block.func_y);
}

TEST_F(WorldInstanceTest, NestedWorldsAreCurrentOnlyForTheirChildren)
{
    SD_Struct* outer = add("Outer", "World");
    SD_Struct* inner = add("Inner", "World");
    SD_Struct* leaf = add("Leaf");
    set_primitive(leaf, "Box");
    SD_node_add_child(outer, "Inner");
    SD_node_add_child(inner, "Leaf");
    ASSERT_NE(rebuild(outer), 0);
    auto worlds = objects_of(parent, "Base|SVWORLD|SWorld");
    ASSERT_EQ(worlds.size(), 2u);
    for (cro_object* w : worlds)
        EXPECT_TRUE(w->user & SD_OBJ_WORLD);
    EXPECT_EQ(world_current(), nullptr);
    auto leaves = objects_of(parent, "Base|AG|GFX|Cull|SD|Simple");
    ASSERT_EQ(leaves.size(), 1u);
    // The leaf sits below the inner World, the inner below the outer.
    cro_object* up = leaves[0];
    while (up && up != worlds[1])
        up = up->parent;
    EXPECT_EQ(up, worlds[1]);
    while (up && up != worlds[0])
        up = up->parent;
    EXPECT_EQ(up, worlds[0]);
    // The fields of the default record: constant light up, gravitation down.
    const auto* w = reinterpret_cast<WorldObject*>(worlds[0]);
    EXPECT_DOUBLE_EQ(world_field_value(&w->light, 2, 4, 5, 6), 1);
    EXPECT_DOUBLE_EQ(world_field_value(&w->gravitation, 2, 4, 5, 6), -1);
}

TEST_F(WorldInstanceTest, LocalTimesByLoopAndRepeat)
{
    struct Case {
        int loop, repeat, func;
        double t, life;
        int born;
        double expected;
    };
    const Case cases[] = {
        {1, 1, 0, 0.6, 0.25, 1, 0.4},  // back and forth: k = 2
        {1, 1, 0, 0.4, 0.25, 1, 0.4},  // k = 1: backwards
        {1, 0, 0, 0.4, 0.25, 1, 0.4},  // played back once
        {1, 0, 0, 0.6, 0.25, 1, 0},    // beyond 2L
        {0, 1, 0, 0.6, 0.25, 1, 0.4},  // starts again
        {0, 0, 0, 0.6, 0.25, 1, 1},    // stays at the end
        {0, 0, 0, 0.1, 0.25, 1, 0.4},  // within the span
        {0, 0, 0, 0.5, 3, 1, 0.5},     // Life 3 is limited to 1
        {0, 0, 0, -0.1, 0.25, 0, 0},   // not born yet
        {1, 1, 0, 0.3, 0, 1, 1},       // no span: at the end
        {1, 0, 0, 0.3, -0.2, 1, 1},
        {0, 1, 1, 0.5, 1, 1, 0.5},     // SINUS eases
        {0, 1, 1, 0.25, 1, 1, (std::sin(0.25 * M_PI - M_PI / 2) + 1) / 2},
    };
    for (const Case& c : cases) {
        SD_Instance r{};
        r.loop = static_cast<uint8_t>(c.loop);
        r.repeat = static_cast<uint8_t>(c.repeat);
        r.loop_func = static_cast<uint8_t>(c.func);
        double t = -5;
        ASSERT_EQ(instance_local_time(&r, c.t, c.life, &t), c.born) << c.t << " " << c.life;
        if (c.born) {
            EXPECT_NEAR(t, c.expected, 1e-6) << c.loop << c.repeat << " " << c.t << " " << c.life;
        }
    }
}

TEST_F(WorldInstanceTest, InstanceBuildsTheEntityOfItsNameAtTheSceneTime)
{
    // The entity's scene: Root with one Box.
    SD_Scene* entity_scene = SD_scene_new();
    SD_Struct* entity_root = SD_scene_add_root(entity_scene);
    SD_Struct* box = SD_scene_create_node(entity_scene, "Simple", "Box");
    ASSERT_EQ(SD_primitive_set_type(box->primitive, "Box"), 1);
    SD_node_add_child(entity_root, "Box");
    SD_Key* key = SD_key_new();
    ASSERT_EQ(SD_key_set_scene(key, entity_scene), 1);
    SD_scene_free(entity_scene);
    SD_KeySequence* seq = SD_keyseq_new();
    ASSERT_EQ(SD_keyseq_add_key(seq, key), 1);
    SD_Entity* entity = SD_entity_new();
    entity->seq = seq;
    std::snprintf(entity->target, sizeof entity->target, "%s", "Walker");
    SD_Unit* unit = SD_unit_new();
    ASSERT_EQ(SD_unit_add_entity(unit, entity), 1);

    SD_Struct* inst = add("Walker", "Instance");
    SD_Struct* other = add("Nobody", "Instance");
    svGlobalState* s = SD_global;
    SD_Unit* saved_unit = s->unit;
    s->unit = unit;
    SF_scene_time = 0.3;
    ASSERT_NE(rebuild(inst), 0);
    ASSERT_NE(rebuild(other), 0);
    s->unit = saved_unit;
    auto bases = objects_of(parent, "Base|Entity|InstanceBase");
    ASSERT_EQ(bases.size(), 2u);
    // The named entity's Root children, at the scene time; none for a name
    // without an entity.
    EXPECT_EQ(objects_of(bases[0], "Base|AG|GFX|Cull|SD|Simple").size(), 1u);
    EXPECT_FLOAT_EQ(reinterpret_cast<InstanceObject*>(bases[0])->local_time, 0.3f);
    EXPECT_EQ(bases[1]->child_count, 0);
    // The selection is back.
    EXPECT_EQ(s->scene, scene);
    EXPECT_EQ(s->root, root);
    EXPECT_DOUBLE_EQ(SF_scene_time, 0.3);
    cro_children_destroy(parent);
    SD_unit_free(unit);
}

} // namespace

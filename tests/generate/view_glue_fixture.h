#pragma once
// Start-up of the generation tests of the view object, primitives, shaping
// and camera glue: the state record, the start-up tables and the node
// records; plus small objects to hang nodes' graph parts from.
#include "devices/node_records.h"
#include "generate/rebuild.h"
#include "generate/state.h"
#include "model/node.h"
#include "model/primitive.h"
#include "model/start_tables.h"
#include "runtime/class_build.h"
#include "runtime/gfx.h"
#include "runtime/memory.h"
#include "runtime/primitive.h"
#include "runtime/tube.h"
#include "tests/generate/state_settings.h"

#include <memory>

#include <gtest/gtest.h>

namespace view_glue_test {

class GenerateTest : public testing::Test {
protected:
    void SetUp() override
    {
        SD_node_records_install();
        SD_tables_create();
        state = SD_state_create();
        settings = std::make_unique<sylvo_test::StateSettings>();
        PrimitiveClassesInit();
    }
    void TearDown() override { settings.reset(); }
    svGlobalState* state = nullptr;
    std::unique_ptr<sylvo_test::StateSettings> settings;
};

// A plain parent for the objects under test, freed with its subtree.
inline int plain_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(cro_object)) : CRO_ALLOC_HEAP;
    ClassHeaderSet(obj, value, parent, "Base|Test", plain_class, 0, nullptr);
    return 0;
}

// A ring (tube) or line (area) of points of the given kind.
inline int tube_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(PointsObject)) : CRO_ALLOC_HEAP;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|CM|Points|Tube|Test", tube_class,
                   CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_TUBE, nullptr);
    obj->destroy = PointsFree;
    PointsInit(obj);
    return 0;
}
inline int area_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(PointsObject)) : CRO_ALLOC_HEAP;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|CM|Points|Area|Test", area_class,
                   CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_AREA, nullptr);
    obj->destroy = PointsFree;
    PointsInit(obj);
    return 0;
}

// A node object as the kind classes make it, with its GFX extension.
inline int node_object_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(SD_NodeObject)) : CRO_ALLOC_HEAP;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|Cull|SD|Test", node_object_class, SD_NODE_KIND, nullptr);
    obj->destroy = GFX_destroy;
    GFX_init(obj);
    return 0;
}

struct Tree {
    cro_object* root = cro_object_new(plain_class, 2, nullptr);
    ~Tree() { cro_destroy(root); }
    cro_object* add(cro_class_fn cls, cro_object* parent = nullptr)
    {
        return SD_child_add(parent ? parent : root, cls, nullptr, 2);
    }
};

// The node's primitive turned into the named kind with n points.
inline SD_Primitive* primitive_of(SD_Struct* node, const char* kind, int points = 0)
{
    SD_Primitive* p = node->primitive;
    EXPECT_EQ(SD_primitive_set_type(p, kind), 1) << kind;
    if (points > 0) {
        SD_ivalue_set(&p->points[0], points);
        SD_primitive_prepare_points(p);
    }
    return p;
}

} // namespace view_glue_test

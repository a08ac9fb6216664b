#include "installation/device_triggers.h"

#include "devices/device.h"
#include "devices/device_driver.h"
#include "devices/filter.h"
#include "devices/name_cell.h"
#include "devices/node_records.h"
#include "generate/state.h"
#include "model/compound_param.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/param_follow.h"
#include "tests/installation/input_fixture.h"
#include "tests/support/report_capture.h"
#include "view/view_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.1415927f;

// A matrix whose elements are all different: 0.5 + k / 16.
void numbered(float* m)
{
    for (int k = 0; k < 16; ++k)
        m[k] = 0.5f + k / 16.0f;
}

// Devices of the five handled types at 40 .. 44, and one of type 2 at 60,
// an id the figure devices claim; made by a driver so that lookups by
// number find them.
int make_devices(int)
{
    const int types[] = {1, 2, 4, 8, 16};
    for (int i = 0; i < 5; ++i) {
        SD_Device* d = SD_device_create(40 + i, 0, nullptr, ("trigger " + std::to_string(types[i])).c_str());
        SD_device_set_type(d, types[i]);
    }
    SD_Device* claimed = SD_device_create(60, 0, nullptr, "claimed");
    SD_device_set_type(claimed, 2);
    return 1;
}

class Triggers : public input_test::InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        SD_node_records_install();
        file(".triggers.device", "");
        ASSERT_NE(device_driver_register("triggers", make_devices, nullptr, nullptr), nullptr);
        ASSERT_EQ(SD_devices_init(), 1);
        numbered(SD_device_get(40)->type_data);
        numbered(SD_device_get(44)->type_data);
        const float v2[3] = {0.1f, 0.2f, 0.3f}, v4[3] = {0.4f, 0.5f, 0.6f}, v8[3] = {0.75f, 0, 0};
        std::memcpy(SD_device_get(41)->type_data, v2, sizeof v2);
        std::memcpy(SD_device_get(42)->type_data, v4, sizeof v4);
        std::memcpy(SD_device_get(43)->type_data, v8, sizeof v8);
        std::memcpy(SD_device_get(60)->type_data, v2, sizeof v2);
        scene = SD_scene_new();
        for (const char* name : {"one", "two", "four", "eight", "sixteen", "claimed"})
            SD_scene_create_node(scene, "Simple", name);
    }
    void TearDown() override
    {
        SD_scene_free(scene);
        InputTest::TearDown();
    }
    SD_Filter* entry(int device, const char* node)
    {
        SD_NameCell* cell = scene->model->sub_trigger;
        if (!cell->filters)
            cell->filters = SD_filterlist_new();
        SD_Filter* f = SD_filterlist_add(cell->filters);
        f->Device = static_cast<int16_t>(device);
        std::snprintf(f->StructName, sizeof f->StructName, "%s", node);
        return f;
    }
    SD_Transform* transform(const char* node) { return SD_nodes_find(scene->model, node)->transform; }
    SD_Scene* scene = nullptr;
};

TEST_F(Triggers, EachHandledTypeSetsTheTransformItsWay)
{
    SD_Filter e {};
    e.Offset_X = 0.1f;
    e.Offset_Y = -0.2f;
    e.Offset_Z = 1.0f;
    e.Scale_X = 2.0f;
    e.Scale_Y = 1.0f;
    e.Scale_Z = -1.0f;
    SD_Struct* node = SD_nodes_find(scene->model, "one");
    SD_Transform* t = node->transform;
    const float* m = SD_device_get(40)->type_data;

    // 1: the upper-left 3x3 only; the parameters and the translation stay.
    t->matrix[12] = 7.0f;
    ASSERT_EQ(SD_apply_device(node, SD_device_get(40), &e), 1);
    for (int k = 0; k < 16; ++k) {
        const bool rotation = k % 4 < 3 && k < 12;
        EXPECT_FLOAT_EQ(t->matrix[k], rotation ? m[k] : k == 12 ? 7.0f : k == 15 ? 1.0f : 0.0f) << k;
    }
    EXPECT_EQ(t->not_identity, 1);
    EXPECT_FLOAT_EQ(t->rotate.x.value, 0.0f);

    // 2 and 4: rotate = (offset + value) * scale, the matrix refreshed.
    ASSERT_EQ(SD_apply_device(node, SD_device_get(41), &e), 1);
    EXPECT_FLOAT_EQ(t->rotate.x.value, (0.1f + 0.1f) * 2);
    EXPECT_FLOAT_EQ(t->rotate.y.value, 0.2f - 0.2f);
    EXPECT_FLOAT_EQ(t->rotate.z.value, -(1.0f + 0.3f));
    EXPECT_FLOAT_EQ(t->matrix[12], 0.0f); // rebuilt from the parameters
    ASSERT_EQ(SD_apply_device(node, SD_device_get(42), &e), 1);
    EXPECT_FLOAT_EQ(t->rotate.x.value, (0.1f + 0.4f) * 2);
    EXPECT_FLOAT_EQ(t->rotate.y.value, 0.5f - 0.2f);
    EXPECT_FLOAT_EQ(t->rotate.z.value, -(1.0f + 0.3f)); // z left alone
    // A value beyond the parameter's range is held at its end.
    e.Scale_X = 100.0f;
    ASSERT_EQ(SD_apply_device(node, SD_device_get(42), &e), 1);
    EXPECT_FLOAT_EQ(t->rotate.x.value, kPi);

    // 8: rotate z from the first value as a position on its range.
    ASSERT_EQ(SD_apply_device(node, SD_device_get(43), &e), 1);
    EXPECT_NEAR(t->rotate.z.value, -kPi + 0.75f * 2 * kPi, 1e-5);

    // 16: the whole matrix, its translation (t + offset) * scale.
    ASSERT_EQ(SD_apply_device(node, SD_device_get(44), &e), 1);
    for (int k = 0; k < 12; ++k)
        EXPECT_FLOAT_EQ(t->matrix[k], m[k]) << k;
    EXPECT_FLOAT_EQ(t->matrix[12], (m[12] + 0.1f) * 100.0f);
    EXPECT_FLOAT_EQ(t->matrix[13], (m[13] - 0.2f) * 1.0f);
    EXPECT_FLOAT_EQ(t->matrix[14], (m[14] + 1.0f) * -1.0f);
    EXPECT_FLOAT_EQ(t->matrix[15], m[15]);

    // Other types, and nodes without a transform, are not handled.
    SD_Device plain {};
    float data[16] = {};
    plain.type_data = data;
    plain.type = 32;
    EXPECT_EQ(SD_apply_device(node, &plain, &e), 0);
    plain.type = 2 | 32;
    EXPECT_EQ(SD_apply_device(node, &plain, &e), 0);
    EXPECT_EQ(SD_apply_device(nullptr, SD_device_get(41), &e), 0);
}

TEST_F(Triggers, ApplyingTheListSkipsClaimedIdsMissingNodesAndTypeEight)
{
    entry(40, "one");
    entry(41, "two")->Scale_X = 1.0f;
    entry(42, "four");
    entry(43, "eight");  // type 8 is left out of the list's types
    entry(44, "sixteen");
    entry(60, "claimed"); // the figure devices would take it
    entry(41, "nobody");
    entry(41, "");
    entry(0, "four")->Offset_X = 5.0f; // a free slot
    sylvo_test::ReportCapture report;
    SD_model_apply_triggers(scene->model);
    EXPECT_EQ(report.all(), "");
    EXPECT_FLOAT_EQ(transform("one")->matrix[1], SD_device_get(40)->type_data[1]);
    EXPECT_FLOAT_EQ(transform("two")->rotate.x.value, 0.1f);
    EXPECT_FLOAT_EQ(transform("four")->rotate.y.value, 0.5f);
    EXPECT_FLOAT_EQ(transform("eight")->rotate.z.value, 0.0f);
    EXPECT_FLOAT_EQ(transform("sixteen")->matrix[0], 0.5f);
    EXPECT_FLOAT_EQ(transform("claimed")->rotate.x.value, 0.0f);
}

TEST_F(Triggers, ModelWithoutTriggerListIsReported)
{
    sylvo_test::ReportCapture report;
    SD_model_apply_triggers(scene->model);
    EXPECT_EQ(report.out(), "trigger_info_ptr unfdefined !!!\n");
    EXPECT_EQ(SD_model_rearm_triggers(scene->model), nullptr);
    EXPECT_EQ(report.out(), "trigger_info_ptr unfdefined !!!\n");
}

TEST_F(Triggers, RearmingAppliesAndClearsTheTriggers)
{
    entry(41, "two");
    entry(41, "nobody");
    SD_Struct* two = SD_nodes_find(scene->model, "two");
    SD_Struct* four = SD_nodes_find(scene->model, "four");
    for (SD_Struct* n : {two, four}) {
        n->mutation->state = 7;
        n->mutation->level = 0.5f;
    }
    SD_state_create();
    GLKamera* before = SD_global->view;
    // Without a view only the nodes change.
    SD_global->view = nullptr;
    EXPECT_EQ(SD_model_rearm_triggers(scene->model), nullptr);
    EXPECT_FLOAT_EQ(two->transform->rotate.x.value, 0.1f);
    EXPECT_EQ(two->mutation->state, 0);
    EXPECT_FLOAT_EQ(two->mutation->level, 0.0f);
    EXPECT_EQ(four->mutation->state, 7); // no entry of its own
    // With one, its display flags 1 and 2 and mode flags 0x30 go, 4 comes.
    GLKamera view {};
    view.display_flags = 0x103;
    view.mode_flags = 0x3F;
    SD_global->view = &view;
    EXPECT_EQ(SD_model_rearm_triggers(scene->model), &view);
    EXPECT_EQ(view.display_flags, 0x104u);
    EXPECT_EQ(view.mode_flags, 0x0F);
    SD_global->view = before;
}

} // namespace

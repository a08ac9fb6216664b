// A model file written by hand from the format's grammar, read into records
// that are checked field by field, and the writer's output of those records
// compared with the same file.
#include "devices/bit_set.h"
#include "devices/filter.h"
#include "devices/mapping.h"
#include "devices/name_cell.h"
#include "devices/quality.h"
#include "files/model_file.h"
#include "model/material.h"
#include "model/param_follow.h"
#include "model/primitive.h"
#include "runtime/point_list.h"
#include "tests/files/model_fixture.h"
#include "tests/model/block_text.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using model_test::ModelFileTest;
using model_test::ScenePtr;

using ModelGoldenTest = ModelFileTest;

// The file is read with both streams captured so that any message is shown if the read fails.
TEST_F(ModelGoldenTest, StructBlocksFile)
{
    const std::string path = sylvo_test::source_path("tests/files/golden/model/struct_blocks.svr");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ScenePtr scene(model_read_file(path.c_str()));
    const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    ASSERT_NE(scene, nullptr) << said;
    // The read version and the background are globals, so they are checked as this read left them.
    EXPECT_EQ(model_read_version_number, 93);

    const SD_Background b = *model_background();
    EXPECT_EQ(b.red, 10);
    EXPECT_EQ(b.green, 20);
    EXPECT_EQ(b.blue, 30);
    EXPECT_EQ(b.alpha, 255);

    const SD_StructTable* m = scene->model;
    EXPECT_STREQ(m->key_gesture, "wave");
    EXPECT_FLOAT_EQ(m->transition_time, 2);
    EXPECT_FLOAT_EQ(m->mutation_speed, 0.5f);
    EXPECT_EQ(m->puppet_visible, 1);
    EXPECT_EQ(m->puppet_shadow_visible, 0);
    ASSERT_NE(m->sub_trigger, nullptr);
    ASSERT_NE(m->sub_trigger->filters, nullptr);
    // The SubTrigger's first filter holds the trigger read from the file, tied to the stem node by
    // StructName.
    const SD_Filter& trigger = m->sub_trigger->filters->filters[0];
    EXPECT_EQ(trigger.Device, 2);
    EXPECT_STREQ(trigger.StructName, "stem");
    EXPECT_EQ(trigger.Dest, 1);
    EXPECT_EQ(trigger.Map, 1);
    EXPECT_FLOAT_EQ(trigger.Period, 4);
    EXPECT_FLOAT_EQ(scene->gravity[2].value, -9.5f);
    EXPECT_EQ(scene->passes.value, 3);

    SD_Struct* stem = SD_scene_find_node(scene.get(), "stem");
    ASSERT_NE(stem, nullptr);
    EXPECT_STREQ(stem->type_name, "Simple");
    EXPECT_STREQ(stem->group_name, "plant");
    EXPECT_EQ(stem->hide, 1);
    EXPECT_EQ(stem->culling, 1);
    EXPECT_FLOAT_EQ(stem->cull_radius[0].value, 3);
    EXPECT_FLOAT_EQ(stem->cull_radius[0].max, 100);
    EXPECT_FLOAT_EQ(stem->cull_pos[0].z.value, 1);
    EXPECT_FLOAT_EQ(stem->key_time, 0.5f);
    EXPECT_EQ(stem->photo_dir, 2);
    EXPECT_EQ(stem->photo_mode, 0);
    EXPECT_STREQ(stem->comment, "the stem");
    // The bounds block carries its own transform, separate from the node's transform checked
    // further down.
    ASSERT_NE(stem->bounds, nullptr);
    EXPECT_EQ(stem->bounds->shape, 3);
    EXPECT_FLOAT_EQ(stem->bounds->sph_radius[0].value, 1.5f);
    EXPECT_EQ(stem->bounds->auto_size, 0);
    EXPECT_EQ(stem->bounds->separator, 1);
    EXPECT_FLOAT_EQ(stem->bounds->transform->translate.z.value, 0.5f);
    EXPECT_STREQ(stem->script, "on (Timer) { Set Quality: Calm = 1; }");
    EXPECT_FLOAT_EQ(stem->photo[0].value, 0.25f);
    EXPECT_EQ(SD_node_child_count(stem), 1);
    EXPECT_STREQ(SD_node_first_child(stem), "tip");
    EXPECT_EQ(stem->mutation->trigger_mask, 1);
    EXPECT_EQ(stem->mutation->state, 3);
    EXPECT_EQ(stem->age, 3);
    EXPECT_FLOAT_EQ(stem->transform->scale.z.value, 2);
    EXPECT_FLOAT_EQ(stem->transform->rotate.x.value, 0.5f);
    EXPECT_FLOAT_EQ(stem->transform->translate.z.value, 1);
    const SD_Primitive* sphere = stem->primitive;
    EXPECT_STREQ(sphere->kind_name, "Sphere");
    EXPECT_FLOAT_EQ(sphere->resolution[0].value, 2);
    EXPECT_STREQ(sphere->color_name, "Xgreen");
    EXPECT_STREQ(sphere->texture_name, "checker.ppm");
    EXPECT_STREQ(sphere->texture_file, "checker.ppm");
    EXPECT_EQ(sphere->texture_mode, SD_TEX_SPHEREMAP);
    EXPECT_FLOAT_EQ(sphere->alpha[0].value, 0.5f);
    EXPECT_EQ(sphere->new_alpha_def, 1);
    EXPECT_EQ(sphere->simple_triangulation, 0);
    // The primitive's Alpha of 0.5 is also seen through its material, where SD_material_alpha
    // reads the same value.
    EXPECT_FLOAT_EQ(SD_material_alpha(sphere->material), 0.5f);
    EXPECT_FLOAT_EQ(sphere->material->entry.list[MAT_DIFFUSE + 1], 0.6f);
    EXPECT_EQ(sphere->profile_flags, 0);
    // Mapping accesses are found by the full parameter name, with its category prefix and spacing
    // as the file writes it.
    SD_Access* trz = SD_mapping_find_access(stem->mapping, "Transform:  TrZ");
    ASSERT_NE(trz, nullptr);
    ASSERT_NE(trz->filters, nullptr);
    EXPECT_EQ(trz->filters->filters[0].Device, 4);
    EXPECT_STREQ(trz->filters->filters[0].DeviceName, "Slider");
    EXPECT_FLOAT_EQ(trz->filters->filters[0].Scale_Z, 2);
    EXPECT_FLOAT_EQ(trz->filters->filters[0].Scale_X, 1);
    ASSERT_NE(stem->quality, nullptr);
    EXPECT_EQ(stem->quality->flags, SD_QUALITY_DIRECT);
    // Qualities are looked up by name exactly as written, tilde included.
    const SD_Quality* tall = SD_quality_find(stem->quality, "~Tall");
    ASSERT_NE(tall, nullptr);
    EXPECT_EQ(tall->plain, 0);
    EXPECT_FLOAT_EQ(tall->value.value, 0.25f);
    ASSERT_NE(tall->goals, nullptr);
    ASSERT_EQ(tall->goals->count, 1);
    EXPECT_FLOAT_EQ(tall->goals->goals[0].follower.nominal_speed, 0.5f);
    EXPECT_FLOAT_EQ(tall->goals->goals[0].follower.home, 1);

    SD_Struct* tip = SD_scene_find_node(scene.get(), "tip");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->unit, 1);
    EXPECT_EQ(tip->reference, 1);
    EXPECT_EQ(tip->photo_dir, 1);
    EXPECT_EQ(tip->photo_mode, 1);
    EXPECT_EQ(tip->recursion[0].value, 2);
    EXPECT_FLOAT_EQ(tip->existence.begin, 0.5f);
    ASSERT_NE(tip->switches, nullptr);
    EXPECT_EQ(tip->switches->bits, 3);
    EXPECT_EQ(tip->switches->words[0], 5);
    EXPECT_EQ(tip->mutation->trigger_mask, -1);
    const SD_Primitive* tube = tip->primitive;
    EXPECT_STREQ(tube->kind_name, "Tube");
    EXPECT_EQ(tube->points[0].value, 4);
    EXPECT_EQ(tube->profile_flags, SD_PROFILE_APPLY);
    ASSERT_NE(tube->profile, nullptr);
    EXPECT_FLOAT_EQ(tube->profile->points[1][1], 0.2f);
    EXPECT_FLOAT_EQ(tube->displace.end, 0.1f);
    EXPECT_STREQ(tube->texture_file, "");

    // The Root the reader added is the only node the file does not hold.
    SD_Struct* root = SD_scene_find_node(scene.get(), "Root");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->type_name, "Camera");
    // The writer's pieces are called in file order: version, background, Model header, each
    // Struct, then the trailer. Writing only stem and tip leaves out the Root that the reader
    // added.
    const std::string written = sylvo_test::stream_text([&](FILE* f) {
        model_write_version(f);
        model_write_background(f);
        model_write_header(scene.get(), f);
        // model_write_struct returns 1 for each node it writes.
        EXPECT_EQ(model_write_struct(stem, f), 1);
        EXPECT_EQ(model_write_struct(tip, f), 1);
        model_write_trailer(scene.get(), f);
    });
    // The written text must equal the golden file byte for byte, so the one file serves as both
    // input and expected output.
    EXPECT_EQ(written, block_text::slurp(path));
}

} // namespace

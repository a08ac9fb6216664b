// Every model under examples/ reads, writes, reads back to the same records
// and writes again to the same text. The animation examples, which only the
// animation reader takes, round-trip in the animation file tests.
#include "files/model_file.h"
#include "tests/files/model_fixture.h"
#include "tests/files/model_records.h"
#include "tests/support/example_files.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using model_test::ModelFileTest;
using model_test::ScenePtr;

using ExamplesTest = ModelFileTest;

// For each non-animation example, read the file, write it to text, read that text back, compare
// the records, then check that a second write gives exactly the first text. The source file itself
// is never compared, so its layout may differ from the writer's.
TEST_F(ExamplesTest, EveryExampleRoundTrips)
{
    std::vector<std::string> files;
    for (const std::string& path : sylvo_test::example_files())
        if (!sylvo_test::is_animation_file(path))
            files.push_back(path);
    // Without this, finding no examples would let the loop pass with nothing checked.
    ASSERT_FALSE(files.empty());
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        // Whatever the reader prints is captured here, so it appears only as the message of a
        // failed read.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // From the model's directory, so that the meshes it names load.
        sylvo_test::CurrentDirectory here(std::filesystem::path(path).parent_path());
        ScenePtr first(model_read_file(path.c_str()));
        std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        ASSERT_NE(first, nullptr) << said;
        const std::string written = model_test::write_text(first.get());
        // Two blank lines are appended, so the reader must also accept text that ends in extra
        // empty lines.
        auto again = model_test::read_text(written + "\n\n");
        ASSERT_NE(again.scene, nullptr) << again.out << again.err;
        model_test::expect_same_models(first.get(), again.scene.get());
        EXPECT_EQ(model_test::write_text(again.scene.get()), written);
    }
}

// The root must be a Camera whose first child is named kinds. Every other Simple node adds its
// primitive's kind name, and each kind from index 1 up to the count must appear at least once.
TEST_F(ExamplesTest, SimpleShowsEveryPrimitiveKind)
{
    ScenePtr scene(model_read_file(sylvo_test::source_path("examples/simple.svr").c_str()));
    ASSERT_NE(scene, nullptr);
    SD_Struct* root = SD_scene_find_node(scene.get(), "Root");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->type_name, "Camera");
    EXPECT_STREQ(SD_node_first_child(root), "kinds");
    std::vector<std::string> kinds;
    for (int i = 0; i < scene->model->count; ++i) {
        SD_Struct* n = scene->model->nodes[i];
        // Null slots in the node array are skipped.
        if (n && std::strcmp(n->type_name, "Simple") == 0 && std::strcmp(n->name, "kinds") != 0)
            kinds.emplace_back(n->primitive->kind_name);
    }
    for (int k = 1; k < SD_PRIMITIVE_KIND_COUNT; ++k)
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), SD_primitive_kinds[k].name), kinds.end())
            << SD_primitive_kinds[k].name;
    const SD_Primitive* sphere = SD_scene_find_node(scene.get(), "sphere")->primitive;
    EXPECT_STREQ(sphere->texture_file, "checker.ppm");
    EXPECT_TRUE(std::filesystem::exists(sylvo_test::source_path("examples/checker.ppm")));
}

} // namespace

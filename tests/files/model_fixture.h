#pragma once
// Model file tests: the start-up every node needs, reading model texts with
// both output streams captured, and writing scenes to strings.
#include "devices/node_records.h"
#include "files/model_file.h"
#include "model/model_format.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/start_tables.h"
#include "runtime/primitive.h"
#include "tests/support/stream_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace model_test {

struct SceneFree {
    void operator()(SD_Scene* s) const { SD_scene_free(s); }
};
using ScenePtr = std::unique_ptr<SD_Scene, SceneFree>;

class ModelFileTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SD_node_records_install();
        PrimitiveClassesInit();
        SD_tables_create();
    }
    void SetUp() override { model_read_version_number = 90; }
};

struct ReadResult {
    ScenePtr scene;
    std::string out, err;
};

// model_read_text with what it prints.
inline ReadResult read_text(const std::string& text)
{
    ReadResult r;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.scene.reset(model_read_text(text.c_str()));
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

inline std::string write_text(const SD_Scene* scene)
{
    return sylvo_test::stream_text([&](FILE* f) { model_write_document(scene, f); });
}

inline std::string struct_text(SD_Struct* node)
{
    return sylvo_test::stream_text([&](FILE* f) { model_write_struct(node, f); });
}

// A model text of Struct blocks inside "Model { }", padded for the tokenizer.
inline std::string model_of(const std::string& body) { return "Version 0.93\n\nModel {\n" + body + "}\n\n\n"; }

} // namespace model_test

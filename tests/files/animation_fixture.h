#pragma once
// Shared set-up of the animation file tests: the start-up tables, files
// written into a scratch directory, and the text of a model for comparing
// two scenes.
#include "devices/node_records.h"
#include "files/model_file.h"
#include "model/start_tables.h"
#include "runtime/primitive.h"
#include "tests/support/paths.h"
#include "tests/support/stream_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace animation_test {

inline void start_up()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    SD_node_records_install();
    PrimitiveClassesInit();
    testing::internal::CaptureStdout();
    SD_tables_create();
    testing::internal::GetCapturedStdout();
}

inline std::string write_file(const std::string& name, const std::string& text)
{
    const std::string path = sylvo_test::scratch_dir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    return path;
}

inline std::string read_file(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

inline std::string scene_text(const SD_Scene* scene)
{
    return sylvo_test::stream_text([&](FILE* f) { model_write(scene, f); });
}

// A small model: Root and two Simple nodes, B a child of A.
inline const char* small_model()
{
    return "Model {\n"
           "Struct {\nName \"A\"\nChildren {\n\"B\"\n}\n}\n"
           "Struct {\nName \"B\"\nHide\n}\n"
           "}\n";
}

} // namespace animation_test

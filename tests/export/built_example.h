#pragma once
// The example tests of the scene exports, one test per example file: the
// example loaded, its graph built and drawn; a readable test name from the
// file; and a file written through an entry point that takes a stream.
#include "geometry/tube_geometry.h"
#include "tests/export/obj_check.h"
#include "tests/generate/generate_fixture.h"
#include "tests/support/example_files.h"
#include "tests/support/loaded_example.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace export_test {

class BuiltExample : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        sylvo_test::generate_start();
        example_ = std::make_unique<sylvo_test::LoadedExample>(GetParam());
        ASSERT_NE(example_->scene(), nullptr);
        SD_mark_changed();
        SD_frame_run();
        DrawTree(SD_global->start);
    }
    std::unique_ptr<sylvo_test::LoadedExample> example_;
};

inline std::string example_name(const testing::TestParamInfo<std::string>& info)
{
    std::string name = std::filesystem::path(info.param).stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// The text the entry writes to path (which must succeed).
inline std::string write_through(const std::string& path, int (*entry)(FILE*))
{
    FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    if (!f)
        return std::string();
    EXPECT_EQ(entry(f), 1);
    EXPECT_EQ(std::fclose(f), 0);
    return slurp(path);
}

} // namespace export_test

#pragma once
// The example tests of the scene exports, one test per example file: the
// example loaded, its graph built and drawn; a readable test name from the
// file; files written through the entry points that take streams; and a
// model whose transforms overflow.
#include "export/export_entry.h"
#include "export/obj_writer.h"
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

// The OBJ entry's files obj and mtl (its material file named in it); what
// the entry answered.
inline int write_obj_through(const std::string& obj, const std::string& mtl)
{
    FILE* fo = std::fopen(obj.c_str(), "w");
    FILE* fm = std::fopen(mtl.c_str(), "w");
    EXPECT_TRUE(fo && fm);
    if (!fo || !fm) {
        if (fo)
            std::fclose(fo);
        if (fm)
            std::fclose(fm);
        return 0;
    }
    ExportOBJ_mtl_path_set(mtl.c_str());
    const int written = SD_export_obj(fo, fm, 100, 100);
    ExportOBJ_mtl_path_set(nullptr);
    EXPECT_EQ(std::fclose(fo), 0);
    EXPECT_EQ(std::fclose(fm), 0);
    return written;
}

// Below root, a box scaled by 1e30 twice, whose 12 triangles overflow, and
// a box beside it that stays.
inline void overflowing_boxes(SD_Scene* scene, SD_Struct* root)
{
    SD_Struct* big = SD_scene_create_node(scene, "Simple", "big");
    SD_Struct* bigger = SD_scene_create_node(scene, "Simple", "bigger");
    SD_Struct* plain = SD_scene_create_node(scene, "Simple", "plain");
    ASSERT_TRUE(big && bigger && plain);
    SD_node_add_child(root, "big");
    SD_node_add_child(big, "bigger");
    SD_node_add_child(root, "plain");
    for (SD_Struct* n : {big, bigger}) {
        n->transform->scale.x.value = n->transform->scale.y.value = n->transform->scale.z.value = 1e30f;
        SD_transform_update(n->transform);
    }
    ASSERT_EQ(SD_primitive_set_type(bigger->primitive, "Box"), 1);
    ASSERT_EQ(SD_primitive_set_type(plain->primitive, "Box"), 1);
}

} // namespace export_test

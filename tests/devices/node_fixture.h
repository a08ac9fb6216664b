#pragma once
// Nodes and scenes need the device records installed; the helpers build
// small scenes from (name, children) descriptions.
#include "devices/node_records.h"
#include "model/node.h"
#include "model/node_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sylvo_test {

class NodeTest : public testing::Test {
protected:
    void SetUp() override { SD_node_records_install(); }
};

// The eighteen kind names in type-code order.
inline std::vector<std::string> kind_names()
{
    std::vector<std::string> names;
    for (int code = 1; code <= SD_TYPE_COUNT; ++code)
        names.emplace_back(SD_type_kind(code)->name);
    return names;
}

// Adds a Simple node of that name with those children; the node.
inline SD_Struct* add_node(SD_Scene* scene, const std::string& name, const std::vector<std::string>& children = {},
                           const char* type = "Simple")
{
    SD_Struct* n = SD_scene_create_node(scene, type, name.c_str());
    EXPECT_NE(n, nullptr) << name;
    if (!n)
        return nullptr;
    for (const std::string& c : children)
        EXPECT_EQ(SD_node_add_child(n, c.c_str()), 1);
    return n;
}

// The names of a list, in slot order.
inline std::vector<std::string> names_of(const SD_NameList* list)
{
    std::vector<std::string> out;
    if (!list)
        return out;
    for (int i = 0; i < list->used; ++i)
        if (list->slots[i])
            out.emplace_back(list->slots[i]->name);
    return out;
}

// The node names of a table in slot order (holes skipped).
inline std::vector<std::string> node_names(const SD_StructTable* t)
{
    std::vector<std::string> out;
    for (int i = 0; i < t->count; ++i)
        if (t->nodes[i])
            out.emplace_back(t->nodes[i]->name);
    return out;
}

} // namespace sylvo_test

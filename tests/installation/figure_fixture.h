#pragma once
// Shared by the figure and puppet tests: a test that runs in a scratch
// directory of its own (the puppet reads and writes its files in the
// current directory) with the program-wide settings at their start values,
// small OBJ fixtures, and views of figure trees.
#include "installation/compute_settings.h"
#include "installation/figure_node.h"
#include "installation/puppet.h"
#include "installation/tracker_store.h"

#include "tests/runtime/mesh_files.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

namespace figure_test {

using sylvo_test::read_text;
using sylvo_test::write_file;

// A tetrahedron: the smallest closed mesh.
inline const char* tetrahedron_obj()
{
    return "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
}

inline void settings_reset()
{
    puppet_settings_reset();
    FIG_compute_settings_reset();
    SD_tracker_store_destroy();
}

class InScratch : public testing::Test {
protected:
    void SetUp() override
    {
        dir = sylvo_test::scratch_dir();
        ASSERT_NE(getcwd(old, sizeof old), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        settings_reset();
    }
    void TearDown() override
    {
        settings_reset();
        EXPECT_EQ(chdir(old), 0);
    }
    std::string file(const std::string& name, const std::string& text) { return write_file(dir, name, text); }

    std::string dir;
    char old[4096] = "";
};

// Names of the subtree in pre-order.
inline std::vector<std::string> preorder_names(FIG_Node* root)
{
    std::vector<std::string> out;
    std::vector<FIG_Node*> stack {root};
    while (!stack.empty()) {
        FIG_Node* n = stack.back();
        stack.pop_back();
        if (!n)
            continue;
        out.push_back(FIG_node_name(n));
        std::vector<FIG_Node*> children;
        for (int32_t i = 0; i < n->children->count; ++i)
            if (n->children->slots[i].child)
                children.push_back(n->children->slots[i].child);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    return out;
}

// A node of the kind with a name, attached under parent when given.
inline FIG_Node* named(FIG_Node* (*make)(), const char* name, FIG_Node* parent = nullptr)
{
    FIG_Node* n = make();
    FIG_node_set_name(n, name);
    if (parent) {
        EXPECT_TRUE(FIG_node_add_child(parent, n)) << name;
    }
    return n;
}

// Deletes a tree at the end of a scope.
struct TreeOwner {
    FIG_Node* root;
    ~TreeOwner() { FIG_node_delete(root); }
};

} // namespace figure_test

// A model of 30,000 nodes read whole: the table holds what a plain walk of
// the same file finds (each name's first Struct, in file order, with its
// placement and children), and every name is found again as that node, so
// the reader's lookups keep the first node of a name as the file orders
// them.
#include "files/model_file.h"
#include "model/compound_param.h"
#include "tests/files/model_fixture.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using model_test::ModelFileTest;

constexpr int kNodes = 30000;

// Node i > 0 is a child of node (i - 1) / 4; every 1000th node is written
// a second time further down with other values, which the reader drops.
std::string big_model_text()
{
    std::string text = "Version 0.93\n\nModel {\n\nStruct {\nName \"Root\"\nChildren {\n  \"n0\"\n}\n"
                       "Camera {\nZoom 40\n}\n}\n\n";
    char line[160];
    auto node = [&](int i, float shift) {
        text += "Struct {\nName \"n" + std::to_string(i) + "\"\n";
        if (4 * i + 1 < kNodes) {
            text += "Children {\n";
            for (int c = 4 * i + 1; c <= 4 * i + 4 && c < kNodes; ++c)
                text += "  \"n" + std::to_string(c) + "\"\n";
            text += "}\n";
        }
        std::snprintf(line, sizeof line, "Transform {\nTranslation %g, %g, %g\n}\n}\n\n", i * 0.5 + shift,
                      (i % 11) * 0.25, -(i % 7) * 0.125);
        text += line;
    };
    for (int i = 0; i < kNodes; ++i) {
        node(i, 0);
        if (i % 1000 == 999)
            node(i - 500, 7);
    }
    return text + "}\n\n\n";
}

struct Walked {
    std::string name;
    float translation[3] = {0, 0, 0};
    std::vector<std::string> children;
};

// The plain walk: every Struct with its name, translation and children, in
// file order, a name's later Structs left out.
std::vector<Walked> walk(const std::string& text)
{
    std::vector<Walked> out;
    std::set<std::string> seen;
    std::istringstream in(text);
    std::string line;
    Walked w;
    std::string block; // the innermost block open in a Struct
    int depth = 0;
    while (std::getline(in, line)) {
        if (line.size() > 1 && line.back() == '{') {
            block = line;
            if (line == "Struct {")
                w = Walked{};
            if (depth > 0 || line == "Struct {")
                ++depth;
        } else if (line == "}" && depth > 0) {
            block.clear();
            if (--depth == 0 && seen.insert(w.name).second)
                out.push_back(w);
        } else if (depth == 1 && line.rfind("Name \"", 0) == 0) {
            w.name = line.substr(6, line.size() - 7);
        } else if (block == "Children {") {
            w.children.push_back(line.substr(3, line.size() - 4));
        } else if (block == "Transform {" && line.rfind("Translation ", 0) == 0) {
            char* p = line.data() + 12;
            for (float& v : w.translation) {
                v = std::strtof(p, &p);
                p += *p == ',' ? 1 : 0;
            }
        }
    }
    return out;
}

std::vector<std::string> children_of(const SD_Struct* n)
{
    std::vector<std::string> names;
    for (int i = 0; n->children && i < n->children->used; ++i)
        if (const SD_NameEntry* e = n->children->slots[i])
            names.emplace_back(e->name);
    return names;
}

TEST_F(ModelFileTest, ThirtyThousandNodesReadAsAPlainWalkFindsThem)
{
    const std::string text = big_model_text();
    const std::string path = sylvo_test::scratch_dir() + "/big.svr";
    std::ofstream(path) << text;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    model_test::ScenePtr scene(model_read_file(path.c_str()));
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(scene, nullptr);
    const std::vector<Walked> expected = walk(text);
    ASSERT_EQ(expected.size(), static_cast<size_t>(kNodes + 1));

    const SD_StructTable* t = scene->model;
    std::vector<const SD_Struct*> nodes;
    for (int i = 0; i < t->count; ++i)
        if (t->nodes[i])
            nodes.push_back(t->nodes[i]);
    ASSERT_EQ(nodes.size(), expected.size());
    int mismatches = 0;
    for (size_t k = 0; k < nodes.size() && mismatches < 5; ++k) {
        const SD_Struct* n = nodes[k];
        const Walked& w = expected[k];
        const SD_Transform* tr = n->transform;
        const bool same = w.name == n->name && w.children == children_of(n) &&
                          w.translation[0] == tr->translate.x.value && w.translation[1] == tr->translate.y.value &&
                          w.translation[2] == tr->translate.z.value &&
                          SD_nodes_find(t, w.name.c_str()) == n;
        if (!same) {
            ++mismatches;
            ADD_FAILURE() << "slot " << k << ": " << n->name << ", expected " << w.name;
        }
    }
    EXPECT_EQ(SD_nodes_find(t, "n30000"), nullptr);
}

TEST_F(ModelFileTest, AFilePastTheLimitOfNodesFailsWithTheLimitAndTheLine)
{
    // Root and SD_NODES_MAX_NODES - 1 nodes fill the table; the Struct
    // after them is one too many.
    std::string text = "Version 0.93\n\nModel {\n\nStruct {\nName \"Root\"\nCamera {\nZoom 40\n}\n}\n\n";
    int line = 12;
    for (int i = 0; i < SD_NODES_MAX_NODES; ++i, line += 4)
        text += "Struct {\nName \"n" + std::to_string(i) + "\"\n}\n\n";
    const int last = line - 4;
    text += "}\n\n\n";
    const std::string path = sylvo_test::scratch_dir() + "/full.svr";
    std::ofstream(path) << text;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    model_test::ScenePtr scene(model_read_file(path.c_str()));
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scene, nullptr);
    EXPECT_NE(err.find("Line " + std::to_string(last) + ": a model holds at most " +
                       std::to_string(SD_NODES_MAX_NODES) + " nodes !!!"),
              std::string::npos)
        << err;
}

} // namespace

#pragma once
// The big models of the scaling benchmarks: model files of n Simple nodes
// as a user builds a large hierarchy (a Root camera over a tree in which
// every node holds up to four children, each placed by its transform and
// shaped as one of four primitive kinds), and the one large Tree of about a
// million triangles (tube whorls carrying smaller trees, twigs and Leaf
// blades). Every benchmark that sets the project beside a plain pass prints
// both figures from one run and their ratio.
#include "model/name_list.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/primitive.h"
#include "model/tree_record.h"
#include "runtime/point_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace big_models {

// The node counts of the Simple-node models.
constexpr int kNodeCounts[] = {1000, 10000, 30000};

// Writes the model of n Simple nodes (named n0 .. n<n-1>, node i > 0 a
// child of node (i - 1) / 4) to path; 0 when the file cannot be written.
inline int write_simple_model(const std::string& path, int n)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return 0;
    static const char* const kinds[] = {"Box", "Sphere", "Cylinder", "Cone"};
    std::fprintf(f, "Version 0.93\n\nModel {\n\nStruct {\nName \"Root\"\nChildren {\n  \"n0\"\n}\n"
                    "Camera {\nTranslation 0, 18, 0\nView_Vector 0, -0.7, 1\nFoot_Vector 0, 1, 0.7\n"
                    "View_Point  -6, 0, -4.5\nZoom  40\n}\n}\n\n");
    for (int i = 0; i < n; ++i) {
        std::fprintf(f, "Struct {\nName \"n%d\"\n", i);
        if (4 * i + 1 < n) {
            std::fprintf(f, "Children {\n");
            for (int c = 4 * i + 1; c <= 4 * i + 4 && c < n; ++c)
                std::fprintf(f, "  \"n%d\"\n", c);
            std::fprintf(f, "}\n");
        }
        std::fprintf(f, "Transform {\nTranslation %g, %g, %g\n}\n", (i % 37) * 0.5, (i % 11) * 0.3, (i % 7) * 0.2);
        std::fprintf(f, "Primitive {\nType \"%s\"\nColor \"Xred\"\n}\n}\n\n", kinds[i % 4]);
    }
    std::fprintf(f, "}\n\n\n");
    return std::fclose(f) == 0;
}

// A file name of this process in the temporary directory.
inline std::string temp_path(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("sylvo-bench-" + std::to_string(getpid()) + "-" + name))
        .string();
}

inline SD_Struct* tree_node(SD_Scene* scene, const char* name, float segments, float branches, float whorl,
                            float len, const char* on_branches, int points)
{
    SD_Struct* n = SD_scene_create_node(scene, "Tree", name);
    SD_primitive_set_type(n->primitive, "Tube");
    n->primitive->points[0].value = points;
    auto* r = static_cast<SD_Tree*>(n->type_record);
    r->version = 6;
    r->segments[0].value = segments;
    r->branch_num[0].value = branches;
    r->mult_branch_num[0].value = whorl;
    r->len[0].value = len;
    r->kruschtl.points->points[1][1] = 0.02f;
    // Trees on its branches grow to their full height.
    for (int i = 0; i < r->scale.points->count; ++i)
        r->scale.points->points[i][1] = 1;
    if (on_branches) {
        r->branches = SD_namelist_new();
        SD_namelist_add(r->branches, on_branches);
    }
    return n;
}

// The bench tree: about 970,000 triangles once generated. Needs the node
// records installed and the start-up tables made.
inline SD_Scene* bench_tree()
{
    SD_Scene* scene = SD_scene_new();
    SD_Struct* root = SD_scene_add_root(scene);
    SD_Struct* leaf = SD_scene_create_node(scene, "Leaf", "leaf");
    SD_primitive_set_type(leaf->primitive, "Area");
    leaf->primitive->points[0].value = 5;
    tree_node(scene, "twig", 10, 4, 2, 2, "leaf", 6);
    tree_node(scene, "bough", 24, 7, 3, 8, "twig", 8);
    tree_node(scene, "trunk", 60, 14, 3, 30, "bough", 12);
    SD_node_add_child(root, "trunk");
    return scene;
}

// The median of some timings (seconds).
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace big_models

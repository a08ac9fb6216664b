#pragma once
// The model the benchmarks work on: nodes of all eighteen kinds in turn,
// named node0, node1, ..., each linked under node (i - 1) / 3. Needs the
// node records installed.
#include "model/node_table.h"

#include <string>

// Fewer nodes when one cannot be made (the caller checks the count).
inline SD_Scene* bench_model_of_all_kinds(int nodes)
{
    SD_Scene* scene = SD_scene_new();
    for (int i = 0; scene && i < nodes; ++i) {
        const char* kind = SD_type_kind(1 + i % SD_TYPE_COUNT)->name;
        const std::string name = "node" + std::to_string(i);
        SD_Struct* n = SD_node_create(kind, name.c_str());
        // A Camera node is named "Camera" at creation.
        if (!n || !SD_node_set_name(n, name.c_str()) || SD_scene_add_node(scene, n) != 1) {
            SD_node_free(n);
            break;
        }
        if (i > 0)
            SD_node_add_child(scene->model->nodes[(i - 1) / 3], name.c_str());
    }
    return scene;
}

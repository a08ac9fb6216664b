// Rebuild of a generated model of 10,000 Simple nodes (a Root, 100 branch
// nodes with 99 sphere nodes each) followed by the geometry pass, on one
// thread: triangles per second per core.
#include "devices/node_records.h"
#include "generate/rebuild.h"
#include "generate/state.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/primitive.h"
#include "model/start_tables.h"
#include "runtime/primitive.h"
#include "view/tree_stats.h"
#include "view/tube_geometry.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

SD_Scene* generated_model()
{
    SD_Scene* scene = SD_scene_new();
    SD_Struct* root = SD_scene_add_root(scene);
    int n = 0;
    for (int b = 0; b < 100; ++b) {
        const std::string branch = "B" + std::to_string(b);
        SD_Struct* bn = SD_scene_create_node(scene, "Simple", branch.c_str());
        SD_node_add_child(root, branch.c_str());
        bn->transform->translate.x.value = static_cast<float>(b % 10);
        bn->transform->translate.z.value = static_cast<float>(b / 10);
        SD_transform_update(bn->transform);
        for (int l = 0; l < 99; ++l, ++n) {
            const std::string leaf = "L" + std::to_string(n);
            SD_Struct* ln = SD_scene_create_node(scene, "Simple", leaf.c_str());
            SD_node_add_child(bn, leaf.c_str());
            SD_primitive_set_type(ln->primitive, "Sphere");
            ln->transform->translate.y.value = 0.1f * static_cast<float>(l);
            ln->transform->scale.x.value = ln->transform->scale.y.value = ln->transform->scale.z.value = 0.1f;
            SD_transform_update(ln->transform);
        }
    }
    return scene;
}

void BM_RebuildTenThousandSimpleNodes(benchmark::State& state)
{
    SD_node_records_install();
    SD_tables_create();
    PrimitiveClassesInit();
    SD_state_create();
    cro_object* rootBase = cro_object_create(RootBase);
    SD_Scene* scene = generated_model();
    SD_set_scene(scene);
    long long triangles = 0;
    for (auto _ : state) {
        SD_flag_rebuild = 1;
        SD_graph_rebuild(rootBase);
        DrawTree(rootBase);
        triangles += TreeTriangleCount();
    }
    state.counters["triangles_per_s_per_core"] =
        benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
    state.counters["nodes"] = SD_nodes_used_count(scene->model);
    SD_graph_clear(rootBase);
    SD_set_scene(nullptr);
    SD_scene_free(scene);
}

} // namespace

BENCHMARK(BM_RebuildTenThousandSimpleNodes)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// Copying a whole model, as every undo snapshot and key copy does: 1,000
// nodes of all eighteen kinds linked in a tree. Items are nodes, so the
// rate printed is nodes per second.
#include "devices/node_records.h"
#include "model/node_table.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kNodes = 1000;

SD_Scene* make_model()
{
    SD_node_records_install();
    SD_Scene* scene = SD_scene_new();
    for (int i = 0; i < kNodes; ++i) {
        const char* kind = SD_type_kind(1 + i % SD_TYPE_COUNT)->name;
        const std::string name = "node" + std::to_string(i);
        SD_Struct* n = SD_node_create(kind, name.c_str());
        // A Camera node is named "Camera" at creation.
        if (!n || !SD_node_set_name(n, name.c_str()) || SD_scene_add_node(scene, n) != 1) {
            SD_node_free(n);
            return scene;
        }
        if (i > 0)
            SD_node_add_child(scene->model->nodes[(i - 1) / 3], name.c_str());
    }
    return scene;
}

void BM_CopyModelOfAllKinds(benchmark::State& state)
{
    SD_Scene* scene = make_model();
    if (SD_nodes_used_count(scene->model) != kNodes) {
        state.SkipWithError("model not built");
        SD_scene_free(scene);
        return;
    }
    for (auto _ : state) {
        SD_Scene* copy = SD_scene_copy(scene);
        benchmark::DoNotOptimize(copy);
        SD_scene_free(copy);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
    SD_scene_free(scene);
}
BENCHMARK(BM_CopyModelOfAllKinds)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

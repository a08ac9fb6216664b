// Copying a whole model, as every undo snapshot and key copy does: 1,000
// nodes of all eighteen kinds linked in a tree. Items are nodes, so the
// rate printed is nodes per second.
#include "bench/model_of_all_kinds.h"
#include "devices/node_records.h"
#include "model/node_table.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kNodes = 1000;

SD_Scene* make_model()
{
    SD_node_records_install();
    return bench_model_of_all_kinds(kNodes);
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

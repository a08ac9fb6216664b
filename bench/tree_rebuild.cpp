// Rebuild of one large version-6 Tree whose whorls carry smaller trees,
// which carry twigs with Leaf blades, followed by the geometry pass, on one
// thread: triangles generated per second per core.
#include "bench/big_models.h"
#include "bench/rebuild_loop.h"

namespace {

void BM_RebuildLargeTree(benchmark::State& state)
{
    bench_generation_start();
    SD_Scene* scene = big_models::bench_tree();
    bench_rebuild_loop(state, scene);
    SD_scene_free(scene);
}

} // namespace

BENCHMARK(BM_RebuildLargeTree)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

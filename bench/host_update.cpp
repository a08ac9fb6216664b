// A host driving the core without windows: one frame is
// SV_plugin_frame_update over a queue of two Active units (the Hydra
// example twice), reported as frames per second.
#include "installation/host_interface.h"
#include "model/unit.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_HostFrameUpdate(benchmark::State& state)
{
    if (!SV_plugin_init()) {
        state.SkipWithError("the core did not start");
        return;
    }
    SV_PluginQueue* q = SV_plugin_load((std::string(SYLVO_SOURCE_DIR) + "/examples/hydra.svr").c_str());
    if (!q) {
        state.SkipWithError("examples/hydra.svr did not load");
        return;
    }
    SD_unitlist_add_unit(q->queue, SD_unit_copy(SD_unitlist_at(q->queue, 0)));
    SV_PluginFrame request {{0, 0}, 1.0f, 0.0f};
    SV_plugin_update(&request, q); // the queue current and interpolated
    float t = 0.0f;
    for (auto _ : state) {
        SV_plugin_frame_update(t);
        t = t >= 1.0f ? 0.0f : t + 0.01f;
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    SV_plugin_free(q);
}
BENCHMARK(BM_HostFrameUpdate)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The puppet driven by its trackers: one frame is the pose from the tracker
// sensors followed by the world matrices of the whole figure, reported as
// frames per second.
#include "bench/puppet_scratch.h"
#include "installation/puppet.h"
#include "installation/tracker_store.h"

#include <benchmark/benchmark.h>

namespace {

void BM_PuppetPoseFromTrackers(benchmark::State& state)
{
    FIG_Node* puppet = puppet_in_scratch(1);
    SD_tracker_store_create();
    const int ids[] = {99, 98, 97, 101, 102, 103, 104, 105, 106, 107, 108};
    SD_TrackerSample samples[11] = {};
    for (int k = 0; k < 11; ++k) {
        samples[k].id = static_cast<int16_t>(ids[k]);
        for (int a = 0; a < 3; ++a) {
            samples[k].angles[a] = static_cast<float>(7 * k + 11 * a);
            samples[k].position[a] = static_cast<float>(10 + 3 * k - 5 * a);
        }
    }
    SD_tracker_frame_write(samples, 11);
    for (auto _ : state) {
        puppet_pose_update(puppet);
        FIG_tree_update_matrices(puppet);
        benchmark::DoNotOptimize(FIG_node_world_matrix(puppet));
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    FIG_node_delete(puppet);
    SD_tracker_store_destroy();
}
BENCHMARK(BM_PuppetPoseFromTrackers)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

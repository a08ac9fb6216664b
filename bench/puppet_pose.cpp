// The puppet driven by its trackers: one frame is the pose from the tracker
// sensors followed by the world matrices of the whole figure, reported as
// frames per second. The puppet is made in a scratch directory holding its
// geometry, as an installation would have it.
#include "installation/puppet.h"
#include "installation/tracker_store.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

const char* const kParts[] = {"head.obj", "hip.obj", "wrist.obj", "l_arm_upper.obj", "l_arm_lower.obj",
                              "l_hand.obj", "l_leg_upper.obj", "l_leg_lower.obj", "l_foot.obj", "r_arm_upper.obj",
                              "r_arm_lower.obj", "r_hand.obj", "r_leg_upper.obj", "r_leg_lower.obj", "r_foot.obj"};

// A puppet of resolution 1 with trackers, made where its files are.
FIG_Node* puppet_in_scratch()
{
    char templ[] = "/tmp/sylvo-puppet-bench-XXXXXX";
    const char* dir = mkdtemp(templ);
    if (!dir)
        return nullptr;
    const std::filesystem::path parts = std::filesystem::path(dir) / "puppet_low_res";
    std::filesystem::create_directory(parts);
    for (const char* name : kParts)
        if (FILE* f = std::fopen((parts / name).c_str(), "w")) {
            std::fputs("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n", f);
            std::fclose(f);
        }
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    FIG_Node* puppet = puppet_create(1, 1);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
    return puppet;
}

void BM_PuppetPoseFromTrackers(benchmark::State& state)
{
    FIG_Node* puppet = puppet_in_scratch();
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

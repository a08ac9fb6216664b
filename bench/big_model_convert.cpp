// The program's batch conversion to OBJ ("sylvo -obj model"), timed from
// outside as a user meets it, on models of 1,000 to 30,000 Simple nodes and
// on the bench tree: how the time grows with the model (the exponent of
// time over node count from 3,000 to 30,000 nodes, 1 is linear) beside the
// same figure for a plain fread + strtod pass over the same files, and the
// peak memory of each conversion per node.
#include "bench/bench_files.h"
#include "bench/bench_ratio.h"
#include "bench/big_models.h"
#include "files/model_file.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kCounts[] = {1000, 3000, 10000, 30000};
constexpr int kTree = 0; // the argument that stands for the bench tree

std::map<int, std::string> g_paths;
std::map<int, long> g_peak_kb;

// Runs the program on the model (its output to /dev/null); the child's
// peak resident memory in kB, or -1 when it failed.
long convert(const std::string& model)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("sylvo"), const_cast<char*>("-obj"), const_cast<char*>(model.c_str()),
                    nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, SYLVO_PROGRAM, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

void BM_ConvertToObj(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const long kb = convert(g_paths[n]);
        if (kb < 0)
            state.SkipWithError("the conversion failed");
        g_peak_kb[n] = std::max(g_peak_kb[n], kb);
    }
}

void BM_FreadStrtod(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<char> buffer(16u << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_ratio::fread_strtod_sum(g_paths[n], buffer.size() - 1, buffer));
}

// A conversion is one run of the program; the plain pass repeats enough to
// be timed.
template <class B>
void counts(B* b, bool program)
{
    for (int n : kCounts)
        b->Arg(n);
    if (program)
        b->Arg(kTree)->Iterations(1);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench_ratio::kRepetitions);
    b->ReportAggregatesOnly(true);
}
BENCHMARK(BM_ConvertToObj)->Apply([](benchmark::internal::Benchmark* b) { counts(b, true); });
BENCHMARK(BM_FreadStrtod)->Apply([](benchmark::internal::Benchmark* b) { counts(b, false); });

double exponent(double t_small, double t_large, double n_small, double n_large)
{
    return std::log(t_large / t_small) / std::log(n_large / n_small);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench_files::model_start();
    for (int n : kCounts) {
        g_paths[n] = big_models::temp_path("convert-" + std::to_string(n) + ".svr");
        if (!big_models::write_simple_model(g_paths[n], n)) {
            std::perror(g_paths[n].c_str());
            return 1;
        }
    }
    g_paths[kTree] = big_models::temp_path("convert-tree.svr");
    SD_Scene* tree = big_models::bench_tree();
    const bool tree_saved = tree && model_save(tree, g_paths[kTree].c_str());
    SD_scene_free(tree);
    if (!tree_saved)
        return 1;
    bench_ratio::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int n : kCounts)
        std::printf("sylvo -obj, %d Simple nodes: %.3f s (median of %d), peak %.0f MB, %.1f KB per node; "
                    "fread + strtod %.2f ms\n",
                    n, reporter.median("BM_ConvertToObj", n), bench_ratio::kRepetitions, g_peak_kb[n] / 1024.0,
                    static_cast<double>(g_peak_kb[n]) / n, reporter.median("BM_FreadStrtod", n) * 1e3);
    std::printf("sylvo -obj, the bench tree: %.3f s (median of %d), peak %.0f MB\n",
                reporter.median("BM_ConvertToObj", kTree), bench_ratio::kRepetitions, g_peak_kb[kTree] / 1024.0);
    const double program = exponent(reporter.median("BM_ConvertToObj", 3000),
                                    reporter.median("BM_ConvertToObj", 30000), 3000, 30000);
    const double plain =
        exponent(reporter.median("BM_FreadStrtod", 3000), reporter.median("BM_FreadStrtod", 30000), 3000, 30000);
    std::printf("growth from 3,000 to 30,000 nodes: time ~ nodes^%.2f, fread + strtod ~ nodes^%.2f, ratio %.2f\n",
                program, plain, program / plain);
    for (auto& [n, path] : g_paths)
        for (const char* tail : {"", ".obj", ".mtl"})
            std::remove((path + tail).c_str());
    return 0;
}

// Reading models of 1,000, 10,000 and 30,000 Simple nodes: the model reader
// alone (one scene) and the program's load (the model as the two keys of a
// sequence in a queue, with their undo state), each beside a plain fread +
// strtod pass over the same file; prints the medians and their ratios, and
// the memory a loaded node holds: the heap in use after the program's load
// and the peak resident memory during it, per node.
#include "bench/bench_files.h"
#include "bench/bench_ratio.h"
#include "bench/big_models.h"
#include "files/animation_file.h"
#include "files/model_file.h"
#include "model/unit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::map<int, std::string> g_paths;
std::map<int, size_t> g_bytes;

const std::string& path_of(int nodes) { return g_paths[nodes]; }

void BM_ModelRead(benchmark::State& state)
{
    const int nodes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        SD_Scene* scene = model_read_file(path_of(nodes).c_str());
        state.PauseTiming();
        if (!scene || SD_nodes_used_count(scene->model) != nodes + 1)
            state.SkipWithError("the model did not read whole");
        SD_scene_free(scene);
        state.ResumeTiming();
    }
}

// The program's load: queue_read makes a queue of one unit whose sequence
// holds the model at times 0 and 1.
void BM_ProgramLoad(benchmark::State& state)
{
    const int nodes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        SD_UnitList* queue = queue_read(path_of(nodes).c_str());
        state.PauseTiming();
        if (!queue)
            state.SkipWithError("the model did not load");
        SD_unitlist_free(queue);
        state.ResumeTiming();
    }
}

void BM_FreadStrtod(benchmark::State& state)
{
    const int nodes = static_cast<int>(state.range(0));
    std::vector<char> buffer(g_bytes[nodes] + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_ratio::fread_strtod_sum(path_of(nodes), buffer.size() - 1, buffer));
}

template <class B>
void counts(B* b)
{
    for (int n : big_models::kNodeCounts)
        b->Arg(n);
    b->Unit(benchmark::kMillisecond)->Repetitions(bench_ratio::kRepetitions)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_ModelRead)->Apply(counts);
BENCHMARK(BM_ProgramLoad)->Apply(counts);
BENCHMARK(BM_FreadStrtod)->Apply(counts);

// A line of /proc/self/status in kB ("VmHWM", "VmRSS").
long status_kb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// The program's load of one model in a child process, so that the peak
// belongs to this load alone: bytes of heap in use after it and of peak
// resident memory above the start, per node.
bool memory_per_node(int nodes, double* heap, double* peak)
{
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fd[0]);
        const long rss_before = status_kb("VmRSS");
        // Resets the peak to the current resident size.
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        const size_t heap_before = mallinfo2().uordblks;
        SD_UnitList* queue = queue_read(path_of(nodes).c_str());
        const double out[2] = {static_cast<double>(mallinfo2().uordblks - heap_before) / nodes,
                               (status_kb("VmHWM") - rss_before) * 1024.0 / nodes};
        const bool ok = queue && write(pipe_fd[1], out, sizeof out) == sizeof out;
        _exit(ok ? 0 : 1);
    }
    close(pipe_fd[1]);
    double in[2] = {0, 0};
    const bool got = child > 0 && read(pipe_fd[0], in, sizeof in) == sizeof in;
    close(pipe_fd[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    *heap = in[0];
    *peak = in[1];
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench_files::model_start();
    for (int n : big_models::kNodeCounts) {
        g_paths[n] = big_models::temp_path("simple-" + std::to_string(n) + ".svr");
        if (!big_models::write_simple_model(g_paths[n], n)) {
            std::perror(g_paths[n].c_str());
            return 1;
        }
        FILE* f = std::fopen(g_paths[n].c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        g_bytes[n] = static_cast<size_t>(std::ftell(f));
        std::fclose(f);
    }
    // Memory first, while this process has a small heap that a child's load
    // cannot reuse.
    int status = 0;
    std::map<int, double> heap, peak;
    for (int n : big_models::kNodeCounts)
        if (!memory_per_node(n, &heap[n], &peak[n]))
            status = 1;
    bench_ratio::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int n : big_models::kNodeCounts) {
        const double reader = reporter.median("BM_ModelRead", n), load = reporter.median("BM_ProgramLoad", n);
        const double plain = reporter.median("BM_FreadStrtod", n);
        if (reader > 0 && load > 0 && plain > 0)
            std::printf("%d Simple nodes, %.1f MB: model reader %.1f ms, program's load %.1f ms, fread + strtod "
                        "%.2f ms (medians of %d); time ratio reader/plain %.1f, load/plain %.1f; per node after "
                        "the load: heap %.1f KB, peak resident %.1f KB\n",
                        n, g_bytes[n] / 1e6, reader * 1e3, load * 1e3, plain * 1e3, bench_ratio::kRepetitions,
                        reader / plain, load / plain, heap[n] / 1024, peak[n] / 1024);
    }
    for (int n : big_models::kNodeCounts)
        std::remove(g_paths[n].c_str());
    return status;
}

// Model file reading on a generated 50 MB model (Tube nodes with long
// profiles, transforms, materials and links), beside a plain fread + strtod
// pass over the same file; prints both in MB/s and their ratio.
#include "bench/bench_input.h"
#include "bench/bench_files.h"
#include "bench/bench_ratio.h"
#include "bench/big_models.h"
#include "devices/node_records.h"
#include "files/model_file.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/primitive.h"
#include "model/start_tables.h"
#include "runtime/point_list.h"
#include "runtime/primitive.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The path, size and node count are written by make_file and read by both benchmarks. main must
// therefore build the file before running them.
std::string g_path;
size_t g_bytes = 0;
int g_nodes = 0;

// This is a target, not an exact size. Writing stops at the first node after the file reaches
// 50,000,000 bytes, so the file ends slightly larger.
constexpr long kFileBytes = 50L * 1000 * 1000;
// 400 points of 3 floats each make up most of every node's text.
constexpr int kProfilePoints = 400;

// One node of the generated model: a Tube with a long profile, placed and
// linked to the next node.
SD_Struct* make_node(int i, bench_input::Sequence* sequence)
{
    auto next = [sequence] { return sequence->unit(); };
    SD_Struct* n = SD_node_create("Simple", ("n" + std::to_string(i)).c_str());
    if (!n)
        return nullptr;
    SD_primitive_set_type(n->primitive, "Tube");
    PointList* profile = Points_new();
    for (int k = 0; k < kProfilePoints; ++k) {
        // x and y are shifted by 0.5, and z is scaled to a hundredth.
        const float p[3] = {next() - 0.5f, next() - 0.5f, next() * 0.01f};
        Points_append(profile, p);
    }
    // Free the profile the node was created with before taking ownership of the new one.
    Points_free(n->primitive->profile);
    n->primitive->profile = profile;
    n->transform->translate.x.value = next() * 10;
    n->transform->rotate.z.value = next();
    n->existence.end = 0.5f + next() / 2;
    // Node i names n(i + 1) as its child, chaining the nodes in write order.
    SD_node_add_child(n, ("n" + std::to_string(i + 1)).c_str());
    return n;
}

void make_file()
{
    g_path = bench_input::scratch_path("model", ".svr");
    FILE* f = bench_input::scratch_create(g_path);
    SD_Scene* header = SD_scene_new();
    if (!header) {
        std::perror(g_path.c_str());
        std::exit(1);
    }
    model_write_version(f);
    model_write_header(header, f);
    SD_scene_free(header);
    bench_input::Sequence sequence;
    // The position is checked once per node, so a node is never split at the limit.
    while (std::ftell(f) < kFileBytes) {
        SD_Struct* n = make_node(g_nodes++, &sequence);
        // A node that cannot be made or written ends the run, because a partial file would make
        // the node-count check meaningless.
        if (!n || !model_write_struct(n, f)) {
            std::fprintf(stderr, "can't write the model !!!\n");
            std::exit(1);
        }
        SD_node_free(n);
    }
    model_write_trailer(nullptr, f);
    // The final size drives the byte rates and sizes the fread buffer.
    g_bytes = static_cast<size_t>(std::ftell(f));
    std::fclose(f);
}

void BM_ModelRead(benchmark::State& state)
{
    for (auto _ : state) {
        // The whole file is read and freed in every iteration. A short read marks an error but
        // does not stop the loop.
        SD_Scene* scene = model_read_file(g_path.c_str());
        if (!scene || SD_nodes_used_count(scene->model) != g_nodes + 1)
            state.SkipWithError("the model did not read whole");
        SD_scene_free(scene);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_bytes));
}
BENCHMARK(BM_ModelRead)->Apply(bench_ratio::repeated);

// The floor: the whole file in one fread, every number through strtod.
void BM_FreadStrtod(benchmark::State& state)
{
    // The buffer is allocated once, outside the timing, with one byte of room past the file.
    std::vector<char> buffer(g_bytes + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_ratio::fread_strtod_sum(g_path, g_bytes, buffer));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_bytes));
}
BENCHMARK(BM_FreadStrtod)->Apply(bench_ratio::repeated);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench_files::model_start();
    make_file();
    bench_ratio::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The file is removed only after every benchmark has run on it.
    std::remove(g_path.c_str());
    // operator[] yields 0 for a benchmark that did not report, and the positive check below then
    // suppresses the summary.
    const double reader = reporter.seconds["BM_ModelRead"], raw = reporter.seconds["BM_FreadStrtod"];
    const double mb = static_cast<double>(g_bytes) / 1e6;
    // A ratio above 1 means the model reader is slower than the plain pass.
    if (reader > 0 && raw > 0)
        std::printf("model reader %.1f MB/s, fread + strtod %.1f MB/s (fastest of %d, %d nodes), "
                    "time ratio reader/plain %.2f\n",
                    mb / reader, mb / raw, bench_ratio::kRepetitions, g_nodes, reader / raw);
    return 0;
}

// Reading a generated scene text of a million triangles (half a million
// vertices with normals and texture coordinates, then the triangles, as the
// scene conversion writes them) into the renderer's lists, beside a plain
// fread + strtod pass over the same file; prints both in MB/s and their
// ratio.
#include "bench/bench_input.h"
#include "bench/bench_ratio.h"
#include "render/shade_reader.h"
#include "render/shade_scene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kVertices = 500000;
constexpr int kTriangles = 1000000;

std::string g_path;
// This is the exact byte size of the generated file, used for the throughput and the read buffer.
size_t g_bytes = 0;

void make_file()
{
    g_path = bench_input::scratch_path("shade", ".shade");
    FILE* f = bench_input::scratch_create(g_path);
    bench_input::Sequence sequence;
    auto next = [&sequence] { return sequence.next(); };
    size_t bytes = 0;
    // Each fprintf return is the number of characters written, so the running sum equals the file
    // size.
    bytes += std::fprintf(f, "\nvertices %d\n\n", kVertices);
    for (int i = 0; i < kVertices; ++i) {
        // The three values are spread from the sequence: for example, 16448 gives x = 1.0, 2000
        // gives y = 2.0, and 17000 gives z = 1.5.
        const double x = (next() - 16384) / 64.0, y = next() / 1000.0, z = (next() - 16000) * 1.5e-3;
        // After the position come three more groups of three numbers, with the first group the
        // same on every line and the middle one varying with i and y.
        bytes += std::fprintf(f, "v %g %g %g %g %g %g  %g %g %g  %g %g %g\n", x, y, z, 0.0, 0.6, 0.8, i * 0.001, 0.5,
                              y * 0.1, 0.6, -0.8, 0.0);
    }
    bytes += std::fprintf(f, "\ntriangles %d\n\n", kTriangles);
    for (int i = 0; i < kTriangles; ++i) {
        const int a = next() % kVertices;
        // The corners are a, a + 1 and a + 7, wrapped at kVertices, so a = 499,999 gives 0 and 6.
        // Every 64th triangle (15,625 of them) carries the " v0 v2" suffix.
        bytes += std::fprintf(f, "t %d %d %d%s\n", a, (a + 1) % kVertices, (a + 7) % kVertices, i % 64 == 0 ? " v0 v2" : "");
    }
    bytes += std::fprintf(f, "\n\n\n");
    std::fclose(f);
    g_bytes = bytes;
}

using bench_ratio::fastest;
using bench_ratio::kRepetitions;

void quiet(const char*) {}

void BM_ShadeRead(benchmark::State& state)
{
    for (auto _ : state) {
        if (!Shade_file_read(g_path.c_str()))
            state.SkipWithError("read failed");
        // The reader's list holds one triangle more than the file names, hence kTriangles + 1.
        // Both counts are checked after every read.
        if (Shade_scene.vertices->count != kVertices || Shade_scene.triangles->count != kTriangles + 1)
            state.SkipWithError("the reader read different counts");
        benchmark::DoNotOptimize(Shade_scene.triangles->items);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_bytes));
}
BENCHMARK(BM_ShadeRead)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);

// The floor: the whole file in one fread, every number through strtod.
void BM_FreadStrtod(benchmark::State& state)
{
    // The buffer is one byte longer than the file.
    std::vector<char> buffer(g_bytes + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_ratio::fread_strtod_sum(g_path, g_bytes, buffer));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_bytes));
}
BENCHMARK(BM_FreadStrtod)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Shade_error_printer_set(quiet);
    make_file();
    bench_ratio::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The scratch file is removed once all runs are done, before the report is printed.
    std::remove(g_path.c_str());
    Shade_state_clear();
    const double shade = reporter.seconds["BM_ShadeRead"], raw = reporter.seconds["BM_FreadStrtod"];
    // Megabytes are 1e6 bytes, and MB/s is that divided by the fastest seconds.
    const double mb = static_cast<double>(g_bytes) / 1e6;
    if (shade > 0 && raw > 0)
        std::printf("scene text %.1f MB/s, fread + strtod %.1f MB/s (fastest of %d), time ratio reader/plain %.2f\n", mb / shade,
                    mb / raw, kRepetitions, shade / raw);
    return 0;
}

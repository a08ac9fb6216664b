// The 3DS export of a generated scene of about a million triangles (one
// group, so it is written in parts), beside a plain buffered fwrite of the
// same number of bytes; prints both in MB/s and their ratio.
#include "bench/bench_ratio.h"
#include "export/threeds_export.h"
#include "runtime/object.h"
#include "tests/geometry/ring_forest.h"
#include "geometry/tube_geometry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string g_dir;
cro_object* g_root = nullptr;
size_t g_bytes = 0;

std::string path(const char* name)
{
    return g_dir + "/" + name;
}

void BM_ThreeDSExport(benchmark::State& state)
{
    const std::string out = path("forest.3ds");
    for (auto _ : state)
        if (!Export3DS_write(g_root, out.c_str()))
            state.SkipWithError("the export failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_bytes));
}
BENCHMARK(BM_ThreeDSExport)->Apply(bench_ratio::repeated);

// The floor: the same number of bytes through a buffered stream in 4 KB writes.
void BM_PlainFwrite(benchmark::State& state)
{
    const std::vector<char> block(4096, 'x');
    const std::string out = path("plain.bin");
    for (auto _ : state) {
        FILE* f = std::fopen(out.c_str(), "wb");
        if (!f) {
            state.SkipWithError("can't open the file");
            break;
        }
        for (size_t done = 0; done < g_bytes; done += block.size())
            std::fwrite(block.data(), 1, std::min(block.size(), g_bytes - done), f);
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_bytes));
}
BENCHMARK(BM_PlainFwrite)->Apply(bench_ratio::repeated);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    char dir[] = "/tmp/sylvo-bench-3ds-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    g_dir = dir;
    g_root = ring_forest::build(1008, 32, 16); // 999,936 triangles
    DrawTree(g_root);
    if (!Export3DS_write(g_root, path("forest.3ds").c_str()))
        return 1;
    g_bytes = std::filesystem::file_size(path("forest.3ds"));
    bench_ratio::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double writer = reporter.seconds["BM_ThreeDSExport"], plain = reporter.seconds["BM_PlainFwrite"];
    const double mb = static_cast<double>(g_bytes) / 1e6;
    std::remove(path("forest.3ds").c_str());
    std::remove(path("plain.bin").c_str());
    rmdir(dir);
    cro_destroy(g_root);
    if (writer > 0 && plain > 0)
        std::printf("3DS export %.1f MB/s, plain fwrite %.1f MB/s (%.1f MB, fastest of %d), time ratio "
                    "export/plain %.2f\n",
                    mb / writer, mb / plain, mb, bench_ratio::kRepetitions, writer / plain);
    return 0;
}

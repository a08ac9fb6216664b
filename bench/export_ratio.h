#pragma once
// Benchmarks of a file export over a generated scene beside a plain buffered
// fwrite of the same number of bytes: both in MB/s and the ratio of their
// times (bench/bench_ratio.h). The scene is a ring forest of tube chains.
#include "bench/bench_ratio.h"
#include "geometry/tube_geometry.h"
#include "runtime/object.h"
#include "tests/geometry/ring_forest.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace export_ratio {

typedef int (*Writer)(cro_object* root, const char* path);

struct Export {
    const char* label; // in the closing line
    const char* file;  // its name in the scratch directory
    Writer writer;
    int chains, segments, points; // of the ring forest
};

inline int run(int argc, char** argv, const Export& e)
{
    benchmark::Initialize(&argc, argv);
    char dir[] = "/tmp/sylvo-bench-export-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    const std::string out = std::string(dir) + "/" + e.file, plain = std::string(dir) + "/plain.bin";
    cro_object* root = ring_forest::build(e.chains, e.segments, e.points);
    DrawTree(root);
    if (!e.writer(root, out.c_str()))
        return 1;
    const size_t bytes = std::filesystem::file_size(out);
    benchmark::RegisterBenchmark("BM_Export", [&](benchmark::State& state) {
        for (auto _ : state)
            if (!e.writer(root, out.c_str()))
                state.SkipWithError("the export failed");
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    })->Apply(bench_ratio::repeated);
    // The floor: the same number of bytes through a buffered stream in 4 KB writes.
    benchmark::RegisterBenchmark("BM_PlainFwrite", [&](benchmark::State& state) {
        const std::vector<char> block(4096, 'x');
        for (auto _ : state) {
            FILE* f = std::fopen(plain.c_str(), "wb");
            if (!f) {
                state.SkipWithError("can't open the file");
                break;
            }
            for (size_t done = 0; done < bytes; done += block.size())
                std::fwrite(block.data(), 1, std::min(block.size(), bytes - done), f);
            std::fclose(f);
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    })->Apply(bench_ratio::repeated);
    bench_ratio::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double writer = reporter.seconds["BM_Export"], floor = reporter.seconds["BM_PlainFwrite"];
    const double mb = static_cast<double>(bytes) / 1e6;
    std::remove(out.c_str());
    std::remove(plain.c_str());
    rmdir(dir);
    cro_destroy(root);
    if (writer > 0 && floor > 0)
        std::printf("%s %.1f MB/s, plain fwrite %.1f MB/s (%.1f MB, fastest of %d), time ratio export/plain %.2f\n",
                    e.label, mb / writer, mb / floor, mb, bench_ratio::kRepetitions, writer / floor);
    return 0;
}

} // namespace export_ratio

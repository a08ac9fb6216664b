// The RIB export of a generated scene of about a million triangles, ASCII
// and binary, in MB/s beside printf("%.8g") writing the same numbers; and
// the vertex de-duplication of one ring of 100,000 corners beside the plain
// linear search, which must give the same indices.
#include "bench/bench_ratio.h"
#include "export/rib_export.h"
#include "export/rib_geometry.h"
#include "runtime/object.h"
#include "tests/geometry/ring_forest.h"
#include "geometry/tube_geometry.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Set once in main before any benchmark runs, then shared by all of them.
cro_object* g_root = nullptr;
std::string g_dir;
std::vector<float> g_numbers; // every number of the ASCII file, in order
// Sizes of the untimed first files; the byte rates assume every timed run writes the same number
// of bytes.
size_t g_ascii_bytes = 0, g_binary_bytes = 0, g_printf_bytes = 0;

std::string path(const char* name)
{
    return g_dir + "/" + name;
}

size_t file_size(const std::string& p)
{
    std::error_code ec;
    const auto n = std::filesystem::file_size(p, ec);
    // A missing file gives 0 rather than an exception.
    return ec ? 0 : static_cast<size_t>(n);
}

void export_once(int binary, const char* name)
{
    // Failure ends the program, since the byte counts and rates rest on the file; the mode goes
    // back to ASCII after each call.
    ExportRIB_binary_set(binary);
    if (!ExportRIB_write(g_root, path(name).c_str())) {
        std::fprintf(stderr, "rib_export: the export failed\n");
        std::exit(1);
    }
    ExportRIB_binary_set(0);
}

void BM_RibAscii(benchmark::State& state)
{
    for (auto _ : state)
        export_once(0, "ascii.rib");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_ascii_bytes));
}
// Each of these benchmarks runs kRepetitions times and reports only aggregates, among them a
// statistic named min from bench_ratio::fastest; main reads the times from the RatioReporter.
BENCHMARK(BM_RibAscii)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench_ratio::kRepetitions)
    ->ComputeStatistics("min", bench_ratio::fastest)
    ->ReportAggregatesOnly(true);

void BM_RibBinary(benchmark::State& state)
{
    for (auto _ : state)
        export_once(1, "binary.rib");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_binary_bytes));
}
BENCHMARK(BM_RibBinary)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench_ratio::kRepetitions)
    ->ComputeStatistics("min", bench_ratio::fastest)
    ->ReportAggregatesOnly(true);

// The floor: the ASCII file's numbers, each with printf's "%.8g".
void BM_Printf(benchmark::State& state)
{
    for (auto _ : state) {
        FILE* f = std::fopen(path("printf.txt").c_str(), "w");
        // Same format and space separator as printf.txt in main, so g_printf_bytes is the size of
        // what each iteration writes.
        for (float v : g_numbers)
            std::fprintf(f, "%.8g ", static_cast<double>(v));
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_printf_bytes));
}
BENCHMARK(BM_Printf)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench_ratio::kRepetitions)
    ->ComputeStatistics("min", bench_ratio::fastest)
    ->ReportAggregatesOnly(true);

// 100,000 corners over about 33,000 distinct vertices, as a ring of
// triangle strips hands them to the de-duplication.
std::vector<RibVertex> ring_corners()
{
    std::vector<RibVertex> corners;
    const int n = 16667;
    auto vertex = [](int i, int row) {
        RibVertex v{};
        // st holds the column and row exactly, so every (i, row) pair is a distinct vertex.
        v.position[0] = static_cast<float>(i) * 0.01f;
        v.position[1] = static_cast<float>(row);
        v.normal[2] = 1;
        v.st[0] = static_cast<float>(i);
        v.st[1] = static_cast<float>(row);
        return v;
    };
    // Each step adds the six corners of the two triangles between columns i and i + 1: 16,666
    // steps give 99,996 corners over 33,334 distinct vertices. resize then appends four
    // value-initialized vertices to reach 100,000.
    for (int i = 0; i + 1 < n && corners.size() < 100000; ++i)
        for (const RibVertex& v : {vertex(i, 0), vertex(i, 1), vertex(i + 1, 0), vertex(i + 1, 0), vertex(i, 1),
                                    vertex(i + 1, 1)})
            corners.push_back(v);
    corners.resize(100000);
    return corners;
}

std::vector<int> indexed(const std::vector<RibVertex>& corners)
{
    RibVertexList list;
    std::vector<int> out;
    out.reserve(corners.size());
    for (const RibVertex& v : corners)
        out.push_back(ExportRIB_vertex_find_or_add(&list, v.position, v.normal, v.st));
    return out;
}

std::vector<int> linear(const std::vector<RibVertex>& corners)
{
    std::vector<RibVertex> list;
    std::vector<int> out;
    out.reserve(corners.size());
    const RibVertexKeyEqual equal;
    for (const RibVertex& v : corners) {
        size_t i = 0;
        while (i < list.size() && !equal(list[i], v))
            ++i;
        // A vertex not found takes the list's length as its index, so indices run in
        // first-appearance order: the first six corners map to 0, 1, 2, 2, 1, 3. The indexed
        // search must number the same way to pass main's check.
        if (i == list.size())
            list.push_back(v);
        out.push_back(static_cast<int>(i));
    }
    return out;
}

const std::vector<RibVertex>& corners()
{
    // Built on first use, which main's check makes before any benchmark, so the timed runs share
    // it and never build it.
    static const std::vector<RibVertex> c = ring_corners();
    return c;
}

void BM_DedupIndex(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(indexed(corners()));
}
BENCHMARK(BM_DedupIndex)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench_ratio::kRepetitions)
    ->ComputeStatistics("min", bench_ratio::fastest)
    ->ReportAggregatesOnly(true);

void BM_DedupLinear(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(linear(corners()));
}
// One iteration per repetition, because each corner scans a list that grows to about 33,000
// vertices, up to some 3 billion comparisons in all.
BENCHMARK(BM_DedupLinear)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(bench_ratio::kRepetitions)
    ->ComputeStatistics("min", bench_ratio::fastest)
    ->ReportAggregatesOnly(true);

// Every number of an ASCII RIB file (request names, strings and comments skipped).
std::vector<float> numbers_of(const std::string& file)
{
    std::vector<float> out;
    FILE* f = std::fopen(file.c_str(), "r");
    if (!f)
        return out;
    std::string text;
    char buf[1 << 16];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, got);
    std::fclose(f);
    // Comments run to the end of the line and strings to the closing quote, and an unclosed one
    // takes the rest. A digit, minus or point starts a number read by strtof, and scanning resumes
    // where it stopped; other characters are skipped one at a time. For example, Translate 1 -2.5
    // gives 1 and -2.5.
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '#' || c == '"') {
            const size_t end = text.find(c == '#' ? '\n' : '"', i + 1);
            i = end == std::string::npos ? text.size() : end + 1;
        } else if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            char* stop = nullptr;
            out.push_back(std::strtof(text.c_str() + i, &stop));
            i = static_cast<size_t>(stop - text.c_str());
        } else {
            ++i;
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    char dir[] = "/tmp/sylvo-bench-rib-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    g_dir = dir;
    g_root = ring_forest::build(1008, 32, 16); // 999,936 triangles
    DrawTree(g_root);
    ExportRIB_name_set("forest");
    // One untimed export of each kind fixes the byte counts behind the rates, and the ASCII file
    // supplies the numbers for printf.txt, which is written here only to be measured.
    export_once(0, "ascii.rib");
    export_once(1, "binary.rib");
    g_ascii_bytes = file_size(path("ascii.rib"));
    g_binary_bytes = file_size(path("binary.rib"));
    g_numbers = numbers_of(path("ascii.rib"));
    {
        FILE* f = std::fopen(path("printf.txt").c_str(), "w");
        for (float v : g_numbers)
            std::fprintf(f, "%.8g ", static_cast<double>(v));
        std::fclose(f);
        g_printf_bytes = file_size(path("printf.txt"));
    }
    // The benchmarks run only if both de-duplications give identical index lists; a difference
    // ends the program with status 1.
    if (indexed(corners()) != linear(corners())) {
        std::fprintf(stderr, "rib_export: the de-duplication differs from the linear search\n");
        return 1;
    }
    bench_ratio::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::filesystem::remove_all(g_dir);
    cro_destroy(g_root);
    auto s = [&](const char* name) { return reporter.seconds[name]; };
    const double mb_ascii = static_cast<double>(g_ascii_bytes) / 1e6, mb_binary = static_cast<double>(g_binary_bytes) / 1e6,
                 mb_printf = static_cast<double>(g_printf_bytes) / 1e6;
    // The line is printed only when all three times are positive, so no rate divides by zero. For
    // example, 60 MB in 0.5 s gives 120 MB/s, and a time ratio above 1 means the export is slower
    // than the printf floor.
    if (s("BM_RibAscii") > 0 && s("BM_RibBinary") > 0 && s("BM_Printf") > 0)
        std::printf("rib_export: ASCII %.1f MB in %.3f s: %.1f MB/s; binary %.1f MB in %.3f s: %.1f MB/s; "
                    "printf(\"%%.8g\") of the same %zu numbers %.1f MB/s; time ratio ASCII/printf %.2f "
                    "(fastest of %d)\n",
                    mb_ascii, s("BM_RibAscii"), mb_ascii / s("BM_RibAscii"), mb_binary, s("BM_RibBinary"),
                    mb_binary / s("BM_RibBinary"), g_numbers.size(), mb_printf / s("BM_Printf"),
                    s("BM_RibAscii") / s("BM_Printf"), bench_ratio::kRepetitions);
    // Linear time over indexed time: how many times faster the de-duplication is.
    if (s("BM_DedupIndex") > 0 && s("BM_DedupLinear") > 0)
        std::printf("rib_export: de-duplication of 100000 corners %.1f ms, linear search %.1f ms (same indices), "
                    "ratio %.1f\n",
                    s("BM_DedupIndex") * 1e3, s("BM_DedupLinear") * 1e3, s("BM_DedupLinear") / s("BM_DedupIndex"));
    return 0;
}

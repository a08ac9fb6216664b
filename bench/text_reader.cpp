// Tokenizing throughput on a large generated model-like text (keywords,
// braces and comma-separated numbers), beside a plain fread + from_chars
// loop over the same file; prints both in MB/s and their ratio.
#include "bench/bench_input.h"
#include "bench/bench_ratio.h"
#include "runtime/text_reader.h"

#include <benchmark/benchmark.h>

#include <charconv>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Path of the scratch file that make_file writes, both benchmarks read and main removes after the
// runs.
std::string g_path;
// Bytes written, summed from fprintf's return values; it sizes the fread buffer and the
// bytes-processed rate.
size_t g_bytes = 0;
// Numbers written, three per line and so 48 per block; both benchmarks check their counts against
// it.
long g_numbers = 0;

// About 32 MB: blocks of "Points {", "Size n", lines of three numbers and "}".
void make_file()
{
    g_path = bench_input::scratch_path("text", ".txt");
    FILE* f = bench_input::scratch_create(g_path);
    bench_input::Sequence sequence;
    auto next = [&sequence] { return sequence.next(); };
    size_t bytes = 0;
    long numbers = 0;
    // The test runs before each block, so the last block is finished whole and the file ends a
    // little over 32 MiB.
    while (bytes < 32u * 1024u * 1024u) {
        bytes += std::fprintf(f, "Points {\n  Size  16\n");
        for (int i = 0; i < 16; ++i) {
            bytes += std::fprintf(f, "  %g, %g, %g\n", (next() - 16384) / 64.0, next() / 1000.0, (next() - 16000) * 1.5e-3);
            numbers += 3;
        }
        bytes += std::fprintf(f, "}\n");
    }
    std::fclose(f);
    g_bytes = bytes;
    g_numbers = numbers;
}

using bench_ratio::kRepetitions;

// The model reader's way: keyword, brace, Size, then the values.
void BM_Tokenizer(benchmark::State& state)
{
    // Every iteration reopens the file, so opening and closing are part of the measured time.
    for (auto _ : state) {
        if (!Text_open(g_path.c_str()))
            state.SkipWithError("open failed");
        double sum = 0;
        long count = 0;
        while (!Text_eof()) {
            Text_word_get(); // Points
            Text_char_get(); // {
            Text_word_get(); // Size
            // The Size value, 16 here, gives the 48 numbers of the block.
            int n = Text_int_get();
            for (int i = 0; i < 3 * n; ++i, ++count)
                sum += Text_float_item_get();
            Text_char_get(); // }
        }
        Text_close();
        if (count != g_numbers)
            state.SkipWithError("tokenizer read a different count");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_bytes));
}
BENCHMARK(BM_Tokenizer)->Apply(bench_ratio::repeated);

// The floor: the whole file in one fread, every number through from_chars.
void BM_FreadFromChars(benchmark::State& state)
{
    // One spare byte holds the terminator written at buffer[got], even when the whole file was
    // read.
    std::vector<char> buffer(g_bytes + 1);
    for (auto _ : state) {
        FILE* f = std::fopen(g_path.c_str(), "r");
        size_t got = f ? std::fread(buffer.data(), 1, g_bytes, f) : 0;
        if (f)
            std::fclose(f);
        buffer[got] = '\0';
        double sum = 0;
        long count = 0;
        const char* p = buffer.data();
        const char* end = p + got;
        while (p < end) {
            // Any digit, minus or dot starts a number, so the 16 after each Size is counted too: a
            // block yields 49 numbers, hence the g_numbers / 48 added in the check below.
            if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.') {
                double v = 0;
                const char* stop = std::from_chars(p, end, v).ptr;
                sum += static_cast<float>(v);
                ++count;
                // When from_chars parses nothing, as for a lone minus or dot, the pointer still
                // moves one byte so the loop cannot stall.
                p = stop > p ? stop : p + 1;
            } else {
                ++p;
            }
        }
        if (count != g_numbers + g_numbers / 48)
            state.SkipWithError("from_chars read a different count");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_bytes));
}
BENCHMARK(BM_FreadFromChars)->Apply(bench_ratio::repeated);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    make_file();
    bench_ratio::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::remove(g_path.c_str());
    // The reporter keeps the fastest time of each benchmark's repetitions by name; the summary
    // prints only when both times are positive, so no ratio divides by zero.
    const double tok = reporter.seconds["BM_Tokenizer"], raw = reporter.seconds["BM_FreadFromChars"];
    // Megabytes here are decimal (1e6 bytes), while the file size target above is binary.
    const double mb = static_cast<double>(g_bytes) / 1e6;
    if (tok > 0 && raw > 0)
        std::printf("tokenizer %.1f MB/s, fread + from_chars %.1f MB/s (fastest of %d), time ratio tokenizer/plain %.2f\n",
                    mb / tok, mb / raw, kRepetitions, tok / raw);
    return 0;
}

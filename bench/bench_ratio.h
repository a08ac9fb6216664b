#pragma once
// Benchmarks that set a reader beside a plain pass over the same file: each
// runs a few repetitions, and the fastest and the median of each are kept
// for the ratio lines printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace bench_ratio {

constexpr int kRepetitions = 5;

inline double fastest(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// The settings of every benchmark of a ratio: BENCHMARK(BM_x)->Apply(repeated).
inline void repeated(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions)
        ->ComputeStatistics("min", fastest)
        ->ReportAggregatesOnly(true);
}

// Keeps each benchmark's fastest repetition (seconds per pass over the
// file) for the closing ratio line, by function name, and the median of
// its repetitions by function name and arguments ("BM_Read/1000").
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    std::map<std::string, double> medians;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate)
                continue;
            const double s = run.GetAdjustedRealTime() / 1e3;
            if (run.aggregate_name == "min")
                seconds[run.run_name.function_name] = s;
            else if (run.aggregate_name == "median")
                medians[run.run_name.function_name +
                        (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] = s;
        }
    }
    double median(const std::string& name, int arg) const
    {
        const auto it = medians.find(name + "/" + std::to_string(arg));
        return it == medians.end() ? 0 : it->second;
    }
};

// The floor of a text reader: the whole file in one fread, every number
// through strtod; the sum of the numbers. buffer holds at least bytes + 1.
inline double fread_strtod_sum(const std::string& path, size_t bytes, std::vector<char>& buffer)
{
    FILE* f = std::fopen(path.c_str(), "r");
    const size_t got = f ? std::fread(buffer.data(), 1, bytes, f) : 0;
    if (f)
        std::fclose(f);
    buffer[got] = '\0';
    double sum = 0;
    char* p = buffer.data();
    char* end = p + got;
    while (p < end) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.') {
            char* stop = nullptr;
            sum += std::strtod(p, &stop);
            p = stop > p ? stop : p + 1;
        } else {
            ++p;
        }
    }
    return sum;
}

} // namespace bench_ratio

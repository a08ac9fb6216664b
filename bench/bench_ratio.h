#pragma once
// Benchmarks that set a reader beside a plain pass over the same file: each
// runs a few repetitions, and the fastest of each is kept for the ratio
// line printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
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
// file) for the closing ratio line.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e3;
    }
};

} // namespace bench_ratio

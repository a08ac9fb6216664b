// Evaluating a parsed shaping formula against the same expression compiled
// as C++; prints the ratio of the two per formula.
#include "runtime/formula.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kSamples = 1024;

std::vector<double> samples()
{
    std::vector<double> xs(kSamples);
    for (int i = 0; i < kSamples; ++i)
        xs[i] = static_cast<double>(i) / (kSamples - 1);
    return xs;
}

struct Shape {
    const char* name;
    const char* text;
    double (*compiled)(double x);
};

double wave(double x)
{
    return std::sin(x * SF_pi(1)) * 0.5 + 0.5;
}

double blend(double x)
{
    return SF_smooth(x) * 0.8 + std::sin(x * SF_pi(2)) * 0.1 + std::pow(x, 2) * 0.1 - SF_mod(x * 7, 2) / 20;
}

const Shape kShapes[] = {
    {"wave", "sin(x*pi(1))*0.5+0.5", wave},
    {"blend", "smooth(x)*0.8+sin(x*pi(2))*0.1+x^2*0.1-(x*7)%2/20", blend},
};

void parsed(benchmark::State& state, const Shape* shape)
{
    SF_func* f = SF_func_new();
    if (!SF_func_parse(f, shape->text)) {
        state.SkipWithError("formula does not parse");
        SF_func_free(f);
        return;
    }
    std::vector<double> xs = samples();
    for (auto _ : state) {
        double sum = 0;
        for (double x : xs)
            sum += SF_func_eval(x, f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
    SF_func_free(f);
}

void compiled(benchmark::State& state, const Shape* shape)
{
    std::vector<double> xs = samples();
    double (*volatile fn)(double) = shape->compiled; // keep the call a call, as in a parameter slot
    for (auto _ : state) {
        double sum = 0;
        for (double x : xs)
            sum += fn(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

// Keeps each run's time per iteration so that main can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.iterations > 0)
                ns[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

// Both forms must compute the same values, or the comparison means nothing.
bool same_values(const Shape& s)
{
    SF_func* f = SF_func_new();
    bool same = SF_func_parse(f, s.text) == 1;
    for (double x : samples())
        same = same && SF_func_eval(x, f) == s.compiled(x);
    SF_func_free(f);
    return same;
}

int main(int argc, char** argv)
{
    for (const Shape& s : kShapes) {
        if (!same_values(s)) {
            std::fprintf(stderr, "formula '%s' and its compiled form differ\n", s.text);
            return 1;
        }
        benchmark::RegisterBenchmark((std::string("formula_parsed/") + s.name).c_str(), parsed, &s);
        benchmark::RegisterBenchmark((std::string("formula_compiled/") + s.name).c_str(), compiled, &s);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Shape& s : kShapes) {
        double p = reporter.ns[std::string("formula_parsed/") + s.name];
        double c = reporter.ns[std::string("formula_compiled/") + s.name];
        if (p > 0 && c > 0)
            std::printf("formula '%s': parsed %.1f ns, compiled %.1f ns per %d samples, ratio parsed/compiled %.2f\n",
                        s.text, p, c, kSamples, p / c);
    }
    benchmark::Shutdown();
    return 0;
}

// Evaluating a parsed shaping formula against the same expression compiled
// as C++; prints the ratio of the two per formula, and the time of the plain
// tree walk beside them.
#include "runtime/formula.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kSamples = 1024;

// kSamples evenly spaced points over [0, 1], both ends included: i = 0 gives 0 and i = 1023 gives
// 1023/1023 = 1.
std::vector<double> samples()
{
    std::vector<double> xs(kSamples);
    for (int i = 0; i < kSamples; ++i)
        xs[i] = static_cast<double>(i) / (kSamples - 1);
    return xs;
}

// text is parsed by SF_func_parse; compiled must give exactly the same double for every sample,
// which same_values checks before anything is timed.
struct Shape {
    const char* name;
    const char* text;
    double (*compiled)(double x);
};

double line(double x)
{
    return x * 2 + 1;
}

double wave(double x)
{
    return std::sin(x * SF_pi(1)) * 0.5 + 0.5;
}

double horner(double x)
{
    return ((((((0.3 * x - 1.2) * x + 0.7) * x + 2.1) * x - 0.4) * x + 1.5) * x - 0.9) * x + 0.25;
}

double sum(double x)
{
    return x * 0.1 + x * 0.2 + x * 0.3 + x * 0.4 + x * 0.5 + x * 0.6 + x * 0.7 + x * 0.8 + x * 0.9 + 1;
}

double mix(double x)
{
    return SF_smooth(x) * 0.6 + SF_clamp(0, 1, x * 3 - 1) * 0.2 + std::floor(x * 8) / 8 * 0.1 + SF_mod(x * 13, 1) * 0.05 +
           std::fabs(x - 0.5) * 0.1;
}

double blend(double x)
{
    return SF_smooth(x) * 0.8 + std::sin(x * SF_pi(2)) * 0.1 + std::pow(x, 2) * 0.1 - SF_mod(x * 7, 2) / 20;
}

// Each compiled function follows its text operation by operation, with the SF_ helpers standing
// for pi, smooth, clamp and mod, since the check asks for equal doubles, not near ones.
const Shape kShapes[] = {
    {"line", "x*2+1", line},
    {"wave", "sin(x*pi(1))*0.5+0.5", wave},
    {"horner", "((((((0.3*x-1.2)*x+0.7)*x+2.1)*x-0.4)*x+1.5)*x-0.9)*x+0.25", horner},
    {"sum", "x*0.1+x*0.2+x*0.3+x*0.4+x*0.5+x*0.6+x*0.7+x*0.8+x*0.9+1", sum},
    {"mix", "smooth(x)*0.6+clamp(x*3-1)*0.2+floor(x*8)/8*0.1+(x*13)%1*0.05+abs(x-0.5)*0.1", mix},
    {"blend", "smooth(x)*0.8+sin(x*pi(2))*0.1+x^2*0.1-(x*7)%2/20", blend},
};

// Walk picks SF_func_walk or SF_func_eval at compile time, so one body times both evaluators over
// the same samples.
template <bool Walk>
void parsed(benchmark::State& state, const Shape* shape)
{
    SF_func* f = SF_func_new();
    // A formula that does not parse skips the benchmark and frees the function before returning.
    if (!SF_func_parse(f, shape->text)) {
        state.SkipWithError("formula does not parse");
        SF_func_free(f);
        return;
    }
    std::vector<double> xs = samples();
    for (auto _ : state) {
        double sum = 0;
        // The sum goes to DoNotOptimize, so the evaluations can't be dropped as unused.
        for (double x : xs)
            sum += Walk ? SF_func_walk(x, f, nullptr) : SF_func_eval(x, f);
        benchmark::DoNotOptimize(sum);
    }
    // One iteration covers all kSamples points, so items per second are samples per second.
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

constexpr int kRepetitions = 5;

// Keeps each benchmark's fastest repetition so that main can print the
// ratios: the minimum is the least disturbed by other work on the machine.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by benchmark name, such as "formula_parsed/line"; the value is the fastest
    // repetition's time for one iteration of all kSamples points, in nanoseconds since no Unit is
    // set.
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min")
                ns[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

double fastest(const std::vector<double>& v)
{
    // An empty list gives 0, which main's positive check then treats as no result.
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

} // namespace

// Both forms must compute the same values, or the comparison means nothing.
bool same_values(const Shape& s)
{
    SF_func* f = SF_func_new();
    // Parse must return exactly 1; once same is false the && skips further evaluations, so a
    // formula that does not parse never reaches SF_func_eval.
    bool same = SF_func_parse(f, s.text) == 1;
    for (double x : samples())
        same = same && SF_func_eval(x, f) == s.compiled(x);
    SF_func_free(f);
    return same;
}

int main(int argc, char** argv)
{
    // Any mismatch ends the program with 1 before the later shapes are registered or anything is
    // run.
    for (const Shape& s : kShapes) {
        if (!same_values(s)) {
            std::fprintf(stderr, "formula '%s' and its compiled form differ\n", s.text);
            return 1;
        }
        using Body = void (*)(benchmark::State&, const Shape*);
        // Names join kind and shape, such as "formula_walked/sum", the same strings main looks up
        // after the run.
        const std::pair<const char*, Body> kinds[] = {
            {"formula_parsed/", parsed<false>}, {"formula_compiled/", compiled}, {"formula_walked/", parsed<true>}};
        // &s points into the static kShapes, so it stays valid while the registered benchmarks
        // run.
        for (auto [kind, fn] : kinds)
            benchmark::RegisterBenchmark((kind + std::string(s.name)).c_str(), fn, &s)
                ->Repetitions(kRepetitions)
                ->ComputeStatistics("min", fastest)
                ->ReportAggregatesOnly(true);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Shape& s : kShapes) {
        // operator[] yields 0 for a name that never ran, as under a filter, and the check below
        // then skips that shape.
        double p = reporter.ns[std::string("formula_parsed/") + s.name];
        double c = reporter.ns[std::string("formula_compiled/") + s.name];
        double w = reporter.ns[std::string("formula_walked/") + s.name];
        // Times are per iteration of kSamples points: p = 4096 ns and c = 1024 ns print 4.00 and
        // 1.00 ns per sample and a ratio of 4.00.
        if (p > 0 && c > 0 && w > 0)
            std::printf("formula '%s': parsed %.2f ns, compiled %.2f ns per sample (min of %d), "
                        "ratio parsed/compiled %.2f (tree walk %.2f ns, ratio %.2f)\n",
                        s.text, p / kSamples, c / kSamples, kRepetitions, p / c, w / kSamples, w / c);
    }
    benchmark::Shutdown();
    return 0;
}

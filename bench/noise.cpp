// Evaluations per second of the renderer's noise: the hashed lattice noise,
// the classic gradient noise and a 5-octave weighted fractal sum of it, each
// over the same points beside a loop that only sums sinf of them.
#include "render/noise.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kPoints = 4096;

struct Point {
    float p[3];
};

const std::vector<Point>& points()
{
    static const std::vector<Point> all = [] {
        std::vector<Point> v(kPoints);
        for (int i = 0; i < kPoints; ++i)
            v[i] = {{std::sin(i * 1.7f) * 37.3f, std::cos(i * 0.9f) * 11.1f, (i % 97) * 0.4375f - 20.0f}};
        return v;
    }();
    return all;
}

template <typename Eval>
void run(benchmark::State& state, Eval eval)
{
    Noise_init();
    const std::vector<Point>& pts = points();
    for (auto _ : state) {
        float sum = 0;
        for (const Point& pt : pts)
            sum += eval(pt);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_SinfSum(benchmark::State& state)
{
    run(state, [](const Point& pt) { return sinf(pt.p[0]) + sinf(pt.p[1]) + sinf(pt.p[2]); });
}
BENCHMARK(BM_SinfSum);

void BM_Noise3(benchmark::State& state)
{
    run(state, [](const Point& pt) { return Noise3(pt.p); });
}
BENCHMARK(BM_Noise3);

void BM_NoiseValue(benchmark::State& state)
{
    run(state, [](const Point& pt) { return NoiseValue(pt.p); });
}
BENCHMARK(BM_NoiseValue);

void BM_NoiseFbmWeighted5(benchmark::State& state)
{
    static const float weights[5] = {1.0f, 0.7071f, 0.5f, 0.3536f, 0.25f};
    run(state, [](const Point& pt) {
        float p[3] = {pt.p[0], pt.p[1], pt.p[2]};
        return Noise_fbm_weighted(p, weights, 2.0f, 5.0f);
    });
}
BENCHMARK(BM_NoiseFbmWeighted5);

} // namespace

BENCHMARK_MAIN();

// The view's geometry pass over a tree of a million triangles, and the sort
// of 100,000 transparent triangles for a view.
#include "runtime/draw_counter.h"
#include "runtime/matrix.h"
#include "runtime/object.h"
#include "tests/geometry/ring_forest.h"
#include "geometry/triangle_list.h"
#include "geometry/tube_geometry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

void BM_GeometryPassMillionTriangles(benchmark::State& state)
{
    cro_object* root = ring_forest::build(1008, 32, 16); // 999,936 triangles
    long long triangles = 0;
    // Each iteration runs the whole pass and adds the triangle count it leaves, so the rate counts
    // triangles drawn per second of real time.
    for (auto _ : state) {
        DrawTree(root);
        triangles += DrawTriangleCount;
    }
    state.counters["triangles_per_s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
    cro_destroy(root);
}
BENCHMARK(BM_GeometryPassMillionTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SortHundredThousandTransparentTriangles(benchmark::State& state)
{
    const int n = 100000;
    // A fixed seed gives the same triangles in every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0, 100), depth(0, 50), jitter(-0.5f, 0.5f);
    std::vector<TubePoint> points(3 * n);
    std::vector<TubeTriangle> entries(n);
    std::vector<TriangleRecord> records(n);
    for (int i = 0; i < n; ++i) {
        // Each triangle lies within 0.5 of a centre whose x and y are in [0, 100) and whose depth
        // z is in [0, 50).
        const float x = pos(rng), y = pos(rng), z = depth(rng);
        for (int k = 0; k < 3; ++k) {
            TubePoint& p = points[3 * i + k];
            p.world[0] = x + jitter(rng);
            p.world[1] = y + jitter(rng);
            p.world[2] = z + jitter(rng);
        }
        // The first corner is reached through the record's vertex and the other two through the
        // entry, so points holds each triangle's three corners in a row.
        entries[i].b = &points[3 * i + 1];
        entries[i].c = &points[3 * i + 2];
    }
    M4 view;
    // A rotation about x, so the depth order mixes y and z rather than following z alone.
    M4_rotation_x(view, 0.3);
    for (auto _ : state) {
        // The records are rebuilt inside the timed loop so each sort starts from the same order
        // 0..n−1; that reset is part of the measured time.
        for (int i = 0; i < n; ++i) {
            records[i] = TriangleRecord{};
            records[i].vertex = &points[3 * i];
            records[i].entry = &entries[i];
            records[i].order = i;
        }
        TriangleList list = {n, n, records.data()};
        TriangleListSort(&list, view, TRIANGLE_SORT_DEPTH);
        benchmark::DoNotOptimize(records[0].order);
    }
}
BENCHMARK(BM_SortHundredThousandTransparentTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

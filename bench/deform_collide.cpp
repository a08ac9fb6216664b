// Deforming a million ring points with a degree-3 lattice (reported as
// points per second) and testing 1,000 sphere collision objects against
// each other with CollTest (reported as pair tests per second).
#include "runtime/collision.h"
#include "runtime/deformer.h"
#include "runtime/node_transform.h"
#include "runtime/point_list.h"
#include "tests/runtime/class_fixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace fixtures;

struct Random {
    uint32_t state = 2024;
    double operator()(double lo, double hi)
    {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * (state >> 8) / 16777216.0;
    }
};

// 32 point objects of 31,250 points below a degree-3 lattice: a regular
// grid with a small twist, so that repeated runs stay in the same box.
cro_object* lattice_scene(int objects, int points_each)
{
    Random rnd;
    cro_object* root = cro_object_new(holder_class, 2, nullptr);
    cro_object* ffd = add_child(root, ffd_class);
    HPatchSetDegree(ffd, 3);
    std::vector<float> pts;
    for (int k = 0; k <= 3; ++k)
        for (int j = 0; j <= 3; ++j)
            for (int i = 0; i <= 3; ++i) {
                const double x = i / 3.0, y = j / 3.0, z = k / 3.0;
                pts.push_back(static_cast<float>(x + 0.02 * std::sin(6 * z)));
                pts.push_back(static_cast<float>(y + 0.02 * std::cos(6 * z)));
                pts.push_back(static_cast<float>(z));
            }
    PointList list{64, 64, reinterpret_cast<V3*>(pts.data())};
    HPatchSetPoints(ffd, &list);
    FFDSetFlags(ffd, FFD_LATTICE | FFD_NORMALIZE);
    for (int o = 0; o < objects; ++o) {
        cro_object* obj = add_child(ffd, free_points_class);
        NodeTranslate(obj, rnd(-1, 1), rnd(-1, 1), rnd(-1, 1));
        for (int p = 0; p < points_each; ++p)
            free_points_add(obj, rnd(-2, 2), rnd(-2, 2), rnd(-2, 2));
    }
    return root;
}

void BM_LatticeMillionPoints(benchmark::State& state)
{
    const int objects = 32, each = 31250;
    cro_object* root = lattice_scene(objects, each);
    for (auto _ : state)
        FFDApplyTree(root);
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(objects) * each * state.iterations(), benchmark::Counter::kIsRate);
    cro_destroy(root);
}
BENCHMARK(BM_LatticeMillionPoints)->Name("Lattice/degree3/1M points")->Unit(benchmark::kMillisecond);

// 1,000 nodes, each with a sphere collision object, scattered in a cube.
void BM_CollTest1000(benchmark::State& state)
{
    const int n = 1000;
    Random rnd;
    cro_object* root = cro_object_new(holder_class, 2, nullptr);
    for (int i = 0; i < n; ++i) {
        cro_object* node = add_child(root, holder_class);
        NodeTranslate(node, rnd(0, 30), rnd(0, 30), rnd(0, 30));
        CollSetSphere(add_child(node, coll_class), rnd(0.5, 1));
    }
    CollUpdateDefault(root);
    int contacts = 0;
    for (auto _ : state)
        contacts = CollTest(root);
    const double pairs = n * (n - 1) / 2.0;
    state.counters["tests/s"] = benchmark::Counter(pairs * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["CollTest/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["contact"] = contacts;
    cro_destroy(root);
}
BENCHMARK(BM_CollTest1000)->Name("CollTest/1000 objects")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Building primitive shapes (sphere and torus at resolution 20) and the
// meta-mesh of 500 random balls; each reports ring points per second, and
// the time per iteration is the build time.
#include "runtime/meta_mesh.h"
#include "runtime/node_transform.h"
#include "runtime/primitive.h"
#include "tests/runtime/class_fixtures.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using namespace fixtures;

// Sets the point count of the last iteration and a rate that kIsRate divides by the timed seconds,
// giving points per second of build time.
void report(benchmark::State& state, int points)
{
    state.counters["points"] = points;
    state.counters["points/s"] = benchmark::Counter(static_cast<double>(points) * state.iterations(),
        benchmark::Counter::kIsRate);
}

template <cro_class_fn Shape, void* (*Param)()>
void BM_Primitive(benchmark::State& state)
{
    int points = 0;
    for (auto _ : state) {
        // Param() runs inside the timed region, so its cost counts with the build; the point count
        // and the destruction are taken paused.
        cro_object* root = build(Shape, Param());
        state.PauseTiming();
        points = point_count(root);
        cro_destroy(root);
        state.ResumeTiming();
    }
    report(state, points);
}

void* sphere20() { return PrimSphereParam(0.5, 20); }
void* torus20() { return PrimTorusParam(0.5, 0.2, 20); }
BENCHMARK(BM_Primitive<Sphere, sphere20>)->Name("Sphere/res20")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Primitive<Torus, torus20>)->Name("Torus/res20")->Unit(benchmark::kMicrosecond);

// 500 balls in a cube of side 10, radii 0.5 to 1: a few neighbours each.
cro_object* random_balls()
{
    uint32_t state = 2024;
    auto uniform = [&state](double lo, double hi) {
        // A 32-bit linear congruential step with a fixed seed, so every iteration places the same
        // balls. The top 24 bits over 2^24 give a fraction in [0, 1); for example, state >> 8 of
        // 8388608 maps uniform(0, 10) to 5.
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * (state >> 8) / 16777216.0;
    };
    cro_object* mesh = cro_object_new(mesh_class, 2, nullptr);
    MetaMeshSetResolution(mesh, 8);
    // Slots get their class and value before any child is created; each created child is then
    // translated and given its factor.
    cro_child* slots = cro_children_add(mesh, 500);
    for (int i = 0; i < 500; ++i) {
        slots[i].class_fn = ball_class;
        slots[i].value = 2;
    }
    for (int i = 0; i < 500; ++i) {
        cro_child_create(&mesh->children[i], mesh);
        cro_object* ball = mesh->children[i].child;
        NodeTranslate(ball, uniform(0, 10), uniform(0, 10), uniform(0, 10));
        MMBallSetFactor(ball, uniform(0.5, 1.0));
    }
    return mesh;
}

void BM_MetaMesh500(benchmark::State& state)
{
    int points = 0, knots = 0, links = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cro_object* mesh = random_balls();
        state.ResumeTiming();
        // Only MetaMeshBuild is timed. Building the balls, counting and destroying run paused, and
        // the knot and link counts come from the last iteration.
        MetaMeshBuild(mesh);
        state.PauseTiming();
        points = point_count(mesh);
        knots = MetaMeshRecordGet(mesh)->knots.count;
        links = MetaMeshRecordGet(mesh)->links.count;
        cro_destroy(mesh);
        state.ResumeTiming();
    }
    report(state, points);
    state.counters["knots"] = knots;
    state.counters["links"] = links;
}
BENCHMARK(BM_MetaMesh500)->Name("MetaMesh/500balls")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

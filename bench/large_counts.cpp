// Counts a user may set far too high, at the sizes the limits still allow:
// the join of two rings of the most points a ring holds (the twist search
// around the untwisted start), a Hydra of 60,000 copies (their slots made in
// one step) and a Revo of 100,000 knots (its rings chained in a loop), each
// rebuilt with the geometry pass. The time must grow with the count, not
// its square.
#include "bench/rebuild_loop.h"
#include "files/model_file.h"
#include "geometry/tube_geometry.h"
#include "model/node_table.h"
#include "runtime/tube.h"

#include <cmath>
#include <sstream>
#include <string>

namespace {

void circle(TubeRing* r, double z, double phase)
{
    for (int i = 0; i < r->count; ++i) {
        const double a = phase + 2 * M_PI * i / r->count;
        r->points[i].world[0] = static_cast<float>(std::sin(a));
        r->points[i].world[1] = static_cast<float>(std::cos(a));
        r->points[i].world[2] = static_cast<float>(z);
    }
}

void BM_TwistSearchOfTheLargestRings(benchmark::State& state)
{
    TubeRing a{}, b{};
    TubeRingAlloc(&a, TUBE_RING_MAX);
    TubeRingAlloc(&b, TUBE_RING_MAX);
    circle(&a, 0, 0);
    circle(&b, 1, 0.3);
    int offset = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(offset = RingTwistOffset(&a, &b));
    state.counters["points_per_s"] =
        benchmark::Counter(static_cast<double>(a.count) + b.count, benchmark::Counter::kIsIterationInvariantRate);
    TubeRingFree(&a);
    TubeRingFree(&b);
}

std::string root_over(const std::string& child, const std::string& structs)
{
    return "Version 0.93\nModel {\nStruct {\nName \"Root\"\nChildren {\n  \"" + child + "\"\n}\nCamera {\n}\n}\n" +
           structs + "}\n\n\n";
}

std::string hydra_model(int copies)
{
    return root_over("fan", "Struct {\nName \"fan\"\nHydra {\nNumber { " + std::to_string(copies) + ", 1, 100000 }\n"
                            "Scale 1, 0.4,\"id\", 0, 5\nFan 0.3, 1.2,\"id\", -3, 3\n}\n"
                            "Primitive {\nType \"Square\"\nResolution 1\n}\n}\n");
}

std::string revo_model(int knots)
{
    std::ostringstream s;
    s << "Struct {\nName \"vase\"\nRevo {\nShapeKnots {\nSize " << knots << "\n";
    for (int i = 0; i < knots; ++i)
        s << 1 + 0.5 * std::sin(i * 0.01) << ", 0, " << i * 0.01 << "\n";
    s << "}\n}\nPrimitive {\nType \"Tube\"\nPoints 8\n}\n}\n";
    return root_over("vase", s.str());
}

void rebuild_model(benchmark::State& state, const std::string& text, int at_least)
{
    bench_generation_start();
    SD_Scene* scene = model_read_text(text.c_str());
    if (!scene) {
        state.SkipWithError("the model did not read");
        return;
    }
    if (bench_rebuild_loop(state, scene) < at_least)
        state.SkipWithError("fewer triangles than the model gives");
    SD_scene_free(scene);
}

void BM_RebuildHydraOfSixtyThousandCopies(benchmark::State& state)
{
    rebuild_model(state, hydra_model(60000), 60000 * 2);
}

void BM_RebuildRevoOfAHundredThousandKnots(benchmark::State& state)
{
    rebuild_model(state, revo_model(100000), 99999 * 8 * 2);
}

} // namespace

BENCHMARK(BM_TwistSearchOfTheLargestRings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildHydraOfSixtyThousandCopies)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RebuildRevoOfAHundredThousandKnots)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();

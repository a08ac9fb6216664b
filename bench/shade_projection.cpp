// The projection lists and light grids of a scene of a million triangles
// under two directional lights (one casting from above, one from the side),
// beside std::sort of the same z-min keys; prints both times and their ratio.
#include "bench/bench_input.h"
#include "bench/bench_ratio.h"
#include "render/shade_grid.h"
#include "render/shade_projection.h"
#include "render/shade_reader.h"
#include "render/shade_scene.h"
#include "render/shade_scene_setup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kTriangles = 1000000;

void quiet(const char*) {}

// Small triangles scattered through a box, each with its own three vertices.
void make_scene()
{
    Shade_error_printer_set(quiet);
    // The scene text makes two lights, both with shadow: index 0 is sun, casting mostly from
    // above, and index 1 is side, casting mostly along x.
    if (!Shade_text_read("light sun 1\ndirectional 0.2 0.1 1\nshadow\nendlight\n"
                         "light side 1\ndirectional 1 0 0.3\nshadow\nendlight\n",
                         nullptr)) {
        std::fputs("scene set-up failed\n", stderr);
        std::exit(1);
    }
    // Room for all vertices and triangles is grown in one call each, and the program exits if
    // either fails.
    ShadeVertex* v = Shade_vertexlist_grow(Shade_scene.vertices, 3 * kTriangles);
    ShadeTriangle* t = Shade_trianglelist_grow(Shade_scene.triangles, kTriangles);
    if (!v || !t) {
        std::fputs("no memory for the scene\n", stderr);
        std::exit(1);
    }
    ShadeSurface* surface = Shade_surface_lookup("Default", 0);
    bench_input::Sequence sequence;
    auto next = [&sequence] { return sequence.unit(); };
    for (int i = 0; i < kTriangles; ++i) {
        // Positions spread over 100 in x and y and over 20 in z. Each triangle has legs of 0.3 and
        // is tilted, with its second and third corners 0.05 and 0.1 higher.
        const float x = next() * 100, y = next() * 100, z = next() * 20;
        ShadeVertex* c = v + 3 * i;
        const float corner[3][3] = {{x, y, z}, {x + 0.3f, y, z + 0.05f}, {x, y + 0.3f, z + 0.1f}};
        for (int k = 0; k < 3; ++k) {
            std::copy(corner[k], corner[k] + 3, c[k].position);
            c[k].normal[2] = 1;
        }
        // Triangle i owns vertices 3i, 3i + 1 and 3i + 2, so no two triangles share a vertex.
        t[i].vertex[0] = 3 * i;
        t[i].vertex[1] = 3 * i + 1;
        t[i].vertex[2] = 3 * i + 2;
        t[i].surface = surface;
    }
    Shade_engine_arrays_set(Shade_scene.triangles, Shade_scene.vertices);
}

using bench_ratio::fastest;
using bench_ratio::kRepetitions;

void BM_ProjectionListsAndGrids(benchmark::State& state)
{
    for (auto _ : state) {
        // Shadows are switched on again on every pass, before the projection.
        Shade_scene.options.shadows_on = 1;
        Shade_lights_project(Shade_scene.triangles, Shade_scene.vertices);
        // The sun's list must hold one entry per triangle, or the run is marked as failed.
        if (Shade_scene.lights->items[0].projection->count != kTriangles)
            state.SkipWithError("the projection list lost entries");
        benchmark::DoNotOptimize(Shade_scene.lights->items[1].grid);
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
// Several repetitions are run and only the aggregates are reported, including the fastest as
// "min", which main reads back.
BENCHMARK(BM_ProjectionListsAndGrids)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);

// The floor of one list: its z-min keys sorted, once per light.
void BM_SortKeys(benchmark::State& state)
{
    // The keys are the box[2] of each projection entry, with the sun's entries first and the side
    // light's after. They come from the lists main built before the runs.
    std::vector<float> keys;
    for (ShadeLight* light : {&Shade_scene.lights->items[0], &Shade_scene.lights->items[1]})
        for (int i = 0; i < light->projection->count; ++i)
            keys.push_back(light->projection->items[i].box[2]);
    std::vector<float> work;
    for (auto _ : state) {
        work = keys;
        // The split at kTriangles sorts each light's keys separately. It matches the sun's list
        // only when that list holds kTriangles entries, which is the count the other benchmark
        // checks.
        std::sort(work.begin(), work.begin() + kTriangles);
        std::sort(work.begin() + kTriangles, work.end());
        benchmark::DoNotOptimize(work.data());
    }
    // Items count one million triangles per iteration, the same unit as the list benchmark, so the
    // two times compare directly.
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_SortKeys)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The scene is built after Initialize, so flag parsing comes first, and before any benchmark
    // needs the triangles.
    make_scene();
    // The key benchmark needs the lists once.
    Shade_lights_project(Shade_scene.triangles, Shade_scene.vertices);
    bench_ratio::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both values are in seconds, and the line below prints them times 1e3, in milliseconds.
    const double lists = reporter.seconds["BM_ProjectionListsAndGrids"], sort = reporter.seconds["BM_SortKeys"];
    if (lists > 0 && sort > 0)
        std::printf("projection lists and light grids of %d triangles under 2 lights %.1f ms, std::sort of the "
                    "keys %.1f ms (fastest of %d), time ratio %.2f\n",
                    kTriangles, lists * 1e3, sort * 1e3, kRepetitions, lists / sort);
    Shade_state_clear();
    return 0;
}

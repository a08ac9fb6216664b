#pragma once
// The timed loop of the rebuild benchmarks: generation started as the
// program starts it, then per iteration a whole rebuild of the current
// scene's graph and the geometry pass, on one thread, counted as triangles
// per second per core.
#include "devices/node_records.h"
#include "generate/rebuild.h"
#include "generate/state.h"
#include "model/start_tables.h"
#include "runtime/object.h"
#include "runtime/primitive.h"
#include "geometry/tree_stats.h"
#include "geometry/tube_geometry.h"

#include <benchmark/benchmark.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

// Node records, start-up tables, primitive classes and the state record.
inline void bench_generation_start()
{
    SD_node_records_install();
    SD_tables_create();
    PrimitiveClassesInit();
    SD_state_create();
}

// Runs the loop over the scene (made current for it); returns the
// triangles of the last pass. Generators' diagnostic lines go to /dev/null
// while timing.
inline int bench_rebuild_loop(benchmark::State& state, SD_Scene* scene)
{
    cro_object* rootBase = cro_object_create(RootBase);
    SD_set_scene(scene);
    // No view takes the Root camera here: the graph hangs below the camera
    // object directly, as in every frame after the first.
    SD_flag_camera_apply = 0;
    std::fflush(stdout);
    const int saved_out = dup(1);
    const int null_out = open("/dev/null", O_WRONLY);
    if (null_out >= 0)
        dup2(null_out, 1);
    long long triangles = 0;
    int last = 0;
    for (auto _ : state) {
        SD_flag_rebuild = 1;
        SD_graph_rebuild(rootBase);
        DrawTree(rootBase);
        last = TreeTriangleCount();
        triangles += last;
    }
    std::fflush(stdout);
    if (saved_out >= 0) {
        dup2(saved_out, 1);
        close(saved_out);
    }
    if (null_out >= 0)
        close(null_out);
    state.counters["triangles_per_s_per_core"] =
        benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
    state.counters["triangles"] = last;
    SD_graph_clear(rootBase);
    cro_destroy(rootBase);
    SD_set_scene(nullptr);
    return last;
}

#pragma once
// The timed loop of the rebuild benchmarks: generation started as the
// program starts it, then per iteration a whole rebuild of the current
// scene's graph and the geometry pass, on one thread, counted as triangles
// per second per core. The graph of a scene can also be built once for
// benchmarks that work on it (the exports).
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

// Generators' diagnostic lines go to /dev/null while it lives.
class BenchQuietOutput {
public:
    BenchQuietOutput()
    {
        std::fflush(stdout);
        saved_ = dup(1);
        null_ = open("/dev/null", O_WRONLY);
        if (null_ >= 0)
            dup2(null_, 1);
    }
    ~BenchQuietOutput()
    {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
        }
        if (null_ >= 0)
            close(null_);
    }
    BenchQuietOutput(const BenchQuietOutput&) = delete;
    BenchQuietOutput& operator=(const BenchQuietOutput&) = delete;

private:
    int saved_ = -1;
    int null_ = -1;
};

// A root base for the scene's graph, the scene made current. No view takes
// the Root camera here: the graph hangs below the camera object directly,
// as in every frame after the first.
inline cro_object* bench_graph_root(SD_Scene* scene)
{
    cro_object* rootBase = cro_object_create(RootBase);
    SD_set_scene(scene);
    SD_flag_camera_apply = 0;
    return rootBase;
}

// One rebuild and geometry pass; the triangles it made.
inline int bench_graph_pass(cro_object* rootBase)
{
    SD_flag_rebuild = 1;
    SD_graph_rebuild(rootBase);
    DrawTree(rootBase);
    return TreeTriangleCount();
}

inline void bench_graph_free(cro_object* rootBase)
{
    SD_graph_clear(rootBase);
    cro_destroy(rootBase);
    SD_set_scene(nullptr);
}

// Runs the loop over the scene (made current for it); returns the
// triangles of the last pass.
inline int bench_rebuild_loop(benchmark::State& state, SD_Scene* scene)
{
    cro_object* rootBase = bench_graph_root(scene);
    long long triangles = 0;
    int last = 0;
    {
        BenchQuietOutput quiet;
        for (auto _ : state) {
            last = bench_graph_pass(rootBase);
            triangles += last;
        }
    }
    state.counters["triangles_per_s_per_core"] =
        benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
    state.counters["triangles"] = last;
    bench_graph_free(rootBase);
    return last;
}

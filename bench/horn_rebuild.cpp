// Rebuild of one long tube Horn (the longest chain a Horn builds, rings of
// 64 points, a box rib every fourth segment and a sphere at the tip)
// followed by the geometry pass, on one thread: triangles per second per
// core.
#include "devices/node_records.h"
#include "files/model_file.h"
#include "generate/horn.h"
#include "generate/rebuild.h"
#include "generate/state.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/start_tables.h"
#include "runtime/primitive.h"
#include "view/tree_stats.h"
#include "view/tube_geometry.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string horn_model()
{
    return "Version 0.93\n"
           "Model {\n"
           // A Root without a Camera block is dropped on reading.
           "Struct {\nName \"Root\"\nChildren {\n  \"spine\"\n}\nCamera {\nZoom 40\n}\n}\n"
           "Struct {\nName \"spine\"\nChildren {\n  \"bud\"\n}\n"
           "Horn {\n"
           "Segments { " +
           std::to_string(SD_HORN_SEGMENT_LIMIT) +
           ", 1, " + std::to_string(SD_HORN_SEGMENT_LIMIT) +
           " }\n"
           "Shape    1, 0.3,\"id\", -3, 3\n"
           "Steps    4, 4,\"id\", 1, 200\n"
           "Scale    0.999, 0.4,\"id\", 0, 5\n"
           "RotX     0.003, 0.1,\"id\", -1, 1\n"
           "RotZ     0.002, 0.1,\"id\", -1, 1\n"
           "Ribs {\n  \"rib\"\n}\n"
           "}\n"
           "Primitive {\nType \"Tube\"\nColor \"Xgreen\"\nPoints 64\n}\n"
           "}\n"
           "Struct {\nName \"rib\"\nTransform {\nTranslation 0.6, 0, 0\nScale 1, 0.1, 0.5\n}\n"
           "Primitive {\nType \"Box\"\nColor \"Xyellow\"\n}\n}\n"
           "Struct {\nName \"bud\"\nPrimitive {\nType \"Sphere\"\nColor \"Xred\"\n}\n}\n"
           "}\n\n\n";
}

void BM_RebuildLongHornWithRibs(benchmark::State& state)
{
    SD_node_records_install();
    SD_tables_create();
    PrimitiveClassesInit();
    SD_state_create();
    cro_object* rootBase = cro_object_create(RootBase);
    SD_Scene* scene = model_read_text(horn_model().c_str());
    if (!scene) {
        state.SkipWithError("the Horn model did not read");
        return;
    }
    SD_set_scene(scene);
    // No view takes the Root camera here: the graph hangs below the camera
    // object directly, as in every frame after the first.
    SD_flag_camera_apply = 0;
    // Every rib prints its line: to /dev/null while timing.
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
    if (last < SD_HORN_SEGMENT_LIMIT * 64 * 2)
        state.SkipWithError("the Horn built fewer triangles than its rings give");
    state.counters["triangles/s per core"] =
        benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
    state.counters["triangles"] = last;
    SD_graph_clear(rootBase);
    SD_set_scene(nullptr);
    SD_scene_free(scene);
}

} // namespace

BENCHMARK(BM_RebuildLongHornWithRibs)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

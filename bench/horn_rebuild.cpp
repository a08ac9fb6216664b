// Rebuild of one long tube Horn (the longest chain a Horn builds, rings of
// 64 points, a box rib every fourth segment and a sphere at the tip)
// followed by the geometry pass, on one thread: triangles per second per
// core.
#include "bench/rebuild_loop.h"
#include "files/model_file.h"
#include "generate/horn.h"
#include "model/node_table.h"

#include <string>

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
    bench_generation_start();
    SD_Scene* scene = model_read_text(horn_model().c_str());
    if (!scene) {
        state.SkipWithError("the Horn model did not read");
        return;
    }
    if (bench_rebuild_loop(state, scene) < SD_HORN_SEGMENT_LIMIT * 64 * 2)
        state.SkipWithError("the Horn built fewer triangles than its rings give");
    SD_scene_free(scene);
}

} // namespace

BENCHMARK(BM_RebuildLongHornWithRibs)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();

// Rebuild of a generated model of 10,000 Simple nodes (a Root, 100 branch
// nodes with 99 sphere nodes each) followed by the geometry pass, on one
// thread: triangles per second per core.
#include "bench/rebuild_loop.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/primitive.h"

#include <string>

namespace {

// The model has 100 branch nodes of 99 leaves each, which makes 10,000 Simple nodes under the
// root. The leaf counter n runs across all branches, so leaf names go from L0 to L9899 and never
// repeat.
SD_Scene* generated_model()
{
    SD_Scene* scene = SD_scene_new();
    SD_Struct* root = SD_scene_add_root(scene);
    int n = 0;
    for (int b = 0; b < 100; ++b) {
        const std::string branch = "B" + std::to_string(b);
        SD_Struct* bn = SD_scene_create_node(scene, "Simple", branch.c_str());
        SD_node_add_child(root, branch.c_str());
        // Branches are laid out on a 10 × 10 grid in x and z. For example, b = 37 is placed at x
        // 7, z 3.
        bn->transform->translate.x.value = static_cast<float>(b % 10);
        bn->transform->translate.z.value = static_cast<float>(b / 10);
        SD_transform_update(bn->transform);
        for (int l = 0; l < 99; ++l, ++n) {
            const std::string leaf = "L" + std::to_string(n);
            SD_Struct* ln = SD_scene_create_node(scene, "Simple", leaf.c_str());
            SD_node_add_child(bn, leaf.c_str());
            SD_primitive_set_type(ln->primitive, "Sphere");
            // Leaves stack up y in steps of 0.1, and each one is scaled to 0.1 on every axis.
            ln->transform->translate.y.value = 0.1f * static_cast<float>(l);
            ln->transform->scale.x.value = ln->transform->scale.y.value = ln->transform->scale.z.value = 0.1f;
            SD_transform_update(ln->transform);
        }
    }
    return scene;
}

void BM_RebuildTenThousandSimpleNodes(benchmark::State& state)
{
    bench_generation_start();
    SD_Scene* scene = generated_model();
    bench_rebuild_loop(state, scene);
    // The node count is read from the model after the loop and before the scene is freed.
    state.counters["nodes"] = SD_nodes_used_count(scene->model);
    SD_scene_free(scene);
}

} // namespace

BENCHMARK(BM_RebuildTenThousandSimpleNodes)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// Rebuild of one large version-6 Tree whose whorls carry smaller trees,
// which carry twigs with Leaf blades, followed by the geometry pass, on one
// thread: triangles generated per second per core.
#include "bench/rebuild_loop.h"
#include "model/name_list.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/primitive.h"
#include "model/tree_record.h"

namespace {

SD_Struct* tree(SD_Scene* scene, const char* name, float segments, float branches, float whorl, float len,
                const char* on_branches, int points)
{
    SD_Struct* n = SD_scene_create_node(scene, "Tree", name);
    SD_primitive_set_type(n->primitive, "Tube");
    n->primitive->points[0].value = points;
    auto* r = static_cast<SD_Tree*>(n->type_record);
    r->version = 6;
    r->segments[0].value = segments;
    r->branch_num[0].value = branches;
    r->mult_branch_num[0].value = whorl;
    r->len[0].value = len;
    r->kruschtl.points->points[1][1] = 0.02f;
    // Trees on its branches grow to their full height.
    for (int i = 0; i < r->scale.points->count; ++i)
        r->scale.points->points[i][1] = 1;
    if (on_branches) {
        r->branches = SD_namelist_new();
        SD_namelist_add(r->branches, on_branches);
    }
    return n;
}

SD_Scene* large_tree()
{
    SD_Scene* scene = SD_scene_new();
    SD_Struct* root = SD_scene_add_root(scene);
    SD_Struct* leaf = SD_scene_create_node(scene, "Leaf", "leaf");
    SD_primitive_set_type(leaf->primitive, "Area");
    leaf->primitive->points[0].value = 5;
    tree(scene, "twig", 10, 4, 2, 2, "leaf", 6);
    tree(scene, "bough", 24, 7, 3, 8, "twig", 8);
    tree(scene, "trunk", 60, 14, 3, 30, "bough", 12);
    SD_node_add_child(root, "trunk");
    return scene;
}

void BM_RebuildLargeTree(benchmark::State& state)
{
    bench_generation_start();
    SD_Scene* scene = large_tree();
    bench_rebuild_loop(state, scene);
    SD_scene_free(scene);
}

} // namespace

BENCHMARK(BM_RebuildLargeTree)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

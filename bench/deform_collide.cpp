// Deforming a million ring points with a degree-3 lattice and with an FFD
// component of three formulas (reported as points per second, one thread)
// and testing 1,000 sphere collision objects against
// each other with CollTest (reported as pair tests per second).
#include "devices/node_records.h"
#include "generate/ffd.h"
#include "model/compound_param.h"
#include "model/deform_records.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/start_tables.h"
#include "runtime/collision.h"
#include "runtime/formula3d.h"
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

// Point objects of random points below a deformer, each moved a little.
void scatter_points(cro_object* ffd, int objects, int points_each)
{
    Random rnd;
    for (int o = 0; o < objects; ++o) {
        cro_object* obj = add_child(ffd, free_points_class);
        NodeTranslate(obj, rnd(-1, 1), rnd(-1, 1), rnd(-1, 1));
        for (int p = 0; p < points_each; ++p)
            free_points_add(obj, rnd(-2, 2), rnd(-2, 2), rnd(-2, 2));
    }
}

// 32 point objects of 31,250 points below a degree-3 lattice: a regular
// grid with a small twist, so that repeated runs stay in the same box.
cro_object* lattice_scene(int objects, int points_each)
{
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
    scatter_points(ffd, objects, points_each);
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

SF3D_func* formula(const char* text)
{
    SF3D_func* f = SF3D_func_new();
    SF3D_func_parse(f, text);
    return f;
}

// The same million points below the base object of an FFD node whose three
// formulas all change their axis.
void BM_FFDFormulasMillionPoints(benchmark::State& state)
{
    SD_node_records_install();
    SD_tables_create();
    SD_Scene* scene = SD_scene_new();
    SD_Struct* node = SD_scene_create_node(scene, "FFD", "Warp");
    auto* r = static_cast<SD_FFD*>(node->type_record);
    r->field.bezier = 0;
    r->field.func_x = formula("x+0.05*sin(6*z)");
    r->field.func_y = formula("y*(1-0.1*z*z)");
    r->field.func_z = formula("z+0.05*x*y");
    const int objects = 32, each = 31250;
    cro_object* root = cro_object_new(holder_class, 2, nullptr);
    scatter_points(add_child(root, FFDBase, SD_build_params_new(node, 1, -1)), objects, each);
    for (auto _ : state)
        FFDApplyTree(root);
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(objects) * each * state.iterations(), benchmark::Counter::kIsRate);
    cro_destroy(root);
    SD_scene_free(scene);
}
BENCHMARK(BM_FFDFormulasMillionPoints)->Name("FFD/three formulas/1M points")->Unit(benchmark::kMillisecond);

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

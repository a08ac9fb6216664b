// Building primitive shapes (sphere and torus at resolution 20) and the
// meta-mesh of 500 random balls; each reports ring points per second, and
// the time per iteration is the build time.
#include "runtime/gfx.h"
#include "runtime/meta_mesh.h"
#include "runtime/node_transform.h"
#include "runtime/primitive.h"
#include "runtime/tube.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

int holder(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(cro_object)) : CRO_ALLOC_HEAP;
    obj->path = "Base|Holder";
    obj->class_fn = holder;
    obj->parent = parent;
    obj->value = value;
    return 0;
}

cro_object* add_child(cro_object* parent, cro_class_fn cls, void* param)
{
    cro_child* slot = cro_children_add(parent, 1);
    slot->class_fn = cls;
    slot->value = 2;
    slot->param = param;
    cro_child_create(slot, parent);
    return slot->child;
}

int count_points(const cro_object* obj)
{
    int n = 0;
    if (obj->kind & CRO_KIND_POINTS) {
        n += PointsRing(const_cast<cro_object*>(obj))->count;
        if (obj->kind & CRO_KIND_POINTARRAY) {
            const TubeRingArray* a = PointArrayRings(const_cast<cro_object*>(obj));
            for (int i = 0; i < a->count; ++i)
                n += a->rings[i].count;
        }
    }
    for (int i = 0; i < obj->child_count; ++i)
        if (obj->children[i].child)
            n += count_points(obj->children[i].child);
    return n;
}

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
        cro_object* root = cro_object_new(holder, 2, nullptr);
        add_child(root, Shape, Param());
        state.PauseTiming();
        points = count_points(root);
        cro_destroy(root);
        state.ResumeTiming();
    }
    report(state, points);
}

void* sphere20() { return PrimSphereParam(0.5, 20); }
void* torus20() { return PrimTorusParam(0.5, 0.2, 20); }
BENCHMARK(BM_Primitive<Sphere, sphere20>)->Name("Sphere/res20")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Primitive<Torus, torus20>)->Name("Torus/res20")->Unit(benchmark::kMicrosecond);

int mesh_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(MetaMeshObject)) : 0;
    obj->path = "Base|AG|GFX|MetaMesh|Mesh|MetaMeshBase";
    obj->class_fn = mesh_class;
    obj->kind = CRO_KIND_GFX;
    obj->parent = parent;
    obj->value = value;
    obj->destroy = MetaMeshFree;
    obj->size = MetaMeshSize;
    MetaMeshInit(obj);
    MetaMeshSetResolution(obj, 8);
    return 0;
}

int ball_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(MMBallObject)) : 0;
    obj->path = "Base|AG|GFX|MMBall|SMeshBall";
    obj->class_fn = ball_class;
    obj->kind = CRO_KIND_GFX;
    obj->parent = parent;
    obj->value = value;
    obj->destroy = GFX_destroy;
    MMBallInit(obj);
    return 0;
}

// 500 balls in a cube of side 10, radii 0.5 to 1: a few neighbours each.
cro_object* random_balls()
{
    uint32_t state = 2024;
    auto uniform = [&state](double lo, double hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * (state >> 8) / 16777216.0;
    };
    cro_object* mesh = cro_object_new(mesh_class, 2, nullptr);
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
        MetaMeshBuild(mesh);
        state.PauseTiming();
        points = count_points(mesh);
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

// Creation and destruction of a scene graph of a million objects, and the
// throughput of 4x4 matrix products.
#include "runtime/matrix.h"
#include "runtime/object.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr char kPath[] = "Base|AG|GFX|CM";

// Class function of a plain object. With a null obj it answers a query: the object's size in bytes
// when value is 0, and CRO_ALLOC_ARENA otherwise. With an object it sets path, class, parent and
// level, and returns 0.
int bench_leaf(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(cro_object)) : CRO_ALLOC_ARENA;
    obj->path = kPath;
    obj->class_fn = bench_leaf;
    obj->parent = parent;
    obj->value = value;
    return 0;
}

short bench_expand(cro_object* obj);

// A node with an expand callback: ten children per object while its level
// is above 1, so a root of level 7 holds 1 + 10 + ... + 10^6 objects.
int bench_node(cro_object* obj, int value, cro_object* parent, void* param)
{
    // Reuses the leaf's setup and its query answers; the null check skips the overrides when only
    // a query is asked.
    int r = bench_leaf(obj, value, parent, param);
    if (obj) {
        obj->class_fn = bench_node;
        obj->expand = bench_expand;
    }
    return r;
}

short bench_expand(cro_object* obj)
{
    if (obj->value <= 1 || obj->child_count)
        return 0; // built once: cro_update runs expand again
    // Each child gets a level one below its parent, so a level-2 node makes ten level-1 children
    // that stop at the first test and stay leaves.
    cro_child* slots = cro_children_add(obj, 10);
    for (int i = 0; i < 10; ++i) {
        slots[i].class_fn = bench_node;
        slots[i].value = obj->value - 1;
    }
    for (int i = 0; i < 10; ++i)
        cro_child_create(&obj->children[i], obj);
    return 0;
}

int bench_root(cro_object* obj, int value, cro_object* parent, void* param)
{
    int r = bench_node(obj, value, parent, param);
    if (obj) {
        // The level is forced to 7 whatever value the creator passed, which fixes the tree at
        // 1,111,111 objects.
        obj->value = 7;
        obj->class_fn = bench_root;
    }
    return r;
}

// Creation and destruction are timed apart; each reports objects per second.
void BM_TreeCreate(benchmark::State& state)
{
    int objects = 0;
    for (auto _ : state) {
        // Only the creation is timed. Counting and destruction run paused, and objects keeps the
        // last iteration's count for the rate below.
        cro_object* root = cro_object_create(bench_root);
        state.PauseTiming();
        objects = cro_number(root, 1);
        cro_destroy(root);
        state.ResumeTiming();
    }
    state.counters["objects"] = objects;
    state.counters["objects/s"] = benchmark::Counter(static_cast<double>(objects) * state.iterations(),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TreeCreate)->Unit(benchmark::kMillisecond);

void BM_TreeDestroy(benchmark::State& state)
{
    int objects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cro_object* root = cro_object_create(bench_root);
        objects = cro_number(root, 1);
        state.ResumeTiming();
        cro_destroy(root);
    }
    state.counters["objects"] = objects;
    state.counters["objects/s"] = benchmark::Counter(static_cast<double>(objects) * state.iterations(),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TreeDestroy)->Unit(benchmark::kMillisecond);

template <void (*Mult)(float*, const float*, const float*)>
void BM_Product(benchmark::State& state)
{
    M4 a, b, out;
    M4_rotate_xyz(a, M4_identity, 0.3, 0.2, 0.1);
    M4_translate_from(b, M4_identity, 1, 2, 3);
    // The second product overwrites b, so each iteration multiplies by the previous result and the
    // products form a dependent chain; two items are counted per iteration.
    for (auto _ : state) {
        Mult(out, a, b);
        benchmark::DoNotOptimize(out);
        Mult(b, out, a);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_Product<M4_mult>)->Name("M4_mult");
BENCHMARK(BM_Product<M4_mult_affine>)->Name("M4_mult_affine");

} // namespace

BENCHMARK_MAIN();

// Building and placing rings on segment chains, the surface work of every
// rebuild: 1,000 chains of 100 segments, each a ring of 16 points.
#include "runtime/placement.h"
#include "runtime/tube.h"

#include <benchmark/benchmark.h>

namespace {

// Each chain is built from 100 nested segments, and each segment is given a ring, so one build
// makes 100,000 rings and 1,600,000 ring points.
constexpr int kChains = 1000;
constexpr int kSegments = 100;
constexpr int kRingPoints = 16;

// What both classes store before their own work.
void points_class_init(cro_object* obj, cro_class_fn cls, const char* path, int value, cro_object* parent)
{
    obj->path = path;
    obj->class_fn = cls;
    obj->kind = CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_TUBE;
    obj->destroy = PointsFree;
    obj->size = PointsSize;
    obj->parent = parent;
    obj->value = value;
    PointsInit(obj);
}

// When called with no object, this only answers the allocation question: the size of PointsObject
// for value 0, and CRO_ALLOC_HEAP for any other value.
int bench_segment(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(PointsObject)) : CRO_ALLOC_HEAP;
    points_class_init(obj, bench_segment, "Base|AG|GFX|CM|Points|Tube|Segment", value, parent);
    CMStep(obj);
    PointsInitRing(obj, kRingPoints);
    PointsScale(obj, 1.0, 0.5, 1.0);
    // Each segment adds one child whose value is one lower, so a chain that starts at 100 makes
    // segments valued 100, 99 and so on down to 1. The segment with value 1 adds no child, which
    // ends the chain.
    if (value > 1) {
        cro_child* slot = cro_children_add(obj, 1);
        slot->class_fn = bench_segment;
        slot->value = value - 1;
        cro_child_create(slot, obj);
    }
    return 0;
}

// The base of every chain: turning and shrinking channels over the steps.
int bench_base(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(PointsObject)) : CRO_ALLOC_HEAP;
    points_class_init(obj, bench_base, "Base|AG|GFX|CM|Points|Tube|Base", value, parent);
    CM_alloc(obj);
    CMSetSteps(obj, kSegments);
    CMSetRotYRange(obj, 0.0, 0.05);
    CMSetRotXRange(obj, 0.02, 0.02);
    CMSetMoveZRange(obj, 1.0, 0.2);
    // All 1,000 slots are filled first, and then each chain is created in order. Every chain
    // starts at kSegments, so each one grows to 100 segments below the base.
    cro_child* slots = cro_children_add(obj, kChains);
    for (int i = 0; i < kChains; ++i) {
        slots[i].class_fn = bench_segment;
        slots[i].value = kSegments;
    }
    for (int i = 0; i < kChains; ++i)
        cro_child_create(&obj->children[i], obj);
    return 0;
}

void BM_RingsOnSegmentChains(benchmark::State& state)
{
    for (auto _ : state) {
        cro_object* root = cro_object_new(bench_base, 1, nullptr);
        benchmark::DoNotOptimize(root);
        // Destroying the tree is kept out of the timing, so only building and placing count.
        state.PauseTiming();
        cro_destroy(root);
        state.ResumeTiming();
    }
    // The point count is 1000 × 100 × 16 = 1,600,000 per iteration.
    const double points = static_cast<double>(kChains) * kSegments * kRingPoints;
    state.counters["rings"] = static_cast<double>(kChains) * kSegments;
    // kIsRate divides this total by the measured time, which reports points per second.
    state.counters["points/s"] = benchmark::Counter(points * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RingsOnSegmentChains)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

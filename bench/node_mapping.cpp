// Node creation fills every node's mapping from the parameter catalogue, and
// every undo snapshot or key copy copies it: 1,000 nodes of all eighteen
// kinds created, and copied with a filter on every parameter entry. Items
// are nodes, so the rate printed is nodes per second (beside the whole-model
// copy of node_copy).
#include "devices/filter.h"
#include "devices/mapping.h"
#include "devices/node_records.h"
#include "model/node.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kNodes = 1000;

const char* kind_of(int i) { return SD_type_kind(1 + i % SD_TYPE_COUNT)->name; }

void free_all(std::vector<SD_Struct*>& nodes)
{
    for (SD_Struct* n : nodes)
        SD_node_free(n);
    nodes.clear();
}

void BM_CreateNodesWithMappings(benchmark::State& state)
{
    SD_node_records_install();
    std::vector<SD_Struct*> nodes;
    nodes.reserve(kNodes);
    for (auto _ : state) {
        for (int i = 0; i < kNodes; ++i)
            nodes.push_back(SD_node_create(kind_of(i), ("n" + std::to_string(i)).c_str()));
        benchmark::DoNotOptimize(nodes.back());
        state.PauseTiming();
        free_all(nodes);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_CreateNodesWithMappings)->Unit(benchmark::kMillisecond);

// Nodes of every kind with a filter on every parameter entry.
std::vector<SD_Struct*> filtered_nodes()
{
    SD_node_records_install();
    std::vector<SD_Struct*> sources;
    for (int i = 0; i < kNodes; ++i) {
        SD_Struct* n = SD_node_create(kind_of(i), ("n" + std::to_string(i)).c_str());
        if (!n)
            break;
        for (SD_AccessList* l : {n->mapping->ivalues, n->mapping->fvalues, n->mapping->ranges})
            for (int e = 0; e < l->count; ++e) {
                l->entries[e].filters = SD_filterlist_new();
                SD_filterlist_add(l->entries[e].filters)->Device = 15;
            }
        sources.push_back(n);
    }
    return sources;
}

void BM_CopyNodesWithFilteredMappings(benchmark::State& state)
{
    std::vector<SD_Struct*> sources = filtered_nodes();
    if (sources.size() != kNodes) {
        state.SkipWithError("node not made");
        free_all(sources);
        return;
    }
    std::vector<SD_Struct*> copies;
    copies.reserve(kNodes);
    for (auto _ : state) {
        for (SD_Struct* n : sources)
            copies.push_back(SD_node_copy(n));
        benchmark::DoNotOptimize(copies.back());
        state.PauseTiming();
        free_all(copies);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
    free_all(sources);
}
BENCHMARK(BM_CopyNodesWithFilteredMappings)->Unit(benchmark::kMillisecond);

// The mappings alone, as the node copy makes them.
void BM_CopyFilteredMappings(benchmark::State& state)
{
    std::vector<SD_Struct*> sources = filtered_nodes();
    std::vector<SD_Mapping*> copies;
    copies.reserve(sources.size());
    for (auto _ : state) {
        for (SD_Struct* n : sources)
            copies.push_back(SD_mapping_copy(n->mapping));
        benchmark::DoNotOptimize(copies.back());
        state.PauseTiming();
        for (SD_Mapping* m : copies)
            SD_mapping_free(m);
        copies.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(sources.size()));
    free_all(sources);
}
BENCHMARK(BM_CopyFilteredMappings)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

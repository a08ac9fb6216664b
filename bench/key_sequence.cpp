// Animation over keys: preparing a three-key sequence of 500 nodes of all
// kinds into 100 samples for playback, the undo snapshot every edit takes
// of all three keys, and an undo with its redo. Items are nodes, so the
// rates are nodes per second (per key for the snapshot and the undo).
#include "bench/model_of_all_kinds.h"
#include "devices/node_records.h"
#include "model/key.h"
#include "model/scene_history.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kNodes = 500;
constexpr int kKeys = 3;

// A key at time t holding kNodes nodes linked in a tree; the values differ
// from key to key so every parameter has a curve to sample.
SD_Key* make_key(float t)
{
    SD_Scene* scene = bench_model_of_all_kinds(kNodes);
    for (int i = 0; scene && i < scene->model->count; ++i) {
        SD_Struct* n = scene->model->nodes[i];
        n->photo[0].value = t * float(i % 7);
        n->transform[0].translate.x.value = t * float(i % 5);
    }
    SD_Key* key = SD_key_new();
    key->time = t;
    SD_key_set_scene(key, scene);
    SD_scene_free(scene);
    return key;
}

SD_KeySequence* make_sequence()
{
    SD_node_records_install();
    SD_KeySequence* seq = SD_keyseq_new();
    for (int k = 0; k < kKeys; ++k)
        SD_keyseq_add_key(seq, make_key(float(k) / (kKeys - 1)));
    return seq;
}

bool complete(const SD_KeySequence* seq)
{
    for (int k = 0; k < kKeys; ++k) {
        const SD_Key* key = SD_keyseq_key_at(seq, k);
        if (!key || !key->scene || SD_nodes_used_count(key->scene->model) != kNodes)
            return false;
    }
    return SD_keyseq_key_count(seq) == kKeys;
}

// A whole sequence, or null after telling the benchmark why it skips.
SD_KeySequence* sequence_for(benchmark::State& state)
{
    SD_KeySequence* seq = make_sequence();
    if (complete(seq))
        return seq;
    state.SkipWithError("sequence not built");
    SD_keyseq_free(seq);
    return nullptr;
}

void BM_PrepareThreeKeys100Samples(benchmark::State& state)
{
    SD_KeySequence* seq = sequence_for(state);
    if (!seq)
        return;
    for (auto _ : state) {
        if (!SD_keyseq_prepare(seq, 100)) {
            state.SkipWithError("preparation failed");
            break;
        }
        benchmark::DoNotOptimize(seq->work);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
    SD_keyseq_free(seq);
}
BENCHMARK(BM_PrepareThreeKeys100Samples)->Unit(benchmark::kMillisecond);

// The history is full after five pushes: every further push also drops the
// oldest state of each key, as in a long editing session.
void BM_UndoPushThreeKeys(benchmark::State& state)
{
    SD_KeySequence* seq = sequence_for(state);
    if (!seq)
        return;
    for (int i = 0; i < SD_KEY_HISTORY_CELLS; ++i)
        SD_keyseq_push_history(seq);
    for (auto _ : state) {
        if (!SD_keyseq_push_history(seq)) {
            state.SkipWithError("push failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kNodes * kKeys);
    SD_keyseq_free(seq);
}
BENCHMARK(BM_UndoPushThreeKeys)->Unit(benchmark::kMillisecond);

// An undo followed by its redo, on every key: the step a user repeats when
// comparing two states.
void BM_UndoRedoThreeKeys(benchmark::State& state)
{
    SD_KeySequence* seq = sequence_for(state);
    if (!seq)
        return;
    SD_keyseq_push_history(seq);
    for (auto _ : state) {
        SD_keyseq_undo(seq);
        SD_keyseq_redo(seq);
    }
    if (SD_keyseq_undo_count(seq) < 1)
        state.SkipWithError("nothing was undone");
    state.SetItemsProcessed(state.iterations() * kNodes * kKeys);
    SD_keyseq_free(seq);
}
BENCHMARK(BM_UndoRedoThreeKeys)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

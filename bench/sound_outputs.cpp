// The installation's sound outputs over a big model: one frame is the
// sound link's node table and messages followed by the MIDI output, for
// 10,000 nodes that each tell a value through a Sound Info filter, reported
// as frames per second. A link id is one byte, so 250 of the nodes carry
// link genes (100 and up); the MIDI output hears every node.
#include "devices/device.h"
#include "devices/filter.h"
#include "devices/mapping.h"
#include "devices/mapping_eval.h"
#include "devices/mutation.h"
#include "devices/node_records.h"
#include "installation/midi_out.h"
#include "installation/sound_link.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/param_follow.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kNodes = 10000;

SD_Scene* sound_scene()
{
    SD_node_records_install();
    SD_Scene* scene = SD_scene_new();
    for (int i = 0; i < kNodes; ++i) {
        SD_Struct* n = SD_scene_create_node(scene, "Horn", ("n" + std::to_string(i)).c_str());
        if (!n)
            break;
        n->gene_id = static_cast<int16_t>(i % 40 == 0 ? 100 + (i / 40) % 100 : i % 100);
        n->mutation->state = 1;
        n->mutation->level = static_cast<float>(i % 17) / 17.0f;
        SD_Access* e = SD_mapping_find_access(n->mapping, "Horn: Length");
        if (!e)
            continue;
        if (!e->filters)
            e->filters = SD_filterlist_new();
        SD_Filter* f = SD_filterlist_add(e->filters);
        f->Device = SD_DEVICE_SOUND_INFO;
        std::snprintf(f->SoundInfo, sizeof f->SoundInfo, "%s", "pitch");
    }
    return scene;
}

void BM_SoundOutputsFrame(benchmark::State& state)
{
    // Both outputs read their configurations from the current directory:
    // the MIDI output makes an entry for every label it hears.
    char templ[] = "/tmp/sylvo-sound-bench-XXXXXX";
    const char* dir = mkdtemp(templ);
    if (!dir) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    if (FILE* f = std::fopen(".sylvo_midi_out_config", "w")) {
        std::fputs("GENERIC\n", f);
        std::fclose(f);
    }
    // The link sends to no host: its messages are built and counted.
    if (FILE* f = std::fopen(".velmaris.config", "w")) {
        std::fputs("FLOAT_RANGE 1 253\n", f);
        std::fclose(f);
    }
    SD_Scene* scene = sound_scene();
    SD_midi_out_record(1);
    SD_midi_out_open();
    SD_link_open();
    for (auto _ : state) {
        SD_link_step(scene->model);
        SD_midi_out_step(scene->model);
        benchmark::DoNotOptimize(SD_midi_out_recorded());
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    SD_link_clear();
    SD_midi_out_reset();
    SD_scene_free(scene);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SoundOutputsFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

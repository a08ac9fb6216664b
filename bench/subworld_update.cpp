// One frame of the controllers of a puppet's subworld: set 1, a gesture
// controller, a movement controller of 100 postures and the repetition
// detector, which walks the 1000 ring slots, on a puppet whose arms move;
// and one frame of the default subworld with both built-in sets, all
// enabled, followed by the update of the puppet's 93 devices. Reported as
// frames per second.
#include "bench/puppet_scratch.h"
#include "installation/controller_sets.h"
#include "installation/figure_key.h"
#include "installation/gesture.h"
#include "installation/puppet_device.h"
#include "installation/subworld.h"

#include "devices/device.h"
#include "report/report.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Two keys of the puppet, the second with bent elbows: 100 frames.
FIG_Node* elbow_movement(FIG_Node* puppet)
{
    FIG_Node* seq = FIG_keyseq_new();
    for (double time : {0.0, 1.0}) {
        FIG_Node* key = FIG_key_new();
        FIG_key_time_set(key, time);
        FIG_Node* figure = FIG_tree_copy(puppet);
        for (const char* elbow : {"l_elbow", "r_elbow"})
            FIG_joint_value_set(FIG_find_by_name(figure, elbow), time ? 40 : 120);
        FIG_key_figure_set(key, figure);
        FIG_keyseq_add_key(seq, key);
    }
    return seq;
}

void BM_SubworldUpdate(benchmark::State& state)
{
    // The matchers announce every match, and the default subworld finds
    // no movement file here: keep the report to the counters.
    void* user = nullptr;
    const ReportSink previous = Report_sink_get(&user);
    Report_sink_set([](ReportStream, const char*, void*) {}, nullptr);
    FIG_Node* puppet = puppet_in_scratch(0);
    FIG_tree_update_matrices(puppet);
    FIG_SubWorld* subworld = subworld_create(puppet);
    controllers_register_default(subworld);
    FIG_Gesture* gesture = FIG_gesture_new();
    FIG_gesture_create(gesture, FIG_find_by_name(puppet, "skel_root"), FIG_find_by_name(puppet, "l_shoulder_tsf"));
    controller_add_reset(subworld, controller_gesture_new(200, "", "left arm", gesture));
    controller_add_reset(subworld, controller_movement_new(107, "EFA_L", "elbow_flex", elbow_movement(puppet)));
    FIG_Controller* repetition = controller_new();
    repetition->id = 108;
    repetition->name = "repetition";
    repetition->type = FIG_CTRL_REPETITION;
    controller_add_reset(subworld, repetition);
    subworld_enable_all(subworld);
    FIG_Node* elbows[] = {FIG_find_by_name(puppet, "l_elbow"), FIG_find_by_name(puppet, "r_elbow")};
    int frame = 0;
    for (auto _ : state) {
        const double bend = 80 + 40 * std::sin(frame++ * 0.05);
        for (FIG_Node* elbow : elbows)
            FIG_joint_value_set(elbow, bend);
        FIG_tree_update_matrices(puppet);
        subworld_update(subworld);
        benchmark::DoNotOptimize(subworld_controller_value(subworld, 108));
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    subworld_free(subworld);
    subworld_default_reset();
    FIG_node_delete(puppet);
    Report_sink_set(previous, user);
}
BENCHMARK(BM_SubworldUpdate)->Unit(benchmark::kMicrosecond);

void BM_DefaultSubworldWithPuppetDevices(benchmark::State& state)
{
    void* user = nullptr;
    const ReportSink previous = Report_sink_get(&user);
    Report_sink_set([](ReportStream, const char*, void*) {}, nullptr); // no movement file here
    FIG_Node* puppet = puppet_in_scratch(0);
    FIG_tree_update_matrices(puppet);
    subworld_default_reset();
    FIG_SubWorld* own = subworld_create(puppet); // makes the default subworld for the puppet
    FIG_SubWorld* subworld = subworld_default();
    subworld_enable_all(subworld);
    SD_devices_free();
    SD_DeviceTable* table = SD_devices_table();
    puppet_device_create(table);
    SD_puppet_devices_set_subworld(table, subworld);
    FIG_Node* moving[] = {FIG_find_by_name(puppet, "l_elbow"), FIG_find_by_name(puppet, "r_knee"),
                          FIG_find_by_name(puppet, "neck_lr"), FIG_find_by_name(puppet, "l_shoulder_abduct")};
    int frame = 0;
    for (auto _ : state) {
        const double swing = std::sin(frame++ * 0.05);
        for (FIG_Node* joint : moving)
            FIG_joint_value_set(joint, 40 + 30 * swing);
        FIG_tree_update_matrices(puppet);
        subworld_update(subworld);
        SD_devices_update();
        benchmark::DoNotOptimize(subworld_controller_value(subworld, 122));
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    SD_devices_free();
    subworld_free(own);
    subworld_default_reset();
    FIG_node_delete(puppet);
    Report_sink_set(previous, user);
}
BENCHMARK(BM_DefaultSubworldWithPuppetDevices)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

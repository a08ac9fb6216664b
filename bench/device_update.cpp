// The per-frame device update of an installation with every input of its
// own: the tracker driver with 26 sensors of all 18 kinds (a new tracker
// frame each time), the MIDI input devices fed a few messages a frame, and
// the behaviour device. Reported as frames per second. Beside it the MIDI
// byte parser on a mixed stream, in bytes per second.
#include "devices/device.h"
#include "installation/behaviour_device.h"
#include "installation/midi_bytes.h"
#include "installation/midi_in.h"
#include "installation/tracker_driver.h"
#include "installation/tracker_store.h"
#include "report/report.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// Registers the driver from a configuration written in a scratch directory
// and builds the device table there.
bool devices_in_scratch()
{
    char templ[] = "/tmp/sylvo-devices-bench-XXXXXX";
    const char* dir = mkdtemp(templ);
    if (!dir)
        return false;
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    if (FILE* f = std::fopen(".ULTRATRAK.device", "w")) {
        std::fputs("DEVICE_BEGIN 4000\nDEVICE_END 4500\nNUMBER_TRACKERS 26\n"
                   "DEVICES ROTX ROTY ROTZ ROT TRX TRY TRZ TXY TSL TSF REL_ROT REL_TRX REL_TRY REL_TRZ "
                   "REL_TXY REL_TSL REL_TSF ENERGY\n",
                   f);
        std::fclose(f);
    }
    SD_DeviceExtensions e {};
    SD_behaviour_extensions_fill(&e);
    SD_device_extensions_set(&e);
    SD_behaviour_mode_set(1);
    SD_midi_in_state_set(2);
    const bool ok = SD_ultratrak_register("", 0) && SD_devices_init();
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
    return ok && SD_device_get(4000) && SD_device_get(SD_MIDI_IN_FIRST);
}

void BM_DevicesUpdate(benchmark::State& state)
{
    void* user = nullptr;
    const ReportSink previous = Report_sink_get(&user);
    Report_sink_set([](ReportStream, const char*, void*) {}, nullptr);
    if (!devices_in_scratch()) {
        Report_sink_set(previous, user);
        state.SkipWithError("the device table could not be built");
        return;
    }
    std::vector<SD_TrackerSample> samples(26);
    int frame = 0;
    for (auto _ : state) {
        const float t = static_cast<float>(frame++) * 0.01f;
        for (int k = 0; k < 26; ++k) {
            SD_TrackerSample& s = samples[static_cast<size_t>(k)];
            s.id = static_cast<int16_t>('a' + k);
            s.angles[0] = 30 * std::sin(t + k);
            s.angles[1] = 20 * std::cos(t + k);
            s.angles[2] = 10.0f * k;
            s.position[0] = 100 * std::sin(t);
            s.position[1] = 50.0f + k;
            s.position[2] = -30 * std::cos(t);
        }
        SD_tracker_frame_write(samples.data(), 26);
        for (int c = 0; c < 4; ++c) {
            const SD_MidiMessage m {static_cast<uint8_t>(0xB0 | c), {1, static_cast<uint8_t>(frame % 128)}};
            SD_midi_in_message(&m);
        }
        SD_devices_update();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
    SD_devices_free();
    SD_ultratrak_reset();
    SD_tracker_store_destroy();
    SD_midi_in_reset();
    SD_device_extensions_set(nullptr);
    SD_behaviour_mode_set(0);
    Report_sink_set(previous, user);
}
BENCHMARK(BM_DevicesUpdate);

// Notes, controllers with running status, pitch bend, clock bytes and a
// short exclusive block, repeated to 64 KiB.
std::vector<uint8_t> midi_stream()
{
    const uint8_t pattern[] = {0x90, 0x3C, 0x7F, 0x3E, 0x40, 0xF8, 0x80, 0x3C, 0x00, 0xB1, 0x07, 0x10,
                               0x08, 0x20, 0x09, 0x30, 0xE2, 0x00, 0x40, 0xC3, 0x05, 0xF0, 0x7E, 0x01,
                               0x02, 0x03, 0xF7, 0xFE, 0xA0, 0x3C, 0x10, 0xD4, 0x22};
    std::vector<uint8_t> out;
    while (out.size() < 65536)
        out.insert(out.end(), std::begin(pattern), std::end(pattern));
    return out;
}

void BM_MidiParse(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = midi_stream();
    SD_MidiParser parser;
    long messages = 0;
    for (auto _ : state) {
        SD_midi_parse(&parser, bytes.data(), static_cast<long>(bytes.size()),
                      [](const SD_MidiMessage*, void* user) { ++*static_cast<long*>(user); }, &messages);
        benchmark::DoNotOptimize(messages);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MidiParse);

} // namespace

BENCHMARK_MAIN();

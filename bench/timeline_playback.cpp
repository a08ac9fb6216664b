// Playback as the animation windows run it: one step of the control (the
// core moves to the next frame and evaluates the sequence there) followed
// by the timeline's repaint, over an animation of 10,000 frames and 100
// keys, so the ruler has far more frames than pixels. Runs on Qt's
// offscreen platform; items are steps, so the rate is frames per second.
#include "app/animation_control_window.h"
#include "app/animation_editor_window.h"
#include "app/frame_time.h"
#include "bench/offscreen_widgets.h"
#include "devices/node_records.h"
#include "facade/sv_global.h"

#include <benchmark/benchmark.h>

namespace {

using bench_widgets::offscreen_app;
using bench_widgets::PaintCounter;

constexpr int kFrames = 10000;
constexpr int kKeys = 100;

// A new animation with kKeys keys spread over the time and kFrames frames.
bool make_animation()
{
    SD_node_records_install();
    if (!svGlobal::initialize())
        return false;
    svGlobal::newScene();
    svKeySequence seq = svGlobal::keySequence();
    for (int k = seq.keyCount(); k < kKeys; ++k)
        seq.insertInterpolatedKey(static_cast<float>(k) / static_cast<float>(kKeys));
    svGlobal::setFrameCount(kFrames);
    setTimelineRange(0, kFrames - 1);
    return seq.keyCount() == kKeys && seq.frames() == kFrames;
}

void BM_PlaybackStepWithTimelineRepaint(benchmark::State& state)
{
    if (!offscreen_app() || !make_animation()) {
        state.SkipWithError("no animation");
        return;
    }
    AnimationControlWindow control;
    AnimationTimeline timeline;
    QObject::connect(&control, &AnimationControlWindow::frameChanged, &timeline, &AnimationTimeline::resetWidgets);
    timeline.resize(800, 60);
    bench_widgets::show_exposed(&timeline);
    PaintCounter counter;
    timeline.installEventFilter(&counter);
    control.setLoop(0);
    control.forward();
    for (auto _ : state) {
        control.step();
        timeline.repaint();
    }
    control.pause();
    if (counter.paints < state.iterations())
        state.SkipWithError("the timeline was not painted");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlaybackStepWithTimelineRepaint)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

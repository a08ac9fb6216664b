// Frames of a million-triangle tree drawn by the view into an offscreen
// buffer: frames per second with lit smooth triangles, in mask mode and
// with the blended pass.
#include "runtime/display_material.h"
#include "runtime/object.h"
#include "tests/support/gl_context.h"
#include "tests/geometry/ring_forest.h"
#include "view/frame_redraw.h"
#include "view/sylv_window.h"
#include "geometry/tube_geometry.h"
#include "view/view_projection.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void redraw_frames(benchmark::State& state, uint32_t flags, int transparency)
{
    // OffscreenGL needs an X display, so without DISPLAY the benchmark is skipped before any
    // context is made.
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display (run under xvfb-run)");
        return;
    }
    sylvo_test::OffscreenGL gl(512);
    if (!gl.ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    Material_table_init();
    // Triangles are chains × (segments − 1) × points × 2: 1008 × 31 × 16 × 2 = 999,936.
    cro_object* root = ring_forest::build(1008, 32, 16); // 999,936 triangles
    GLKamera* view = CameraNewClosed(nullptr);
    // The camera is hung under root by hand: the slot gets the child and its class function, and
    // the camera gets root as parent, so the link holds both ways.
    cro_child* slot = cro_children_add(root, 1);
    slot->child = &view->base;
    slot->class_fn = view->base.class_fn;
    view->base.parent = root;
    ViewSetSize(view, 512, 512);
    ViewInitGL(view);
    ViewResizeGL(view, 512, 512);
    ViewSetDistance(view, 120);
    // The mode is set before DrawTree and the timed loop, so every frame is drawn with it.
    view->display_flags = flags;
    ViewSetTransparencyMode(view, transparency);
    DrawTree(root);
    long frames = 0;
    for (auto _ : state) {
        // The request bit is set anew before each ViewRedraw, so every iteration asks for a frame.
        view->redraw_flags |= VIEW_REDRAW_REQUESTED;
        ViewRedraw(view);
        // glFinish waits for the GL work to end, so a frame's time includes the drawing and not
        // just the issuing of commands; the benchmarks use real time for the same reason.
        glFinish();
        ++frames;
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    cro_destroy(root); // the camera is a long-lived object and stays
}

void BM_RedrawMillionTrianglesSmooth(benchmark::State& state) { redraw_frames(state, VIEW_DISPLAY_DEFAULT, 0); }
void BM_RedrawMillionTrianglesMaskMode(benchmark::State& state)
{
    redraw_frames(state, VIEW_MASK_MODE | VIEW_SHOW_FACES, 0);
}
void BM_RedrawMillionTrianglesTwoPasses(benchmark::State& state) { redraw_frames(state, VIEW_DISPLAY_DEFAULT, 1); }

BENCHMARK(BM_RedrawMillionTrianglesSmooth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RedrawMillionTrianglesMaskMode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RedrawMillionTrianglesTwoPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

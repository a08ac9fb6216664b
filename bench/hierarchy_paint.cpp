// The hierarchy viewer under the pointer of a user browsing a big plant: one
// mouse move over a model of 2,000 components, which hit-tests the grid and
// repaints the tree (the paint lays the whole tree out again from the
// model). The model: a camera over 40 branches of 50 components each, which
// fills 40 columns and 50 rows of the grid. Runs on Qt's offscreen platform;
// items are mouse moves.
#include "app/hierarchy_viewer.h"
#include "bench/bench_files.h"
#include "bench/offscreen_widgets.h"
#include "devices/node_records.h"
#include "facade/animation_handles.h"
#include "facade/sv_global.h"

#include <QMouseEvent>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using bench_widgets::offscreen_app;
using bench_widgets::PaintCounter;

constexpr int kBranches = 40;
constexpr int kDepth = 50;

// Components counted in the current key's model.
int component_count()
{
    int n = 0;
    svStructIterator all(svGlobal::keySequence().currentKey().model());
    for (svStruct s = all.first(); s; s = all.next())
        ++n;
    return n;
}

// The model as a file, read as the user opens it.
bool make_model()
{
    SD_node_records_install();
    if (!svGlobal::initialize())
        return false;
    std::string text = "Version 0.93\nModel {\nStruct {\nName \"Root\"\nChildren {\n";
    for (int b = 0; b < kBranches; ++b)
        text += "  \"b" + std::to_string(b) + "_0\"\n";
    text += "}\nCamera {\n}\n}\n";
    for (int b = 0; b < kBranches; ++b)
        for (int d = 0; d < kDepth; ++d) {
            text += "Struct {\nName \"b" + std::to_string(b) + "_" + std::to_string(d) + "\"\n";
            if (d + 1 < kDepth)
                text += "Children {\n  \"b" + std::to_string(b) + "_" + std::to_string(d + 1) + "\"\n}\n";
            text += "}\n";
        }
    text += "}\n";
    const bool read = bench_files::open_model_text(text, "hierarchy_paint");
    return read && component_count() == kBranches * kDepth + 1;
}

void BM_MouseMoveOverTwoThousandComponents(benchmark::State& state)
{
    if (!offscreen_app() || !make_model()) {
        state.SkipWithError("no model");
        return;
    }
    QScrollArea area;
    auto* viewer = new HierarchyViewer(nullptr, "qHV");
    area.setWidget(viewer);
    area.resize(600, 600);
    bench_widgets::show_exposed(&area);
    viewer->repaint();
    PaintCounter counter;
    viewer->installEventFilter(&counter);
    // Back and forth between two icons, so the target changes every move.
    const QPointF points[2] = {QPointF(10 + 57 * 2 + 11, 10 + 57 * 3 + 11), QPointF(10 + 57 * 5 + 11, 10 + 57 * 7 + 11)};
    int i = 0;
    for (auto _ : state) {
        const QPointF at = points[i++ & 1];
        QMouseEvent move(QEvent::MouseMove, at, viewer->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewer, &move);
        // The move asked for a paint; the event loop delivers it, as it does
        // for the user.
        QApplication::processEvents();
    }
    if (counter.paints < state.iterations())
        state.SkipWithError(("the viewer was painted " + std::to_string(counter.paints) + " times for " +
                             std::to_string(state.iterations()) + " moves")
                                .c_str());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MouseMoveOverTwoThousandComponents)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

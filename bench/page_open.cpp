// The parameter editor following the hierarchy in a big model: a click on a
// Tree component's icon until its page (eleven curve previews and the
// shared tabs) is bound and laid out. The model: a camera over a Tree and
// 498 further components in chains under it. Between two timed clicks an
// untimed click on empty space shows the empty page, so every timed click
// binds the page anew. Runs on Qt's offscreen platform; items are clicks.
#include "app/hierarchy_viewer.h"
#include "app/parameter_editor_window.h"
#include "bench/bench_files.h"
#include "bench/offscreen_widgets.h"
#include "editors/kind_editors.h"
#include "editors/plist.h"
#include "facade/sv_global.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

using bench_widgets::offscreen_app;

constexpr int kChains = 9;
constexpr int kChainLength = 498 / kChains;

std::string tree_block()
{
    return "Tree {\nSegments { 12, 1, 500 }\nBranch_Num { 5, 1, 100 }\nShape {\nSize  3\n0, 0.9, 0\n0.5, 0.6, 0\n"
           "1, 0.1, 0\n}\n}\n";
}

bool make_model()
{
    SD_node_records_install();
    if (!svGlobal::initialize())
        return false;
    std::string text = "Version 0.93\nModel {\nStruct {\nName \"Root\"\nChildren {\n  \"trunk\"\n}\nCamera {\n}\n}\n";
    text += "Struct {\nName \"trunk\"\nChildren {\n";
    for (int c = 0; c < kChains; ++c)
        text += "  \"c" + std::to_string(c) + "_0\"\n";
    text += "}\n" + tree_block() + "}\n";
    text += bench_files::chain_structs("c", kChains, kChainLength);
    text += "}\n";
    return bench_files::open_model_text(text, "page_open");
}

void click(HierarchyViewer* viewer, int column, int row)
{
    const QPointF at = QPointF(HierarchyViewer::cellTopLeft(column, row) + QPoint(11, 11));
    const QPointF global = viewer->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewer, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewer, &release);
}

void BM_ClickOnATreeInFiveHundredComponents(benchmark::State& state)
{
    if (!offscreen_app() || !make_model()) {
        state.SkipWithError("no model");
        return;
    }
    QScrollArea area;
    HierarchyViewer* viewer = bench_widgets::shown_viewer(area);
    ParameterEditorWindow editor(nullptr, "qParameterEditor");
    editor.resize(300, 700);
    QObject::connect(viewer, &HierarchyViewer::openedComponent, &editor, &ParameterEditorWindow::edit);
    bench_widgets::show_exposed(&editor);
    // The Tree is the camera's one child, under it.
    const PTree* trunk = viewer->cellAt(0, 1);
    if (!trunk || std::strcmp(trunk->name(), "trunk") != 0) {
        state.SkipWithError("the Tree is not where expected");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        click(viewer, 30, 60);
        QApplication::processEvents();
        state.ResumeTiming();
        click(viewer, 0, 1);
        QApplication::processEvents();
    }
    if (!qobject_cast<SVTreeComponentEditor*>(editor.stack()->currentWidget()))
        state.SkipWithError("the Tree page was not shown");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClickOnATreeInFiveHundredComponents)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

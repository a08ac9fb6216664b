// One step of a user dragging a point: the mouse move that moves the
// selection, and the repaint it asks for, delivered by the event loop. For
// a spline of 1,000 control points in the 3D editor (the whole curve and
// every marker are drawn again) and a flat curve of 200 points in the pop-up
// curve editor. Runs on Qt's offscreen platform; items are drag steps.
#include "bench/offscreen_widgets.h"
#include "editors/control_point_editors.h"
#include "editors/flat_curve_editor.h"
#include "facade/point_sets.h"
#include "model/compound_param.h"
#include "runtime/point_list.h"

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

using bench_widgets::offscreen_app;
using bench_widgets::PaintCounter;

void move_with_left(QWidget* w, QPointF at)
{
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void press(QWidget* w, QPointF at, QEvent::Type type)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The drag itself: back and forth by a few pixels, a paint after each move.
template <class Widget>
void drag_steps(benchmark::State& state, Widget* w, QPointF from)
{
    PaintCounter counter;
    w->installEventFilter(&counter);
    press(w, from, QEvent::MouseButtonPress);
    int i = 0;
    for (auto _ : state) {
        const bool out = (i++ & 1) == 0;
        move_with_left(w, out ? from + QPointF(6, -4) : from);
        QApplication::processEvents();
    }
    press(w, from, QEvent::MouseButtonRelease);
    if (counter.paints < state.iterations())
        state.SkipWithError(("painted " + std::to_string(counter.paints) + " times for " +
                             std::to_string(state.iterations()) + " moves")
                                .c_str());
    state.SetItemsProcessed(state.iterations());
}

void BM_DragStepSplineOfThousandPoints(benchmark::State& state)
{
    if (!offscreen_app()) {
        state.SkipWithError("no application");
        return;
    }
    SD_ControlPoints set{};
    set.points = Points_new();
    for (int i = 0; i < 1000; ++i) {
        const double t = i / 999.0;
        const float p[3] = {static_cast<float>(4 * std::sin(12 * t)), 0, static_cast<float>(8 * t - 4)};
        Points_append(set.points, p);
    }
    set.rest = Points_copy(set.points);
    {
        svPointStruct points(&set, true);
        svSpline3DEditor editor(nullptr, "qSVFCE", &points);
        editor.resize(450, 300);
        bench_widgets::show_exposed(&editor);
        Vector3f p;
        editor.point(500, p);
        const Vector3f s = editor.worldToScreen(p);
        drag_steps(state, &editor, QPointF(static_cast<int>(s.x), static_cast<int>(s.y)));
    }
    SD_cpset_free(&set);
}
BENCHMARK(BM_DragStepSplineOfThousandPoints)->Unit(benchmark::kMillisecond);

void BM_DragStepFlatCurveOfTwoHundredPoints(benchmark::State& state)
{
    if (!offscreen_app()) {
        state.SkipWithError("no application");
        return;
    }
    SD_FlatCurve curve{};
    curve.points = Points_new();
    for (int i = 0; i < 200; ++i) {
        const double x = i / 199.0;
        const float p[3] = {static_cast<float>(x), static_cast<float>(0.5 + 0.4 * std::sin(9 * x)), 0};
        Points_append(curve.points, p);
    }
    {
        SVFlatCurveEditor editor(nullptr, "qSVFCE");
        editor.resize(450, 300);
        editor.bindCurve(&curve);
        bench_widgets::show_exposed(&editor);
        drag_steps(state, &editor, editor.imageOf(100));
    }
    SD_flatcurve_free(&curve);
}
BENCHMARK(BM_DragStepFlatCurveOfTwoHundredPoints)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

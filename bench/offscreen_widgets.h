#pragma once
// Widgets in a benchmark: the application on Qt's offscreen platform, a
// wait until a shown window is exposed, and a count of the paints a widget
// receives, so that a run which paints nothing is not taken for a fast one.
#include "app/hierarchy_viewer.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QScrollArea>
#include <QWidget>
#include <QWindow>

namespace bench_widgets {

inline QApplication* offscreen_app()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

// Shows the window and lets it be exposed (at most a second).
inline void show_exposed(QWidget* w)
{
    w->show();
    for (int i = 0; i < 100 && !(w->windowHandle() && w->windowHandle()->isExposed()); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The hierarchy viewer of the current model in a 600 x 600 scroll area,
// shown and painted once.
inline HierarchyViewer* shown_viewer(QScrollArea& area)
{
    auto* viewer = new HierarchyViewer(nullptr, "qHV");
    area.setWidget(viewer);
    area.resize(600, 600);
    show_exposed(&area);
    viewer->repaint();
    return viewer;
}

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace bench_widgets

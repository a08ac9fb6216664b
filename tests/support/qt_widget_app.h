#pragma once
// The one application object of a widget test program that shows no OpenGL
// view, and waiting on the event loop for a condition. Programs with a view
// make it through qt_app.h, which sets the view's surface format first.
#include <QApplication>
#include <QElapsedTimer>

namespace sylvo_test {

inline QApplication* qt_widget_app()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "sylvo_test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

// How long a wait on the event loop may take before the test gives up: it
// only ends a wait that would never end, and a loaded machine (tests side
// by side at several per core, under the sanitizers) can take many seconds
// for one step of the window.
constexpr int kWaitMillis = 60000;

// Runs the event loop until done() or kWaitMillis have passed.
template <typename Pred>
bool wait_for(Pred&& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < kWaitMillis)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

} // namespace sylvo_test

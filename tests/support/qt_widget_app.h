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

// Runs the event loop until done() or ten seconds have passed.
template <typename Pred>
bool wait_for(Pred&& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

} // namespace sylvo_test

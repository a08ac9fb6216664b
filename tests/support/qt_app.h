#pragma once
// The one application object of a GUI test program, made with the view's
// default surface format, and waiting on the event loop for a condition.
#include "view/sylv_window.h"

#include <QApplication>
#include <QElapsedTimer>

namespace sylvo_test {

inline QApplication* qt_app()
{
    if (!QCoreApplication::instance()) {
        sylvWindowSetDefaultFormat();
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

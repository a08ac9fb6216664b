#pragma once
// The one application object of a GUI test program, made with the view's
// default surface format (which must be set before the application exists).
#include "tests/support/qt_widget_app.h"
#include "view/sylv_window.h"

namespace sylvo_test {

inline QApplication* qt_app()
{
    if (!QCoreApplication::instance())
        sylvWindowSetDefaultFormat();
    return qt_widget_app();
}

} // namespace sylvo_test

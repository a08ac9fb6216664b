#pragma once
// A dock window that holds nothing yet: it stands in the main window's
// columns for a tool window that is built later, with its title and object
// name, so the layout and the Window menu are already complete.
#include "app/drag_window.h"

class PlaceholderWindow : public DragWindow {
    Q_OBJECT
public:
    PlaceholderWindow(const QString& title, const char* name) : DragWindow(title, nullptr, name)
    {
        setMinimumWidth(200);
    }
    void resetWidgets() override {}
};

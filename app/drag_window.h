#pragma once
// The dockable tool window base (DragWindow) with its title bar
// (ClickLabel), and a picture that reports clicks (ClickImage). The one-line
// field the tool windows share lives with the editors (editors/line_edit.h).
//
// A DragWindow lives docked in the main window or floats as a top-level
// window; double-clicking its title moves it between the two. Its dock
// state follows showing and hiding so that the main window can restore each
// window where it was:
//   0 docked and visible     1 floating and visible
//   2 floating and hidden    3 docked and hidden
// Closing a floating window's frame docks it again rather than closing it.
// After every toggle the window emits toggled(); the main window then puts a
// re-docked window back into its place.
#include <QLabel>
#include <QString>
#include <QWidget>

class QMouseEvent;
class QPixmap;
class QVBoxLayout;

class ClickLabel : public QLabel {
    Q_OBJECT
public:
    ClickLabel(const QString& text, QWidget* parent = nullptr, const char* name = nullptr,
               Qt::WindowFlags flags = {});

Q_SIGNALS:
    void doubleClicked(QMouseEvent* e);

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class DragWindow : public QWidget {
    Q_OBJECT
public:
    DragWindow(const QString& title, QWidget* parent = nullptr, const char* name = nullptr,
               Qt::WindowFlags flags = {});

    // Each tool window refreshes all its widgets from the model.
    virtual void resetWidgets() = 0;

    void toggleAt(int left, int top);
    void setDockState(int state) { dock_state_ = state; }
    int dockState() const { return dock_state_; }

    ClickLabel* titleLabel() const { return title_; }
    // Where subclasses put their widgets.
    QWidget* content() const { return content_; }
    int savedWidth() const { return saved_width_; }
    int savedHeight() const { return saved_height_; }

public Q_SLOTS:
    void toggle(QMouseEvent* e);

Q_SIGNALS:
    void toggled();

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    int dock_state_ = 0;
    QVBoxLayout* layout_;
    ClickLabel* title_;
    QWidget* content_;
    int saved_width_ = -1;
    int saved_height_ = -1;
};

class ClickImage : public QWidget {
    Q_OBJECT
public:
    ClickImage(const QString& caption, const QPixmap& pixmap, QWidget* parent = nullptr,
               const char* name = nullptr, Qt::WindowFlags flags = {});

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

#pragma once
// The dock window that holds the OpenGL view of the model. Its constructor
// asks the core to create the view inside its holder "qFrontGrid"; a window
// made for batch conversion attaches no view.
//
// Its own menu bar switches the view's shading and display options (the
// check marks are the window's record of them and change only through
// their entries), edits the background colour, stores, recalls, resets and
// fits the camera and locks one rotation axis at a time. Storing the view
// and a new background colour change what is saved with the model: each
// counts as an unsaved change, without an undo step.
//
// For image files the main window resizes the view, renders it off screen
// and restores its size (saveViewSize .. restoreViewSize).
#include "app/drag_window.h"

#include "facade/view_handle.h"

#include <QColor>

class QAction;
class QMenuBar;
class QPixmap;

class ModelViewWindow : public DragWindow {
    Q_OBJECT
public:
    ModelViewWindow(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {},
                    bool attachView = true);

    // Redraws the view at once.
    void resetWidgets() override;
    QWidget* viewHolder() const { return front_grid_; }
    int viewWidth() const;
    int viewHeight() const;
    void resizeView(int width, int height);
    void saveViewSize();
    void restoreViewSize();
    // Off-screen render of the view at its current size (0, 0) or the given
    // one; false when the pixmap stays empty.
    bool renderToImage(int width, int height, QPixmap* out);
    // The largest width and height the off-screen render can take (the
    // OpenGL render buffer limit); 0 without OpenGL.
    int maxImageSize();

    QMenuBar* menuBar() const { return menu_bar_; }
    // The entry of a slot's name ("shadingWireframe", "cameraLockX" ...).
    QAction* entry(const char* slot) const;

public Q_SLOTS:
    QColor getSylVoBackgroundColor();
    void setSylVoBackgroundColor(const QColor& colour);

    void shadingWireframe();
    void shadingShading();
    void shadingGouraud();
    void displayShowHideVertices();
    void displayShowHideNormals();
    void displayShowHideLocalAxis();
    void displayShowHideWorldAxis();
    void displayShowHideSplines();
    void displayShowHideAttractors();
    void displayShowHideTextures();
    void cameraBackgroundColor();
    void cameraStore();
    void cameraRecall();
    void cameraReset();
    void cameraFit();
    void cameraLockX();
    void cameraLockY();
    void cameraLockZ();

    // Views without an entry.
    void viewFront() {}
    void viewTop() {}
    void viewSide() {}
    void viewPerspective() {}
    void view4W() {}
    void viewCustom() {}
    void viewViewEditor() {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* view() const;
    void buildMenus();
    void setDisplay(const char* slot, void (svView::*setter)(bool) const);
    void lockAxis(const char* slot, int axis);

    QMenuBar* menu_bar_ = nullptr;
    QWidget* front_grid_;
    int saved_width_ = 0;
    int saved_height_ = 0;
};

#pragma once
// The dock window that holds the OpenGL view of the model. Its constructor
// asks the core to create the view inside its holder "qFrontGrid"; a window
// made for batch conversion attaches no view.
#include "app/drag_window.h"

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

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* view() const;
    QWidget* front_grid_;
    int saved_width_ = 0;
    int saved_height_ = 0;
};

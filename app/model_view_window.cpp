#include "app/model_view_window.h"

#include "facade/sv_global.h"
#include "view/sylv_window.h"

#include <QChildEvent>
#include <QPixmap>
#include <QVBoxLayout>

ModelViewWindow::ModelViewWindow(QWidget* parent, const char* name, Qt::WindowFlags flags, bool attachView)
    : DragWindow(QStringLiteral("Model View"), parent, name, flags)
{
    front_grid_ = new QWidget(content());
    front_grid_->setObjectName(QStringLiteral("qFrontGrid"));
    auto* grid = new QVBoxLayout(front_grid_);
    grid->setContentsMargins(0, 0, 0, 0);
    // The core puts its OpenGL widget into the holder, now or when it opens
    // the view; whenever it arrives it fills the holder.
    front_grid_->installEventFilter(this);
    if (attachView)
        svGlobal::attachView(true, front_grid_);
    if (QWidget* w = view())
        if (grid->indexOf(w) < 0)
            grid->addWidget(w);
    auto* layout = new QVBoxLayout(content());
    layout->setObjectName(QStringLiteral("qLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(front_grid_, 1);
    layout->activate();
}

bool ModelViewWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == front_grid_ && e->type() == QEvent::ChildAdded) {
        auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child());
        auto* grid = static_cast<QVBoxLayout*>(front_grid_->layout());
        if (child && grid && grid->indexOf(child) < 0)
            grid->addWidget(child);
    }
    return DragWindow::eventFilter(watched, e);
}

QWidget* ModelViewWindow::view() const
{
    svView v = svGlobal::viewWidget();
    return v ? static_cast<QWidget*>(v.pointer()) : nullptr;
}

void ModelViewWindow::resetWidgets()
{
    svView v = svGlobal::viewWidget();
    if (v)
        v.redraw();
}

int ModelViewWindow::viewWidth() const
{
    QWidget* w = view();
    return w ? w->width() : 0;
}

int ModelViewWindow::viewHeight() const
{
    QWidget* w = view();
    return w ? w->height() : 0;
}

void ModelViewWindow::resizeView(int width, int height)
{
    if (QWidget* w = view())
        w->resize(width, height);
}

void ModelViewWindow::saveViewSize()
{
    saved_width_ = viewWidth();
    saved_height_ = viewHeight();
}

void ModelViewWindow::restoreViewSize()
{
    resizeView(saved_width_, saved_height_);
}

bool ModelViewWindow::renderToImage(int width, int height, QPixmap* out)
{
    QWidget* w = view();
    if (!w || !out)
        return false;
    if (width > 0 && height > 0)
        w->resize(width, height);
    sylvWindow* gl = static_cast<sylvWindow*>(w);
    *out = QPixmap::fromImage(gl->grabFramebuffer());
    return !out->isNull();
}

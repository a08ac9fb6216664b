/*
 * Implements the dockable tool window. A ClickLabel title bar turns double-clicks into a signal,
 * DragWindow answers by toggling between docked and floating, and ClickImage turns presses on a
 * picture into clicked(). DragWindow keeps a single dock-state integer: toggleAt flips it between
 * 0 and 1, while showEvent and hideEvent move it to and from 2 and 3. The size before floating is
 * saved so the window keeps it across the switch.
 */
#include "app/drag_window.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QShowEvent>
#include <QVBoxLayout>

ClickLabel::ClickLabel(const QString& text, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QLabel(text, parent, flags)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    setBackgroundRole(QPalette::Light);
    setAutoFillBackground(true);
    setToolTip(QStringLiteral("Double click to pull window in/out of the interface."));
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* e)
{
    Q_EMIT doubleClicked(e);
}

DragWindow::DragWindow(const QString& title, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    setWindowTitle(title);
    layout_ = new QVBoxLayout(this);
    layout_->setObjectName(QStringLiteral("qLayout"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    // The title text also serves as the label's object name.
    title_ = new ClickLabel(title, this, title.toUtf8().constData());
    title_->setScaledContents(false);
    title_->setFrameStyle(QFrame::Box | QFrame::Raised);
    title_->setFixedHeight(25);
    title_->setBackgroundRole(QPalette::Dark);
    layout_->addWidget(title_);

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("qWidget"));
    layout_->addWidget(content_, 1);

    connect(title_, &ClickLabel::doubleClicked, this, &DragWindow::toggle);
}

void DragWindow::toggle(QMouseEvent* e)
{
    // The floating window shows up with its title under the pointer.
    QPoint global = e->globalPosition().toPoint();
    // Centres the window horizontally on the pointer and puts the pointer halfway down the title's
    // height. For example, a width of 200 with the pointer at x=500 gives left 400.
    toggleAt(global.x() - width() / 2, global.y() - title_->height() / 2);
}

void DragWindow::toggleAt(int left, int top)
{
    // In the hidden states 2 and 3, neither branch runs and only toggled() is emitted.
    if (dock_state_ == 0) {
        title_->hide();
        saved_width_ = width();
        saved_height_ = height();
        // Reparenting to null makes the widget a top-level window that stays on top. Because
        // setParent hides a widget, show() must follow, and resize then restores the size saved
        // before the move.
        setParent(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        move(left, top);
        show();
        resize(saved_width_, saved_height_);
        dock_state_ = 1;
    } else if (dock_state_ == 1) {
        title_->show();
        // Docking only shows the title again and restores the size. Putting the window back into
        // its place is left to whoever handles toggled().
        resize(saved_width_, saved_height_);
        dock_state_ = 0;
    }
    Q_EMIT toggled();
}

void DragWindow::closeEvent(QCloseEvent* e)
{
    // Toggling replaces closing, and ignoring the event keeps the widget alive.
    toggleAt(0, 0);
    e->ignore();
}

void DragWindow::showEvent(QShowEvent* e)
{
    // Showing leaves the hidden state but keeps the docked or floating choice: 2 returns to 1 and
    // 3 returns to 0.
    if (dock_state_ == 2)
        dock_state_ = 1;
    else if (dock_state_ == 3)
        dock_state_ = 0;
    QWidget::showEvent(e);
}

void DragWindow::hideEvent(QHideEvent* e)
{
    // Only the window's own hiding counts: a docked window also gets a hide
    // event when the main window hides its dock area for a re-layout.
    if (!isHidden()) {
        QWidget::hideEvent(e);
        return;
    }
    // Hiding records the state it left: floating becomes 2 and docked becomes 3, so showEvent can
    // undo it.
    if (dock_state_ == 1)
        dock_state_ = 2;
    else if (dock_state_ == 0)
        dock_state_ = 3;
    QWidget::hideEvent(e);
}

ClickImage::ClickImage(const QString& caption, const QPixmap& pixmap, QWidget* parent, const char* name,
                       Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    setWindowTitle(caption);
    // The pixmap becomes the window brush, and a fixed size equal to the pixmap shows the picture
    // exactly once, not stretched.
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Window, QBrush(pixmap));
    setPalette(palette);
    setAutoFillBackground(true);
    setFixedSize(pixmap.size());
}

void ClickImage::mousePressEvent(QMouseEvent*)
{
    Q_EMIT clicked();
}

/*
 * Hosts the core's OpenGL view in a dock window under a small menu bar. The constructor builds the
 * menus from a table, then makes a holder widget whose layout takes the core's view widget,
 * whether it is there already or arrives later through the event filter. Menu actions reach the
 * view through svGlobal and svView: display toggles copy their check mark to the view and redraw,
 * the textures toggle rebuilds the model, the axis locks keep at most one lock checked, and
 * storing the view or a new background colour marks the model modified. The size and image helpers
 * work on the same view widget and return 0 or false without one.
 */
#include "app/model_view_window.h"

#include "app/application_window.h"
#include "facade/sv_global.h"
#include "view/sylv_window.h"

#include <QAction>
#include <QChildEvent>
#include <QColorDialog>
#include <QMenu>
#include <QMenuBar>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPixmap>
#include <QVBoxLayout>

#include <cstring>

#ifndef GL_MAX_RENDERBUFFER_SIZE
// Supplies the constant for OpenGL headers that lack it.
#define GL_MAX_RENDERBUFFER_SIZE 0x84E8
#endif

namespace {

// Storing the view and the background colour change what the model file
// holds.
void mark_modified()
{
    // A window built without a main window has nothing to mark.
    if (mainWindow)
        mainWindow->markModified();
}

} // namespace

ModelViewWindow::ModelViewWindow(QWidget* parent, const char* name, Qt::WindowFlags flags, bool attachView)
    : DragWindow(QStringLiteral("Model View"), parent, name, flags)
{
    // menu_bar_ must exist before the layout below adds it.
    buildMenus();
    front_grid_ = new QWidget(content());
    front_grid_->setObjectName(QStringLiteral("qFrontGrid"));
    auto* grid = new QVBoxLayout(front_grid_);
    grid->setContentsMargins(0, 0, 0, 0);
    // The core puts its OpenGL widget into the holder, now or when it opens
    // the view; whenever it arrives it fills the holder.
    front_grid_->installEventFilter(this);
    // The filter is installed before the core is asked to attach, so a view it parents to the
    // holder during this call is laid out at once.
    if (attachView)
        svGlobal::attachView(true, front_grid_);
    // A view that exists already joins the layout here; indexOf keeps one the filter has added
    // from being added twice.
    if (QWidget* w = view())
        if (grid->indexOf(w) < 0)
            grid->addWidget(w);
    auto* layout = new QVBoxLayout(content());
    layout->setObjectName(QStringLiteral("qLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(menu_bar_);
    layout->addWidget(front_grid_, 1);
    // Computes the geometry now rather than at the next turn of the event loop.
    layout->activate();
}

bool ModelViewWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == front_grid_ && e->type() == QEvent::ChildAdded) {
        // ChildAdded also arrives for children that are not widgets; the cast turns those to null
        // and they are skipped.
        auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child());
        auto* grid = static_cast<QVBoxLayout*>(front_grid_->layout());
        if (child && grid && grid->indexOf(child) < 0)
            grid->addWidget(child);
    }
    // The event is never consumed here; the base filter decides.
    return DragWindow::eventFilter(watched, e);
}

QWidget* ModelViewWindow::view() const
{
    svView v = svGlobal::viewWidget();
    // pointer() is the widget the core made; an empty svView gives null.
    return v ? static_cast<QWidget*>(v.pointer()) : nullptr;
}

void ModelViewWindow::resetWidgets()
{
    svView v = svGlobal::viewWidget();
    // Only redraws; nothing in the menus is read back from the view.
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
    // Pairs with restoreViewSize; without a view both sizes become 0.
    saved_width_ = viewWidth();
    saved_height_ = viewHeight();
}

void ModelViewWindow::restoreViewSize()
{
    // Does nothing while there is no view.
    resizeView(saved_width_, saved_height_);
}

bool ModelViewWindow::renderToImage(int width, int height, QPixmap* out)
{
    QWidget* w = view();
    if (!w || !out)
        return false;
    // A zero or negative size keeps the view's current size. The resize is not undone here;
    // saveViewSize and restoreViewSize can bracket the call.
    if (width > 0 && height > 0)
        w->resize(width, height);
    // The cast takes the core's view widget to be a sylvWindow.
    sylvWindow* gl = static_cast<sylvWindow*>(w);
    *out = QPixmap::fromImage(gl->grabFramebuffer());
    // A failed grab shows as a null pixmap and a false result.
    return !out->isNull();
}

int ModelViewWindow::maxImageSize()
{
    GLint size = 0;
    auto* gl = static_cast<sylvWindow*>(view());
    // A view with a context answers from its own context, made current only for the query.
    if (gl && gl->context()) {
        gl->makeCurrent();
        gl->context()->functions()->glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &size);
        gl->doneCurrent();
        return size;
    }
    // The view has not been shown yet: ask a context of the same format.
    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    // Returns 0 when no context can be created or made current.
    if (!context.create() || !context.makeCurrent(&surface))
        return 0;
    context.functions()->glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &size);
    context.doneCurrent();
    return size;
}

// ------------------------------------------------------------------ menus

void ModelViewWindow::buildMenus()
{
    menu_bar_ = new QMenuBar(content());
    menu_bar_->setObjectName(QStringLiteral("qMenuBar"));
    // Keeps the menu bar inside the window, also on platforms that move menu bars to the top of
    // the screen.
    menu_bar_->setNativeMenuBar(false);
    menu_bar_->setFont(QFont(QStringLiteral("helvetica"), 7, QFont::Normal));

    struct Entry {
        const char* menu; // a new menu starts with its title
        const char* text; // null: a separator
        const char* slot;
        void (ModelViewWindow::*handler)();
        QKeySequence keys;
        int check; // -1 no check mark, 0 off, 1 on
    };
    const Entry entries[] = {
        {"S&hading", "&Wireframe", "shadingWireframe", &ModelViewWindow::shadingWireframe, {}, 0},
        {nullptr, "&Shading", "shadingShading", &ModelViewWindow::shadingShading, {}, 1},
        {nullptr, "&Gouraud", "shadingGouraud", &ModelViewWindow::shadingGouraud, {}, 1},
        {"&Display", "Show/Hide &Vertices", "displayShowHideVertices", &ModelViewWindow::displayShowHideVertices, {},
         0},
        {nullptr, "Show/Hide &Normals", "displayShowHideNormals", &ModelViewWindow::displayShowHideNormals, {}, 0},
        {nullptr, "Show/Hide &Local Axis", "displayShowHideLocalAxis", &ModelViewWindow::displayShowHideLocalAxis,
         {}, 0},
        {nullptr, "Show/Hide &World Axis", "displayShowHideWorldAxis", &ModelViewWindow::displayShowHideWorldAxis,
         {}, 1},
        {nullptr, "Show/Hide &Splines", "displayShowHideSplines", &ModelViewWindow::displayShowHideSplines, {}, 0},
        {nullptr, "Show/Hide &Attractors", "displayShowHideAttractors",
         &ModelViewWindow::displayShowHideAttractors, {}, 0},
        {nullptr, "Show/Hide &Textures", "displayShowHideTextures", &ModelViewWindow::displayShowHideTextures, {},
         1},
        {"&Background", "Edit &Background Color", "cameraBackgroundColor", &ModelViewWindow::cameraBackgroundColor,
         {}, -1},
        {"&Camera", "&Store View (To Current Key)", "cameraStore", &ModelViewWindow::cameraStore, {}, -1},
        {nullptr, "Rec&all View (From Current Key)", "cameraRecall", &ModelViewWindow::cameraRecall, {}, -1},
        {nullptr, nullptr, nullptr, nullptr, {}, -1},
        {nullptr, "&Reset View", "cameraReset", &ModelViewWindow::cameraReset, {}, -1},
        {nullptr, "&Fit To Window", "cameraFit", &ModelViewWindow::cameraFit, QKeySequence(Qt::CTRL | Qt::Key_F),
         -1},
        {nullptr, nullptr, nullptr, nullptr, {}, -1},
        {nullptr, "Lock &X Axis", "cameraLockX", &ModelViewWindow::cameraLockX, QKeySequence(Qt::ALT | Qt::Key_1), 0},
        {nullptr, "Lock &Y Axis", "cameraLockY", &ModelViewWindow::cameraLockY, QKeySequence(Qt::ALT | Qt::Key_2), 0},
        {nullptr, "Lock &Z Axis", "cameraLockZ", &ModelViewWindow::cameraLockZ, QKeySequence(Qt::ALT | Qt::Key_3), 0},
    };
    QMenu* menu = nullptr;
    // Table order is menu order: an entry with a title opens that menu and each later entry
    // without one joins it, so the first entry must name a menu.
    for (const Entry& e : entries) {
        if (e.menu) {
            menu = menu_bar_->addMenu(QString::fromLatin1(e.menu));
            menu->setFont(menu_bar_->font());
        }
        // A null text adds a separator and nothing else.
        if (!e.text) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(e.text));
        // The object name is how entry() finds the action later.
        action->setObjectName(QString::fromLatin1(e.slot));
        if (!e.keys.isEmpty()) {
            action->setShortcut(e.keys);
            // The keys work wherever the view window has the focus, docked
            // or floating.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            // Adding the action to the window itself lets its shortcut fire while the menu is
            // closed.
            addAction(action);
        }
        if (e.check >= 0) {
            action->setCheckable(true);
            // Wireframe, Shading and Gouraud are separate check marks, not one exclusive group;
            // Shading, Gouraud, World Axis and Textures start checked.
            action->setChecked(e.check == 1);
        }
        connect(action, &QAction::triggered, this, e.handler);
    }
    // Fixed at its hint, so the view below takes all the remaining height.
    menu_bar_->setFixedHeight(menu_bar_->sizeHint().height());
}

QAction* ModelViewWindow::entry(const char* slot) const
{
    // Looks up the object name set in buildMenus; a null or unknown name gives null.
    return slot ? menu_bar_->findChild<QAction*>(QString::fromLatin1(slot)) : nullptr;
}

// The entry's check mark (already turned by the menu) goes to the view.
void ModelViewWindow::setDisplay(const char* slot, void (svView::*setter)(bool) const)
{
    // For Wireframe, for example, this calls setViewEdges with the entry's mark, then redraws and
    // updates the view.
    svView v = svGlobal::viewWidget();
    (v.*setter)(entry(slot)->isChecked());
    v.redraw();
    svGlobal::updateView();
}

void ModelViewWindow::shadingWireframe() { setDisplay("shadingWireframe", &svView::setViewEdges); }
void ModelViewWindow::shadingShading() { setDisplay("shadingShading", &svView::setViewTriangles); }
void ModelViewWindow::shadingGouraud() { setDisplay("shadingGouraud", &svView::setViewShading); }
void ModelViewWindow::displayShowHideVertices() { setDisplay("displayShowHideVertices", &svView::setViewVertices); }
void ModelViewWindow::displayShowHideNormals() { setDisplay("displayShowHideNormals", &svView::setViewNormals); }
void ModelViewWindow::displayShowHideLocalAxis() { setDisplay("displayShowHideLocalAxis", &svView::setViewFrames); }
void ModelViewWindow::displayShowHideWorldAxis() { setDisplay("displayShowHideWorldAxis", &svView::setViewAxis); }
void ModelViewWindow::displayShowHideSplines() { setDisplay("displayShowHideSplines", &svView::setViewSplines); }

void ModelViewWindow::displayShowHideAttractors()
{
    setDisplay("displayShowHideAttractors", &svView::setViewAttractors);
}

void ModelViewWindow::displayShowHideTextures()
{
    // Textures are chosen while the graph is built: a rebuild, not a redraw.
    svGlobal::setShowTextures(entry("displayShowHideTextures")->isChecked());
    // The flag alone changes nothing on screen until the model is rebuilt.
    svGlobal::modelChanged();
}

void ModelViewWindow::lockAxis(const char* slot, int axis)
{
    // Unchecks the other two locks; the chosen entry keeps the mark the menu already turned.
    for (const char* other : {"cameraLockX", "cameraLockY", "cameraLockZ"})
        if (std::strcmp(other, slot) != 0)
            entry(other)->setChecked(false);
    // X, Y and Z pass 1, 2 and 4, one bit each.
    svGlobal::viewWidget().setLockAxis(axis);
}

void ModelViewWindow::cameraLockX() { lockAxis("cameraLockX", 1); }
void ModelViewWindow::cameraLockY() { lockAxis("cameraLockY", 2); }
void ModelViewWindow::cameraLockZ() { lockAxis("cameraLockZ", 4); }

void ModelViewWindow::cameraStore()
{
    svGlobal::cameraStore();
    // Storing writes the view into the model, so the file changes; recall, reset and fit mark
    // nothing.
    mark_modified();
}

void ModelViewWindow::cameraRecall() { svGlobal::cameraRecall(); }
void ModelViewWindow::cameraReset() { svGlobal::cameraReset(); }
void ModelViewWindow::cameraFit() { svGlobal::cameraFit(); }

// ------------------------------------------------------------- background

QColor ModelViewWindow::getSylVoBackgroundColor()
{
    const float* rgb = svGlobal::background();
    // Channels in 0..1 scale to 0..255 and truncate: 0.5 gives 127.5, so 127.
    return QColor(static_cast<int>(rgb[0] * 255), static_cast<int>(rgb[1] * 255), static_cast<int>(rgb[2] * 255));
}

void ModelViewWindow::setSylVoBackgroundColor(const QColor& colour)
{
    // 127 goes back as 127 / 255, about 0.498, so a round trip through QColor need not restore the
    // stored value.
    const float rgb[3] = {static_cast<float>(colour.red() / 255.0), static_cast<float>(colour.green() / 255.0),
                          static_cast<float>(colour.blue() / 255.0)};
    svGlobal::setBackground(rgb);
}

void ModelViewWindow::cameraBackgroundColor()
{
    const QColor current = getSylVoBackgroundColor();
    // Qt's own dialog is used rather than the platform's.
    const QColor chosen = QColorDialog::getColor(current, this, QString(), QColorDialog::DontUseNativeDialog);
    // Cancel gives an invalid colour. An unchanged choice also returns here, so neither writes the
    // background back nor marks the model modified.
    if (!chosen.isValid() || chosen.rgb() == current.rgb())
        return;
    setSylVoBackgroundColor(chosen);
    mark_modified();
}

/*
 * Connects a Qt OpenGL widget to a GLKamera view and defines the Camera node class. The widget
 * converts toolkit buttons and keys to the view's codes and forwards mouse, key, init, resize and
 * paint events to the view's functions. Plain wrappers let code holding only a QWidget pointer
 * reach it. The view's widget pointer and gl_ready flag are cleared by the destructor and
 * ViewCloseWindow. g_windows_enabled is shared by all views.
 */
#include "view/sylv_window.h"

#include "runtime/gfx.h"
#include "view/frame_redraw.h"
#include "view/navigation.h"
#include "view/view_bridge.h"
#include "view/view_projection.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Process-wide, not per view: the last ViewSetWindowsEnabled call holds for every view.
int g_windows_enabled = 1;

// Null when the widget is not a sylvWindow, which is how the wrappers ignore other widgets.
sylvWindow* as_window(QWidget* widget) { return qobject_cast<sylvWindow*>(widget); }

} // namespace

// ------------------------------------------------------------------ format

QSurfaceFormat sylvWindowFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setDepthBufferSize(24);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(0);
    format.setStencilBufferSize(0);
    format.setStereo(false);
    return format;
}

void sylvWindowSetDefaultFormat()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat::setDefaultFormat(sylvWindowFormat());
}

int sylvWindowButton(int qt_button)
{
    switch (qt_button) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 0;
    }
}

int sylvWindowKey(int qt_key)
{
    // Only these eight keys reach the view; every other key maps to 0, which the event filter
    // drops.
    switch (qt_key) {
    case Qt::Key_P: return 'p';
    case Qt::Key_X: return 'x';
    case Qt::Key_Y: return 'y';
    case Qt::Key_Z: return 'z';
    case Qt::Key_Escape: return VIEW_KEY_ESCAPE;
    case Qt::Key_Shift: return VIEW_KEY_SHIFT;
    case Qt::Key_Control: return VIEW_KEY_CONTROL;
    case Qt::Key_Alt: return VIEW_KEY_ALT;
    default: return 0;
    }
}

// ------------------------------------------------------------------ widget

sylvWindow::sylvWindow(QWidget* parent, GLKamera* view, const char* name) : QOpenGLWidget(parent), view_(view)
{
    // Set on the widget as well, so its context matches even if the default format was never set.
    setFormat(sylvWindowFormat());
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(QString::fromLatin1(name));
    // Filtering the whole application lets the view see keys while another widget has focus; the
    // destructor removes the filter.
    qApp->installEventFilter(this);
    // A click in the view gives it the keyboard, so that the shortcuts of
    // the window around it (fit, axis locks) reach it.
    setFocusPolicy(Qt::ClickFocus);
    // Shown at the view's size from the start: a top-level window mapped at
    // the default size may keep it.
    if (view && view->width > 0 && view->height > 0)
        resize(view->width, view->height);
    show();
}

sylvWindow::~sylvWindow()
{
    // qApp can already be null when the widget is deleted late in shutdown.
    if (qApp)
        qApp->removeEventFilter(this);
    // The view is cleared only if it still names this widget, so deleting an old widget after a
    // new one opened leaves the new one attached; gl_ready 0 also makes grabs return null.
    if (view_ && view_->widget == this) {
        view_->widget = nullptr;
        view_->gl_ready = 0;
    }
}

int sylvWindow::lockAxis() const { return view_ ? ViewGetLockAxis(view_) : 0; }

// Sees every key of the application and passes every one on.
bool sylvWindow::eventFilter(QObject* object, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (view_ && (type == QEvent::KeyPress || type == QEvent::KeyRelease)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int code = sylvWindowKey(key->key());
        // Auto-repeats are dropped, so a held key gives the view one press and one release.
        if (code && !key->isAutoRepeat())
            ViewKey(view_, code, type == QEvent::KeyPress ? 1 : 0);
    }
    return QOpenGLWidget::eventFilter(object, event);
}

void sylvWindow::mousePressEvent(QMouseEvent* event)
{
    const int button = sylvWindowButton(event->button());
    if (view_ && button)
        ViewMousePress(view_, button, event->position().toPoint().x(), event->position().toPoint().y());
}

void sylvWindow::mouseReleaseEvent(QMouseEvent* event)
{
    const int button = sylvWindowButton(event->button());
    if (view_ && button)
        ViewMouseRelease(view_, button, event->position().toPoint().x(), event->position().toPoint().y());
}

void sylvWindow::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking is not switched on here, so Qt delivers moves only while a button is held.
    if (view_)
        ViewMouseDrag(view_, event->position().toPoint().x(), event->position().toPoint().y());
}

void sylvWindow::initializeGL()
{
    if (!view_)
        return;
    // The context may start after a layout has placed the widget: the view
    // takes the widget's size first, or it would hand its own (the default
    // size) back to the widget and leave the layout's place.
    const qreal ratio = devicePixelRatioF();
    // Device pixels: at ratio 2, a 400 by 300 widget gives the view 800 by 600.
    ViewResizeGL(view_, static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
    ViewInitGL(view_);
}

void sylvWindow::paintGL()
{
    if (!view_)
        return;
    // painting_ is true only during ViewPaint, so sylvWindowSwapUnlessPainting ignores the swap
    // the view asks for while it draws.
    painting_ = true;
    ViewPaint(view_);
    painting_ = false;
}

void sylvWindow::resizeGL(int w, int h)
{
    if (!view_)
        return;
    const qreal ratio = devicePixelRatioF();
    ViewResizeGL(view_, static_cast<int>(w * ratio), static_cast<int>(h * ratio));
}

// Each slot calls the global function of the same name; this widget's view is not passed.
void sylvWindow::setViewEdges(bool on) { ::setViewEdges(on); }
void sylvWindow::setViewVertices(bool on) { ::setViewVertices(on); }
void sylvWindow::setViewTriangles(bool on) { ::setViewTriangles(on); }
void sylvWindow::setViewShading(bool on) { ::setViewShading(on); }
void sylvWindow::setViewNormals(bool on) { ::setViewNormals(on); }
void sylvWindow::setViewSkeleton(bool on) { ::setViewSkeleton(on); }
void sylvWindow::setViewFrames(bool on) { ::setViewFrames(on); }
void sylvWindow::setViewSplines(bool on) { ::setViewSplines(on); }
void sylvWindow::setViewMeshBalls(bool on) { ::setViewMeshBalls(on); }
void sylvWindow::setViewAttractors(bool on) { ::setViewAttractors(on); }
void sylvWindow::setViewAxis(bool on) { ::setViewAxis(on); }
void sylvWindow::setViewMultisample(bool on) { ::setViewMultisample(on); }
void sylvWindow::setViewTexture(bool on) { ::setViewTexture(on); }
void sylvWindow::setViewCulling(bool on) { ::setViewCulling(on); }

void sylvWindow::setLockAxis(int axis)
{
    if (view_)
        ViewToggleLockAxisWrap(view_, axis);
}

// ---------------------------------------------------------------- wrappers

QWidget* sylvWindowCreate(QWidget* parent, GLKamera* view) { return new sylvWindow(parent, view, "Model View"); }

void sylvWindowResize(QWidget* widget, int w, int h)
{
    if (widget)
        widget->setGeometry(widget->x(), widget->y(), w, h);
}

void sylvWindowMakeCurrent(QWidget* widget)
{
    if (sylvWindow* window = as_window(widget))
        window->makeCurrent();
}

void sylvWindowSwapUnlessPainting(QWidget* widget)
{
    sylvWindow* window = as_window(widget);
    // While painting, the frame is already being drawn in paintGL; calling update() there would
    // schedule another paint.
    if (window && !window->painting())
        window->update();
}

int sylvWindowIsPainting(QWidget* widget)
{
    sylvWindow* window = as_window(widget);
    return window && window->painting();
}

void sylvWindowHide(QWidget* widget)
{
    if (widget)
        widget->hide();
}

// Nothing to do: the constructor already shows the widget.
void sylvWindowRealize(QWidget*) {}

// ------------------------------------------------------- view window hooks

void ViewOpenWindowWrap(GLKamera* view) { ViewOpenWindow(view); }

void ViewCloseWindow(GLKamera* view)
{
    if (!view->gl_ready)
        return;
    ViewHideWidget(view);
    view->gl_ready = 0;
}

void ViewSetWindowsEnabled(GLKamera* view, int on)
{
    g_windows_enabled = on;
    if (!view)
        return;
    // Opens only when closed and closes only when open, so repeating the same value does nothing;
    // the flag is stored even for a null view.
    if (on && !view->gl_ready)
        ViewOpenWindow(view);
    else if (!on && view->gl_ready)
        ViewCloseWindow(view);
}

int ViewGetWindowsEnabled() { return g_windows_enabled; }

void ViewMakeCurrentAndProject(GLKamera* view)
{
    ViewMakeCurrent(view);
    ViewLoadProjection(view);
}

void ViewSetFieldOfView(GLKamera* view, double degrees)
{
    // focal holds twenty times the degrees: 45 degrees stores 900; an unchanged value skips the
    // context switch and the projection update.
    const float value = static_cast<float>(degrees * 20.0);
    if (value == view->focal)
        return;
    ViewMakeCurrent(view);
    view->focal = value;
    ViewProjectionUpdate(view);
}

// ------------------------------------------------------------- Camera node

int CameraClass(cro_object* obj, int value, cro_object* parent, void*)
{
    // With a null object this answers the class's size query: value 0 gets sizeof(GLKamera), and
    // any other value gets CRO_ALLOC_HEAP.
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(GLKamera)) : CRO_ALLOC_HEAP;
    obj->flags |= CRO_FLAG_KEEP;
    obj->path = "Base|AG|GFX|CM|GLKamera|Camera";
    obj->class_fn = CameraClass;
    obj->kind = CRO_KIND_GFX | CRO_KIND_CM;
    obj->parent = parent;
    obj->value = value;
    obj->expand = CameraExpand;
    obj->destroy = KameraDestroy;
    obj->visit = KameraRealize;
    obj->size = GFX_size;
    // The node is treated as the start of a GLKamera, so the object pointer doubles as the view
    // pointer.
    KameraBaseInit(reinterpret_cast<GLKamera*>(obj));
    return 0;
}

GLKamera* CameraNewClosed(QWidget* parent)
{
    auto* view = reinterpret_cast<GLKamera*>(cro_object_create(CameraClass));
    ViewSetParentWidget(view, parent);
    // Set after creation, so it overrides whatever the class initialisation set.
    view->default_distance = 20.0f;
    return view;
}

GLKamera* CameraNew(QWidget* parent)
{
    GLKamera* view = CameraNewClosed(parent);
    // Visits the node's tree from its base; this node's visit hook is KameraRealize, which
    // CameraNewClosed never reaches.
    cro_visit_tree(&view->base);
    return view;
}

short CameraExpand(cro_object* obj)
{
    // Runs the view's draw_callback hook for the node; the result is always 0.
    cro_hook_call(obj, &reinterpret_cast<GLKamera*>(obj)->draw_callback);
    return 0;
}

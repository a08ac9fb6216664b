#pragma once
// sylvWindow: the OpenGL widget a view draws into. It holds no scene state:
// it forwards GL initialisation, resizing, painting, mouse presses, releases
// and drags and the keys it filters to its view, and its slots switch the
// display options of the window view. The widget draws into its own frame
// buffer object; the view asks for a repaint where it would swap buffers,
// and every frame is drawn inside paintGL.
//
// Life: created by ViewOpenWindow (view_bridge.h) for a view, hidden by
// ViewCloseWindow (a later open creates a new one); the toolkit deletes it
// with its parent. Before the application object exists, main calls
// sylvWindowSetDefaultFormat: a compatibility profile, because the view
// draws with glBegin.
//
// Also here: the view's window hooks and the Camera node class, a GLKamera
// whose realize step opens its window.
#include "view/view_record.h"

#include <QOpenGLWidget>
#include <QSurfaceFormat>

class sylvWindow : public QOpenGLWidget {
    Q_OBJECT
public:
    sylvWindow(QWidget* parent, GLKamera* view, const char* name);
    ~sylvWindow() override;

    GLKamera* view() const { return view_; }
    bool painting() const { return painting_; }
    int lockAxis() const;

    bool eventFilter(QObject* object, QEvent* event) override;

public Q_SLOTS:
    void setViewEdges(bool on);
    void setViewVertices(bool on);
    void setViewTriangles(bool on);
    void setViewShading(bool on);
    void setViewNormals(bool on);
    void setViewSkeleton(bool on);
    void setViewFrames(bool on);
    void setViewSplines(bool on);
    void setViewMeshBalls(bool on);
    void setViewAttractors(bool on);
    void setViewAxis(bool on);
    void setViewMultisample(bool on);
    void setViewTexture(bool on);
    void setViewCulling(bool on);
    void setLockAxis(int axis);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int w, int h) override;

private:
    GLKamera* view_;
    bool painting_ = false;
};

// The format of every view widget; set as the default before the
// application object is made (with shared contexts, so that a floated dock
// keeps its textures).
QSurfaceFormat sylvWindowFormat();
void sylvWindowSetDefaultFormat();

// The view's button code of a toolkit button: left 1, middle 2, right 3,
// else 0. The view's key code of a toolkit key ('p', 'x', 'y', 'z', Escape
// 4, Shift 2, Control 1, Alt 3), else 0.
int sylvWindowButton(int qt_button);
int sylvWindowKey(int qt_key);

// Wrappers; each does nothing for a null widget.
QWidget* sylvWindowCreate(QWidget* parent, GLKamera* view); // caption "Model View"
void sylvWindowResize(QWidget* widget, int w, int h);
void sylvWindowMakeCurrent(QWidget* widget);
void sylvWindowSwapUnlessPainting(QWidget* widget); // a repaint request unless painting
int sylvWindowIsPainting(QWidget* widget);
void sylvWindowHide(QWidget* widget);
void sylvWindowRealize(QWidget* widget);

// Window hooks of a view
void ViewOpenWindowWrap(GLKamera* view);
void ViewCloseWindow(GLKamera* view);
void ViewSetWindowsEnabled(GLKamera* view, int on);
int ViewGetWindowsEnabled();
void ViewMakeCurrentAndProject(GLKamera* view);
void ViewSetFieldOfView(GLKamera* view, double degrees);

// The Camera node class ("Base|AG|GFX|CM|GLKamera|Camera").
int CameraClass(cro_object* obj, int value, cro_object* parent, void* param);
GLKamera* CameraNew(QWidget* parent);       // realized: its window opens
GLKamera* CameraNewClosed(QWidget* parent); // not realized
short CameraExpand(cro_object* obj);

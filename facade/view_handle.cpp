/*
 * Passes each display switch and the lock axis of an svView on to its sylvWindow, doing nothing
 * when the handle holds no window.
 */
#include "facade/view_handle.h"

#include "view/sylv_window.h"

void svView::redraw() const
{
    // QOpenGLWidget has no synchronous repaint of its own: repaint() paints
    // into the widget's framebuffer at once.
    if (p_)
        p_->repaint();
}

void svView::setViewVertices(bool on) const
{
    // Every setter checks p_ the same way, so calls on an empty handle are dropped without a
    // report.
    if (p_)
        p_->setViewVertices(on);
}

void svView::setViewEdges(bool on) const
{
    if (p_)
        p_->setViewEdges(on);
}

void svView::setViewTriangles(bool on) const
{
    if (p_)
        p_->setViewTriangles(on);
}

void svView::setViewShading(bool on) const
{
    if (p_)
        p_->setViewShading(on);
}

void svView::setViewNormals(bool on) const
{
    if (p_)
        p_->setViewNormals(on);
}

void svView::setViewSkeleton(bool on) const
{
    if (p_)
        p_->setViewSkeleton(on);
}

void svView::setViewFrames(bool on) const
{
    if (p_)
        p_->setViewFrames(on);
}

void svView::setViewSplines(bool on) const
{
    if (p_)
        p_->setViewSplines(on);
}

void svView::setViewMeshBalls(bool on) const
{
    if (p_)
        p_->setViewMeshBalls(on);
}

void svView::setViewAttractors(bool on) const
{
    if (p_)
        p_->setViewAttractors(on);
}

void svView::setViewAxis(bool on) const
{
    if (p_)
        p_->setViewAxis(on);
}

void svView::setViewMultisample(bool on) const
{
    if (p_)
        p_->setViewMultisample(on);
}

void svView::setViewTexture(bool on) const
{
    if (p_)
        p_->setViewTexture(on);
}

void svView::setViewCulling(bool on) const
{
    if (p_)
        p_->setViewCulling(on);
}

void svView::setLockAxis(int axis) const
{
    if (p_)
        p_->setLockAxis(axis);
}

// With no window there is no axis to read, so 0 is returned; a caller cannot tell this from a
// window whose lock axis is 0.
int svView::lockAxis() const { return p_ ? p_->lockAxis() : 0; }

#pragma once
// svView: a handle over the OpenGL widget of a view; the display switches
// forward to the widget's slots of the same name.
#include "facade/handle.h"

class sylvWindow;

class svView : public svHandle<sylvWindow> {
public:
    using svHandle::svHandle;

    // Repaints the widget at once.
    void redraw() const;

    void setViewVertices(bool on) const;
    void setViewEdges(bool on) const;
    void setViewTriangles(bool on) const;
    void setViewShading(bool on) const;
    void setViewNormals(bool on) const;
    void setViewSkeleton(bool on) const;
    void setViewFrames(bool on) const;
    void setViewSplines(bool on) const;
    void setViewMeshBalls(bool on) const;
    void setViewAttractors(bool on) const;
    void setViewAxis(bool on) const;
    void setViewMultisample(bool on) const;
    void setViewTexture(bool on) const;
    void setViewCulling(bool on) const;
    void setLockAxis(int axis) const;
    int lockAxis() const;
};

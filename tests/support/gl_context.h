#pragma once
// A current OpenGL context for tests that call OpenGL: compatibility
// profile 2.1 with a 24-bit depth buffer on an offscreen surface, and on
// request a framebuffer object of size x size pixels (colour plus depth and
// stencil) bound as the target. Needs a display (the programs that draw get their own X server).
// The Qt application object is made on first use and lives until the
// process ends; the context is released when the object goes.
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

namespace sylvo_test {

class OffscreenGL {
public:
    explicit OffscreenGL(int fbo_size = 0);
    ~OffscreenGL();
    OffscreenGL(const OffscreenGL&) = delete;
    OffscreenGL& operator=(const OffscreenGL&) = delete;

    // The context is current (and the framebuffer bound, when one was asked for).
    bool ok() const { return ok_; }

private:
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    bool ok_ = false;
};

} // namespace sylvo_test

/*
 * Brings up an offscreen OpenGL context for tests: the application object if none exists, then the
 * context, the surface and an optional framebuffer, in that order. Any failure returns early with
 * ok_ left false, and the destructor releases the framebuffer before the context stops being
 * current.
 */
#include "tests/support/gl_context.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

namespace sylvo_test {

OffscreenGL::OffscreenGL(int fbo_size)
{
    // Qt needs an application object before any surface or context, and QGuiApplication keeps a
    // reference to argc, so argc and argv are static.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "sylvo_test";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv); // lives until the process ends
    }
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setDepthBufferSize(24);
    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(format);
    if (!context_->create())
        return;
    surface_ = std::make_unique<QOffscreenSurface>();
    // The surface takes the format the context actually got, which may differ from the request.
    surface_->setFormat(context_->format());
    surface_->create();
    if (!context_->makeCurrent(surface_.get()))
        return;
    if (fbo_size > 0) {
        QOpenGLFramebufferObjectFormat fbo_format;
        fbo_format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(fbo_size, fbo_size, fbo_format);
        if (!fbo_->bind())
            return;
    }
    ok_ = true;
}

OffscreenGL::~OffscreenGL()
{
    if (fbo_)
        fbo_->release();
    fbo_.reset();
    if (context_)
        context_->doneCurrent();
}

} // namespace sylvo_test

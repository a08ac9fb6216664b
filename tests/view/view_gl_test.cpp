// The view's projection loaded into a real OpenGL context.
#include "view/view_projection.h"

#include "tests/support/gl_context.h"
#include "tests/view/view_fixture.h"
#include "tests/view/view_reference.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <vector>

namespace {

using view_test::ViewTest;

// What the projection matrix must hold: pivot, view matrix, camera, then
// the (tile) projection, for row vectors.
ref::Mat loaded_ref(const GLKamera* v)
{
    const float* c = v->camera_offset;
    const float* p = v->pivot_offset;
    ref::Mat proj = view_test::perspective_ref(v);
    // With two or more tiles, the clip range is remapped so that one tile fills the screen. x_ndc
    // + 1 spans 0 to 2, scaling by n makes it 0 to 2n, and subtracting 2·tile_x + 1 moves that
    // tile onto −1…1. For n = 3 and tile_x = 2, 3(x + 1) − 5 lies in −1…1 exactly for x from 1/3
    // to 1, the right third.
    if (v->tile_count >= 2) {
        const double n = v->tile_count;
        proj = proj * ref::translation(1, 1, 0) * ref::scaling(n, n, 1)
            * ref::translation(-2.0 * v->tile_x - 1.0, -2.0 * v->tile_y - 1.0, 0);
    }
    // With row vectors the leftmost factor applies first, so the pivot translation acts on a point
    // before the view matrix does.
    return ref::translation(p[0], p[1], p[2]) * ref::Mat::from(v->base.matrix) * ref::translation(c[0], c[1], c[2]) * proj;
}

TEST_F(ViewTest, LoadProjectionLeavesTheViewTransformInOpenGL)
{
    // OffscreenGL provides a current context, and the test stops if none could be made.
    sylvo_test::OffscreenGL gl;
    ASSERT_TRUE(gl.ok());
    ref::Random rnd(31);
    // A fixed seed keeps the 50 random views the same on every run.
    for (int iter = 0; iter < 50; ++iter) {
        SCOPED_TRACE(iter);
        ViewSetSize(view, static_cast<int>(rnd.uniform(200, 1200)), static_cast<int>(rnd.uniform(200, 1200)));
        view->zoom = static_cast<float>(rnd.uniform(0.5, 2));
        view->flip_vertical = iter % 3 == 0;
        ViewSetFrustumShiftValues(view, iter % 2 ? rnd.uniform(-0.3, 0.3) : 0.0, 0.0);
        ViewSetPerspective(view, static_cast<int>(rnd.uniform(300, 1000)), view->aspect, 0.1, 1000);
        ref::to_floats(ref::rot_x(rnd.angle()) * ref::rot_z(rnd.angle()), view->base.matrix);
        for (int i = 0; i < 3; ++i) {
            view->camera_offset[i] = static_cast<float>(rnd.uniform(-5, 5));
            view->pivot_offset[i] = static_cast<float>(rnd.uniform(-5, 5));
        }
        // This puts the camera's y offset between 35 and 45.
        view->camera_offset[1] += 40;
        // Every fourth view is drawn as tile (2, 1) of a 3 × 3 grid; the others use a single tile,
        // where the tile indices play no part.
        view->tile_count = iter % 4 == 0 ? 3 : 1;
        view->tile_x = 2;
        view->tile_y = 1;
        glMatrixMode(GL_TEXTURE); // any mode: the load selects its own
        ViewLoadProjection(view);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        // The load must leave GL in modelview mode, whatever mode was current before.
        EXPECT_EQ(mode, GL_MODELVIEW);
        float got[16];
        glGetFloatv(GL_PROJECTION_MATRIX, got);
        // GL returns the matrix in column-major order, the same float layout as the rows of the
        // row-vector reference.
        ASSERT_TRUE(ref::near_matrix(got, loaded_ref(view), 1e-5));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ViewTest, LoadedProjectionPutsAPointWhereTheFormulasSay)
{
    constexpr int kSize = 64;
    sylvo_test::OffscreenGL gl(kSize);
    ASSERT_TRUE(gl.ok());
    ViewSetSize(view, kSize, kSize);
    ViewSetPerspective(view, 670, 1.0, 0.1, 1000);
    ref::to_floats(ref::rot_z(0.5), view->base.matrix);
    view->camera_offset[1] = 10;
    // An identity modelview with no depth test and no lighting leaves the projection as the only
    // transform and draws the point in full white.
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ViewLoadProjection(view);
    const double model[3] = {2.0, 1.0, 1.5};
    glColor3f(1, 1, 1);
    glBegin(GL_POINTS);
    glVertex3d(model[0], model[1], model[2]);
    glEnd();
    glFinish();
    // The expected pixel follows from the reference: divide clip x and y by w, map −1…1 onto
    // 0…kSize and floor. GL window rows start at the bottom, as glReadPixels does, so py indexes
    // the buffer directly.
    const ref::Vec4 clip = ref::apply({model[0], model[1], model[2], 1}, loaded_ref(view));
    const int px = static_cast<int>(std::floor((clip[0] / clip[3] + 1) / 2 * kSize));
    const int py = static_cast<int>(std::floor((clip[1] / clip[3] + 1) / 2 * kSize));
    // The point must land strictly inside the window, or a clipped point could escape the checks
    // below.
    ASSERT_GT(px, 0);
    ASSERT_LT(px, kSize);
    ASSERT_GT(py, 0);
    ASSERT_LT(py, kSize);
    std::vector<unsigned char> rgba(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Exactly one pixel may have full red, because the point covers one pixel and the background
    // is black.
    int lit = 0;
    for (int i = 0; i < kSize * kSize; ++i)
        lit += rgba[4 * i] == 255;
    EXPECT_EQ(lit, 1);
    EXPECT_EQ(rgba[4 * (py * kSize + px)], 255) << "at " << px << ", " << py;
}

} // namespace

/*
 * Tests how a camera record reaches the GL view and comes back from it. Each CameraGlue test
 * starts with a fresh SD_Camera and no view, and calls make_view when it needs one. Most tests
 * write record fields, call view_camera_apply and read the view; others fetch a record back,
 * compare camera_view_matrix against hand-built rotations, or follow the applied record across
 * scene changes. Some drive the grid, the background, the snapshot bracket or camera-path drawing
 * into an offscreen GL context. CameraClasses adds a scene whose Root has one Simple child and a
 * lit camera 25 units up in y, and checks the children KameraBase builds.
 */
#include "generate/camera_glue.h"

#include "generate/view_object.h"
#include "model/camera_record.h"
#include "model/key.h"
#include "model/key_sampling.h"
#include "model/node_table.h"
#include "runtime/matrix.h"
#include "runtime/node_transform.h"
#include "view/navigation.h"
#include "view/view_projection.h"
#include "tests/support/gl_context.h"
#include "view_glue_fixture.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace view_glue_test;

namespace {

// Writes only the .value of each axis; the other members of the three components stay as they
// were.
void set_vec(SD_FVec3& v, float x, float y, float z)
{
    v.x.value = x;
    v.y.value = y;
    v.z.value = z;
}

// The default tolerance of 1e-5 covers float rounding in the matrix products these tests compare.
void expect_vec(const SD_FVec3& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x.value, x, tolerance);
    EXPECT_NEAR(v.y.value, y, tolerance);
    EXPECT_NEAR(v.z.value, z, tolerance);
}

class CameraGlue : public GenerateTest {
protected:
    void SetUp() override
    {
        GenerateTest::SetUp();
        // Each test starts without a view; the fixture puts back the view
        // that other tests of the run made.
        state->view = nullptr;
        // Every test owns this record and TearDown frees it, so tests may change its fields
        // freely.
        camera = SD_camera_new();
        ASSERT_NE(camera, nullptr);
    }
    void TearDown() override
    {
        SD_camera_free(camera);
        if (view_obj) {
            // The keep flag is cleared first so that cro_destroy takes down the view object made
            // by make_view.
            view_obj->flags &= static_cast<uint16_t>(~CRO_FLAG_KEEP);
            cro_destroy(view_obj);
        }
        GenerateTest::TearDown();
    }
    // Makes a VisualKamera object and returns state->view, which creating that object fills in.
    // view_obj is remembered so that TearDown destroys it.
    GLKamera* make_view()
    {
        view_obj = cro_object_new(VisualKamera, 2, SD_view_params_new(0));
        return state->view;
    }
    SD_Camera* camera = nullptr;
    cro_object* view_obj = nullptr;
};

TEST_F(CameraGlue, ZoomGivesTheFieldOfViewAndDistance)
{
    // With no view, view_distance falls back to 45.
    EXPECT_DOUBLE_EQ(view_distance(), 45.0); // no view yet
    GLKamera* v = make_view();
    struct Case {
        float zoom;
        double fov;
    };
    // The field of view is atan(20 / zoom) in degrees: zoom 20 gives 45, zoom 10 gives atan(2) ≈
    // 63.43, and zoom 40 gives atan(0.5) ≈ 26.57. 57.2957… is degrees per radian. The distance
    // follows the zoom to within 0.3 %.
    const Case cases[] = {{20, 45}, {10, std::atan(2.0) * 57.29577791868204}, {40, std::atan(0.5) * 57.29577791868204}};
    // The view keeps its field of view in steps of 0.05 degrees.
    for (const Case& c : cases) {
        camera->zoom[0].value = c.zoom;
        view_camera_apply(camera);
        EXPECT_NEAR(ViewGetFieldOfView(v), c.fov, 0.05) << c.zoom;
        EXPECT_NEAR(view_distance(), c.zoom, c.zoom * 3e-3) << c.zoom;
    }
    // Going back to zoom 20 must give exactly 45 degrees, so the stepping leaves no drift.
    camera->zoom[0].value = 20;
    view_camera_apply(camera);
    EXPECT_DOUBLE_EQ(ViewGetFieldOfView(v), 45.0);
    EXPECT_NEAR(view_distance(), 20.0, 1e-5);
}

TEST_F(CameraGlue, NearAndFarAreLogarithms)
{
    GLKamera* v = make_view();
    struct Case {
        float near, far;
        double near_clip, far_clip;
    };
    // Near and far are base-10 exponents: near -1 becomes a clip plane at 0.1 and far 3 becomes
    // one at 1000.
    const Case cases[] = {{-1, 3, 0.1, 1000}, {0, 2, 1, 100}, {-2, 1, 0.01, 10}};
    for (const Case& c : cases) {
        camera->near[0].value = c.near;
        camera->far[0].value = c.far;
        view_camera_apply(camera);
        EXPECT_NEAR(v->near_clip, c.near_clip, c.near_clip * 1e-5);
        EXPECT_NEAR(v->far_clip, c.far_clip, c.far_clip * 1e-5);
    }
    // Shift and zoom divisor go along; stereo only with the camera-range option.
    camera->shift_right[0].value = 0.2f;
    camera->shift_up[0].value = -0.1f;
    camera->ratio[0].value = 1.5f;
    camera->occular_distance[0].value = 0.7f;
    view_camera_apply(camera);
    EXPECT_FLOAT_EQ(view_frustum_shift_x(), 0.2f);
    EXPECT_FLOAT_EQ(view_frustum_shift_y(), -0.1f);
    EXPECT_FLOAT_EQ(v->zoom, 1.5f);
    // Without the camera-range option, stereo[1] does not take the occular distance.
    EXPECT_NE(v->stereo[1], 0.7f);
    // Once the option is set, the next apply copies 0.7 into stereo[1].
    SD_option_set_camera_range(1);
    view_camera_apply(camera);
    EXPECT_FLOAT_EQ(v->stereo[1], 0.7f);
}

TEST_F(CameraGlue, RollBringsTheFootVectorUp)
{
    struct Case {
        const char* name;
        float foot[3];
        double roll; // about z, after the turn onto the view vector (0, 0, 1)
    };
    // acos(0) is a quarter turn, π/2.
    const double quarter = std::acos(0.0);
    // With the view along +z, a foot along +x needs +π/2 of roll and -x needs -π/2. A foot lying
    // along the view direction is expected to give a quarter turn as well.
    const Case cases[] = {
        {"upright", {0, 1, 0}, 0},
        {"foot to +x", {1, 0, 0}, quarter},
        {"foot to -x", {-1, 0, 0}, -quarter},
        {"foot along the view direction", {0, 0, 1}, quarter},
    };
    for (const Case& c : cases) {
        set_vec(camera->view_vector[0], 0, 0, 1);
        set_vec(camera->foot_vector[0], c.foot[0], c.foot[1], c.foot[2]);
        float got[16];
        camera_view_matrix(got, camera);
        // The expected matrix is built from the identity: first the turn onto the view direction,
        // then the roll about z. All 16 elements must match.
        cro_object expected{};
        MatrixIdentity(expected.matrix);
        const float dir[3] = {0, 0, 1};
        NodeRotateByMatrix(&expected, dir);
        NodeRotateZ(&expected, c.roll);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(got[i], expected.matrix[i], 1e-6) << c.name << " element " << i;
    }
}

TEST_F(CameraGlue, StoredViewComesBackFromTheView)
{
    GLKamera* v = make_view();
    // Translation y of 30 shows up in camera_offset[1], and view_point x of 0.5 in
    // pivot_offset[0].
    set_vec(camera->translation[0], 1, 30, -2);
    set_vec(camera->view_point[0], 0.5f, 0, 0.25f);
    set_vec(camera->view_vector[0], 0, 0, 1);
    set_vec(camera->foot_vector[0], 0, 1, 0);
    view_camera_apply(camera);
    EXPECT_FLOAT_EQ(v->camera_offset[1], 30.0f);
    EXPECT_FLOAT_EQ(v->pivot_offset[0], 0.5f);

    SD_Camera* stored = SD_camera_new();
    // Fetching fills a fresh record from the view. Its view and foot vectors are compared with the
    // images of z and y under the camera's view matrix, not with the values written in.
    view_camera_fetch(stored);
    expect_vec(stored->translation[0], 1, 30, -2);
    expect_vec(stored->view_point[0], 0.5f, 0, 0.25f);
    float m[16], z[3] = {0, 0, 1}, y[3] = {0, 1, 0}, dir[3], up[3];
    camera_view_matrix(m, camera);
    M4_transform_vector(dir, m, z);
    M4_transform_vector(up, m, y);
    expect_vec(stored->view_vector[0], dir[0], dir[1], dir[2]);
    expect_vec(stored->foot_vector[0], up[0], up[1], up[2]);
    SD_camera_free(stored);

    // The object of an exporter camera takes the view's matrix and camera.
    Tree tree;
    cro_object* obj = tree.add(plain_class);
    // Element 13 holds the y translation, so the 30 of the camera offset must land there.
    camera_view_to_object(obj);
    EXPECT_FLOAT_EQ(obj->matrix[13], 30.0f);
    EXPECT_FLOAT_EQ(obj->matrix[0], v->base.matrix[0]);
}

TEST_F(CameraGlue, EyeFrameOfTheExporterCameras)
{
    // No turn: the eye is behind the pivot by the translation.
    set_vec(camera->view_vector[0], 0, 0, 1);
    set_vec(camera->foot_vector[0], 0, 1, 0);
    set_vec(camera->translation[0], 0, 20, 0);
    set_vec(camera->view_point[0], 1, 2, 3);
    float eye[3], up[3], dir[3];
    camera_eye_frame(eye, up, dir, camera);
    M4 r, inverse;
    camera_view_matrix(r, camera);
    M4_copy(inverse, M4_identity);
    // The inverse of the view matrix carries points from the camera frame into world space.
    M4_invert_affine(inverse, r);
    // In the camera frame the eye sits 20 back along -y, looks along -z and has y as up.
    const float back[3] = {0, -20, 0}, ahead[3] = {0, 0, -1}, upward[3] = {0, 1, 0};
    float want_eye[3], want_dir[3], want_up[3];
    M4_transform_point(want_eye, inverse, back);
    M4_transform_vector(want_dir, inverse, ahead);
    M4_transform_vector(want_up, inverse, upward);
    for (int i = 0; i < 3; ++i) {
        // The eye is further shifted by minus the view point: i + 1 gives 1, 2, 3, the view point
        // set above.
        EXPECT_NEAR(eye[i], want_eye[i] - (i + 1), 1e-5) << i;
        EXPECT_NEAR(dir[i], want_dir[i], 1e-5) << i;
        EXPECT_NEAR(up[i], want_up[i], 1e-5) << i;
    }
}

TEST_F(CameraGlue, AppliedCameraLastsUntilItsSceneGoes)
{
    make_view();
    SD_Scene* first = SD_scene_new();
    SD_Scene* second = SD_scene_new();
    SD_Struct* first_root = SD_scene_add_root(first);
    SD_Struct* second_root = SD_scene_add_root(second);
    ASSERT_TRUE(first_root && second_root);
    // A Root's type_record is its camera record.
    auto* first_camera = static_cast<SD_Camera*>(first_root->type_record);
    auto* second_camera = static_cast<SD_Camera*>(second_root->type_record);

    // No scene has been set yet, so there is no Root and nothing to answer with.
    EXPECT_EQ(view_root_params(), nullptr); // no Root, nothing applied
    SD_set_scene(first);
    EXPECT_EQ(view_root_params(), first_camera);
    // Applying pins first_camera as the answer, even after the scene changes.
    view_camera_apply(first_camera);
    SD_set_scene(second);
    // The Root changed: the applied record still answers.
    EXPECT_EQ(view_root_params(), first_camera);
    // Its scene is freed (a new model, undo, re-interpolation): the Root's.
    SD_scene_free(first);
    EXPECT_EQ(view_root_params(), second_camera);

    // Freeing some other record leaves the applied one alone.
    view_camera_apply(second_camera);
    SD_Camera* other = SD_camera_new();
    // Freeing a record that was never applied must not clear the applied one.
    SD_camera_free(other);
    EXPECT_EQ(view_root_params(), second_camera);
    // The applied record is cleared and the scene unset before second is freed.
    view_set_applied_camera(nullptr);
    SD_set_scene(nullptr);
    SD_scene_free(second);
}

TEST_F(CameraGlue, AltDragMovesAShownGridAlongItsDominantAxis)
{
    GLKamera* v = make_view();
    struct Case {
        int planes;
        float drag[3];
        float moved[3];
    };
    // In each case only the drag's largest component by magnitude moves the origin: -0.5 in y, 0.3
    // in x, -0.7 in z. With zero planes the origin does not move.
    const Case cases[] = {
        {4, {0.3f, -0.5f, 0.1f}, {0, -0.5f, 0}},
        {1, {0.3f, 0.2f, -0.1f}, {0.3f, 0, 0}},
        {2, {0.1f, 0.2f, -0.7f}, {0, 0, -0.7f}},
        {0, {0.3f, -0.5f, 0.1f}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        ViewSetGridPlanes(v, c.planes);
        const float start[3] = {1, 2, 3};
        ViewSetGridOrigin(v, start);
        v->redraw_flags = 0;
        float m[16];
        M4_copy(m, M4_identity);
        // The drag goes into the translation part of the matrix, elements 12 to 14.
        V3_copy(m + 12, c.drag);
        v->manipulate_hook(m, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(v->grid->origin[i], start[i] + c.moved[i]) << "planes " << c.planes << " axis " << i;
    }

    // Through the navigation: a drag with Alt held and the right button
    // pans the grid, not the camera.
    ViewSetGridPlanes(v, 4);
    const float zero[3] = {0, 0, 0};
    ViewSetGridOrigin(v, zero);
    const float camera_before = v->camera_offset[0];
    v->alt_bits |= VIEW_ALT_HELD;
    // Button 3 is pressed at (100, 100) and dragged 40 pixels along x while Alt is held.
    ViewMousePress(v, 3, 100, 100);
    ViewMouseDrag(v, 140, 100);
    ViewMouseRelease(v, 3, 140, 100);
    v->alt_bits = 0;
    // Counts the non-zero origin components; the pan must move exactly one of them.
    int moved = 0;
    for (float o : v->grid->origin)
        moved += o != 0.0f;
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(v->camera_offset[0], camera_before);
    float pivot[3] = {5, 5, 5};
    // After the pan, the pivot hook gives 0 in x instead of the 5 passed in.
    v->pivot_hook(pivot);
    EXPECT_EQ(pivot[0], 0.0f);
}

TEST_F(CameraGlue, BackgroundThroughTheView)
{
    int r = -1, g = -1, b = -1, a = -1;
    // With no view, the setter does nothing and the getter leaves its outputs at -1.
    view_set_background(10, 20, 30); // no view: nothing
    view_background(&r, &g, &b);
    EXPECT_EQ(r, -1);
    GLKamera* v = make_view();
    view_set_background(10, 20, 30);
    view_set_background_alpha(40);
    // The colour is packed as r | g << 8 | b << 16 | a << 24, so 10, 20, 30, 40 each take one byte
    // from the low end.
    EXPECT_EQ(ViewGetBackgroundColor(v), 10u | (20u << 8) | (30u << 16) | (40u << 24));
    // The other way round: the view's packed 1, 2, 3, 4 unpacks into the four outputs.
    ViewSetBackgroundColor(v, 1u | (2u << 8) | (3u << 16) | (4u << 24));
    view_background(&r, &g, &b);
    view_background_alpha(&a);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 2);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(a, 4);
}

TEST_F(CameraGlue, SnapshotBracketRestoresTheView)
{
    GLKamera* v = make_view();
    const int options = v->option_bits;
    const std::string path = testing::TempDir() + "snapshot_bracket.out";
    std::remove(path.c_str());
    // During the bracket the option bits are exactly 0x80 and the fixed width is the 64 asked for.
    // Ending the bracket puts the old bits back.
    view_snapshot_begin(path.c_str(), 64, 48, 2, 0);
    EXPECT_EQ(v->option_bits, 0x80);
    EXPECT_EQ(v->fixed_width, 64);
    view_snapshot_end();
    EXPECT_EQ(v->option_bits, options);

    // With 3 in place of 2 as the fourth argument, the bracket still creates the file, but it must
    // be empty: the first read hits EOF.
    view_snapshot_begin(path.c_str(), 64, 48, 3, 0);
    view_snapshot_end();
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), EOF);
    std::fclose(f);
    std::remove(path.c_str());
}

// ------------------------------------------------------------ camera path

SD_Camera* key_camera(SD_KeySequence* seq, int i)
{
    // Looks up the node named Root in key i's scene; returns null when that scene has none.
    SD_Struct* root = SD_scene_find_node(SD_keyseq_key_at(seq, i)->scene, "Root");
    return root ? static_cast<SD_Camera*>(root->type_record) : nullptr;
}

// Per-sample values of one parameter.
void give_samples(FValue& f, float a, float b)
{
    // Builds a two-sample array holding a and b, one value for each sample.
    SD_Samples* s = SD_samples_new();
    s->capacity = s->count = 2;
    s->data = static_cast<float*>(Mem_calloc(2, sizeof(float)));
    s->data[0] = a;
    s->data[1] = b;
    // Any samples the value held before are freed before the new array takes their place.
    SD_samples_free(f.samples);
    f.samples = s;
}

struct PixelCounts {
    int green_left = 0, red_right = 0, yellow_low = 0, other = 0;
};

// Reads the framebuffer back and sorts the pixels that are not near-black into colour and half
// buckets. GL rows start at the bottom, so y < size / 2 is the lower half.
PixelCounts count_pixels(int size)
{
    std::vector<unsigned char> px(static_cast<size_t>(size) * size * 4);
    glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    PixelCounts c;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const unsigned char* p = &px[(static_cast<size_t>(y) * size + x) * 4];
            if (p[0] < 30 && p[1] < 30 && p[2] < 30)
                continue;
            // The order of the tests matters. A green pixel in the right half or a red one in the
            // left half does not match its own test and, unless it counts as yellow in the lower
            // half, lands in other, which the test requires to stay 0.
            if (p[1] > 200 && p[0] < 60 && x < size / 2)
                ++c.green_left;
            else if (p[0] > 200 && p[1] < 60 && p[2] < 60 && x >= size / 2)
                ++c.red_right;
            else if (p[0] > 200 && p[1] > 200 && p[2] < 100 && y < size / 2)
                ++c.yellow_low;
            else
                ++c.other;
        }
    return c;
}

TEST_F(CameraGlue, CameraPathShowsTheKeysAndThePath)
{
    constexpr int kSize = 64;
    sylvo_test::OffscreenGL gl(kSize);
    ASSERT_TRUE(gl.ok());
    SD_KeySequence* seq = SD_keyseq_create_default();
    ASSERT_NE(seq, nullptr);
    // The default sequence must have exactly two keys, since only keys 0 and 1 are set up.
    ASSERT_EQ(SD_keyseq_key_count(seq), 2);
    // Key cameras looking along z, their eyes at (-0.5, 0.3) and (0.5, 0.3).
    const float eye_x[2] = {-0.5f, 0.5f};
    for (int i = 0; i < 2; ++i) {
        SD_Camera* c = key_camera(seq, i);
        ASSERT_NE(c, nullptr);
        set_vec(c->view_vector[0], 0, 0, 1);
        set_vec(c->foot_vector[0], 0, 1, 0);
        set_vec(c->translation[0], 0, 0, 0);
        // The eye sits at minus the view point, so view points of (0.5, -0.3) and (-0.5, 0.3) put
        // the eyes at x = -0.5 and 0.5, y = 0.3.
        set_vec(c->view_point[0], -eye_x[i], -0.3f, 0);
    }
    // The first key's camera sampled twice: eyes from (-0.5, -0.5) to (0.5, -0.5).
    SD_Camera* first = key_camera(seq, 0);
    // All other sampled values are 0 in both samples, so only the view point and the unit view and
    // foot vectors vary.
    for (FValue* f : {&first->translation[0].x, &first->translation[0].y, &first->translation[0].z,
                      &first->view_point[0].z, &first->view_vector[0].x, &first->view_vector[0].y,
                      &first->foot_vector[0].x, &first->foot_vector[0].z})
        give_samples(*f, 0, 0);
    // View point x going from 0.5 to -0.5 with y at 0.5 moves the sampled eye from (-0.5, -0.5) to
    // (0.5, -0.5), across the lower half.
    give_samples(first->view_point[0].x, 0.5f, -0.5f);
    give_samples(first->view_point[0].y, 0.5f, 0.5f);
    give_samples(first->view_vector[0].z, 1, 1);
    give_samples(first->foot_vector[0].y, 1, 1);
    SD_set_scene(SD_keyseq_key_at(seq, 0)->scene);

    glViewport(0, 0, kSize, kSize);
    // Identity projection and modelview make world x and y the clip coordinates, so eyes at x =
    // ±0.5 fall into the left and right halves.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING); // switched off while the path draws
    // The first pass draws with the path shown and the second without it; the key markers must
    // appear in both.
    for (int path : {1, 0}) {
        SCOPED_TRACE(path);
        state->showCameraPath = path;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Returns 0 while no sequence is set and 1 once one is.
        EXPECT_EQ(view_camera_path(), 0); // no sequence
        view_set_camera_sequence(seq);
        EXPECT_EQ(view_camera_path(), 1);
        view_set_camera_sequence(nullptr);
        glFinish();
        const PixelCounts c = count_pixels(kSize);
        EXPECT_GT(c.green_left, 20);
        EXPECT_GT(c.red_right, 20);
        if (path) {
            EXPECT_GT(c.yellow_low, 20);
        } else {
            // With the path off, nothing yellow may be drawn in the lower half.
            EXPECT_EQ(c.yellow_low, 0);
        }
        EXPECT_EQ(c.other, 0);
    }
    // Lighting must be on again after drawing.
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    glDisable(GL_LIGHTING);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    SD_set_scene(nullptr);
    SD_keyseq_free(seq);
}

// ------------------------------------------------------------ classes

class CameraClasses : public CameraGlue {
protected:
    void SetUp() override
    {
        CameraGlue::SetUp();
        scene = SD_scene_new();
        root = SD_scene_add_root(scene);
        ASSERT_NE(root, nullptr);
        // The Simple child gives KameraBase one subtree to place below its lights or its view.
        child = SD_scene_create_node(scene, "Simple", "Child");
        ASSERT_NE(child, nullptr);
        SD_node_add_child(root, "Child");
        SD_set_scene(scene);
        root_camera = static_cast<SD_Camera*>(root->type_record);
        // Light 0 is marked in use and on, so that KameraBase adds a light object for it.
        root_camera->lights->lights[0].in_use = 1;
        root_camera->lights->lights[0].on = 1;
        // The 25 in y comes back as camera_offset[1] of the view built from this record.
        set_vec(root_camera->translation[0], 0, 25, 0);
    }
    void TearDown() override
    {
        SD_set_scene(nullptr);
        SD_scene_free(scene);
        CameraGlue::TearDown();
    }
    // Collects the path string of each direct child, in order.
    std::vector<std::string> child_paths(cro_object* obj)
    {
        std::vector<std::string> out;
        for (int i = 0; i < obj->child_count; ++i)
            out.emplace_back(obj->children[i].child->path);
        return out;
    }
    SD_Scene* scene = nullptr;
    SD_Struct* root = nullptr;
    SD_Struct* child = nullptr;
    SD_Camera* root_camera = nullptr;
    Tree tree;
};

TEST_F(CameraClasses, KameraBaseAddsLightsThenChildrenOrTheView)
{
    SD_flag_camera_apply = 0;
    // With camera apply off, KameraBase adds the light model, the light and the child's subtree
    // directly.
    cro_object* base = SD_child_add(tree.root, KameraBase, SD_kamera_params_new(root, 1, -1));
    EXPECT_STREQ(base->path, "Base|KameraBase");
    EXPECT_EQ(child_paths(base), (std::vector<std::string>{"Base|GLLightModel|LightModel", "Base|GLLight|Light",
                                                           "Base|AG|GFX|Cull|SD|Simple"}));

    SD_flag_camera_apply = 1;
    // With camera apply on, the third child is a GLView that wraps the child's subtree and carries
    // the Root camera's offset and view matrix.
    base = SD_child_add(tree.root, KameraBase, SD_kamera_params_new(root, 1, -1));
    const std::vector<std::string> paths = child_paths(base);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[2], "Base|GLView|View");
    auto* view = reinterpret_cast<SD_GLViewObject*>(base->children[2].child);
    EXPECT_EQ(view->base.kind, static_cast<uint32_t>(CRO_KIND_GLVIEW));
    EXPECT_FLOAT_EQ(view->camera_offset[1], 25.0f);
    float m[16];
    camera_view_matrix(m, root_camera);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(view->view_matrix[i], m[i]);
    EXPECT_EQ(child_paths(&view->base), (std::vector<std::string>{"Base|AG|GFX|Cull|SD|Simple"}));

    // Only the plug-in camera applies the record itself.
    EXPECT_EQ(view_root_params(), root_camera); // the Root's, nothing applied
    GLKamera* v = make_view();
    // Only with the plug-in camera flag does adding KameraBase apply the Root record, which moves
    // camera_offset[1] of the test's view to 25.
    SD_plugin_camera = 1;
    SD_child_add(tree.root, KameraBase, SD_kamera_params_new(root, 1, -1));
    EXPECT_FLOAT_EQ(v->camera_offset[1], 25.0f);
    // Both globals are reset so that later tests see their usual values.
    SD_plugin_camera = 0;
    SD_flag_camera_apply = 0;
}

} // namespace

/*
 * Checks the camera record: the values SD_camera_new gives and which fields carry owner stamps,
 * how SD_camera_realign rewrites the view and foot vectors and resets translation's x, how
 * SD_camera_take_over copies lights and stereo settings to another camera while leaving zoom and
 * vectors alone, and that interpolating between two key cameras animates the view point and near
 * plane but not ratio. The realign check runs many random vector pairs against a closed formula.
 */
#include "model/camera_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

void set(SD_FVec3& v, float x, float y, float z)
{
    v.x.value = x;
    v.y.value = y;
    v.z.value = z;
}

void expect_vec(const SD_FVec3& v, double x, double y, double z, double tol, const char* what)
{
    // A tolerance of 0 makes these exact equality checks.
    EXPECT_NEAR(v.x.value, x, tol) << what;
    EXPECT_NEAR(v.y.value, y, tol) << what;
    EXPECT_NEAR(v.z.value, z, tol) << what;
}

TEST(CameraRecord, Defaults)
{
    SD_Camera* c = SD_camera_new();
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->type_name, "Camera");
    expect_vec(c->translation[0], 0, 20, 0, 0, "Translation");
    expect_vec(c->view_vector[0], 0, 0, 1, 0, "View_Vector");
    expect_vec(c->foot_vector[0], 0, 1, 0, 0, "Foot_Vector");
    EXPECT_FLOAT_EQ(c->zoom[0].value, 30);
    EXPECT_FLOAT_EQ(c->slice_size[0].begin, -10);
    EXPECT_EQ(c->view_kind, 2);
    ASSERT_NE(c->lights, nullptr);
    EXPECT_EQ(SD_lightset_count(c->lights), 0);
    // The vectors are not stamped; the floats are.
    EXPECT_EQ(c->view_vector[0].x.owner_flags, 0);
    EXPECT_EQ(c->zoom[0].owner_flags, SD_OWNER_TYPE_RECORD);
    // The stamp records the byte offset of the zoom field inside SD_Camera.
    EXPECT_EQ(c->zoom[0].offset, static_cast<int32_t>(offsetof(SD_Camera, zoom)));
    SD_camera_free(c);
}

TEST(CameraRecord, RealignExamples)
{
    struct Case {
        const char* name;
        float v[3], u[3];
        float foot[3];
    };
    const Case cases[] = {
        {"default camera", {0, 0, 1}, {0, 1, 0}, {0, 1, 0}},
        {"looking along y, up z", {0, 1, 0}, {0, 0, 1}, {0, 0, 1}},
    };
    for (const Case& k : cases) {
        SD_Camera* c = SD_camera_new();
        set(c->view_vector[0], k.v[0], k.v[1], k.v[2]);
        set(c->foot_vector[0], k.u[0], k.u[1], k.u[2]);
        SD_camera_realign(c);
        // In both cases the view vector becomes +z, and the foot vector of these already
        // perpendicular unit pairs comes out unchanged.
        expect_vec(c->view_vector[0], 0, 0, 1, 0, k.name);
        expect_vec(c->foot_vector[0], k.foot[0], k.foot[1], k.foot[2], 0, k.name);
        expect_vec(c->translation[0], 0, 20, 0, 0, k.name);
        SD_camera_free(c);
    }
}

// (V x U) x V = U (V.V) - V (V.U): worked out here without cross products.
TEST(CameraRecord, RealignMatchesTheTripleProductIdentity)
{
    // A fixed seed keeps the 200 pairs the same on every run.
    std::mt19937 rng(16);
    std::uniform_real_distribution<double> d(-3, 3);
    int tried = 0;
    while (tried < 200) {
        double v[3] = {d(rng), d(rng), d(rng)};
        double u[3] = {d(rng), d(rng), d(rng)};
        const double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        const double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
        const double vu = v[0] * u[0] + v[1] * u[1] + v[2] * u[2];
        // Far from parallel: the squared sine of the angle above 0.05.
        if (vv * uu - vu * vu < 0.05 * vv * uu)
            continue;
        ++tried;
        SD_Camera* c = SD_camera_new();
        set(c->view_vector[0], static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
        set(c->foot_vector[0], static_cast<float>(u[0]), static_cast<float>(u[1]), static_cast<float>(u[2]));
        c->translation[0].x.value = 5;
        SD_camera_realign(c);
        // The expected foot grows like vv times the length of U, so the tolerance grows with it:
        // for |V| = |U| = 3 it is 1e-4 * (1 + 9 * 3) = 0.0028.
        const double tol = 1e-4 * (1 + vv * std::sqrt(uu));
        expect_vec(c->view_vector[0], 0, 0, 1, 0, "View_Vector");
        expect_vec(c->foot_vector[0], u[0] * vv - v[0] * vu, u[1] * vv - v[1] * vu, u[2] * vv - v[2] * vu, tol,
                   "Foot_Vector");
        EXPECT_EQ(c->translation[0].x.value, 0);
        SD_camera_free(c);
    }
}

TEST(CameraRecord, TakeOverCopiesLightsAndStereoSettings)
{
    SD_Camera* s = SD_camera_new();
    SD_Camera* t = SD_camera_new();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(t, nullptr);
    SD_lightset_add(s->lights);
    s->brush_constant = 1;
    s->view_kind = 3;
    s->ratio[0].value = 1.5f;
    s->zoom[0].value = 50;
    set(s->view_vector[0], 1, 0, 0);
    // The list holds t, the source itself and a null entry, with a count of 3; only t is checked
    // and the call still returns 1.
    void* targets[] = {t, s, nullptr};
    EXPECT_EQ(SD_camera_take_over(s, targets, 3), 1);
    EXPECT_EQ(t->brush_constant, 1);
    EXPECT_EQ(t->view_kind, 3);
    EXPECT_FLOAT_EQ(t->ratio[0].value, 1.5f);
    EXPECT_FLOAT_EQ(t->zoom[0].value, 30) << "zoom stays";
    expect_vec(t->view_vector[0], 0, 0, 1, 0, "vectors stay");
    // t gets a light set of its own holding one light, not a pointer to s's set.
    ASSERT_NE(t->lights, s->lights);
    EXPECT_EQ(SD_lightset_count(t->lights), 1);
    EXPECT_EQ(SD_camera_take_over(nullptr, targets, 1), 0);
    SD_camera_free(s);
    SD_camera_free(t);
}

TEST(CameraRecord, AnimatesViewButNotStereoSettings)
{
    SD_Camera* a = SD_camera_new();
    SD_Camera* b = SD_camera_new();
    set(b->view_point[0], 4, 0, 0);
    b->ratio[0].value = 2;
    b->near[0].value = 1;
    void* keys[] = {a, b};
    const float times[] = {0, 1};
    SD_Camera* work = SD_camera_copy(a);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(SD_camera_interpolate(work, keys, times, 2, 3, 0), 1);
    EXPECT_EQ(SD_camera_set_sample(work, 2), 1);
    EXPECT_FLOAT_EQ(work->view_point[0].x.value, 4);
    EXPECT_FLOAT_EQ(work->near[0].value, 1);
    // Sample 2 carries b's view point x and near, while ratio stays 1 despite b's 2 and gets no
    // sample array.
    EXPECT_FLOAT_EQ(work->ratio[0].value, 1);
    EXPECT_EQ(work->ratio[0].samples, nullptr);
    SD_camera_free(work);
    SD_camera_free(a);
    SD_camera_free(b);
}

} // namespace

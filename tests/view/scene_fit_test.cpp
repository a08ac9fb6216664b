#include "view/scene_fit.h"

#include "runtime/matrix.h"
#include "tests/runtime/matrix_reference.h"
#include "tests/view/view_fixture.h"
#include "view/view_projection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using view_test::attach;
using view_test::new_node;
using view_test::translation;
using view_test::ViewTest;

class SceneFit : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        root = new_node(0);
        attach(root, &view->base);
    }
    cro_object* root = nullptr;
};

::testing::AssertionResult box_is(const float* lo, const float* hi)
{
    const SceneBox* b = SceneBoundsLast();
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(b->min[i] - lo[i]) > 1e-5 || std::fabs(b->max[i] - hi[i]) > 1e-5
            || std::fabs(b->size[i] - (hi[i] - lo[i])) > 1e-5)
            return ::testing::AssertionFailure() << "axis " << i << ": " << b->min[i] << " .. " << b->max[i]
                                                 << " size " << b->size[i];
    }
    return ::testing::AssertionSuccess();
}

TEST_F(SceneFit, EmptySceneGivesTheUnitBox)
{
    SceneBounds(view);
    const float lo[3] = {-0.5f, -0.5f, -0.5f}, hi[3] = {0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(box_is(lo, hi));
}

TEST_F(SceneFit, SinglePointGivesTheUnitBoxAroundTheOrigin)
{
    float m[16];
    translation(m, 2, 3, 4);
    attach(root, new_node(CRO_KIND_POINTS, m));
    SceneBounds(view);
    const float lo[3] = {-0.5f, -0.5f, -0.5f}, hi[3] = {0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(box_is(lo, hi));
}

TEST_F(SceneFit, PointsAndPrimitivesInTheViewFrame)
{
    // The view turned a quarter about z: model x becomes view -y.
    ref::to_floats(ref::rot_z(1.5707963267948966), view->base.matrix);
    float m[16];
    translation(m, 1, 0, 0);
    cro_object* group = attach(root, new_node(0, m));
    translation(m, 0, 2, 0);
    attach(group, new_node(CRO_KIND_POINTS, m)); // model (1, 2, 0)
    translation(m, 0, 0, 5);
    cro_object* prim = attach(root, new_node(CRO_KIND_PRIMITIVE | CRO_KIND_POINTS, m)); // a box of half size 1 at (0, 0, 5)
    translation(m, 100, 100, 100);
    attach(prim, new_node(CRO_KIND_POINTS, m)); // below a primitive: not visited
    attach(root, new_node(CRO_KIND_POINTS)); // no own matrix: at the origin
    SceneBounds(view);
    // Expected from the reference maths.
    const ref::Mat v = ref::Mat::from(view->base.matrix);
    const ref::Vec4 p = ref::apply({1, 2, 0, 1}, v);
    const ref::Vec4 c = ref::apply({0, 0, 5, 1}, v);
    double w[3];
    for (int j = 0; j < 3; ++j)
        w[j] = v.m[0][j] + v.m[1][j] + v.m[2][j];
    float lo[3], hi[3];
    for (int j = 0; j < 3; ++j) {
        const double vals[] = {p[j], c[j] - w[j], c[j] + w[j], 0.0};
        lo[j] = static_cast<float>(*std::min_element(std::begin(vals), std::end(vals)));
        hi[j] = static_cast<float>(*std::max_element(std::begin(vals), std::end(vals)));
    }
    EXPECT_TRUE(box_is(lo, hi));
}

// The view turns about its pivot (drawing translates by it before the turn):
// the box is the model as drawn, so that fitting puts it in the middle
// whatever the pivot. With the pivot left out a camera record's View_Point
// moved every fitted model off the centre.
TEST_F(SceneFit, BoundsFollowThePivotAsDrawingDoes)
{
    ref::to_floats(ref::rot_z(1.5707963267948966), view->base.matrix);
    const float pivot[3] = {-6, 0, -4.5f};
    V3_copy(view->pivot_offset, pivot);
    float m[16];
    translation(m, 5, 1, 3);
    attach(root, new_node(CRO_KIND_POINTS, m));
    translation(m, 7, 1, 6);
    attach(root, new_node(CRO_KIND_POINTS, m));
    SceneBounds(view);
    const ref::Mat v = ref::Mat::from(view->base.matrix);
    const ref::Vec4 a = ref::apply({5 - 6, 1, 3 - 4.5, 1}, v);
    const ref::Vec4 b = ref::apply({7 - 6, 1, 6 - 4.5, 1}, v);
    float lo[3], hi[3];
    for (int j = 0; j < 3; ++j) {
        lo[j] = static_cast<float>(std::min(a[j], b[j]));
        hi[j] = static_cast<float>(std::max(a[j], b[j]));
        if (hi[j] - lo[j] < 1e-5f) { // both points on one plane: the unit size
            lo[j] = -0.5f;
            hi[j] = 0.5f;
        }
    }
    EXPECT_TRUE(box_is(lo, hi));
    ViewFitAll(view, 1.0);
    EXPECT_NEAR(view->camera_offset[0], -(lo[0] + hi[0]) / 2, 1e-5);
}

TEST_F(SceneFit, DeepChainsDoNotExhaustTheStack)
{
    float m[16];
    translation(m, 0, 0, 0.5f);
    cro_object* at = root;
    for (int i = 0; i < 200000; ++i)
        at = attach(at, new_node(CRO_KIND_POINTS, m));
    SceneBounds(view);
    EXPECT_FLOAT_EQ(SceneBoundsLast()->max[2], 100000.0f);
    EXPECT_FLOAT_EQ(SceneBoundsLast()->min[2], 0.5f);
}

TEST_F(SceneFit, FitAllBlendsTheCamera)
{
    float m[16];
    translation(m, -1, 2, -3);
    attach(root, new_node(CRO_KIND_POINTS, m));
    translation(m, 3, 6, 5);
    attach(root, new_node(CRO_KIND_POINTS, m));
    const double t = std::tan(670 * 0.05 * 0.017453293005625408);
    const double fitted[3] = {-1.0, (4.0 / t - 2.0) * 0.995, -1.0};
    const float old[3] = {7, 8, 9};
    struct Case {
        double blend;
        double weight; // share of the fitted position
    } cases[] = {{0.0, 0.0}, {1.0, 1.0}, {0.25, 0.25}};
    for (const Case& c : cases) {
        V3_copy(view->camera_offset, old);
        ViewFitAll(view, c.blend);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(view->camera_offset[i], c.weight * fitted[i] + (1 - c.weight) * old[i], 1e-4) << c.blend;
    }
    // The lower bound on the distance, and the wrapper.
    ViewSetMinDistance(view, 50);
    SceneCenterViewWrap(view, 1.0);
    EXPECT_FLOAT_EQ(view->camera_offset[1], 50.0f);
    // Centring divides by the aspect and has no lower bound.
    view->aspect = 2.0f;
    SceneCenterView(view, 1.0);
    EXPECT_NEAR(view->camera_offset[1], (4.0 / (t * 2.0) - 2.0) * 0.995, 1e-4);
    EXPECT_NEAR(view->camera_offset[0], -1.0, 1e-6);
}

TEST_F(SceneFit, IterativeFitFollowsItsSteps)
{
    float m[16];
    translation(m, 1, 2, -2);
    attach(root, new_node(CRO_KIND_POINTS, m));
    translation(m, 3, 4, 2);
    attach(root, new_node(CRO_KIND_POINTS, m));
    view->camera_offset[0] = 9;
    SceneFitIterative(view, 0.0);
    EXPECT_NEAR(view->camera_offset[0], 9.0, 1e-6); // blend 0 keeps x and z
    // Blend 1: recompute the fifteen steps with the reference.
    const ref::Mat p = ref::Mat::from(view->projection);
    double y = view->default_distance;
    for (int i = 0; i < 15; ++i) {
        const ref::Vec4 a = ref::apply({0, y, -2, 1}, p), b = ref::apply({0, y, 2, 1}, p);
        const double h = b[1] / b[3] - a[1] / a[3];
        if (h > 1e-8)
            y = (y - 2.0) * h * 0.5;
    }
    SceneFitIterative(view, 1.0);
    EXPECT_NEAR(view->camera_offset[0], -2.0, 1e-6);
    EXPECT_NEAR(view->camera_offset[2], 0.0, 1e-6);
    EXPECT_NEAR(view->camera_offset[1], y * 0.995, 1e-4 * std::fmax(1.0, std::fabs(y)));
}

} // namespace

// The installation's camera auto-fit on small trees worked out by hand, and
// the animation tick of behaviour mode.
#include "generate_fixture.h"

#include "generate/camera_autofit.h"
#include "model/key.h"
#include "tests/generate/node_objects.h"
#include "tests/view/view_fixture.h"
#include "view/view_record.h"

#include <cmath>

using namespace sylvo_test;

namespace {

using plain_objects::attach;
using plain_objects::new_node;
using plain_objects::translation;

constexpr double kDegree = 0.017453293005625408;

class Autofit : public GenerateTest {
protected:
    void SetUp() override
    {
        GenerateTest::SetUp();
        SD_camera_autofit_reset();
        autofit_was = SD_option_autofit();
        range_was = SD_option_camera_range();
        SD_option_set_autofit(0);
        SD_option_set_camera_range(0);
        // The graph's root with the view and the scene beside it, as Start holds them.
        top = new_node(0);
        view = view_test::new_view();
        attach(top, &view->base);
        scene_root = attach(top, new_node(0));
        view->zoom = 600; // a view angle of 30 degrees
        view->fit_factor = 1.1f;
        view->min_distance = 0;
    }
    void TearDown() override
    {
        cro_destroy(top);
        SD_option_set_autofit(autofit_was);
        SD_option_set_camera_range(range_was);
        SD_camera_autofit_reset();
        for (SD_Struct* n : nodes)
            SD_node_free(n);
        GenerateTest::TearDown();
    }
    // A sphere of radius r (a shape object scaled by r) at c.
    void sphere(float x, float y, float z, float r)
    {
        float m[16];
        translation(m, x, y, z);
        m[0] = m[5] = m[10] = r;
        attach(scene_root, new_node(CRO_KIND_PRIMITIVE, m));
    }
    // A component node's object at (x, y, z) for a node of that kind and name.
    void component(const char* type, const char* name, float x, float y, float z)
    {
        SD_Struct* n = SD_node_create(type, name);
        nodes.push_back(n);
        node_objects::component_at(scene_root, n, x, y, z);
    }
    cro_object* top = nullptr;
    cro_object* scene_root = nullptr;
    GLKamera* view = nullptr;
    std::vector<SD_Struct*> nodes;
    int autofit_was = 0;
    int range_was = 0;
};

TEST_F(Autofit, TwoSpheresReachTheTargetWorkedOutByHand)
{
    // Spheres at (1, 2, 3) radius 1 and (-3, 6, -1) radius 2: x -5..2,
    // y 1..8, z -3..4.
    sphere(1, 2, 3, 1);
    sphere(-3, 6, -1, 2);
    const float old[3] = {4, 40, 4};
    V3_copy(view->camera_offset, old);
    SD_camera_autofit(view, 1.0);
    const double d = 3.5 / std::tan(30 * kDegree) - 1; // half the z extent over tan, minus y min
    EXPECT_NEAR(view->camera_offset[0], 1.5, 1e-5);
    EXPECT_NEAR(view->camera_offset[1], d * 1.1, 1e-4);
    EXPECT_NEAR(view->camera_offset[2], -0.5, 1e-5);
    EXPECT_NEAR(SD_autofit_fit_factor(), 1.1, 1e-6);
    // A quarter of the way to a wider angle's fit, the distance smoothed with the last one.
    view->zoom = 300;
    SD_camera_autofit(view, 0.25);
    const double wide = 3.5 / std::tan(15 * kDegree) - 1;
    const double smoothed = d * 0.75 + wide * 0.25;
    EXPECT_NEAR(view->camera_offset[1], 0.75 * d * 1.1 + 0.25 * smoothed * 1.1, 1e-4);
    EXPECT_NEAR(view->camera_offset[0], 1.5, 1e-5);
    EXPECT_NEAR(SD_autofit_fit_factor(), 0.75 + 0.25 * 1.1, 1e-6);
    // The minimum distance holds the camera back.
    view->min_distance = 500;
    SD_camera_autofit(view, 1.0);
    EXPECT_FLOAT_EQ(view->camera_offset[1], 500.0f);
}

TEST_F(Autofit, ZoomWithoutAViewAngleLeavesTheCamera)
{
    sphere(1, 2, 3, 1);
    component("Simple", "pebble", 0, 0, 0);
    view->zoom = 0;
    const float old[3] = {4, 40, 4};
    V3_copy(view->camera_offset, old);
    SD_camera_autofit(view, 1.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(view->camera_offset[i], old[i]);
    EXPECT_EQ(SD_named_position_count(), 0);
}

TEST_F(Autofit, NamedPositionsNormalisedWithTheAutofitOption)
{
    SD_option_set_autofit(1);
    component("Simple", "stone", 2, 10, -3);
    component("Simple", "cup", 1, 2, 3);
    component("Simple", "cup", 50, 0, 0);
    component("Simple", "cup", 0, 0, 800);
    component("Simple", "cup", 9, 9, 9); // a fourth place: no room
    component("Horn", "stem", 1, 1, 1);
    component("Leaf", "blade", 1, 1, 1);
    component("PhiBall", "a name longer than twenty", 20, 0, 10);
    SD_camera_autofit(view, 1.0);
    ASSERT_EQ(SD_named_position_count(), 3);
    const struct {
        const char* name;
        float positions[3][3];
        float distances[3];
    } want[] = {
        // Scaled by 0.2 and divided by the first of a, c, b beyond 1; stored (a, c, b).
        {"stone", {{0.6f, 0.35f, 1.0f}}, {float((std::sqrt(113.0) - 1) / 69)}},
        {"cup",
         {{0.6f, 0.8f, 0.7f}, {1.0f, 0.5f, 0.5f}, {0.5f, 1.0f, 0.5f}},
         {float((std::sqrt(14.0) - 1) / 69), 49.0f / 69, 1.0f}},
        {"a name longer than twenty", {{1.0f, 0.75f, 0.5f}}, {float((std::sqrt(500.0) - 1) / 69)}},
    };
    for (const auto& w : want) {
        float p[9], d[3];
        ASSERT_EQ(SD_named_position_get_distances(w.name, p, d), 1) << w.name;
        int count = 0;
        for (int i = 0; i < SD_named_position_count(); ++i)
            if (SD_named_position_at(i)->name == w.name)
                count = SD_named_position_at(i)->count;
        for (int i = 0; i < count; ++i) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(p[3 * i + k], w.positions[i][k], 1e-6) << w.name << " " << i << " " << k;
            EXPECT_NEAR(d[i], w.distances[i], 1e-6) << w.name << " " << i;
        }
        for (int i = count; i < 3; ++i)
            EXPECT_FLOAT_EQ(d[i], d[count - 1]) << w.name; // the last distance repeated
    }
    EXPECT_EQ(SD_named_position_get("stem", nullptr), 0);
    EXPECT_EQ(SD_named_position_get("blade", nullptr), 0);
}

TEST_F(Autofit, NamedPositionsProjectedThroughTheCamera)
{
    sphere(1, 2, 3, 1);
    sphere(-3, 6, -1, 2);
    component("Simple", "pebble", -1.2f, 2, 0.3f);
    const double d = 3.5 / std::tan(30 * kDegree) - 1;
    const double y = d * 1.1;
    // The camera stands below MIN_DISTANCE (10): the projection uses 10.
    // pebble + (1.5, 10, -0.5) = (0.3, 12, -0.2): x on screen 0.65, y beyond 1.
    const struct {
        int camera_range;
        float depth;
    } cases[] = {
        // 0.4 of 2b / d on [0, 1] and 0.6 of the fit factor 1.1 (beyond 1.04674).
        {0, float(0.4 * ((2 * 2 / d) + 1) / 2 + 0.6)},
        // t = (y - 1) / (20 - 1), u = 20 t + b, depth (u - 1) / 19.
        {1, float(((20 * (y - 1) / 19 + 2) - 1) / 19)},
    };
    for (const auto& c : cases) {
        SD_camera_autofit_reset();
        SD_option_set_camera_range(c.camera_range);
        V3_copy(view->camera_offset, M4_identity + 12);
        SD_camera_autofit(view, 1.0);
        float p[9], dist[3];
        ASSERT_EQ(SD_named_position_get_distances("pebble", p, dist), 1);
        EXPECT_NEAR(p[0], 0.65, 1e-5);
        EXPECT_FLOAT_EQ(p[1], 1.0f);
        EXPECT_NEAR(p[2], c.depth, 1e-5) << c.camera_range;
        EXPECT_NEAR(dist[0], (2 + y - 1) / 69, 1e-5);
        EXPECT_FLOAT_EQ(dist[2], dist[0]);
    }
    // A camera beyond MIN_DISTANCE looks from NEAR_DISTANCE times the fit's
    // distance when that is farther: 1.5 d here.
    SD_option_set_camera_range(0);
    SD_camera_autofit_reset();
    ASSERT_EQ(SD_autofit_min_distance_set(2.0f), 1);
    ASSERT_EQ(SD_autofit_near_distance_set(1.5f), 1);
    component("Simple", "far", -1.5f, static_cast<float>(-1.5 * d + 0.2), 0.5f);
    SD_camera_autofit(view, 1.0);
    float p[9];
    ASSERT_EQ(SD_named_position_get("far", p), 1);
    EXPECT_NEAR(p[0], 0.5, 1e-5);
    EXPECT_NEAR(p[1], 0.6, 1e-5);
    // Settings a depth could not be worked out with are refused.
    EXPECT_EQ(SD_autofit_max_distance_set(1.0f), 0);
    EXPECT_EQ(SD_autofit_near_distance_set(NAN), 0);
    EXPECT_EQ(SD_autofit_max_distance_set(30.0f), 1);
}

} // namespace

namespace {

using AnimTick = GenerateTest;

TEST_F(AnimTick, PreparesTheCurrentSequenceOnceTheCoreHasStarted)
{
    SD_KeySequence* seq = SD_keyseq_create_default();
    ASSERT_NE(seq, nullptr);
    seq->frames.value = 7;
    SD_KeySequence* saved_seq = SD_global->keySequence;
    cro_object* saved_start = SD_global->start;
    SD_global->keySequence = seq;
    SD_global->start = nullptr;
    SD_anim_tick();
    EXPECT_EQ(seq->prepared_samples, 0);
    SD_global->start = saved_start;
    SD_anim_tick();
    EXPECT_EQ(seq->prepared_samples, 7);
    // Behaviour mode's frame runs the tick.
    seq->frames.value = 5;
    SD_global->behaviour = 1;
    SD_frame_run();
    SD_global->behaviour = 0;
    SD_frame_run();
    EXPECT_EQ(seq->prepared_samples, 5);
    SD_global->keySequence = saved_seq;
    SD_keyseq_free(seq);
}

} // namespace

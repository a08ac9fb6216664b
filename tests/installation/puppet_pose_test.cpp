// The tracker frame store, the sensors it feeds, and the pose from tracker
// sensors, checked against sensor samples worked out here by inverting the
// sensor formula for a puppet posed at known angles.
#include "installation/puppet.h"
#include "installation/tracker_store.h"

#include "tests/installation/figure_fixture.h"
#include "tests/installation/matrix_by_hand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using figure_test::InScratch;
using figure_test::mat;
using figure_test::Mat;
using figure_test::mul;
using figure_test::rot;
using figure_test::TreeOwner;

constexpr double kPi = 3.14159265358979323846;

SD_TrackerSample sample(int id, float ax, float ay, float az, float x, float y, float z)
{
    SD_TrackerSample s {};
    s.angles[0] = ax;
    s.angles[1] = ay;
    s.angles[2] = az;
    s.position[0] = x;
    s.position[1] = y;
    s.position[2] = z;
    s.id = static_cast<int16_t>(id);
    return s;
}

// ------------------------------------------------------------- the store

TEST(TrackerStore, HoldsTheLatestFrameOnceMade)
{
    figure_test::settings_reset();
    EXPECT_EQ(SD_tracker_frame_lock(), nullptr);
    SD_tracker_frame_unlock();
    const SD_TrackerSample one = sample('a', 1, 2, 3, 4, 5, 6);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SD_tracker_frame_write(&one, 1), 0); // no store yet
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(SD_tracker_processor(), -1);
    EXPECT_EQ(SD_tracker_setting(), 1);
    SD_tracker_processor_set(3);

    ASSERT_EQ(SD_tracker_store_create(), 1);
    EXPECT_EQ(SD_tracker_store_create(), 1);
    EXPECT_EQ(SD_tracker_processor(), 3);
    EXPECT_EQ(SD_tracker_frame_lock(), nullptr); // no frame written yet
    SD_tracker_frame_unlock();

    SD_TrackerSample two[2] = {sample('a', 10, 20, 30, 1, 2, 3), sample('b', 0, 0, 0, -1, -2, -3)};
    for (auto& s : two)
        for (auto& b : s.spare)
            b = 0xAB;
    ASSERT_EQ(SD_tracker_frame_write(two, 2), 1);
    SD_TrackerFrame* frame = SD_tracker_frame_lock();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->count, 2);
    EXPECT_EQ(frame->samples[1].id, 'b');
    EXPECT_EQ(frame->samples[0].angles[2], 30);
    EXPECT_EQ(frame->samples[1].position[1], -2);
    for (const auto& s : {frame->samples[0], frame->samples[1]})
        for (auto b : s.spare)
            EXPECT_EQ(b, 0);
    SD_tracker_frame_unlock();
    EXPECT_EQ(SD_tracker_frame_counter(), 1);

    // A sample that is not a number is refused; the frame before stays.
    SD_TrackerSample bad = sample('a', NAN, 0, 0, 0, 0, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SD_tracker_frame_write(&bad, 1), 0);
    bad = sample('a', 0, 0, 0, INFINITY, 0, 0);
    EXPECT_EQ(SD_tracker_frame_write(&bad, 1), 0);
    EXPECT_EQ(SD_tracker_frame_write(two, -1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tracker sample 0 is not a number !!!\ntracker sample 0 is not a number !!!\n"
              "can't write tracker frame !!!\n");
    EXPECT_EQ(SD_tracker_frame_lock()->count, 2);
    SD_tracker_frame_unlock();

    // The sync flag writes into the alternate record.
    SD_tracker_sync_set(1);
    ASSERT_EQ(SD_tracker_frame_write(&one, 1), 1);
    frame = SD_tracker_frame_lock();
    EXPECT_EQ(frame->count, 1);
    EXPECT_EQ(frame->sequence, 2);
    SD_tracker_frame_unlock();
    EXPECT_EQ(SD_tracker_store_reset(), 1);
    EXPECT_EQ(puppet_store_reset(), 1);
    EXPECT_EQ(SD_tracker_frame_counter(), 0);
    ASSERT_EQ(SD_tracker_frame_write(nullptr, 0), 1);
    EXPECT_EQ(SD_tracker_frame_lock()->count, 0);
    SD_tracker_frame_unlock();

    SD_tracker_store_destroy();
    EXPECT_EQ(SD_tracker_frame_lock(), nullptr);
    EXPECT_EQ(SD_tracker_processor(), -1);
    EXPECT_EQ(SD_tracker_sync(), 0);
}

// --------------------------------------------------------------- sensors

class PuppetPose : public InScratch {
protected:
    void SetUp() override
    {
        InScratch::SetUp();
        testing::internal::CaptureStderr(); // no geometry files here
        root = puppet_create(1, 1);
        testing::internal::GetCapturedStderr();
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(SD_tracker_store_create(), 1);
    }
    void TearDown() override
    {
        FIG_node_delete(root);
        InScratch::TearDown();
    }
    FIG_Node* node(const char* name) { return FIG_find_by_name(root, name); }
    double joint(int id) { return FIG_joint_value(FIG_find_by_id(root, id)); }

    FIG_Node* root = nullptr;
};

TEST_F(PuppetPose, SensorsComeFromTheSamplesOfTheirTrackers)
{
    const SD_TrackerSample samples[] = {sample(99, 0, 0, 0, 10, 20, 30), sample(42, 5, 5, 5, 1, 1, 1)};
    ASSERT_EQ(SD_tracker_frame_write(samples, 2), 1);
    puppet_update_sensors(root);
    // No angles: the quarter turn about y, at the scaled position.
    const float* sensor = FIG_tracker_sensor(node("wrist_tracker"));
    const double c = std::cos(1.5707963705062866), s = std::sin(1.5707963705062866);
    const double want[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0.3, 0.6, 0.9, 1};
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(sensor[k], want[k], 1e-6) << k;
    // An id without a tracker node (42 is a joint's id) changes nothing.
    const float* head = FIG_tracker_sensor(node("head_tracker"));
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(head[k], M4_identity[k]);
}

// --------------------------------------------------- pose from trackers

// The sample of tracker id whose sensor matrix (with the reference frame
// the identity) is d: the sensor is rotate_xyz(S, a0, a1, -a2), that is
// Rz(-a2) Ry(a1) Rx(a0) S with S the quarter turn about y, moved to the
// scaled position. The angles come from the rotation Q = d S^-1.
SD_TrackerSample sample_of(int id, const Mat& d, double scale)
{
    const Mat s = rot(1, 1.5707963705062866);
    Mat s_inverse = s; // a rotation: its transpose
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s_inverse.m[4 * i + j] = s.m[4 * j + i];
    Mat rotation = d;
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0;
    const Mat q = mul(rotation, s_inverse);
    EXPECT_LT(std::fabs(q.m[8]), 0.99) << "tracker " << id << " near the gimbal lock";
    const double a0 = std::atan2(q.m[9], q.m[10]);
    const double a1 = std::asin(q.m[8]);
    const double a2 = -std::atan2(q.m[4], q.m[0]);
    // The angles rebuild the rotation.
    const Mat back = mul(mul(mul(rot(2, -a2), rot(1, a1)), rot(0, a0)), s);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(back.m[4 * i + j], d.m[4 * i + j], 1e-6); // d is float
    const double deg = 180 / kPi;
    return sample(id, static_cast<float>(a0 * deg), static_cast<float>(a1 * deg), static_cast<float>(a2 * deg),
                  static_cast<float>(d.m[12] / scale), static_cast<float>(d.m[13] / scale),
                  static_cast<float>(d.m[14] / scale));
}

struct Limb {
    int roll, abduct, flexion, middle;
    int upper_tracker, lower_tracker; // node ids
    const char* end;                  // a joint on the lower limb's axis
    bool leg;
};

const Limb kLimbs[] = {
    {17, 18, 19, 20, 33, 34, "r_wrist", false},
    {7, 8, 9, 10, 37, 38, "l_wrist", false},
    {22, 23, 24, 25, 35, 36, nullptr, true},
    {12, 13, 14, 15, 39, 40, nullptr, true},
};

TEST_F(PuppetPose, AnglesComeBackFromTheSensorsOfAPosedPuppet)
{
    const double scale = puppet_settings()->dimension_scale;
    // Every sensor frame is the tracker's frame carried by one rigid motion
    // G, which the pose cancels through the wrist tracker.
    Mat g = mul(mul(rot(0, 0.5), rot(1, -0.4)), rot(2, 0.3));
    g.m[12] = 1;
    g.m[13] = 2;
    g.m[14] = -0.5;
    std::mt19937 random(61);
    std::uniform_real_distribution<double> roll(-50, 50), abduct(15, 80), bend(10, 115);
    for (int pose = 0; pose < 6; ++pose) {
        SCOPED_TRACE("pose " + std::to_string(pose));
        struct Angles {
            double roll, abduct, bend;
        } angles[4];
        for (int i = 0; i < 4; ++i) {
            angles[i] = {roll(random), abduct(random), bend(random)};
            FIG_joint_value_set(FIG_find_by_id(root, kLimbs[i].roll), angles[i].roll);
            FIG_joint_value_set(FIG_find_by_id(root, kLimbs[i].abduct), angles[i].abduct);
            FIG_joint_value_set(FIG_find_by_id(root, kLimbs[i].flexion), 0);
            FIG_joint_value_set(FIG_find_by_id(root, kLimbs[i].middle), angles[i].bend);
        }
        FIG_tree_update_matrices(root);

        // Where the sensors are: the wrist, back and head trackers on
        // their nodes; an upper tracker at the elbow or knee; a lower arm
        // tracker at the wrist and a lower leg tracker on its mount.
        std::vector<SD_TrackerSample> samples;
        auto add = [&](FIG_Node* tracker, const float* at) {
            Mat d = mat(FIG_node_world_matrix(tracker));
            for (int k = 0; k < 3; ++k)
                d.m[12 + k] = at[12 + k];
            samples.push_back(sample_of(FIG_tracker_id(tracker), mul(d, g), scale));
        };
        for (const char* name : {"wrist_tracker", "back_tracker", "head_tracker"})
            add(node(name), FIG_node_world_matrix(node(name)));
        for (const Limb& l : kLimbs) {
            FIG_Node* upper = FIG_find_by_id(root, l.upper_tracker);
            FIG_Node* lower = FIG_find_by_id(root, l.lower_tracker);
            add(upper, FIG_node_world_matrix(FIG_find_by_id(root, l.middle)));
            add(lower, l.leg ? FIG_node_world_matrix(lower) : FIG_node_world_matrix(node(l.end)));
        }
        for (const Limb& l : kLimbs)
            for (int id : {l.roll, l.abduct, l.flexion, l.middle})
                FIG_joint_value_set(FIG_find_by_id(root, id), 0);

        ASSERT_EQ(SD_tracker_frame_write(samples.data(), static_cast<int>(samples.size())), 1);
        puppet_pose_update(root);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("limb " + std::to_string(i));
            EXPECT_NEAR(joint(kLimbs[i].roll), angles[i].roll, 0.5);
            EXPECT_NEAR(joint(kLimbs[i].abduct), angles[i].abduct, 0.5);
            EXPECT_NEAR(joint(kLimbs[i].flexion), 0, 0.5);
            EXPECT_NEAR(joint(kLimbs[i].middle), angles[i].bend, 0.5);
        }
        for (int id : {1, 2, 4, 5, 6})
            EXPECT_TRUE(std::isfinite(joint(id))) << id;
    }
}

TEST_F(PuppetPose, DegenerateReadingsGiveNoNumberAJointCannotHold)
{
    const struct {
        const char* label;
        float position; // sensor k at (k + 1) times this on every axis
        float spread;   // 0: every sensor at the same point
    } cases[] = {{"all sensors at one point", 5, 0}, {"far beyond the room", 1e30f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const Limb& l : kLimbs)
            FIG_joint_value_set(FIG_find_by_id(root, l.flexion), 33);
        std::vector<SD_TrackerSample> samples;
        int k = 0;
        for (int id : {99, 98, 97, 101, 102, 103, 104, 105, 106, 107, 108}) {
            const float at = c.position * (1 + c.spread * k++);
            samples.push_back(sample(id, 0, 0, 0, at, at, at));
        }
        ASSERT_EQ(SD_tracker_frame_write(samples.data(), static_cast<int>(samples.size())), 1);
        puppet_pose_update(root);
        std::vector<FIG_Node*> stack {root};
        while (!stack.empty()) {
            FIG_Node* n = stack.back();
            stack.pop_back();
            EXPECT_TRUE(std::isfinite(FIG_joint_value(n))) << FIG_node_name(n);
            for (int32_t i = 0; i < n->children->count; ++i)
                if (n->children->slots[i].child)
                    stack.push_back(n->children->slots[i].child);
        }
        if (c.spread == 0) {
            // The lower trackers on the upper ones: no direction for the
            // lower limbs, which keep what the upper limbs' step gave them.
            for (const Limb& l : kLimbs) {
                EXPECT_NEAR(joint(l.middle), 125, 1e-3);
                EXPECT_EQ(joint(l.flexion), 0);
            }
        }
    }
}

TEST_F(PuppetPose, CalibrationTakesTheSensorsAsTheReference)
{
    const SD_TrackerSample samples[] = {sample(99, 10, 20, 30, 1, 2, 3), sample(97, -5, 40, 15, 0, 1, 0)};
    ASSERT_EQ(SD_tracker_frame_write(samples, 2), 1);
    FIG_joint_value_set(FIG_find_by_id(root, 45), 7);
    puppet_calibrate_trackers(root);
    const PuppetSettings* s = puppet_settings();
    // The wrist sensor's rotation times the wrist matrix is the identity.
    const float* sensor = FIG_tracker_sensor(node("wrist_tracker"));
    Mat rotation = mat(sensor);
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0;
    const Mat product = mul(rotation, mat(s->wrist_matrix));
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(product.m[k], M4_identity[k], 1e-5) << k;
    EXPECT_NEAR(s->joint_value_hip_abduct, 7, 1e-4);
    EXPECT_FLOAT_EQ(s->init_translation_wrist_roll, 24 * 0.03280839895013123f);
    // Written to the calibration file, which reads back the same.
    const PuppetSettings saved = *s;
    puppet_settings_reset();
    ASSERT_EQ(puppet_parse_tracker_calibration(".puppet_tracker_callibration"), 1);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(s->head_matrix[k], saved.head_matrix[k], 1e-5) << k;
}

} // namespace

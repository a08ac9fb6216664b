// The compute functions of set 2, which analyse how the figure moves rather
// than how it stands: traces, spread, directions, velocities, detectors of
// the start and the end of a movement, jerk, dominance, sketch and scrub
// axes, the world and subworld selectors and the scene parameters.
#include "installation/compute_common.h"
#include "installation/controller_sets.h"
#include "installation/posture_match.h"
#include "installation/world.h"

#include "runtime/formula.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

using fig_compute::abs_change;
using fig_compute::pos;
using fig_compute::smoothed;
using fig_compute::value;

// kTwoPi lifts every azimuth above pi. The two scales then carry an azimuth of pi..3pi onto about
// 0.5..1.5, and an elevation of 0..pi onto 0..1.
constexpr float kTwoPi = 6.2831855f;
constexpr float kAzimuthScale = 0.15915494f;
constexpr float kElevationScale = 0.31830987f;

// Joint sets, highest id first: "max over a set" keeps the first largest.
typedef std::initializer_list<int> JointSet;
const JointSet kLeftArm {11, 10, 9, 8, 7};
const JointSet kRightArm {21, 20, 19, 18, 17};
const JointSet kLeftLeg {16, 15, 14, 13, 12};
const JointSet kRightLeg {26, 25, 24, 23, 22};
const JointSet kHead {6, 5, 4};

// Seeds the best value with the first joint's result, so negative results still win over the
// starting 0; only an empty set returns 0. A later joint replaces the best only when it is
// strictly larger.
template <typename Fn>
float max_over(const JointSet& joints, Fn per_joint)
{
    bool first = true;
    float best = 0;
    for (int j : joints) {
        const float v = per_joint(j); // every joint is evaluated: detectors advance
        if (first || v > best)
            best = v;
        first = false;
    }
    return best;
}

// The largest value() among the ids given in the call. The body-wide velocity, stop and onset
// figures use it instead of walking joints.
float largest_of(const FIG_SubWorld* s, std::initializer_list<int> ids)
{
    return max_over(ids, [&](int i) { return value(s, i); });
}

// True only when the slot exists and holds a node of kind FIG_JOINT, so the whole-body loops skip
// ids whose slots are empty or hold something else.
bool holds_joint(const FIG_SubWorld* s, int i)
{
    const FIG_Node* n = subworld_joint_slot(s, i);
    return n && n->kind == FIG_JOINT;
}

// Clamps into 0..1 in double before narrowing; a NaN fails both tests and comes back as NaN.
float clamp01(double v)
{
    return static_cast<float>(v < 0 ? 0 : v > 1 ? 1 : v);
}

// ----------------------------------------------------------------- traces

float limb_trace(const FIG_SubWorld* s, const JointSet& joints)
{
    // Five joints each smoothed to 0.02 sum to 0.1, which the factor 10 turns into 1 before
    // SF_smooth.
    double sum = 0;
    for (int j : joints)
        sum += smoothed(s, j);
    return static_cast<float>(SF_smooth(10 * sum));
}

// Id 0 is never read; every other id below FIG_JOINT_IDS counts only when its slot holds a joint.
float body_trace(FIG_Controller*, FIG_SubWorld* s)
{
    double sum = 0;
    for (int i = 1; i < FIG_JOINT_IDS; ++i)
        if (holds_joint(s, i))
            sum += smoothed(s, i);
    return static_cast<float>(SF_smooth(10 * sum));
}

float left_arm_trace(FIG_Controller*, FIG_SubWorld* s) { return limb_trace(s, kLeftArm); }
float right_arm_trace(FIG_Controller*, FIG_SubWorld* s) { return limb_trace(s, kRightArm); }
float left_leg_trace(FIG_Controller*, FIG_SubWorld* s) { return limb_trace(s, kLeftLeg); }
float right_leg_trace(FIG_Controller*, FIG_SubWorld* s) { return limb_trace(s, kRightLeg); }

// Head, hands and feet in the frame of the body's centre: the mean spacing
// of every pair over the pair's lengths. 0 without the nodes or lengths.
float spread(FIG_Controller*, FIG_SubWorld* s)
{
    using fig_compute::len;
    // Slot order matters: index 0 pairs with the head weight, 1 and 2 with the arm weight, and 3
    // and 4 with the leg weight.
    const int slots[5] = {32, 28, 29, 30, 31};
    float q[5][3];
    for (int i = 0; i < 5; ++i)
        if (!pos(s, slots[i], 33, q[i]))
            return 0.0f;
    const double head = len(s, 6) + len(s, 32);
    const double arm = len(s, 10) + len(s, 11) + len(s, 28);
    const double leg = len(s, 15) + len(s, 16) + len(s, 30);
    // Each pair's distance is divided by the sum of its two members' chain lengths, so a
    // hand-to-foot pair uses arm plus leg.
    const double w[5] = {head, arm, arm, leg, leg};
    double sum = 0;
    for (int i = 0; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j) {
            // A pair with zero weight returns 0 even when earlier pairs have already been summed.
            if (w[i] + w[j] == 0)
                return 0.0f;
            sum += V3_distance(q[i], q[j]) / (w[i] + w[j]);
        }
    // There are ten pairs, so 0.05 is half their mean. If every pair lies exactly as far apart as
    // its combined lengths, each ratio is 1, the sum is 10 and the spread is 0.5.
    return static_cast<float>(0.05 * sum);
}

// Takes the mean x of slots 28 and 29 relative to slot 0, divides by one arm's length, and maps
// -1..1 onto 0..1. With l the arm length, x values of 0.5l and -0.5l give 0.5, and both at +l give
// 1, before SF_smooth.
float hand_dir(FIG_Controller*, FIG_SubWorld* s)
{
    using fig_compute::len;
    float a[3], b[3];
    const double l = len(s, 10) + len(s, 11) + len(s, 28);
    if (!pos(s, 28, 0, a) || !pos(s, 29, 0, b) || l == 0)
        return 0.0f;
    return static_cast<float>(SF_smooth(((a[0] + b[0]) / l + 1) / 2));
}

// ------------------------------------------------------------- directions

// The heading of v in the ground plane, over [pi, 3 pi); false for a
// vertical vector, which has none.
bool azimuth(const float* v, float* out)
{
    // Only the ground-plane part counts; when V3_normalize fails on it there is no heading.
    float u[3] = {v[0], v[1], 0};
    if (!V3_normalize(u))
        return false;
    // acos of y gives 0..pi and the sign of x picks the side of 2pi. So +y gives 2pi, +x gives
    // 2.5pi and -x gives 1.5pi, and the result never falls below pi.
    const float a = static_cast<float>(fig_compute::acos_clamped(u[1]));
    *out = u[0] >= 0 ? kTwoPi + a : kTwoPi - a;
    return true;
}

// acos of the normalised z: 0 along +z, pi along -z, pi/2 anywhere in the ground plane. It is
// false only for a vector V3_normalize refuses.
bool elevation(const float* v, float* out)
{
    float u[3] = {v[0], v[1], v[2]};
    if (!V3_normalize(u))
        return false;
    *out = static_cast<float>(fig_compute::acos_clamped(u[2]));
    return true;
}

// The third row of the neck rotation's world matrix: where the head faces.
bool head_row(const FIG_SubWorld* s, float* v)
{
    // Slot 4 must be a transform node; otherwise there is no matrix to read and the caller keeps
    // its value.
    FIG_Node* n = subworld_joint_slot(s, 4);
    if (!FIG_node_is_tsf(n))
        return false;
    const float* m = FIG_node_world_matrix(n);
    v[0] = m[8], v[1] = m[9], v[2] = m[10];
    return true;
}

// From the limb's first joint to its last, in world space.
bool limb_vector(const FIG_SubWorld* s, int from, int to, float* v)
{
    float a[3], b[3];
    if (!fig_compute::world_pos(s, from, a) || !fig_compute::world_pos(s, to, b))
        return false;
    // Subtracts a from b, so the vector points from the first joint to the last.
    V3_sub(v, b, a);
    return true;
}

// A direction that cannot be had keeps the controller's value.
float head_azimuth(FIG_Controller* c, FIG_SubWorld* s)
{
    // Scaled to about 0.5..1.5; the head facing +y gives 1.0.
    float v[3], a;
    return head_row(s, v) && azimuth(v, &a) ? a * kAzimuthScale : c->value;
}

float head_elevation(FIG_Controller* c, FIG_SubWorld* s)
{
    // Scaled to 0..1, with 0 when facing +z; limb elevations run the other way.
    float v[3], e;
    return head_row(s, v) && elevation(v, &e) ? e * kElevationScale : c->value;
}

float limb_azimuth(FIG_Controller* c, const FIG_SubWorld* s, int from, int to)
{
    float v[3], a;
    return limb_vector(s, from, to, v) && azimuth(v, &a) ? a * kAzimuthScale : c->value;
}

float limb_elevation(FIG_Controller* c, const FIG_SubWorld* s, int from, int to)
{
    float v[3], e;
    // Runs opposite to head_elevation: a limb pointing along +z gives 1, one along -z gives 0, and
    // a level limb gives 0.5.
    return limb_vector(s, from, to, v) && elevation(v, &e) ? 1.0f - e * kElevationScale : c->value;
}

// Each pair runs from the lowest id of its JointSet to the highest, for example 7 to 11 for the
// left arm.
float left_arm_azimuth(FIG_Controller* c, FIG_SubWorld* s) { return limb_azimuth(c, s, 7, 11); }
float left_arm_elevation(FIG_Controller* c, FIG_SubWorld* s) { return limb_elevation(c, s, 7, 11); }
float right_arm_azimuth(FIG_Controller* c, FIG_SubWorld* s) { return limb_azimuth(c, s, 17, 21); }
float right_arm_elevation(FIG_Controller* c, FIG_SubWorld* s) { return limb_elevation(c, s, 17, 21); }
float left_leg_azimuth(FIG_Controller* c, FIG_SubWorld* s) { return limb_azimuth(c, s, 12, 16); }
float left_leg_elevation(FIG_Controller* c, FIG_SubWorld* s) { return limb_elevation(c, s, 12, 16); }
float right_leg_azimuth(FIG_Controller* c, FIG_SubWorld* s) { return limb_azimuth(c, s, 22, 26); }
float right_leg_elevation(FIG_Controller* c, FIG_SubWorld* s) { return limb_elevation(c, s, 22, 26); }

float head_deflection(FIG_Controller*, FIG_SubWorld* s)
{
    double sum = 0;
    for (int j : {6, 5, 4}) {
        // Maps a 0..1 value onto -1..1 so that 0.5 counts as no deflection; squaring makes both
        // sides count alike.
        const double d = 2.0 * value(s, j) - 1.0;
        sum += d * d;
    }
    // The mean of three squares: values 0.5, 0.5 and 1 give 0, 0 and 1, so a deflection of 1/3.
    return static_cast<float>(sum / 3);
}

float head_energy(FIG_Controller* c, FIG_SubWorld* s)
{
    // Joints 6 and 5 weigh twice as much as joint 4. The factor 0.2 means that an equal change x
    // on all three gives e = x.
    const double e = (2 * (abs_change(s, 6) + abs_change(s, 5)) + abs_change(s, 4)) * 0.2;
    // state[0] persists across frames. Above 0.007 it jumps by e plus 0.01; otherwise it decays by
    // 0.001 per call, so falling from 1 to 0 takes 1000 still calls. clamp01 keeps it within 0..1.
    c->state[0] = clamp01(e > 0.007 ? e + c->state[0] + 0.01 : c->state[0] - 0.001);
    return c->state[0];
}

// ------------------------------------------------------------- velocities

float abs_velocity(const FIG_SubWorld* s, int j)
{
    // Five times the absolute change, capped at 1, so a change of 0.2 or more saturates.
    return std::min(static_cast<float>(5 * abs_change(s, j)), 1.0f);
}

float limb_abs_velocity(const FIG_SubWorld* s, const JointSet& joints)
{
    return max_over(joints, [&](int j) { return abs_velocity(s, j); });
}

float signed_velocity(const FIG_SubWorld* s, int j)
{
    // Centred on 0.5 for no change: +0.1 gives 1, -0.1 gives 0, and larger changes clip.
    return clamp01(5.0 * subworld_controller_change(s, j) + 0.5);
}

float left_arm_abs_velocity(FIG_Controller*, FIG_SubWorld* s) { return limb_abs_velocity(s, kLeftArm); }
float right_arm_abs_velocity(FIG_Controller*, FIG_SubWorld* s) { return limb_abs_velocity(s, kRightArm); }
float left_leg_abs_velocity(FIG_Controller*, FIG_SubWorld* s) { return limb_abs_velocity(s, kLeftLeg); }
float right_leg_abs_velocity(FIG_Controller*, FIG_SubWorld* s) { return limb_abs_velocity(s, kRightLeg); }
float head_abs_velocity(FIG_Controller*, FIG_SubWorld* s) { return limb_abs_velocity(s, kHead); }
float body_abs_velocity(FIG_Controller*, FIG_SubWorld* s) { return largest_of(s, {127, 126, 125, 124, 123}); }
float left_elbow_abs_velocity(FIG_Controller*, FIG_SubWorld* s) { return abs_velocity(s, 10); }
float right_elbow_abs_velocity(FIG_Controller*, FIG_SubWorld* s) { return abs_velocity(s, 20); }
float left_knee_abs_velocity(FIG_Controller*, FIG_SubWorld* s) { return abs_velocity(s, 15); }
float right_knee_abs_velocity(FIG_Controller*, FIG_SubWorld* s) { return abs_velocity(s, 25); }
float left_elbow_velocity(FIG_Controller*, FIG_SubWorld* s) { return signed_velocity(s, 10); }
float right_elbow_velocity(FIG_Controller*, FIG_SubWorld* s) { return signed_velocity(s, 20); }
float left_knee_velocity(FIG_Controller*, FIG_SubWorld* s) { return signed_velocity(s, 15); }
float right_knee_velocity(FIG_Controller*, FIG_SubWorld* s) { return signed_velocity(s, 25); }

// -------------------------------------------------------------- detectors

// Detector state lives in the joint controller, so every controller that
// watches a joint advances the same detector.
enum { kStopCount = 10, kStopPeak = 11, kOnCount = 12, kOnOutput = 13, kOnPeak = 14 };

// Same scaling as abs_velocity: five times v, at most 1.
float speed(float v)
{
    return std::min(5 * v, 1.0f);
}

// The peak speed of a movement, once, on the second still frame after it.
float stop_detector(FIG_SubWorld* s, int j)
{
    // A slot without a controller has no state to keep and reports 0.
    FIG_Controller* joint = subworld_controller(s, j);
    if (!joint)
        return 0.0f;
    float* st = joint->state;
    const float v = std::fabs(joint->change);
    // A change equal to the threshold counts as still.
    if (v > joint->threshold) {
        st[kStopCount] = 0;
        // Each moving frame clears the still count and raises the peak; changes of 0.05 then 0.1
        // give speeds 0.25 and 0.5 and leave a peak of 0.5.
        st[kStopPeak] = std::max(speed(v), st[kStopPeak]);
    } else {
        st[kStopCount] += 1;
    }
    // The first still frame brings the count to 1. The second passes this test, returns the peak
    // once and clears it, so later still frames return 0.
    if (st[kStopPeak] > 0 && st[kStopCount] > 1) {
        const float peak = st[kStopPeak];
        st[kStopPeak] = 0;
        return peak;
    }
    return 0.0f;
}

// Switches on after three moving frames (at once on a jump), with the peak
// speed, stays 1 while moving and for two still frames, then switches off.
float onset_detector(FIG_SubWorld* s, int j)
{
    FIG_Controller* joint = subworld_controller(s, j);
    if (!joint)
        return 0.0f;
    float* st = joint->state;
    const float v = std::fabs(joint->change);
    const float t = joint->threshold;
    // st[kOnOutput] doubles as the on/off flag; it is 0 while the detector waits.
    if (st[kOnOutput] == 0) {
        // While off, a change equal to the threshold counts as moving; in the on state below it
        // counts as still.
        if (v < t) {
            st[kOnCount] = 0;
            st[kOnOutput] = 0;
        } else if (st[kOnCount] > 1 || v > 50 * t) {
            // The switch-on frame reports the peak speed, which may be below 1; later frames in
            // the on state report exactly 1.
            st[kOnOutput] = std::max(speed(v), st[kOnPeak]);
            st[kOnCount] = 0;
            st[kOnPeak] = 0;
        } else {
            st[kOnPeak] = std::max(speed(v), st[kOnPeak]);
            st[kOnCount] += 1;
            st[kOnOutput] = 0;
        }
    } else {
        // In the on state a moving frame keeps the output at 1 and restarts the still count; the
        // third still frame in a row switches off.
        st[kOnPeak] = 0;
        if (v > t) {
            st[kOnOutput] = 1;
            st[kOnCount] = 0;
        } else if (st[kOnCount] > 1) {
            st[kOnOutput] = 0;
            st[kOnCount] = 0;
        } else {
            st[kOnOutput] = 1;
            st[kOnCount] += 1;
        }
    }
    return st[kOnOutput];
}

float limb_stop(FIG_SubWorld* s, const JointSet& joints)
{
    return max_over(joints, [&](int j) { return stop_detector(s, j); });
}

float limb_on(FIG_SubWorld* s, const JointSet& joints)
{
    return max_over(joints, [&](int j) { return onset_detector(s, j); });
}

float left_arm_stop(FIG_Controller*, FIG_SubWorld* s) { return limb_stop(s, kLeftArm); }
float right_arm_stop(FIG_Controller*, FIG_SubWorld* s) { return limb_stop(s, kRightArm); }
float left_leg_stop(FIG_Controller*, FIG_SubWorld* s) { return limb_stop(s, kLeftLeg); }
float right_leg_stop(FIG_Controller*, FIG_SubWorld* s) { return limb_stop(s, kRightLeg); }
float head_stop(FIG_Controller*, FIG_SubWorld* s) { return limb_stop(s, kHead); }
float body_stop(FIG_Controller*, FIG_SubWorld* s) { return largest_of(s, {115, 114, 113, 112, 111}); }
float left_elbow_stop(FIG_Controller*, FIG_SubWorld* s) { return stop_detector(s, 10); }
float right_elbow_stop(FIG_Controller*, FIG_SubWorld* s) { return stop_detector(s, 20); }
float left_knee_stop(FIG_Controller*, FIG_SubWorld* s) { return stop_detector(s, 15); }
float right_knee_stop(FIG_Controller*, FIG_SubWorld* s) { return stop_detector(s, 25); }
float left_arm_on(FIG_Controller*, FIG_SubWorld* s) { return limb_on(s, kLeftArm); }
float right_arm_on(FIG_Controller*, FIG_SubWorld* s) { return limb_on(s, kRightArm); }
float left_leg_on(FIG_Controller*, FIG_SubWorld* s) { return limb_on(s, kLeftLeg); }
float right_leg_on(FIG_Controller*, FIG_SubWorld* s) { return limb_on(s, kRightLeg); }
float head_on(FIG_Controller*, FIG_SubWorld* s) { return limb_on(s, kHead); }
float body_on(FIG_Controller*, FIG_SubWorld* s) { return largest_of(s, {121, 120, 119, 118, 117}); }
float left_elbow_on(FIG_Controller*, FIG_SubWorld* s) { return onset_detector(s, 10); }
float right_elbow_on(FIG_Controller*, FIG_SubWorld* s) { return onset_detector(s, 20); }
float left_knee_on(FIG_Controller*, FIG_SubWorld* s) { return onset_detector(s, 15); }
float right_knee_on(FIG_Controller*, FIG_SubWorld* s) { return onset_detector(s, 25); }

// ------------------------------------------------------ jerk and dominance

// How sharply a joint turned back: the step between its last two changes
// when their signs differ.
float jerk(const FIG_SubWorld* s, int j)
{
    // The turn test needs a strict sign on the previous change, so a previous change of 0 never
    // counts. For example p = 0.2 followed by c = -0.1 turns and gives 0.3.
    const float c = subworld_controller_change(s, j);
    const float p = controller_previous_change(subworld_controller(s, j));
    const bool turned = (p < 0 && c >= 0) || (p > 0 && c <= 0);
    return turned ? std::fabs(c - p) : 0.0f;
}

float left_arm_jerk(FIG_Controller*, FIG_SubWorld* s)
{
    // Twice the sharpest turn among the left-arm joints, then SF_smooth.
    return static_cast<float>(SF_smooth(2 * max_over(kLeftArm, [&](int j) { return jerk(s, j); })));
}

// Which of head, left arm, right arm, left leg and right leg has the most
// energy (0..4), or 5 when none leads.
float dominance(FIG_Controller*, FIG_SubWorld* s)
{
    const int ids[5] = {97, 41, 44, 48, 51};
    int best = 0;
    bool all_equal = true;
    // Each id is checked against the first for equality and against the current best. Only a
    // strictly larger value moves best, so ties go to the earlier id: values 0.1, 0.3, 0.3, 0.2, 0
    // give 1.
    for (int i = 1; i < 5; ++i) {
        if (value(s, ids[i]) != value(s, ids[0]))
            all_equal = false;
        if (value(s, ids[i]) > value(s, ids[best]))
            best = i;
    }
    // 5 only when all five values match exactly; otherwise the leading index, which is 0 when the
    // first id leads.
    return all_equal ? 5.0f : static_cast<float>(best);
}

// --------------------------------------------------------- sketch, scrub

template <typename Keep>
float joint_sum_mod1(const FIG_SubWorld* s, Keep keep)
{
    // Sums the values of kept ids whose slots hold joints, then keeps the fractional part. A sum
    // of 2.3 gives 0.3, and a negative sum stays negative under fmod.
    double sum = 0;
    for (int i = 1; i < FIG_JOINT_IDS; ++i)
        if (keep(i) && holds_joint(s, i))
            sum += value(s, i);
    return static_cast<float>(std::fmod(sum, 1.0));
}

// x takes odd ids and y takes even ids, so each joint feeds exactly one sketch axis.
float sketch_x(FIG_Controller*, FIG_SubWorld* s) { return joint_sum_mod1(s, [](int i) { return i % 2 == 1; }); }
float sketch_y(FIG_Controller*, FIG_SubWorld* s) { return joint_sum_mod1(s, [](int i) { return i % 2 == 0; }); }
// The three scrub axes split the ids by their remainder mod 3, again one axis per joint.
float scrub_x(FIG_Controller*, FIG_SubWorld* s) { return joint_sum_mod1(s, [](int i) { return i % 3 == 0; }); }
float scrub_y(FIG_Controller*, FIG_SubWorld* s) { return joint_sum_mod1(s, [](int i) { return i % 3 == 1; }); }
float scrub_z(FIG_Controller*, FIG_SubWorld* s) { return joint_sum_mod1(s, [](int i) { return i % 3 == 2; }); }

// -------------------------------------------------------------- selectors

float world_selector(FIG_Controller* c, FIG_SubWorld* s)
{
    // 1 only in the world whose index equals the controller id minus 180, for example id 183 in
    // world 3. It is 0 without a subworld or a world.
    return s && s->world && c->id - 180 == s->world->index ? 1.0f : 0.0f;
}

float subworld_selector(FIG_Controller* c, FIG_SubWorld* s)
{
    // The same test against the subworld index, with an offset of 188.
    return s && c->id - 188 == s->index ? 1.0f : 0.0f;
}

// What a scene parameter drives lies outside: it hands back its own
// previous value, so presets are what move it.
float scene_parameter(FIG_Controller* c, FIG_SubWorld*)
{
    return c->previous_value;
}

float blocks_gong(FIG_Controller*, FIG_SubWorld* s)
{
    return smoothed(s, 193);
}

// The name-to-function table that controller_movement_compute_by_name searches in order; the first
// entry with a matching name wins.
const struct {
    const char* name;
    FIG_ComputeFn fn;
} kComputes[] = {
    {"spread", spread},
    {"body_trace", body_trace},
    {"left_arm_trace", left_arm_trace},
    {"right_arm_trace", right_arm_trace},
    {"left_leg_trace", left_leg_trace},
    {"right_leg_trace", right_leg_trace},
    {"head_azimuth", head_azimuth},
    {"head_elevation", head_elevation},
    {"left_arm_azimuth", left_arm_azimuth},
    {"left_arm_elevation", left_arm_elevation},
    {"right_arm_azimuth", right_arm_azimuth},
    {"right_arm_elevation", right_arm_elevation},
    {"left_leg_azimuth", left_leg_azimuth},
    {"left_leg_elevation", left_leg_elevation},
    {"right_leg_azimuth", right_leg_azimuth},
    {"right_leg_elevation", right_leg_elevation},
    {"head_deflection", head_deflection},
    {"head_energy", head_energy},
    {"hand_dir", hand_dir},
    {"left_arm_jerk", left_arm_jerk},
    {"dominance", dominance},
    {"sketch_x", sketch_x},
    {"sketch_y", sketch_y},
    {"scrub_x", scrub_x},
    {"scrub_y", scrub_y},
    {"scrub_z", scrub_z},
    {"left_arm_stop", left_arm_stop},
    {"right_arm_stop", right_arm_stop},
    {"left_leg_stop", left_leg_stop},
    {"right_leg_stop", right_leg_stop},
    {"head_stop", head_stop},
    {"body_stop", body_stop},
    {"left_elbow_stop", left_elbow_stop},
    {"right_elbow_stop", right_elbow_stop},
    {"left_knee_stop", left_knee_stop},
    {"right_knee_stop", right_knee_stop},
    {"left_arm_on", left_arm_on},
    {"right_arm_on", right_arm_on},
    {"left_leg_on", left_leg_on},
    {"right_leg_on", right_leg_on},
    {"head_on", head_on},
    {"body_on", body_on},
    {"left_elbow_on", left_elbow_on},
    {"right_elbow_on", right_elbow_on},
    {"left_knee_on", left_knee_on},
    {"right_knee_on", right_knee_on},
    {"left_arm_abs_velocity", left_arm_abs_velocity},
    {"right_arm_abs_velocity", right_arm_abs_velocity},
    {"left_leg_abs_velocity", left_leg_abs_velocity},
    {"right_leg_abs_velocity", right_leg_abs_velocity},
    {"head_abs_velocity", head_abs_velocity},
    {"body_abs_velocity", body_abs_velocity},
    {"left_elbow_abs_velocity", left_elbow_abs_velocity},
    {"right_elbow_abs_velocity", right_elbow_abs_velocity},
    {"left_knee_abs_velocity", left_knee_abs_velocity},
    {"right_knee_abs_velocity", right_knee_abs_velocity},
    {"left_elbow_velocity", left_elbow_velocity},
    {"right_elbow_velocity", right_elbow_velocity},
    {"left_knee_velocity", left_knee_velocity},
    {"right_knee_velocity", right_knee_velocity},
    {"elbow_flex", controller_gesture_match},
    {"repetition", controller_repetition},
    {"blocks_gong", blocks_gong},
};

// All these names resolve to world_selector, which tells worlds apart by controller id, not by
// name; the subworld list works the same way.
const char* const kWorldSelectors[] = {"world_0", "world_1", "world_2", "world_3",
                                       "world_4", "world_5", "world_6", "world_7"};
const char* const kSubworldSelectors[] = {"subworld_0", "subworld_1", "subworld_2", "subworld_3"};
// Every name here resolves to scene_parameter.
const char* const kSceneParameters[] = {
    "blocks_distance", "blocks_size", "blocks_color", "text_vortex_angle", "text_vortex_jerk", "text_shift",
    "text_cross", "text_slide_1", "text_slide_2", "text_slide_3", "text_slide_4", "text_slide_5", "text_slide_6",
    "text_slide_7", "platon_cube_scale", "platon_tetra_scale", "platon_octa_scale", "platon_dodeca_scale",
    "platon_icosa_scale", "platon_dummy_scale", "platon_earth_rot", "platon_cosmos_rot", "platon_clouds_rot",
    "hands_frame", "planes_height", "planes_distortion", "flowers_swarm_radius", "flowers_growth_1",
    "flowers_growth_2", "flowers_growth_3", "flowers_growth_4", "flowers_angle_1", "flowers_angle_2",
    "flowers_angle_3", "flowers_angle_4",
};

// A linear strcmp over a fixed array, with N taken from the array type.
template <size_t N>
bool listed(const char* const (&names)[N], const char* name)
{
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return std::strcmp(n, name) == 0; });
}

} // namespace

// Tries kComputes first, then the world, subworld and scene name lists; a null or unknown name
// gives nullptr.
FIG_ComputeFn controller_movement_compute_by_name(const char* name)
{
    if (!name)
        return nullptr;
    for (const auto& c : kComputes)
        if (std::strcmp(c.name, name) == 0)
            return c.fn;
    if (listed(kWorldSelectors, name))
        return world_selector;
    if (listed(kSubworldSelectors, name))
        return subworld_selector;
    if (listed(kSceneParameters, name))
        return scene_parameter;
    return nullptr;
}

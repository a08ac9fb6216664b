// The compute functions of set 1 and of the triggers: joint angles, limb
// postures, energies and changes, head direction, symmetry, hands at the
// face, thresholds and hand heights, all read from the subworld's
// controllers and its figure's joint slots.
#include "installation/compute_common.h"
#include "installation/compute_settings.h"
#include "installation/controller_sets.h"
#include "installation/gesture.h"
#include "installation/subworld.h"

#include "runtime/formula.h"

#include <cmath>
#include <cstring>

namespace {

using fig_compute::acos_clamped;
using fig_compute::angle;
using fig_compute::has_slots;
using fig_compute::kOneOverPi;
using fig_compute::kOneOverTwoPi;
using fig_compute::kTwoOverPi;
using fig_compute::len;
using fig_compute::pos;
using fig_compute::value;

// The absolute change of controller i in its last evaluation.
double change(const FIG_SubWorld* s, int i)
{
    return fig_compute::abs_change(s, i);
}

// The z coordinate of slot k's world position; false when it has none.
bool z_of(FIG_SubWorld* s, int k, double* z)
{
    FIG_Node* n = subworld_joint_slot(s, k);
    if (!FIG_node_is_tsf(n))
        return false;
    *z = FIG_node_world_matrix(n)[14];
    return true;
}

// The height in the frame of "skel_root" turned upright.
bool z_upright(FIG_SubWorld* s, int k, double* z)
{
    FIG_Node* n = subworld_joint_slot(s, k);
    // Slot 33 is the root the comment above names. Slot k is expressed in its frame, then turned
    // with π/2 as the x angle before z is read.
    FIG_Node* root = subworld_joint_slot(s, 33);
    if (!FIG_node_is_tsf(n) || !FIG_node_is_tsf(root))
        return false;
    float m[16], turned[16];
    M4_mult(m, FIG_tsf_world_inverse(root), FIG_node_world_matrix(n));
    M4_rotate_xyz_post(turned, m, 1.5707963705062866, 0, 0);
    *z = turned[14];
    return true;
}

// (height of a above b over the length, + 1) / 2; -1 without the slots or a
// length.
float height_ratio(bool found, double za, double zb, double length)
{
    // Example: za 1.2, zb 0.4 and length 1.6 give (0.5 + 1)/2 = 0.75. A rise of a whole length
    // gives 1, a drop of a whole length 0, and equal heights 0.5.
    if (!found || length == 0.0)
        return -1.0f;
    return static_cast<float>(((za - zb) / length + 1.0) / 2.0);
}

// ------------------------------------------------------------------ limbs

struct Limb {
    // Joint ids of one limb, used as controller indices into the subworld and as joint ids for
    // angles.
    int roll, abduct, flexion, middle, end;
};

constexpr Limb kLeftArm {7, 8, 9, 10, 11};
constexpr Limb kRightArm {17, 18, 19, 20, 21};
constexpr Limb kLeftLeg {12, 13, 14, 15, 16};
constexpr Limb kRightLeg {22, 23, 24, 25, 26};

float limb_posture(const FIG_SubWorld* s, const Limb& l, bool left_arm)
{
    float m[16], n[16];
    // The limb's rotation is built from abduct and roll, then turned by flexion. The acos of
    // element 10, times 2/π, maps 0 to 90 degrees of tilt onto 0 to 1.
    M4_rotate_xyz_post(m, M4_identity, angle(s, l.abduct), 0, angle(s, l.roll));
    M4_rotate_xyz(n, m, 0, 0, angle(s, l.flexion));
    const double tilt = acos_clamped(n[10]) * kTwoOverPi;
    // Only the left arm uses its roll value as it is; the right arm and both legs use 1 minus it.
    const double roll = left_arm ? SF_smooth(value(s, l.roll)) : SF_smooth(1.0 - value(s, l.roll));
    const double sum = 2 * SF_smooth(2 * std::fabs(value(s, l.end) - 0.5)) + 7 * (1.0 - value(s, l.middle)) +
                       0.5 * roll + 1.5 * SF_smooth(tilt);
    // The weights 2, 7, 0.5 and 1.5 add to 11, so multiplying by 1/11 gives their weighted mean.
    return static_cast<float>(sum * 0.09090909090909091);
}

double limb_energy(const FIG_SubWorld* s, const Limb& l)
{
    // The weights 3·3 + 7 + 2 add to 18, so multiplying by 1/18 gives the weighted mean of the
    // absolute joint changes.
    return (3 * (change(s, l.end) + change(s, l.flexion) + change(s, l.roll)) + 7 * change(s, l.middle) +
            2 * change(s, l.abduct)) *
           0.05555555555555555;
}

float energy(FIG_Controller* c, const FIG_SubWorld* s, const Limb& l)
{
    const double e = limb_energy(s, l);
    // state[0] accumulates: above 0.007 it gains e plus 0.01, otherwise it loses 0.002 a frame,
    // and it is clamped to 0..1. Example: state 0.5 with e 0.02 gives 0.53; with e 0.001 it gives
    // 0.498.
    double r = e > 0.007 ? e + c->state[0] + 0.01 : c->state[0] - 0.002;
    r = r < 0 ? 0 : r > 1 ? 1 : r;
    c->state[0] = static_cast<float>(r);
    return c->state[0];
}

float changed(double e, double threshold, double factor)
{
    // Example: e 0.05 with factor 0.1 gives 0.007. Anything at or below the threshold gives
    // -0.002.
    return e > threshold ? static_cast<float>(e * factor + 0.002) : -0.002f;
}

float left_arm(FIG_Controller*, FIG_SubWorld* s) { return limb_posture(s, kLeftArm, true); }
float right_arm(FIG_Controller*, FIG_SubWorld* s) { return limb_posture(s, kRightArm, false); }
float left_leg(FIG_Controller*, FIG_SubWorld* s) { return limb_posture(s, kLeftLeg, false); }
float right_leg(FIG_Controller*, FIG_SubWorld* s) { return limb_posture(s, kRightLeg, false); }
float left_arm_energy(FIG_Controller* c, FIG_SubWorld* s) { return energy(c, s, kLeftArm); }
float right_arm_energy(FIG_Controller* c, FIG_SubWorld* s) { return energy(c, s, kRightArm); }
float left_leg_energy(FIG_Controller* c, FIG_SubWorld* s) { return energy(c, s, kLeftLeg); }
float right_leg_energy(FIG_Controller* c, FIG_SubWorld* s) { return energy(c, s, kRightLeg); }
float left_arm_change(FIG_Controller*, FIG_SubWorld* s) { return changed(limb_energy(s, kLeftArm), 0.007, 0.1); }
float right_arm_change(FIG_Controller*, FIG_SubWorld* s) { return changed(limb_energy(s, kRightArm), 0.007, 0.1); }
float left_leg_change(FIG_Controller*, FIG_SubWorld* s) { return changed(limb_energy(s, kLeftLeg), 0.007, 0.1); }
float right_leg_change(FIG_Controller*, FIG_SubWorld* s) { return changed(limb_energy(s, kRightLeg), 0.007, 0.1); }

float head_change(FIG_Controller*, FIG_SubWorld* s)
{
    // Mean absolute change of joints 4, 5 and 6. The mode flag lowers the threshold from 0.007 to
    // 0.00025.
    const double c = (change(s, 4) + change(s, 5) + change(s, 6)) / 3;
    return changed(c, FIG_compute_mode() ? 0.00025 : 0.007, 0.1);
}

float body_change(FIG_Controller*, FIG_SubWorld* s)
{
    return changed((change(s, 27) + change(s, 3)) * 0.5, 0.007, 0.1);
}

float puppet_change(FIG_Controller*, FIG_SubWorld* s)
{
    double sum = 0;
    // Sums joints 3 and 7 to 27, which leaves out 4 to 6, the joints head_change reads: 22 joints
    // scaled by 0.04.
    for (int i = 3; i <= 27; ++i)
        if (i < 4 || i > 6)
            sum += change(s, i);
    const double a = 0.04 * sum;
    return FIG_compute_mode() ? changed(a, 0.00024, 0.2) : changed(a, 0.00001, 0.1);
}

// ------------------------------------------------------------------- head

// The neck's front-back, left-right and rotation joints as one rotation.
void head_matrix(const FIG_SubWorld* s, float* m)
{
    // Joint 5 gives the x angle, 6 the y angle and 4 the z angle.
    M4_rotate_xyz_post(m, M4_identity, angle(s, 5), angle(s, 6), angle(s, 4));
}

float head(FIG_Controller*, FIG_SubWorld* s)
{
    float m[16];
    head_matrix(s, m);
    // With the z axis unturned (element 10 equal to 1) this gives 0; a quarter turn gives 1.
    return static_cast<float>(acos_clamped(m[10]) * kTwoOverPi);
}

float head_horizontal(FIG_Controller*, FIG_SubWorld* s)
{
    float m[16];
    head_matrix(s, m);
    // Maps element 8 from -1..1 onto 0..1; 0.5 when it is 0.
    return static_cast<float>(1.0 - acos_clamped(m[8]) * kOneOverPi);
}

float head_vertical(FIG_Controller*, FIG_SubWorld* s)
{
    float m[16];
    head_matrix(s, m);
    return static_cast<float>(acos_clamped(m[9]) * kOneOverPi);
}

float head_rotz(FIG_Controller* c, FIG_SubWorld* s)
{
    float m[16];
    head_matrix(s, m);
    float v[3] = {m[4], m[5], 0};
    // Near vertical the heading has no direction: keep the value.
    if ((std::fabs(v[0]) < 0.0001f && std::fabs(v[1]) < 0.0001f) || !V3_normalize(v))
        return c->value;
    // b lies in 0..0.5, and the sign of x picks the half. Example: v = (1, 0) gives b 0.25 and so
    // 0.75; v = (0, 1) gives 0.5.
    const double b = acos_clamped(v[1]) * kOneOverTwoPi;
    return static_cast<float>(v[0] > 0 ? 0.5 + b : 0.5 - b);
}

// --------------------------------------------------------- symmetry, eyes

float arm_symetry(FIG_Controller*, FIG_SubWorld* s)
{
    float h1[3], h2[3], w1[3], w2[3], e1[3], e2[3];
    // Slots 28/29, 11/21 and 10/20 are taken in slot 33's frame. Any missing one gives 0.
    if (!pos(s, 28, 33, h1) || !pos(s, 29, 33, h2) || !pos(s, 11, 33, w1) || !pos(s, 21, 33, w2) ||
        !pos(s, 10, 33, e1) || !pos(s, 20, 33, e2))
        return 0.0f;
    // Negating x mirrors the second side, so a mirror-symmetric pose has distance 0 for each pair.
    for (float* right : {h2, w2, e2})
        right[0] = -right[0];
    const double le = len(s, 10), lw = len(s, 11), lh = len(s, 28);
    // Each pair's distance is divided by a reach built from the lengths of slots 10, 11 and 28.
    // Any zero reach gives 0 instead of a division by zero.
    const double hands = 3 * lh + 3 * lw + 3.8 * le, wrists = 3 * lw + 3.8 * le, elbows = 3.8 * le;
    if (hands == 0 || wrists == 0 || elbows == 0)
        return 0.0f;
    const double sum = V3_distance(h1, h2) / hands + V3_distance(w1, w2) / wrists + V3_distance(e1, e2) / elbows;
    return static_cast<float>(SF_smooth(sum / 3));
}

float leg_symetry(FIG_Controller*, FIG_SubWorld*)
{
    return 0.0f;
}

double squared(const float* p)
{
    return static_cast<double>(p[0]) * p[0] + static_cast<double>(p[1]) * p[1] + static_cast<double>(p[2]) * p[2];
}

float closed_eye(FIG_Controller*, FIG_SubWorld* s)
{
    float a[3], b[3];
    // Slots 28 and 29 are taken in slot 0's frame. Without the joint slots, or when either is
    // missing, the result is 0.
    if (!has_slots(s) || !pos(s, 28, 0, a) || !pos(s, 29, 0, b))
        return 0.0f;
    float eye[3];
    FIG_closed_eye_ellipsoid(eye);
    for (float* p : {a, b})
        for (int k = 0; k < 3; ++k)
            p[k] = FIG_compute_mode() ? p[k] * (k < 2 ? 0.3846154f : 0.5f) : p[k] / eye[k];
    return squared(a) <= 0.04 && squared(b) <= 0.04 ? 1.0f : 0.0f;
}

float one_eye_closed(FIG_Controller*, FIG_SubWorld* s)
{
    float a[3], b[3];
    if (!has_slots(s) || !pos(s, 28, 32, a) || !pos(s, 29, 32, b))
        return 0.0f;
    // Each position in slot 32's frame is scaled, with the factors chosen by the mode flag. Here
    // one point within 0.2 is enough for 1.
    const float x = FIG_compute_mode() ? 0.5555556f : 0.35714287f;
    const float yz = FIG_compute_mode() ? 0.2857143f : 0.22222222f;
    for (float* p : {a, b}) {
        p[0] *= x;
        p[1] *= yz;
        p[2] *= yz;
    }
    return squared(a) <= 0.04 || squared(b) <= 0.04 ? 1.0f : 0.0f;
}

float vortex_trigger(FIG_Controller*, FIG_SubWorld* s)
{
    // Reads controller 2's value, the same input paint_trigger uses with a band of 0.4 to 0.9.
    return value(s, 2) > 0.7f ? 1.0f : 0.0f;
}

float paint_trigger(FIG_Controller*, FIG_SubWorld* s)
{
    const float v = value(s, 2);
    return v > 0.4f && v < 0.9f ? 1.0f : 0.0f;
}

// --------------------------------------------------------------- triggers

float not_vortex_trigger(FIG_Controller*, FIG_SubWorld* s) { return 1.0f - value(s, 58); }
// The complement of controller 62's value.
float not_paint_trigger(FIG_Controller*, FIG_SubWorld* s) { return 1.0f - value(s, 62); }

// Height of joint a above joint b over the given lengths.
float tz(FIG_SubWorld* s, int a, int b, double length)
{
    double za = 0, zb = 0;
    // All three lookups must succeed; otherwise height_ratio gives -1.
    const bool found = has_slots(s) && z_of(s, a, &za) && z_of(s, b, &zb);
    return height_ratio(found, za, zb, length);
}

float tz_upright(FIG_SubWorld* s, int a, int b, double length)
{
    double za = 0, zb = 0;
    const bool found = has_slots(s) && z_upright(s, a, &za) && z_upright(s, b, &zb);
    return height_ratio(found, za, zb, length);
}

// Wrists are measured over the sum of two slot lengths, elbows over one.
float tz_left_wrist(FIG_Controller*, FIG_SubWorld* s) { return tz(s, 11, 7, len(s, 11) + len(s, 10)); }
float tz_right_wrist(FIG_Controller*, FIG_SubWorld* s) { return tz(s, 21, 17, len(s, 21) + len(s, 20)); }
float tz_left_elbow(FIG_Controller*, FIG_SubWorld* s) { return tz(s, 10, 7, len(s, 10)); }
float tz_right_elbow(FIG_Controller*, FIG_SubWorld* s) { return tz(s, 20, 17, len(s, 20)); }
// Only the ankles use the upright root frame; knees use world z.
float tz_left_ankle(FIG_Controller*, FIG_SubWorld* s) { return tz_upright(s, 16, 12, len(s, 16) + len(s, 15)); }
float tz_right_ankle(FIG_Controller*, FIG_SubWorld* s) { return tz_upright(s, 26, 22, len(s, 26) + len(s, 25)); }
float tz_left_knee(FIG_Controller*, FIG_SubWorld* s) { return tz(s, 15, 12, len(s, 15)); }
float tz_right_knee(FIG_Controller*, FIG_SubWorld* s) { return tz(s, 25, 22, len(s, 25)); }

// Which third of its range a wrist is in.
float third(const FIG_SubWorld* s, int joint, int which)
{
    const float v = value(s, joint);
    // Example: 0.5 is above 1/3 and not above 2/3, so it falls in third 1, and only the mid
    // triggers give 1.
    const int at = v <= 1.0f / 3 ? 0 : v <= 2.0f / 3 ? 1 : 2;
    return at == which ? 1.0f : 0.0f;
}

float l_hand_in_trigger(FIG_Controller*, FIG_SubWorld* s) { return third(s, 11, 0); }
float l_hand_mid_trigger(FIG_Controller*, FIG_SubWorld* s) { return third(s, 11, 1); }
float l_hand_out_trigger(FIG_Controller*, FIG_SubWorld* s) { return third(s, 11, 2); }
float r_hand_in_trigger(FIG_Controller*, FIG_SubWorld* s) { return third(s, 21, 0); }
float r_hand_mid_trigger(FIG_Controller*, FIG_SubWorld* s) { return third(s, 21, 1); }
float r_hand_out_trigger(FIG_Controller*, FIG_SubWorld* s) { return third(s, 21, 2); }

// The compute functions by the name used in controller files.
const struct {
    const char* name;
    FIG_ComputeFn fn;
} kComputes[] = {
    {"left_arm", left_arm},
    {"left_arm_energy", left_arm_energy},
    {"left_arm_change", left_arm_change},
    {"right_arm", right_arm},
    {"right_arm_energy", right_arm_energy},
    {"right_arm_change", right_arm_change},
    {"arm_symetry", arm_symetry},
    {"left_leg", left_leg},
    {"left_leg_energy", left_leg_energy},
    {"left_leg_change", left_leg_change},
    {"right_leg", right_leg},
    {"right_leg_energy", right_leg_energy},
    {"right_leg_change", right_leg_change},
    {"leg_symetry", leg_symetry},
    {"head", head},
    {"head_change", head_change},
    {"body_change", body_change},
    {"closed_eye", closed_eye},
    {"one_eye_closed", one_eye_closed},
    {"vortex_trigger", vortex_trigger},
    {"paint_trigger", paint_trigger},
    {"head_horizontal", head_horizontal},
    {"head_vertical", head_vertical},
    {"puppet_change", puppet_change},
    {"head_rotz", head_rotz},
    {"not_vortex_trigger", not_vortex_trigger},
    {"not_paint_trigger", not_paint_trigger},
    {"tz_left_wrist", tz_left_wrist},
    {"tz_right_wrist", tz_right_wrist},
    {"tz_left_elbow", tz_left_elbow},
    {"tz_right_elbow", tz_right_elbow},
    {"tz_left_ankle", tz_left_ankle},
    {"tz_right_ankle", tz_right_ankle},
    {"tz_left_knee", tz_left_knee},
    {"tz_right_knee", tz_right_knee},
    {"l_hand_in_trigger", l_hand_in_trigger},
    {"l_hand_mid_trigger", l_hand_mid_trigger},
    {"l_hand_out_trigger", l_hand_out_trigger},
    {"r_hand_in_trigger", r_hand_in_trigger},
    {"r_hand_mid_trigger", r_hand_mid_trigger},
    {"r_hand_out_trigger", r_hand_out_trigger},
};

} // namespace

FIG_ComputeFn controller_compute_by_name(const char* name)
{
    // Linear search by exact name. Names not found here, and a null name, go on to the movement
    // set's lookup.
    if (name)
        for (const auto& c : kComputes)
            if (std::strcmp(c.name, name) == 0)
                return c.fn;
    return controller_movement_compute_by_name(name);
}

float controller_joint(FIG_Controller* c, FIG_SubWorld* subworld)
{
    // Without a controller, subworld or ranges, the value stays (0 for no controller).
    if (!c || !subworld || !subworld->ranges)
        return c ? c->value : 0.0f;
    FIG_EntryList* list = subworld->joint_angles.get();
    for (int i = 0; list && i < list->count; ++i) {
        const auto* entry = static_cast<const FIG_JointAngle*>(FIG_entry_list_at(list, i));
        if (entry->id != c->id)
            continue;
        // Normalizes by the joint's range. Example: lower -90 and span 180 turn 0 degrees into
        // 0.5. An id outside 1..FIG_JOINT_IDS-1 or a zero span gives 0.
        if (c->id < 1 || c->id >= FIG_JOINT_IDS || subworld->ranges->span[c->id] == 0.0f)
            return 0.0f;
        return (entry->degrees - subworld->ranges->lower[c->id]) / subworld->ranges->span[c->id];
    }
    // Only the first entry with the controller's id is used.
    return c->value; // no entry: the joint keeps its value
}

float controller_gesture_matcher(FIG_Controller* c, FIG_SubWorld* subworld)
{
    FIG_Gesture* g = c ? c->gesture.get() : nullptr;
    if (!g)
        return 0.0f;
    // The gesture is bound to the subworld's figure before every match, or to null when there is
    // no subworld.
    FIG_gesture_bind(g, subworld ? subworld->figure : nullptr);
    const float match = FIG_gesture_match(g);
    // A nonzero test_type returns the match score; otherwise all_matched is returned as a float.
    return g->test_type ? match : static_cast<float>(g->all_matched);
}

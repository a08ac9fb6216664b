// Posing the puppet: joint lists, sensors from the tracker frame, joint
// angles from the sensors, mirroring, the rest pose and the channel table.
#include "installation/puppet.h"

#include "installation/figure_walk.h"
#include "installation/puppet_settings.h"
#include "installation/tracker_store.h"
#include "report/report.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Degrees are turned into radians for the tracker's angles; kDeg turns radians back into degrees
// for the limb angles.
constexpr double kDegreesToRadians = 0.017453293005625408;
constexpr double kDeg = 57.29577791868204173;
// The root and head steps convert with 180/pi as 1/pi in float times 180.
constexpr double kRootDeg = 0.318309873f * 180.0;
// A quarter turn in radians: it turns each sensor about y and the head matrix about z.
constexpr float kQuarterTurn = 1.5707963705062866f;
// Raw joint bounds are scaled by this factor, so a raw 254 becomes 1.0 and 127 becomes 0.5.
constexpr double kRawScale = 0.003937007874015748; // 1/254

// acos and asin of rounded matrix elements may be handed a little more than 1.
double acos_clamped(double x)
{
    return std::acos(x < -1.0 ? -1.0 : x > 1.0 ? 1.0 : x);
}

// Scales v to length 1; false, v unchanged, when it has no usable length.
bool unit(float* v)
{
    const double length = std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                                     static_cast<double>(v[2]) * v[2]);
    // Written with ! and >= so that a NaN length also fails. A failing vector keeps its values,
    // and callers then leave their joints alone.
    if (!(length >= 1e-7) || !std::isfinite(length))
        return false;
    for (int k = 0; k < 3; ++k)
        v[k] = static_cast<float>(v[k] / length);
    return true;
}

// The id lookup is kept only when the node is a JOINT; any other kind gives null.
FIG_Node* joint(FIG_Node* root, int id)
{
    FIG_Node* node = FIG_find_by_id(root, id);
    return FIG_node_type(node) == FIG_JOINT ? node : nullptr;
}

FIG_Node* tracker(FIG_Node* root, int id)
{
    FIG_Node* node = FIG_find_by_id(root, id);
    return FIG_node_type(node) == FIG_TRACKER ? node : nullptr;
}

// Matrices are 16 floats with the translation at elements 12 to 14.
const float* translation(const float* m)
{
    return m + 12;
}

// Step 2: every tracker placed in the skeleton's frame, through the wrist
// tracker whose place in the skeleton is known.
bool trackers_place(FIG_Node* root)
{
    FIG_Node* wrist = tracker(root, PUPPET_WRIST_TRACKER);
    if (!wrist)
        return false;
    float m[16], t[16];
    M4_copy(m, M4_identity);
    for (FIG_Node* n = wrist; n; n = FIG_node_tsf_ancestor(n)) {
        M4_mult(t, FIG_tsf_local(n), m);
        M4_copy(m, t);
        if (FIG_node_id(n) == PUPPET_SKEL_ROOT)
            break;
    }
    float inverse[16];
    M4_invert(inverse, FIG_tracker_sensor(wrist));
    M4_mult(t, m, inverse);
    FIG_tree_update_trackers(root, t);
    return true;
}

struct UpperLimb {
    int roll, abduct, flexion, middle, tracker;
};

// Step 4: roll and abduction from the direction of the upper tracker.
void upper_limb(FIG_Node* root, const UpperLimb& l)
{
    FIG_Node* roll = joint(root, l.roll);
    FIG_Node* abduct = joint(root, l.abduct);
    FIG_Node* upper = tracker(root, l.tracker);
    if (!roll || !abduct || !upper)
        return;
    float t[16];
    // Gives the upper tracker's placed matrix in the frame of the abduction joint at rest; its
    // translation then serves as the limb's direction.
    M4_mult(t, FIG_tsf_rest_world_inverse(abduct), FIG_tracker_placed(upper));
    float v[3] = {t[12], t[13], t[14]};
    if (!unit(v))
        return;
    float w[3] = {v[0], v[1], 0.0f};
    if (!unit(w))
        return;
    // Example: v = (1, 0, 0) gives an abduction of acos(0) = 90 degrees (positive, since v[1] is
    // not negative). Then w = (1, 0, 0) gives c = acos(0), a roll of +90. A v along z leaves w
    // without length, and nothing is set.
    double a = acos_clamped(v[2]) * kDeg;
    if (v[1] < 0)
        a = -a;
    const double c = w[1] >= 0 ? acos_clamped(w[1]) : -acos_clamped(-w[1]);
    double r = c * kDeg;
    if (w[0] < 0)
        r = -r;
    FIG_joint_value_set(abduct, a);
    FIG_joint_value_set(roll, r);
    // Flexion is set to 0 and the middle joint to its maximum: bend_set measures from exactly that
    // pose.
    FIG_joint_value_set(joint(root, l.flexion), 0);
    FIG_joint_to_max(joint(root, l.middle));
}

// The middle joint's bend and the flexion from a direction in the middle
// joint's frame (posed at its maximum, flexion 0).
void bend_set(FIG_Node* flexion, FIG_Node* middle, float* v)
{
    if (!unit(v))
        return;
    float w[3] = {v[0], v[1], 0.0f};
    if (!unit(w))
        return;
    // Example: with a middle maximum of 120 and v = (1, 0, 0), the bend is 120 - 90 = 30, w = (1,
    // 0, 0) gives acos(-0) = 90, and because w[0] >= 0 the flexion becomes -90.
    const double bend = FIG_joint_max(middle) - acos_clamped(v[2]) * kDeg;
    double f = acos_clamped(-w[1]) * kDeg;
    if (w[0] >= 0)
        f = -f;
    FIG_joint_value_set(middle, bend);
    FIG_joint_value_set(flexion, f);
}

struct LowerLimb {
    int flexion, middle, upper, lower;
    // Only lower_leg reads this name; the arms pass null.
    const char* tracker_tsf; // legs: the lower tracker's mount
};

// Step 6: the lower arm's direction, moved to start at the elbow.
void lower_arm(FIG_Node* root, const LowerLimb& l)
{
    FIG_Node* flexion = joint(root, l.flexion);
    FIG_Node* elbow = joint(root, l.middle);
    FIG_Node* upper = tracker(root, l.upper);
    FIG_Node* lower = tracker(root, l.lower);
    if (!flexion || !elbow || !upper || !lower)
        return;
    float m[16], t[16];
    M4_copy(m, FIG_tracker_placed(lower));
    // Shifts the lower tracker by the offset from the upper tracker to the elbow, so its position
    // is measured from the elbow and not from the upper tracker.
    for (int k = 0; k < 3; ++k)
        m[12 + k] += translation(FIG_node_world_matrix(elbow))[k] - translation(FIG_tracker_placed(upper))[k];
    M4_mult(t, FIG_tsf_world_inverse(elbow), m);
    float v[3] = {t[12], t[13], t[14]};
    bend_set(flexion, elbow, v);
}

// Step 7: the lower leg from the way between its two trackers, seen from
// the knee and its tracker's mount.
void lower_leg(FIG_Node* root, const LowerLimb& l)
{
    FIG_Node* flexion = joint(root, l.flexion);
    FIG_Node* knee = joint(root, l.middle);
    FIG_Node* upper = tracker(root, l.upper);
    FIG_Node* lower = tracker(root, l.lower);
    FIG_Node* mount = FIG_find_by_name(root, l.tracker_tsf);
    if (!flexion || !knee || !upper || !lower || !FIG_node_is_tsf(mount))
        return;
    float s[3], turned[3], v[3];
    // Only the difference of the two tracker positions is used, turned as a vector into the knee's
    // frame and then through the inverse rest transform of the tracker's mount.
    V3_sub(s, translation(FIG_tracker_placed(lower)), translation(FIG_tracker_placed(upper)));
    M4_transform_vector(turned, FIG_tsf_world_inverse(knee), s);
    M4_transform_vector(v, FIG_tsf_rest_inverse(mount), turned);
    bend_set(flexion, knee, v);
}

// Step 8: the neck joints from the head tracker seen from the wrist tracker.
void head(FIG_Node* root)
{
    FIG_Node* head_tracker = tracker(root, PUPPET_HEAD_TRACKER);
    FIG_Node* wrist = tracker(root, PUPPET_WRIST_TRACKER);
    if (!head_tracker || !wrist)
        return;
    const PuppetSettings& p = puppet_settings_mutable();
    float d[16], s[16], turned[16];
    M4_mult(d, FIG_tracker_placed(head_tracker), p.head_matrix);
    M4_mult(s, FIG_tsf_world_inverse(wrist), d);
    // The translation is zeroed so that only the rotation is decomposed.
    s[12] = s[13] = s[14] = 0.0f;
    M4_rotate_xyz(turned, s, 0, 0, kQuarterTurn);
    float first, second, third;
    M4_decompose(turned, &first, &second, &third);
    // On a non-finite angle, joints 4, 5 and 6 keep the 0 that puppet_pose_update gave them before
    // this step.
    if (!std::isfinite(first) || !std::isfinite(second) || !std::isfinite(third))
        return;
    FIG_joint_value_set(joint(root, 4), third * kRootDeg);
    FIG_joint_value_set(joint(root, 6), first * kRootDeg);
    FIG_joint_value_set(joint(root, 5), -second * kRootDeg);
}

// Step 9: the root joints from the wrist tracker's heading and its place
// along the x range.
void root_joints(FIG_Node* root)
{
    FIG_Node* wrist = tracker(root, PUPPET_WRIST_TRACKER);
    if (!wrist)
        return;
    const PuppetSettings& p = puppet_settings_mutable();
    float w[16];
    M4_mult(w, p.wrist_matrix, FIG_tracker_sensor(wrist));
    // The second matrix column, flattened onto the xy plane, gives the heading. For v = (0, 1, 0)
    // joint ROOT_Z gets 90 - 90 = 0, and for v = (1, 0, 0) it gets 90.
    float v[3] = {w[4], w[5], 0.0f};
    if (unit(v))
        FIG_joint_value_set(joint(root, PUPPET_ROOT_Z), 90.0 - acos_clamped(v[0]) * kRootDeg);
    const double scale = p.dimension_scale;
    // Example: scale 1, low 0, high 2 and w[12] = 0.5 give e = 0.25, a quarter of the way from the
    // joint's minimum to its maximum. Equal bounds divide by zero: a NaN becomes 0, and an
    // infinity is clamped to 0 or 1.
    double e = (w[12] - scale * p.range_skel_x_low) / (scale * (p.range_skel_x_high - p.range_skel_x_low));
    if (std::isnan(e))
        e = 0;
    e = e < 0 ? 0 : e > 1 ? 1 : e;
    FIG_Node* x = joint(root, PUPPET_ROOT_X);
    FIG_joint_value_set(x, FIG_joint_min(x) + (FIG_joint_max(x) - FIG_joint_min(x)) * e);
}

float raw_fraction(int raw)
{
    return static_cast<float>(raw * kRawScale);
}

// 1 / (high - low), or 0 for an empty range.
float raw_factor(float low, float high)
{
    const float span = high - low;
    // A raw range whose ends are equal gives factor 0 instead of an infinity.
    return span != 0.0f ? 1.0f / span : 0.0f;
}

} // namespace

// Returns list->count even when some ids were not joints (each is reported and skipped), and 0 for
// a null list or entries. A count of 0 or less changes nothing.
int FIG_pack_joint_list_set(const FIG_PackJointList* list, FIG_Node* figure)
{
    if (!list || !list->entries)
        return 0;
    for (int32_t i = 0; i < list->count; ++i) {
        FIG_Node* node = FIG_find_by_id(figure, list->entries[i].id);
        if (FIG_node_type(node) == FIG_JOINT)
            FIG_joint_value_set(node, list->entries[i].value);
        else
            Report_out("FIG_pack_joint_list_set: can't access joint id %d\n", list->entries[i].id);
    }
    return list->count;
}

void puppet_update_sensors(FIG_Node* root)
{
    // The lock is always released, even when no frame is there. Samples whose id matches no
    // tracker are skipped.
    const SD_TrackerFrame* frame = SD_tracker_frame_lock();
    if (!frame) {
        SD_tracker_frame_unlock();
        return;
    }
    const PuppetSettings& p = puppet_settings_mutable();
    float s[16], t[16];
    M4_rotate_xyz_post(s, M4_identity, 0, kQuarterTurn, 0);
    for (int32_t i = 0; i < frame->count; ++i) {
        const SD_TrackerSample& sample = frame->samples[i];
        FIG_Node* node = FIG_tracker_find(root, sample.id);
        if (!node)
            continue;
        // The sensor rotation is built from the sample's angles, with the third negated, applied
        // after the quarter turn about y. The position is scaled by dimension_scale, and
        // ref_matrix is applied in front of the result.
        M4_rotate_xyz(t, s, sample.angles[0] * kDegreesToRadians, sample.angles[1] * kDegreesToRadians,
                      -sample.angles[2] * kDegreesToRadians);
        for (int k = 0; k < 3; ++k)
            t[12 + k] = p.dimension_scale * sample.position[k];
        M4_mult_affine(FIG_tracker_sensor(node), p.ref_matrix, t);
    }
    SD_tracker_frame_unlock();
}

void puppet_pose_update(FIG_Node* root)
{
    if (!root)
        return;
    puppet_update_sensors(root);
    if (!trackers_place(root))
        return;
    // Joints 2, 1, 4, 6 and 5 are zeroed each frame, so any that the later steps skip stay at 0.
    for (int id : {2, 1, 4, 6, 5})
        FIG_joint_value_set(joint(root, id), 0);
    const UpperLimb uppers[] = {
        {17, 18, 19, 20, 33}, {7, 8, 9, 10, 37}, {22, 23, 24, 25, 35}, {12, 13, 14, 15, 39}};
    for (const UpperLimb& l : uppers)
        upper_limb(root, l);
    // The lower steps read the elbow's and knee's world matrices, which depend on the upper values
    // just set. Without this update they would measure from the previous frame's pose.
    FIG_tree_update_matrices(root);
    lower_arm(root, {19, 20, 33, 34, nullptr});
    lower_arm(root, {9, 10, 37, 38, nullptr});
    lower_leg(root, {24, 25, 35, 36, "r_lower_leg_tracker_tsf"});
    lower_leg(root, {14, 15, 39, 40, "l_lower_leg_tracker_tsf"});
    head(root);
    root_joints(root);
}

void puppet_mirror_left_to_right(FIG_Node* root)
{
    // Ids 7 to 16 are copied to 17 to 26. Ids 7, 9, 12 and 14 are negated: left 9 at 30 makes
    // right 19 equal to -30. A pair is skipped when either side is not a joint.
    for (int i = 7; i <= 16; ++i) {
        FIG_Node* left = joint(root, i);
        FIG_Node* right = joint(root, i + 10);
        if (!left || !right)
            continue;
        const bool negated = i == 7 || i == 9 || i == 12 || i == 14;
        FIG_joint_value_set(right, negated ? -FIG_joint_value(left) : FIG_joint_value(left));
    }
}

void puppet_rest_pose(FIG_Node* node)
{
    FIG_walk(node, [](FIG_Node* n) {
        if (n->kind != FIG_JOINT)
            return;
        // Joints named as elbows or knees go to their maximum; every other joint goes to 0.
        for (const char* bent : {"l_elbow", "r_elbow", "l_knee", "r_knee"})
            if (std::strcmp(n->name, bent) == 0) {
                FIG_joint_to_max(n);
                return;
            }
        FIG_joint_value_set(n, 0);
    });
}

void puppet_channel_table(FIG_Node* node, PuppetChannel table[PUPPET_CHANNEL_ENTRIES])
{
    if (!table)
        return;
    FIG_walk(node, [&](FIG_Node* n) {
        // Only joints with ids 1 to 27 fill the table, indexed by id. The table must therefore
        // hold at least 28 entries, and other ids are left untouched.
        if (n->kind != FIG_JOINT || n->id < 1 || n->id > 27)
            return;
        PuppetChannel& c = table[n->id];
        c.min = static_cast<float>(FIG_joint_min(n));
        c.max = static_cast<float>(FIG_joint_max(n));
        c.span = c.max - c.min;
        c.low_a = raw_fraction(FIG_joint_raw_low(n));
        c.high_a = raw_fraction(FIG_joint_raw_high(n));
        c.factor_a = raw_factor(c.low_a, c.high_a);
        c.low_b = raw_fraction(FIG_joint_raw_low_b(n));
        c.high_b = raw_fraction(FIG_joint_raw_high_b(n));
        c.factor_b = raw_factor(c.low_b, c.high_b);
        c.enabled = static_cast<float>(FIG_joint_enabled(n));
    });
}

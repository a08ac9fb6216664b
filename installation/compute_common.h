#pragma once
// What every compute function of the built-in controllers reads from its
// subworld: other controllers' values and changes, joint angles, the nodes
// in the joint slots with their lengths and positions. Empty slots read as
// 0; positions report whether both nodes were there.
#include "installation/subworld.h"

#include "runtime/matrix.h"

#include <cmath>

namespace fig_compute {

constexpr double kToRadians = 0.017453292;
constexpr double kTwoOverPi = 0.6366197546520227;
constexpr double kOneOverPi = 0.31830987732601135;
constexpr double kOneOverTwoPi = 0.15915493866300567;

inline float value(const FIG_SubWorld* s, int i)
{
    return subworld_controller_value(s, i);
}

inline double abs_change(const FIG_SubWorld* s, int i)
{
    return std::fabs(subworld_controller_change(s, i));
}

inline float smoothed(const FIG_SubWorld* s, int i)
{
    return controller_smoothed(subworld_controller(s, i));
}

// Joint id's angle in radians.
inline double angle(const FIG_SubWorld* s, int i)
{
    return subworld_joint_angle(s, i) * kToRadians;
}

// acos of a matrix element that rounding may carry past 1.
inline double acos_clamped(double x)
{
    return std::acos(x < -1.0 ? -1.0 : x > 1.0 ? 1.0 : x);
}

inline bool has_slots(const FIG_SubWorld* s)
{
    return s && s->joint_slots;
}

inline float len(const FIG_SubWorld* s, int k)
{
    return FIG_tsf_length(subworld_joint_slot(s, k));
}

// The world position of slot k's node; false when the slot holds no node of
// the transform family.
inline bool world_pos(const FIG_SubWorld* s, int k, float* out)
{
    FIG_Node* n = subworld_joint_slot(s, k);
    if (!FIG_node_is_tsf(n))
        return false;
    const float* m = FIG_node_world_matrix(n);
    out[0] = m[12], out[1] = m[13], out[2] = m[14];
    return true;
}

// The position of slot k's node in the frame of slot j's node; false when
// either slot is empty or not of the transform family.
inline bool pos(const FIG_SubWorld* s, int k, int j, float* out)
{
    FIG_Node* a = subworld_joint_slot(s, k);
    FIG_Node* b = subworld_joint_slot(s, j);
    if (!FIG_node_is_tsf(a) || !FIG_node_is_tsf(b))
        return false;
    M4_transform_point_to(out, FIG_tsf_world_inverse(b), FIG_node_world_matrix(a) + 12);
    return true;
}

} // namespace fig_compute

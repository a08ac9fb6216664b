// The transform block of the transform family and the joint block: rest
// matrices, joint rotations and the matrix of one node.
#include "installation/figure_internal.h"

#include <cmath>

namespace {

// The conversions the figure files and the puppet were made with.
constexpr float kRestToRadians = 0.0174532924f;
// Rest angles convert in float and joint angles in double. The two pairs are kept apart; swapping
// one for the other changes stored angles in their last bits.
constexpr float kRestToDegrees = 57.2957764f;
constexpr double kJointToRadians = 0.017453293005625408;
constexpr double kJointToDegrees = 57.29577791868204173;

// Rebuilds the rest pair from rotation and length. It applies the three rotations to the identity,
// then sets element 14 to the length, which with row vectors is the shift along z after the
// rotation. Local and world matrices are not touched; they follow on FIG_node_update_matrix.
void rest_update(FIG_Transform* t)
{
    M4_rotate_xyz(t->rest, M4_identity, t->rotation[0], t->rotation[1], t->rotation[2]);
    t->rest[14] = t->length;
    M4_invert(t->rest_inverse, t->rest);
}

// Reader for any matrix of the transform block, chosen by pointer to member. It returns null for
// nodes outside the transform family.
float* matrix_of(FIG_Node* node, M4 FIG_Transform::*field)
{
    FIG_Transform* t = FIG_transform_of(node);
    return t ? t->*field : nullptr;
}

// Writes one matrix only, never its inverse, so a caller setting local, world, rest or rest_world
// sets the matching inverse as well. A null m is ignored.
void matrix_set(FIG_Node* node, M4 FIG_Transform::*field, const float* m)
{
    FIG_Transform* t = FIG_transform_of(node);
    if (t && m)
        M4_copy(t->*field, m);
}

// Multiplies in double, then narrows to float; 90 degrees gives about 1.5707964 radians.
float joint_radians(double degrees)
{
    return static_cast<float>(degrees * kJointToRadians);
}

} // namespace

// ---------------------------------------------------------------- transform

void FIG_tsf_rotation_set(FIG_Node* node, const float* degrees)
{
    if (degrees)
        FIG_tsf_rotation_set_xyz(node, degrees[0], degrees[1], degrees[2]);
}

void FIG_tsf_rotation_set_xyz(FIG_Node* node, double x, double y, double z)
{
    FIG_Transform* t = FIG_transform_of(node);
    if (!t)
        return;
    // Each angle is narrowed to float before the multiply, so rest and joint angles of the same
    // degrees may differ slightly once stored.
    t->rotation[0] = static_cast<float>(x) * kRestToRadians;
    t->rotation[1] = static_cast<float>(y) * kRestToRadians;
    t->rotation[2] = static_cast<float>(z) * kRestToRadians;
    rest_update(t);
}

// degrees must hold three floats; all three are zero for a node outside the transform family. The
// float round trip need not return exactly the degrees that were set.
void FIG_tsf_rotation(const FIG_Node* node, float* degrees)
{
    const FIG_Transform* t = FIG_transform_of(node);
    for (int k = 0; k < 3; ++k)
        degrees[k] = t ? t->rotation[k] * kRestToDegrees : 0.0f;
}

// Changes only element 14 and the inverse. The rotation already in rest stays, even one written
// directly with FIG_tsf_rest_set.
void FIG_tsf_length_set(FIG_Node* node, float length)
{
    FIG_Transform* t = FIG_transform_of(node);
    if (!t)
        return;
    t->length = length;
    t->rest[14] = length;
    M4_invert(t->rest_inverse, t->rest);
}

float FIG_tsf_length(const FIG_Node* node)
{
    const FIG_Transform* t = FIG_transform_of(node);
    return t ? t->length : 0.0f;
}

// Goes through the setter so the rest inverse follows; length 2 with factor 1.5 becomes 3.
void FIG_tsf_length_scale(FIG_Node* node, double factor)
{
    if (FIG_Transform* t = FIG_transform_of(node))
        FIG_tsf_length_set(node, static_cast<float>(t->length * factor));
}

void FIG_tsf_flag_set(FIG_Node* node, int flag)
{
    if (FIG_Transform* t = FIG_transform_of(node))
        t->flag = flag;
}

int FIG_tsf_flag(const FIG_Node* node)
{
    const FIG_Transform* t = FIG_transform_of(node);
    return t ? t->flag : 0;
}

float* FIG_tsf_local(FIG_Node* node) { return matrix_of(node, &FIG_Transform::local); }
void FIG_tsf_local_set(FIG_Node* node, const float* m) { matrix_set(node, &FIG_Transform::local, m); }
float* FIG_tsf_local_inverse(FIG_Node* node) { return matrix_of(node, &FIG_Transform::local_inverse); }
void FIG_tsf_local_inverse_set(FIG_Node* node, const float* m) { matrix_set(node, &FIG_Transform::local_inverse, m); }
float* FIG_node_world_matrix(FIG_Node* node) { return matrix_of(node, &FIG_Transform::world); }
void FIG_node_world_matrix_set(FIG_Node* node, const float* m) { matrix_set(node, &FIG_Transform::world, m); }
float* FIG_tsf_world_inverse(FIG_Node* node) { return matrix_of(node, &FIG_Transform::world_inverse); }
void FIG_tsf_world_inverse_set(FIG_Node* node, const float* m) { matrix_set(node, &FIG_Transform::world_inverse, m); }
float* FIG_tsf_rest(FIG_Node* node) { return matrix_of(node, &FIG_Transform::rest); }
void FIG_tsf_rest_set(FIG_Node* node, const float* m) { matrix_set(node, &FIG_Transform::rest, m); }
float* FIG_tsf_rest_inverse(FIG_Node* node) { return matrix_of(node, &FIG_Transform::rest_inverse); }
void FIG_tsf_rest_inverse_set(FIG_Node* node, const float* m) { matrix_set(node, &FIG_Transform::rest_inverse, m); }
float* FIG_tsf_rest_world(FIG_Node* node) { return matrix_of(node, &FIG_Transform::rest_world); }
void FIG_tsf_rest_world_set(FIG_Node* node, const float* m) { matrix_set(node, &FIG_Transform::rest_world, m); }
float* FIG_tsf_rest_world_inverse(FIG_Node* node) { return matrix_of(node, &FIG_Transform::rest_world_inverse); }
void FIG_tsf_rest_world_inverse_set(FIG_Node* node, const float* m)
{
    matrix_set(node, &FIG_Transform::rest_world_inverse, m);
}

// For a joint, the dof matrix is rebuilt from the current value first, so local never uses a stale
// angle; local is then the joint rotation followed by the rest. Other members copy the rest pair,
// so rest_inverse must be current when this runs.
void FIG_node_local_update(FIG_Node* node)
{
    FIG_Transform* t = FIG_transform_of(node);
    if (!t)
        return;
    if (FIG_JointBlock* j = FIG_joint_of(node)) {
        FIG_joint_update_dof_matrix(node);
        M4_mult(t->local, t->rest, j->dof);
        M4_invert(t->local_inverse, t->local);
    } else {
        M4_copy(t->local, t->rest);
        M4_copy(t->local_inverse, t->rest_inverse);
    }
}

// World is local then the ancestor's world; world_inverse is the ancestor's inverse then the local
// inverse. The ancestor's matrices are read as they stand, so ancestors must be updated first, as
// a pre-order walk does. A node without a transform ancestor uses its local pair as world.
void FIG_node_update_matrix(FIG_Node* node)
{
    FIG_Transform* t = FIG_transform_of(node);
    if (!t)
        return;
    FIG_node_local_update(node);
    FIG_Transform* a = FIG_transform_of(FIG_node_tsf_ancestor(node));
    if (a) {
        M4_mult(t->world, a->world, t->local);
        M4_mult(t->world_inverse, t->local_inverse, a->world_inverse);
    } else {
        M4_copy(t->world, t->local);
        M4_copy(t->world_inverse, t->local_inverse);
    }
}

// -------------------------------------------------------------------- joint

void FIG_joint_axis_set(FIG_Node* node, int axis)
{
    if (FIG_JointBlock* j = FIG_joint_of(node))
        j->axis = static_cast<int16_t>(axis);
}

int FIG_joint_axis(const FIG_Node* node)
{
    const FIG_JointBlock* j = FIG_joint_of(node);
    return j ? j->axis : 0;
}

// Degrees are converted, then clamped with min tested first. With limits -45 and 90, asking for
// 120 stores the max, about 1.5708 radians. When min exceeds max, every value lands on min. The
// dof and world matrices change only on the next update.
void FIG_joint_value_set(FIG_Node* node, double degrees)
{
    FIG_JointBlock* j = FIG_joint_of(node);
    if (!j)
        return;
    const float v = joint_radians(degrees);
    if (j->min > v)
        j->value = j->min;
    else if (j->max < v)
        j->value = j->max;
    else
        j->value = v;
}

double FIG_joint_value(const FIG_Node* node)
{
    const FIG_JointBlock* j = FIG_joint_of(node);
    return j ? j->value * kJointToDegrees : 0.0;
}

void FIG_joint_init_set(FIG_Node* node, double degrees)
{
    if (FIG_JointBlock* j = FIG_joint_of(node))
        j->init_value = joint_radians(degrees);
}

double FIG_joint_init(const FIG_Node* node)
{
    const FIG_JointBlock* j = FIG_joint_of(node);
    return j ? j->init_value * kJointToDegrees : 0.0;
}

// Changing a limit does not clamp the current value again; call FIG_joint_value_set to bring it
// inside.
void FIG_joint_min_set(FIG_Node* node, double degrees)
{
    if (FIG_JointBlock* j = FIG_joint_of(node))
        j->min = joint_radians(degrees);
}

double FIG_joint_min(const FIG_Node* node)
{
    const FIG_JointBlock* j = FIG_joint_of(node);
    return j ? j->min * kJointToDegrees : 0.0;
}

void FIG_joint_max_set(FIG_Node* node, double degrees)
{
    if (FIG_JointBlock* j = FIG_joint_of(node))
        j->max = joint_radians(degrees);
}

double FIG_joint_max(const FIG_Node* node)
{
    const FIG_JointBlock* j = FIG_joint_of(node);
    return j ? j->max * kJointToDegrees : 0.0;
}

// Goes through the setter, so min is converted to degrees and back, and the clamp then leaves the
// value at the limit.
void FIG_joint_to_min(FIG_Node* node)
{
    if (FIG_joint_of(node))
        FIG_joint_value_set(node, FIG_joint_min(node));
}

void FIG_joint_to_max(FIG_Node* node)
{
    if (FIG_joint_of(node))
        FIG_joint_value_set(node, FIG_joint_max(node));
}

// Also passes through the clamp, so an init value outside the limits ends at the nearer tested
// limit.
void FIG_joint_reset(FIG_Node* node)
{
    if (FIG_joint_of(node))
        FIG_joint_value_set(node, FIG_joint_init(node));
}

void FIG_joint_channel_set(FIG_Node* node, int channel)
{
    if (FIG_JointBlock* j = FIG_joint_of(node))
        j->channel = static_cast<int16_t>(channel);
}

int FIG_joint_channel(const FIG_Node* node)
{
    const FIG_JointBlock* j = FIG_joint_of(node);
    return j ? j->channel : 0;
}

void FIG_joint_enabled_set(FIG_Node* node, int enabled)
{
    if (FIG_JointBlock* j = FIG_joint_of(node))
        j->enabled = static_cast<int16_t>(enabled);
}

int FIG_joint_enabled(const FIG_Node* node)
{
    const FIG_JointBlock* j = FIG_joint_of(node);
    return j ? j->enabled : 0;
}

// Sets the a and b ranges together. A later _b setter changes b alone, and the getters without _b
// read a.
void FIG_joint_raw_low_set(FIG_Node* node, int v)
{
    if (FIG_JointBlock* j = FIG_joint_of(node))
        j->raw_low_a = j->raw_low_b = static_cast<int16_t>(v);
}

void FIG_joint_raw_high_set(FIG_Node* node, int v)
{
    if (FIG_JointBlock* j = FIG_joint_of(node))
        j->raw_high_a = j->raw_high_b = static_cast<int16_t>(v);
}

void FIG_joint_raw_low_b_set(FIG_Node* node, int v)
{
    if (FIG_JointBlock* j = FIG_joint_of(node))
        j->raw_low_b = static_cast<int16_t>(v);
}

void FIG_joint_raw_high_b_set(FIG_Node* node, int v)
{
    if (FIG_JointBlock* j = FIG_joint_of(node))
        j->raw_high_b = static_cast<int16_t>(v);
}

int FIG_joint_raw_low(const FIG_Node* node)
{
    const FIG_JointBlock* j = FIG_joint_of(node);
    return j ? j->raw_low_a : 0;
}

int FIG_joint_raw_high(const FIG_Node* node)
{
    const FIG_JointBlock* j = FIG_joint_of(node);
    return j ? j->raw_high_a : 0;
}

int FIG_joint_raw_low_b(const FIG_Node* node)
{
    const FIG_JointBlock* j = FIG_joint_of(node);
    return j ? j->raw_low_b : 0;
}

int FIG_joint_raw_high_b(const FIG_Node* node)
{
    const FIG_JointBlock* j = FIG_joint_of(node);
    return j ? j->raw_high_b : 0;
}

// Axes 0, 1 and 2 rotate by value radians about x, y and z; any other axis gives the identity, so
// the joint adds no turn. The inverse is rebuilt each time so the pair stays matched.
void FIG_joint_update_dof_matrix(FIG_Node* node)
{
    FIG_JointBlock* j = FIG_joint_of(node);
    if (!j)
        return;
    switch (j->axis) {
    case 0: M4_rotation_x(j->dof, j->value); break;
    case 1: M4_rotation_y(j->dof, j->value); break;
    case 2: M4_rotation_z(j->dof, j->value); break;
    default: M4_copy(j->dof, M4_identity); break;
    }
    M4_invert(j->dof_inverse, j->dof);
}

// The track stays owned by the joint and is freed with it by FIG_node_free.
FIG_ValueTrack* FIG_joint_track(const FIG_Node* node)
{
    const FIG_JointBlock* j = FIG_joint_of(node);
    return j ? j->track : nullptr;
}

// The built-in controller templates and their registration.
#include "installation/controller_sets.h"

#include "installation/gesture.h"
#include "installation/posture_match.h"
#include "installation/subworld.h"

#include <new>

namespace {

FIG_ComputeFn fn(const char* name)
{
    return controller_compute_by_name(name);
}

// Set 1, joints: MIDI channel 0, note 11 + position.
const FIG_ControllerTemplate kJoints[] = {
    {1, 0x21, "joint_skel_root_z", "JTRZ_", controller_joint, 0, 11},
    {2, 0x21, "joint_skel_root_x", "JTRX_", controller_joint, 0, 12},
    {3, 0x21, "joint_spine", "JTBS_", controller_joint, 0, 13},
    {4, 0x21, "joint_neck_rotation", "JTNR_", controller_joint, 0, 14},
    {5, 0x21, "joint_neck_fb", "JTNF_", controller_joint, 0, 15},
    {6, 0x21, "joint_neck_lr", "JTNL_", controller_joint, 0, 16},
    {7, 0x21, "joint_left_shoulder_roll", "JTSRL", controller_joint, 0, 17},
    {8, 0x21, "joint_left_shoulder_abduct", "JTSAL", controller_joint, 0, 18},
    {9, 0x21, "joint_left_shoulder_flexion", "JTSFL", controller_joint, 0, 19},
    {10, 0x21, "joint_left_elbow", "JTE_L", controller_joint, 0, 20},
    {11, 0x21, "joint_left_wrist", "JTW_L", controller_joint, 0, 21},
    {12, 0x21, "joint_left_hip_roll", "JTHRL", controller_joint, 0, 22},
    {13, 0x21, "joint_left_hip_abduct", "JTHAL", controller_joint, 0, 23},
    {14, 0x21, "joint_left_hip_flexion", "JTHFL", controller_joint, 0, 24},
    {15, 0x21, "joint_left_knee", "JTK_L", controller_joint, 0, 25},
    {16, 0x21, "joint_left_ankle", "JTA_L", controller_joint, 0, 26},
    {17, 0x21, "joint_right_shoulder_roll", "JTSRR", controller_joint, 0, 27},
    {18, 0x21, "joint_right_shoulder_abduct", "JTSAR", controller_joint, 0, 28},
    {19, 0x21, "joint_right_shoulder_flexion", "JTSFR", controller_joint, 0, 29},
    {20, 0x21, "joint_right_elbow", "JTE_R", controller_joint, 0, 30},
    {21, 0x21, "joint_right_wrist", "JTW_R", controller_joint, 0, 31},
    {22, 0x21, "joint_right_hip_roll", "JTHRR", controller_joint, 0, 32},
    {23, 0x21, "joint_right_hip_abduct", "JTHAR", controller_joint, 0, 33},
    {24, 0x21, "joint_right_hip_flexion", "JTHFR", controller_joint, 0, 34},
    {25, 0x21, "joint_right_knee", "JTK_R", controller_joint, 0, 35},
    {26, 0x21, "joint_right_ankle", "JTA_R", controller_joint, 0, 36},
    {27, 0x21, "joint_spine_twist", "JTST_", controller_joint, 0, 37},
    {0, 0x41, "joint_face", "JTF__", controller_joint, 0, 38},
    {28, 0x41, "joint_left_hand", "JTH_L", controller_joint, 0, 39},
    {29, 0x41, "joint_right_hand", "JTH_R", controller_joint, 0, 40},
    {30, 0x41, "joint_left_foot", "JTF_L", controller_joint, 0, 41},
    {31, 0x41, "joint_right_foot", "JTF_R", controller_joint, 0, 42},
    {32, 0x41, "joint_head", "JTH__", controller_joint, 0, 43},
    {33, 0x41, "joint_center", "JTC__", controller_joint, 0, 44},
};

// Set 1, body: MIDI channel 1, disabled until enabled.
const FIG_ControllerTemplate kBody[] = {
    {40, 0x81, "left_arm", "TTA_L", fn("left_arm"), 1, 11},
    {41, 0x81, "left_arm_energy", "ENA_L", fn("left_arm_energy"), 1, 12},
    {42, 0x81, "left_arm_change", "CHA_L", fn("left_arm_change"), 1, 13},
    {43, 0x81, "right_arm", "TTA_R", fn("right_arm"), 1, 14},
    {44, 0x81, "right_arm_energy", "ENA_R", fn("right_arm_energy"), 1, 15},
    {45, 0x81, "right_arm_change", "CHA_R", fn("right_arm_change"), 1, 16},
    {46, 0x81, "arm_symetry", "SYA__", fn("arm_symetry"), 1, 17},
    {47, 0x81, "left_leg", "TTL_L", fn("left_leg"), 1, 18},
    {48, 0x81, "left_leg_energy", "ENL_L", fn("left_leg_energy"), 1, 19},
    {49, 0x81, "left_leg_change", "CHL_L", fn("left_leg_change"), 1, 20},
    {50, 0x81, "right_leg", "TTL_R", fn("right_leg"), 1, 21},
    {51, 0x81, "right_leg_energy", "ENL_R", fn("right_leg_energy"), 1, 22},
    {52, 0x81, "right_leg_change", "CHL_R", fn("right_leg_change"), 1, 23},
    {53, 0x181, "leg_symetry", "SYL__", fn("leg_symetry"), 1, 24},
    {54, 0x81, "head", "TTH__", fn("head"), 1, 25},
    {55, 0x81, "head_change", "CHH__", fn("head_change"), 1, 26},
    {56, 0x81, "body_change", "CHB__", fn("body_change"), 1, 27},
    {57, 0x81, "closed_eye", "CE___", fn("closed_eye"), 1, 28},
    {64, 0x81, "one_eye_closed", "OEC__", fn("one_eye_closed"), 1, 35},
    {58, 0x81, "vortex_trigger", "VT___", fn("vortex_trigger"), 1, 29},
    {62, 0x81, "paint_trigger", "PT___", fn("paint_trigger"), 1, 33},
    {59, 0x81, "head_horizontal", "HZH__", fn("head_horizontal"), 1, 30},
    {60, 0x81, "head_vertical", "VTH__", fn("head_vertical"), 1, 31},
    {61, 0x81, "puppet_change", "CHP__", fn("puppet_change"), 1, 32},
    {63, 0x81, "head_rotz", "RZH__", fn("head_rotz"), 1, 34},
};

// The triggers: MIDI channel 1, notes 50..65. "TZE_L" names both elbows.
const FIG_ControllerTemplate kTriggers[] = {
    {165, 0x81, "not_vortex_trigger", "NVT_T", fn("not_vortex_trigger"), 1, 50},
    {174, 0x81, "not_paint_trigger", "NPT_T", fn("not_paint_trigger"), 1, 51},
    {166, 0x81, "tz_left_wrist", "TZW_L", fn("tz_left_wrist"), 1, 52},
    {167, 0x81, "tz_right_wrist", "TZW_R", fn("tz_right_wrist"), 1, 53},
    {170, 0x81, "tz_left_elbow", "TZE_L", fn("tz_left_elbow"), 1, 54},
    {171, 0x81, "tz_right_elbow", "TZE_L", fn("tz_right_elbow"), 1, 55},
    {168, 0x81, "tz_left_ankle", "TZA_L", fn("tz_left_ankle"), 1, 56},
    {169, 0x81, "tz_right_ankle", "TZA_R", fn("tz_right_ankle"), 1, 57},
    {172, 0x81, "tz_left_knee", "TZK_L", fn("tz_left_knee"), 1, 58},
    {173, 0x81, "tz_right_knee", "TZK_R", fn("tz_right_knee"), 1, 59},
    {175, 0x81, "l_hand_in_trigger", "HIN_L", fn("l_hand_in_trigger"), 1, 60},
    {176, 0x81, "l_hand_mid_trigger", "HMD_L", fn("l_hand_mid_trigger"), 1, 61},
    {177, 0x81, "l_hand_out_trigger", "HOT_L", fn("l_hand_out_trigger"), 1, 62},
    {178, 0x81, "r_hand_in_trigger", "HIN_R", fn("r_hand_in_trigger"), 1, 63},
    {179, 0x81, "r_hand_mid_trigger", "HMD_R", fn("r_hand_mid_trigger"), 1, 64},
    {180, 0x81, "r_hand_out_trigger", "HOT_R", fn("r_hand_out_trigger"), 1, 65},
};

const FIG_ControllerTemplate kPrototypes[] = {
    {0, 0x201, "proto_gesture", "_____", controller_gesture_matcher, 2, 99},
    {0, 0x201, "proto_movement", "_____", controller_gesture_match, 2, 100},
};

template <size_t N>
void register_all(FIG_SubWorld* subworld, const FIG_ControllerTemplate (&set)[N])
{
    for (const FIG_ControllerTemplate& t : set)
        controller_add_reset(subworld, controller_from_template(&t));
}

// A prototype's copy with its own id and names.
FIG_Controller* from_prototype(int which, int id, const char* abbreviation, const char* name)
{
    FIG_Controller* c = controller_from_template(&kPrototypes[which]);
    if (!c)
        return nullptr;
    c->id = id;
    c->abbreviation = abbreviation ? abbreviation : "";
    c->name = name ? name : "";
    return c;
}

} // namespace

const FIG_ControllerTemplate* controller_templates(FIG_TemplateSet set, int* count)
{
    const FIG_ControllerTemplate* first = nullptr;
    int n = 0;
    switch (set) {
    case FIG_SET_JOINTS: first = kJoints, n = std::size(kJoints); break;
    case FIG_SET_BODY: first = kBody, n = std::size(kBody); break;
    case FIG_SET_TRIGGERS: first = kTriggers, n = std::size(kTriggers); break;
    case FIG_SET_PROTOTYPES: first = kPrototypes, n = std::size(kPrototypes); break;
    }
    if (count)
        *count = n;
    return first;
}

FIG_Controller* controller_from_template(const FIG_ControllerTemplate* t)
{
    if (!t)
        return nullptr;
    FIG_Controller* c = new (std::nothrow) FIG_Controller();
    if (!c)
        return nullptr;
    c->id = t->id;
    c->type = t->type;
    c->name = t->name;
    c->abbreviation = t->abbreviation;
    c->compute = t->compute;
    c->midi_channel = t->midi_channel;
    c->midi_note = t->midi_note;
    return c;
}

void controllers_register_joints(FIG_SubWorld* subworld)
{
    register_all(subworld, kJoints);
}

void controllers_register_default(FIG_SubWorld* subworld)
{
    controllers_register_joints(subworld);
    register_all(subworld, kBody);
}

void controllers_register_triggers(FIG_SubWorld* subworld)
{
    register_all(subworld, kTriggers);
}

FIG_Controller* controller_gesture_new(int id, const char* abbreviation, const char* name, FIG_Gesture* gesture)
{
    FIG_Controller* c = from_prototype(0, id, abbreviation, name);
    if (c)
        controller_gesture_set(c, gesture);
    return c;
}

FIG_Controller* controller_gesture_new_file(int id, const char* abbreviation, const char* name, const char* path)
{
    FIG_Controller* c = from_prototype(0, id, abbreviation, name);
    if (c) {
        controller_gesture_filename_set(c, path);
        controller_setup(c);
    }
    return c;
}

FIG_Controller* controller_movement_new(int id, const char* abbreviation, const char* name, FIG_Node* movement)
{
    FIG_Controller* c = from_prototype(1, id, abbreviation, name);
    if (c)
        controller_movement_set(c, movement);
    else
        FIG_node_delete(movement);
    return c;
}

FIG_Controller* controller_movement_new_file(int id, const char* abbreviation, const char* name, const char* path)
{
    FIG_Controller* c = from_prototype(1, id, abbreviation, name);
    if (c) {
        controller_movement_filename_set(c, path);
        controller_setup(c);
    }
    return c;
}

FIG_SubWorld* puppet_register_computes(FIG_Node* figure)
{
    FIG_SubWorld* subworld = subworld_create(figure);
    controllers_register_default(subworld);
    return subworld;
}

// The built-in controller templates and their registration.
#include "installation/controller_sets.h"

#include "installation/gesture.h"
#include "installation/posture_match.h"
#include "installation/subworld.h"

#include <new>

namespace {

// Looks up a compute function by its name. The tables below call it while they are dynamically
// initialized, before main runs, so every lookup happens once at program start and the lookup must
// already work then.
FIG_ComputeFn fn(const char* name)
{
    // Whatever this returns is stored in the template unchanged and later copied into each
    // controller built from it.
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

// from_prototype indexes this table by position: entry 0, with controller_gesture_matcher, feeds
// the gesture controllers and entry 1, with controller_gesture_match, the movement ones, so the
// order must stay. Each copy has its id and names replaced but keeps the type, compute, MIDI
// channel 2 and note 99 or 100 given here.
const FIG_ControllerTemplate kPrototypes[] = {
    {0, 0x201, "proto_gesture", "_____", controller_gesture_matcher, 2, 99},
    {0, 0x201, "proto_movement", "_____", controller_gesture_match, 2, 100},
};

// Set 2, in registration order. "AZA_L" names both the left arm's and the
// left leg's azimuth.
const FIG_ControllerTemplate kMovement[] = {
    // Movement analysis: MIDI channel 1, disabled until the enable pass.
    {80, 0x181, "spread", "SP___", fn("spread"), 1, 40},
    {81, 0x181, "body_trace", "TR___", fn("body_trace"), 1, 41},
    {82, 0x181, "left_arm_trace", "TRA_L", fn("left_arm_trace"), 1, 42},
    {83, 0x181, "right_arm_trace", "TRA_R", fn("right_arm_trace"), 1, 43},
    {84, 0x181, "left_leg_trace", "TRL_L", fn("left_leg_trace"), 1, 44},
    {85, 0x181, "right_leg_trace", "TRL_R", fn("right_leg_trace"), 1, 45},
    {86, 0x181, "head_azimuth", "AZH__", fn("head_azimuth"), 1, 46},
    {87, 0x181, "head_elevation", "ELH__", fn("head_elevation"), 1, 47},
    {88, 0x181, "left_arm_azimuth", "AZA_L", fn("left_arm_azimuth"), 1, 48},
    {89, 0x181, "left_arm_elevation", "ELA_L", fn("left_arm_elevation"), 1, 49},
    {90, 0x181, "right_arm_azimuth", "AZA_R", fn("right_arm_azimuth"), 1, 50},
    {91, 0x181, "right_arm_elevation", "ELA_R", fn("right_arm_elevation"), 1, 51},
    {92, 0x181, "left_leg_azimuth", "AZA_L", fn("left_leg_azimuth"), 1, 52},
    {93, 0x181, "left_leg_elevation", "ELL_L", fn("left_leg_elevation"), 1, 53},
    {94, 0x181, "right_leg_azimuth", "AZL_R", fn("right_leg_azimuth"), 1, 54},
    {95, 0x181, "right_leg_elevation", "ELL_R", fn("right_leg_elevation"), 1, 55},
    {96, 0x181, "head_deflection", "DFH__", fn("head_deflection"), 1, 56},
    {97, 0x181, "head_energy", "ENH__", fn("head_energy"), 1, 57},
    {98, 0x181, "hand_dir", "DRH__", fn("hand_dir"), 1, 58},
    {99, 0x183, "left_arm_jerk", "JKA_L", fn("left_arm_jerk"), 1, 59},
    {106, 0x181, "dominance", "DM___", fn("dominance"), 1, 66},
    {109, 0x181, "sketch_x", "SX___", fn("sketch_x"), 1, 67},
    {110, 0x181, "sketch_y", "SY___", fn("sketch_y"), 1, 68},
    {129, 0x181, "scrub_x", "BX___", fn("scrub_x"), 1, 99},
    {130, 0x181, "scrub_y", "BY___", fn("scrub_y"), 1, 100},
    {131, 0x181, "scrub_z", "BZ___", fn("scrub_z"), 1, 101},

    // Stop detectors.
    {111, 0x188, "left_arm_stop", "STA_L", fn("left_arm_stop"), 1, 69},
    {112, 0x188, "right_arm_stop", "STA_R", fn("right_arm_stop"), 1, 70},
    {113, 0x188, "left_leg_stop", "STL_L", fn("left_leg_stop"), 1, 71},
    {114, 0x188, "right_leg_stop", "STL_R", fn("right_leg_stop"), 1, 72},
    {115, 0x188, "head_stop", "STH__", fn("head_stop"), 1, 73},
    {116, 0x188, "body_stop", "ST___", fn("body_stop"), 1, 74},
    {136, 0x188, "left_elbow_stop", "STE_L", fn("left_elbow_stop"), 1, 91},
    {137, 0x188, "right_elbow_stop", "STE_R", fn("right_elbow_stop"), 1, 92},
    {138, 0x188, "left_knee_stop", "STK_L", fn("left_knee_stop"), 1, 93},
    {139, 0x188, "right_knee_stop", "STK_R", fn("right_knee_stop"), 1, 94},

    // Onset detectors.
    {117, 0x182, "left_arm_on", "ONA_L", fn("left_arm_on"), 1, 75},
    {118, 0x182, "right_arm_on", "ONA_R", fn("right_arm_on"), 1, 76},
    {119, 0x182, "left_leg_on", "ONL_L", fn("left_leg_on"), 1, 77},
    {120, 0x182, "right_leg_on", "ONL_R", fn("right_leg_on"), 1, 78},
    {121, 0x182, "head_on", "ONH__", fn("head_on"), 1, 79},
    {122, 0x182, "body_on", "ON___", fn("body_on"), 1, 80},
    {140, 0x182, "left_elbow_on", "ONE_L", fn("left_elbow_on"), 1, 95},
    {141, 0x182, "right_elbow_on", "ONE_R", fn("right_elbow_on"), 1, 96},
    {142, 0x182, "left_knee_on", "ONK_L", fn("left_knee_on"), 1, 97},
    {143, 0x182, "right_knee_on", "ONK_R", fn("right_knee_on"), 1, 98},

    // Velocities.
    {123, 0x181, "left_arm_abs_velocity", "VAA_L", fn("left_arm_abs_velocity"), 1, 81},
    {124, 0x181, "right_arm_abs_velocity", "VAA_R", fn("right_arm_abs_velocity"), 1, 82},
    {125, 0x181, "left_leg_abs_velocity", "VAL_L", fn("left_leg_abs_velocity"), 1, 83},
    {126, 0x181, "right_leg_abs_velocity", "VAL_R", fn("right_leg_abs_velocity"), 1, 84},
    {127, 0x181, "head_abs_velocity", "VAH__", fn("head_abs_velocity"), 1, 85},
    {128, 0x181, "body_abs_velocity", "VA___", fn("body_abs_velocity"), 1, 86},
    {144, 0x181, "left_elbow_abs_velocity", "VAE_L", fn("left_elbow_abs_velocity"), 1, 102},
    {145, 0x181, "right_elbow_abs_velocity", "VAE_R", fn("right_elbow_abs_velocity"), 1, 103},
    {146, 0x181, "left_knee_abs_velocity", "VAK_L", fn("left_knee_abs_velocity"), 1, 104},
    {147, 0x181, "right_knee_abs_velocity", "VAK_R", fn("right_knee_abs_velocity"), 1, 105},
    {132, 0x181, "left_elbow_velocity", "VLE_L", fn("left_elbow_velocity"), 1, 87},
    {133, 0x181, "right_elbow_velocity", "VLE_R", fn("right_elbow_velocity"), 1, 88},
    {134, 0x181, "left_knee_velocity", "VLK_L", fn("left_knee_velocity"), 1, 89},
    {135, 0x181, "right_knee_velocity", "VLK_R", fn("right_knee_velocity"), 1, 90},

    // Matchers: a recorded movement and the repetition detector.
    {107, 0x201, "elbow_flex", "EFA_L", fn("elbow_flex"), 2, 91, nullptr, "elbow-flex.kfig"},
    {108, 0x881, "repetition", "RP___", fn("repetition"), 1, 120},

    // World and subworld selectors: MIDI channel 3.
    {180, 0x404, "world_0", "W0___", fn("world_0"), 3, 8},
    {181, 0x404, "world_1", "W1___", fn("world_1"), 3, 1},
    {182, 0x404, "world_2", "W2___", fn("world_2"), 3, 2},
    {183, 0x404, "world_3", "W3___", fn("world_3"), 3, 3},
    {184, 0x404, "world_4", "W4___", fn("world_4"), 3, 4},
    {185, 0x404, "world_5", "W5___", fn("world_5"), 3, 5},
    {186, 0x404, "world_6", "W6___", fn("world_6"), 3, 6},
    {187, 0x404, "world_7", "W7___", fn("world_7"), 3, 7},
    {188, 0x404, "subworld_0", "S0___", fn("subworld_0"), 3, 10},
    {189, 0x404, "subworld_1", "S1___", fn("subworld_1"), 3, 11},
    {190, 0x404, "subworld_2", "S2___", fn("subworld_2"), 3, 12},
    {191, 0x404, "subworld_3", "S3___", fn("subworld_3"), 3, 13},

    // Scene parameters of the worlds: MIDI channel 3 (blocks_gong 1).
    {192, 0x401, "blocks_distance", "BLDST", fn("blocks_distance"), 3, 20},
    {193, 0x401, "blocks_size", "BLSIZ", fn("blocks_size"), 3, 21},
    {194, 0x401, "blocks_color", "BLCOL", fn("blocks_color"), 3, 22},
    {226, 0x185, "blocks_gong", "BLGNG", fn("blocks_gong"), 1, 126},
    {195, 0x401, "text_vortex_angle", "TXVTA", fn("text_vortex_angle"), 3, 25},
    {225, 0x401, "text_vortex_jerk", "TXVTJ", fn("text_vortex_jerk"), 3, 53},
    {196, 0x401, "text_shift", "TXSHF", fn("text_shift"), 3, 23},
    {197, 0x401, "text_cross", "TXCRS", fn("text_cross"), 3, 24},
    {198, 0x401, "text_slide_1", "TXSL1", fn("text_slide_1"), 3, 26},
    {199, 0x401, "text_slide_2", "TXSL2", fn("text_slide_2"), 3, 27},
    {200, 0x401, "text_slide_3", "TXSL3", fn("text_slide_3"), 3, 28},
    {201, 0x401, "text_slide_4", "TXSL4", fn("text_slide_4"), 3, 29},
    {202, 0x401, "text_slide_5", "TXSL5", fn("text_slide_5"), 3, 30},
    {203, 0x401, "text_slide_6", "TXSL6", fn("text_slide_6"), 3, 31},
    {204, 0x401, "text_slide_7", "TXSL7", fn("text_slide_7"), 3, 32},
    {205, 0x401, "platon_cube_scale", "PTCSC", fn("platon_cube_scale"), 3, 33},
    {206, 0x401, "platon_tetra_scale", "PTTSC", fn("platon_tetra_scale"), 3, 34},
    {207, 0x401, "platon_octa_scale", "PTOSC", fn("platon_octa_scale"), 3, 35},
    {208, 0x401, "platon_dodeca_scale", "PTDSC", fn("platon_dodeca_scale"), 3, 36},
    {209, 0x401, "platon_icosa_scale", "PTISC", fn("platon_icosa_scale"), 3, 37},
    {227, 0x401, "platon_dummy_scale", "PTGSC", fn("platon_dummy_scale"), 3, 54},
    {210, 0x401, "platon_earth_rot", "PTEAR", fn("platon_earth_rot"), 3, 38},
    {211, 0x401, "platon_cosmos_rot", "PTCMR", fn("platon_cosmos_rot"), 3, 39},
    {212, 0x401, "platon_clouds_rot", "PTCLR", fn("platon_clouds_rot"), 3, 40},
    {213, 0x401, "hands_frame", "HDFR_", fn("hands_frame"), 3, 41},
    {214, 0x401, "planes_height", "PLHGT", fn("planes_height"), 3, 42},
    {215, 0x401, "planes_distortion", "PLDIS", fn("planes_distortion"), 3, 43},
    {216, 0x401, "flowers_swarm_radius", "FLSWR", fn("flowers_swarm_radius"), 3, 44},
    {217, 0x401, "flowers_growth_1", "FLGR1", fn("flowers_growth_1"), 3, 45},
    {218, 0x401, "flowers_growth_2", "FLGR2", fn("flowers_growth_2"), 3, 46},
    {219, 0x401, "flowers_growth_3", "FLGR3", fn("flowers_growth_3"), 3, 47},
    {220, 0x401, "flowers_growth_4", "FLGR4", fn("flowers_growth_4"), 3, 48},
    {221, 0x401, "flowers_angle_1", "FLAG1", fn("flowers_angle_1"), 3, 49},
    {222, 0x401, "flowers_angle_2", "FLAG2", fn("flowers_angle_2"), 3, 50},
    {223, 0x401, "flowers_angle_3", "FLAG3", fn("flowers_angle_3"), 3, 51},
    {224, 0x401, "flowers_angle_4", "FLAG4", fn("flowers_angle_4"), 3, 52},
};

// Defined for gesture set-ups of one's own; nothing registers it.
const FIG_ControllerTemplate kSpare[] = {
    {52, 0x201, "spread_gesture", "GS___", controller_gesture_matcher, 2, 90, "tst.gst"},
};

// Builds one controller per template in table order and hands each to controller_add_reset, so a
// subworld's controllers follow the tables' order. N is deduced from the array, so adding an entry
// needs no count update. A null from a failed allocation is handed on as well.
template <size_t N>
void register_all(FIG_SubWorld* subworld, const FIG_ControllerTemplate (&set)[N])
{
    for (const FIG_ControllerTemplate& t : set)
        controller_add_reset(subworld, controller_from_template(&t));
}

// A prototype's copy with its own id and names.
FIG_Controller* from_prototype(int which, int id, const char* abbreviation, const char* name)
{
    // which must be 0 or 1, the two kPrototypes entries; it is not range-checked. Returns nullptr
    // when the controller cannot be built. Null name or abbreviation become empty strings.
    FIG_Controller* c = controller_from_template(&kPrototypes[which]);
    if (!c)
        return nullptr;
    c->id = id;
    c->abbreviation = abbreviation ? abbreviation : "";
    c->name = name ? name : "";
    return c;
}

} // namespace

// Gives the first template of a set and, through count if it is not null, how many follow. A set
// value not handled by the switch gives nullptr and a count of 0. The pointer refers to a static
// table that lasts the whole program, in the same order register_all uses; for example
// FIG_SET_PROTOTYPES gives a count of 2.
const FIG_ControllerTemplate* controller_templates(FIG_TemplateSet set, int* count)
{
    const FIG_ControllerTemplate* first = nullptr;
    int n = 0;
    switch (set) {
    case FIG_SET_JOINTS: first = kJoints, n = std::size(kJoints); break;
    case FIG_SET_BODY: first = kBody, n = std::size(kBody); break;
    case FIG_SET_TRIGGERS: first = kTriggers, n = std::size(kTriggers); break;
    case FIG_SET_PROTOTYPES: first = kPrototypes, n = std::size(kPrototypes); break;
    case FIG_SET_MOVEMENT: first = kMovement, n = std::size(kMovement); break;
    case FIG_SET_SPARE: first = kSpare, n = std::size(kSpare); break;
    }
    if (count)
        *count = n;
    return first;
}

// Returns a new controller the caller owns, or nullptr for a null template or a failed allocation.
// Only id, type, names, compute, MIDI channel and note and the two file names are copied; min,
// max, decay, threshold, is_enabled, the mask file and the rest keep what FIG_Controller() gives
// them.
FIG_Controller* controller_from_template(const FIG_ControllerTemplate* t)
{
    if (!t)
        return nullptr;
    // nothrow new yields null instead of throwing, so allocation failure reaches callers as a null
    // return.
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
    // Null file names, including those left out of a template's brace initializer and so
    // zero-initialized, become empty strings.
    c->gesture_filename = t->gesture_filename ? t->gesture_filename : "";
    c->movement_filename = t->movement_filename ? t->movement_filename : "";
    return c;
}

// Registers kJoints in its listed order, so joint_face, with id 0, comes after id 27 and before id
// 28; its note, 38, follows its place in the table rather than its id.
void controllers_register_joints(FIG_SubWorld* subworld)
{
    register_all(subworld, kJoints);
}

// Joints first, then the body set; puppet_register_computes calls this before adding the movement
// set, whose enable pass then decides which of these run.
void controllers_register_default(FIG_SubWorld* subworld)
{
    controllers_register_joints(subworld);
    register_all(subworld, kBody);
}

// Neither controllers_register_default nor puppet_register_computes calls this, so triggers appear
// in a subworld only when this is called directly.
void controllers_register_triggers(FIG_SubWorld* subworld)
{
    register_all(subworld, kTriggers);
}

// Adds the movement set, then sets is_enabled on every controller already in the subworld, not
// only those just added, so joints and body controllers registered earlier are switched as well.
void controllers_register_movement(FIG_SubWorld* subworld)
{
    register_all(subworld, kMovement);
    // register_all has already passed a null subworld on to controller_add_reset; only the enable
    // pass below needs this check.
    if (!subworld)
        return;
    // Out of the box only the joints and the selectors run; the analysis
    // and the scene parameters wait to be enabled.
    for (FIG_Controller* c : subworld->controllers) {
        // A null entry in the list is passed over and left as it is.
        if (!c)
            continue;
        // A selector carries the world-scene flag and an id below 192. The world and subworld
        // entries, ids 180 to 191, can pass; blocks_distance, 192, and every later scene parameter
        // fail the id test whatever their flags.
        const bool selector = (c->type & FIG_CTRL_WORLD_SCENE) && c->id < 192;
        // || binds tighter than ?:, so this reads (selector or a joint flag) ? 1 : 0. Every
        // controller with neither ends at 0, whatever is_enabled it held before.
        c->is_enabled = selector || (c->type & (FIG_CTRL_JOINT_ANGLE | FIG_CTRL_NAMED_JOINT)) ? 1 : 0;
    }
}

const char* controller_kind_short_name(int kind)
{
    static const char* const kNames[] = {"W", "M", "F", "S", "M1", "F1"};
    // Maps kind 0 to 5 to its short label, for example 4 to "M1"; a negative or larger kind gives
    // nullptr, which callers must check before printing it.
    return kind >= 0 && kind < static_cast<int>(std::size(kNames)) ? kNames[kind] : nullptr;
}

// A gesture controller copied from prototype 0 with the given id and names, and gesture attached
// through controller_gesture_set. On allocation failure it returns nullptr and does nothing with
// gesture.
FIG_Controller* controller_gesture_new(int id, const char* abbreviation, const char* name, FIG_Gesture* gesture)
{
    FIG_Controller* c = from_prototype(0, id, abbreviation, name);
    if (c)
        controller_gesture_set(c, gesture);
    return c;
}

// A gesture controller whose gesture is named by path; controller_setup runs only after the file
// name has been stored on the copy. Returns nullptr when the controller cannot be built.
FIG_Controller* controller_gesture_new_file(int id, const char* abbreviation, const char* name, const char* path)
{
    FIG_Controller* c = from_prototype(0, id, abbreviation, name);
    if (c) {
        controller_gesture_filename_set(c, path);
        controller_setup(c);
    }
    return c;
}

// Copied from prototype 1 and given movement. Unlike controller_gesture_new, this takes movement
// over even on failure: when no controller can be built the node is deleted, so the caller must
// not use movement after the call either way.
FIG_Controller* controller_movement_new(int id, const char* abbreviation, const char* name, FIG_Node* movement)
{
    FIG_Controller* c = from_prototype(1, id, abbreviation, name);
    if (c)
        controller_movement_set(c, movement);
    else
        FIG_node_delete(movement);
    return c;
}

// The movement counterpart of controller_gesture_new_file, on prototype 1: the file name is stored
// first, then controller_setup runs.
FIG_Controller* controller_movement_new_file(int id, const char* abbreviation, const char* name, const char* path)
{
    FIG_Controller* c = from_prototype(1, id, abbreviation, name);
    if (c) {
        controller_movement_filename_set(c, path);
        controller_setup(c);
    }
    return c;
}

// Creates a subworld for figure and registers joints, body and movement in that order; the
// movement pass then leaves only joints and the world and subworld selectors enabled. Triggers are
// not added. A null subworld from subworld_create goes on to the registration calls and is
// returned as is.
FIG_SubWorld* puppet_register_computes(FIG_Node* figure)
{
    FIG_SubWorld* subworld = subworld_create(figure);
    controllers_register_default(subworld);
    controllers_register_movement(subworld);
    return subworld;
}

// Building the puppet, its tracker nodes, the column figure and the puppet
// key sequence. The skeleton is written as tables in the order in which the
// nodes are made: a parent's children keep that order.
#include "installation/puppet.h"

#include "installation/figure_key.h"
#include "installation/puppet_settings.h"
#include "report/report.h"

#include "runtime/memory.h"
#include "runtime/text_reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Lengths are in the skeleton's own units (inches); the puppet is scaled to
// feet.
constexpr double kPuppetScale = 0.03280839895013123;
// NaN marks a row's min, max or value as absent; joint_settings tests it with isnan, since NaN
// never compares equal to itself.
constexpr float kDefault = NAN; // keep the node's default

// One node of the skeleton as a designated-initializer row; fields left out keep these defaults
// (flag and enabled 1, raw limits -1 meaning unset).
struct Row {
    const char* name;
    int kind;
    const char* parent = nullptr; // by name among the nodes made so far
    // A non-zero parent_id takes precedence over parent in Builder::add.
    int parent_id = 0;            // or by joint id in the whole figure
    int id = 0;
    float rotation[3] = {0, 0, 0};
    float length = 0;
    int axis = 0;
    float min = kDefault;
    float max = kDefault;
    float value = kDefault;
    int channel = 0;
    int enabled = 1;
    int flag = 1;
    int raw_low = -1;
    int raw_high = -1;
    const char* file = nullptr; // geometry, in the type's directory
    int tracker_id = 0;
};

// Indexed by type_index, so types other than 1, 2 and 3 fall back to entry 0.
const char* const kDirectories[] = {"puppet/", "puppet_low_res/", "puppet_med_res/", "puppet_high_res/"};

int type_index(int type)
{
    return type >= 1 && type <= 3 ? type : 0;
}

// Builds rows under the nodes it knows; fails (deleting nothing: the caller
// owns the tree) when a node cannot be made or attached.
struct Builder {
    FIG_Node* root = nullptr; // where ids are looked up
    int type = 0;
    // Every node this builder has made, in order; name lookups search it before the tree under
    // root.
    std::vector<FIG_Node*> made;
    // Cleared by the first failure; add_all then skips every remaining row, and the callers test
    // it before going on.
    bool ok = true;

    FIG_Node* known(const char* name) const
    {
        // Newest first, so a name made twice resolves to its latest node; only names not made here
        // fall through to a search under root.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (std::strcmp(FIG_node_name(*it), name) == 0)
                return *it;
        return FIG_find_by_name(root, name);
    }

    FIG_Node* add(const Row& r)
    {
        // The parent is resolved before the node is made. A row with neither parent nor parent_id
        // makes a free-standing node, the top of a new tree.
        FIG_Node* parent = r.parent_id ? FIG_find_by_id(root, r.parent_id) : r.parent ? known(r.parent) : nullptr;
        FIG_Node* node = nullptr;
        switch (r.kind) {
        case FIG_TSF: node = FIG_tsf_new(); break;
        case FIG_JOINT: node = FIG_joint_new(); break;
        case FIG_GEOM: node = FIG_geom_new(); break;
        case FIG_TRACKER: node = FIG_tracker_new(); break;
        default: break;
        }
        // On failure only this one node is freed: it holds no children yet, and nodes made earlier
        // stay in the caller's tree.
        if (!node || ((r.parent || r.parent_id) && !FIG_node_add_child(parent, node))) {
            FIG_node_free(node);
            ok = false;
            return nullptr;
        }
        // The node is attached before its settings; rotation, length, flag and tracker id are set
        // on every kind, with zero defaults for rows that give none.
        FIG_node_set_name(node, r.name);
        FIG_node_id_set(node, r.id);
        FIG_tsf_rotation_set(node, r.rotation);
        FIG_tsf_length_set(node, r.length);
        FIG_tsf_flag_set(node, r.flag);
        if (r.kind == FIG_JOINT)
            joint_settings(node, r);
        if (r.file)
            puppet_geom_open(node, r.file, type);
        FIG_tracker_id_set(node, r.tracker_id);
        made.push_back(node);
        return node;
    }

    static void joint_settings(FIG_Node* node, const Row& r)
    {
        FIG_joint_axis_set(node, r.axis);
        if (!std::isnan(r.min))
            FIG_joint_min_set(node, r.min);
        if (!std::isnan(r.max))
            FIG_joint_max_set(node, r.max);
        if (!std::isnan(r.value))
            FIG_joint_value_set(node, r.value);
        FIG_joint_channel_set(node, r.channel);
        FIG_joint_enabled_set(node, r.enabled);
        // Raw limits apply only when the row gives them, as r_wrist (49..212) and skel_root_x
        // (92..190) do.
        if (r.raw_low >= 0)
            FIG_joint_raw_low_set(node, r.raw_low);
        if (r.raw_high >= 0)
            FIG_joint_raw_high_set(node, r.raw_high);
    }

    void add_all(std::initializer_list<Row> rows)
    {
        for (const Row& r : rows)
            if (ok)
                add(r);
    }
};

// Lengths and rotations that differ by resolution.
void type_settings(Builder& b, const char* side)
{
    // Lengths are set through known() on the side's prefixed names, before scaling, so they are in
    // inches: type 2 gives knees of 32.7 and others 31.5; type 1 gives ankles of 31.0 and others
    // 32.2, and turns the hand geometry by 90 about z.
    const std::string s = side;
    FIG_tsf_length_set(b.known((s + "knee").c_str()), b.type == 2 ? 32.7f : 31.5f);
    FIG_tsf_length_set(b.known((s + "ankle").c_str()), b.type == 1 ? 31.0f : 32.2f);
    if (b.type == 1)
        FIG_tsf_rotation_set_xyz(b.known((s + "hand_geom").c_str()), 0, 0, 90);
}

void build_left(Builder& b)
{
    // Left joints take ids 7 to 16, with channels 5 down to 1 along the arm and 10 down to 6 along
    // the leg; each row's parent must be made earlier in the list or be already known.
    b.add_all({
        {.name = "l_shoulder_tsf", .kind = FIG_TSF, .parent = "spine", .rotation = {0, 90, 0}, .length = 21.4f},
        {.name = "l_shoulder_roll", .kind = FIG_JOINT, .parent = "l_shoulder_tsf", .id = 7, .length = 14.4f,
         .axis = 2, .min = -120, .max = 120, .channel = 5, .flag = 0},
        {.name = "l_shoulder_abduct", .kind = FIG_JOINT, .parent = "l_shoulder_roll", .id = 8, .axis = 0,
         .min = -93, .max = 92, .channel = 4},
        {.name = "l_shoulder_flexion", .kind = FIG_JOINT, .parent = "l_shoulder_abduct", .id = 9, .axis = 2,
         .min = -110, .max = 110, .channel = 3},
        {.name = "l_elbow", .kind = FIG_JOINT, .parent = "l_shoulder_flexion", .id = 10, .rotation = {-125, 0, 0},
         .length = 24.4f, .axis = 0, .min = 0, .max = 125, .value = 125, .channel = 2},
        {.name = "l_shoulder_geom", .kind = FIG_GEOM, .parent = "l_shoulder_flexion", .file = "l_arm_upper.obj"},
        {.name = "l_wrist", .kind = FIG_JOINT, .parent = "l_elbow", .id = 11, .length = 25.3f, .axis = 0,
         .min = -100, .max = 110, .channel = 1},
        {.name = "l_hand_rotate", .kind = FIG_TSF, .parent = "l_wrist", .rotation = {-15, 0, 0}},
        {.name = "l_hand_tsf", .kind = FIG_TSF, .parent = "l_hand_rotate", .length = 5.25f},
        {.name = "l_arm_lower_geom", .kind = FIG_GEOM, .parent = "l_elbow", .length = 0.25f,
         .file = "l_arm_lower.obj"},
        {.name = "l_hand_geom", .kind = FIG_GEOM, .parent = "l_wrist", .file = "l_hand.obj"},
        {.name = "l_hip_tsf", .kind = FIG_TSF, .parent = "hip", .rotation = {0, 13.5f, 0}},
        {.name = "l_hip_roll", .kind = FIG_JOINT, .parent = "l_hip_tsf", .id = 12, .rotation = {0, -13.5f, 0},
         .length = 25, .axis = 2, .min = -120, .max = 120, .channel = 10},
        {.name = "l_hip_abduct", .kind = FIG_JOINT, .parent = "l_hip_roll", .id = 13, .axis = 0, .min = -90,
         .max = 90, .channel = 9},
        {.name = "l_hip_flexion", .kind = FIG_JOINT, .parent = "l_hip_abduct", .id = 14, .axis = 2, .min = -75,
         .max = 75, .channel = 8},
        {.name = "l_knee", .kind = FIG_JOINT, .parent = "l_hip_flexion", .id = 15, .rotation = {-125, 0, 0},
         .axis = 0, .min = 0, .max = 125, .value = 125, .channel = 7},
        {.name = "l_hip_geom", .kind = FIG_GEOM, .parent = "l_hip_flexion", .file = "l_leg_upper.obj"},
        {.name = "l_ankle", .kind = FIG_JOINT, .parent = "l_knee", .id = 16, .axis = 0, .min = -95, .max = 80,
         .channel = 6},
        {.name = "l_leg_lower_geom", .kind = FIG_GEOM, .parent = "l_knee", .file = "l_leg_lower.obj"},
        {.name = "l_foot_tip_tsf", .kind = FIG_TSF, .parent = "l_ankle", .rotation = {80, 0, 0}, .length = 2},
        {.name = "l_foot_tip_end", .kind = FIG_TSF, .parent = "l_foot_tip_tsf", .length = 13},
        {.name = "l_foot_back_tsf", .kind = FIG_TSF, .parent = "l_ankle", .rotation = {-35, 0, 0}},
        {.name = "l_foot_back_end", .kind = FIG_TSF, .parent = "l_foot_back_tsf", .length = 5.5f},
        {.name = "l_foot_geom", .kind = FIG_GEOM, .parent = "l_ankle", .file = "l_foot.obj"},
    });
    // Runs only when every row was made, since it looks the knee, ankle and hand nodes up by name.
    if (b.ok)
        type_settings(b, "l_");
}

void build_right(Builder& b)
{
    // The right side repeats the left's channels with ids raised by 10 (17 to 26), mirrors the y
    // rotations of its shoulder and hip transforms, and differs in some joint limits, the raw
    // range of r_wrist and the lower-arm geometry length.
    b.add_all({
        {.name = "r_shoulder_tsf", .kind = FIG_TSF, .parent = "spine", .rotation = {0, -90, 0}, .length = 21.4f},
        {.name = "r_shoulder_roll", .kind = FIG_JOINT, .parent = "r_shoulder_tsf", .id = 17, .length = 14.4f,
         .axis = 2, .min = -127, .max = 113, .channel = 5, .flag = 0},
        {.name = "r_shoulder_abduct", .kind = FIG_JOINT, .parent = "r_shoulder_roll", .id = 18, .axis = 0,
         .min = -94, .max = 92, .channel = 4},
        {.name = "r_shoulder_flexion", .kind = FIG_JOINT, .parent = "r_shoulder_abduct", .id = 19, .axis = 2,
         .min = -110, .max = 98, .channel = 3},
        {.name = "r_elbow", .kind = FIG_JOINT, .parent = "r_shoulder_flexion", .id = 20, .rotation = {-125, 0, 0},
         .length = 24.4f, .axis = 0, .min = 0, .max = 125, .value = 125, .channel = 2},
        {.name = "r_shoulder_geom", .kind = FIG_GEOM, .parent = "r_shoulder_flexion", .file = "r_arm_upper.obj"},
        {.name = "r_wrist", .kind = FIG_JOINT, .parent = "r_elbow", .id = 21, .length = 25.3f, .axis = 0,
         .min = -100, .max = 110, .channel = 1, .raw_low = 49, .raw_high = 212},
        {.name = "r_hand_rotate", .kind = FIG_TSF, .parent = "r_wrist", .rotation = {-15, 0, 0}},
        {.name = "r_hand_tsf", .kind = FIG_TSF, .parent = "r_hand_rotate", .length = 5.25f},
        {.name = "r_arm_lower_geom", .kind = FIG_GEOM, .parent = "r_elbow", .length = 0.5f,
         .file = "r_arm_lower.obj"},
        {.name = "r_hand_geom", .kind = FIG_GEOM, .parent = "r_wrist", .file = "r_hand.obj"},
        {.name = "r_hip_tsf", .kind = FIG_TSF, .parent = "hip", .rotation = {0, -13.5f, 0}},
        {.name = "r_hip_roll", .kind = FIG_JOINT, .parent = "r_hip_tsf", .id = 22, .rotation = {0, 13.5f, 0},
         .length = 25, .axis = 2, .min = -120, .max = 120, .channel = 10},
        {.name = "r_hip_abduct", .kind = FIG_JOINT, .parent = "r_hip_roll", .id = 23, .axis = 0, .min = -90,
         .max = 90, .channel = 9},
        {.name = "r_hip_flexion", .kind = FIG_JOINT, .parent = "r_hip_abduct", .id = 24, .axis = 2, .min = -110,
         .max = 110, .channel = 8},
        {.name = "r_knee", .kind = FIG_JOINT, .parent = "r_hip_flexion", .id = 25, .rotation = {-125, 0, 0},
         .axis = 0, .min = 0, .max = 125, .value = 125, .channel = 7},
        {.name = "r_hip_geom", .kind = FIG_GEOM, .parent = "r_hip_flexion", .file = "r_leg_upper.obj"},
        {.name = "r_ankle", .kind = FIG_JOINT, .parent = "r_knee", .id = 26, .axis = 0, .min = -95, .max = 80,
         .channel = 6},
        {.name = "r_leg_lower_geom", .kind = FIG_GEOM, .parent = "r_knee", .file = "r_leg_lower.obj"},
        {.name = "r_foot_tip_tsf", .kind = FIG_TSF, .parent = "r_ankle", .rotation = {80, 0, 0}, .length = 2},
        {.name = "r_foot_tip_end", .kind = FIG_TSF, .parent = "r_foot_tip_tsf", .length = 13},
        {.name = "r_foot_back_tsf", .kind = FIG_TSF, .parent = "r_ankle", .rotation = {-35, 0, 0}},
        {.name = "r_foot_back_end", .kind = FIG_TSF, .parent = "r_foot_back_tsf", .length = 5.5f},
        {.name = "r_foot_geom", .kind = FIG_GEOM, .parent = "r_ankle", .file = "r_foot.obj"},
    });
    if (b.ok)
        type_settings(b, "r_");
}

// skel_root_z holding skel_root_x; null when memory runs out.
FIG_Node* root_joints(Builder& b)
{
    // skel_root_z has no parent, so it becomes the builder's root; later rows find skel_root_z and
    // their other parents by name or id below it.
    FIG_Node* z = b.add({.name = "skel_root_z", .kind = FIG_JOINT, .id = PUPPET_ROOT_Z, .axis = 2, .min = -90,
                         .max = 90, .channel = 14});
    b.root = z;
    b.add({.name = "skel_root_x", .kind = FIG_JOINT, .parent = "skel_root_z", .id = PUPPET_ROOT_X, .axis = 0,
           .min = 0, .max = 180, .channel = 15, .raw_low = 92, .raw_high = 190});
    if (!b.ok) {
        FIG_node_delete(z);
        return nullptr;
    }
    return z;
}

// The skeleton under holder (skel_root_x or the column); 0 when it failed.
int skeleton_attach(FIG_Node* top, FIG_Node* holder, int type, FIG_Node** skeleton)
{
    *skeleton = puppet_build_skeleton(type);
    // On failure the skeleton, if any, and the whole tree under top are deleted, so the caller
    // must not use top after a 0.
    if (*skeleton && FIG_node_add_child(holder, *skeleton))
        return 1;
    FIG_node_delete(*skeleton);
    FIG_node_delete(top);
    return 0;
}

// The mesh adjustments of a resolution: the meshes come from the shared
// mesh cache, so they are made once per program run.
void meshes_adjust(FIG_Node* tree, int type)
{
    // Only types 1 and 2 are adjusted, each on its first call only; the translation comes before
    // the scaling.
    PuppetOnce& once = puppet_once();
    if (type == 1 && !once.type1) {
        once.type1 = 1;
        FIG_tree_mesh_translate(tree, 0.03);
        FIG_tree_mesh_scale(tree, 0.1);
    } else if (type == 2 && !once.type2) {
        once.type2 = 1;
        FIG_tree_mesh_translate(tree, 0.04);
        FIG_tree_mesh_scale(tree, 0.03);
    }
}

[[noreturn]] void keyseq_fatal(const char* message)
{
    Report_text(REPORT_ERR, message);
    // Ends the program with status 2; the callers go on as if the step had succeeded, relying on
    // it not returning.
    cro_fatal(2);
}

} // namespace

int puppet_geom_open(FIG_Node* node, const char* file, int type)
{
    char path[FIG_FILE_SIZE * 2];
    // snprintf cuts the path to the buffer; a null file gives the directory with an empty name.
    std::snprintf(path, sizeof path, "%s/%s", kDirectories[type_index(type)], file ? file : "");
    return FIG_geom_open(node, path);
}

FIG_Node* puppet_build_skeleton(int type)
{
    Builder b;
    b.type = type_index(type);
    // skel_root is made first and becomes the root, so the rows below find their parents by name.
    FIG_Node* top = b.add({.name = "skel_root", .kind = FIG_TSF, .id = PUPPET_SKEL_ROOT});
    b.root = top;
    b.add_all({
        {.name = "spine_twist", .kind = FIG_JOINT, .parent = "skel_root", .id = 27, .axis = 2, .min = -120,
         .max = 120, .enabled = 0},
        {.name = "spine", .kind = FIG_JOINT, .parent = "spine_twist", .id = 3, .axis = 0, .min = -45, .max = 45,
         .enabled = 0},
        {.name = "hip", .kind = FIG_TSF, .parent = "skel_root", .rotation = {-180, 0, 0}},
        {.name = "hip_geom", .kind = FIG_GEOM, .parent = "skel_root", .length = b.type == 1 ? 1.7f : 0.6f,
         .file = "hip.obj"},
        {.name = "neck_rotation", .kind = FIG_JOINT, .parent = "spine", .id = 4, .length = 30.7f, .axis = 2,
         .min = -90, .max = 90, .channel = 11},
        {.name = "neck_lr", .kind = FIG_JOINT, .parent = "neck_rotation", .id = 6, .axis = 1, .min = -85,
         .max = 85, .channel = 13},
        {.name = "neck_fb", .kind = FIG_JOINT, .parent = "neck_lr", .id = 5, .axis = 0, .min = -85, .max = 85,
         .channel = 12},
        {.name = "head_position", .kind = FIG_TSF, .parent = "neck_fb", .rotation = {-90, 0, 0}, .length = 15},
        {.name = "face_position", .kind = FIG_TSF, .parent = "head_position", .length = 2},
        {.name = "head_geom", .kind = FIG_GEOM, .parent = "neck_fb", .file = "head.obj"},
    });
    if (b.ok)
        build_left(b);
    if (b.ok)
        build_right(b);
    // wrist_geom is added after both sides; add_all skips it when an earlier row failed, and then
    // the whole tree from skel_root is deleted.
    b.add_all({{.name = "wrist_geom", .kind = FIG_GEOM, .parent = "spine", .file = "wrist.obj"}});
    if (!b.ok) {
        FIG_node_delete(top);
        return nullptr;
    }
    return top;
}

void puppet_build_left(FIG_Node* spine, FIG_Node* hip, int type)
{
    Builder b;
    b.type = type_index(type);
    // No root is set: the sides' rows look up their parents by name among these two nodes, which
    // must bear the names spine and hip; a failure is not reported and leaves the nodes made so
    // far attached.
    b.made = {spine, hip};
    build_left(b);
}

void puppet_build_right(FIG_Node* spine, FIG_Node* hip, int type)
{
    Builder b;
    b.type = type_index(type);
    b.made = {spine, hip};
    build_right(b);
}

FIG_Node* puppet_create(int type, int with_trackers)
{
    Builder b;
    FIG_Node* z = root_joints(b);
    FIG_Node* skeleton = nullptr;
    // skel_root_x is looked up by name; skeleton_attach has already deleted z when it returns 0.
    if (!z || !skeleton_attach(z, b.known("skel_root_x"), type, &skeleton))
        return nullptr;
    // Tracker nodes are added before the lengths are scaled, so their inch lengths are scaled with
    // the rest; the tracker configuration result is not checked.
    if (with_trackers)
        puppet_build_trackers(z);
    // Inches to feet: the 21.4 shoulder offset becomes about 0.702.
    FIG_tree_scale_lengths(z, kPuppetScale);
    // The tracker calibration is read after scaling and is given the skeleton, not z.
    if (with_trackers)
        puppet_read_tracker_calibration(skeleton);
    meshes_adjust(z, type);
    puppet_read_joint_config_if_present(z, ".puppet_callibration");
    // Called last, after every building, scaling and configuration step above.
    FIG_tree_update_rest(z);
    return z;
}

int puppet_build_trackers(FIG_Node* root)
{
    Builder b;
    b.root = root;
    // The wrist tracker hangs from spine through four joints, ids 45, 42, 43 and 44 on channels
    // 19, 16, 17 and 18, whose limits and values stay at the node defaults; the back and head
    // trackers sit on fixed transforms under spine and neck_fb.
    b.add_all({
        {.name = "wrist_tracker_hip_abduct", .kind = FIG_JOINT, .parent = "spine", .id = PUPPET_TRACKER_HIP_ABDUCT,
         .rotation = {-23, 0, 90}, .axis = 1, .channel = 19},
        {.name = "wrist_tracker_roll", .kind = FIG_JOINT, .parent = "wrist_tracker_hip_abduct",
         .id = PUPPET_TRACKER_ROLL, .rotation = {0, -23, 0}, .length = 24, .axis = 2, .channel = 16, .flag = 0},
        {.name = "wrist_tracker_flexion", .kind = FIG_JOINT, .parent = "wrist_tracker_roll",
         .id = PUPPET_TRACKER_FLEXION, .axis = 1, .channel = 17},
        {.name = "wrist_tracker_abduct", .kind = FIG_JOINT, .parent = "wrist_tracker_flexion",
         .id = PUPPET_TRACKER_ABDUCT, .axis = 0, .channel = 18},
        {.name = "wrist_tracker", .kind = FIG_TRACKER, .parent = "wrist_tracker_abduct", .id = PUPPET_WRIST_TRACKER,
         .tracker_id = 99},
        {.name = "back_tracker_tsf", .kind = FIG_TSF, .parent = "spine", .rotation = {18, 0, 0}},
        {.name = "back_tracker", .kind = FIG_TRACKER, .parent = "back_tracker_tsf", .id = 32, .length = 25,
         .tracker_id = 98},
        {.name = "head_tracker_tsf", .kind = FIG_TSF, .parent = "neck_fb", .rotation = {-18, 0, 0}},
        {.name = "head_tracker", .kind = FIG_TRACKER, .parent = "head_tracker_tsf", .id = PUPPET_HEAD_TRACKER,
         .length = 18, .tracker_id = 97},
    });
    // Each side uses its own builder; failures in these three tables are not reported, and the
    // return value comes only from the configuration file, 0 when it is absent.
    puppet_build_right_trackers(root);
    puppet_build_left_trackers(root);
    const char* path = ".puppet_tracker_config";
    if (!Text_file_exists(path))
        return 0;
    return SD_puppet_read_tracker_config(root, path);
}

void puppet_build_right_trackers(FIG_Node* root)
{
    Builder b;
    b.root = root;
    // The transforms hang from joints found by id anywhere under root: 19 r_shoulder_flexion, 20
    // r_elbow, 24 r_hip_flexion and 25 r_knee; each tracker then finds its transform by name among
    // the nodes just made.
    b.add_all({
        {.name = "r_upper_arm_tracker_tsf", .kind = FIG_TSF, .parent_id = 19, .rotation = {0, 8, 0}},
        {.name = "r_upper_arm_tracker", .kind = FIG_TRACKER, .parent = "r_upper_arm_tracker_tsf", .id = 33,
         .length = 23, .tracker_id = 105},
        {.name = "r_lower_arm_tracker_tsf", .kind = FIG_TSF, .parent_id = 20, .rotation = {0, 14, 0}},
        {.name = "r_lower_arm_tracker", .kind = FIG_TRACKER, .parent = "r_lower_arm_tracker_tsf", .id = 34,
         .length = 24, .tracker_id = 106},
        {.name = "r_upper_leg_tracker_tsf", .kind = FIG_TSF, .parent_id = 24, .rotation = {8, 0, 0}},
        {.name = "r_upper_leg_tracker", .kind = FIG_TRACKER, .parent = "r_upper_leg_tracker_tsf", .id = 35,
         .length = 28, .tracker_id = 101},
        {.name = "r_lower_leg_tracker_tsf", .kind = FIG_TSF, .parent_id = 25, .rotation = {15, 0, 0}},
        {.name = "r_lower_leg_tracker", .kind = FIG_TRACKER, .parent = "r_lower_leg_tracker_tsf", .id = 36,
         .length = 30, .tracker_id = 102},
    });
}

void puppet_build_left_trackers(FIG_Node* root)
{
    Builder b;
    b.root = root;
    // The same layout as the right side on the left joints 9, 10, 14 and 15, with the lower-arm
    // transform's y rotation mirrored to -14 and node ids 37 to 40.
    b.add_all({
        {.name = "l_upper_arm_tracker_tsf", .kind = FIG_TSF, .parent_id = 9, .rotation = {0, 8, 0}},
        {.name = "l_upper_arm_tracker", .kind = FIG_TRACKER, .parent = "l_upper_arm_tracker_tsf", .id = 37,
         .length = 23, .tracker_id = 107},
        {.name = "l_lower_arm_tracker_tsf", .kind = FIG_TSF, .parent_id = 10, .rotation = {0, -14, 0}},
        {.name = "l_lower_arm_tracker", .kind = FIG_TRACKER, .parent = "l_lower_arm_tracker_tsf", .id = 38,
         .length = 24, .tracker_id = 108},
        {.name = "l_upper_leg_tracker_tsf", .kind = FIG_TSF, .parent_id = 14, .rotation = {8, 0, 0}},
        {.name = "l_upper_leg_tracker", .kind = FIG_TRACKER, .parent = "l_upper_leg_tracker_tsf", .id = 39,
         .length = 28, .tracker_id = 103},
        {.name = "l_lower_leg_tracker_tsf", .kind = FIG_TSF, .parent_id = 15, .rotation = {15, 0, 0}},
        {.name = "l_lower_leg_tracker", .kind = FIG_TRACKER, .parent = "l_lower_leg_tracker_tsf", .id = 40,
         .length = 30, .tracker_id = 104},
    });
}

FIG_Node* puppet_create_column(int type)
{
    Builder b;
    FIG_Node* z = root_joints(b);
    if (!z)
        return nullptr;
    // The column takes the skeleton's place under skel_root_x: column2_tsf turns -90 and
    // column1_tsf turns back 90 on the same component with a 12-inch length, and the skeleton
    // hangs from column1_tsf.
    b.add_all({
        {.name = "column2_tsf", .kind = FIG_TSF, .parent = "skel_root_x", .rotation = {-90, 0, 0}},
        {.name = "column1_tsf", .kind = FIG_TSF, .parent = "column2_tsf", .rotation = {90, 0, 0}, .length = 12},
        {.name = "column_geom", .kind = FIG_GEOM, .parent = "skel_root_z"},
        {.name = "column_joint_geom", .kind = FIG_GEOM, .parent = "skel_root_x"},
    });
    FIG_Node* skeleton = nullptr;
    // z is deleted here because skeleton_attach, which deletes it on its own failures, has not run
    // yet.
    if (!b.ok) {
        FIG_node_delete(z);
        return nullptr;
    }
    if (!skeleton_attach(z, b.known("column1_tsf"), type, &skeleton))
        return nullptr;
    // These two paths are used as they are, not in the type's directory.
    FIG_geom_open(b.known("column_geom"), "puppet/column.obj");
    FIG_geom_open(b.known("column_joint_geom"), "puppet/column_joint.obj");
    FIG_tree_scale_lengths(z, kPuppetScale);
    // Only the skeleton's meshes are adjusted, not the column geometry, and no trackers are built
    // for the column.
    meshes_adjust(skeleton, type);
    puppet_read_joint_config_if_present(z, ".puppet_callibration");
    FIG_tree_update_rest(z);
    return z;
}

FIG_Node* puppet_create_keyseq(int type, int with_trackers)
{
    FIG_Node* seq = FIG_keyseq_new();
    if (!seq)
        keyseq_fatal("Error: can't create KEYSEQ !!!\n");
    // Two figures are built, one per key; the meshes are shared, so only the first figure of a
    // type is adjusted, while each figure reads the joint configuration file when present.
    for (double time : {0.0, 1.0}) {
        FIG_Node* key = FIG_key_new();
        FIG_Node* figure = puppet_settings()->column_mode ? puppet_create_column(type)
                                                          : puppet_create(type, with_trackers);
        if (!key || !figure)
            keyseq_fatal("Error: can't create KEY !!!\n");
        FIG_key_time_set(key, time);
        FIG_key_figure_set(key, figure);
        // Reading the figure back checks that the key took it; any failure ends the program,
        // leaving nothing to clean up.
        if (FIG_key_figure(key) != figure || !FIG_keyseq_add_key(seq, key))
            keyseq_fatal("Error: can't create KEY !!!\n");
    }
    FIG_keyseq_build_figure(seq);
    return seq;
}

void puppet_column_mode_set(int flag)
{
    // Affects only figures built later, through puppet_create_keyseq; figures that exist stay as
    // they are.
    puppet_settings_mutable().column_mode = flag;
}

#pragma once
// The jointed figures of the installation mode: trees of typed nodes with
// names, ids, rest transforms, one-axis joints with limits, geometry files,
// tracker sensors and cameras, and the matrix bookkeeping that turns joint
// values into world matrices.
//
// Every node is one zero-filled record of a fixed size per kind, made by the
// kind's new function and freed with FIG_node_delete (the subtree) or
// FIG_node_free (the node alone). A record starts with the FIG_Node header;
// the transform family (TSF, JOINT, GEOM, TRACKER) carries its transform
// block right after it, so any member can be handled through that block.
// A node owns its child list, a JOINT its value track, a GEOM its mesh
// object; a tree owns its nodes. Angles cross these functions in degrees and
// are stored in radians. Matrices are row-major with row vectors and the
// translation in elements 12..14: "A then B" is M4_mult(out, B, A).
//
// Names are copied whole into their fixed fields: a name that does not fit
// is refused, never cut. Single-threaded; every node has one child cursor,
// so two loops over the children of one node must not be nested.
#include "installation/value_track.h"
#include "runtime/matrix.h"

#include <cstdint>

struct ImportObject;
struct GLKamera;

enum {
    FIG_NAME_SIZE = 60,  // node and parent names, with their zero
    FIG_FILE_SIZE = 200, // geometry file and gesture names, with their zero
    FIG_USER_VALUES = 9,
    FIG_DISPLAY_CODE = 105,
};

// Node kinds: bit values, so that sets of kinds can be tested.
enum {
    FIG_CORE = 1,
    FIG_TSF = 2,
    FIG_JOINT = 4,
    FIG_DISPLAY = 8,
    FIG_CAMERA = 16,
    FIG_KEY = 32,
    FIG_KEYSEQ = 64,
    FIG_GEOM = 128,
    FIG_TRACKER = 256,
};

struct FIG_Node;

// A slot is in use while its name is not empty; a freed slot (null child,
// empty name) is reused before the array grows by another slot.
struct FIG_ChildSlot {
    FIG_Node* child;
    char name[FIG_NAME_SIZE];
};

struct FIG_ChildList {
    int32_t count; // slots in the array, in use or freed
    FIG_ChildSlot* slots;
    int32_t cursor;
    int32_t capacity; // slots allocated: the array grows by doubling, so that n attaches cost n
    int32_t freed;    // freed slots among the count: none, and no search for one
};

struct FIG_Node {
    int32_t kind;
    char name[FIG_NAME_SIZE];
    int16_t id;
    FIG_Node* parent;
    char parent_name[FIG_NAME_SIZE]; // as it was when attached, or as read
    FIG_ChildList* children;
    float user[FIG_USER_VALUES];
};

struct FIG_Transform {
    M4 local; // relative to the transform-family ancestor
    M4 local_inverse;
    M4 world;
    M4 world_inverse;
    M4 rest; // rotation, then length along the parent's z
    M4 rest_inverse;
    M4 rest_world;
    M4 rest_world_inverse;
    float rotation[3]; // radians
    float length;
    int32_t flag;
};

struct FIG_JointBlock {
    int16_t axis; // 0 x, 1 y, 2 z, else no rotation
    float value;  // radians, within min..max when set through the setter
    float init_value;
    float min;
    float max;
    int16_t channel;
    int16_t enabled;
    int16_t raw_low_a;
    int16_t raw_high_a;
    int16_t raw_low_b;
    int16_t raw_high_b;
    M4 dof;
    M4 dof_inverse;
    FIG_ValueTrack* track;
};

struct FIG_GeomBlock {
    char file[FIG_FILE_SIZE];
    ImportObject* mesh;
    int16_t value;
};

struct FIG_TrackerBlock {
    int32_t tracker_id;
    M4 placed; // the sensor pose placed under a given matrix
    M4 placed_inverse;
    M4 spare_a;
    M4 spare_b;
    M4 sensor; // the sensor pose in the reference frame
    M4 spare_c;
};

// Callbacks of a figure camera, handed to its view when it opens.
typedef void (*FIG_NavigateFn)(int direction);
typedef void (*FIG_PickFn)(float x, float y, const float* matrix);
typedef void (*FIG_DragFn)(float* transform, int code);
typedef void (*FIG_QueryFn)(float* out);
typedef void* (*FIG_ResetFn)();
typedef void (*FIG_QuitFn)();
typedef void (*FIG_AfterDrawFn)();

struct FIG_CameraBlock {
    int32_t code;
    FIG_Node* selected; // the node the editing callbacks act on
    GLKamera* view;     // null until opened
    int32_t opened;
    int32_t redraw_all;
    float distance;
    int32_t mono_mode;
    int32_t mode_bit;
    int32_t hook_b;
    FIG_NavigateFn navigate;
    FIG_PickFn pick;
    FIG_DragFn drag;
    FIG_QueryFn query;
    FIG_ResetFn reset;
    FIG_QuitFn quit;
    FIG_AfterDrawFn after_draw;
    int32_t hook_d;
};

// The records of the kinds.
struct FIG_Tsf {
    FIG_Node node;
    FIG_Transform tsf;
};

struct FIG_Joint {
    FIG_Node node;
    FIG_Transform tsf;
    FIG_JointBlock joint;
};

struct FIG_Geom {
    FIG_Node node;
    FIG_Transform tsf;
    FIG_GeomBlock geom;
};

struct FIG_Tracker {
    FIG_Node node;
    FIG_Transform tsf;
    FIG_TrackerBlock tracker;
};

struct FIG_Display {
    FIG_Node node;
    int32_t code;
};

struct FIG_Camera {
    FIG_Node node;
    FIG_CameraBlock camera;
};

// A key: one pose (its first child) at a time in [0, 1], for a gesture.
struct FIG_Key {
    FIG_Node node;
    float time;
    void* ref; // cleared by a copy; nothing else uses it
    int32_t mark;
    char gesture[FIG_FILE_SIZE];
};

// Keys in time order; a removed key leaves a null slot.
struct FIG_KeyList {
    int32_t count;
    FIG_Node** items;
    int32_t cursor;
};

struct FIG_Keyseq {
    FIG_Node node;
    FIG_Node* figure; // copy of the first key's figure, carrying the tracks
    FIG_KeyList* keys;
    int32_t frames;
};

// Constructors: a zero-filled record named "Undefined" ("Camera"), id 0, no
// parent, a child list with one free slot. Null when memory runs out.
FIG_Node* FIG_core_new();
FIG_Node* FIG_tsf_new();
FIG_Node* FIG_joint_new();
FIG_Node* FIG_display_new();
FIG_Node* FIG_camera_new();
FIG_Node* FIG_geom_new();
FIG_Node* FIG_tracker_new();
// Frees the child list, a joint's track, a geometry's mesh, a sequence's keys
// and figure, and the record; neither children nor parent are touched.
void FIG_node_free(FIG_Node* node);

// Header
int FIG_node_type(const FIG_Node* node);
// Only a kind of the same record layout is taken (1); else 0.
int FIG_node_type_set(FIG_Node* node, int kind);
const char* FIG_node_name(const FIG_Node* node);
// Ignores a null or empty name; 0 for a name that does not fit.
int FIG_node_set_name(FIG_Node* node, const char* name);
int FIG_node_id(const FIG_Node* node);
void FIG_node_id_set(FIG_Node* node, int id);
FIG_Node* FIG_node_parent(const FIG_Node* node);
void FIG_node_parent_set(FIG_Node* node, FIG_Node* parent);
const char* FIG_node_parent_name(const FIG_Node* node);
// The length plus one; 0 (unchanged) for a name that does not fit.
int FIG_node_parent_name_set(FIG_Node* node, const char* name);
// Indices 0..8; the setter returns the index, the getter 0 outside.
int FIG_node_user_value_set(FIG_Node* node, int index, float value);
float FIG_node_user_value(const FIG_Node* node, int index);
// "CORE", "TSF", ... or "UNDEFINED".
const char* FIG_node_kind_name(const FIG_Node* node);
int FIG_node_kind_parse(const char* text);
// FIG_TSF stands for the whole transform family.
int FIG_node_is_kind(const FIG_Node* node, int kind);
int FIG_node_is_tsf(const FIG_Node* node);
int FIG_node_is_display(const FIG_Node* node);

// Children and navigation
// 0 when a child of the same name is attached already, the child has a
// parent or memory runs out; the child gets the parent and its name.
int FIG_node_add_child(FIG_Node* parent, FIG_Node* child);
// The same for a child whose name the caller knows no child of the parent
// holds (a reader that keeps the names of the tree): without the search of
// the siblings, which would make attaching n children cost n squared.
int FIG_node_add_child_new_name(FIG_Node* parent, FIG_Node* child);
FIG_Node* FIG_node_first_child(FIG_Node* node);
FIG_Node* FIG_node_next_child(FIG_Node* node);
int FIG_node_child_count(const FIG_Node* node);
// Wrapping among the parent's children; the node itself when alone.
FIG_Node* FIG_node_next_sibling(FIG_Node* node);
FIG_Node* FIG_node_prev_sibling(FIG_Node* node);
FIG_Node* FIG_node_tsf_ancestor(const FIG_Node* node);

// Transform block: null or 0 on other kinds.
void FIG_tsf_rotation_set(FIG_Node* node, const float* degrees);
void FIG_tsf_rotation_set_xyz(FIG_Node* node, double x, double y, double z);
void FIG_tsf_rotation(const FIG_Node* node, float* degrees);
void FIG_tsf_length_set(FIG_Node* node, float length);
float FIG_tsf_length(const FIG_Node* node);
void FIG_tsf_length_scale(FIG_Node* node, double factor);
void FIG_tsf_flag_set(FIG_Node* node, int flag);
int FIG_tsf_flag(const FIG_Node* node);
float* FIG_tsf_local(FIG_Node* node);
void FIG_tsf_local_set(FIG_Node* node, const float* m);
float* FIG_tsf_local_inverse(FIG_Node* node);
void FIG_tsf_local_inverse_set(FIG_Node* node, const float* m);
float* FIG_node_world_matrix(FIG_Node* node);
void FIG_node_world_matrix_set(FIG_Node* node, const float* m);
float* FIG_tsf_world_inverse(FIG_Node* node);
void FIG_tsf_world_inverse_set(FIG_Node* node, const float* m);
float* FIG_tsf_rest(FIG_Node* node);
void FIG_tsf_rest_set(FIG_Node* node, const float* m);
float* FIG_tsf_rest_inverse(FIG_Node* node);
void FIG_tsf_rest_inverse_set(FIG_Node* node, const float* m);
float* FIG_tsf_rest_world(FIG_Node* node);
void FIG_tsf_rest_world_set(FIG_Node* node, const float* m);
float* FIG_tsf_rest_world_inverse(FIG_Node* node);
void FIG_tsf_rest_world_inverse_set(FIG_Node* node, const float* m);
// local (a joint's rotation then its rest) and world from the ancestor.
void FIG_node_update_matrix(FIG_Node* node);

// Joint block (JOINT)
void FIG_joint_axis_set(FIG_Node* node, int axis);
int FIG_joint_axis(const FIG_Node* node);
// Clamped to the limits.
void FIG_joint_value_set(FIG_Node* node, double degrees);
double FIG_joint_value(const FIG_Node* node);
void FIG_joint_init_set(FIG_Node* node, double degrees);
double FIG_joint_init(const FIG_Node* node);
void FIG_joint_min_set(FIG_Node* node, double degrees);
double FIG_joint_min(const FIG_Node* node);
void FIG_joint_max_set(FIG_Node* node, double degrees);
double FIG_joint_max(const FIG_Node* node);
void FIG_joint_to_min(FIG_Node* node);
void FIG_joint_to_max(FIG_Node* node);
void FIG_joint_reset(FIG_Node* node);
void FIG_joint_channel_set(FIG_Node* node, int channel);
int FIG_joint_channel(const FIG_Node* node);
void FIG_joint_enabled_set(FIG_Node* node, int enabled);
int FIG_joint_enabled(const FIG_Node* node);
// Low and high set both ranges; the _b setters the second alone.
void FIG_joint_raw_low_set(FIG_Node* node, int v);
void FIG_joint_raw_high_set(FIG_Node* node, int v);
void FIG_joint_raw_low_b_set(FIG_Node* node, int v);
void FIG_joint_raw_high_b_set(FIG_Node* node, int v);
int FIG_joint_raw_low(const FIG_Node* node);
int FIG_joint_raw_high(const FIG_Node* node);
int FIG_joint_raw_low_b(const FIG_Node* node);
int FIG_joint_raw_high_b(const FIG_Node* node);
void FIG_joint_update_dof_matrix(FIG_Node* node);
FIG_ValueTrack* FIG_joint_track(const FIG_Node* node);

// Geometry block (GEOM)
// Replaces the mesh by one opened from path; 1 when it opened.
int FIG_geom_open(FIG_Node* node, const char* path);
const char* FIG_geom_file(const FIG_Node* node);
// Takes a file name without opening it; 0 for a name that does not fit.
int FIG_geom_file_set(FIG_Node* node, const char* path);
ImportObject* FIG_geom_mesh(const FIG_Node* node);
void FIG_geom_mesh_unweld(FIG_Node* node, double factor);
void FIG_geom_mesh_translate(FIG_Node* node, double factor);
void FIG_geom_value_set(FIG_Node* node, int value);
int FIG_geom_value(const FIG_Node* node);

// Tracker block (TRACKER)
void FIG_tracker_id_set(FIG_Node* node, int id);
int FIG_tracker_id(const FIG_Node* node);
float* FIG_tracker_placed(FIG_Node* node);
void FIG_tracker_placed_set(FIG_Node* node, const float* m);
float* FIG_tracker_placed_inverse(FIG_Node* node);
void FIG_tracker_placed_inverse_set(FIG_Node* node, const float* m);
float* FIG_tracker_sensor(FIG_Node* node);
void FIG_tracker_sensor_set(FIG_Node* node, const float* m);
float* FIG_tracker_spare_a(FIG_Node* node);
void FIG_tracker_spare_a_set(FIG_Node* node, const float* m);
float* FIG_tracker_spare_b(FIG_Node* node);
void FIG_tracker_spare_b_set(FIG_Node* node, const float* m);
float* FIG_tracker_spare_c(FIG_Node* node);
void FIG_tracker_spare_c_set(FIG_Node* node, const float* m);
void FIG_tracker_hook(FIG_Node* node, int a, int b);
FIG_Node* FIG_tracker_find(FIG_Node* node, int tracker_id);
// placed = sensor then matrix, for every tracker of the subtree.
void FIG_tree_update_trackers(FIG_Node* node, const float* matrix);

// Display and camera
void FIG_display_code_set(FIG_Node* node, int code);
int FIG_display_code(const FIG_Node* node);
void FIG_camera_set_selected(FIG_Node* node, FIG_Node* selected);
FIG_Node* FIG_camera_selected(const FIG_Node* node);
void FIG_camera_set_navigate_cb(FIG_Node* node, FIG_NavigateFn fn);
void FIG_camera_set_pick_cb(FIG_Node* node, FIG_PickFn fn);
void FIG_camera_set_drag_cb(FIG_Node* node, FIG_DragFn fn);
void FIG_camera_set_query_cb(FIG_Node* node, FIG_QueryFn fn);
void FIG_camera_set_redraw_cb(FIG_Node* node, FIG_ResetFn fn);
void FIG_camera_set_quit_cb(FIG_Node* node, FIG_QuitFn fn);
void FIG_camera_set_hook_b(FIG_Node* node, int value);
void FIG_camera_set_hook_d(FIG_Node* node, int value);
// The view's matrix; the identity while the camera has no view.
void FIG_camera_view_matrix(const FIG_Node* node, float* out);
void FIG_camera_request_redraw(FIG_Node* node);

// Trees. Walks go in pre-order (the node, then each child's subtree) and use
// no child cursor.
void FIG_node_delete(FIG_Node* node);
// A copy of the subtree attached to parent (when given); null after
// "error copying %s-node '%s' !!!" for a KEY, KEYSEQ or unknown kind.
FIG_Node* FIG_node_clone(FIG_Node* node, FIG_Node* parent);
FIG_Node* FIG_tree_copy(FIG_Node* node);
// Copies the fields of src's subtree onto dst's of the same shape and kinds;
// dst, or null after the message naming the source node that does not pair.
FIG_Node* FIG_node_copy(FIG_Node* dst, FIG_Node* src);
FIG_Node* FIG_find_by_name(FIG_Node* node, const char* name);
FIG_Node* FIG_find_by_id(FIG_Node* node, int id);
void FIG_tree_update_matrices(FIG_Node* node);
void FIG_tree_update_rest(FIG_Node* node);
void FIG_tree_update_rest_posed(FIG_Node* node);
void FIG_tree_reset_joints(FIG_Node* node);
void FIG_tree_joints_to_min(FIG_Node* node);
void FIG_tree_joints_to_max(FIG_Node* node);
void FIG_tree_scale_lengths(FIG_Node* node, double factor);
void FIG_tree_mesh_translate(FIG_Node* node, double factor);
void FIG_tree_mesh_scale(FIG_Node* node, double factor);
void FIG_tree_geom_value_set(FIG_Node* node, int value);
// The first geometry of that name only.
void FIG_tree_set_geom_value(FIG_Node* node, int value, const char* name);

// Time
// Milliseconds from (s2, us2) to (s1, us1), held within the int32 range.
int32_t FIG_time_diff_ms(int s1, int us1, int s2, int us2);
// out[0] seconds, out[1] microseconds of the process clock.
void FIG_clock_now(int out[2]);

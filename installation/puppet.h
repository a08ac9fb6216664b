#pragma once
// The puppet: the installation's jointed human figure, a FIG_ skeleton built
// in code, dressed with geometry files, driven by the channels of a physical
// puppet or by tracker sensors, and calibrated through small text files in
// the current directory (".puppet_callibration", ".puppet_tracker_config",
// ".puppet_tracker_callibration"). A puppet is an ordinary figure tree that
// its caller deletes with FIG_node_delete.
//
// The puppet settings (scale, ranges, filter, sensor frames, calibration)
// are one set per program, kept for the whole run and changed by the
// configuration files; puppet_settings_reset puts them back.
#include "installation/figure_node.h"

// Joint ids of the skeleton and its trackers.
enum {
    PUPPET_ROOT_Z = 1,
    PUPPET_ROOT_X = 2,
    PUPPET_SKEL_ROOT = 29,
    PUPPET_WRIST_TRACKER = 31,
    PUPPET_HEAD_TRACKER = 41,
    PUPPET_TRACKER_HIP_ABDUCT = 45,
    PUPPET_TRACKER_ROLL = 42,
    PUPPET_TRACKER_FLEXION = 43,
    PUPPET_TRACKER_ABDUCT = 44,
    PUPPET_CHANNEL_ENTRIES = 28, // joint ids 0..27
};

struct PuppetSettings {
    float dimension_scale; // tracker positions times this
    float range_skel_x_low;
    float range_skel_x_high;
    M4 ref_matrix;   // reference frame of the sensors
    M4 wrist_matrix; // calibration rotation of the wrist tracker
    M4 head_matrix;  // and of the head tracker
    double filter_exponent;
    double filter_factor;
    float joint_value_hip_abduct;
    float joint_value_wrist_roll;
    float joint_value_wrist_abduct;
    float joint_value_wrist_flexion;
    float init_translation_wrist_roll;
    float init_translation_l_shoulder;
    float init_translation_r_shoulder;
    int32_t column_mode;
};

const PuppetSettings* puppet_settings();
// Defaults, and the once-per-run mesh adjustments armed again.
void puppet_settings_reset();

// Building. type: the geometry resolution 1, 2 or 3 (anything else 0), which
// picks the directory "puppet/", "puppet_low_res/", "puppet_med_res/" or
// "puppet_high_res/" and a few lengths.
FIG_Node* puppet_build_skeleton(int type); // skel_root
void puppet_build_left(FIG_Node* spine, FIG_Node* hip, int type);
void puppet_build_right(FIG_Node* spine, FIG_Node* hip, int type);
int puppet_geom_open(FIG_Node* node, const char* file, int type);
// skel_root_z, holding skel_root_x, holding the skeleton; null when memory
// runs out.
FIG_Node* puppet_create(int type, int with_trackers);
// The tracker nodes, then ".puppet_tracker_config" when it opens: the
// reader's result, else 0.
int puppet_build_trackers(FIG_Node* root);
void puppet_build_right_trackers(FIG_Node* root);
void puppet_build_left_trackers(FIG_Node* root);
FIG_Node* puppet_create_column(int type);
// Two keys (times 0 and 1) of new puppets or column figures; the program
// ends (status 2) when memory for them runs out.
FIG_Node* puppet_create_keyseq(int type, int with_trackers);
void puppet_column_mode_set(int flag);

// Configuration and calibration files. The readers give 1, or 0 (after a
// message) for a file that does not open, an unknown node or a number the
// setting cannot hold; settings read before stay.
int puppet_read_joint_config_if_present(FIG_Node* root, const char* path);
int SD_puppet_read_joint_config(FIG_Node* root, const char* path);
int SD_puppet_read_tracker_config(FIG_Node* root, const char* path);
int SD_puppet_write_joint_config(FIG_Node* root, const char* path);
void puppet_read_tracker_calibration(FIG_Node* skeleton);
// One pass in the written order, each keyword optional; a keyword out of
// order ends the reading with a message (what was read before is taken). A
// matrix reads with or without a comma after its last number. 0, with the
// line's message, when the file does not open, a matrix lacks a number or
// a number is not finite (nothing is taken then).
int puppet_parse_tracker_calibration(const char* path);
void puppet_calibrate_trackers(FIG_Node* root);
int puppet_write_tracker_calibration(const char* path);

// The input filter on values in [0, 1]; exponent 0 lets every value pass.
void puppet_filter_set(double exponent, double factor);
void puppet_filter_get(double* exponent, double* factor);
double puppet_filter(double old_value, double new_value);
void puppet_dimension_scale_set(float s);
void puppet_range_skel_x_set(float low, float high);
// Degrees about x, y and z.
void puppet_ref_rotation_set(double x, double y, double z);

// Posing
struct FIG_PackJoint {
    int16_t id;
    float value; // degrees
};

struct FIG_PackJointList {
    FIG_PackJoint* entries;
    int32_t count;
};

// Sets the joints by id ("FIG_pack_joint_list_set: can't access joint id
// %d" for a missing one); the count.
int FIG_pack_joint_list_set(const FIG_PackJointList* list, FIG_Node* figure);
// The sensors from the current tracker frame; nothing without a frame.
void puppet_update_sensors(FIG_Node* root);
// Joint angles from the tracker sensors. A step whose direction has no
// length leaves its joints as they are.
void puppet_pose_update(FIG_Node* root);
void puppet_mirror_left_to_right(FIG_Node* root);
void puppet_rest_pose(FIG_Node* node);

// One entry per joint id, filled for the joints 1..27 of the tree.
struct PuppetChannel {
    float min; // degrees
    float max;
    float span;
    float low_a; // raw / 254
    float high_a;
    float factor_a; // 1 / (high_a - low_a); 0 for an empty range
    float low_b;
    float high_b;
    float factor_b;
    float enabled;
};

void puppet_channel_table(FIG_Node* node, PuppetChannel table[PUPPET_CHANNEL_ENTRIES]);

#pragma once
// Gestures: target postures of the installation figure. A gesture node
// holds, for one joint, a ball around the place where the joint should be,
// relative to a reference node; a gesture's match value says how well the
// current figure fits. Gestures are made from the current posture, read
// from and written to gesture files, and listed in gesture list files.
//
// A gesture owns its nodes, a list its gestures. Nodes are bound to a
// figure's JOINT and reference nodes by id before matching; copies come
// unbound.
#include "installation/figure_node.h"

#include <cstdint>
#include <cstdio>

enum {
    FIG_GESTURE_BALL = 1,
    FIG_GESTURE_CONE = 2,
    FIG_GESTURE_NAME = 40, // 39 characters and the zero
    FIG_GESTURE_LIST_MAX = 100,
};

struct FIG_GestureNode {
    int16_t id;  // the JOINT it constrains; -1 when new
    int16_t rid; // the reference node; -1 for none
    int16_t type;
    int16_t used;
    float match; // 0..1
    int32_t matched;
    float joint_value; // degrees, when made
    FIG_Node* joint;
    FIG_Node* reference;
    M4 local_dir;
    M4 local_dir_inverse;
    M4 dir; // the joint's frame relative to the reference
    M4 dir_inverse;
    float ball[3]; // radii along x, y, z
    float cone;
};

struct FIG_Gesture {
    int32_t count;
    int32_t capacity;
    FIG_GestureNode** nodes;
    int16_t selected; // -1 when new
    float match;
    int32_t all_matched;
    int32_t test_type; // non-zero: the controller gives the match value
    char name[FIG_GESTURE_NAME];
    int16_t id;
};

struct FIG_GestureList {
    int32_t count;
    int32_t capacity;
    FIG_Gesture** gestures; // a removed gesture leaves a null slot
};

// Nodes and gestures
FIG_GestureNode* FIG_gesture_node_new();
FIG_GestureNode* FIG_gesture_node_copy(const FIG_GestureNode* node);
void FIG_gesture_node_free(FIG_GestureNode* node);
// The DIR pair (and LOCAL_DIR pair) from one matrix: its inverse is kept.
void FIG_gesture_node_dir_set(FIG_GestureNode* node, const float* dir);
void FIG_gesture_node_local_dir_set(FIG_GestureNode* node, const float* dir);
FIG_Gesture* FIG_gesture_new();
FIG_Gesture* FIG_gesture_copy(const FIG_Gesture* gesture);
void FIG_gesture_free(FIG_Gesture* gesture);
// Appends a node (owned from then on); 0 when memory runs out.
int FIG_gesture_add_node(FIG_Gesture* gesture, FIG_GestureNode* node);
FIG_GestureNode* FIG_gesture_node_by_id(const FIG_Gesture* gesture, int id);
// Cut to 39 characters.
void FIG_gesture_name_set(FIG_Gesture* gesture, const char* name);
void FIG_gesture_selected_set(FIG_Gesture* gesture, int id);
float FIG_gesture_match_value(const FIG_Gesture* gesture);
int FIG_gesture_all_matched(const FIG_Gesture* gesture);
int FIG_gesture_test_type(const FIG_Gesture* gesture);
void FIG_gesture_test_type_set(FIG_Gesture* gesture, int type);
// Every node's match value to 0.
void FIG_gesture_reset(FIG_Gesture* gesture);

// Nodes for every JOINT below node, relative to reference (dropped when it
// is above node): 1, or 0 for a null gesture, a node outside the transform
// family ("FIG_gesture_create: NODE is not of type TSF !") or no memory.
// Each place is kept relative to node, or in world space when node has no
// id (0) to be found by again.
int FIG_gesture_create(FIG_Gesture* gesture, FIG_Node* node, FIG_Node* reference);
// The node's DIR re-expressed relative to a new reference, its place kept.
void FIG_gesture_node_rereference(FIG_GestureNode* node, FIG_Node* reference);
// Joints and references by id from the figure; 0 for a null gesture or
// figure.
int FIG_gesture_bind(FIG_Gesture* gesture, FIG_Node* figure);
int FIG_gesture_list_bind(FIG_GestureList* list, FIG_Node* figure);
// The match value: the mean of the used nodes' ball matches (1 - the
// joint's distance in ball radii, 0 outside); sets the all-matched flag.
float FIG_gesture_match(FIG_Gesture* gesture);
// Called for every used node; draws nothing in this system.
void FIG_gesture_draw_node(const FIG_GestureNode* node, int selected, int test_type);

// Gesture files. Reading gives none after "Line %d: missing '{' !!!" or
// "... '}' !!!"; writing gives 0 after "can't open file '%s'".
FIG_Gesture* gesture_read_file(const char* path);
int gesture_write_file(const FIG_Gesture* gesture, const char* path);
void gesture_write_node(const FIG_GestureNode* node, FILE* file);

// Gesture lists
FIG_GestureList* FIG_gesture_list_new();
FIG_GestureList* FIG_gesture_list_copy(const FIG_GestureList* list);
void FIG_gesture_list_free(FIG_GestureList* list);
// Into the first free slot or a new one (the array grows by 10); 0 when
// memory runs out.
int FIG_gesture_list_add(FIG_GestureList* list, FIG_Gesture* gesture);
FIG_Gesture* FIG_gesture_list_add_new(FIG_GestureList* list);
// Entries of name, id and gesture file, at most 100; entries whose file
// does not read are skipped. None when the file does not open.
FIG_GestureList* gestures_read_list(const char* path);

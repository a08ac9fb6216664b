#pragma once
// The controller side of a subworld: its table of 2000 controllers (slot =
// id), the figure it watches with the joint slots and joint ranges taken
// from it, the joint-angle list the joint controllers read, and the posture
// ring of the last 1000 postures. Worlds and universes (the world side:
// name, index, world) hold subworlds.
//
// A subworld owns its controllers. The ring, the joint-angle list, the
// joint slots and the range table are shared with its copies and freed with
// the last of them. The first subworld ever made also makes the default
// subworld, which holds every built-in controller, and the shared range
// table that recorded movements are converted with. One thread; the
// iteration cursor makes table walks non-reentrant.
#include "installation/controller.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct FIG_World;

enum {
    FIG_JOINT_SLOTS = 34, // 1..27 joints by id, 0 and 28..33 named nodes
    FIG_JOINT_IDS = 28,   // ranges and postures: joints 1..27
};

// A growable list of fixed-size entries; the kind fixes the size: kind 1
// 20 bytes, kind 2 8 bytes (joint angles), kind 3 16 bytes.
struct FIG_EntryList {
    int32_t kind;
    int32_t entry_size;
    int32_t count;
    int32_t capacity;
    unsigned char* entries;
};

// An entry of the joint-angle list (kind 2).
struct FIG_JointAngle {
    int16_t id;
    float degrees;
};

// Per joint id 1..27 the lower bound and span of its angle in degrees.
struct FIG_JointRanges {
    float lower[FIG_JOINT_IDS];
    float span[FIG_JOINT_IDS];
};

typedef std::array<float, FIG_POSTURE> FIG_Posture;

struct FIG_SubWorld {
    std::string name;
    int32_t index = 0;
    FIG_World* world = nullptr;
    FIG_Node* figure = nullptr;
    FIG_Controller* controllers[FIG_CONTROLLERS] = {};
    std::shared_ptr<FIG_EntryList> joint_angles;
    std::shared_ptr<std::array<FIG_Node*, FIG_JOINT_SLOTS>> joint_slots; // none until a figure is set
    std::shared_ptr<FIG_JointRanges> ranges;
    std::shared_ptr<std::array<FIG_Posture, FIG_RING>> ring; // none when memory ran out
    int32_t ring_position = 0;
    int32_t cursor = -1;
    float tracker_points[4][3] = {}; // A, B, C, D: feet and hands, for HyperPatch corners
};

// Entry lists. New: null for another kind or when memory runs out.
FIG_EntryList* FIG_entry_list_new(int kind);
// Appends one entry (capacity grows by 10); 0 when memory runs out.
int FIG_entry_list_append(FIG_EntryList* list, const void* entry);
// count and capacity both n; 0 when memory runs out.
int FIG_entry_list_resize(FIG_EntryList* list, int n);
void FIG_entry_list_clear(FIG_EntryList* list);
void FIG_entry_list_free(FIG_EntryList* list);
void* FIG_entry_list_at(FIG_EntryList* list, int i);

// Subworlds. The first call also makes the default subworld with the
// built-in controllers; every call gives a new subworld for the figure.
FIG_SubWorld* subworld_create(FIG_Node* figure);
void subworld_free(FIG_SubWorld* subworld);
// A new subworld sharing the source's ring, list, slots and ranges, which
// takes over the source's controllers; the source gets copies of them.
FIG_SubWorld* subworld_copy(FIG_SubWorld* source);
// The default subworld (null before the first subworld_create), and the
// range table movements are converted with.
FIG_SubWorld* subworld_default();
const FIG_JointRanges* subworld_shared_ranges();
// Frees the default subworld and the shared ranges (tests, a new session).
void subworld_default_reset();

// The figure: joint slots and ranges are rebuilt from a new one.
void subworld_figure_set(FIG_SubWorld* subworld, FIG_Node* figure);
FIG_Node* subworld_joint_slot(const FIG_SubWorld* subworld, int slot);
// Ranges of a figure's joints 1..27 (others 0).
void subworld_ranges_from_figure(FIG_JointRanges* ranges, FIG_Node* figure);

// Controller table; indices outside 0..1999 and null controllers do nothing.
void controller_set(FIG_SubWorld* subworld, FIG_Controller* c, int index);
void controller_set_reset(FIG_SubWorld* subworld, FIG_Controller* c, int index);
void controller_add(FIG_SubWorld* subworld, FIG_Controller* c);
void controller_add_reset(FIG_SubWorld* subworld, FIG_Controller* c);
void controller_add_free_slot(FIG_SubWorld* subworld, FIG_Controller* c);
void controller_remove(FIG_SubWorld* subworld, FIG_Controller* c);
FIG_Controller* subworld_controller(const FIG_SubWorld* subworld, int index);
float subworld_controller_value(const FIG_SubWorld* subworld, int index);
float subworld_controller_previous_value(const FIG_SubWorld* subworld, int index);
float subworld_controller_change(const FIG_SubWorld* subworld, int index);
void subworld_controller_value_set(FIG_SubWorld* subworld, int index, float value);
// Evaluates controller index with the preset at the current time.
void subworld_controller_preset(FIG_SubWorld* subworld, int index, float preset);
// Controller id's value on its joint's range: the angle in degrees.
float subworld_joint_angle(const FIG_SubWorld* subworld, int id);
FIG_Controller* controller_find_by_name(const FIG_SubWorld* subworld, const char* name);
// The first free slot at or after index, or -1.
int subworld_free_slot(const FIG_SubWorld* subworld, int index);
// The next (previous) occupied slot, wrapping; c itself when alone.
FIG_Controller* subworld_next_controller_of(const FIG_SubWorld* subworld, const FIG_Controller* c);
FIG_Controller* subworld_prev_controller_of(const FIG_SubWorld* subworld, const FIG_Controller* c);
FIG_Controller* subworld_first_controller(FIG_SubWorld* subworld);
FIG_Controller* subworld_next_controller(FIG_SubWorld* subworld);

// Every frame: the ring moves on, the joint-angle list is refilled from
// the figure, controllers 1..27 are evaluated into the new ring row, then
// every controller from 28 on.
void subworld_update(FIG_SubWorld* subworld);
// Joint values from the joint controllers: controller id's value on the
// joint's range, for every joint 1..27 of the figure below node.
void subworld_controllers_to_figure(FIG_SubWorld* subworld, FIG_Node* node);
void subworld_reset_extremes(FIG_SubWorld* subworld);
void subworld_enable_all(FIG_SubWorld* subworld);

// The posture ring: the current row, the one before, the one n back; null
// without a ring.
float* subworld_posture(FIG_SubWorld* subworld);
float* subworld_previous_posture(FIG_SubWorld* subworld);
float* subworld_posture_back(FIG_SubWorld* subworld, int n);
int subworld_ring_length();

// Clock reading of now.
FIG_Time FIG_time_now();

#pragma once
// The built-in controllers: static templates (id, type, name, abbreviation,
// compute function, MIDI channel and note, and for a few a gesture or
// movement file; every other field zero), copied and stored at their id
// with controller_add_reset. Set 1 holds the joint controllers (ids 0..33)
// and the body controllers (40..64); the trigger set the hand heights and
// switches (165..180); set 2 the movement analysis (80..147), the world and
// subworld selectors (180..191) and the scene parameters (192..227); two
// prototypes make gesture and movement controllers.
#include "installation/controller.h"

struct FIG_Gesture;

struct FIG_ControllerTemplate {
    int id;
    int type;
    const char* name;
    const char* abbreviation;
    FIG_ComputeFn compute;
    int midi_channel;
    int midi_note;
    const char* gesture_filename = nullptr;
    const char* movement_filename = nullptr;
};

enum FIG_TemplateSet {
    FIG_SET_JOINTS,   // set 1, joints, in registration order
    FIG_SET_BODY,     // set 1, body
    FIG_SET_TRIGGERS, // the trigger set
    FIG_SET_PROTOTYPES, // proto_gesture, proto_movement (not registered)
    FIG_SET_MOVEMENT,   // set 2, in registration order
    FIG_SET_SPARE,      // spread_gesture (not registered)
};

// The templates of a set in registration order, and their number.
const FIG_ControllerTemplate* controller_templates(FIG_TemplateSet set, int* count);
// A new controller from a template (not reset); none when memory runs out.
FIG_Controller* controller_from_template(const FIG_ControllerTemplate* t);

void controllers_register_joints(FIG_SubWorld* subworld);
// Set 1: the joints, then the body controllers.
void controllers_register_default(FIG_SubWorld* subworld);
void controllers_register_triggers(FIG_SubWorld* subworld);
// Set 2, then the enable pass over the whole table: only the joint
// controllers and the world and subworld selectors stay enabled.
void controllers_register_movement(FIG_SubWorld* subworld);
// The short names "W", "M", "F", "S", "M1", "F1" of the kinds 0..5; null
// for another kind.
const char* controller_kind_short_name(int kind);

// Gesture and movement controllers from the prototypes. The controller
// takes the gesture or movement over; the file forms set the file name and
// run controller_setup. None when memory runs out.
FIG_Controller* controller_gesture_new(int id, const char* abbreviation, const char* name, FIG_Gesture* gesture);
FIG_Controller* controller_gesture_new_file(int id, const char* abbreviation, const char* name, const char* path);
FIG_Controller* controller_movement_new(int id, const char* abbreviation, const char* name, FIG_Node* movement);
FIG_Controller* controller_movement_new_file(int id, const char* abbreviation, const char* name, const char* path);

// The compute functions of the built-in sets, by name.
FIG_ComputeFn controller_compute_by_name(const char* name);
// Those of set 2 alone.
FIG_ComputeFn controller_movement_compute_by_name(const char* name);
// The joint controllers' compute function: the joint's angle from the
// subworld's joint-angle list, normalised to its range; the value stays
// without an entry, and a joint of span 0 gives 0.
float controller_joint(FIG_Controller* c, FIG_SubWorld* subworld);
// The gesture matcher of the prototype.
float controller_gesture_matcher(FIG_Controller* c, FIG_SubWorld* subworld);

// Registers set 1 and set 2 on a new subworld for the puppet figure and
// gives it.
FIG_SubWorld* puppet_register_computes(FIG_Node* figure);

#pragma once
// Controllers: the named, numbered value channels of an installation figure.
// Every frame a controller computes one float from the figure's posture and
// keeps its change, a smoothed copy and running extremes. Controllers live
// in the table of a subworld (subworld.h), at most 2000, at their id.
//
// A controller is made blank (controller_new) or from a template (the
// built-in sets, controller_sets.h), reset and set up from its file names
// when stored through the resetting operations, evaluated once per frame
// while enabled, and freed when its slot is reused, when it is removed, or
// with its subworld. It owns its strings; the tables loaded from its files
// (mask, gesture, movement with its postures, match arrays) are shared with
// its copies and freed with the last of them.
#include "installation/figure_node.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FIG_Controller;
struct FIG_SubWorld;
struct FIG_Gesture;

// The new raw value of a controller in its subworld.
typedef float (*FIG_ComputeFn)(FIG_Controller* c, FIG_SubWorld* subworld);

enum {
    FIG_CONTROLLERS = 2000,
    FIG_CONTROLLER_STATE = 20, // floats of compute state
    FIG_RING = 1000,           // posture ring rows, match array slots
    FIG_POSTURE = 28,          // floats of a posture: joints 1..27
};

// Kind bits of a controller's type.
enum {
    FIG_CTRL_ONSET = 0x2,
    FIG_CTRL_SELECTOR = 0x4,
    FIG_CTRL_STOP = 0x8,
    FIG_CTRL_JOINT_ANGLE = 0x20,
    FIG_CTRL_NAMED_JOINT = 0x40,
    FIG_CTRL_DISABLED = 0x80, // disabled by a reset
    FIG_CTRL_MOVEMENT = 0x100,
    FIG_CTRL_PROTOTYPE = 0x200,
    FIG_CTRL_WORLD_SCENE = 0x400,
    FIG_CTRL_REPETITION = 0x800,
};

// A clock reading: seconds and microseconds of SD_clock.
struct FIG_Time {
    int32_t seconds;
    int32_t micros;
};

// The arrays of the movement and repetition matchers, by ring slot.
struct FIG_MatchArrays {
    std::vector<int32_t> state;
    std::vector<int32_t> position;
    std::vector<int32_t> steps;
    std::vector<int32_t> returns; // repetition only
};

// A recorded movement: its KEYSEQ and one posture a frame.
struct FIG_Movement {
    FIG_Node* keyseq;
    std::vector<float> postures; // count rows of FIG_POSTURE
    int32_t count;
    ~FIG_Movement();
};

struct FIG_Controller {
    int32_t id = 0;
    int32_t type = 0;
    std::string name;
    std::string abbreviation;
    FIG_ComputeFn compute = nullptr;
    std::string gesture_filename; // empty: none
    std::string movement_filename;
    std::string mask_filename;
    int32_t midi_channel = 0;
    int32_t midi_note = 0;
    FIG_SubWorld* subworld = nullptr;
    float value = 0;
    FIG_Time time {};
    float previous_value = 0;
    FIG_Time previous_time {};
    float state[FIG_CONTROLLER_STATE] = {};
    float decay = 0;
    float smoothed = 0;
    float threshold = 0;
    float change = 0;
    float previous_change = 0;
    int32_t is_enabled = 0;
    float min = 0;
    float max = 0;
    int32_t is_midi_enabled = 0;
    int32_t speed_limit = 0;
    FIG_Time reset_time {};
    std::shared_ptr<std::vector<int32_t>> mask; // FIG_POSTURE ints, or none
    std::shared_ptr<FIG_Gesture> gesture;
    std::shared_ptr<FIG_Movement> movement;
    std::shared_ptr<FIG_MatchArrays> match;
    float tolerance = 0;
};

// Record
FIG_Controller* controller_new();
// Subworld none, min 1e10, max -1e10, decay 0.9, threshold 0.001, enabled
// unless the type has FIG_CTRL_DISABLED, MIDI off, reset time now, speed
// limit, changes 0, tolerance 0.1; then controller_setup. The id, type,
// names, files, compute function, MIDI fields, value and state stay.
void controller_reset(FIG_Controller* c);
// A new controller with every field of src (its tables shared).
FIG_Controller* controller_copy(const FIG_Controller* src);
// Loads what the file names name: a gesture (the gesture matcher becomes
// the compute function), a movement (the movement matcher), a mask; a
// repetition controller gets its arrays and the repetition matcher.
void controller_setup(FIG_Controller* c);
void controller_free(FIG_Controller* c);
// One evaluation at now: the compute function's value, or preset when it
// is not -1. Nothing for a disabled controller.
void controller_evaluate(FIG_Controller* c, FIG_SubWorld* subworld, FIG_Time now, float preset);

// Fields. Getters give 0 or none for a null controller; setters store and
// return the value (0 for a null controller).
int controller_id(const FIG_Controller* c);
int controller_type(const FIG_Controller* c);
int controller_type_set(FIG_Controller* c, int type);
int controller_type_has(const FIG_Controller* c, int bit);
// Sets or clears one kind bit; the new type.
int controller_type_bit_set(FIG_Controller* c, int bit, int on);
const char* controller_name(const FIG_Controller* c);
const char* controller_name_set(FIG_Controller* c, const char* name);
const char* controller_abbreviation(const FIG_Controller* c);
const char* controller_abbreviation_set(FIG_Controller* c, const char* text);
FIG_ComputeFn controller_compute(const FIG_Controller* c);
FIG_ComputeFn controller_compute_set(FIG_Controller* c, FIG_ComputeFn fn);
// File names: null for none; an empty or null name sets none.
const char* controller_gesture_filename(const FIG_Controller* c);
const char* controller_gesture_filename_set(FIG_Controller* c, const char* path);
const char* controller_movement_filename(const FIG_Controller* c);
const char* controller_movement_filename_set(FIG_Controller* c, const char* path);
const char* controller_mask_filename(const FIG_Controller* c);
const char* controller_mask_filename_set(FIG_Controller* c, const char* path);
int controller_midi_channel(const FIG_Controller* c);
int controller_midi_channel_set(FIG_Controller* c, int channel);
int controller_midi_note(const FIG_Controller* c);
int controller_midi_note_set(FIG_Controller* c, int note);
int controller_is_midi_enabled(const FIG_Controller* c);
int controller_is_midi_enabled_set(FIG_Controller* c, int on);
int controller_speed_limit(const FIG_Controller* c);
int controller_speed_limit_set(FIG_Controller* c, int limit);
int controller_is_enabled(const FIG_Controller* c);
int controller_is_enabled_set(FIG_Controller* c, int on);
FIG_SubWorld* controller_subworld(const FIG_Controller* c);
FIG_SubWorld* controller_subworld_set(FIG_Controller* c, FIG_SubWorld* subworld);
float controller_value(const FIG_Controller* c);
float controller_value_set(FIG_Controller* c, float value);
float controller_previous_value(const FIG_Controller* c);
float controller_change(const FIG_Controller* c);
float controller_previous_change(const FIG_Controller* c);
float controller_smoothed(const FIG_Controller* c);
float controller_decay(const FIG_Controller* c);
float controller_decay_set(FIG_Controller* c, float decay);
float controller_threshold(const FIG_Controller* c);
float controller_threshold_set(FIG_Controller* c, float threshold);
float controller_tolerance(const FIG_Controller* c);
float controller_tolerance_set(FIG_Controller* c, float tolerance);
float controller_min(const FIG_Controller* c);
float controller_max(const FIG_Controller* c);
FIG_Time controller_time(const FIG_Controller* c);
FIG_Time controller_previous_time(const FIG_Controller* c);
FIG_Time controller_reset_time(const FIG_Controller* c);
// The compute state (FIG_CONTROLLER_STATE floats), or null.
float* controller_state(FIG_Controller* c);
const int32_t* controller_mask(const FIG_Controller* c);
FIG_Gesture* controller_gesture(const FIG_Controller* c);
// Takes the gesture over (freed with the last controller sharing it).
FIG_Gesture* controller_gesture_set(FIG_Controller* c, FIG_Gesture* gesture);
FIG_Node* controller_movement(const FIG_Controller* c);
// Takes a recorded movement over: kept with its postures and fresh match
// arrays when it is a KEYSEQ whose postures can be made (1), else deleted.
int controller_movement_set(FIG_Controller* c, FIG_Node* movement);

// Controller files "<dir><name>.ctrl". The name must be a plain file name:
// not empty, no '/', not starting with '.'; another is refused with a
// message. 1 when the file was read into c, else 0 ("CTRL %s NOT FOUND").
int controller_find_file(const char* dir, const char* name, FIG_Controller* c);
// Nothing is written when the file cannot be made; 1 when it was.
int controller_write_file(const char* dir, const char* name, const FIG_Controller* c);
// The path of a controller's file, or empty (after the message) for a name
// that is not a plain file name.
std::string controller_file_path(const char* dir, const char* name);

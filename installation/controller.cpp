/*
 * Creates, resets, sets up, evaluates and copies controllers, and holds their null-guarded field
 * accessors. controller_new allocates and resets. controller_reset restores the runtime fields and
 * then calls controller_setup, which loads whatever the file names name and picks the compute
 * function from them. controller_evaluate runs that function, or stores a preset, and keeps the
 * previous value, change, smoothed value and extremes. The loaded tables sit behind shared_ptr, so
 * a copy shares them and the last holder frees them.
 */
#include "installation/controller.h"

#include "installation/controller_sets.h"
#include "installation/figure_file.h"
#include "installation/figure_key.h"
#include "installation/gesture.h"
#include "installation/posture_match.h"
#include "installation/subworld.h"
#include "report/report.h"

#include <new>

namespace {

// Match arrays outlive a reset: made only when missing.
void match_arrays_ensure(FIG_Controller* c, bool returns)
{
    // An existing set keeps its contents. Only a repetition controller whose returns hold fewer
    // than FIG_RING slots gets them refilled with FIG_RING zeros, for example when the arrays were
    // first made for a movement without returns.
    if (!c->match)
        c->match = FIG_match_arrays_new(returns);
    else if (returns && c->match->returns.size() < FIG_RING)
        c->match->returns.assign(FIG_RING, 0);
}

// The movement file's tree, kept when it is a sequence.
void movement_load(FIG_Controller* c)
{
    // controller_movement_set takes over the loaded tree. It deletes the tree when it is not a
    // KEYSEQ or when its postures cannot be made.
    controller_movement_set(c, SD_figure_load(c->movement_filename.c_str()));
}

} // namespace

FIG_Movement::~FIG_Movement()
{
    // The movement is held through shared_ptr, so the KEYSEQ is deleted only when the last
    // controller copy sharing it lets go.
    FIG_node_delete(keyseq);
}

FIG_Controller* controller_new()
{
    // With nothrow, a failed allocation gives null, which is returned without a reset.
    FIG_Controller* c = new (std::nothrow) FIG_Controller();
    if (c)
        controller_reset(c);
    return c;
}

void controller_reset(FIG_Controller* c)
{
    if (!c)
        return;
    c->subworld = nullptr;
    // The extremes start inverted, so the first evaluation after a reset sets both min and max to
    // its value.
    c->min = 1e10f;
    c->max = -1e10f;
    c->decay = 0.9f;
    c->threshold = 0.001f;
    // The enabled flag is derived from the type bit each time, so a reset undoes any later
    // controller_is_enabled_set.
    c->is_enabled = (c->type & FIG_CTRL_DISABLED) ? 0 : 1;
    c->is_midi_enabled = 0;
    c->reset_time = FIG_time_now();
    c->speed_limit = 0;
    c->change = 0;
    c->previous_change = 0;
    c->tolerance = 0.1f;
    // Setup comes last, so a compute function chosen from the files replaces the one the
    // controller had.
    controller_setup(c);
}

FIG_Controller* controller_copy(const FIG_Controller* src)
{
    if (!src)
        return nullptr;
    // The fresh controller is reset first and then overwritten field by field. The strings are
    // copied, and the shared_ptr tables gain one more holder instead of being duplicated.
    FIG_Controller* c = controller_new();
    if (c)
        *c = *src;
    return c;
}

void controller_setup(FIG_Controller* c)
{
    if (!c)
        return;
    // Each later step overrides the compute function of an earlier one: gesture, then movement,
    // then repetition. When the gesture file cannot be read, the gesture matcher stays selected
    // with no gesture and so returns 0.
    if (!c->gesture_filename.empty()) {
        FIG_Gesture* g = gesture_read_file(c->gesture_filename.c_str());
        c->gesture = g ? std::shared_ptr<FIG_Gesture>(g, FIG_gesture_free) : nullptr;
        c->compute = controller_gesture_matcher;
    }
    if (!c->movement_filename.empty()) {
        movement_load(c);
        // The movement matcher is selected even when controller_movement_set refused the file.
        c->compute = controller_gesture_match;
    }
    // Each setup builds a new mask vector, so copies that shared the old mask keep it.
    if (!c->mask_filename.empty())
        c->mask = std::make_shared<std::vector<int32_t>>(FIG_mask_read(c->mask_filename.c_str()));
    if (c->type & FIG_CTRL_REPETITION) {
        match_arrays_ensure(c, true);
        c->compute = controller_repetition;
    }
}

void controller_free(FIG_Controller* c)
{
    // Strings are freed here; the shared tables go only with their last holder.
    delete c;
}

void controller_evaluate(FIG_Controller* c, FIG_SubWorld* subworld, FIG_Time now, float preset)
{
    // A disabled controller keeps every field, including its time, untouched.
    if (!c || !c->is_enabled)
        return;
    const float old_value = c->value;
    const FIG_Time old_time = c->time;
    // -1 is the only value that asks for a computation; any other preset, 0 included, is stored as
    // the new value.
    float fresh = preset;
    if (preset == -1.0f) {
        if (c->compute) {
            fresh = c->compute(c, subworld);
        } else {
            Report_out("NO COMPUTE FUNCTION FOR %s\n", c->name.c_str());
            fresh = 0.0f;
        }
    }
    // previous_change must be saved before change is overwritten. Example: old value 0.2 and fresh
    // 0.5 give change 0.3. With decay 0.9 and smoothed 0.4, smoothed becomes 0.5·0.1 + 0.9·0.4 =
    // 0.41.
    c->previous_change = c->change;
    c->change = fresh - old_value;
    c->previous_time = old_time;
    c->smoothed = fresh * (1.0f - c->decay) + c->decay * c->smoothed;
    c->previous_value = old_value;
    c->value = fresh;
    // The extremes are only widened here; controller_reset is the only step that restarts them.
    if (fresh < c->min)
        c->min = fresh;
    if (fresh > c->max)
        c->max = fresh;
    c->time = now;
}

// ------------------------------------------------------------------ fields

int controller_id(const FIG_Controller* c) { return c ? c->id : 0; }
int controller_type(const FIG_Controller* c) { return c ? c->type : 0; }
int controller_type_set(FIG_Controller* c, int type) { return c ? (c->type = type) : 0; }
int controller_type_has(const FIG_Controller* c, int bit) { return c && (c->type & bit) ? 1 : 0; }

int controller_type_bit_set(FIG_Controller* c, int bit, int on)
{
    if (!c)
        return 0;
    // Example: type 0x20 with bit 0x80 on gives 0xA0; with on 0 it gives 0x20 again.
    c->type = on ? (c->type | bit) : (c->type & ~bit);
    return c->type;
}

const char* controller_name(const FIG_Controller* c) { return c ? c->name.c_str() : nullptr; }
const char* controller_abbreviation(const FIG_Controller* c) { return c ? c->abbreviation.c_str() : nullptr; }

const char* controller_name_set(FIG_Controller* c, const char* name)
{
    if (!c)
        return nullptr;
    // A null name is stored as an empty string, so the getter never returns null for a live
    // controller.
    c->name = name ? name : "";
    return c->name.c_str();
}

const char* controller_abbreviation_set(FIG_Controller* c, const char* text)
{
    if (!c)
        return nullptr;
    c->abbreviation = text ? text : "";
    return c->abbreviation.c_str();
}

FIG_ComputeFn controller_compute(const FIG_Controller* c) { return c ? c->compute : nullptr; }
FIG_ComputeFn controller_compute_set(FIG_Controller* c, FIG_ComputeFn fn) { return c ? (c->compute = fn) : nullptr; }

namespace {

// The pointer to member lets one helper serve all three file names. An empty string reads as null,
// meaning no file.
const char* file_name(const FIG_Controller* c, std::string FIG_Controller::*field)
{
    return c && !(c->*field).empty() ? (c->*field).c_str() : nullptr;
}

const char* file_name_set(FIG_Controller* c, std::string FIG_Controller::*field, const char* path)
{
    if (!c)
        return nullptr;
    // The result goes through file_name, so setting a null or empty path returns null.
    c->*field = path ? path : "";
    return file_name(c, field);
}

} // namespace

const char* controller_gesture_filename(const FIG_Controller* c)
{
    return file_name(c, &FIG_Controller::gesture_filename);
}

const char* controller_gesture_filename_set(FIG_Controller* c, const char* path)
{
    return file_name_set(c, &FIG_Controller::gesture_filename, path);
}

const char* controller_movement_filename(const FIG_Controller* c)
{
    return file_name(c, &FIG_Controller::movement_filename);
}

const char* controller_movement_filename_set(FIG_Controller* c, const char* path)
{
    return file_name_set(c, &FIG_Controller::movement_filename, path);
}

const char* controller_mask_filename(const FIG_Controller* c)
{
    return file_name(c, &FIG_Controller::mask_filename);
}

const char* controller_mask_filename_set(FIG_Controller* c, const char* path)
{
    return file_name_set(c, &FIG_Controller::mask_filename, path);
}

int controller_midi_channel(const FIG_Controller* c) { return c ? c->midi_channel : 0; }
int controller_midi_channel_set(FIG_Controller* c, int channel) { return c ? (c->midi_channel = channel) : 0; }
int controller_midi_note(const FIG_Controller* c) { return c ? c->midi_note : 0; }
int controller_midi_note_set(FIG_Controller* c, int note) { return c ? (c->midi_note = note) : 0; }
int controller_is_midi_enabled(const FIG_Controller* c) { return c ? c->is_midi_enabled : 0; }
int controller_is_midi_enabled_set(FIG_Controller* c, int on) { return c ? (c->is_midi_enabled = on) : 0; }
int controller_speed_limit(const FIG_Controller* c) { return c ? c->speed_limit : 0; }
int controller_speed_limit_set(FIG_Controller* c, int limit) { return c ? (c->speed_limit = limit) : 0; }
int controller_is_enabled(const FIG_Controller* c) { return c ? c->is_enabled : 0; }
int controller_is_enabled_set(FIG_Controller* c, int on) { return c ? (c->is_enabled = on) : 0; }
FIG_SubWorld* controller_subworld(const FIG_Controller* c) { return c ? c->subworld : nullptr; }

FIG_SubWorld* controller_subworld_set(FIG_Controller* c, FIG_SubWorld* subworld)
{
    return c ? (c->subworld = subworld) : nullptr;
}

float controller_value(const FIG_Controller* c) { return c ? c->value : 0.0f; }
float controller_value_set(FIG_Controller* c, float value) { return c ? (c->value = value) : 0.0f; }
float controller_previous_value(const FIG_Controller* c) { return c ? c->previous_value : 0.0f; }
float controller_change(const FIG_Controller* c) { return c ? c->change : 0.0f; }
float controller_previous_change(const FIG_Controller* c) { return c ? c->previous_change : 0.0f; }
float controller_smoothed(const FIG_Controller* c) { return c ? c->smoothed : 0.0f; }
float controller_decay(const FIG_Controller* c) { return c ? c->decay : 0.0f; }
float controller_decay_set(FIG_Controller* c, float decay) { return c ? (c->decay = decay) : 0.0f; }
float controller_threshold(const FIG_Controller* c) { return c ? c->threshold : 0.0f; }
float controller_threshold_set(FIG_Controller* c, float threshold) { return c ? (c->threshold = threshold) : 0.0f; }
float controller_tolerance(const FIG_Controller* c) { return c ? c->tolerance : 0.0f; }
float controller_tolerance_set(FIG_Controller* c, float tolerance) { return c ? (c->tolerance = tolerance) : 0.0f; }
float controller_min(const FIG_Controller* c) { return c ? c->min : 0.0f; }
float controller_max(const FIG_Controller* c) { return c ? c->max : 0.0f; }
FIG_Time controller_time(const FIG_Controller* c) { return c ? c->time : FIG_Time {}; }
FIG_Time controller_previous_time(const FIG_Controller* c) { return c ? c->previous_time : FIG_Time {}; }
FIG_Time controller_reset_time(const FIG_Controller* c) { return c ? c->reset_time : FIG_Time {}; }
float* controller_state(FIG_Controller* c) { return c ? c->state : nullptr; }
const int32_t* controller_mask(const FIG_Controller* c) { return c && c->mask ? c->mask->data() : nullptr; }
FIG_Gesture* controller_gesture(const FIG_Controller* c) { return c ? c->gesture.get() : nullptr; }

FIG_Gesture* controller_gesture_set(FIG_Controller* c, FIG_Gesture* gesture)
{
    if (!c)
        return nullptr;
    // The controller takes ownership and FIG_gesture_free becomes the deleter. A null gesture
    // clears the field, and the argument is returned as given.
    c->gesture = gesture ? std::shared_ptr<FIG_Gesture>(gesture, FIG_gesture_free) : nullptr;
    return gesture;
}

int controller_movement_set(FIG_Controller* c, FIG_Node* movement)
{
    // Even without a controller the node is deleted, so the caller never keeps ownership after
    // this call.
    if (!c) {
        FIG_node_delete(movement);
        return 0;
    }
    // The old movement is dropped first, so a refused node leaves the controller with no movement
    // at all.
    c->movement.reset();
    if (FIG_node_type(movement) != FIG_KEYSEQ) {
        FIG_node_delete(movement);
        return 0;
    }
    auto m = std::make_shared<FIG_Movement>();
    // From here the FIG_Movement owns the node. On the early return below, m goes out of scope and
    // its destructor deletes the KEYSEQ.
    m->keyseq = movement;
    // Without its postures the movement is not kept, and its matcher gives 0.
    if (!FIG_movement_postures(movement, subworld_shared_ranges(), &m->postures, &m->count))
        return 0;
    c->movement = m;
    // A movement needs match arrays without the returns ring; arrays that already exist are kept
    // as they are.
    match_arrays_ensure(c, false);
    return 1;
}

FIG_Node* controller_movement(const FIG_Controller* c)
{
    return c && c->movement ? c->movement->keyseq : nullptr;
}

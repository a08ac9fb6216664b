#pragma once
// Goals, steps and settings of the followers inside the animatable values.
// A step advances a follower's offset along a half-sine speed profile toward
// the end of its current move; when a move ends the next one goes to a random
// goal within the random amplitude, or back to the base, or the follower
// rests. Positions are normalised (0 at the value's min, 1 at its max).
#include "model/follower.h"
#include "model/param.h"

#include <cstdint>

// Process-wide: sub-steps run by every step (default 1) and the speed factor
// (default 1) that the mutation pass sets for its own duration.
void SD_follow_substeps_set(int n);
int SD_follow_substeps_get();
void SD_follow_speed_factor_set(float v);
float SD_follow_speed_factor_get();

// Follower operations. Goals and moves are offsets from the base.
void SD_follower_set_goal(SD_Follower* f, float v);
void SD_follower_set_goal_plain(SD_Follower* f, float v);
float SD_follower_step(SD_Follower* f);
void SD_follower_start_move(SD_Follower* f, float v);
void SD_follower_set_speed(SD_Follower* f, float v);
void SD_follower_override_speed(SD_Follower* f, float v);
void SD_follower_kick_speed(SD_Follower* f, float v);
void SD_follower_scale_speeds(SD_Follower* f, float v);
void SD_follower_ease_speed(SD_Follower* f, float v);
void SD_follower_ease_random(SD_Follower* f, float v);
void SD_follower_ease_accel(SD_Follower* f, float v);
void SD_follower_set_random(SD_Follower* f, float v);
void SD_follower_override_random(SD_Follower* f, float v);
void SD_follower_set_accel(SD_Follower* f, float v);
void SD_follower_override_accel(SD_Follower* f, float v);
// Nominal speed, current speed, reference base, base, acceleration and random
// amplitude of f = (1 - v) * a + v * b, field by field.
void SD_follower_blend(SD_Follower* f, const SD_Follower* a, const SD_Follower* b, float v);
// Nominal speed, reference base, base, acceleration and random amplitude of
// f = a + b; scale multiplies those five by v.
void SD_follower_add(SD_Follower* f, const SD_Follower* a, const SD_Follower* b);
void SD_follower_scale(SD_Follower* f, float v);

// Per-kind wrappers. For a Range, a goes to the begin and the settings
// follower and b to the end follower, unless the name says begin or end.
int SD_ivalue_follow(IValue* v);
int SD_fvalue_follow(FValue* v);
int SD_range_follow(Range* r);

int SD_ivalue_set_goal(IValue* v, float p);
int SD_fvalue_set_goal(FValue* v, float p);
int SD_range_set_goal(Range* r, float a, float b);
int SD_range_set_begin_goal(Range* r, float a);
int SD_range_set_end_goal(Range* r, float b);

// offset += base - p; base = p; the reference base stays.
int SD_ivalue_shift_base(IValue* v, float p);
int SD_fvalue_shift_base(FValue* v, float p);
int SD_range_shift_base(Range* r, float a, float b);
int SD_range_shift_begin_base(Range* r, float a);
int SD_range_shift_end_base(Range* r, float b);

// Restart at position p and take the value there.
int32_t SD_ivalue_set_normalised(IValue* v, float p);
int SD_fvalue_set_normalised(FValue* v, float p);
int SD_range_set_normalised(Range* r, float a, float b);
int SD_range_set_begin_normalised(Range* r, float a);
int SD_range_set_end_normalised(Range* r, float b);

// value = x (not clamped), offset from the new value, move progress 0.
int SD_ivalue_set_displaced(IValue* v, int32_t x);
int SD_fvalue_set_displaced(FValue* v, float x);
int SD_range_set_displaced(Range* r, float begin, float end);

int SD_ivalue_set_speed(IValue* v, float s);
int SD_fvalue_set_speed(FValue* v, float s);
int SD_range_set_speed(Range* r, float a);
int SD_ivalue_override_speed(IValue* v, float s);
int SD_fvalue_override_speed(FValue* v, float s);
int SD_range_override_speed(Range* r, float a);
int SD_ivalue_set_random(IValue* v, float s);
int SD_fvalue_set_random(FValue* v, float s);
int SD_range_set_random(Range* r, float a);
int SD_ivalue_override_random(IValue* v, float s);
int SD_fvalue_override_random(FValue* v, float s);
int SD_range_override_random(Range* r, float a);
int SD_ivalue_set_accel(IValue* v, float s);
int SD_fvalue_set_accel(FValue* v, float s);
int SD_range_set_accel(Range* r, float a, float b);
int SD_ivalue_override_accel(IValue* v, float s);
int SD_fvalue_override_accel(FValue* v, float s);
int SD_range_override_accel(Range* r, float a, float b);
int SD_ivalue_clear_overrides(IValue* v);
int SD_fvalue_clear_overrides(FValue* v);
int SD_range_clear_overrides(Range* r);
int SD_ivalue_scale_speeds(IValue* v, float s);
int SD_fvalue_scale_speeds(FValue* v, float s);
int SD_range_scale_speeds(Range* r, float s);

// min + (max - min) * base: the value at rest.
float SD_fvalue_base_value(const FValue* v);
// base + offset of the value's follower.
float SD_ivalue_follower_position(const IValue* v);
float SD_fvalue_follower_position(const FValue* v);
// The begin follower's position; the end follower's through end.
float SD_range_follower_positions(const Range* r, float* end);

// A node's mutation record ("Struct_Mut_Info" in the model file).
struct SD_MutInfo {
    float level;         // fade level 0..1
    float step;          // level change per pass, times the speed factor
    int16_t state;       // 1 armed, 2 fading in, 4 fading out
    int16_t trigger_mask;
    int32_t trigger_type;
    int32_t last_time;   // milliseconds
    uint32_t interval;   // milliseconds before the node's followers step again
};

SD_MutInfo* SD_mutinfo_new();
SD_MutInfo* SD_mutinfo_copy(const SD_MutInfo* m);
// Releases a block allocated by the core; null is ignored.
void SD_free(void* block);
// Stores the trigger type and sets the step that goes with it.
int SD_mutinfo_set_trigger(SD_MutInfo* m, int32_t type);
int SD_mutinfo_set_step(SD_MutInfo* m, float step);

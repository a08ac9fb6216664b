/*
 * Moves the normalised positions of animatable values along followers. Each SD_Follower holds a
 * base and an offset from that base, and SD_follower_step advances the offset through one move at
 * a time, picking a new goal whenever a move ends. The goal setters re-plan the move under way by
 * rewriting progress, length and direction, so the step's sine profile carries on from where it
 * was. The setting functions only store speed, randomness and acceleration, or set override bits
 * that the step reads. The per-kind wrappers map a follower position into an IValue, FValue or
 * Range and fan each setting out to a Range's followers; every step shares the process-wide
 * sub-step count and speed factor.
 */
#include "model/param_follow.h"

#include "runtime/formula.h"
#include "runtime/memory.h"

#include <cmath>
#include <cstring>

namespace {

// SD_follower_step reads this as its sub-step count on every call; a value of 0 or below runs no
// sub-step, so the step only returns the current position.
int g_substeps = 1;
// Multiplies the speed inside each step before the 1.5 power; at 0 the step size drops to the
// small floor the step formula keeps.
float g_speed_factor = 1.0f;

// Zero counts as positive, so a zero-length move still gets direction 1.
int16_t sign_of(double d)
{
    return d >= 0 ? 1 : -1;
}

// Limit a goal offset so that base + v lies in [0, 1].
float limit_goal(float base, float v)
{
    // Example: base 0.8 and v 0.5 give 1.3, so v becomes 0.2 and the goal lands on 1; base 0.3 and
    // v -0.5 give v -0.3, landing on 0.
    if (base + v < 0)
        v = -base;
    else if (base + v > 1)
        v = 1 - base;
    return v;
}

// Move x toward goal by at most delta, never past it.
float ease_toward(float x, float goal, float delta)
{
    // Example: x 0.3, goal 0.5 and delta 0.3 give 0.6, which is pulled back to 0.5; an x already
    // equal to goal is returned unchanged.
    if (x < goal) {
        x += delta;
        if (x > goal)
            x = goal;
    } else if (x > goal) {
        x -= delta;
        if (x < goal)
            x = goal;
    }
    return x;
}

// A random goal within +-0.7 * amplitude around the base, preferring the
// side away from where the follower is when it sits close to the base.
float random_goal(const SD_Follower* f, float R)
{
    float u = 0;
    // A goal on the current offset makes no move; draw again (bounded, so
    // that a degenerate amplitude cannot hang the frame).
    for (int tries = 0; tries < 1000; ++tries) {
        SF_random();
        u = static_cast<float>(R * SF_rnd(0.7));
        // dist is measured to the draw before any mirroring, and the retry test below uses it too,
        // so a mirrored goal is kept whenever the original draw was off the current offset.
        float dist = std::fabs(u - f->offset);
        // With R 0.4 the mirroring zone is 0.1: offset 0.05 and draw 0.1 give dist 0.05 and a
        // mirrored distance of 0.15, so the goal becomes -0.1.
        if (dist < (1 - R) / 6 && std::fabs(-u - f->offset) > dist)
            u = -u;
        if (!(dist < 1e-7f))
            break;
    }
    // If every try lands on the offset, the last draw is used anyway; the result is then limited
    // so that base plus goal stays in [0, 1].
    return limit_goal(f->base, u);
}

} // namespace

void SD_follow_substeps_set(int n)
{
    g_substeps = n;
}

int SD_follow_substeps_get()
{
    return g_substeps;
}

void SD_follow_speed_factor_set(float v)
{
    g_speed_factor = v;
}

float SD_follow_speed_factor_get()
{
    return g_speed_factor;
}

void SD_follower_set_goal(SD_Follower* f, float v)
{
    v = limit_goal(f->base, v);
    int16_t d1 = sign_of(v - f->offset);
    // When the move under way goes the same way, measure from its start.
    float r = (f->progress > 0 && d1 == f->direction) ? f->offset - f->direction * f->progress : f->offset;
    // Example: offset 0.3, progress 0.2, direction 1, length 0.4, so the move began at 0.1; a goal
    // of 0.9 gives r 0.1 and a 0.8, then progress 0.2 / 0.8 * 0.4 = 0.1 with length 0.8.
    float a = v - r;
    int16_t nd = sign_of(a);
    if (std::fabs(a) > 0.0001f) {
        if (f->progress > 0 && nd == f->direction)
            f->progress = f->progress / std::fabs(a) * f->length;
        else
            f->progress = 0.00001f; // a fresh move that counts as under way
    } else {
        // A goal within 0.0001 of the reference ends the move: progress and length become 0, so
        // the next step starts a new move.
        f->progress = 0;
        a = 0;
    }
    // Only a positive goal_speed replaces the current speed; otherwise the speed is kept.
    if (f->goal_speed > 0)
        f->speed = f->goal_speed;
    f->length = std::fabs(a);
    f->direction = nd;
}

void SD_follower_set_goal_plain(SD_Follower* f, float v)
{
    // Unlike SD_follower_set_goal, the move is always measured from the current offset, never from
    // the start of the move under way.
    v = limit_goal(f->base, v);
    float a = v - f->offset;
    if (std::fabs(a) > 0.0001f) {
        // Past the middle of a move in the same direction, progress is mirrored onto the rising
        // half: length 0.4 and progress 0.3 give 0.1 (plus 0.00001), where sin(pi * progress /
        // length) is the same, so the speed carries over.
        if (sign_of(a) == f->direction && f->progress > f->length / 2)
            f->progress = f->length - f->progress + 0.00001f;
        else
            f->progress = 0.00001f;
    } else {
        f->progress = 0;
        a = 0;
    }
    if (f->goal_speed > 0)
        f->speed = f->goal_speed;
    f->length = std::fabs(a);
    f->direction = sign_of(a);
}

void SD_follower_start_move(SD_Follower* f, float v)
{
    // v is used without limiting; in this file it comes from random_goal, already limited, or is
    // 0.
    float a = v - f->offset;
    int16_t d = sign_of(a);
    if (std::fabs(a) > 0.00003f) {
        float P = f->progress, L = f->length;
        // Example with length 0.4: the same direction at progress 0.3 gives 0.1; a reversal at 0.3
        // gives -0.1, and a reversal at 0.1 gives -0.1 as well.
        if (d == f->direction) {
            if (P > L / 2)
                f->progress = L - P; // continue at the same speed, now accelerating
        } else {
            // A reversal first runs out the rest of the deceleration.
            f->progress = P > L / 2 ? P - L : -P;
        }
        f->length = std::fabs(a);
    } else {
        // A move shorter than 0.00003 is dropped with progress and length 0, but the direction and
        // speed below are still updated.
        f->progress = 0;
        f->length = 0;
    }
    f->direction = d;
    // Every new move starts at the nominal speed, undoing any change made by the speed easing.
    f->speed = f->nominal_speed;
}

float SD_follower_step(SD_Follower* f)
{
    // Speed, randomness, acceleration and base are read once per call, so changes made between
    // calls apply to all sub-steps of the next one.
    const float S = SD_follower_speed(f);
    const float R = SD_follower_random(f);
    const float A = SD_follower_accel(f);
    const float B = f->base;
    for (int sub = 0; sub < g_substeps; ++sub) {
        // A new move starts when none is under way (progress 0) or the current one has run its
        // full length.
        if (f->progress == 0 || f->progress >= f->length) {
            float goal;
            if (R < 0.00001f) {
                // With no randomness, an offset within 0.01 of the base counts as arrived: the
                // remaining sub-steps are skipped and the offset is kept, not snapped to 0.
                if (std::fabs(f->offset) < 0.01f) {
                    f->progress = 0; // at rest
                    return B + f->offset;
                }
                goal = 0; // return to the base
            } else {
                goal = random_goal(f, R);
            }
            SD_follower_start_move(f, goal);
        }
        if (f->length > 1e-8f) {
            float L = f->length;
            double sinA = std::sin(f->progress * 3.1415927 / L);
            double k = std::pow(static_cast<double>(g_speed_factor) * S, 1.5);
            // Example with speed factor 1, S 1 and A 0: k is 1 and the exponent 1/1.5; mid-move
            // sinA is 1, w about 1 and the step about 0.02; at progress 0 w is 0.00015^(2/3),
            // about 0.0028, so the small constants keep a fresh move from standing still.
            double w = std::pow(k * (std::fabs(sinA) + 0.0001) + 0.00005, 1 / (4 * static_cast<double>(A) + 1.5));
            // A negative progress (after a reversal) first moves on in the
            // old direction, at half the rate.
            double D = sinA >= 0 ? w * f->direction * 0.02 : w * f->direction * -0.01;
            if (f->overrides & SD_FOLLOW_OVERRIDE_SPEED)
                D = D * std::sqrt(L) * 1.5;
            // progress grows by |D| even while negative after a reversal, so it climbs through 0
            // into the new move.
            f->progress += static_cast<float>(std::fabs(D));
            f->offset += static_cast<float>(D);
            if (f->progress >= L) {
                f->offset += (L - f->progress) * f->direction; // take back the overshoot
                // Either way the next sub-step starts a new move; with R exactly 0 it goes through
                // the rest test with progress 0.
                if (R == 0)
                    f->progress = 0;
            }
            // Keeps base plus offset in [0, 1] after every sub-step.
            if (B + f->offset < 0)
                f->offset = -B;
            else if (B + f->offset > 1)
                f->offset = 1 - B;
        } else {
            // A length of 1e-8 or less makes no move; the length is zeroed and this sub-step does
            // nothing more.
            f->length = 0;
        }
    }
    return B + f->offset;
}

void SD_follower_set_speed(SD_Follower* f, float v)
{
    // Nominal and current speed are set together; SD_follower_start_move later resets the current
    // speed to the nominal one.
    f->nominal_speed = v;
    f->speed = v;
}

void SD_follower_override_speed(SD_Follower* f, float v)
{
    f->speed_override = v;
    // While this bit is set, SD_follower_step multiplies each step by sqrt(length) * 1.5.
    f->overrides |= SD_FOLLOW_OVERRIDE_SPEED;
}

void SD_follower_kick_speed(SD_Follower* f, float v)
{
    f->nominal_speed = v;
    // Only the nominal speed changes; if the follower reads speed 0 while v is not 0, the speed
    // gets 0.01, because the per-kind follow functions skip any follower whose speed reads 0.
    if (v != 0 && SD_follower_speed(f) == 0)
        f->speed = 0.01f;
}

void SD_follower_scale_speeds(SD_Follower* f, float v)
{
    f->nominal_speed *= v;
    f->speed *= v;
    f->speed_override *= v;
    // Only the nominal speed is capped: 0.8 scaled by 1.5 gives 1, while speed and speed_override
    // stay uncapped.
    if (f->nominal_speed > 1)
        f->nominal_speed = 1;
}

void SD_follower_ease_speed(SD_Follower* f, float v)
{
    // The change per call grows with accel: accel 0.5 allows 0.053, accel 0 allows 0.003.
    f->speed = ease_toward(f->speed, v, f->accel * 0.1f + 0.003f);
}

void SD_follower_ease_random(SD_Follower* f, float v)
{
    // Randomness moves at most 0.01 per call, so a change of 0.5 takes 50 calls.
    f->random = ease_toward(f->random, v, 0.01f);
}

void SD_follower_ease_accel(SD_Follower* f, float v)
{
    // Acceleration moves at most 0.05 per call, so going from 0 to 1 takes 20 calls.
    f->accel = ease_toward(f->accel, v, 0.05f);
}

void SD_follower_set_random(SD_Follower* f, float v)
{
    f->random = v;
}

void SD_follower_override_random(SD_Follower* f, float v)
{
    f->random_override = v;
    f->overrides |= SD_FOLLOW_OVERRIDE_RANDOM;
}

void SD_follower_set_accel(SD_Follower* f, float v)
{
    f->accel = v;
}

void SD_follower_override_accel(SD_Follower* f, float v)
{
    f->accel_override = v;
    f->overrides |= SD_FOLLOW_OVERRIDE_ACCEL;
}

void SD_follower_blend(SD_Follower* f, const SD_Follower* a, const SD_Follower* b, float v)
{
    // v 0 copies a and v 1 copies b; offset, progress, length, direction and overrides of f are
    // left as they were.
    auto mix = [v](float x, float y) { return (1 - v) * x + v * y; };
    f->nominal_speed = mix(a->nominal_speed, b->nominal_speed);
    f->speed = mix(a->speed, b->speed);
    f->ref_base = mix(a->ref_base, b->ref_base);
    f->base = mix(a->base, b->base);
    f->accel = mix(a->accel, b->accel);
    f->random = mix(a->random, b->random);
}

void SD_follower_add(SD_Follower* f, const SD_Follower* a, const SD_Follower* b)
{
    // Unlike the blend, the current speed is not summed.
    f->nominal_speed = a->nominal_speed + b->nominal_speed;
    f->ref_base = a->ref_base + b->ref_base;
    f->base = a->base + b->base;
    f->accel = a->accel + b->accel;
    f->random = a->random + b->random;
}

void SD_follower_scale(SD_Follower* f, float v)
{
    f->nominal_speed *= v;
    f->ref_base *= v;
    f->base *= v;
    f->accel *= v;
    f->random *= v;
}

// ---------------------------------------------------------------- per kind

namespace {

// The begin and settings followers of a range receive the same settings.
template <class Op>
void begin_side(Range* r, Op op)
{
    op(&r->begin_follower);
    op(&r->settings_follower);
}

template <class Op>
void all_three(Range* r, Op op)
{
    op(&r->begin_follower);
    op(&r->end_follower);
    op(&r->settings_follower);
}

void shift_base(SD_Follower* f, float p)
{
    // The position is kept: base 0.2, offset 0.1 and p 0.5 give offset -0.2, so base plus offset
    // stays 0.3.
    f->offset += f->base - p;
    f->base = p;
}

} // namespace

int SD_ivalue_follow(IValue* v)
{
    // Steps only while the speed reads nonzero; the position is mapped between min and max and
    // then clamped, and the result is always 1.
    if (SD_follower_speed(&v->follower) != 0) {
        v->value = SD_value_at_int(v->min, v->max, SD_follower_step(&v->follower));
        SD_ivalue_clamp(v);
    }
    return 1;
}

int SD_fvalue_follow(FValue* v)
{
    if (SD_follower_speed(&v->follower) != 0) {
        v->value = SD_value_at_float(v->min, v->max, SD_follower_step(&v->follower));
        SD_fvalue_clamp(v);
    }
    return 1;
}

int SD_range_follow(Range* r)
{
    // Either follower's speed makes both step; the settings follower is never stepped here.
    if (SD_follower_speed(&r->begin_follower) != 0 || SD_follower_speed(&r->end_follower) != 0) {
        float p = SD_follower_step(&r->begin_follower);
        float q = SD_follower_step(&r->end_follower);
        r->begin = SD_value_at_float(r->begin_min, r->begin_max, p);
        r->end = SD_value_at_float(r->end_min, r->end_max, q);
        SD_range_clamp(r);
    }
    return 1;
}

int SD_ivalue_set_goal(IValue* v, float p)
{
    // p is a normalised position; subtracting this follower's base turns it into the offset
    // SD_follower_set_goal expects.
    SD_follower_set_goal(&v->follower, p - v->follower.base);
    return 1;
}

int SD_fvalue_set_goal(FValue* v, float p)
{
    SD_follower_set_goal(&v->follower, p - v->follower.base);
    return 1;
}

int SD_range_set_begin_goal(Range* r, float a)
{
    // Each follower subtracts its own base, so two different bases give two different offsets
    // toward the same position.
    begin_side(r, [a](SD_Follower* f) { SD_follower_set_goal(f, a - f->base); });
    return 1;
}

int SD_range_set_end_goal(Range* r, float b)
{
    SD_follower_set_goal(&r->end_follower, b - r->end_follower.base);
    return 1;
}

int SD_range_set_goal(Range* r, float a, float b)
{
    SD_range_set_begin_goal(r, a);
    return SD_range_set_end_goal(r, b);
}

int SD_ivalue_shift_base(IValue* v, float p)
{
    shift_base(&v->follower, p);
    return 1;
}

int SD_fvalue_shift_base(FValue* v, float p)
{
    shift_base(&v->follower, p);
    return 1;
}

int SD_range_shift_begin_base(Range* r, float a)
{
    begin_side(r, [a](SD_Follower* f) { shift_base(f, a); });
    return 1;
}

int SD_range_shift_end_base(Range* r, float b)
{
    shift_base(&r->end_follower, b);
    return 1;
}

int SD_range_shift_base(Range* r, float a, float b)
{
    SD_range_shift_begin_base(r, a);
    return SD_range_shift_end_base(r, b);
}

int32_t SD_ivalue_set_normalised(IValue* v, float p)
{
    SD_follower_restart_at(&v->follower, p);
    // No clamp is applied here, and the integer value itself is returned, unlike the other kinds,
    // which return 1.
    v->value = SD_value_at_int(v->min, v->max, SD_follower_position(&v->follower));
    return v->value;
}

int SD_fvalue_set_normalised(FValue* v, float p)
{
    SD_follower_restart_at(&v->follower, p);
    v->value = SD_value_at_float(v->min, v->max, SD_follower_position(&v->follower));
    return 1;
}

int SD_range_set_begin_normalised(Range* r, float a)
{
    begin_side(r, [a](SD_Follower* f) { SD_follower_restart_at(f, a); });
    // Only the begin follower's position sets r->begin; the settings follower is restarted but not
    // read.
    r->begin = SD_value_at_float(r->begin_min, r->begin_max, SD_follower_position(&r->begin_follower));
    return 1;
}

int SD_range_set_end_normalised(Range* r, float b)
{
    SD_follower_restart_at(&r->end_follower, b);
    r->end = SD_value_at_float(r->end_min, r->end_max, SD_follower_position(&r->end_follower));
    return 1;
}

int SD_range_set_normalised(Range* r, float a, float b)
{
    SD_range_set_begin_normalised(r, a);
    return SD_range_set_end_normalised(r, b);
}

int SD_ivalue_set_displaced(IValue* v, int32_t x)
{
    v->value = x;
    SD_ivalue_update_offset(v);
    // Progress 0 makes the next SD_follower_step start a new move from the new offset.
    v->follower.progress = 0;
    return 1;
}

int SD_fvalue_set_displaced(FValue* v, float x)
{
    v->value = x;
    SD_fvalue_update_offset(v);
    v->follower.progress = 0;
    return 1;
}

int SD_range_set_displaced(Range* r, float begin, float end)
{
    r->begin = begin;
    r->end = end;
    SD_range_update_offset(r);
    all_three(r, [](SD_Follower* f) { f->progress = 0; });
    return 1;
}

// The settings below go to the value's one follower, or to a range's three.
#define SD_FOLLOW_SETTING(name, call)                                                                          \
    int SD_ivalue_##name(IValue* v, float s)                                                                   \
    {                                                                                                          \
        call(&v->follower, s);                                                                                 \
        return 1;                                                                                              \
    }                                                                                                          \
    int SD_fvalue_##name(FValue* v, float s)                                                                   \
    {                                                                                                          \
        call(&v->follower, s);                                                                                 \
        return 1;                                                                                              \
    }

// Each line expands into an SD_ivalue_ and an SD_fvalue_ function that apply the call to the
// value's follower and return 1.
SD_FOLLOW_SETTING(set_speed, SD_follower_set_speed)
SD_FOLLOW_SETTING(override_speed, SD_follower_override_speed)
SD_FOLLOW_SETTING(set_random, SD_follower_set_random)
SD_FOLLOW_SETTING(override_random, SD_follower_override_random)
SD_FOLLOW_SETTING(set_accel, SD_follower_set_accel)
SD_FOLLOW_SETTING(override_accel, SD_follower_override_accel)
SD_FOLLOW_SETTING(scale_speeds, SD_follower_scale_speeds)

#undef SD_FOLLOW_SETTING

int SD_range_set_speed(Range* r, float a)
{
    all_three(r, [a](SD_Follower* f) { SD_follower_set_speed(f, a); });
    return 1;
}

int SD_range_override_speed(Range* r, float a)
{
    all_three(r, [a](SD_Follower* f) { SD_follower_override_speed(f, a); });
    return 1;
}

int SD_range_set_random(Range* r, float a)
{
    all_three(r, [a](SD_Follower* f) { SD_follower_set_random(f, a); });
    return 1;
}

int SD_range_override_random(Range* r, float a)
{
    all_three(r, [a](SD_Follower* f) { SD_follower_override_random(f, a); });
    return 1;
}

int SD_range_set_accel(Range* r, float a, float b)
{
    // a goes to the begin and settings followers, b to the end follower.
    begin_side(r, [a](SD_Follower* f) { SD_follower_set_accel(f, a); });
    SD_follower_set_accel(&r->end_follower, b);
    return 1;
}

int SD_range_override_accel(Range* r, float a, float b)
{
    begin_side(r, [a](SD_Follower* f) { SD_follower_override_accel(f, a); });
    SD_follower_override_accel(&r->end_follower, b);
    return 1;
}

int SD_range_scale_speeds(Range* r, float s)
{
    all_three(r, [s](SD_Follower* f) { SD_follower_scale_speeds(f, s); });
    return 1;
}

int SD_ivalue_clear_overrides(IValue* v)
{
    // Clears every override bit; the stored override values stay in the follower.
    v->follower.overrides = 0;
    return 1;
}

int SD_fvalue_clear_overrides(FValue* v)
{
    v->follower.overrides = 0;
    return 1;
}

int SD_range_clear_overrides(Range* r)
{
    all_three(r, [](SD_Follower* f) { f->overrides = 0; });
    return 1;
}

float SD_fvalue_base_value(const FValue* v)
{
    // Example: min 10, max 20 and base 0.25 give 12.5.
    return v->min + (v->max - v->min) * v->follower.base;
}

float SD_ivalue_follower_position(const IValue* v)
{
    return SD_follower_position(&v->follower);
}

float SD_fvalue_follower_position(const FValue* v)
{
    return SD_follower_position(&v->follower);
}

float SD_range_follower_positions(const Range* r, float* end)
{
    // end may be null when only the begin position is wanted.
    if (end)
        *end = SD_follower_position(&r->end_follower);
    return SD_follower_position(&r->begin_follower);
}

// ---------------------------------------------------------------- mutation record

SD_MutInfo* SD_mutinfo_new()
{
    // calloc zero-fills, so last_time and interval start at 0; a failed allocation returns null.
    auto* m = static_cast<SD_MutInfo*>(Mem_calloc(1, sizeof(SD_MutInfo)));
    if (!m)
        return nullptr;
    m->level = 1;
    m->step = 1;
    m->state = 3;
    // -1 in an int16_t has every bit set.
    m->trigger_mask = -1;
    m->trigger_type = 2;
    return m;
}

SD_MutInfo* SD_mutinfo_copy(const SD_MutInfo* m)
{
    if (!m)
        return nullptr;
    // A byte copy; SD_MutInfo holds only numbers, so the copy shares nothing with m.
    auto* c = static_cast<SD_MutInfo*>(Mem_malloc(sizeof(SD_MutInfo)));
    if (c)
        std::memcpy(c, m, sizeof *c);
    return c;
}

void SD_free(void* block)
{
    if (block)
        Mem_free(block);
}

int SD_mutinfo_set_trigger(SD_MutInfo* m, int32_t type)
{
    if (!m)
        return 0;
    // This overwrites any step set earlier, so SD_mutinfo_set_step must come after it to keep a
    // custom step.
    m->trigger_type = type;
    switch (type) {
    case 4: case 8: case 16: case 32: case 64: case 128: case 256: case 1024:
    case 4096: case 8192: case 0x4000: case 0x8000: case 0x10000: case 0x20000:
        m->step = 0.04f;
        break;
    case 512:
        m->step = 0.01f;
        break;
    // Any other type, including 2, the type SD_mutinfo_new starts with, gets step 1, which matches
    // the new record.
    default:
        m->step = 1;
        break;
    }
    return 1;
}

int SD_mutinfo_set_step(SD_MutInfo* m, float step)
{
    if (!m)
        return 0;
    m->step = step;
    return 1;
}

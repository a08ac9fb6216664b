/*
 * Keeps the follower state that animated values carry and maps values to and from the 0-to-1
 * positions followers work on. Moves are cleared or restarted by resetting the offset and
 * progress. Rebasing shifts the base without moving the position. Effective speed, random
 * amplitude and acceleration pick the override value whenever its flag bit is set.
 */
#include "model/follower.h"

#include <cmath>
#include <limits>

void SD_follower_clear(SD_Follower* f)
{
    f->nominal_speed = 0;
    f->speed = 0;
    f->accel = 0;
    f->offset = 0;
    f->progress = 0;
    f->length = 0;
    f->overrides = 0;
}

void SD_follower_restart_at(SD_Follower* f, float v)
{
    // e.g. base 0.25 and v 0.75 give offset 0.5, so the position becomes exactly v.
    f->offset = v - f->base;
    f->progress = 0;
}

float SD_follower_position(const SD_Follower* f)
{
    return f->base + f->offset;
}

float SD_follower_speed(const SD_Follower* f)
{
    return (f->overrides & SD_FOLLOW_OVERRIDE_SPEED) ? f->speed_override : f->speed;
}

float SD_follower_random(const SD_Follower* f)
{
    return (f->overrides & SD_FOLLOW_OVERRIDE_RANDOM) ? f->random_override : f->random;
}

float SD_follower_accel(const SD_Follower* f)
{
    return (f->overrides & SD_FOLLOW_OVERRIDE_ACCEL) ? f->accel_override : f->accel;
}

void SD_follower_rebase(SD_Follower* f, float v)
{
    // e.g. base 0.2, offset 0.3 (position 0.5), rebased to 0.4: offset becomes 0.1 and the
    // position stays 0.5.
    f->offset += f->base - v;
    f->ref_base = v;
    f->base = v;
}

void SD_follower_normalise_at(SD_Follower* f, float p)
{
    f->ref_base = p;
    f->base = p;
    f->home = p;
    SD_follower_clear(f);
}

// An empty or inverted range has no position: it rests at 0 rather than
// spreading an infinity or NaN through every follower computation.
float SD_position_float(float value, float min, float max)
{
    float span = max - min;
    // The negated test also catches a NaN span.
    if (!(span > 0))
        return 0;
    return (value - min) / span;
}

float SD_position_int(int32_t value, int32_t min, int32_t max)
{
    // Computing the span in double keeps max - min from overflowing int32 for wide ranges.
    double span = static_cast<double>(max) - min;
    if (!(span > 0))
        return 0;
    // The 0.25 shifts the position a quarter step up, so SD_value_at_int's truncation lands on the
    // same integer; e.g. range 0..4, value 2 gives 0.5625, which maps back to 2.25 and truncates
    // to 2.
    return static_cast<float>((value + 0.25 - min) / span);
}

float SD_value_at_float(float min, float max, float p)
{
    return min + (max - min) * p;
}

int32_t SD_value_at_int(int32_t min, int32_t max, float p)
{
    double v = min + (static_cast<double>(max) - min) * p;
    // Truncation toward zero, saturated so that a stray NaN or huge value
    // cannot make the conversion undefined.
    if (!(v == v))
        return min;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::trunc(v));
}

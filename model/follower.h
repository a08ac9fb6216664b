#pragma once
// Goal-following state embedded in every animatable value. A follower works
// on the value's normalised position (0 at min, 1 at max):
// position = base + offset; the base is the rest position, the offset moves.
#include <cstdint>

struct SD_Follower {
    float nominal_speed;  // copied into speed at the start of every move
    float speed;          // current speed the moves use
    float goal_speed;     // when > 0, setting a goal makes it the current speed
    float accel;          // shapes the speed profile
    float ref_base;       // base as last normalised or rebased
    float base;           // rest position
    float offset;         // position minus base
    float random;         // random goals lie within +-0.7 * this around the base
    float spare;          // only stored and read by the extended model-file form
    float home;           // where a restart returns the value to
    float stored_offset;  // offset from ref_base restored by the apply-stored pass
    float saved_speed;    // copy of speed kept by the save-speeds pass
    float speed_override; // used instead of speed while override bit 1 is set
    float random_override;
    float accel_override;
    float progress;       // distance travelled in the current move; 0 = no move
    float length;         // distance of the current move
    int16_t direction;    // +1 or -1
    int16_t overrides;    // 1 speed, 2 random amplitude, 4 acceleration
};

enum {
    SD_FOLLOW_OVERRIDE_SPEED = 1,
    SD_FOLLOW_OVERRIDE_RANDOM = 2,
    SD_FOLLOW_OVERRIDE_ACCEL = 4,
};

// Speeds, acceleration, offset, move and override flags become 0.
void SD_follower_clear(SD_Follower* f);
// offset = v - base, move progress 0.
void SD_follower_restart_at(SD_Follower* f, float v);
// base + offset.
float SD_follower_position(const SD_Follower* f);

// Effective values: the override where its flag is set, else the plain value.
float SD_follower_speed(const SD_Follower* f);
float SD_follower_random(const SD_Follower* f);
float SD_follower_accel(const SD_Follower* f);

// offset += base - v; ref_base = base = v (the position is kept).
void SD_follower_rebase(SD_Follower* f, float v);
// ref_base = base = home = p, then clear.
void SD_follower_normalise_at(SD_Follower* f, float p);

// Normalised positions of a value and back.
float SD_position_float(float value, float min, float max);
float SD_position_int(int32_t value, int32_t min, int32_t max);
float SD_value_at_float(float min, float max, float p);
int32_t SD_value_at_int(int32_t min, int32_t max, float p);

/*
 * Tests the follower helpers that map a value to a position within a min to max range and back,
 * for both float and int32 ranges, including empty, inverted, NaN and overflowing inputs. Further
 * tests check that the follower's rebase, restart and clear operations keep or reset the right
 * fields. They also check that the speed, random and accel accessors return an override value only
 * when its bit is set in overrides.
 */
#include "model/follower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Positions are not clamped, so -5 over [0, 10] gives -0.5. Integer positions add a quarter step:
// one unit over a range of 10 is 0.1, so 0 maps to 0.025 and 10 maps to 1.025.
TEST(Follower, PositionsOfValues)
{
    struct Case {
        const char* name;
        double value, min, max;
        bool integer;
        float expected;
    };
    const std::vector<Case> cases = {
        {"float in range", 2.5, 0, 10, false, 0.25f},
        {"float at max", 10, 0, 10, false, 1},
        {"float below min", -5, 0, 10, false, -0.5f},
        {"integer quarter step", 0, 0, 10, true, 0.025f},
        {"integer at max", 10, 0, 10, true, 1.025f},
        // An empty or inverted range has no position: it rests at 0.
        {"float empty range", 3, 3, 3, false, 0},
        {"float inverted range", 3, 5, 1, false, 0},
        {"integer empty range", 4, 4, 4, true, 0},
        {"integer inverted range", 4, 9, 2, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float p = c.integer ? SD_position_int(static_cast<int32_t>(c.value), static_cast<int32_t>(c.min),
                                              static_cast<int32_t>(c.max))
                            : SD_position_float(static_cast<float>(c.value), static_cast<float>(c.min),
                                                static_cast<float>(c.max));
        EXPECT_NEAR(p, c.expected, 1e-6);
    }
}

// Positions outside 0 to 1 extrapolate: -0.15 over [0, 10] gives -1.5, which truncates to -1. NaN
// gives 0, and 1e30 saturates at the largest int32.
TEST(Follower, ValuesAtPositions)
{
    EXPECT_FLOAT_EQ(SD_value_at_float(0, 10, 0.25f), 2.5f);
    EXPECT_FLOAT_EQ(SD_value_at_float(-1, 1, 1), 1);
    struct Case {
        int32_t min, max;
        float p;
        int32_t expected;
    };
    // Integers truncate toward zero: 0.999 over [0, 10] is 9, not 10.
    const std::vector<Case> cases = {
        {0, 10, 0.999f, 9},  {0, 10, 1, 10},   {-10, 0, 0.05f, -9},
        {0, 10, -0.15f, -1}, {5, 5, 0.7f, 5},   {0, 10, std::numeric_limits<float>::quiet_NaN(), 0},
        {0, 100, 1e30f, std::numeric_limits<int32_t>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SD_value_at_int(c.min, c.max, c.p), c.expected) << c.min << " " << c.max << " " << c.p;
}

// Normalising at 0.3 sets base, ref_base and home together. Rebasing to 0.1 keeps the position at
// 0.5 by raising the offset from 0.2 to 0.4, which fits position = ref_base + offset. Restarting
// at 0.8 then sets the offset to 0.8 - 0.1 = 0.7 and zeroes the progress.
TEST(Follower, RebaseKeepsPositionAndRestartMovesOffset)
{
    SD_Follower f{};
    SD_follower_normalise_at(&f, 0.3f);
    EXPECT_FLOAT_EQ(f.base, 0.3f);
    EXPECT_FLOAT_EQ(f.ref_base, 0.3f);
    EXPECT_FLOAT_EQ(f.home, 0.3f);
    f.offset = 0.2f;
    SD_follower_rebase(&f, 0.1f);
    EXPECT_FLOAT_EQ(SD_follower_position(&f), 0.5f);
    EXPECT_FLOAT_EQ(f.offset, 0.4f);
    EXPECT_FLOAT_EQ(f.ref_base, 0.1f);
    EXPECT_FLOAT_EQ(f.home, 0.3f);

    f.progress = 0.05f;
    SD_follower_restart_at(&f, 0.8f);
    EXPECT_FLOAT_EQ(f.offset, 0.7f);
    EXPECT_EQ(f.progress, 0);
}

TEST(Follower, ClearAndEffectiveValues)
{
    SD_Follower f{};
    f.nominal_speed = 1;
    f.speed = 2;
    f.accel = 3;
    f.offset = 4;
    f.progress = 5;
    f.length = 6;
    f.random = 0.5f;
    f.home = 0.7f;
    f.speed_override = 0.3f;
    f.random_override = 0.2f;
    f.accel_override = 0.9f;
    // Only the speed and accel bits are set, so those accessors return their overrides, while
    // random ignores its 0.2 override and returns 0.5.
    f.overrides = SD_FOLLOW_OVERRIDE_SPEED | SD_FOLLOW_OVERRIDE_ACCEL;
    EXPECT_FLOAT_EQ(SD_follower_speed(&f), 0.3f);
    EXPECT_FLOAT_EQ(SD_follower_random(&f), 0.5f);
    EXPECT_FLOAT_EQ(SD_follower_accel(&f), 0.9f);
    SD_follower_clear(&f);
    EXPECT_EQ(f.nominal_speed, 0);
    EXPECT_EQ(f.speed, 0);
    EXPECT_EQ(f.accel, 0);
    EXPECT_EQ(f.offset, 0);
    EXPECT_EQ(f.progress, 0);
    EXPECT_EQ(f.length, 0);
    EXPECT_EQ(f.overrides, 0);
    // Clear leaves the rest position and the random amplitude alone.
    EXPECT_FLOAT_EQ(f.random, 0.5f);
    EXPECT_FLOAT_EQ(f.home, 0.7f);
    // After clear the override bits are gone, so speed reads the cleared speed of 0.
    EXPECT_FLOAT_EQ(SD_follower_speed(&f), 0);
}

} // namespace

/*
 * Tests the follower that moves a parameter's normalised position away from a base and back. A
 * move has a length and a direction, progress runs along it, and each step advances the offset
 * under speed and acceleration; at rest a step returns base plus offset. Setting a goal starts a
 * move, shortened so that base plus goal stays in [0, 1], and a random amplitude makes the
 * follower pick its own goals. Later tests cover the FValue, IValue and Range wrappers around
 * followers, the speed and blending helpers, and mutation trigger records.
 */
#include "model/param_follow.h"

#include "runtime/formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

SD_Follower resting_at(float base)
{
    // Zero-initialised, then given its base; direction is set to 1 afterwards so each test starts
    // with the positive direction and no move.
    SD_Follower f{};
    SD_follower_normalise_at(&f, base);
    f.direction = 1;
    return f;
}

TEST(ParamFollow, GoalMoveRunsThereThenBackAndRests)
{
    SD_Follower f = resting_at(0.3f);
    SD_follower_set_speed(&f, 0.5f);
    SD_follower_set_accel(&f, 0.1f);
    // From offset 0 the goal 0.2 gives a length of 0.2 in direction 1.
    SD_follower_set_goal(&f, 0.2f);
    EXPECT_FLOAT_EQ(f.length, 0.2f);
    EXPECT_EQ(f.direction, 1);

    // Out to the goal: the offset never decreases and ends exactly on it.
    float last = f.offset;
    int steps = 0;
    // The move ends when progress returns to 0; the step limit keeps a stalled follower from
    // hanging the test.
    while (f.progress != 0 && steps < 10000) {
        SD_follower_step(&f);
        EXPECT_GE(f.offset, last) << "step " << steps;
        EXPECT_LE(f.offset, 0.2f + 1e-6f) << "step " << steps;
        last = f.offset;
        ++steps;
    }
    // A fresh move counts as started (progress 0.00001), so it lands that
    // much short of the goal.
    EXPECT_NEAR(f.offset, 0.2f, 2e-5);
    EXPECT_GT(steps, 5);
    EXPECT_LT(steps, 10000);

    // Without a random amplitude it then returns to the base and rests.
    steps = 0;
    float before = f.offset;
    while (steps < 10000) {
        float p = SD_follower_step(&f);
        EXPECT_LE(f.offset, before + 1e-6f);
        before = f.offset;
        ++steps;
        // Stop once the follower is at rest: no progress, an offset near 0, and a step result
        // equal to base plus offset.
        if (f.progress == 0 && std::fabs(f.offset) < 0.01f && p == f.base + f.offset)
            break;
    }
    EXPECT_LT(std::fabs(f.offset), 0.01f);
    float resting = f.offset;
    // At rest, every further step returns exactly the same position.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(SD_follower_step(&f), f.base + resting);
}

TEST(ParamFollow, GoalsAreLimitedToTheUnitInterval)
{
    struct Case {
        const char* name;
        float base, goal, length;
        int16_t direction;
    };
    // Base 0.8 with goal 0.5 is cut to length 0.2, and base 0.3 with goal -0.6 to length 0.3 in
    // direction -1, so base plus goal ends at 1 or 0. A goal equal to the offset gives length 0,
    // no progress, and the direction left at 1.
    const std::vector<Case> cases = {
        {"beyond 1", 0.8f, 0.5f, 0.2f, 1},
        {"below 0", 0.3f, -0.6f, 0.3f, -1},
        {"inside", 0.5f, 0.25f, 0.25f, 1},
        {"on the offset is no move", 0.5f, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SD_Follower f = resting_at(c.base);
        SD_follower_set_goal(&f, c.goal);
        EXPECT_NEAR(f.length, c.length, 1e-6);
        EXPECT_EQ(f.direction, c.direction);
        EXPECT_EQ(f.progress, c.length > 0 ? 0.00001f : 0);
    }
}

TEST(ParamFollow, GoalInTheSameDirectionRescalesProgress)
{
    SD_Follower f = resting_at(0.2f);
    f.offset = 0.1f;
    f.progress = 0.1f;
    f.length = 0.4f;
    f.direction = 1;
    f.goal_speed = 0.7f;
    // The move under way started at offset 0; the new goal 0.5 is 0.5 away.
    SD_follower_set_goal(&f, 0.5f);
    // The move under way is 0.1 into 0.4; the new goal 0.5 is measured from its start at 0, so
    // progress becomes 0.1 / 0.5 * 0.4 = 0.08. Speed comes from goal_speed 0.7.
    EXPECT_FLOAT_EQ(f.progress, 0.1f / 0.5f * 0.4f);
    EXPECT_FLOAT_EQ(f.length, 0.5f);
    EXPECT_FLOAT_EQ(f.speed, 0.7f);

    SD_Follower p = resting_at(0.2f);
    p.progress = 0.3f;
    p.length = 0.4f;
    p.direction = 1;
    SD_follower_set_goal_plain(&p, 0.6f);
    // The plain variant does not rescale: it gives 0.4 - 0.3 + 0.00001 = 0.10001 and the length
    // 0.6.
    EXPECT_FLOAT_EQ(p.progress, 0.4f - 0.3f + 0.00001f);
    EXPECT_FLOAT_EQ(p.length, 0.6f);
}

TEST(ParamFollow, ReversalRunsOutTheOldDirectionFirst)
{
    SD_Follower f = resting_at(0.5f);
    SD_follower_set_speed(&f, 0.5f);
    SD_follower_set_accel(&f, 0.1f);
    f.offset = 0.05f;
    f.progress = 0.05f; // halfway through the acceleration of a 0.4 move
    f.length = 0.4f;
    f.direction = 1;
    SD_follower_start_move(&f, -0.2f);
    // A negative progress of -0.05 means the old move must first slow down over that distance; the
    // length 0.25 is 0.05 back plus 0.2 beyond.
    EXPECT_FLOAT_EQ(f.progress, -0.05f);
    EXPECT_FLOAT_EQ(f.length, 0.25f);
    EXPECT_EQ(f.direction, -1);

    float last = f.offset;
    int steps = 0;
    while (f.progress < 0 && steps < 1000) {
        SD_follower_step(&f);
        if (f.progress < 0) {
            EXPECT_GT(f.offset, last) << "still moving the old way at step " << steps;
        }
        last = f.offset;
        ++steps;
    }
    EXPECT_LT(steps, 1000);
    // Then the new direction takes over.
    SD_follower_step(&f);
    SD_follower_step(&f);
    EXPECT_LT(f.offset, last);
}

TEST(ParamFollow, RandomGoalsStayWithinAmplitudeAndUnitInterval)
{
    SF_random_seed(1);
    // Bases 0.9 and 0.05 sit near the ends, so goals there must also be cut to keep base plus goal
    // in [0, 1].
    for (float base : {0.5f, 0.9f, 0.05f}) {
        SCOPED_TRACE(base);
        SD_Follower f = resting_at(base);
        SD_follower_set_speed(&f, 1);
        SD_follower_set_accel(&f, 0.1f);
        SD_follower_set_random(&f, 0.5f);
        int moves = 0;
        for (int i = 0; i < 3000; ++i) {
            // A step begins a new move when progress is 0 or has reached the length; the goal is
            // then rebuilt from the offset before the step plus direction times length.
            bool starting = f.progress == 0 || f.progress >= f.length;
            float from = f.offset;
            float p = SD_follower_step(&f);
            if (starting) {
                // The goal of the move just started, measured from where it started.
                float goal = from + f.direction * f.length;
                EXPECT_LE(std::fabs(goal), 0.35f + 1e-5f);
                EXPECT_GE(base + goal, -1e-6f);
                EXPECT_LE(base + goal, 1 + 1e-6f);
                ++moves;
            }
            EXPECT_GE(p, 0);
            EXPECT_LE(p, 1);
        }
        EXPECT_GT(moves, 5);
    }
}

TEST(ParamFollow, FollowStepsOnlyWithAnEffectiveSpeed)
{
    FValue v{};
    v.value = 5;
    v.max = 10;
    // The value is its own source; the goal is set with speed 0, so a follow leaves 5.
    SD_fvalue_init(&v, &v, 1);
    SD_fvalue_set_goal(&v, 0.9f);
    SD_fvalue_follow(&v);
    EXPECT_EQ(v.value, 5) << "current speed 0 leaves the value";
    SD_fvalue_override_speed(&v, 0.3f);
    for (int i = 0; i < 5; ++i)
        SD_fvalue_follow(&v);
    EXPECT_GT(v.value, 5) << "the speed override steps it";
    SD_fvalue_clear_overrides(&v);
    float held = v.value;
    SD_fvalue_follow(&v);
    EXPECT_EQ(v.value, held);

    IValue i{};
    i.max = 10;
    SD_ivalue_init(&i, &i, 1);
    // 0.999 of max 10 is 9.99, truncated to 9.
    EXPECT_EQ(SD_ivalue_set_normalised(&i, 0.999f), 9) << "truncation, not rounding";
    EXPECT_EQ(i.value, 9);
    SD_ivalue_set_speed(&i, 1);
    SD_ivalue_set_goal(&i, 0.5f);
    for (int k = 0; k < 200; ++k)
        SD_ivalue_follow(&i);
    EXPECT_GE(i.value, 0);
    EXPECT_LE(i.value, 10);
}

TEST(ParamFollow, RangeSettingsReachTheRightFollowers)
{
    Range r{};
    r.begin = 0.25f;
    r.begin_max = 1;
    r.end = 1;
    r.end_max = 4;
    SD_range_init(&r, &r, 1);
    SD_range_set_speed(&r, 0.4f);
    SD_range_set_accel(&r, 0.2f, 0.6f);
    SD_range_override_random(&r, 0.3f);
    // The begin and settings followers take the first acceleration 0.2 and the end follower takes
    // 0.6; all three share speed 0.4 and the random override flag.
    SD_range_set_goal(&r, 0.75f, 0.5f);
    struct Case {
        const char* name;
        const SD_Follower* f;
        float speed, accel, length;
        int16_t overrides;
    };
    const std::vector<Case> cases = {
        {"begin", &r.begin_follower, 0.4f, 0.2f, 0.5f, SD_FOLLOW_OVERRIDE_RANDOM},
        {"settings", &r.settings_follower, 0.4f, 0.2f, 0.5f, SD_FOLLOW_OVERRIDE_RANDOM},
        {"end", &r.end_follower, 0.4f, 0.6f, 0.25f, SD_FOLLOW_OVERRIDE_RANDOM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.f->speed, c.speed);
        EXPECT_FLOAT_EQ(c.f->accel, c.accel);
        EXPECT_FLOAT_EQ(c.f->length, c.length);
        EXPECT_EQ(c.f->overrides, c.overrides);
    }

    // Begin becomes 0.5 of max 1, and end 0.75 of max 4, which is 3.
    SD_range_set_normalised(&r, 0.5f, 0.75f);
    EXPECT_FLOAT_EQ(r.begin, 0.5f);
    EXPECT_FLOAT_EQ(r.end, 3);
    float end;
    EXPECT_FLOAT_EQ(SD_range_follower_positions(&r, &end), 0.5f);
    EXPECT_FLOAT_EQ(end, 0.75f);

    // Bases move to 0.4 for begin and settings and 0.1 for end, but the reported positions stay
    // 0.5 and 0.75, so the offsets take up the shift.
    SD_range_shift_base(&r, 0.4f, 0.1f);
    EXPECT_FLOAT_EQ(r.begin_follower.base, 0.4f);
    EXPECT_FLOAT_EQ(r.settings_follower.base, 0.4f);
    EXPECT_FLOAT_EQ(r.begin_follower.ref_base, 0.25f) << "shifting leaves the reference base";
    EXPECT_FLOAT_EQ(SD_range_follower_positions(&r, &end), 0.5f);
    EXPECT_FLOAT_EQ(end, 0.75f);

    // Begin offset is 0.9 - 0.4 = 0.5; end 2 of max 4 is 0.5, minus base 0.1, which gives 0.4; the
    // end's move is cleared.
    SD_range_set_displaced(&r, 0.9f, 2);
    EXPECT_FLOAT_EQ(r.begin_follower.offset, 0.5f);
    EXPECT_FLOAT_EQ(r.end_follower.offset, 0.4f);
    EXPECT_EQ(r.end_follower.progress, 0);

    // Only the begin and end followers step; the settings follower holds.
    SD_Follower settings = r.settings_follower;
    SD_range_follow(&r);
    EXPECT_EQ(std::memcmp(&settings, &r.settings_follower, sizeof settings), 0);
}

TEST(ParamFollow, SpeedAndSettingHelpers)
{
    SD_Follower f{};
    SD_follower_set_speed(&f, 0.5f);
    SD_follower_override_speed(&f, 0.2f);
    // Scaling by 4 gives a nominal speed of 2, capped at 1, while the current speed 0.5 * 4 = 2
    // and the override 0.2 * 4 = 0.8 are not capped.
    SD_follower_scale_speeds(&f, 4);
    EXPECT_FLOAT_EQ(f.nominal_speed, 1) << "nominal speed is capped at 1";
    EXPECT_FLOAT_EQ(f.speed, 2);
    EXPECT_FLOAT_EQ(f.speed_override, 0.8f);

    SD_Follower k{};
    // A kick sets the nominal speed but starts the current speed at 0.01.
    SD_follower_kick_speed(&k, 0.3f);
    EXPECT_FLOAT_EQ(k.nominal_speed, 0.3f);
    EXPECT_FLOAT_EQ(k.speed, 0.01f);

    struct Ease {
        const char* name;
        void (*op)(SD_Follower*, float);
        float SD_Follower::*field;
        float start, goal, expected;
    };
    // With accel 0.2, speed eases up by 0.2 * 0.1 + 0.003 = 0.023, or stops at the goal from 0.99;
    // random eases by 0.01 and accel by at most 0.05.
    const std::vector<Ease> eases = {
        {"speed up by accel * 0.1 + 0.003", SD_follower_ease_speed, &SD_Follower::speed, 0, 1, 0.023f},
        {"speed never passes the goal", SD_follower_ease_speed, &SD_Follower::speed, 0.99f, 1, 1},
        {"random down by 0.01", SD_follower_ease_random, &SD_Follower::random, 0.5f, 0, 0.49f},
        {"accel up by 0.05", SD_follower_ease_accel, &SD_Follower::accel, 0.2f, 0.22f, 0.22f},
        {"accel down by 0.05", SD_follower_ease_accel, &SD_Follower::accel, 0.2f, 0, 0.15f},
    };
    for (const auto& e : eases) {
        SCOPED_TRACE(e.name);
        SD_Follower g{};
        g.accel = 0.2f;
        g.*e.field = e.start;
        e.op(&g, e.goal);
        EXPECT_NEAR(g.*e.field, e.expected, 1e-6);
    }

    SD_Follower a{}, b{}, out{};
    a.nominal_speed = 1;
    a.base = 0.2f;
    a.random = 0.4f;
    b.nominal_speed = 3;
    b.base = 0.6f;
    b.random = 0;
    // At weight 0.25 each field moves a quarter of the way from a to b: nominal 1 + 0.25 * 2 =
    // 1.5, base 0.2 + 0.25 * 0.4 = 0.3, random 0.4 - 0.25 * 0.4 = 0.3.
    SD_follower_blend(&out, &a, &b, 0.25f);
    EXPECT_FLOAT_EQ(out.nominal_speed, 1.5f);
    EXPECT_FLOAT_EQ(out.base, 0.3f);
    EXPECT_FLOAT_EQ(out.random, 0.3f);
    // The sum gives base 0.8 and nominal speed 4, and scaling by 0.5 halves them to 0.4 and 2.
    SD_follower_add(&out, &a, &b);
    EXPECT_FLOAT_EQ(out.base, 0.8f);
    SD_follower_scale(&out, 0.5f);
    EXPECT_FLOAT_EQ(out.base, 0.4f);
    EXPECT_FLOAT_EQ(out.nominal_speed, 2);
}

TEST(ParamFollow, MutationRecordTriggers)
{
    SD_MutInfo* m = SD_mutinfo_new();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->level, 1);
    EXPECT_EQ(m->step, 1);
    EXPECT_EQ(m->state, 3);
    EXPECT_EQ(m->trigger_mask, -1);
    EXPECT_EQ(m->trigger_type, 2);
    struct Case {
        int32_t type;
        float step;
    };
    // Each trigger type is paired with the step it must set; the rows run in sequence on the same
    // record.
    const std::vector<Case> cases = {{2048, 1}, {512, 0.01f}, {4, 0.04f}, {0x20000, 0.04f}, {1, 1}, {0x40000, 1}};
    for (const auto& c : cases) {
        SD_mutinfo_set_trigger(m, c.type);
        EXPECT_EQ(m->trigger_type, c.type);
        EXPECT_FLOAT_EQ(m->step, c.step) << c.type;
    }
    SD_MutInfo* c = SD_mutinfo_copy(m);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->trigger_type, m->trigger_type);
    // Records are released with SD_free, which also takes null; copying null yields null.
    SD_free(c);
    SD_free(m);
    SD_free(nullptr);
    EXPECT_EQ(SD_mutinfo_copy(nullptr), nullptr);
}

} // namespace

// The phase clock: initial marks, restarts, ticking and durations.
#include "installation/phase_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Every test starts from `SD_phaseclock_init`, which must return a non-null block and put all
// three clocks back to the marks that `InitialValues` checks.
class PhaseClock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(SD_phaseclock_init(), nullptr); }
};

TEST_F(PhaseClock, InitialValues)
{
    // The block holds three current times, then ten floats per clock: durations d0, d1, d2, the
    // end, marks m0 to m3 and two zeros. Each mark is the one before plus a duration, and the end
    // is the last mark. For clock 1: m0 = 1, m1 = 1 + 0.5 = 1.5, m2 = 1.5 + 4 = 5.5, m3 = end =
    // 5.5 + 0.5 = 6.
    const float expected[SD_PHASECLOCK_FLOATS] = {
        0, 6, 15,                                     // times
        1, 0, 1, 2, 0, 1, 1, 2, 0, 0,                 // clock 0
        0.5f, 4, 0.5f, 6, 1, 1.5f, 5.5f, 6, 0, 0,     // clock 1
        0, 15, 0, 15, 0, 0, 15, 15, 0, 0,             // clock 2
    };
    const float* block = SD_phaseclock_block();
    for (int i = 0; i < SD_PHASECLOCK_FLOATS; ++i)
        EXPECT_EQ(block[i], expected[i]) << i;
    // Clock 0 starts at time 0, on its first mark, so it is in phase 0 with progress 0. Clocks 1
    // and 2 start at their end, so they are in phase 3 with progress -1. A clock index outside
    // 0..2 gives phase -1.
    EXPECT_EQ(SD_phaseclock_phase(0), 0);
    EXPECT_EQ(SD_phaseclock_progress(0), 0.0f);
    for (int c : {1, 2}) {
        EXPECT_EQ(SD_phaseclock_phase(c), 3);
        EXPECT_EQ(SD_phaseclock_progress(c), -1.0f);
    }
    EXPECT_EQ(SD_phaseclock_phase(3), -1);
    EXPECT_EQ(SD_phaseclock_phase(-1), -1);
}

TEST_F(PhaseClock, ClockOneReachesPhaseZeroOnThe25thTickAfterARestart)
{
    // Command 0 returns null and leaves the time alone. Command 1 restarts a finished clock at
    // time 0 and returns the block.
    EXPECT_EQ(SD_phaseclock_command(1, 0), nullptr);
    EXPECT_EQ(SD_phaseclock_time(1), 6.0f);
    EXPECT_EQ(SD_phaseclock_command(1, 1), SD_phaseclock_block());
    // Time 0 comes before m0 = 1, so the phase stays -1 until 25 ticks of 0.04 reach the mark.
    for (int tick = 1; tick <= 24; ++tick) {
        SD_phaseclock_tick();
        ASSERT_EQ(SD_phaseclock_phase(1), -1) << tick;
        ASSERT_EQ(SD_phaseclock_progress(1), -1.0f) << tick;
    }
    SD_phaseclock_tick();
    EXPECT_GT(SD_phaseclock_time(1), 1.0f);
    EXPECT_EQ(SD_phaseclock_phase(1), 0);
    EXPECT_GT(SD_phaseclock_progress(1), 0.0f);
    EXPECT_LT(SD_phaseclock_progress(1), 0.001f);
    // Through the phases to the end, where it stays.
    int last_phase = 0;
    // Once past the end the phase holds at 3, and the time stops just past 6.
    for (int tick = 0; tick < 200; ++tick) {
        SD_phaseclock_tick();
        const int phase = SD_phaseclock_phase(1);
        EXPECT_GE(phase, last_phase);
        last_phase = phase;
        const float progress = SD_phaseclock_progress(1);
        if (phase < 3) {
            EXPECT_GE(progress, 0.0f);
            EXPECT_LE(progress, 1.0f);
        }
    }
    EXPECT_EQ(last_phase, 3);
    EXPECT_GE(SD_phaseclock_time(1), 6.0f);
    EXPECT_LT(SD_phaseclock_time(1), 6.05f);
}

TEST_F(PhaseClock, ClockZeroStopsAfter51TicksAndRestartsOnlyThen)
{
    // Clock 0 runs from 0 and stops on the first tick past its end of 2, which is 51 × 0.04 =
    // 2.04. A restart has no effect before that.
    for (int tick = 1; tick <= 50; ++tick)
        SD_phaseclock_tick();
    EXPECT_LT(SD_phaseclock_time(0), 2.0f); // single-precision sums of 0.04
    EXPECT_GT(SD_phaseclock_time(0), 1.99f);
    SD_phaseclock_command(0, 1); // not finished: ignored
    EXPECT_GT(SD_phaseclock_time(0), 1.99f);
    SD_phaseclock_tick();
    const float stopped = SD_phaseclock_time(0);
    EXPECT_NEAR(stopped, 2.04f, 1e-4);
    SD_phaseclock_tick();
    EXPECT_EQ(SD_phaseclock_time(0), stopped);
    EXPECT_EQ(SD_phaseclock_phase(0), 3);
    SD_phaseclock_command(0, 2); // only argument 1 acts
    EXPECT_EQ(SD_phaseclock_time(0), stopped);
    EXPECT_EQ(SD_phaseclock_command(0, 1), nullptr);
    EXPECT_EQ(SD_phaseclock_time(0), 0.0f);
}

TEST_F(PhaseClock, ClockTwoIdlesUntilRestartedThenFollowsRealTime)
{
    // Clock 2 sits at its end of 15 however many ticks pass. Once restarted it advances by elapsed
    // wall time, not 0.04 a tick, so a 150 ms sleep gives at least 0.14.
    for (int tick = 0; tick < 10; ++tick)
        SD_phaseclock_tick();
    EXPECT_EQ(SD_phaseclock_time(2), 15.0f);
    SD_phaseclock_command(2, 1);
    EXPECT_EQ(SD_phaseclock_time(2), 0.0f);
    EXPECT_EQ(SD_phaseclock_phase(2), 1); // its first phase has no duration
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    SD_phaseclock_tick();
    EXPECT_GE(SD_phaseclock_time(2), 0.14f);
    EXPECT_LT(SD_phaseclock_time(2), 5.0f);
    const float t = SD_phaseclock_time(2);
    SD_phaseclock_command(2, 1); // running: not restarted
    EXPECT_EQ(SD_phaseclock_time(2), t);
}

TEST_F(PhaseClock, SetDurationMovesTheLaterMarks)
{
    // With d1 = 2, m2 becomes 1.5 + 2 = 3.5, and m3 and the end become 4. m0 and m1 do not change.
    SD_phaseclock_set_duration(1, 2);
    const float* block = SD_phaseclock_block();
    EXPECT_EQ(block[4 + 10], 2.0f);      // d1
    EXPECT_EQ(block[6 + 10], 4.0f);      // end
    EXPECT_EQ(block[7 + 10], 1.0f);      // m0
    EXPECT_EQ(block[8 + 10], 1.5f);      // m1
    EXPECT_EQ(block[9 + 10], 3.5f);      // m2
    EXPECT_EQ(block[10 + 10], 4.0f);     // m3
    EXPECT_EQ(SD_phaseclock_phase(1), 3); // time 6 is past the new end
}

TEST_F(PhaseClock, ProgressWithinPhases)
{
    // Clock 0 runs 1, 0, 1: phase 0 over [0, 1), phase 2 over (1, 2).
    for (int tick = 0; tick < 5; ++tick)
        SD_phaseclock_tick();
    // After 5 ticks the time is 0.2 into phase 0 of duration 1, so progress is 0.2. After 35 ticks
    // the time is 1.4, and 1.4 - 1 = 0.4 into phase 2.
    EXPECT_EQ(SD_phaseclock_phase(0), 0);
    EXPECT_NEAR(SD_phaseclock_progress(0), 0.2f, 1e-5);
    for (int tick = 0; tick < 30; ++tick)
        SD_phaseclock_tick();
    EXPECT_EQ(SD_phaseclock_phase(0), 2);
    EXPECT_NEAR(SD_phaseclock_progress(0), 0.4f, 1e-4);
    // A phase of no duration, met on its mark, is at its start.
    SD_phaseclock_init();
    SD_phaseclock_set_duration(1, 0);
    SD_phaseclock_command(1, 1);
    for (int tick = 0; tick < 40 && SD_phaseclock_phase(1) != 3; ++tick) {
        SD_phaseclock_tick();
        const float progress = SD_phaseclock_progress(1);
        EXPECT_FALSE(progress != progress) << tick; // never NaN
    }
}

} // namespace

/*
 * Runs three scene clocks held in one heap block of 33 floats: block[c] is clock c's time, and the
 * ten floats from 10 * c hold, at the offsets below, that clock's three phase durations, its end
 * and its four marks. Any entry point makes the block through ready() when it is missing. tick
 * advances the times, command restarts them, and phase and progress place a time between the
 * marks.
 */
#include "installation/phase_clock.h"

#include "runtime/clock.h"
#include "runtime/memory.h"

namespace {

float* block = nullptr;
// Reading of SD_clock_centis at clock 2's last restart; tick measures clock 2's time from it.
unsigned clock2_start = 0; // hundredths of a second

// Offsets within a clock's group of ten floats.
enum { D0 = 3, D1 = 4, D2 = 5, END = 6, M0 = 7, M1 = 8, M2 = 9, M3 = 10 };

float& at(int c, int field)
{
    return block[field + 10 * c];
}

struct ClockStart {
    float time;
    float d[3];
    float end;
    float m[4];
};

// Clocks 1 and 2 start with their time on their last mark, so they read as finished (phase 3)
// until a command restarts them.
const ClockStart starts[3] = {
    {0, {1, 0, 1}, 2, {0, 1, 1, 2}},
    {6, {0.5f, 4, 0.5f}, 6, {1, 1.5f, 5.5f, 6}},
    {15, {0, 15, 0}, 15, {0, 0, 15, 15}},
};

bool ready()
{
    return block || SD_phaseclock_init();
}

bool valid(int c)
{
    return c >= 0 && c < 3 && ready();
}

} // namespace

float* SD_phaseclock_init()
{
    Mem_free(block);
    block = static_cast<float*>(Mem_calloc(SD_PHASECLOCK_FLOATS, sizeof(float)));
    if (!block)
        return nullptr;
    for (int c = 0; c < 3; ++c) {
        block[c] = starts[c].time;
        for (int i = 0; i < 3; ++i)
            at(c, D0 + i) = starts[c].d[i];
        at(c, END) = starts[c].end;
        for (int i = 0; i < 4; ++i)
            at(c, M0 + i) = starts[c].m[i];
    }
    clock2_start = 0;
    return block;
}

float* SD_phaseclock_command(int c, int argument)
{
    if (!valid(c) || argument != 1)
        return nullptr;
    switch (c) {
    case 0:
        // Restarts only a finished clock; the test uses the starting end 2, which set_duration
        // does not change.
        if (block[0] >= 2)
            block[0] = 0;
        return nullptr;
    case 1: block[1] = 0; return block;
    default:
        if (block[2] >= 15) {
            clock2_start = SD_clock_centis();
            block[2] = 0;
        }
        return nullptr;
    }
}

int SD_phaseclock_phase(int c)
{
    if (!valid(c))
        return -1;
    const float t = block[c];
    if (t >= at(c, M3))
        return 3;
    // The test at M2 is strict, so a time exactly on M2 stays in phase 1 with progress 1; clock 0
    // at t = 1.5 is in phase 2 with progress (1.5 - 1) / 1 = 0.5.
    if (t > at(c, M2))
        return 2;
    if (t >= at(c, M1))
        return 1;
    if (t >= at(c, M0))
        return 0;
    return -1;
}

float SD_phaseclock_progress(int c)
{
    const int phase = SD_phaseclock_phase(c);
    if (phase < 0 || phase > 2)
        return -1.0f;
    const float duration = at(c, D0 + phase);
    // A phase of no duration is only ever met on its mark.
    return duration != 0 ? (block[c] - at(c, M0 + phase)) / duration : 0.0f;
}

void SD_phaseclock_set_duration(int c, double value)
{
    if (!valid(c))
        return;
    at(c, D1) = static_cast<float>(value);
    // For clock 1 a value of 10 gives M2 = 1.5 + 10 = 11.5 and M3 = END = 12.
    at(c, M2) = at(c, M1) + at(c, D1);
    at(c, M3) = at(c, M2) + at(c, D2);
    at(c, END) = at(c, M3);
}

void SD_phaseclock_tick()
{
    if (!ready())
        return;
    if (block[1] < at(1, M3))
        block[1] += 0.04f;
    if (block[2] < at(2, M3)) {
        // Elapsed hundredths times 0.01 gives seconds; the clamp below lands the time exactly on
        // M3.
        block[2] = static_cast<float>(SD_clock_centis() - clock2_start) * 0.01f;
        if (block[2] > at(2, M3))
            block[2] = at(2, M3);
    }
    if (block[0] < 2)
        block[0] += 0.04f;
}

float SD_phaseclock_time(int c)
{
    return valid(c) ? block[c] : 0.0f;
}

const float* SD_phaseclock_block()
{
    ready();
    return block;
}

#pragma once
// The phase clock: three clocks that time the scenes of an installation,
// each running through three phases between four marks. One block per
// program run, made by SD_phaseclock_init; every other operation makes it
// when it is missing. Clocks 0 and 1 advance 0.04 per frame, clock 2 follows
// real time from its restart. Clocks 1 and 2 start finished.

// The block: 33 floats.
enum {
    SD_PHASECLOCK_FLOATS = 33,
};

// Frees an existing block and makes a new one with the initial values.
float* SD_phaseclock_init();
// Argument 1 restarts clock c (clock 0 and 2 only once they have finished).
// Returns the block for clock 1 with argument 1, else null.
float* SD_phaseclock_command(int c, int argument);
// 0, 1, 2 inside a phase, 3 when finished, -1 before the start.
int SD_phaseclock_phase(int c);
// Position within the current phase in [0, 1]; -1 before the start and when
// finished; 0 in a phase of no duration.
float SD_phaseclock_progress(int c);
// The middle phase's duration; the later marks and the end move with it.
void SD_phaseclock_set_duration(int c, double value);
// One frame.
void SD_phaseclock_tick();

// Current time of clock c, and the block itself.
float SD_phaseclock_time(int c);
const float* SD_phaseclock_block();

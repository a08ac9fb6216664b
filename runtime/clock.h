#pragma once
// The process clock and the time-of-day readings built on it. Every timing
// of the system (frame time, the Time device, the phase clock) rests on
// SD_clock: a monotonic wall clock counted from process start, so that time
// goes on while the program idles.

#include <cstdio>

// Milliseconds since process start t as out[0] = t div 1000 (seconds) and
// out[1] = (t mod 1000) * 1000 (microseconds).
void SD_clock(int out[2]);
// The same clock in hundredths of a second.
unsigned SD_clock_centis();
// The same clock in milliseconds (seconds * 1000 + microseconds / 1000).
int SD_clock_millis();

// Seconds since local midnight.
unsigned SD_daytime_seconds();
// a - b across midnight: a - b + 86400 when a < b.
unsigned SD_daytime_diff(unsigned a, unsigned b);
// "%2d:%2d:%2d" hours, minutes, seconds.
void SD_daytime_print(FILE* file, unsigned seconds);

// Hundredths of a second within a wrap of 8640 seconds.
unsigned SD_clock_centis_mod();
// a - b, or a - b + 86400 when a < b.
unsigned SD_centis_diff(unsigned a, unsigned b);
// "%2d:%2d:%2d:%2d" hours, minutes, seconds, hundredths.
void SD_centis_print(FILE* file, unsigned hundredths);

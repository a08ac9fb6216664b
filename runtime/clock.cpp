/*
 * Times for the runtime: milliseconds since process start from a monotonic clock, split into
 * seconds and microseconds and then into centiseconds or milliseconds, plus the seconds of the
 * local day with a midnight-wrapping difference and printers for both.
 */
#include "runtime/clock.h"

#include <chrono>
#include <ctime>

namespace {
using Clock = std::chrono::steady_clock;
// Taken during static initialisation: the clock counts from process start.
const Clock::time_point process_start = Clock::now();

long long millis_since_start()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - process_start).count();
}
} // namespace

void SD_clock(int out[2])
{
    const long long t = millis_since_start();
    out[0] = static_cast<int>(t / 1000);
    // The microseconds come from a millisecond count, so they are always a multiple of 1000.
    out[1] = static_cast<int>(t % 1000) * 1000;
}

unsigned SD_clock_centis()
{
    int t[2];
    SD_clock(t);
    // Microseconds divided by 10000 give hundredths: 2.345 s gives 234.
    return static_cast<unsigned>(t[0]) * 100u + static_cast<unsigned>(t[1] / 10000);
}

int SD_clock_millis()
{
    int t[2];
    SD_clock(t);
    return t[0] * 1000 + t[1] / 1000;
}

unsigned SD_daytime_seconds()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    // 0 when the local time cannot be had.
    if (!localtime_r(&now, &local))
        return 0;
    return static_cast<unsigned>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

unsigned SD_daytime_diff(unsigned a, unsigned b)
{
    // One wrap of a day: a 10 and b 86390 give 20.
    return a < b ? a - b + 86400u : a - b;
}

void SD_daytime_print(FILE* file, unsigned seconds)
{
    std::fprintf(file, "%2d:%2d:%2d", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                 static_cast<int>(seconds % 60));
}

unsigned SD_clock_centis_mod()
{
    int t[2];
    SD_clock(t);
    // Seconds are taken modulo 8640, so this value runs up to 863999 and then restarts at 0.
    return static_cast<unsigned>(t[0] % 8640) * 100u + static_cast<unsigned>(t[1] / 10000);
}

unsigned SD_centis_diff(unsigned a, unsigned b)
{
    // The same wrap of 86400 as the day, though the centis clock wraps elsewhere.
    return SD_daytime_diff(a, b);
}

void SD_centis_print(FILE* file, unsigned hundredths)
{
    std::fprintf(file, "%2d:%2d:%2d:%2d", static_cast<int>(hundredths / 360000),
                 static_cast<int>(hundredths / 6000 % 60), static_cast<int>(hundredths / 100 % 60),
                 static_cast<int>(hundredths % 100));
}

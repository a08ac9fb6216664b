// The process clock and the time-of-day readings.
#include "runtime/clock.h"

#include "tests/support/stream_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(Clock, CountsWallTimeFromProcessStartWhileIdle)
{
    int before[2];
    SD_clock(before);
    const unsigned centis = SD_clock_centis();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    int after[2];
    SD_clock(after);
    // Converts the two readings to milliseconds: index 0 holds seconds and index 1 microseconds,
    // so 2 s 150000 µs after 1 s 900000 µs gives 1000 + (150000 - 900000) / 1000 = 250.
    const int elapsed = (after[0] - before[0]) * 1000 + (after[1] - before[1]) / 1000;
    EXPECT_GE(elapsed, 110);
    EXPECT_LT(elapsed, 5000);
    EXPECT_GE(before[0], 0);
    EXPECT_LT(before[0], 3600); // counted from process start, not from the epoch
    // The microsecond field is only ever a whole number of milliseconds.
    EXPECT_EQ(after[1] % 1000, 0);
    // A 120 ms sleep must move the centisecond counter by at least 11.
    EXPECT_GE(SD_clock_centis() - centis, 11u);
    // A millisecond reading taken later can never be below the last SD_clock reading.
    EXPECT_GE(SD_clock_millis(), after[0] * 1000 + after[1] / 1000);
}

TEST(Clock, DayArithmeticAndPrinting)
{
    struct Diff {
        unsigned a, b, expected;
    } const diffs[] = {{10, 86390, 20}, {86390, 10, 86380}, {5, 5, 0}};
    for (const Diff& d : diffs) {
        EXPECT_EQ(SD_daytime_diff(d.a, d.b), d.expected);
        EXPECT_EQ(SD_centis_diff(d.a, d.b), d.expected);
    }
    using sylvo_test::stream_text;
    // 3725 s is 1 h 2 min 5 s, printed as colon-separated fields two characters wide.
    EXPECT_EQ(stream_text([](FILE* f) { SD_daytime_print(f, 3725); }), " 1: 2: 5");
    EXPECT_EQ(stream_text([](FILE* f) { SD_daytime_print(f, 86399); }), "23:59:59");
    // 372507 centiseconds is 3725 s and 7 centiseconds, so the hour, minute and second fields gain
    // a fourth.
    EXPECT_EQ(stream_text([](FILE* f) { SD_centis_print(f, 372507); }), " 1: 2: 5: 7");
    EXPECT_LT(SD_daytime_seconds(), 86400u);
    // 864000 is one day in centiseconds.
    EXPECT_LT(SD_clock_centis_mod(), 864000u);
}

} // namespace

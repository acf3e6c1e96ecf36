// The game's stopwatch.

#include "timer.h"

#include <ctime>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// While watching: every clock read through clock_gettime, and how many
// seconds the wall clock (CLOCK_REALTIME) appears to have been set back.
bool watching = false;
std::vector<clockid_t> clocksRead;
std::time_t wallClockSetBack = 0;

bool isMonotonic(clockid_t clock)
{
    return clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_RAW || clock == CLOCK_BOOTTIME;
}

} // namespace

// Stands in for the C library's clock_gettime in this program, and so for
// the one that std::chrono and every other clock of the C++ library calls:
// it asks the kernel, notes the clock, and shows the wall clock as if NTP or
// an administrator had just set it back.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): libc names them with reserved names
extern "C" int clock_gettime(clockid_t clock, struct timespec *now) noexcept
{
    const long result = syscall(SYS_clock_gettime, clock, now);
    if (watching) {
        clocksRead.push_back(clock);
        if (clock == CLOCK_REALTIME && result == 0) {
            now->tv_sec -= wallClockSetBack;
        }
    }
    return static_cast<int>(result);
}

namespace {

// One test, because only a fresh process has a timer that was never started.
TEST(Timer, MeasuresFromTheLastStartOnAMonotonicClock)
{
    EXPECT_EQ(stopTimer(), 0.0) << "never started";

    watching = true;
    startTimer();
    wallClockSetBack = 3600;
    const double first = stopTimer();
    const double second = stopTimer();
    watching = false;
    EXPECT_GE(first, 0.0) << "the wall clock went back an hour";
    EXPECT_GE(second, first) << "stopping again still measures from the start";
    // Microseconds apart: a second is room for a machine busy with the
    // rest of the suite, and still far below the hour.
    EXPECT_LT(second, 1.0);

    ASSERT_FALSE(clocksRead.empty()) << "the timer reads no clock through clock_gettime";
    for (const clockid_t clock : clocksRead) {
        EXPECT_TRUE(isMonotonic(clock)) << "clock id " << clock;
    }
}

} // namespace

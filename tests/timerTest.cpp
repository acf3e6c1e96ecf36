// The game's stopwatch.

#include "timer.h"

#include <gtest/gtest.h>

namespace {

// One test, because only a fresh process has a timer that was never started.
TEST(Timer, MeasuresFromTheLastStartOnAMonotonicClock)
{
    EXPECT_EQ(stopTimer(), 0.0) << "never started";

    startTimer();
    const double first = stopTimer();
    const double second = stopTimer();
    EXPECT_GE(first, 0.0);
    EXPECT_GE(second, first) << "stopping again still measures from the start";
    EXPECT_LT(second, 1.0);
}

} // namespace

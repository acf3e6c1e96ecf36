#include "timer.h"

#include <chrono>
#include <optional>

namespace {

// steady_clock: a wall-clock step (NTP, a manual change) during the answer
// must not make the time negative or hand out free points.
std::optional<std::chrono::steady_clock::time_point> started;

} // namespace

void startTimer()
{
    started = std::chrono::steady_clock::now();
}

double stopTimer()
{
    if (!started) {
        return 0.0;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - *started;
    return elapsed.count();
}

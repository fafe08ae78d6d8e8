/*
 * Keeps a process-wide optional fixed time in a function-local static; now() returns it when set,
 * else the system clock.
 */
#include "base/clock.h"

namespace kadrela::base {

std::optional<Clock::TimePoint> &Clock::fixedTime()
{
    static std::optional<TimePoint> fixed;
    return fixed;
}

Clock::TimePoint Clock::now()
{
    if (const auto &fixed = fixedTime())
        return *fixed;
    return std::chrono::system_clock::now();
}

void Clock::set(TimePoint fixed) { fixedTime() = fixed; }

void Clock::reset() { fixedTime().reset(); }

} // namespace kadrela::base

#pragma once
// "Today" and "now" for the whole program. The system clock by default; tests and the
// command line can fix it so that dates computed from today are repeatable.

#include <chrono>
#include <optional>

namespace kadrela::base {

class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // The current local time, or the fixed time when one is set.
    static TimePoint now();

    // Fixes the clock at the given time until reset(); affects every caller in the process.
    static void set(TimePoint fixed);
    static void reset();

private:
    static std::optional<TimePoint> &fixedTime();
};

} // namespace kadrela::base

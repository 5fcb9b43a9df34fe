#pragma once

#include <chrono>
#include <memory>

#include "text/gbk_text.h"

namespace qv {

// Time that only moves forward and goes on counting while the machine sleeps (CLOCK_BOOTTIME on
// Linux), so a machine that wakes finds its tasks overdue instead of waiting out the hours it slept.
struct ScheduleMonoClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ScheduleMonoClock>;
    static constexpr bool is_steady = true;
};
using MonoTime = ScheduleMonoClock::time_point;
using WallTime = std::chrono::system_clock::time_point;

// The scheduler's view of time: the monotonic clock its due times live on, the wall clock and its
// local reading for windows, deadlines and the texts, and a sleep that wake() cuts short.
class ScheduleClock {
public:
    virtual ~ScheduleClock() = default;
    virtual MonoTime monoNow() const = 0;
    virtual WallTime wallNow() const = 0;
    virtual CivilTime localTime(WallTime at) const = 0;
    CivilTime localNow() const { return localTime(wallNow()); }
    // Sleeps until `deadline` (MonoTime::max() for no deadline) or until wake(). A wake() that
    // comes while nobody sleeps is kept for the next wait, so none is lost. May return early.
    virtual void waitUntil(MonoTime deadline) = 0;
    virtual void wake() = 0;
};

// The system's clocks. A sleep wakes at least every 10 s to look at the clock again: the wait
// itself counts on a clock that stops while the machine sleeps.
std::unique_ptr<ScheduleClock> makeSystemScheduleClock();

}  // namespace qv

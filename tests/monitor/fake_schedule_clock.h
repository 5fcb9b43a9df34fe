#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "monitor/schedule_clock.h"

namespace qv::test {

// A schedule clock that moves only when the test says so. Its local time is its wall time read as
// UTC, from the start the test gives. waitUntil() really blocks the calling thread until the test
// moves the clock past the deadline or someone wakes it, so a test steps a runner second by second
// and sees when it has gone to sleep.
class FakeScheduleClock final : public ScheduleClock {
public:
    // Monday 2026-12-14 09:00:00 unless told otherwise.
    explicit FakeScheduleClock(CivilTime localStart = CivilTime{2026, 12, 14, 9, 0, 0});

    MonoTime monoNow() const override;
    WallTime wallNow() const override;
    CivilTime localTime(WallTime at) const override;
    void waitUntil(MonoTime deadline) override;
    void wake() override;

    void advance(std::chrono::nanoseconds span);
    // Someone sleeps in waitUntil with no wake pending, and will until the clock moves.
    bool asleep() const;
    // The deadline of the sleeper; MonoTime::max() for none.
    MonoTime sleepingUntil() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::chrono::nanoseconds m_elapsed{0};
    WallTime m_wallStart;
    bool m_wakePending = false;
    int m_sleepers = 0;
    MonoTime m_deadline = MonoTime::max();
};

}  // namespace qv::test

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace qv {

// Time as the push queues see it: a monotonic clock for rate limits, retries and the shutdown
// budget, the wall clock for the services' signatures and the mail's date, and a wait that a new
// message, a change or shutdown cuts short. Tests put a clock of their own in its place.
class PushClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~PushClock() = default;
    virtual TimePoint now() const = 0;
    virtual std::int64_t unixMillis() const = 0;
    // Waits with `lock` released until `deadline` on this clock or until `wake` is notified. It may
    // return early: the caller looks at its state and the time again. TimePoint::max() waits for
    // `wake` alone.
    virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                           TimePoint deadline) = 0;
};

// The system's steady and wall clocks.
std::shared_ptr<PushClock> systemPushClock();

}  // namespace qv

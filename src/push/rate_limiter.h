#pragma once

#include <chrono>
#include <deque>
#include <vector>

namespace qv {

// At most `count` requests in any stretch of `window`.
struct RateWindow {
    int count = 0;
    std::chrono::milliseconds window{0};
};

// The sliding windows of one channel, over the times its requests went out. Not thread-safe: its
// queue's lock guards it.
class RateLimiter {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit RateLimiter(std::vector<RateWindow> windows = {});

    // The earliest moment from `now` on at which one more request keeps every window.
    TimePoint nextFree(TimePoint now) const;
    void record(TimePoint at);

private:
    std::vector<RateWindow> m_windows;
    std::deque<TimePoint> m_sent;  // oldest first, as many as the largest window counts
    std::size_t m_keep = 0;
};

}  // namespace qv

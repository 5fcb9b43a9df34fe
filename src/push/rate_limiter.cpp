#include "push/rate_limiter.h"

#include <algorithm>
#include <utility>

namespace qv {

RateLimiter::RateLimiter(std::vector<RateWindow> windows) : m_windows(std::move(windows)) {
    for (const RateWindow& window : m_windows) {
        m_keep = std::max(m_keep, static_cast<std::size_t>(std::max(window.count, 0)));
    }
}

RateLimiter::TimePoint RateLimiter::nextFree(TimePoint now) const {
    TimePoint at = now;
    for (const RateWindow& window : m_windows) {
        const auto count = static_cast<std::size_t>(std::max(window.count, 0));
        if (count == 0 || m_sent.size() < count) continue;
        // The request `count` back must have left the window before one more may go.
        at = std::max(at, m_sent[m_sent.size() - count] + window.window);
    }
    return at;
}

void RateLimiter::record(TimePoint at) {
    if (m_keep == 0) return;
    m_sent.push_back(at);
    while (m_sent.size() > m_keep) m_sent.pop_front();
}

}  // namespace qv

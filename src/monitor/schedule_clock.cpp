#include "monitor/schedule_clock.h"

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <mutex>

#include <time.h>

namespace qv {

namespace {

// Long enough to cost nothing, short enough that a machine waking from sleep is noticed soon.
constexpr std::chrono::seconds kLongestSleep{10};

class SystemScheduleClock final : public ScheduleClock {
public:
    MonoTime monoNow() const override {
        timespec now{};
        clock_gettime(CLOCK_BOOTTIME, &now);
        return MonoTime{std::chrono::seconds{now.tv_sec} + std::chrono::nanoseconds{now.tv_nsec}};
    }

    WallTime wallNow() const override { return std::chrono::system_clock::now(); }

    CivilTime localTime(WallTime at) const override {
        const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
        std::tm parts{};
        localtime_r(&seconds, &parts);
        return CivilTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                         parts.tm_hour,        parts.tm_min,     parts.tm_sec};
    }

    void waitUntil(MonoTime deadline) override {
        const MonoTime now = monoNow();
        if (deadline <= now) return;
        const auto sleep = std::min<std::chrono::nanoseconds>(deadline - now, kLongestSleep);
        std::unique_lock lock(m_mutex);
        m_woken.wait_for(lock, sleep, [this] { return m_wakePending; });
        m_wakePending = false;
    }

    void wake() override {
        {
            std::lock_guard lock(m_mutex);
            m_wakePending = true;
        }
        m_woken.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_wakePending = false;
};

}  // namespace

std::unique_ptr<ScheduleClock> makeSystemScheduleClock() { return std::make_unique<SystemScheduleClock>(); }

}  // namespace qv

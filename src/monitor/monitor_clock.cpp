#include "monitor/monitor_clock.h"

#include <chrono>
#include <ctime>

namespace qv {

namespace {

class SystemClock final : public MonitorClock {
public:
    CivilTime localTime() const override {
        const std::time_t now = std::time(nullptr);
        std::tm parts{};
        localtime_r(&now, &parts);
        return CivilTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                         parts.tm_hour,        parts.tm_min,     parts.tm_sec};
    }

    std::int64_t seconds() const override {
        using namespace std::chrono;
        return duration_cast<std::chrono::seconds>(steady_clock::now().time_since_epoch()).count();
    }
};

}  // namespace

std::shared_ptr<const MonitorClock> makeSystemClock() { return std::make_shared<SystemClock>(); }

}  // namespace qv

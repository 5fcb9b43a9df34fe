#pragma once

#include <cstdint>
#include <string>

#include "monitor/monitor_host.h"

namespace qv::bench {

// A host for passes that no window watches: no pause, no sound, copies on, `checks` in flight.
class QuietHost final : public MonitorHost {
public:
    explicit QuietHost(int checks = 1) : m_checks(checks) {}
    int concurrentChecks() const override { return m_checks; }
    std::string intervalText() const override { return "0"; }
    bool soundEnabled() const override { return false; }
    bool saveEnabled() const override { return true; }
    void showElapsedTime(std::int64_t) override {}
    void showLastCheck(const CivilTime&) override {}

private:
    int m_checks;
};

}  // namespace qv::bench

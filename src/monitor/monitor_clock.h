#pragma once

#include <cstdint>
#include <memory>

#include "text/gbk_text.h"

namespace qv {

// The check cycle's clock: the local date and time for "最近检测：", and whole seconds on a clock
// that only moves forward for the elapsed time, so a change of the system clock cannot make the
// running time jump.
class MonitorClock {
public:
    virtual ~MonitorClock() = default;
    virtual CivilTime localTime() const = 0;
    virtual std::int64_t seconds() const = 0;
};

std::shared_ptr<const MonitorClock> makeSystemClock();

}  // namespace qv

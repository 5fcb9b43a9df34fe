#include "push/push_clock.h"

namespace qv {
namespace {

class SystemPushClock final : public PushClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    std::int64_t unixMillis() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   TimePoint deadline) override {
        if (deadline == TimePoint::max()) {
            wake.wait(lock);
        } else {
            wake.wait_until(lock, deadline);
        }
    }
};

}  // namespace

std::shared_ptr<PushClock> systemPushClock() { return std::make_shared<SystemPushClock>(); }

}  // namespace qv

#include "monitor/run_gate.h"

namespace qv {

void RunGate::stop() {
    m_abort.store(true, std::memory_order_release);
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_wake.notify_all();
}

bool RunGate::sleepFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, duration, [this] { return m_stopped; });
    return !m_stopped;
}

}  // namespace qv

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace qv {

// The gate of one worker run. Every visible effect of the run (a cell write, a status-bar text, a
// page copy put in place, an alert sound) passes through apply(), which runs it under the gate's
// mutex and only while the run has not stopped. stop() takes the same mutex, so once it returns
// no effect of the run can follow. Lock order: gate, then table, then leaf locks; the threads and
// locks are described in docs/threads.md.
class RunGate {
public:
    // Runs `effect` unless the run has stopped; true when it ran.
    template <class Effect>
    bool apply(Effect&& effect) {
        // Seen first without the mutex, so a run that spins without pause cannot keep Stop waiting.
        if (m_abort.load(std::memory_order_acquire)) {
            return false;
        }
        std::lock_guard lock(m_mutex);
        if (m_stopped) {
            return false;
        }
        std::forward<Effect>(effect)();
        return true;
    }

    // Ends the run: a transfer under way is abandoned, a sleep wakes, no effect follows.
    void stop();
    bool stopped() const { return m_abort.load(std::memory_order_acquire); }
    // Handed to the fetch so that Stop abandons the transfer under way.
    const std::atomic<bool>& abortFlag() const { return m_abort; }

    // Sleeps for `duration` unless Stop comes first; false when the run has stopped.
    bool sleepFor(std::chrono::milliseconds duration);

    // Set by the worker as its last act, so the owner can join it without waiting.
    void markFinished() { m_finished.store(true, std::memory_order_release); }
    bool finished() const { return m_finished.load(std::memory_order_acquire); }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_finished{false};
};

}  // namespace qv

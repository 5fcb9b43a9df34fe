#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "push/push_channel.h"
#include "push/push_clock.h"
#include "push/push_delivery.h"
#include "push/push_transport.h"
#include "push/rate_limiter.h"

namespace qv {

// Where a queue reports; called on the queue's thread, never under a lock of the queue.
struct QueueSinks {
    std::function<void(const std::string& gbkLine)> log;
    // The third failed send in a row (once, until a send succeeds again).
    std::function<void(const std::string& channelName, const std::string& causeText)> failing;
    std::function<void(const std::string& channelName, const SendRecord& record)> result;
};

// One channel's queue and the thread that sends from it. Events wait while the channel's rate
// limit or a service's pause holds them; all that wait when a send may go become one message. A
// send that fails for rate, the network or a 5xx is tried again after 1, 5 and 30 seconds (or the
// service's pause, when longer); then its failure is logged.
class ChannelQueue {
public:
    using TimePoint = PushClock::TimePoint;

    // `limiter`: the channel's sends so far (from test sends before it ran), for its type.
    ChannelQueue(PushChannel channel, RateLimiter limiter, const PushTransport& transport,
                 std::shared_ptr<PushClock> clock, QueueSinks sinks);
    // Stops at once: what waits is logged as not sent.
    ~ChannelQueue();
    ChannelQueue(const ChannelQueue&) = delete;
    ChannelQueue& operator=(const ChannelQueue&) = delete;

    // False once the queue stops.
    bool post(PushEvent event);
    // New settings, for the sends to come.
    void update(PushChannel channel);
    // A test send's place in the channel's limit: empty when one is free now (it is then taken),
    // otherwise how long until one is.
    std::optional<std::chrono::milliseconds> takeSlot();

    // Takes no more events. What waits is tried once more while the clock is before `deadline`
    // (within the limit), and what is still not sent then is logged as not sent with `why`.
    void stop(TimePoint deadline, std::string why);
    // True once the thread has done all it will; waits until then or until `deadline`.
    bool waitFinished(TimePoint deadline);
    // Cuts a request under way short and joins the thread; after stop().
    void finish();
    // The channel's sends so far, for test sends once the queue is gone.
    RateLimiter limiter() const;

private:
    struct Batch {
        std::vector<PushEvent> events;
        int attempts = 0;
        TimePoint due{};
    };
    struct Effects {
        std::vector<std::string> logs;
        std::optional<std::string> failingCause;
        std::optional<SendRecord> result;
    };

    void run();
    void flushOnStop(std::unique_lock<std::mutex>& lock, Effects& effects);
    SendVerdict sendNow(std::unique_lock<std::mutex>& lock, const std::vector<PushEvent>& events,
                        int timeoutSeconds);
    void settle(Batch batch, const SendVerdict& verdict, bool lastTry, Effects& effects);
    void emit(std::unique_lock<std::mutex>& lock, Effects& effects);
    std::string unsentLine(const std::string& prefix, const std::string& why,
                           const std::vector<PushEvent>& events) const;

    const PushTransport& m_transport;
    const std::shared_ptr<PushClock> m_clock;
    const QueueSinks m_sinks;
    std::atomic<bool> m_abort{false};

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    PushChannel m_channel;
    RateLimiter m_limiter;
    TimePoint m_pausedUntil{};
    std::deque<PushEvent> m_pending;
    Batch m_retry;  // a batch waiting for its next try; empty when none
    int m_failedInRow = 0;
    bool m_alerted = false;
    bool m_stopping = false;
    TimePoint m_deadline{};
    std::string m_stopReason;
    bool m_finished = false;
    std::thread m_thread;  // last: it starts once everything above is in place
};

}  // namespace qv

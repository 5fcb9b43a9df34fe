#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "push/push_channel.h"
#include "push/push_clock.h"
#include "push/push_delivery.h"
#include "push/push_event.h"
#include "push/push_transport.h"
#include "push/rate_limiter.h"

namespace qv {

class ChannelQueue;

// Pushes hits and failure alerts to the phone. post() returns at once: each enabled channel has a
// queue and a thread of its own that keeps the service's rate limit, merges what waits into one
// message and tries again when the service or the network fails for a while. Nothing here waits
// for a check, and a check never waits for a send.
//
// Thread-safe. The sinks are called on the channels' threads (sendTest's on the caller's), never
// under a lock of the service; texts are GBK and hold no secret.
class PushService {
public:
    struct Sinks {
        // One line for the check log: "推送失败：<名称>：<code> <message>（未推送：序号 3、5）",
        // "推送未发送：<名称>：…".
        std::function<void(const std::string& gbkLine)> log;
        // A channel failed its third send in a row (once, until it works again): the window
        // raises a desktop notification.
        std::function<void(const std::string& channelName, const std::string& causeText)> failing;
    };

    PushService(PushTransport transport, std::shared_ptr<PushClock> clock, Sinks sinks);
    // Shuts down if that was not done.
    ~PushService();
    PushService(const PushService&) = delete;
    PushService& operator=(const PushService&) = delete;

    // The channels to push to. A channel that stays (by name) keeps what waits in its queue and its
    // limit; one that goes or is disabled logs what waited in it as not sent.
    void setChannels(const std::vector<PushChannel>& channels);
    std::vector<PushChannel> channels() const;

    // Queues `event` for the enabled channels its routing names that take its kind.
    void post(const PushEvent& event);

    // Sends a test message through `channel` (saved or not, enabled or not) on the calling thread,
    // within one request's time (10 seconds at most). A channel that runs lends its rate limit, so a
    // test never pushes a bot past it.
    SendRecord sendTest(const PushChannel& channel);

    // The last send of the channel of that name (a test send included), for the window.
    std::optional<SendRecord> lastResult(std::string_view name) const;

    // Takes no more events; what still waits is tried once more within 5 seconds in all, then logged
    // as not sent.
    void shutdown();

private:
    struct Targets {
        std::vector<std::string> channels;  // enabled, taking the event's kind
        std::vector<std::string> unknown;   // named, but no channel has that name; each told once
    };

    void keepResult(const std::string& name, const SendRecord& record);
    Targets targetsOf(const PushEvent& event);

    const PushTransport m_transport;
    const std::shared_ptr<PushClock> m_clock;
    const Sinks m_sinks;

    mutable std::mutex m_mutex;  // the channels and queues
    std::vector<PushChannel> m_channels;
    std::map<std::string, std::unique_ptr<ChannelQueue>> m_queues;  // the enabled channels
    std::map<std::string, RateLimiter> m_testLimits;                // channels without a queue
    std::set<std::string> m_unknownLogged;  // routed names without a channel, logged once
    bool m_shutDown = false;
    std::atomic<bool> m_testAbort{false};

    mutable std::mutex m_resultsMutex;  // a leaf lock
    std::map<std::string, SendRecord> m_results;
};

}  // namespace qv
